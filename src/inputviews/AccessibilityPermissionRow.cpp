#include "inputviews/AccessibilityPermissionRow.h"

#include "ui/PlainText.h"
#include "input/AccessibilityPermission.h"
#include "ui/NotchSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace input {

AccessibilityPermissionRow::AccessibilityPermissionRow(const QString& title, const QString& detail,
                                                       AccessibilityPermission& permission, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("accessibilityPermissionRow"));
    // Orange at 9 % opacity inside a rounded rectangle.
    setStyleSheet(QStringLiteral("#accessibilityPermissionRow { background: rgba(255, 149, 0, 23); border-radius: 8px; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    // The bundled symbol: a raised hand is a glyph few Linux fonts carry (DejaVu has none),
    // and a missing glyph shows as an empty box.
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("accessMark"));
    const int side = QFontMetrics(font()).height();
    const qreal scale = devicePixelRatioF();
    QPixmap hand(QSize(side, side) * scale);
    hand.setDevicePixelRatio(scale);
    hand.fill(Qt::transparent);
    {
        QPainter painter(&hand);
        painter.setRenderHint(QPainter::Antialiasing);
        NotchSymbols::paint(painter, QStringLiteral("hand.raised"), QRectF(0, 0, side, side), QColor(0xff, 0x95, 0x00));
    }
    mark->setPixmap(hand);
    row->addWidget(mark, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    m_title = new QLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    stack->addWidget(m_title);

    m_detail = new QLabel(detail, this);
    QFont captionFont = m_detail->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    m_detail->setFont(captionFont);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    m_detail->setWordWrap(true);
    stack->addWidget(m_detail);

    m_reason = new QLabel(this);
    PlainText::keepPlain(*m_reason);
    m_reason->setFont(captionFont);
    m_reason->setWordWrap(true);
    stack->addWidget(m_reason);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_checkAgain = new QPushButton(QStringLiteral("Check again"), this);
    m_checkAgain->setFont(captionFont);
    buttons->addWidget(m_checkAgain, 0, Qt::AlignVCenter);
    buttons->addStretch();
    stack->addLayout(buttons);
    row->addLayout(stack, 1);

    const auto showReason = [this, &permission] {
        m_reason->setText(permission.missingReason());
        m_reason->setVisible(!m_reason->text().isEmpty());
    };
    showReason();
    connect(&permission, &AccessibilityPermission::trustedChanged, this, showReason);
    connect(m_checkAgain, &QPushButton::clicked, &permission, &AccessibilityPermission::request);
}

} // namespace input

#include "moc_AccessibilityPermissionRow.cpp"
