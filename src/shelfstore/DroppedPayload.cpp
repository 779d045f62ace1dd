#include "shelfstore/DroppedPayload.h"

#include "core/Log.h"
#include "notes/ImageImport.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "shelfstore/DropImage.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QMimeData>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace {

// A file URL names a file of this computer only with no host or "localhost".
bool isLocalFileURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.path().isEmpty())
        return false;
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QList<QUrl> localFileURLs(const QMimeData& mime)
{
    QList<QUrl> result;
    if (!mime.hasUrls())
        return result;
    for (const QUrl& url : mime.urls())
        if (isLocalFileURL(url))
            result.append(QUrl::fromLocalFile(url.path(QUrl::FullyDecoded)));
    return result;
}

bool hasImage(const QMimeData& mime)
{
    if (mime.hasImage())
        return true;
    const QStringList formats = mime.formats();
    for (const QString& format : formats)
        if (format.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Converts and writes a dropped image; runs on a worker thread. The file's path, or none.
std::optional<QString> writeImage(const QByteArray& data, const QString& staging)
{
    try {
        const QByteArray png = ImageImport::normalizedPNG(data);
        if (staging.isEmpty() || !platform::ensurePrivateFolder(staging))
            return std::nullopt;
        const QString path = staging + QStringLiteral("/Image ") + upperUuid() + QStringLiteral(".png");
        platform::writeFileAtomically(path, png);
        return path;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

DroppedPayload::DroppedPayload(Kind kind, QList<QUrl> urls, QString text)
    : m_kind(kind), m_urls(std::move(urls)), m_text(std::move(text))
{
}

DroppedPayload DroppedPayload::files(QList<QUrl> urls)
{
    return DroppedPayload(Kind::files, std::move(urls), {});
}

DroppedPayload DroppedPayload::text(QString text)
{
    return DroppedPayload(Kind::text, {}, std::move(text));
}

QStringList DroppedPayload::filePaths() const
{
    QStringList paths;
    for (const QUrl& url : m_urls)
        paths.append(url.toLocalFile());
    return paths;
}

QStringList DroppedPayload::pasteboardTypes()
{
    // X11 drags carry no file promises: only these four.
    return {QStringLiteral("text/uri-list"), QStringLiteral("image/png"), QStringLiteral("image/tiff"),
            QStringLiteral("text/plain")};
}

bool DroppedPayload::canRead(const QMimeData& mime)
{
    return !localFileURLs(mime).isEmpty() || hasImage(mime) || mime.hasText();
}

DroppedPayload::Reading DroppedPayload::take(const QMimeData& mime)
{
    Reading reading;
    reading.urls = localFileURLs(mime);
    if (!reading.urls.isEmpty()) {
        reading.kind = Reading::Kind::files;
        return reading;
    }
    std::optional<QByteArray> image;
    try {
        image = DropImage::imageData(mime);
    } catch (const AttachmentImportFailure&) {
        image.reset();
    }
    if (image) {
        reading.kind = Reading::Kind::image;
        reading.image = std::move(*image);
        return reading;
    }
    if (mime.hasText()) {
        reading.kind = Reading::Kind::text;
        reading.text = mime.text();
    }
    return reading;
}

QCoro::Task<std::optional<DroppedPayload>> DroppedPayload::finish(Reading reading, QString staging)
{
    // Delivery is never inside the caller's drop event.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    switch (reading.kind) {
    case Reading::Kind::nothing:
        co_return std::nullopt;
    case Reading::Kind::files:
        co_return DroppedPayload::files(std::move(reading.urls));
    case Reading::Kind::text:
        if (reading.text.isEmpty())
            co_return std::nullopt;
        co_return DroppedPayload::text(std::move(reading.text));
    case Reading::Kind::image: {
        QFuture<std::optional<QString>> writing =
            QtConcurrent::run([data = std::move(reading.image), staging] { return writeImage(data, staging); });
        const std::optional<QString> path = co_await writing;
        if (!path) {
            qCInfo(Log::workspace) << "dropped image not kept";
            co_return std::nullopt;
        }
        co_return DroppedPayload::files({QUrl::fromLocalFile(*path)});
    }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<DroppedPayload>> DroppedPayload::read(const QMimeData& mime, QString staging)
{
    return finish(take(mime), std::move(staging));
}

std::optional<QString> DroppedPayload::dropsFolder()
{
    const std::optional<QString> base = platform::stagingFolder();
    if (!base)
        return std::nullopt;
    const QString folder = *base + QStringLiteral("/drops");
    if (!platform::ensurePrivateFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<QString> DroppedPayload::newStagingFolder()
{
    const std::optional<QString> drops = dropsFolder();
    if (!drops)
        return std::nullopt;
    return *drops + QLatin1Char('/') + upperUuid();
}
