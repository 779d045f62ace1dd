// The clipboard through Qt.

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace platform {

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

} // namespace platform
