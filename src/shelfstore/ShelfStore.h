#pragma once

// The shelf: a holding place for dropped files, images and text. Every item is a private
// copy in a folder of its own below the shelf folder; "tray.json" lists the items in order.
// The index is written atomically under an exclusive lock file beside it and never over a
// file that changed since it was read. Copies and content comparisons run off the GUI
// thread, one file at a time, while the store refuses a second import.
//
// Every failure leaves a full-sentence message in loadError or saveError and leaves the
// index and the item folders as they were. Owned and used on the GUI thread.

#include "shelfstore/DroppedPayload.h"
#include "shelfstore/ShelfIndex.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class ShelfStore : public QObject {
    Q_OBJECT
public:
    using Item = ShelfIndex::Item;

    static constexpr int itemLimit = 200;
    static constexpr qint64 textByteLimit = 1'048'576;   // 1 MiB; kTextTooLong says "1 MB"
    static constexpr qint64 fileByteLimit = 104'857'600;  // 100 MiB

    static inline const QString kLoadFailed = QStringLiteral(
        "The shelf could not be opened. Its index and files have been kept. Check the shelf folder or restore a "
        "backup, then retry.");
    static inline const QString kSaveFailed = QStringLiteral(
        "The shelf could not be saved. Its existing index and files have been kept. Check free space and folder "
        "access, then try the action again.");
    static inline const QString kFull = QStringLiteral("The shelf holds up to 200 items. File or remove some items first.");
    static inline const QString kTextTooLong = QStringLiteral("Shelf text is limited to 1 MB.");
    static inline const QString kItemNotSaved = QStringLiteral(
        "This item could not be saved to the shelf. Check free space and folder access, then try again.");
    static inline const QString kCopyFailed = QStringLiteral(
        "Some files could not be copied to the shelf. Check free space and folder access, then try again.");

    // Loads at once.
    explicit ShelfStore(QString root, QObject* parent = nullptr);

    const QList<Item>& items() const { return m_items; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    bool isImporting() const { return m_isImporting; }
    const QString& root() const { return m_root; }
    const QString& index() const { return m_index.path(); }

    // The path of an item's file: root / UUID / filename.
    QString filePath(const Item& item) const;
    QString folderPath(const QUuid& id) const;

    // Reads the index into items; sets or clears loadError.
    void load();

    // Adds dropped files (copies of them) or dropped text, all dated `date`; answers the
    // items added (none when nothing was added).
    QCoro::Task<QList<Item>> add(DroppedPayload payload, QDateTime date);
    QCoro::Task<QList<Item>> addFiles(QStringList paths, QDateTime date);
    QCoro::Task<QList<Item>> addText(QString text, QDateTime date);
    // What filing an item hands on: its text (empty when it has none) for a text item,
    // else the shelf's copy of its file.
    DroppedPayload payload(const Item& item) const;

    // Removes the item, its entry and its folder.
    void remove(const QUuid& id);
    // Removes, one after another, every item whose file is one of these paths.
    void removeItems(const QStringList& paths);
    // The first item whose file is this path (both cleaned).
    std::optional<Item> item(const QString& path) const;

    // Locks, writes the index, unlocks; sets saveError on failure.
    bool save(const QList<Item>& items);

    // The index format.
    static QByteArray encode(const QList<Item>& items) { return ShelfIndex::encode(items); }
    static QList<Item> decode(const QByteArray& bytes) { return ShelfIndex::decode(bytes); }

    // Whether a dropped file is already on the shelf: the same path, or the same name with
    // the same bytes. Any thread.
    static bool isDuplicate(const QString& path, const QStringList& existing);
    // Copies a regular file of at most fileByteLimit into folder (created privately) as
    // filename; answers the bytes copied. Throws on any failure. Any thread.
    static qint64 copyFile(const QString& source, const QString& folder, const QString& filename);

Q_SIGNALS:
    void itemsChanged();
    void loadErrorChanged();
    void saveErrorChanged();
    // After any of the above.
    void changed();

private:
    void setItems(QList<Item> items);
    void setLoadError(std::optional<QString> message);
    void setSaveError(std::optional<QString> message);
    bool writeItemFile(const QByteArray& data, const QUuid& id, const QString& filename);
    // Appends the new items and saves; clears isImporting. Answers what was added.
    // Starts an import when one may start (the shelf was read, it has room, no other import
    // runs); a full shelf says so.
    bool beginImport();
    QList<Item> finishAdd(const QList<Item>& added);

    QList<Item> m_items;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    bool m_isImporting = false;
    QString m_root;
    ShelfIndex m_index;
};
