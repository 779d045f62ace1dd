#pragma once

// The road from the notch's live sessions to turn announcements: the session
// transition detector fed with every new session map, its events presented
// as turn notices or moments, the notice pointing at the notch's rings and
// holding the notch open while it shows, and a clicked notice opening its
// conversation.

#include "app/TurnEvents.h"
#include "sessions/SessionTransitions.h"

#include <QObject>
#include <QPointer>

#include <memory>

class NotchWindowController;
class Preferences;
class TurnNoticeController;
class UsageStore;
namespace platform {
class Clock;
class OverlayWindows;
class TimerSource;
}

class TurnEventRoute : public QObject {
    Q_OBJECT
public:
    struct Context {
        NotchWindowController& notch;
        platform::OverlayWindows& overlay;
        platform::TimerSource& timers;
        const platform::Clock& clock;
        Preferences* preferences = nullptr;  // none: turns are not announced
        UsageStore* store = nullptr;
    };

    explicit TurnEventRoute(Context context, QObject* parent = nullptr);
    ~TurnEventRoute() override;

    TurnNoticeController& notices() { return *m_notices; }
    TurnEvents& events() { return *m_events; }
    SessionTransitions& transitions() { return m_transitions; }

private:
    void updateTransitions();

    QPointer<NotchWindowController> m_notch;
    const platform::Clock& m_clock;
    std::unique_ptr<TurnNoticeController> m_notices;
    std::unique_ptr<TurnEvents> m_events;
    SessionTransitions m_transitions;
};
