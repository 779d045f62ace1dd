#include "settings/WindowKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace WindowKeys {

namespace {

// Sees the keys that reach the window itself: those its controls left unused.
class EscapeFilter final : public QObject {
public:
    EscapeFilter(QWidget& window, std::function<void()> close) : QObject(&window), m_window(&window), m_close(std::move(close))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                m_close();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    std::function<void()> m_close;
};

} // namespace

void closeOnEscape(QWidget& window, std::function<void()> close)
{
    if (!close) {
        QPointer<QWidget> target(&window);
        close = [target] {
            if (target)
                target->close();
        };
    }
    window.installEventFilter(new EscapeFilter(window, close));
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(key))
            keys << key;
    }
    for (const QKeySequence& key : std::as_const(keys)) {
        auto* shortcut = new QShortcut(key, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, close);
    }
}

void focusFirst(QWidget& window, QWidget* first)
{
    if (!first || window.focusWidget())
        return;
    first->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace WindowKeys
