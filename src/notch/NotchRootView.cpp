#include "notch/NotchRootView.h"

#include "ui/Palette.h"
#include "notch/MomentView.h"
#include "notch/NotchBadges.h"
#include "ui/NotchLayout.h"
#include "ui/NotchShapes.h"
#include "notch/NotchViewModel.h"
#include "ui/StatusRing.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace NotchLayout;

NotchRootView::NotchRootView(NotchViewModel* model, const platform::Clock& clock, platform::TimerSource& timers,
                             platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_model(model), m_clock(clock), m_timers(timers), m_desktop(desktop), m_motion(*model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // One frame per display refresh, and only while something moves.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_frameInterval = std::chrono::milliseconds(std::max(1, int(std::floor(1000.0 / rate))));
    connect(model, &NotchViewModel::changed, this, &NotchRootView::modelChanged);
    // A change of the desktop's setting applies at once: running motions settle or start.
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, &NotchRootView::modelChanged);
    m_motion.sync(animationNow(), reduceMotion());
}

NotchRootView::~NotchRootView() = default;

double NotchRootView::animationNow() const
{
    return double(m_clock.monotonicMs()) / 1000.0;
}

double NotchRootView::wallSeconds() const
{
    return wallClockSeconds(m_clock.now());
}

bool NotchRootView::reduceMotion() const
{
    return m_desktop.reduceMotion();
}

QSizeF NotchRootView::panelSize() const
{
    if (size().isEmpty() && m_model)
        return m_model->panelSize();
    return QSizeF(size()) / (m_model ? m_model->displayScale() : 1.0);
}

double NotchRootView::ringStart() const
{
    const NotchViewModel& m = *m_model;
    return leadingInset(m.edge()) + (m.hardwareNotch() ? k(11.2) : k(41.2)) + m.stripInset(int(m.snapshots().size()));
}

QPointF NotchRootView::cardPosition(int index) const
{
    const NotchViewModel& m = *m_model;
    const double margin = cardMargin(m.edge(), maxCardHeight());
    const double half = m.edge().isSide() ? k(135) : (m.cardMetrics(index).height + tailDepth) / 2;
    return panelPoint(m.edge(), panelSize(), margin + m.ringCenter(index), m.cardBase() + half);
}

double NotchRootView::ringReveal(int index) const
{
    if (!m_model || index < 0 || index >= m_model->snapshots().size())
        return 0;
    const auto it = m_motion.rings.constFind(m_model->snapshots().at(index).id);
    return it == m_motion.rings.constEnd() ? 0 : it->reveal.value(animationNow());
}

void NotchRootView::modelChanged()
{
    if (!m_model)
        return;
    m_motion.sync(animationNow(), reduceMotion());
    update();
    scheduleFrames();
}

void NotchRootView::tick()
{
    update();
    scheduleFrames();
}

void NotchRootView::scheduleFrames()
{
    const double now = animationNow();
    m_motion.prune(now);
    // A hidden panel asks for no frames; showing it again resumes them.
    if (m_model && isVisible() && (m_motion.isMoving(now) || m_motion.isLooping(reduceMotion()))) {
        if (!m_ticker)
            m_ticker = m_timers.repeating(m_frameInterval, [this] { tick(); });
    } else {
        m_ticker.reset();
    }
}

void NotchRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleFrames();
}

void NotchRootView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker.reset();
}

void NotchRootView::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    render(painter);
}

void NotchRootView::render(QPainter& painter)
{
    if (!m_model)
        return;
    const double now = animationNow();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = m_model->displayScale();
    painter.scale(scale, scale);
    paintBody(painter, now);
    if (!m_model->snapshots().isEmpty())
        paintBadges(painter, now);
    paintCard(painter, now);
    painter.restore();
}

void NotchRootView::paintBody(QPainter& painter, double now)
{
    const NotchViewModel& m = *m_model;
    const NotchEdge edge = m.edge();
    const QSizeF panel = panelSize();
    const double margin = cardMargin(edge, maxCardHeight());
    const double length = std::max(0.0, m_motion.bodyLength.value(now));
    const double depth = std::max(0.0, m_motion.bodyDepth.value(now));
    const double strip = m_motion.stripLength.value(now);

    // The body is centred on the strip and touches the screen edge.
    const double start = margin + (strip - length) / 2;
    const QRectF body = panelRect(edge, panel, start, length, 0, depth);
    const SideNotchShape shape{edge, m.hardwareNotch(), k(41.2), k(31.52)};
    const QPainterPath outline = shape.path(body);
    painter.fillPath(outline, Palette::black());

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    paintStrip(painter, now, start);
    const double nh = m.hardwareNotch() ? m.hardwareNotch()->height : 0;
    paintMoments(painter, now, panelPoint(edge, panel, start + length / 2, nh + (depth - nh) / 2));
    painter.restore();
}

void NotchRootView::paintStrip(QPainter& painter, double now, double bodyStart)
{
    const NotchViewModel& m = *m_model;
    const double stripOpacity = std::clamp(m_motion.stripOpacity.value(now), 0.0, 1.0);
    if (stripOpacity <= 0)
        return;
    const NotchEdge edge = m.edge();
    const QSizeF panel = panelSize();
    const double nh = m.hardwareNotch() ? m.hardwareNotch()->height : 0;
    const double acrossCentre = nh + stripDepth(edge) / 2;
    const QPointF outward = edge.outward();
    const double wall = wallSeconds();
    const bool reduce = reduceMotion();

    for (int i = 0; i < m.snapshots().size(); ++i) {
        const ProviderSnapshot& s = m.snapshots().at(i);
        const auto state = m_motion.rings.constFind(s.id);
        if (state == m_motion.rings.constEnd())
            continue;
        const double reveal = state->reveal.value(now);
        const double opacity = std::clamp(reveal, 0.0, 1.0) * stripOpacity;
        if (opacity <= 0)
            continue;
        const QSizeF cell = ProviderRingPainter::cellSize(s);
        const double cellAlong = cellLength(edge);
        const double cellStart = bodyStart + ringStart() + i * cellPitch(edge);
        // Hidden rings sit 11.2k into the screen edge.
        const QPointF centre = panelPoint(edge, panel, cellStart + cellAlong / 2, acrossCentre)
                               + outward * (k(11.2) * (1 - reveal));
        const double cellHeight = edge.isSide() ? cellAlong : cell.height();
        const QPointF topCentre(centre.x(), centre.y() - cellHeight / 2);

        const ProviderRing ring = ProviderRing::from(s, ActivitySummary::make(m.sessions().value(s.id)), m.refreshing().contains(s.id));
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        const double scale = state->dropScale.value(now);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        ProviderRingPainter::paintCell(painter, topCentre, s, ring, state->motion->frame(now, wall, reduce));
        painter.restore();
    }
}

QList<double> NotchRootView::momentWidths() const
{
    QList<double> widths;
    for (const NotchRootMotion::Moment& entry : m_motion.moments)
        widths.append(entry.maxWidth);
    return widths;
}

void NotchRootView::paintMoments(QPainter& painter, double now, QPointF centre)
{
    for (const NotchRootMotion::Moment& entry : m_motion.moments) {
        const double opacity = std::clamp(entry.opacity.value(now), 0.0, 1.0);
        if (opacity <= 0)
            continue;
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        // At the cards' scale, so its text stays readable when many rings shrink the strip.
        const double zoom = m_model->cardZoom();
        painter.translate(centre);
        painter.scale(zoom, zoom);
        painter.translate(-centre);
        MomentView{entry.moment, entry.maxWidth}.paint(painter, centre);
        painter.restore();
    }
}

void NotchRootView::paintBadges(QPainter& painter, double now)
{
    const NotchViewModel& m = *m_model;
    const double v = std::clamp(m_motion.badges.value(now), 0.0, 1.0);
    if (v <= 0)
        return;
    const NotchEdge edge = m.edge();
    const QSizeF panel = panelSize();
    const double margin = cardMargin(edge, maxCardHeight());
    const bool convex = m.hardwareNotch().has_value();
    const double hiddenScale = convex ? 0.6 : 121.0 / 76.0;
    const double scale = hiddenScale + (1 - hiddenScale) * m_motion.badges.value(now);

    const auto place = [&](double along, const QSizeF& arcOffset, const auto& draw) {
        const QPointF centre = panelPoint(edge, panel, margin + along, m.badgeInset());
        painter.save();
        painter.setOpacity(painter.opacity() * v);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        draw(NotchBadge{edge, convex, m.badgeArcRadius(), arcOffset}, centre);
        painter.restore();
    };
    place(m.orbAlongOffset(), m.orbArcOffset(), [&](const NotchBadge& badge, QPointF centre) {
        badge.paintOrb(painter, centre, std::clamp(m_motion.orbHover.value(now), 0.0, 1.2));
    });
    place(m.shelfAlongOffset(), m.shelfArcOffset(), [&](const NotchBadge& badge, QPointF centre) {
        badge.paintShelf(painter, centre, std::clamp(m_motion.shelfOpen.value(now), 0.0, 1.2), int(m.shelfItems().size()));
    });
}

void NotchRootView::paintCard(QPainter& painter, double now)
{
    if (!m_motion.shownCard)
        return;
    const double presence = std::clamp(m_motion.cardPresence.value(now), 0.0, 1.0);
    if (presence <= 0)
        return;
    const NotchViewModel& m = *m_model;
    // While it shows, the card follows the model (new readings update it in place).
    const auto current = m_motion.currentCard();
    TooltipCard card = current ? current->card : m_motion.shownCard->card;
    const NotchEdge edge = m.edge();
    const bool side = edge.isSide();
    const double margin = cardMargin(edge, maxCardHeight());
    const double along = m_motion.cardAlong.value(now);
    const QPointF centre = panelPoint(edge, panelSize(), margin + along, m_motion.cardDepth.value(now))
                           + edge.outward() * (k(9.6) * (1 - presence));
    const QSizeF shell = card.shellSize();
    const QPointF origin = centre - QPointF(shell.width() / 2, shell.height() / 2);
    const double wall = wallSeconds();

    // A card larger than the strip grows from its tail's tip and slides along the edge to stay
    // on the screen; its tail stays on the ring.
    const double zoom = m.cardZoom();
    const double shift = m.cardShift(along, zoom * (side ? card.cardHeight() : cardWidth));
    const QPointF alongAxis = side ? QPointF(0, 1) : QPointF(1, 0);
    const QPointF tip = centre + edge.outward() * ((side ? shell.width() : shell.height()) / 2);
    card.tailShift = -shift / zoom;

    painter.save();
    painter.translate(alongAxis * shift);
    painter.translate(tip);
    painter.scale(zoom, zoom);
    painter.translate(-tip);
    painter.setOpacity(painter.opacity() * presence);
    card.paintShell(painter, origin);
    const double fade = std::clamp(m_motion.contentFade.value(now), 0.0, 1.0);
    if (m_motion.previousContent && fade < 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - fade));
        TooltipCard previous = *m_motion.previousContent;
        previous.direction = card.direction;
        // The old content is laid out in the new card's frame.
        const QPointF offset = card.cardRectInShell().topLeft() - previous.cardRectInShell().topLeft();
        previous.paintContent(painter, origin + offset, wall, reduceMotion());
        painter.restore();
    }
    painter.setOpacity(painter.opacity() * fade);
    card.paintContent(painter, origin, wall, reduceMotion());
    painter.restore();
}

#include "moc_NotchRootView.cpp"
