#pragma once

// The card of a turn notice: the provider's mark and "<name> finished", the
// conversation's title on up to two lines, the project and "Click to open",
// a close dot, and a tail pointing at the provider's ring. A click on the dot
// closes the notice; a click anywhere else on the card opens the conversation.

#include "ui/NotchAnimation.h"
#include "ui/NotchEdge.h"
#include "ui/TailedPlacement.h"
#include "ui/TextFit.h"
#include "usage/UsageModel.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace platform

// What a turn notice says: whose turn finished and in which conversation.
struct TurnNotice {
    QString providerID;   // the ring the tail points at
    QString providerName;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    QString thread;       // the conversation's title, shown as it is
    std::optional<QString> project;

    bool operator==(const TurnNotice&) const = default;
};

namespace TurnNoticeMetrics {
inline constexpr double width = 225.64102564102564;
inline constexpr double padding = 12.034188034188034;
inline constexpr double rowGap = 2.2564102564102564;
inline constexpr double spacing = 6.3931623931623935;
inline constexpr double glyphSize = 10.379487179487178;
inline constexpr double cornerRadius = 18.615384615384617;
inline constexpr double titlePixelSize = 13.694366635543108;
inline constexpr double smallPixelSize = 9.480715363068304;
inline constexpr double closeDotSize = 18;
// Line heights of the title and of the small lines, in whole pixels.
double titleLineHeight();
double smallLineHeight();
// The card's content size, without the tail, for a title on one line, and
// for the notice's own title.
QSizeF contentSize();
QSizeF contentSize(const TurnNotice& notice);
} // namespace TurnNoticeMetrics

// "Claude finished".
QString turnNoticeTitle(const TurnNotice& notice);
// The title as the card draws it: a second line for a long name; cut only past
// that, at the start of the last line, so the provider's distinct end and
// "finished" stay.
FittedText turnNoticeTitleLines(const TurnNotice& notice);
// "myrepo · Click to open", or "Click to open" without a project.
QString turnNoticeFooter(const TurnNotice& notice);

class TurnNoticeCard : public QWidget {
    Q_OBJECT
public:
    // Frames of the card's spring, while it moves.
    static constexpr std::chrono::milliseconds frameInterval{16};

    // clock times the spring; timers paces its frames.
    TurnNoticeCard(const platform::Clock& clock, platform::TimerSource& timers, QWidget* parent = nullptr);
    ~TurnNoticeCard() override;

    std::function<void()> onOpen;
    std::function<void()> onClose;

    void setNotice(const TurnNotice& notice);
    const TurnNotice& notice() const { return m_notice; }
    // Which edge the notch is on and where the tail points (none: no tail).
    void setPlacement(NotchEdge edge, std::optional<PanelTail> tail);
    NotchEdge edge() const { return m_edge; }
    const std::optional<PanelTail>& tail() const { return m_tail; }
    // Springs the card in (shown) or out.
    void setShown(bool shown, bool animated = true);
    bool isShown() const { return m_shown; }
    // How far the card is in at this moment, 0 (out) to 1 (in); a spring may pass 1.
    double presence() const;
    // Whether frames are asked for (only while the spring moves).
    bool isAnimating() const { return bool(m_frames); }

    // The card body (the widget less the tail's room) and the close dot, in widget coordinates.
    QRectF cardRect() const;
    QRectF closeDotRect() const;
    QRectF tailRect() const;
    // The help text at a point: "Close" over the close dot, else the card's own.
    QString toolTipAt(QPointF point) const;
    // The thread title's lines as drawn (at most two).
    QStringList threadLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    double now() const;
    void setDotHovered(bool hovered);

    TurnNotice m_notice;
    NotchEdge m_edge = NotchEdge::Right;
    std::optional<PanelTail> m_tail;
    bool m_shown = false;
    bool m_dotHovered = false;
    const platform::Clock& m_clock;
    platform::TimerSource& m_timers;
    AnimatedValue m_presence{0};
    std::unique_ptr<platform::TimerHandle> m_frames;
};
