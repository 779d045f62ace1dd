#include "workspace/WorkspaceRoot.h"

#include "ui/Palette.h"
#include "ui/NotchShapes.h"
#include "workspace/PanelMotion.h"
#include "workspace/WorkspaceAppearance.h"
#include "platform/DesktopSettings.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

QRectF scaledTowardEdge(const QRectF& rect, const QRectF& bounds, NotchEdge edge, double s)
{
    if (qFuzzyCompare(s, 1.0))
        return rect;
    QPointF anchor = rect.center();
    switch (NotchEdge::Case(edge)) {
    case NotchEdge::Right: anchor = QPointF(bounds.right(), rect.center().y()); break;
    case NotchEdge::Left: anchor = QPointF(bounds.left(), rect.center().y()); break;
    case NotchEdge::Top: anchor = QPointF(rect.center().x(), bounds.top()); break;
    case NotchEdge::Bottom: anchor = QPointF(rect.center().x(), bounds.bottom()); break;
    }
    return QRectF(anchor + (rect.topLeft() - anchor) * s, rect.size() * s);
}

WorkspaceRoot::WorkspaceRoot(WorkspaceAppearance* appearance, QWidget* body, platform::DesktopSettings& desktop,
                             QWidget* parent)
    : QWidget(parent), m_appearance(appearance), m_desktop(desktop), m_body(body),
      m_scale(new PanelMotion(appearance && appearance->isShown() ? 1.0 : hiddenScale, this)),
      m_drop(new PanelMotion(appearance && appearance->isDropTarget() ? 1.0 : 0.0, this)),
      m_tail(new PanelMotion(appearance && appearance->tail() ? 1.0 : 0.0, this)),
      m_shownTail(appearance ? appearance->tail() : std::nullopt)
{
    setObjectName(QStringLiteral("WorkspaceRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    body->setParent(this);
    for (PanelMotion* value : {m_scale, m_drop, m_tail})
        connect(value, &PanelMotion::valueChanged, this, &WorkspaceRoot::changed);
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, [this](bool on) {
        if (on)
            settle();
    });
    if (appearance) {
        connect(appearance, &WorkspaceAppearance::shownChanged, this, [this](bool shown) {
            m_scale->animateTo(shown ? 1.0 : hiddenScale, motion(m_appearance->shownCurve()));
        });
        connect(appearance, &WorkspaceAppearance::dropTargetChanged, this, [this](bool on) {
            m_drop->animateTo(on ? 1.0 : 0.0, motion(AnimationCurve::easeInOut(0.16)));
        });
        connect(appearance, &WorkspaceAppearance::tailChanged, this, &WorkspaceRoot::followTail);
        connect(appearance, &WorkspaceAppearance::edgeChanged, this, &WorkspaceRoot::changed);
    }
    layoutBody();
}

AnimationCurve WorkspaceRoot::motion(const AnimationCurve& curve) const
{
    return m_desktop.reduceMotion() ? AnimationCurve::none() : curve;
}

void WorkspaceRoot::settle()
{
    // Every running transition ends where it was going.
    for (PanelMotion* value : {m_scale, m_drop, m_tail}) {
        if (value->isMoving())
            value->setValue(value->target());
    }
}

void WorkspaceRoot::followTail()
{
    const std::optional<PanelTail>& tail = m_appearance->tail();
    if (tail) {
        // A new tail stands at once; only one going away is animated.
        m_shownTail = tail;
        m_tail->setValue(1.0);
    } else {
        m_tail->animateTo(0.0, motion(m_appearance->tailCurve()));
    }
    changed();
}

void WorkspaceRoot::changed()
{
    if (m_tail->value() <= 0 && !m_tail->isMoving() && !(m_appearance && m_appearance->tail()))
        m_shownTail.reset();
    layoutBody();
    update();
}

bool WorkspaceRoot::isAnimating() const
{
    return m_scale->isMoving() || m_drop->isMoving() || m_tail->isMoving();
}

double WorkspaceRoot::scale() const
{
    return m_scale->value();
}

double WorkspaceRoot::tailPresence() const
{
    return m_shownTail ? std::clamp(m_tail->value(), 0.0, 1.0) : 0.0;
}

QColor WorkspaceRoot::borderColor() const
{
    return mix(Palette::grey48(), Palette::green(), std::clamp(m_drop->value(), 0.0, 1.0));
}

double WorkspaceRoot::borderWidth() const
{
    return 1.0 + std::clamp(m_drop->value(), 0.0, 1.0);
}

NotchEdge WorkspaceRoot::edge() const
{
    return m_appearance ? m_appearance->edge() : NotchEdge(NotchEdge::Right);
}

QRectF WorkspaceRoot::cardRect() const
{
    QRectF card(rect());
    if (!m_shownTail)
        return card;
    const double margin = tailDepth * tailPresence();
    switch (m_shownTail->direction) {
    case NotchEdge::TooltipDirection::Leading: // the panel lies left of the tip
        return card.adjusted(0, 0, -margin, 0);
    case NotchEdge::TooltipDirection::Trailing:
        return card.adjusted(margin, 0, 0, 0);
    case NotchEdge::TooltipDirection::Up: // above the tip
        return card.adjusted(0, 0, 0, -margin);
    case NotchEdge::TooltipDirection::Down:
        return card.adjusted(0, margin, 0, 0);
    }
    return card;
}

QRectF WorkspaceRoot::tailRect() const
{
    if (!m_shownTail || tailPresence() <= 0)
        return {};
    // The tail stands against the card's side, in the strip reserved for it.
    const PanelTail& tail = *m_shownTail;
    const QRectF card = cardRect();
    switch (tail.direction) {
    case NotchEdge::TooltipDirection::Leading:
        return QRectF(card.right(), tail.offset - tailWidth / 2, tailDepth, tailWidth);
    case NotchEdge::TooltipDirection::Trailing:
        return QRectF(card.left() - tailDepth, tail.offset - tailWidth / 2, tailDepth, tailWidth);
    case NotchEdge::TooltipDirection::Up:
        return QRectF(tail.offset - tailWidth / 2, card.bottom(), tailWidth, tailDepth);
    case NotchEdge::TooltipDirection::Down:
        return QRectF(tail.offset - tailWidth / 2, card.top() - tailDepth, tailWidth, tailDepth);
    }
    return {};
}

QRectF WorkspaceRoot::scaledCard() const
{
    return scaledTowardEdge(cardRect(), QRectF(rect()), edge(), scale());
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
    if (const QRectF tail = tailRect(); !tail.isEmpty()) {
        painter.save();
        painter.setOpacity(tailPresence());
        const TooltipTail shape{m_shownTail->direction};
        painter.fillPath(shape.path(scaledTowardEdge(tail, QRectF(rect()), edge(), s)), Palette::surfaceBlack());
        painter.restore();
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

#include "moc_WorkspaceRoot.cpp"
