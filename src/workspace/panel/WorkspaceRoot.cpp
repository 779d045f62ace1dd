#include "workspace/panel/WorkspaceRoot.h"

#include "app/core/Palette.h"
#include "notch/NotchShapes.h"
#include "notch/ReduceMotion.h"
#include "workspace/panel/WorkspaceAppearance.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

AnimationCurve motion(const AnimationCurve& curve)
{
    return ReduceMotion::isOn() ? AnimationCurve::none() : curve;
}

} // namespace

WorkspaceRoot::WorkspaceRoot(WorkspaceAppearance* appearance, QWidget* body, QWidget* parent)
    : QWidget(parent), m_appearance(appearance), m_body(body),
      m_scale(appearance && appearance->isShown() ? 1.0 : hiddenScale),
      m_drop(appearance && appearance->isDropTarget() ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("WorkspaceRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_clock.start();
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &WorkspaceRoot::tick);
    body->setParent(this);
    if (appearance) {
        connect(appearance, &WorkspaceAppearance::shownChanged, this, [this](bool shown) {
            m_scale.animateTo(shown ? 1.0 : hiddenScale, motion(m_appearance->shownCurve()), now());
            startTicking();
        });
        connect(appearance, &WorkspaceAppearance::dropTargetChanged, this, [this](bool on) {
            m_drop.animateTo(on ? 1.0 : 0.0, motion(AnimationCurve::easeInOut(0.16)), now());
            startTicking();
        });
        connect(appearance, &WorkspaceAppearance::tailChanged, this, [this] {
            layoutBody();
            update();
        });
        connect(appearance, &WorkspaceAppearance::edgeChanged, this, [this] {
            layoutBody();
            update();
        });
    }
    layoutBody();
}

double WorkspaceRoot::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

void WorkspaceRoot::startTicking()
{
    tick();
    if (m_scale.isMoving(now()) || m_drop.isMoving(now()))
        m_tick.start();
}

void WorkspaceRoot::tick()
{
    const double t = now();
    if (!m_scale.isMoving(t) && !m_drop.isMoving(t))
        m_tick.stop();
    layoutBody();
    update();
}

double WorkspaceRoot::scale() const
{
    return m_scale.value(now());
}

QColor WorkspaceRoot::borderColor() const
{
    return mix(Palette::grey48(), Palette::green(), std::clamp(m_drop.value(now()), 0.0, 1.0));
}

double WorkspaceRoot::borderWidth() const
{
    return 1.0 + std::clamp(m_drop.value(now()), 0.0, 1.0);
}

QRectF WorkspaceRoot::cardRect() const
{
    QRectF card(rect());
    if (!m_appearance || !m_appearance->tail())
        return card;
    switch (m_appearance->tail()->direction) {
    case NotchEdge::TooltipDirection::Leading: // the panel lies left of the tip
        return card.adjusted(0, 0, -tailDepth, 0);
    case NotchEdge::TooltipDirection::Trailing:
        return card.adjusted(tailDepth, 0, 0, 0);
    case NotchEdge::TooltipDirection::Up: // above the tip
        return card.adjusted(0, 0, 0, -tailDepth);
    case NotchEdge::TooltipDirection::Down:
        return card.adjusted(0, tailDepth, 0, 0);
    }
    return card;
}

QRectF WorkspaceRoot::tailRect() const
{
    if (!m_appearance || !m_appearance->tail())
        return {};
    const PanelTail& tail = *m_appearance->tail();
    switch (tail.direction) {
    case NotchEdge::TooltipDirection::Leading:
        return QRectF(width() - tailDepth, tail.offset - tailWidth / 2, tailDepth, tailWidth);
    case NotchEdge::TooltipDirection::Trailing:
        return QRectF(0, tail.offset - tailWidth / 2, tailDepth, tailWidth);
    case NotchEdge::TooltipDirection::Up:
        return QRectF(tail.offset - tailWidth / 2, height() - tailDepth, tailWidth, tailDepth);
    case NotchEdge::TooltipDirection::Down:
        return QRectF(tail.offset - tailWidth / 2, 0, tailWidth, tailDepth);
    }
    return {};
}

QRectF WorkspaceRoot::scaledCard() const
{
    const QRectF card = cardRect();
    const double s = scale();
    if (qFuzzyCompare(s, 1.0))
        return card;
    // Scaled about the middle of the side the notch sits on.
    QPointF anchor = card.center();
    switch (m_appearance ? NotchEdge::Case(m_appearance->edge()) : NotchEdge::Right) {
    case NotchEdge::Right: anchor = QPointF(rect().right() + 1, card.center().y()); break;
    case NotchEdge::Left: anchor = QPointF(0, card.center().y()); break;
    case NotchEdge::Top: anchor = QPointF(card.center().x(), 0); break;
    case NotchEdge::Bottom: anchor = QPointF(card.center().x(), rect().bottom() + 1); break;
    }
    return QRectF(anchor + (card.topLeft() - anchor) * s, card.size() * s);
}

void WorkspaceRoot::layoutBody()
{
    if (m_body)
        m_body->setGeometry(scaledCard().toAlignedRect());
}

void WorkspaceRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBody();
}

void WorkspaceRoot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    const QRectF card = scaledCard();
    if (m_appearance && m_appearance->tail()) {
        QRectF tail = tailRect();
        const QPointF anchor = card.center();
        tail = QRectF(anchor + (tail.topLeft() - anchor) * s, tail.size() * s);
        const TooltipTail shape{m_appearance->tail()->direction};
        painter.fillPath(shape.path(tail), Palette::surfaceBlack());
    }
    QPainterPath surface;
    surface.addRoundedRect(card, cornerRadius * s, cornerRadius * s);
    painter.fillPath(surface, Palette::surfaceBlack());
    const double width = borderWidth();
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), cornerRadius * s - inset,
                            cornerRadius * s - inset);
}
