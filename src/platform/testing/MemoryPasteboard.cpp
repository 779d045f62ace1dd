#include "platform/testing/MemoryPasteboard.h"

#include <algorithm>

namespace platform {

QStringList MemoryPasteboard::formats()
{
    QStringList names;
    if (unanswered)
        return names;
    for (const auto& [format, bytes] : std::as_const(contents))
        names.append(format);
    return names;
}

std::optional<QByteArray> MemoryPasteboard::data(const QString& format)
{
    if (unanswered)
        return std::nullopt;
    for (const auto& [name, bytes] : std::as_const(contents))
        if (name == format)
            return bytes;
    return std::nullopt;
}

std::optional<QString> MemoryPasteboard::text()
{
    ++textReads;
    const std::optional<QByteArray> plain = data(QStringLiteral("text/plain"));
    if (onTextRead)
        onTextRead();
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

void MemoryPasteboard::write(const QList<Representation>& representations)
{
    contents = representations;
    ++count;
    ++writes;
}

void MemoryPasteboard::setText(const QString& text)
{
    write({{QStringLiteral("text/plain"), text.toUtf8()}});
}

} // namespace platform
