#include "settings/SettingsControls.h"

#include "ui/ChoiceFocus.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ledgerviews/HistoryForm.h"
#include "ledgerviews/HistoryStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace SettingsStyle {

QLabel* caption(const QString& text)
{
    return HistoryStyle::label(text, HistoryStyle::font(11), HistoryStyle::secondary(), true);
}

QLabel* text(const QString& text, bool wraps)
{
    return HistoryStyle::label(text, HistoryStyle::body(), HistoryStyle::primary(), wraps);
}

QPushButton* button(const QString& title, bool small)
{
    auto* b = new QPushButton(title);
    b->setFont(HistoryStyle::font(small ? 11 : 13));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* linkButton(const QString& title)
{
    auto* b = new LinkButton(title);
    b->setFont(HistoryStyle::font(11));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace SettingsStyle

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent), m_box(new HistoryFormBox)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!title.isEmpty()) {
        QLabel* header = HistoryStyle::label(title, HistoryStyle::headline(), HistoryStyle::primary());
        header->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(header);
    }
    layout->addWidget(m_box);
}

void SettingsSection::addRow(QWidget* row)
{
    m_box->addRow(row);
}

SettingsSwitch::SettingsSwitch(bool small, QWidget* parent)
    : QAbstractButton(parent), m_small(small)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SettingsSwitch::trackSize() const
{
    return m_small ? QSize(32, 18) : QSize(40, 22);
}

QSize SettingsSwitch::sizeHint() const
{
    // Room around the track for the focus ring.
    return trackSize() + QSize(2 * FocusRing::kMargin, 2 * FocusRing::kMargin);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize hint = trackSize();
    const QRectF track(QPointF((width() - hint.width()) / 2.0, (height() - hint.height()) / 2.0), hint);
    QColor fill = isChecked() ? Palette::green() : QColor(70, 70, 70);
    if (!isEnabled())
        fill.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColour(240, 240, 240);
    if (!isEnabled())
        knobColour.setAlphaF(0.5);
    p.setBrush(knobColour);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (FocusRing::shows(*this)) {
        const QRectF ring = track.adjusted(-FocusRing::kMargin, -FocusRing::kMargin, FocusRing::kMargin,
                                           FocusRing::kMargin);
        FocusRing::paint(p, ring, ring.height() / 2, palette().color(QPalette::Window));
    }
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(SettingsStyle::text(title, true)), m_switch(new SettingsSwitch)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_switch->setAccessibleName(title);
    connect(m_switch, &QAbstractButton::clicked, this, &ToggleRow::toggled);
}

void ToggleRow::setChecked(bool on)
{
    m_switch->setChecked(on);
}

bool ToggleRow::isChecked() const
{
    return m_switch->isChecked();
}

QString ToggleRow::title() const
{
    return m_title->text();
}

void ToggleRow::click()
{
    m_switch->click();
}

SettingsPicker::SettingsPicker(const QString& title, const QStringList& labels, Style style, QWidget* parent)
    : QWidget(parent), m_title(SettingsStyle::text(title)), m_labels(labels)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_title);
    layout->addStretch(1);
    if (style == Style::Segmented) {
        m_segments = new QButtonGroup(this);
        m_segments->setExclusive(true);
        auto* strip = new QHBoxLayout;
        strip->setSpacing(0);
        for (int i = 0; i < labels.size(); ++i) {
            auto* segment = new SegmentButton(labels.at(i), i == 0, i == labels.size() - 1);
            segment->setFont(HistoryStyle::font(12));
            segment->setCursor(Qt::PointingHandCursor);
            m_segments->addButton(segment, i);
            strip->addWidget(segment);
        }
        layout->addLayout(strip);
        ChoiceFocus::tabToChosen(*m_segments);
        connect(m_segments, &QButtonGroup::idClicked, this, &SettingsPicker::chosen);
    } else {
        m_menu = new QComboBox;
        m_menu->addItems(labels);
        m_menu->setFont(HistoryStyle::font(12));
        m_menu->setAccessibleName(title);
        layout->addWidget(m_menu);
        connect(m_menu, &QComboBox::activated, this, &SettingsPicker::chosen);
    }
}

void SettingsPicker::setCurrentIndex(int index)
{
    if (m_segments) {
        if (QAbstractButton* button = m_segments->button(index))
            button->setChecked(true);
    } else {
        m_menu->setCurrentIndex(index);
    }
}

int SettingsPicker::currentIndex() const
{
    return m_segments ? m_segments->checkedId() : m_menu->currentIndex();
}

QString SettingsPicker::title() const
{
    return m_title->text();
}

void SettingsPicker::choose(int index)
{
    if (m_segments) {
        if (QAbstractButton* button = m_segments->button(index))
            button->click();
    } else {
        m_menu->setCurrentIndex(index);
        Q_EMIT m_menu->activated(index);
    }
}

LinkButton::LinkButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFlat(true);
}

QSize LinkButton::sizeHint() const
{
    // The text with room around it for the focus ring.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 + 2 * FocusRing::kMargin,
                 metrics.height() + 2 * FocusRing::kMargin);
}

QSize LinkButton::minimumSizeHint() const
{
    return sizeHint();
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             isEnabled() ? QPalette::Link : QPalette::WindowText));
    p.drawText(rect().adjusted(FocusRing::kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (FocusRing::shows(*this))
        FocusRing::paint(p, QRectF(rect()), 4, palette().color(QPalette::Window));
}

SegmentButton::SegmentButton(const QString& title, bool first, bool last, QWidget* parent)
    : QPushButton(title, parent), m_first(first), m_last(last)
{
    setCheckable(true);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY);
}

QSize SegmentButton::minimumSizeHint() const
{
    return sizeHint();
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounded only at the strip's two ends.
    QPainterPath shape;
    constexpr double radius = 6;
    shape.addRoundedRect(box, radius, radius);
    if (!m_first)
        shape = shape.united([&] { QPainterPath square; square.addRect(box.adjusted(0, 0, -box.width() / 2, 0)); return square; }());
    if (!m_last)
        shape = shape.united([&] { QPainterPath square; square.addRect(box.adjusted(box.width() / 2, 0, 0, 0)); return square; }());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    p.fillPath(shape, colours.color(group, isChecked() ? QPalette::Highlight : QPalette::Button));
    p.setPen(QPen(colours.color(group, QPalette::Light), 1));
    p.drawPath(shape.simplified());
    p.setPen(colours.color(group, isChecked() ? QPalette::HighlightedText : QPalette::ButtonText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    // Inside the segment, clear of its edge: the neighbours touch it on both sides.
    if (FocusRing::shows(*this))
        FocusRing::paint(p, QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2,
                         colours.color(group, isChecked() ? QPalette::Highlight : QPalette::Button));
}

#include "moc_SettingsControls.cpp"
