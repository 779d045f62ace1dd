#include "workspace/SendBar.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/ProviderGlyphView.h"
#include "workspace/FlowLayout.h"
#include "workspace/WorkspaceFonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

SendBar::Button::Button(Item item, bool isLast, QWidget* parent)
    : QAbstractButton(parent), m_item(std::move(item)), m_isLast(isLast)
{
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click sends without taking the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(PlainText::toolTip(SendBar::helpText(m_item)));
    setAccessibleName(SendBar::helpText(m_item));
}

void SendBar::Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::grey45());
    painter.drawEllipse(circle);
    if (m_isLast) {
        painter.setPen(QPen(Palette::grey128(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    paintProviderGlyph(painter, QRectF(8, 8, 14, 14), m_item.glyph, Palette::white());
    if (m_item.isLive) {
        // Shifted 1 right and 1 up from the top-trailing corner.
        const QRectF dot(30 - 7 + 1, -1, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::green());
        painter.drawEllipse(dot);
        painter.setPen(QPen(Palette::surfaceBlack(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, circle, 15, Palette::grey45());
}

void SendBar::Button::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        click();
        return;
    }
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        event->accept();
        if (auto* bar = qobject_cast<SendBar*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
            const QList<Button*> buttons = bar->buttons();
            const qsizetype at = buttons.indexOf(this) + (event->key() == Qt::Key_Right ? 1 : -1);
            if (at >= 0 && at < buttons.size())
                buttons.at(at)->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

SendBar::SendBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SendBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    // "Send to" and the key hint stand level with the first row of destinations, which
    // wrap onto further rows rather than run under the hint.
    auto* title = new QLabel(QStringLiteral("Send to"), this);
    title->setObjectName(QStringLiteral("sendToTitle"));
    title->setFont(WorkspaceFonts::caption());
    title->setStyleSheet(QStringLiteral("color: %1").arg(Palette::grey128().name()));
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(title, 0, Qt::AlignTop);
    m_buttonArea = new QWidget(this);
    m_buttonArea->setObjectName(QStringLiteral("sendButtons"));
    QSizePolicy area(QSizePolicy::Expanding, QSizePolicy::Preferred);
    area.setHeightForWidth(true);
    m_buttonArea->setSizePolicy(area);
    m_buttonRow = new FlowLayout(m_buttonArea, 10);
    layout->addWidget(m_buttonArea, 1);
    auto* hint = new QLabel(QStringLiteral("Ctrl+↩"), this);
    hint->setObjectName(QStringLiteral("sendAgainHint"));
    hint->setFont(WorkspaceFonts::mono());
    QColor faint = Palette::grey128();
    faint.setAlphaF(0.7f);
    hint->setStyleSheet(QStringLiteral("color: %1").arg(faint.name(QColor::HexArgb)));
    hint->setToolTip(QStringLiteral("Send to the last agent again"));
    hint->setFixedHeight(30);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Always whole: the destinations give way, never the hint.
    hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(hint, 0, Qt::AlignTop);
}

QString SendBar::helpText(const Item& item)
{
    return QStringLiteral("Send to ") + item.name + (item.isLive ? QStringLiteral(", where it is running") : QString());
}

void SendBar::setItems(const QList<Item>& items, const std::optional<QString>& lastID)
{
    if (items == m_items && lastID == m_lastID && m_buttons.size() == items.size())
        return;
    m_items = items;
    m_lastID = lastID;
    // The keyboard on a destination stays on it when the buttons are made again.
    std::optional<QString> focusedID;
    for (Button* button : std::as_const(m_buttons))
        if (button->hasFocus())
            focusedID = button->item().id;
    if (focusedID)
        window()->setFocus(Qt::OtherFocusReason);
    // A button may be the one whose click led here: it goes on a later turn.
    for (Button* button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    for (const Item& item : items) {
        auto* button = new Button(item, lastID && *lastID == item.id, m_buttonArea);
        const QString id = item.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (onSend)
                onSend(id);
        });
        m_buttonRow->addWidget(button);
        m_buttons.append(button);
        if (focusedID == item.id) {
            button->show();
            button->setFocus(Qt::OtherFocusReason);
        }
    }
}

#include "moc_SendBar.cpp"
