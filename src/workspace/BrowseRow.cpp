#include "workspace/BrowseRow.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "ui/StatusRing.h"
#include "ui/ProviderGlyphView.h"
#include "workspace/ElidedLabel.h"
#include "workspace/WorkspaceFonts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class MarkView : public QWidget {
public:
    MarkView(BrowseRow::Mark mark, BrowseRow::RingTime ringTime, QWidget* parent)
        : QWidget(parent), m_mark(std::move(mark)), m_ringTime(std::move(ringTime))
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        if (const auto* glyph = std::get_if<ProviderGlyph>(&m_mark)) {
            paintProviderGlyph(painter, QRectF(1.5, 1.5, 13, 13), *glyph, Palette::white());
        } else if (const auto* symbol = std::get_if<BrowseRow::Symbol>(&m_mark)) {
            NotchSymbols::paint(painter, symbol->name, QRectF(2, 2, 12, 12), Palette::grey128());
        } else if (const auto* state = std::get_if<AgentSession::State>(&m_mark)) {
            const QColor colour = *state == AgentSession::State::Busy      ? Palette::green()
                                  : *state == AgentSession::State::Waiting ? Palette::yellow()
                                                                            : Palette::grey128();
            const double wall = m_ringTime.now ? wallClockSeconds(m_ringTime.now()) : 0;
            StatusRing::paint(painter, frame.adjusted(2, 2, -2, -2), *state, colour, m_ringTime.reduceMotion, wall);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::green());
            painter.drawEllipse(QRectF(4, 4, 8, 8));
        }
    }

private:
    BrowseRow::Mark m_mark;
    BrowseRow::RingTime m_ringTime;
};

class JumpButton : public QAbstractButton {
public:
    explicit JumpButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setToolTip(QStringLiteral("Go to this conversation"));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab right after its row; a click does not take the keyboard.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::grey45());
        painter.drawEllipse(QRectF(rect()));
        NotchSymbols::paint(painter, QStringLiteral("arrow.up.right"), QRectF(6, 6, 10, 10), Palette::grey128());
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, QRectF(rect()), 11, Palette::grey45());
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

BrowseRow::BrowseRow(QString title, QString caption, int count, Mark mark, std::function<void()> jump,
                     std::function<void()> action, RingTime ringTime, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_caption(std::move(caption)), m_count(count),
      m_mark(std::move(mark)), m_action(std::move(action))
{
    setObjectName(QStringLiteral("BrowseRow"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches the row through Tab and the list's arrows; a click opens it
    // without taking the keyboard.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(new MarkView(m_mark, std::move(ringTime), this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // A long title is shortened in the middle, so the end of a path or a name still shows.
    m_titleLabel = new ElidedLabel(m_title, WorkspaceFonts::body(), Palette::white(), this);
    m_titleLabel->setObjectName(QStringLiteral("title"));
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_titleLabel);
    if (!m_caption.isEmpty()) {
        auto* captionLabel = new QLabel(m_caption, this);
        PlainText::keepPlain(*captionLabel);
        captionLabel->setObjectName(QStringLiteral("caption"));
        captionLabel->setFont(WorkspaceFonts::caption());
        captionLabel->setStyleSheet(Palette::textStyle(Palette::grey128()));
        captionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A conversation's status runs onto a second line in a narrow panel, never off its edge.
        captionLabel->setWordWrap(true);
        texts->addWidget(captionLabel);
    }
    row->addLayout(texts, 1);
    row->addSpacing(4);

    if (m_count >= 1) {
        m_badge = new QLabel(QString::number(m_count), this);
        m_badge->setObjectName(QStringLiteral("count"));
        m_badge->setFont(WorkspaceFonts::caption());
        m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 7px;")
                                   .arg(Palette::grey128().name(), Palette::grey45().name()));
        m_badge->setToolTip(m_count == 1 ? QStringLiteral("1 note") : QString::number(m_count) + QStringLiteral(" notes"));
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    if (jump) {
        m_jump = new JumpButton(this);
        connect(m_jump, &QAbstractButton::clicked, this, [jump = std::move(jump)] { jump(); });
        row->addWidget(m_jump, 0, Qt::AlignVCenter);
    }
    auto* chevron = new QLabel(QStringLiteral("›"), this);
    chevron->setFont(WorkspaceFonts::body());
    chevron->setStyleSheet(Palette::textStyle(Palette::grey128()));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void BrowseRow::paintEvent(QPaintEvent*)
{
    const bool ring = FocusRing::shows(*this);
    if (!m_hovering && !ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        QColor fill = Palette::white();
        fill.setAlphaF(0.06f);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    if (ring)
        FocusRing::paint(painter, QRectF(rect()), 10, Palette::surfaceBlack());
}

void BrowseRow::open()
{
    if (m_action) {
        const auto action = m_action;
        action();
    }
}

void BrowseRow::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        if (plain) {
            event->accept();
            open();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void BrowseRow::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void BrowseRow::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void BrowseRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BrowseRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BrowseRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void BrowseRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

#include "moc_BrowseRow.cpp"
