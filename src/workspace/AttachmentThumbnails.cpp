#include "workspace/AttachmentThumbnails.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

bool isPictureType(const QString& contentType)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(contentType);
    if (!type.isValid())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

QImage thumbnailImage(const QString& path, int maxPixelSize, qint64 pixelLimit)
{
    if (maxPixelSize <= 0)
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Refused by the header alone: a picture of unknown or excessive size is never decoded.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * qint64(size.height()) > pixelLimit)
        return {};
    const int largest = qMax(size.width(), size.height());
    if (largest > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    return image;
}

void loadThumbnail(const QString& path, int maxPixelSize, QObject* receiver, std::function<void(const QImage&)> done)
{
    auto* watcher = new QFutureWatcher<QImage>();
    QPointer<QObject> target(receiver);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, receiver,
                     [watcher, target, done = std::move(done)] {
                         const QImage image = watcher->result();
                         watcher->deleteLater();
                         if (target && done)
                             done(image);
                     });
    // When the receiver goes first, the watcher still deletes itself.
    QObject::connect(receiver, &QObject::destroyed, watcher, [watcher] {
        QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, &QObject::deleteLater);
        if (watcher->isFinished())
            watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([path, maxPixelSize] { return thumbnailImage(path, maxPixelSize); }));
}
