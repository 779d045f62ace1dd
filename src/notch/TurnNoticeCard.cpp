#include "notch/TurnNoticeCard.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchShapes.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderRing.h"
#include "ui/TextFit.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

const QFont& titleFont()
{
    static const QFont font = NotchFont::systemFont(TurnNoticeMetrics::titlePixelSize, QFont::DemiBold);
    return font;
}

const QFont& smallFont()
{
    static const QFont font = NotchFont::systemFont(TurnNoticeMetrics::smallPixelSize, QFont::Normal);
    return font;
}

double lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

constexpr double hiddenScale = 0.94;

} // namespace

double TurnNoticeMetrics::titleLineHeight()
{
    static const double height = lineHeight(titleFont());
    return height;
}

double TurnNoticeMetrics::smallLineHeight()
{
    static const double height = lineHeight(smallFont());
    return height;
}

QSizeF TurnNoticeMetrics::contentSize()
{
    return {width, 2 * padding + titleLineHeight() + 2 * rowGap + 3 * smallLineHeight()};
}

QSizeF TurnNoticeMetrics::contentSize(const TurnNotice& notice)
{
    const QSizeF plain = contentSize();
    return {plain.width(), plain.height() + double(turnNoticeTitleLines(notice).lines.size() - 1) * titleLineHeight()};
}

FittedText turnNoticeTitleLines(const TurnNotice& notice)
{
    using namespace TurnNoticeMetrics;
    // Beside the close dot and the provider's mark.
    const double room = width - 2 * padding - closeDotSize - glyphSize - 2 * spacing;
    return fitText(turnNoticeTitle(notice), titleFont(), room, 2, Qt::ElideLeft);
}

QString turnNoticeTitle(const TurnNotice& notice)
{
    return notice.providerName + QStringLiteral(" finished");
}

QString turnNoticeFooter(const TurnNotice& notice)
{
    const QString open = QStringLiteral("Click to open");
    if (!notice.project)
        return open;
    return *notice.project + QString::fromUtf8(" \xC2\xB7 ") + open;
}

TurnNoticeCard::TurnNoticeCard(const platform::Clock& clock, platform::TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_timers(timers)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

TurnNoticeCard::~TurnNoticeCard() = default;

double TurnNoticeCard::now() const
{
    return double(m_clock.monotonicMs()) / 1000.0;
}

double TurnNoticeCard::presence() const
{
    return m_presence.value(now());
}

void TurnNoticeCard::setNotice(const TurnNotice& notice)
{
    m_notice = notice;
    update();
}

void TurnNoticeCard::setPlacement(NotchEdge edge, std::optional<PanelTail> tail)
{
    m_edge = edge;
    m_tail = tail;
    update();
}

void TurnNoticeCard::setShown(bool shown, bool animated)
{
    m_shown = shown;
    const double target = shown ? 1 : 0;
    if (animated) {
        m_presence.animateTo(target, NotchAnimation::spring(), now());
        if (!m_frames) {
            m_frames = m_timers.repeating(frameInterval, [this] {
                update();
                if (!m_presence.isMoving(now()))
                    m_frames.reset();
            });
        }
    } else {
        m_presence.setValue(target);
        m_frames.reset();
    }
    update();
}

QRectF TurnNoticeCard::cardRect() const
{
    QRectF r(QPointF(0, 0), QSizeF(size()));
    if (!m_tail)
        return r;
    switch (m_edge) {
    case NotchEdge::Right: return r.adjusted(0, 0, -tailDepth, 0);
    case NotchEdge::Left: return r.adjusted(tailDepth, 0, 0, 0);
    case NotchEdge::Top: return r.adjusted(0, tailDepth, 0, 0);
    case NotchEdge::Bottom: return r.adjusted(0, 0, 0, -tailDepth);
    }
    return r;
}

QRectF TurnNoticeCard::tailRect() const
{
    if (!m_tail)
        return {};
    const double along = 2 * tailHalfWidth;
    const double offset = m_tail->offset - along / 2;
    switch (m_tail->direction) {
    case NotchEdge::TooltipDirection::Leading: return {width() - tailDepth, offset, tailDepth, along};
    case NotchEdge::TooltipDirection::Trailing: return {0, offset, tailDepth, along};
    case NotchEdge::TooltipDirection::Down: return {offset, 0, along, tailDepth};
    case NotchEdge::TooltipDirection::Up: return {offset, height() - tailDepth, along, tailDepth};
    }
    return {};
}

QRectF TurnNoticeCard::closeDotRect() const
{
    using namespace TurnNoticeMetrics;
    const QRectF card = cardRect();
    const double top = card.top() + padding + (titleLineHeight() - closeDotSize) / 2;
    return {card.left() + padding, top, closeDotSize, closeDotSize};
}

QStringList TurnNoticeCard::threadLines() const
{
    using namespace TurnNoticeMetrics;
    const QRectF dot = closeDotRect();
    const double textWidth = cardRect().right() - padding - (dot.right() + spacing);
    // Two lines at most; the second is cut when the title needs more.
    return fitText(m_notice.thread, smallFont(), std::max(1.0, textWidth), 2, Qt::ElideRight).lines;
}

void TurnNoticeCard::paintEvent(QPaintEvent*)
{
    using namespace TurnNoticeMetrics;
    const double presence = m_presence.value(now());
    if (presence <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(presence, 0.0, 1.0));

    // Scale about the side that faces the notch.
    const double scale = hiddenScale + (1 - hiddenScale) * presence;
    QPointF anchor;
    const QRectF whole(QPointF(0, 0), QSizeF(size()));
    switch (m_edge) {
    case NotchEdge::Right: anchor = QPointF(whole.right(), whole.top()); break;
    case NotchEdge::Left: anchor = whole.topLeft(); break;
    case NotchEdge::Top: anchor = QPointF(whole.center().x(), whole.top()); break;
    case NotchEdge::Bottom: anchor = QPointF(whole.center().x(), whole.bottom()); break;
    }
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);

    if (m_tail)
        painter.fillPath(TooltipTail{m_tail->direction}.path(tailRect()), Palette::black());
    const QRectF card = cardRect();
    QPainterPath body;
    body.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(body, Palette::black());

    // The close dot: a red disc, its cross while the pointer is over it.
    const QRectF dot = closeDotRect();
    const QRectF disc(dot.center() - QPointF(6, 6), QSizeF(12, 12));
    painter.setPen(QPen(QColor(0, 0, 0, 64), 0.5));
    painter.setBrush(Palette::rgb(1.0, 0.373, 0.341));
    painter.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    if (m_dotHovered)
        NotchSymbols::paint(painter, QStringLiteral("xmark"), QRectF(dot.center() - QPointF(3.5, 3.5), QSizeF(7, 7)),
                            QColor(0, 0, 0, 153));

    const double left = dot.right() + spacing;
    const double right = card.right() - padding;
    double y = card.top() + padding;
    const double title = titleLineHeight();
    const QRectF glyph(left, y + (title - glyphSize) / 2, glyphSize, glyphSize);
    ProviderGlyphPainter::paint(painter, m_notice.glyph, glyph, Palette::white());
    const double titleLeft = glyph.right() + spacing;
    painter.setPen(Palette::white());
    painter.setFont(titleFont());
    // The lines were fitted to this room; drawn as they are, never cut again.
    for (const QString& line : turnNoticeTitleLines(m_notice).lines) {
        painter.drawText(QRectF(titleLeft, y, right - titleLeft + 2, title),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += title;
    }
    y += rowGap;

    painter.setFont(smallFont());
    const double small = smallLineHeight();
    for (const QString& line : threadLines()) {
        painter.drawText(QRectF(left, y, right - left, small), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += small;
    }
    y += rowGap;
    painter.setPen(Palette::grey128());
    painter.drawText(QRectF(left, y, right - left, small), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(smallFont()).elidedText(turnNoticeFooter(m_notice), Qt::ElideRight, right - left));
}

void TurnNoticeCard::setDotHovered(bool hovered)
{
    if (m_dotHovered == hovered)
        return;
    m_dotHovered = hovered;
    update();
}

void TurnNoticeCard::mouseMoveEvent(QMouseEvent* event)
{
    setDotHovered(closeDotRect().contains(event->position()));
}

void TurnNoticeCard::leaveEvent(QEvent*)
{
    setDotHovered(false);
}

void TurnNoticeCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (closeDotRect().contains(point)) {
        if (onClose)
            onClose();
    } else if (cardRect().contains(point)) {
        if (onOpen)
            onOpen();
    }
}

bool TurnNoticeCard::event(QEvent* event)
{
    // The close dot has its own help text; the rest of the card names the conversation's app.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

QString TurnNoticeCard::toolTipAt(QPointF point) const
{
    if (closeDotRect().contains(point))
        return QStringLiteral("Close");
    return QStringLiteral("Open this conversation in ") + m_notice.providerName;
}

#include "moc_TurnNoticeCard.cpp"
