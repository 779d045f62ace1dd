#pragma once

// What a drop on the application carries, as one value: a list of files or a piece of
// text, never both. Every drop target accepts and reads drags the same way through the
// three operations here: the MIME types it registers, the acceptance test and the read.
//
// Reading takes one kind of content in a fixed order (local file URLs, PNG or TIFF image
// data, plain text); the first kind present decides. Files dragged from a file manager are
// passed on where they are; dragged image data is written as "Image <UUID>.png" into a
// staging folder of the caller's, which the caller removes once it has copied what it keeps.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

class DroppedPayload {
public:
    enum class Kind { files, text };

    static DroppedPayload files(QList<QUrl> urls);
    static DroppedPayload text(QString text);

    Kind kind() const { return m_kind; }
    bool isFiles() const { return m_kind == Kind::files; }
    bool isText() const { return m_kind == Kind::text; }
    // The file URLs of a files payload (local files), in drag order; empty for text.
    const QList<QUrl>& urls() const { return m_urls; }
    // The same as local paths.
    QStringList filePaths() const;
    // The text of a text payload (never empty, not trimmed); empty for files.
    const QString& text() const { return m_text; }

    friend bool operator==(const DroppedPayload&, const DroppedPayload&) = default;

    // The MIME types every drop target of the application takes, in read order.
    static QStringList pasteboardTypes();
    // The acceptance test of every drag: a local file URL, any image or plain text.
    static bool canRead(const QMimeData& mime);

    // What a drag offers, taken from its MIME data at once on the GUI thread (the data
    // belong to the drag and are gone after the drop event).
    struct Reading {
        enum class Kind { nothing, files, image, text };
        Kind kind = Kind::nothing;
        QList<QUrl> urls;
        QByteArray image;
        QString text;
    };
    static Reading take(const QMimeData& mime);
    // Turns a reading into a payload. Image data is converted to PNG on a worker thread
    // and written into staging (created 0700 when needed); any failure there gives no
    // payload, and the drag's text is not used instead. Always finishes after returning
    // to the event loop at least once, so a drop handler never runs inside the drop event.
    static QCoro::Task<std::optional<DroppedPayload>> finish(Reading reading, QString staging);
    // take() then finish().
    static QCoro::Task<std::optional<DroppedPayload>> read(const QMimeData& mime, QString staging);

    // The folder below our private staging folder that holds one folder per drop:
    // "<staging>/drops"; none when the private folder cannot be used.
    static std::optional<QString> dropsFolder();
    // A fresh, not yet created folder for one drop: dropsFolder() + "/" + a new upper-case
    // UUID. Each drop gets its own, so overlapping drops never remove each other's files.
    static std::optional<QString> newStagingFolder();

private:
    DroppedPayload(Kind kind, QList<QUrl> urls, QString text);

    Kind m_kind = Kind::files;
    QList<QUrl> m_urls;
    QString m_text;
};
