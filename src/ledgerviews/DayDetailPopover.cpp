#include "ledgerviews/DayDetailPopover.h"

#include "ui/Palette.h"
#include "ui/ScreenPlacement.h"
#include "ui/WindowShape.h"
#include "ledgerviews/HistoryStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

DayDetailPopover::DayDetailPopover(const DayDetail& detail, ProviderNameFunction name, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_view(new DayDetailView(detail, std::move(name), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Where no compositor draws translucent windows the window takes the bubble's shape,
    // so nothing shows round its corners and beside the arrow.
    new WindowShape(*this);
    layoutFor(true);
}

void DayDetailPopover::layoutFor(bool below)
{
    m_below = below;
    m_view->adjustSize();
    const QSize content = m_view->size();
    m_view->move(kMargin, kMargin + (below ? kArrow : 0));
    setFixedSize(content.width() + 2 * kMargin, content.height() + 2 * kMargin + kArrow);
}

QPainterPath DayDetailPopover::outline(double inset) const
{
    const QRectF bubble = QRectF(rect()).adjusted(inset, m_below ? kArrow + inset : inset, -inset,
                                                  m_below ? -inset : -kArrow - inset);
    QPainterPath path;
    path.addRoundedRect(bubble, 10, 10);
    QPainterPath arrow;
    if (m_below) {
        arrow.moveTo(m_arrowX - kArrow, bubble.top() + 1);
        arrow.lineTo(m_arrowX, inset);
        arrow.lineTo(m_arrowX + kArrow, bubble.top() + 1);
    } else {
        arrow.moveTo(m_arrowX - kArrow, bubble.bottom() - 1);
        arrow.lineTo(m_arrowX, height() - inset);
        arrow.lineTo(m_arrowX + kArrow, bubble.bottom() - 1);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void DayDetailPopover::showAt(QWidget* anchorWidget, const QRect& anchor)
{
    const QPoint bottom = anchorWidget->mapToGlobal(QPoint(anchor.center().x(), anchor.bottom() + 1));
    const QPoint top = anchorWidget->mapToGlobal(QPoint(anchor.center().x(), anchor.top()));
    QScreen* screen = anchorWidget->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(-100000, -100000), QSize(200000, 200000));

    layoutFor(true);
    const bool below = bottom.y() + height() <= available.bottom() + 1 || top.y() - height() < available.top();
    layoutFor(below);
    int x = bottom.x() - width() / 2;
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - width()));
    const int y = below ? bottom.y() : top.y() - height();
    m_arrowX = std::clamp(bottom.x() - x, 12 + kArrow, width() - 12 - kArrow);
    move(x, y);
    // Taller than the room above and below the day: still wholly on the screen.
    ScreenPlacement::keepOnScreen(*this);
    show();
}

void DayDetailPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline(0.5);
    p.fillPath(path, Palette::surfaceBlack());
    p.strokePath(path, QPen(Palette::grey48(), 1));
}

void DayDetailPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT dismissed();
}

FocusedDaySheet::FocusedDaySheet(const DayDetail& detail, ProviderNameFunction name, QWidget* parent)
    : QDialog(parent)
    , m_view(new DayDetailView(detail, std::move(name), this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(HistoryStyle::longDate(detail.date));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(m_view, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 16);
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    done->setAutoDefault(true);
    done->setFont(HistoryStyle::body());
    done->setStyleSheet(QStringLiteral("QPushButton { background: #00FF88; color: black; border: none; "
                                       "border-radius: 5px; padding: 3px 14px; }"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

void FocusedDaySheet::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::surfaceBlack());
}

#include "moc_DayDetailPopover.cpp"
