#pragma once

// When the shelf panel shows: while at least one named hold is present, and until 0.6 s
// after the last one went. The holds are "notch" (the notch's shelf badge is open),
// "drag" (an acceptable drag is over the panel) and "pointer" (the pointer is within
// 40 px of the panel, polled every 0.1 s while it shows). So the pointer or a drag can
// move from the badge to the panel without the panel closing in between.
//
// It owns no window: showing and hiding are the owner's hooks. GUI thread only.

#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class TimerHandle;
class TimerSource;
}

class ShelfPresence {
public:
    static constexpr std::chrono::milliseconds hideDelay{600};
    static constexpr std::chrono::milliseconds pointerInterval{100};
    static constexpr int pointerMargin = 40;

    static inline const QString kNotch = QStringLiteral("notch");
    static inline const QString kDrag = QStringLiteral("drag");
    static inline const QString kPointer = QStringLiteral("pointer");

    struct Hooks {
        // Shows the panel; false when it cannot (no anchor), which leaves it hidden.
        std::function<bool()> show;
        std::function<void()> hide;
        // The panel's frame and the pointer, in screen coordinates.
        std::function<QRect()> frame;
        std::function<QPoint()> pointer;
    };

    ShelfPresence(platform::TimerSource& timers, Hooks hooks);
    ~ShelfPresence();

    // The only way the panel opens.
    void setHold(const QString& reason, bool on);
    // Drops every hold and hides at once.
    void close();

    bool isShowing() const { return m_isShowing; }
    bool isHidePending() const { return bool(m_hideWork); }
    bool isPolling() const { return bool(m_pointerPoll); }
    const QSet<QString>& holds() const { return m_holds; }

private:
    void show();
    void hide();
    void pollPointer();

    platform::TimerSource& m_timers;
    Hooks m_hooks;
    QSet<QString> m_holds;
    bool m_isShowing = false;
    std::unique_ptr<platform::TimerHandle> m_hideWork;
    std::unique_ptr<platform::TimerHandle> m_pointerPoll;
};
