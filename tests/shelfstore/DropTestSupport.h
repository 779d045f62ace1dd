#pragma once

// Small helpers of the drop and panel tests: file access and waiting for queued work.

#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace droptest {

using ::waitFor;
using testsupport::readAll;
using testsupport::writeAll;

// A small image encoded in format ("PNG", "TIFF", "JPEG").
inline QByteArray encodedImage(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace droptest
