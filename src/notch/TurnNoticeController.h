#pragma once

// Shows a turn notice beside the notch, its tail pointing at the provider's
// ring, for the time the caller gives; a click on the card opens the
// conversation, the close dot dismisses it. One notice at a time: a new one
// replaces the one on screen and restarts the automatic hide.

#include "notch/NotchVisibility.h"
#include "notch/TurnNoticeCard.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace platform {
class Clock;
class OverlayWindows;
class TimerHandle;
class TimerSource;
}

class TurnNoticeController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeIn{180};
    static constexpr std::chrono::milliseconds fadeOut{140};

    // timers drives the automatic hide and, with clock, the card's spring.
    TurnNoticeController(platform::OverlayWindows& overlay, platform::TimerSource& timers, const platform::Clock& clock,
                         QObject* parent = nullptr);
    ~TurnNoticeController() override;

    // Where the tail must point for a provider id; none drops the notice.
    std::function<std::optional<NotesAnchor>(const QString& providerID)> anchorFor;
    // True when a notice appears while none was on screen, false when it hides.
    std::function<void(bool visible)> onVisibilityChange;
    // Asked to open the notice's conversation.
    std::function<void(const TurnNotice&)> onOpen;

    // Shows or replaces the notice; it hides by itself after `duration` seconds.
    // Without an anchor for its provider nothing changes.
    void show(const TurnNotice& notice, double duration);
    void hide();

    // The card's actions, as a click performs them.
    void open();
    void close() { hide(); }

    bool isShowing() const { return m_isShowing; }
    const std::optional<TurnNotice>& current() const { return m_current; }
    bool isHidePending() const { return bool(m_hideWork); }
    QWidget* panel() const;
    TurnNoticeCard* card() const { return m_card; }
    // The frame of the last placement (the panel's geometry in whole pixels).
    QRect frame() const { return m_frame; }

private:
    void createPanel();

    platform::OverlayWindows& m_overlay;
    platform::TimerSource& m_timers;
    const platform::Clock& m_clock;
    bool m_isShowing = false;
    std::optional<TurnNotice> m_current;
    std::unique_ptr<QWidget> m_panel;
    QPointer<TurnNoticeCard> m_card;
    QVariantAnimation* m_fade = nullptr;
    std::unique_ptr<platform::TimerHandle> m_hideWork;
    std::unique_ptr<platform::TimerHandle> m_orderOutWork;
    QRect m_frame;
};
