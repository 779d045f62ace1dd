// The portable parts of the desktop facilities: the clipboard through Qt, the sound player
// and the test doubles.

#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"
#include "platform/Sounds.h"
#include "platform/SyntheticKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

bool RecordingSyntheticKeys::post(std::uint32_t keysym, unsigned int modifiers)
{
    if (refuse)
        return false;
    const Chord chord{keysym, modifiers};
    posted.append(chord);
    if (onPost)
        onPost(chord);
    return true;
}

// The clipboard through Qt, which under xcb reads and owns the CLIPBOARD selection and
// hears of every new owner (XFixes), so the count follows other programs' copies too.
class QtPasteboard::Counter : public QObject {
public:
    Counter()
    {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    ++count;
            });
        }
    }
    quint64 count = 0;
};

QtPasteboard::QtPasteboard() : m_counter(std::make_unique<Counter>()) {}
QtPasteboard::~QtPasteboard() = default;

quint64 QtPasteboard::changeCount()
{
    return m_counter->count;
}

QStringList QtPasteboard::formats()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime ? mime->formats() : QStringList();
}

std::optional<QByteArray> QtPasteboard::data(const QString& format)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasFormat(format))
        return std::nullopt;
    return mime->data(format);
}

std::optional<QString> QtPasteboard::text()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

void QtPasteboard::write(const QList<Representation>& representations)
{
    if (representations.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : representations)
        mime->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void QtPasteboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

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

void CanberraSounds::play(const QString& themeName)
{
    static const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (player.isEmpty() || themeName.isEmpty())
        return;
    QProcess::startDetached(player, {QStringLiteral("--id"), themeName});
}

} // namespace platform
