#include "settings/SettingsControls.h"

#include "ui/Palette.h"
#include "ledger/views/HistoryForm.h"
#include "ledger/views/HistoryStyle.h"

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
    b->setProperty("small", small);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* linkButton(const QString& title)
{
    auto* b = new QPushButton(title);
    b->setFont(HistoryStyle::font(11));
    b->setFlat(true);
    b->setProperty("link", true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void applyWindowStyle(QWidget* window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Palette::surfaceBlack());
    palette.setColor(QPalette::Base, QColor(24, 24, 24));
    palette.setColor(QPalette::AlternateBase, QColor(32, 32, 32));
    palette.setColor(QPalette::WindowText, Palette::white());
    palette.setColor(QPalette::Text, Palette::white());
    palette.setColor(QPalette::ButtonText, Palette::white());
    palette.setColor(QPalette::Button, QColor(52, 52, 52));
    palette.setColor(QPalette::Highlight, Palette::green());
    palette.setColor(QPalette::HighlightedText, Palette::black());
    palette.setColor(QPalette::ToolTipBase, QColor(40, 40, 40));
    palette.setColor(QPalette::ToolTipText, Palette::white());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, HistoryStyle::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, HistoryStyle::tertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, HistoryStyle::tertiary());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #343434; border: 1px solid #4a4a4a; border-radius: 6px;"
        " padding: 4px 12px; }"
        "QPushButton[small=\"true\"] { padding: 2px 8px; border-radius: 5px; }"
        "QPushButton:hover { background: #3e3e3e; }"
        "QPushButton:pressed { background: #2a2a2a; }"
        "QPushButton:disabled { color: rgba(255,255,255,64); background: #262626; border-color: #333333; }"
        "QPushButton[link=\"true\"] { color: #00FF88; background: transparent; border: none; padding: 0px; }"
        "QPushButton[segment=\"true\"] { border-radius: 0px; padding: 3px 10px; background: #262626; }"
        "QPushButton[segment=\"true\"]:checked { background: #00FF88; color: black; }"
        "QComboBox { color: white; background: #343434; border: 1px solid #4a4a4a; border-radius: 6px;"
        " padding: 3px 10px; }"
        "QComboBox:disabled { color: rgba(255,255,255,64); background: #262626; }"
        "QComboBox QAbstractItemView { color: white; background: #2a2a2a; selection-background-color: #00FF88;"
        " selection-color: black; }"
        "QToolTip { color: white; background: #282828; border: 1px solid #444444; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; }"
        "QScrollBar::handle:vertical { background: #3c3c3c; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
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

QSize SettingsSwitch::sizeHint() const
{
    return m_small ? QSize(32, 18) : QSize(40, 22);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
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
            auto* segment = new QPushButton(labels.at(i));
            segment->setCheckable(true);
            segment->setProperty("segment", true);
            segment->setFont(HistoryStyle::font(12));
            segment->setCursor(Qt::PointingHandCursor);
            m_segments->addButton(segment, i);
            strip->addWidget(segment);
        }
        layout->addLayout(strip);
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
