#include "shelf/ShelfPresence.h"

#include "platform/Timers.h"

ShelfPresence::ShelfPresence(platform::TimerSource& timers, Hooks hooks) : m_timers(timers), m_hooks(std::move(hooks))
{
}

ShelfPresence::~ShelfPresence() = default;

void ShelfPresence::setHold(const QString& reason, bool on)
{
    if (on)
        m_holds.insert(reason);
    else
        m_holds.remove(reason);
    if (!m_holds.isEmpty()) {
        m_hideWork.reset();
        if (!m_isShowing)
            show();
        return;
    }
    // The delay counts from the moment the set first became empty.
    if (m_isShowing && !m_hideWork) {
        m_hideWork = m_timers.singleShot(hideDelay, [this] {
            if (!m_holds.isEmpty())
                return;
            m_hideWork.reset();
            hide();
        });
    }
}

void ShelfPresence::close()
{
    m_holds.clear();
    m_hideWork.reset();
    hide();
}

void ShelfPresence::show()
{
    if (!m_hooks.show || !m_hooks.show())
        return;  // no anchor: the holds stay, and the next change tries again
    m_isShowing = true;
    m_pointerPoll = m_timers.repeating(pointerInterval, [this] { pollPointer(); });
}

void ShelfPresence::hide()
{
    if (!m_isShowing)
        return;
    m_isShowing = false;
    m_pointerPoll.reset();
    m_holds.remove(kPointer);
    if (m_hooks.hide)
        m_hooks.hide();
}

void ShelfPresence::pollPointer()
{
    if (!m_isShowing || !m_hooks.frame || !m_hooks.pointer)
        return;
    const QRect near = m_hooks.frame().adjusted(-pointerMargin, -pointerMargin, pointerMargin, pointerMargin);
    const bool inside = near.contains(m_hooks.pointer());
    if (inside != m_holds.contains(kPointer))
        setHold(kPointer, inside);
}
