#pragma once

// The shelf's index file, "tray.json": the list of items in order, its encoding, and the
// bytes last read or written, so that a save never goes over a file that changed since.
// Reads and writes throw; the store turns failures into its messages.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class ShelfIndex {
public:
    struct Item {
        enum class Kind { file, image, text };

        QUuid id;
        Kind kind = Kind::file;
        QString filename;              // the item's file inside its folder; always a safe name
        std::optional<QString> text;   // text items only
        QDateTime addedAt;

        bool operator==(const Item&) const = default;

        static QString rawValue(Kind kind);
        static std::optional<Kind> kindFromRawValue(const QString& raw);
        // Image by the lower-cased extension of the file name, else file.
        static Kind kindForFilename(const QString& filename);
    };

    explicit ShelfIndex(QString path);

    const QString& path() const { return m_path; }

    // The items of the file, or nothing when there is no file. Throws when it cannot be
    // read or decoded; the bytes become the saved state only once they decode.
    std::optional<QList<Item>> read();
    // Under an exclusive lock beside the file: refuses a file changed since it was last read
    // or written, then writes the items atomically. Throws on any failure.
    void write(const QList<Item>& items);

    static QByteArray encode(const QList<Item>& items);
    // Throws DecodingError for anything but a list of well-formed items with safe names.
    static QList<Item> decode(const QByteArray& bytes);

private:
    QString m_path;
    std::optional<QByteArray> m_savedData;
};
