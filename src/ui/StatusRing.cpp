#include "ui/StatusRing.h"

#include "ui/NotchLayout.h"
#include "ui/Palette.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"

#include <QPaintEvent>

#include <cmath>
#include <numbers>

double wallClockSeconds(const QDateTime& time)
{
    constexpr qint64 kReferenceMs = 978307200000;  // 2001-01-01T00:00:00Z
    return double(time.toMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

namespace {

double fractionalPart(double value)
{
    return value - std::floor(value);
}

// A circle trimmed from twelve o'clock clockwise over a share of the turn.
void strokeTrimmedCircle(QPainter& painter, const QRectF& rect, double fraction)
{
    if (fraction >= 1)
        painter.drawEllipse(rect);
    else if (fraction > 0)
        painter.drawArc(rect, 90 * 16, -int(std::lround(fraction * 360 * 16)));
}

} // namespace

namespace StatusRing {

double frameSize()
{
    return NotchLayout::k(6.8);
}

double busyRotation(double wallSeconds)
{
    return fractionalPart(wallSeconds / 1.4) * 360;
}

bool isMoving(AgentSession::State state, bool reduceMotion)
{
    return state == AgentSession::State::Busy && !reduceMotion;
}

void paint(QPainter& painter, const QRectF& frame, AgentSession::State state, const QColor& color, bool reduceMotion,
           double wallSeconds)
{
    const double width = NotchLayout::k(1.36);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke sits inside the frame.
    const QRectF circle = frame.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    switch (state) {
    case AgentSession::State::Idle: strokeTrimmedCircle(painter, circle, 1); break;
    case AgentSession::State::Waiting: strokeTrimmedCircle(painter, circle, 0.5); break;
    case AgentSession::State::Busy:
        if (!reduceMotion) {
            painter.translate(frame.center());
            painter.rotate(busyRotation(wallSeconds));
            painter.translate(-frame.center());
        }
        strokeTrimmedCircle(painter, circle, 0.75);
        break;
    }
    painter.restore();
}

} // namespace StatusRing

namespace TallyvaneBrandMark {

QPainterPath glyphPath()
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(35, 29);
    p.lineTo(64, 29);
    p.cubicTo(73, 29, 74, 38, 67, 42);
    p.lineTo(56, 48);
    p.lineTo(56, 66);
    p.cubicTo(56, 76, 43, 76, 43, 66);
    p.lineTo(43, 49);
    p.cubicTo(43, 45, 47, 42, 50, 39);
    p.lineTo(35, 43);
    p.cubicTo(23, 46, 24, 29, 35, 29);
    p.closeSubpath();
    return p;
}

QPainterPath arcPath(double a, double b, double r)
{
    QPainterPath p;
    for (int i = 0; i <= 100; ++i) {
        const double angle = (a + i * (b - a) / 100) * std::numbers::pi / 180;
        const QPointF point(50 + r * std::cos(angle), 50 + r * std::sin(angle));
        if (i == 0)
            p.moveTo(point);
        else
            p.lineTo(point);
    }
    return p;
}

QPainterPath ringPath()
{
    // From -75° down to -372° in 100 steps of 2.97°, leaving a gap at the upper right.
    return arcPath(-75, -75 - 2.97 * 100, 42);
}

double phase(double wallSeconds, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    return std::fmod(wallSeconds, 1.1) / 1.1 * 360;
}

void paint(QPainter& painter, const QRectF& rect, const QColor& markColor, const QColor& arcColor, bool working,
           double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 100, rect.height() / 100);
    painter.fillPath(glyphPath(), markColor);
    QPen pen(markColor, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(ringPath(), pen);
    if (working) {
        pen.setColor(arcColor);
        pen.setWidthF(4);
        painter.strokePath(arcPath(phase + 110, phase + 200, 29), pen);
    }
    painter.restore();
}

} // namespace TallyvaneBrandMark

bool drawBrandMark(QPainter* painter, bool working, double phase)
{
    if (!painter || !painter->isActive())
        return false;
    TallyvaneBrandMark::paint(*painter, QRectF(0, 0, 18, 18), Qt::black, Qt::black, working, phase);
    return true;
}

bool anyAgentWorking(const QHash<QString, QList<AgentSession>>& sessions, const QSet<QString>& providerIDs)
{
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (!providerIDs.contains(it.key()))
            continue;
        for (const AgentSession& session : it.value()) {
            if (session.state == AgentSession::State::Busy)
                return true;
        }
    }
    return false;
}

TallyvaneBrandMarkView::TallyvaneBrandMarkView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TallyvaneBrandMarkView::TallyvaneBrandMarkView(const platform::Clock& clock, platform::DesktopSettings& desktop,
                                               QWidget* parent)
    : TallyvaneBrandMarkView(parent)
{
    m_clock = &clock;
    m_desktop = &desktop;
    connect(m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, [this] {
        updateTimer();
        update();
    });
}

bool TallyvaneBrandMarkView::reduceMotion() const
{
    return !m_desktop || m_desktop->reduceMotion();
}

void TallyvaneBrandMarkView::setWorking(bool working)
{
    m_working = working;
    updateTimer();
    update();
}

void TallyvaneBrandMarkView::updateTimer()
{
    if (m_working && m_clock && !reduceMotion())
        m_timer.start();
    else
        m_timer.stop();
}

void TallyvaneBrandMarkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double phase = m_clock ? TallyvaneBrandMark::phase(wallClockSeconds(m_clock->now()), reduceMotion()) : 0;
    TallyvaneBrandMark::paint(painter, QRectF(rect()), Palette::green(), Palette::white(), m_working, phase);
}

#include "moc_StatusRing.cpp"
