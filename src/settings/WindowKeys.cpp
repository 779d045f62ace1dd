#include "settings/WindowKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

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

// Asks once more for the focus when the window comes on screen. Without a window manager
// the first request can lose to the focus the server hands back as another window of ours
// closes (the one before is dated earlier): the window shows, holds no keyboard, and
// ignores every key until it is clicked.
class ActivateWhenExposed final : public QObject {
public:
    explicit ActivateWhenExposed(QWidget& window) : QObject(&window), m_window(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window->windowHandle() == watched && m_window->isVisible()
            && m_window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            if (!m_window->isActiveWindow())
                m_window->activateWindow();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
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
    if (QWindow* handle = window.windowHandle(); handle && !handle->isExposed())
        handle->installEventFilter(new ActivateWhenExposed(window));
    if (!first || window.focusWidget())
        return;
    first->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace WindowKeys
