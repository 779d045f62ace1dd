#include "shelf/ShelfView.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchShapes.h"
#include "ui/NotchSymbols.h"
#include "shelf/ShelfChip.h"
#include "shelf/ShelfItemMenu.h"
#include "shelf/ShelfViewModel.h"
#include "workspace/CloseDot.h"
#include "workspace/PanelMotion.h"
#include "workspace/QuickLook.h"
#include "platform/DesktopSettings.h"
#include "workspace/WindowDragRegion.h"
#include "workspace/WorkspaceFonts.h"
#include "workspace/WorkspaceRoot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kCornerRadius = 242.0 / 13.0;
constexpr int kGridPadding = 12;
constexpr int kColumnSpacing = 10;
constexpr int kRowSpacing = 12;
constexpr int kMinimumColumn = 96;

QColor systemOrange()
{
    return QColor(255, 149, 0);
}

QPixmap symbolPixmap(const QString& name, double size, const QColor& color)
{
    const qreal ratio = 2;
    QPixmap pixmap(QSize(int(std::ceil(size * ratio)), int(std::ceil(size * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    NotchSymbols::paint(p, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    PlainText::keepPlain(*l);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QPushButton* borderless(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(WorkspaceFonts::caption());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #FF9500; padding: 0; text-align: left; }"));
    return button;
}

} // namespace

ShelfView::ShelfView(ShelfViewModel& model, platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_model(model), m_desktop(desktop)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_scale = new PanelMotion(hiddenScale, this);
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, [this](bool on) {
        if (on && m_scale->isMoving())
            m_scale->setValue(m_scale->target());
    });
    connect(m_scale, &PanelMotion::valueChanged, this, [this] {
        layoutBody();
        update();
    });
    m_drop = new PanelMotion(0, this);
    connect(m_drop, &PanelMotion::valueChanged, this, [this] { update(); });
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header drags the panel.
    auto* header = new WindowDragRegion(m_body);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* close = new CloseDot(header);
    close->setToolTip(QStringLiteral("Close"));
    QPointer<ShelfViewModel> weakModel(&m_model);
    connect(close, &QAbstractButton::clicked, this, [weakModel] {
        if (weakModel && weakModel->onClose)
            weakModel->onClose();
    });
    row->addWidget(close);
    auto* icon = new QLabel(header);
    icon->setPixmap(symbolPixmap(QStringLiteral("tray.full"), 12, Palette::grey128()));
    row->addWidget(icon);
    row->addWidget(label(QStringLiteral("Shelf"), WorkspaceFonts::captionStrong(), Palette::white(), header));
    m_count = label(QString(), WorkspaceFonts::caption(), Palette::grey128(), header);
    row->addWidget(m_count);
    row->addStretch(1);
    column->addWidget(header);

    auto* divider = new QWidget(m_body);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::grey48());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // The store's message.
    m_messageBlock = new QWidget(m_body);
    auto* messageColumn = new QVBoxLayout(m_messageBlock);
    messageColumn->setContentsMargins(12, 12, 12, 12);
    messageColumn->setSpacing(6);
    auto* messageRow = new QHBoxLayout;
    auto* warning = new QLabel(m_messageBlock);
    warning->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle"), 11, systemOrange()));
    warning->setAlignment(Qt::AlignTop);
    messageRow->addWidget(warning, 0, Qt::AlignTop);
    m_message = label(QString(), WorkspaceFonts::caption(), systemOrange(), m_messageBlock);
    m_message->setWordWrap(true);
    messageRow->addWidget(m_message, 1);
    messageColumn->addLayout(messageRow);
    auto* buttons = new QHBoxLayout;
    m_retry = borderless(QStringLiteral("Retry"), m_messageBlock);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_model.store().loadError())
            m_model.store().load();
    });
    m_openFolder = borderless(QStringLiteral("Open Shelf Folder"), m_messageBlock);
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (onOpenFolder)
            onOpenFolder(m_model.store().root());
    });
    buttons->addWidget(m_retry);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    messageColumn->addLayout(buttons);
    column->addWidget(m_messageBlock);

    // The items, or the empty state.
    m_content = new QStackedWidget(m_body);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid = new QWidget;
    m_grid->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_grid);
    // The scroll area gives its widget a background of its own; the grid shows the panel's body
    // (without a compositor, that background cut the body out of the window's shape under the items).
    m_grid->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_content->addWidget(m_scroll);

    auto* empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addSpacing(40);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(symbolPixmap(QStringLiteral("tray.and.arrow.down"), 30, Palette::green()));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = label(QString(), WorkspaceFonts::headline(), Palette::white(), empty);
    emptyColumn->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyText = label(QString(), WorkspaceFonts::body(), Palette::grey128(), empty);
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setContentsMargins(28, 0, 28, 0);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addSpacing(40);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);
    column->addWidget(m_content, 1);

    connect(&m_model, &ShelfViewModel::changed, this, &ShelfView::refresh);
    refresh();
}

void ShelfView::setAppearance(const Appearance& appearance, const AnimationCurve& curve)
{
    if (appearance == m_appearance)
        return;
    const bool shownChanged = appearance.isShown != m_appearance.isShown;
    const bool dropChanged = appearance.isDropTarget != m_appearance.isDropTarget;
    m_appearance = appearance;
    if (dropChanged)
        m_drop->animateTo(appearance.isDropTarget ? 1.0 : 0.0,
                          m_desktop.reduceMotion() ? AnimationCurve::none() : AnimationCurve::easeInOut(0.16));
    if (shownChanged)
        m_scale->animateTo(appearance.isShown ? 1.0 : hiddenScale,
                           m_desktop.reduceMotion() ? AnimationCurve::none() : curve);
    layoutBody();
    update();
}

QColor ShelfView::borderColor() const
{
    const double t = std::clamp(m_drop->value(), 0.0, 1.0);
    const QColor a = Palette::grey48();
    const QColor b = Palette::green();
    const auto at = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()));
}

double ShelfView::borderWidth() const
{
    return 1.0 + std::clamp(m_drop->value(), 0.0, 1.0);
}

double ShelfView::scale() const
{
    return m_scale->value();
}

QRectF ShelfView::shownBodyRect() const
{
    return scaledTowardEdge(bodyRect(), QRectF(rect()), m_appearance.edge, scale());
}

void ShelfView::layoutBody()
{
    m_body->setGeometry(shownBodyRect().toAlignedRect());
}

QRectF ShelfView::bodyRect(const QRectF& bounds) const
{
    if (!m_appearance.tail)
        return bounds;
    using Direction = NotchEdge::TooltipDirection;
    switch (m_appearance.tail->direction) {
    case Direction::Leading: return bounds.adjusted(0, 0, -tailDepth, 0);
    case Direction::Trailing: return bounds.adjusted(tailDepth, 0, 0, 0);
    case Direction::Up: return bounds.adjusted(0, 0, 0, -tailDepth);
    case Direction::Down: return bounds.adjusted(0, tailDepth, 0, 0);
    }
    return bounds;
}

QPainterPath ShelfView::tailPath(const QRectF& body) const
{
    if (!m_appearance.tail)
        return {};
    using Direction = NotchEdge::TooltipDirection;
    const PanelTail& tail = *m_appearance.tail;
    const double from = tail.offset - tailHalfWidth;
    QRectF box;
    switch (tail.direction) {
    case Direction::Leading: box = QRectF(body.right(), from, tailDepth, 2 * tailHalfWidth); break;
    case Direction::Trailing: box = QRectF(body.left() - tailDepth, from, tailDepth, 2 * tailHalfWidth); break;
    case Direction::Up: box = QRectF(from, body.bottom(), 2 * tailHalfWidth, tailDepth); break;
    case Direction::Down: box = QRectF(from, body.top() - tailDepth, 2 * tailHalfWidth, tailDepth); break;
    }
    return TooltipTail{tail.direction}.path(box);
}

QRegion ShelfView::shapeRegion(const QSize& size) const
{
    const QRectF body = bodyRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    shape = shape.united(tailPath(body));
    return QRegion(shape.toFillPolygon().toPolygon());
}

bool ShelfView::eventFilter(QObject* watched, QEvent* event)
{
    // The grid follows the scroll area's width once its layout has settled.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutChips();
    return QWidget::eventFilter(watched, event);
}

void ShelfView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBody();
    layoutChips();
}

void ShelfView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Body and tail at rest, then scaled together toward the notch.
    const double s = scale();
    const QRectF bounds(rect());
    p.translate(scaledTowardEdge(bounds, bounds, m_appearance.edge, s).topLeft());
    p.scale(s, s);
    const QRectF body = bodyRect();
    if (m_appearance.tail)
        p.fillPath(tailPath(body), Palette::surfaceBlack());
    QPainterPath shape;
    shape.addRoundedRect(body, kCornerRadius, kCornerRadius);
    p.fillPath(shape, Palette::surfaceBlack());
    const double width = borderWidth();
    p.setPen(QPen(borderColor(), width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(width / 2, width / 2, -width / 2, -width / 2), kCornerRadius, kCornerRadius);
}

void ShelfView::refresh()
{
    const ShelfStore& store = m_model.store();
    m_count->setText(ShelfViewModel::countText(m_model.items().size()));
    const std::optional<QString> text = store.loadError() ? store.loadError() : store.saveError();
    m_messageBlock->setVisible(text.has_value());
    m_message->setText(text.value_or(QString()));
    m_retry->setVisible(store.loadError().has_value());
    const bool unavailable = store.loadError().has_value();
    m_emptyTitle->setText(unavailable ? kUnavailableTitle : kEmptyTitle);
    m_emptyText->setText(unavailable ? kUnavailableText : kEmptyText);
    m_content->setCurrentIndex(m_model.items().isEmpty() ? 1 : 0);
    rebuildChips();
}

void ShelfView::rebuildChips()
{
    // Chips are kept while their item stays the same, so thumbnails are not decoded again.
    QList<ShelfChip*> kept;
    const QList<ShelfStore::Item>& items = m_model.items();
    for (const ShelfStore::Item& item : items) {
        const auto found = std::find_if(m_chips.begin(), m_chips.end(), [&](ShelfChip* c) { return c->item() == item; });
        if (found != m_chips.end()) {
            kept.append(*found);
            m_chips.erase(found);
            continue;
        }
        auto* chip = new ShelfChip(item, m_model.store().filePath(item), m_grid);
        QPointer<ShelfViewModel> model(&m_model);
        chip->onMenu = [chip, model, item](const QPoint& at) {
            if (!model)
                return;
            QMenu menu;
            const QString path = chip->path();
            buildShelfItemMenu(menu, item, *model, [path] { QuickLook::shared().preview({path}); });
            menu.exec(at);
        };
        chip->show();
        kept.append(chip);
    }
    qDeleteAll(m_chips);
    m_chips = kept;
    layoutChips();
}

void ShelfView::layoutChips()
{
    const int available = std::max(0, m_scroll->viewport()->width() - 2 * kGridPadding);
    const int columns = std::max(1, (available + kColumnSpacing) / (kMinimumColumn + kColumnSpacing));
    const double columnWidth = double(available - kColumnSpacing * (columns - 1)) / columns;
    int y = kGridPadding;
    int rowHeight = 0;
    for (int i = 0; i < m_chips.size(); ++i) {
        ShelfChip* chip = m_chips.at(i);
        const int column = i % columns;
        if (column == 0 && i > 0) {
            y += rowHeight + kRowSpacing;
            rowHeight = 0;
        }
        const double centre = kGridPadding + column * (columnWidth + kColumnSpacing) + columnWidth / 2;
        chip->move(int(std::lround(centre - chip->width() / 2.0)), y);
        rowHeight = std::max(rowHeight, chip->height());
    }
    const int height = m_chips.isEmpty() ? 0 : y + rowHeight + kGridPadding;
    m_grid->resize(m_scroll->viewport()->width(), height);
}

QString ShelfView::countText() const { return m_count->text(); }
std::optional<QString> ShelfView::message() const
{
    return m_messageBlock->isVisibleTo(this) ? std::optional<QString>(m_message->text()) : std::nullopt;
}
bool ShelfView::showsRetry() const { return m_messageBlock->isVisibleTo(this) && m_retry->isVisibleTo(this); }
bool ShelfView::showsEmptyState() const { return m_content->currentIndex() == 1; }
QString ShelfView::emptyTitle() const { return m_emptyTitle->text(); }
QList<ShelfChip*> ShelfView::chips() const { return m_chips; }

#include "moc_ShelfView.cpp"
