#include "settings/SettingsHeader.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ledgerviews/HistoryStyle.h"
#include "platform/Clock.h"
#include "usage/UsageState.h"
#include "ui/ProviderRing.h"
#include "ui/StatusRing.h"
#include "settings/SettingsSymbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLabelPaddingX = 11;
constexpr double kLabelPaddingY = 6;
constexpr double kSymbolSize = 11;
constexpr double kLabelSpacing = 5;

QFont tabFont(bool selected)
{
    return HistoryStyle::font(12, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

SettingsTitle::SettingsTitle(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(7);
    auto* mark = new TallyvaneBrandMarkView;
    mark->setFixedSize(22, 22);
    layout->addWidget(mark);
    QLabel* name = HistoryStyle::label(QStringLiteral("Tallyvane"), HistoryStyle::font(15, QFont::DemiBold),
                                       Palette::white());
    layout->addWidget(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SettingsTabMenu::SettingsTabMenu(SettingsNavigation& navigation, QWidget* parent)
    : QWidget(parent), m_navigation(navigation)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab, not taken by a click: the arrows then move between the pages.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Pages"));
    layoutTabs();
    connect(&navigation, &SettingsNavigation::tabChanged, this, [this] {
        // Where only the chosen tab shows its title, the widths change with the choice: the
        // pill takes its new size at once, so no tab is drawn past its edge until the bar
        // lays it out again.
        layoutTabs();
        updateGeometry();
        resize(sizeHint());
        update();
    });
}

bool SettingsTabMenu::showsTitle(SettingsTab tab, Fit fit) const
{
    switch (fit) {
    case Fit::Titles:
        return true;
    case Fit::SelectedTitle:
        return m_navigation.tab() == tab;
    case Fit::Symbols:
        return false;
    }
    return true;
}

double SettingsTabMenu::tabWidth(SettingsTab tab, Fit fit) const
{
    if (!showsTitle(tab, fit))
        return kLabelPaddingX * 2 + kSymbolSize;
    // Widths are taken at the semibold weight so the pill keeps its size when the choice moves.
    const QFontMetricsF metrics(tabFont(true));
    return kLabelPaddingX * 2 + kSymbolSize + kLabelSpacing + std::ceil(metrics.horizontalAdvance(tab.title()));
}

int SettingsTabMenu::widthAt(Fit fit) const
{
    double width = 2 * kPadding - kSpacing;
    double widestTitle = 0;
    for (const SettingsTab tab : SettingsTab::allCases()) {
        width += tabWidth(tab, fit == Fit::Titles ? Fit::Titles : Fit::Symbols) + kSpacing;
        widestTitle = std::max(widestTitle, tabWidth(tab, Fit::Titles) - tabWidth(tab, Fit::Symbols));
    }
    // With only the chosen tab titled, the width the widest title needs, whichever is chosen.
    if (fit == Fit::SelectedTitle)
        width += widestTitle;
    return int(std::ceil(width));
}

void SettingsTabMenu::fitWithin(int available)
{
    Fit fit = Fit::Symbols;
    for (const Fit candidate : {Fit::Titles, Fit::SelectedTitle}) {
        if (widthAt(candidate) <= available) {
            fit = candidate;
            break;
        }
    }
    if (fit == m_fit)
        return;
    m_fit = fit;
    layoutTabs();
    updateGeometry();
    update();
}

void SettingsTabMenu::layoutTabs()
{
    m_frames.clear();
    double x = kPadding;
    const QFontMetricsF metrics(tabFont(true));
    const double height = kLabelPaddingY * 2 + std::ceil(metrics.height());
    for (const SettingsTab tab : SettingsTab::allCases()) {
        const double width = tabWidth(tab, m_fit);
        m_frames.insert(tab, QRectF(x, kPadding, width, height));
        x += width + kSpacing;
    }
}

QSize SettingsTabMenu::sizeHint() const
{
    QRectF all;
    for (const QRectF& frame : m_frames)
        all = all.united(frame);
    return QSize(int(std::ceil(all.right() + kPadding)), int(std::ceil(all.bottom() + kPadding)));
}

std::optional<SettingsTab> SettingsTabMenu::tabAt(const QPointF& point) const
{
    for (const SettingsTab tab : SettingsTab::allCases()) {
        const QRectF frame = m_frames.value(tab);
        // The capsule is the hit shape.
        QPainterPath capsule;
        capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        if (capsule.contains(point))
            return tab;
    }
    return std::nullopt;
}

void SettingsTabMenu::mousePressEvent(QMouseEvent* event)
{
    if (const std::optional<SettingsTab> tab = tabAt(event->position()))
        m_navigation.setTab(*tab);
    event->accept();
}

void SettingsTabMenu::keyPressEvent(QKeyEvent* event)
{
    const QList<SettingsTab> tabs = SettingsTab::allCases();
    const qsizetype current = tabs.indexOf(m_navigation.tab());
    qsizetype next = current;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = std::max<qsizetype>(0, current - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = std::min<qsizetype>(tabs.size() - 1, current + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = tabs.size() - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (next != current)
        m_navigation.setTab(tabs.at(next));
    event->accept();
}

void SettingsTabMenu::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SettingsTabMenu::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool SettingsTabMenu::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<SettingsTab> tab = tabAt(help->pos()))
            QToolTip::showText(help->globalPos(), tab->title(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SettingsTabMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Palette::grey48(), 1));
    p.setBrush(QColor(20, 20, 20));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    for (const SettingsTab tab : SettingsTab::allCases()) {
        const QRectF frame = m_frames.value(tab);
        const bool selected = m_navigation.tab() == tab;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::green());
            p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
            // The focus: a ring inside the chosen tab's capsule, clear of its edge.
            if (FocusRing::shows(*this)) {
                const QRectF ring = frame.adjusted(2, 2, -2, -2);
                FocusRing::paint(p, ring, ring.height() / 2, Palette::green());
            }
        }
        const QColor colour = selected ? Palette::black() : Palette::grey128();
        const QRectF symbol(frame.left() + kLabelPaddingX, frame.center().y() - kSymbolSize / 2, kSymbolSize,
                            kSymbolSize);
        SettingsSymbols::paint(p, tab.symbol(), symbol, colour, 1.3);
        if (!showsTitle(tab, m_fit))
            continue;
        p.setPen(colour);
        p.setFont(tabFont(selected));
        const QRectF text(symbol.right() + kLabelSpacing, frame.top(), frame.right() - kLabelPaddingX - symbol.right()
                                                                            - kLabelSpacing + 2,
                          frame.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, tab.title());
    }
}

RingStrip::RingStrip(const UsageState& usage, const platform::Clock& clock, QWidget* parent)
    : QWidget(parent), m_usage(&usage), m_clock(clock)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&usage, &UsageState::snapshotsChanged, this, [this] {
        updateGeometry();
        update();
    });
    connect(&usage, &UsageState::sessionsChanged, this, qOverload<>(&QWidget::update));
}

QString RingStrip::tooltip(const ProviderSnapshot& snapshot)
{
    QString tail;
    if (snapshot.status.kind == ProviderStatus::Kind::NeedsAuth)
        tail = QStringLiteral("needs signing in");
    else if (!snapshot.windows.isEmpty())
        tail = snapshot.ringText() + QStringLiteral(" used");
    else
        tail = QStringLiteral("no reading");
    return snapshot.displayName + QStringLiteral(": ") + tail;
}

QList<ProviderSnapshot> RingStrip::shownSnapshots() const
{
    if (!m_usage)
        return {};
    return m_usage->snapshots().mid(0, std::min(kMaxRings, m_limit));
}

int RingStrip::wantedRings() const
{
    return m_usage ? int(std::min<qsizetype>(kMaxRings, m_usage->snapshots().size())) : 0;
}

void RingStrip::setLimit(int limit)
{
    limit = std::clamp(limit, 0, int(kMaxRings));
    if (limit == m_limit)
        return;
    m_limit = limit;
    updateGeometry();
    update();
}

int RingStrip::widthFor(int rings)
{
    return rings <= 0 ? 0 : rings * kRingSize + (rings - 1) * kSpacing;
}

QSize RingStrip::sizeHint() const
{
    return QSize(widthFor(int(shownSnapshots().size())), kRingSize);
}

QString RingStrip::tooltipAt(const QPoint& point) const
{
    const QList<ProviderSnapshot> snapshots = shownSnapshots();
    for (int i = 0; i < snapshots.size(); ++i) {
        const QRect square(i * (kRingSize + kSpacing), (height() - kRingSize) / 2, kRingSize, kRingSize);
        if (square.contains(point))
            return tooltip(snapshots.at(i));
    }
    return {};
}

bool RingStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = tooltipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::toolTip(text), this);
        return true;
    }
    return QWidget::event(event);
}

void RingStrip::paintEvent(QPaintEvent*)
{
    if (!m_usage)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<ProviderSnapshot> snapshots = shownSnapshots();
    const double wall = wallClockSeconds(m_clock.now());
    for (int i = 0; i < snapshots.size(); ++i) {
        const ProviderSnapshot& snapshot = snapshots.at(i);
        SmallRing ring{snapshot, ActivitySummary::make(m_usage->sessions().value(snapshot.id)), double(kRingSize)};
        const RingFrame frame = RingFrame::at(ring.ring(), wall, true);
        ring.paint(p, QPointF(i * (kRingSize + kSpacing), (height() - kRingSize) / 2.0), frame);
    }
}

SettingsTabBar::SettingsTabBar(SettingsNavigation& navigation, const UsageState* usage, const platform::Clock* clock,
                               QWidget* parent)
    : QWidget(parent), m_title(new SettingsTitle), m_menu(new SettingsTabMenu(navigation))
{
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 18, 0);
    layout->setSpacing(14);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_menu, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (usage && clock) {
        m_rings = new RingStrip(*usage, *clock);
        layout->addWidget(m_rings, 0, Qt::AlignVCenter);
        connect(usage, &UsageState::snapshotsChanged, this, &SettingsTabBar::fitTabs);
    }
    fitTabs();
}

void SettingsTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTabs();
}

void SettingsTabBar::fitTabs()
{
    // What the title, the margins, the gaps and the two flexible spaces leave for the tabs
    // and the rings.
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right() - m_title->sizeHint().width()
        - 4 * layout()->spacing() - 2 * kMinimumSpace;
    const int wanted = m_rings ? m_rings->wantedRings() : 0;
    // The titles first: the most rings that leave room for every title, else for the chosen
    // one's, else for the symbols alone.
    int rings = 0;
    for (const SettingsTabMenu::Fit fit :
         {SettingsTabMenu::Fit::Titles, SettingsTabMenu::Fit::SelectedTitle, SettingsTabMenu::Fit::Symbols}) {
        rings = wanted;
        while (rings > 0 && m_menu->widthAt(fit) > available - RingStrip::widthFor(rings))
            --rings;
        if (m_menu->widthAt(fit) <= available - RingStrip::widthFor(rings))
            break;
    }
    if (m_rings)
        m_rings->setLimit(rings);
    m_menu->fitWithin(available - RingStrip::widthFor(rings));
}

#include "moc_SettingsHeader.cpp"
