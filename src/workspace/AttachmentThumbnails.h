#pragma once

// Small pictures of attached files, decoded away from the GUI thread and bounded by
// their largest side, and the test of whether an attachment is a picture.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

// Pictures with more pixels than this are never decoded (read from the file's header).
inline constexpr qint64 thumbnailPixelLimit = 24'000'000;

// True when the MIME type is known and is an image type (or derives from one).
bool isPictureType(const QString& contentType);

// The picture in a regular file, scaled so its largest side is at most maxPixelSize
// pixels and turned as its orientation says; a null image when the file is missing,
// not a regular file, not a picture, larger than thumbnailPixelLimit by its header, or
// cannot be decoded. Blocking: call it off the GUI thread (loadThumbnail does).
// pixelLimit stands in for the fixed limit in tests.
QImage thumbnailImage(const QString& path, int maxPixelSize, qint64 pixelLimit = thumbnailPixelLimit);

// Decodes the thumbnail on the thread pool and hands it to done on the receiver's
// thread; done is not called when the receiver is gone by then.
void loadThumbnail(const QString& path, int maxPixelSize, QObject* receiver, std::function<void(const QImage&)> done);
