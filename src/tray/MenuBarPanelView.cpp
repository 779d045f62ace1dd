#include "tray/MenuBarPanelView.h"

#include "ui/PlainText.h"
#include "core/CompactCount.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ledgerscan/APIPricing.h"
#include "ledger/LedgerStore.h"
#include "ledgerviews/HistoryTexts.h"
#include "ledgerviews/TokenCalendar.h"
#include "tray/MenuBarPanelModel.h"
#include "tray/MenuBarPanelParts.h"
#include "ui/ProviderRing.h"
#include "ui/StatusRing.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace MenuBarPanelParts;

namespace {

// Runs a callback of the model when one is set.
template <typename Callback, typename... Arguments>
void call(const Callback& callback, Arguments&&... arguments)
{
    if (callback)
        callback(std::forward<Arguments>(arguments)...);
}

constexpr int outerPadding = 16;
constexpr int cardPadding = 12;

// A small filled circle.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(7, 7); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color = Palette::grey128();
};

// One working thread: a busy status ring drawn larger than its 12 px, the provider's mark, the name.
// A stop of the keyboard, so each thread's name can be reached and read out; ringed while focused.
class WorkingRow : public QWidget {
public:
    WorkingRow(const platform::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
    {
        setFixedHeight(18 + 2 * FocusRing::kMargin);
        setFocusPolicy(Qt::StrongFocus);
        m_timer.setInterval(1000 / 30);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

    void setThread(ProviderGlyph glyph, const QString& name, bool reduceMotion)
    {
        m_glyph = glyph;
        m_name = name;
        m_reduceMotion = reduceMotion;
        setToolTip(PlainText::toolTip(name));
        setAccessibleName(name);
        if (StatusRing::isMoving(AgentSession::State::Busy, m_reduceMotion))
            m_timer.start();
        else
            m_timer.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inset = FocusRing::kMargin + 1;
        const double y = (height() - 12) / 2.0;
        const double scale = 1.8770053475935828;
        const QPointF centre(inset + 6, y + 6);
        painter.save();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        StatusRing::paint(painter, QRectF(inset, y, 12, 12), AgentSession::State::Busy, Palette::green(),
                          m_reduceMotion, wallClockSeconds(m_clock.now()));
        painter.restore();
        ProviderGlyphPainter::paint(painter, m_glyph, QRectF(inset + 20, y, 12, 12), Palette::grey128());
        const QFont f = panelFont(12);
        painter.setFont(f);
        painter.setPen(Palette::white());
        const double left = inset + 40;
        const double available = std::max(0.0, width() - left - inset);
        painter.drawText(QRectF(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(f).elidedText(m_name, Qt::ElideMiddle, available));
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, QRectF(rect()), 6, QColor(17, 17, 17));
    }

private:
    ProviderGlyph m_glyph = ProviderGlyph::Claude;
    QString m_name;
    const platform::Clock& m_clock;
    bool m_reduceMotion = false;
    QTimer m_timer;
};

// A Space number button: green with black text for the current Space.
class SpaceButton : public QAbstractButton {
public:
    SpaceButton(int number, QWidget* parent) : QAbstractButton(parent)
    {
        setText(QString::number(number));
        setToolTip(QStringLiteral("Go to Space ") + QString::number(number));
        setMinimumHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(toolTip());
    }
    QSize sizeHint() const override { return {20, 26}; }
    void setCurrent(bool current)
    {
        if (m_current == current)
            return;
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_current ? Palette::green() : Palette::grey45());
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        painter.setFont(panelFont(12, m_current ? QFont::Bold : QFont::Medium));
        painter.setPen(m_current ? QColor(Qt::black) : Palette::white());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, QRectF(rect()), 7, m_current ? Palette::green() : Palette::grey45());
    }

private:
    bool m_current = false;
};

// A plain text button of the footer: grey text with 4 px on each side, ringed while it has the focus.
class TextButton : public QPushButton {
public:
    TextButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(panelFont(12));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * (4 + FocusRing::kMargin), metrics.height() + 2 * FocusRing::kMargin};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Palette::grey128());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (FocusRing::shows(*this))
            FocusRing::paint(painter, QRectF(rect()), 6, Palette::surfaceBlack());
    }
};

QPushButton* textButton(const QString& text, QWidget* parent)
{
    return new TextButton(text, parent);
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearLayout(child);
            delete child;
            continue;
        }
        delete item;
    }
}

QVBoxLayout* cardLayout(PanelCard* card, int spacing)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

MenuBarPanelView::MenuBarPanelView(MenuBarPanelModel& model, const platform::Clock& clock,
                                   platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_model(model), m_clock(clock), m_desktop(desktop)
{
    setObjectName(QStringLiteral("MenuBarPanelView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(outerPadding, outerPadding, outerPadding, outerPadding);
    m_layout->setSpacing(12);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_layout->addWidget(buildHeader());
    m_providers = new QWidget(this);
    auto* rows = new QVBoxLayout(m_providers);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    m_layout->addWidget(m_providers);
    buildLedgerCard();
    m_layout->addWidget(m_ledgerCard);
    buildWorkingCard();
    m_layout->addWidget(m_workingCard);
    buildSpacesCard();
    m_layout->addWidget(m_spacesCard);
    m_layout->addWidget(buildFooter());

    connect(&m_model, &MenuBarPanelModel::changed, this, &MenuBarPanelView::scheduleRefresh);
    // The rings and rows are drawn again with the desktop's new motion setting.
    connect(&m_desktop, &platform::DesktopSettings::reduceMotionChanged, this, &MenuBarPanelView::scheduleRefresh);
    refresh();
}

void MenuBarPanelView::paintEvent(QPaintEvent*)
{
    if (!m_paintsFrame)
        return;
    QPainter painter(this);
    paintFrame(painter, QRectF(rect()));
}

void MenuBarPanelView::paintFrame(QPainter& painter, const QRectF& r)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, 18, 18);
    painter.fillPath(shape, Palette::surfaceBlack());
    painter.setPen(QPen(Palette::grey48(), 1));
    painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
}

QWidget* MenuBarPanelView::buildHeader()
{
    auto* header = new QWidget(this);
    // The view's layout sets the view's width from its rows: the header holds it at the
    // panel's width whatever the rows below it show.
    header->setFixedWidth(panelWidth - 2 * outerPadding);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_mark = new TallyvaneBrandMarkView(m_clock, m_desktop, header);
    m_mark->setFixedSize(26, 26);
    titleRow->addWidget(m_mark);
    titleRow->addWidget(label(QStringLiteral("Tallyvane"), 20, QFont::DemiBold, Palette::white(), header));
    titleRow->addStretch();
    column->addLayout(titleRow);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(6);
    m_dot = new Dot(header);
    summaryRow->addWidget(m_dot);
    m_summary = label(QString(), 12, QFont::Normal, Palette::grey128(), header);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch();
    column->addLayout(summaryRow);
    row->addLayout(column);
    row->addStretch();
    auto* gear = new PanelIconButton(QStringLiteral("gearshape"), false, QStringLiteral("Settings"), header);
    m_gear = gear;
    connect(gear, &QAbstractButton::clicked, this, [this] {
        call(m_model.onOpenSettings);
        call(m_model.onDismiss);
    });
    row->addWidget(gear);
    return header;
}

QWidget* MenuBarPanelView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* explore = textButton(QStringLiteral("Explore Tallyvane"), footer);
    connect(explore, &QPushButton::clicked, this, [this] {
        call(m_model.onExplore);
        call(m_model.onDismiss);
    });
    QPushButton* quit = textButton(QStringLiteral("Quit"), footer);
    connect(quit, &QPushButton::clicked, this, [this] { call(m_model.onQuit); });
    m_explore = explore;
    m_quit = quit;
    row->addWidget(explore);
    row->addStretch();
    row->addWidget(quit);
    return footer;
}

void MenuBarPanelView::buildLedgerCard()
{
    m_ledgerCard = new PanelCard(this);
    QVBoxLayout* layout = cardLayout(m_ledgerCard, 10);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionTitle(QStringLiteral("Lifetime"), m_ledgerCard));
    titleRow->addStretch();
    m_spinner = new PanelSpinner(m_ledgerCard);
    titleRow->addWidget(m_spinner);
    m_updated = label(QString(), 10, QFont::Normal, Palette::grey128(), m_ledgerCard);
    titleRow->addWidget(m_updated);
    m_refresh = new PanelIconButton(QStringLiteral("arrow.clockwise"), true, QStringLiteral("Refresh usage history"),
                                    m_ledgerCard);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_model.ledger().refresh(); });
    titleRow->addWidget(m_refresh);
    layout->addLayout(titleRow);

    // The system's warning orange, not the palette's.
    m_error = label(QString(), 11, QFont::Normal, QColor(255, 149, 0), m_ledgerCard);
    m_error->setWordWrap(true);
    layout->addWidget(m_error);

    m_figures = new QWidget(m_ledgerCard);
    auto* figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    auto* totals = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    m_lifetimeOutput = label(QString(), 26, QFont::DemiBold, Palette::white(), m_figures);
    left->addWidget(m_lifetimeOutput);
    left->addWidget(label(QStringLiteral("tokens out"), 11, QFont::Normal, Palette::grey128(), m_figures));
    totals->addLayout(left);
    totals->addStretch();
    m_dollarsBox = new QWidget(m_figures);
    auto* right = new QVBoxLayout(m_dollarsBox);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(1);
    m_lifetimeDollars = label(QString(), 26, QFont::DemiBold, Palette::green(), m_dollarsBox);
    m_lifetimeDollars->setAlignment(Qt::AlignRight);
    right->addWidget(m_lifetimeDollars);
    QLabel* apiValue = label(QStringLiteral("API value"), 11, QFont::Normal, Palette::grey128(), m_dollarsBox);
    apiValue->setAlignment(Qt::AlignRight);
    right->addWidget(apiValue);
    totals->addWidget(m_dollarsBox);
    figures->addLayout(totals);

    auto* pairs = new QHBoxLayout;
    pairs->setSpacing(14);
    const auto pair = [&](QLabel*& value, const QString& unit) {
        auto* box = new QHBoxLayout;
        box->setSpacing(3);
        value = label(QString(), 13, QFont::DemiBold, Palette::white(), m_figures);
        box->addWidget(value, 0, Qt::AlignBaseline);
        box->addWidget(label(unit, 11, QFont::Normal, Palette::grey128(), m_figures), 0, Qt::AlignBaseline);
        pairs->addLayout(box);
    };
    pair(m_activeDays, QStringLiteral("days"));
    pair(m_streak, QStringLiteral("day streak"));
    pair(m_weekDollars, QStringLiteral("this week"));
    pairs->addStretch();
    figures->addLayout(pairs);

    TokenCalendar::Config config;
    config.weeks = 26;
    config.showsDayLabels = false;
    config.cellGap = 2.5;
    config.fixedWidth = panelWidth - 2 * outerPadding - 2 * cardPadding;
    m_calendar = new PanelHeatMap(m_clock, LedgerCalendar::current(), config, m_figures);
    m_calendar->setOnSelect([this](const DayDetail& day, const QRectF&) {
        call(m_model.onOpenDay, day.date);
        call(m_model.onDismiss);
    });
    figures->addWidget(m_calendar);
    auto* legendRow = new QHBoxLayout;
    legendRow->addStretch();
    m_legend = new TokenCalendarLegend(m_figures);
    legendRow->addWidget(m_legend);
    figures->addLayout(legendRow);
    layout->addWidget(m_figures);

    m_prompt = label(QString(), 12, QFont::Normal, Palette::grey128(), m_ledgerCard);
    m_prompt->setWordWrap(true);
    layout->addWidget(m_prompt);
}

void MenuBarPanelView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

void MenuBarPanelView::refresh()
{
    m_refreshPending = false;
    const int before = sizeHint().height();
    refreshHeader();
    refreshProviders();
    refreshLedger();
    refreshWorking();
    refreshSpaces();
    orderFocus();
    if (m_focusAfterRefresh) {
        m_focusAfterRefresh->setFocus(Qt::TabFocusReason);
        m_focusAfterRefresh = nullptr;
    }
    // The ledger card shows its figures or its prompt: the card lays itself out again only
    // later, and until then this layout holds its old height and would fit the view to it, the
    // difference spread as gaps between the rows.
    m_ledgerCard->updateGeometry();
    m_layout->activate();
    adjustSize();
    if (sizeHint().height() != before)
        Q_EMIT contentResized();
}

QList<QWidget*> MenuBarPanelView::focusOrder() const
{
    QList<QWidget*> order;
    for (QWidget* widget : focusChain())
        if (widget->isVisibleTo(this) && widget->isEnabled())
            order << widget;
    return order;
}

QList<QWidget*> MenuBarPanelView::focusChain() const
{
    // As drawn: top to bottom, and left to right within a row.
    QList<QWidget*> order{m_gear};
    for (const QPointer<ProviderTile>& tile : m_tiles)
        if (tile)
            order << tile;
    order << m_refresh << m_calendar;
    order << m_workingRows;
    order << m_spaceLeft << m_spaceRight;
    for (const QPointer<QWidget>& button : m_spaceButtons)
        if (button)
            order << button;
    order << m_explore << m_quit;
    return order;
}

QWidget* MenuBarPanelView::firstFocus() const
{
    return m_gear;
}

void MenuBarPanelView::orderFocus()
{
    // The parts keep their place in the chain across changes (tiles, rows and buttons take
    // new readings in place); the few made anew join it where they are drawn.
    const QList<QWidget*> order = focusChain();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void MenuBarPanelView::refreshHeader()
{
    const bool working = !m_model.working().isEmpty();
    m_mark->setWorking(working);
    static_cast<Dot*>(m_dot)->setColor(working ? Palette::green() : Palette::grey128());
    m_summary->setText(m_model.workingSummary());
}

void MenuBarPanelView::refreshProviders()
{
    const UsageState& usage = m_model.usage();
    const QList<ProviderSnapshot>& snapshots = usage.snapshots();
    const bool reduceMotion = m_desktop.reduceMotion();
    const auto activity = [&](const ProviderSnapshot& snapshot) {
        return ActivitySummary::make(usage.sessions().value(snapshot.id));
    };
    // The same providers in the same order: each tile takes its new reading in place, and a
    // tile with the focus keeps it.
    bool same = m_tiles.size() == snapshots.size();
    for (qsizetype i = 0; same && i < snapshots.size(); ++i)
        same = m_tiles.at(i) && m_tiles.at(i)->snapshot().id == snapshots.at(i).id;
    if (same) {
        for (qsizetype i = 0; i < snapshots.size(); ++i)
            m_tiles.at(i)->setReading(snapshots.at(i), activity(snapshots.at(i)), reduceMotion);
        return;
    }

    // Providers came or went: the tiles are made anew, and the focus goes back to the tile of
    // the provider that had it (else to the tile in its place).
    QString focusedId;
    qsizetype focusedIndex = -1;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        if (m_tiles.at(i) && m_tiles.at(i)->hasFocus()) {
            focusedId = m_tiles.at(i)->snapshot().id;
            focusedIndex = i;
        }
    }
    clearLayout(m_providers->layout());
    m_tiles.clear();
    const auto tile = [&](const ProviderSnapshot& snapshot) {
        auto* result = new ProviderTile(snapshot, activity(snapshot), m_clock, reduceMotion, m_providers);
        connect(result, &QAbstractButton::clicked, this, [this, result] {
            const ProviderSnapshot clicked = result->snapshot();
            if (needsSignIn(clicked) && clicked.canSignInByClick)
                call(m_model.onSignIn, clicked.id);
            else
                call(m_model.onOpenNotes, clicked);
            call(m_model.onDismiss);
        });
        m_tiles << result;
        return result;
    };
    for (qsizetype i = 0; i < snapshots.size(); i += 2) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(tile(snapshots.at(i)), 1, Qt::AlignTop);
        if (i + 1 < snapshots.size()) {
            row->addWidget(tile(snapshots.at(i + 1)), 1, Qt::AlignTop);
        } else {
            // The empty half: the gap a second tile would have, then the rest, so the lone
            // tile is as wide as the tiles of a full row.
            row->addSpacing(row->spacing());
            row->addStretch(1);
        }
        static_cast<QVBoxLayout*>(m_providers->layout())->addLayout(row);
    }
    m_providers->setVisible(!snapshots.isEmpty());
    if (focusedIndex >= 0 && !m_tiles.isEmpty()) {
        QPointer<ProviderTile> next = m_tiles.at(std::min(focusedIndex, m_tiles.size() - 1));
        for (const QPointer<ProviderTile>& candidate : m_tiles)
            if (candidate->snapshot().id == focusedId)
                next = candidate;
        m_focusAfterRefresh = next.data();
    }
}

void MenuBarPanelView::refreshLedger()
{
    const LedgerStore& ledger = m_model.ledger();
    const LedgerSummary& summary = ledger.summary();
    const bool scanning = ledger.isScanning();
    m_spinner->setVisible(scanning);
    const bool dated = !scanning && ledger.updatedAt().isValid();
    m_updated->setVisible(dated);
    m_refresh->setVisible(!scanning);
    if (dated)
        m_updated->setText(HistoryTexts::relativePhrase(ledger.updatedAt(), m_clock.now()));
    m_error->setVisible(!ledger.errorMessage().isEmpty());
    m_error->setText(QString::fromUtf8("\xE2\x9A\xA0 ") + ledger.errorMessage());

    const bool hasData = summary.lifetime.replies != 0;
    m_figures->setVisible(hasData);
    m_prompt->setVisible(!hasData);
    if (!hasData) {
        m_prompt->setText(scanning ? QString::fromUtf8("Reading your agents\xE2\x80\x99 history\xE2\x80\xA6")
                                   : QStringLiteral("Refresh to count every token your agents have spent."));
        return;
    }
    m_lifetimeOutput->setText(compactCount(summary.lifetime.output));
    m_lifetimeDollars->setText(APIPricing::formatDollars(summary.lifetimeDollars));
    m_dollarsBox->setToolTip(QStringLiteral("At Anthropic's and OpenAI's list API prices (OpenRouter's are the same), ") +
                             QStringLiteral("checked Oct 15, 2026. This week: ") +
                             APIPricing::formatDollars(summary.thisWeekDollars) + QStringLiteral("."));
    m_activeDays->setText(QString::number(summary.activeDays));
    m_streak->setText(QString::number(summary.currentStreak));
    QPalette palette = m_streak->palette();
    palette.setColor(QPalette::WindowText, summary.currentStreak > 0 ? Palette::green() : Palette::white());
    m_streak->setPalette(palette);
    m_weekDollars->setText(APIPricing::formatDollars(summary.thisWeekDollars));
    m_calendar->setSummary(summary);
    m_legend->setLevels(summary.levels);
}

void MenuBarPanelView::buildWorkingCard()
{
    m_workingCard = new PanelCard(this);
    QVBoxLayout* layout = cardLayout(m_workingCard, 8 - 2 * FocusRing::kMargin);
    layout->addWidget(sectionTitle(QStringLiteral("Working now"), m_workingCard));
    layout->addSpacing(2 * FocusRing::kMargin);
    // Four rows at most, kept for the panel's life: a row shows the thread in its place.
    for (int i = 0; i < 4; ++i) {
        auto* row = new WorkingRow(m_clock, m_workingCard);
        row->hide();
        layout->addWidget(row);
        m_workingRows << row;
    }
}

void MenuBarPanelView::refreshWorking()
{
    const QList<MenuBarPanelModel::WorkingEntry> working = m_model.working();
    m_workingCard->setVisible(!working.isEmpty());
    for (qsizetype i = 0; i < m_workingRows.size(); ++i) {
        auto* row = static_cast<WorkingRow*>(m_workingRows.at(i));
        if (i < working.size()) {
            row->setThread(working.at(i).glyph, working.at(i).thread.name, m_desktop.reduceMotion());
            row->show();
        } else {
            row->hide();
        }
    }
}

void MenuBarPanelView::buildSpacesCard()
{
    m_spacesCard = new PanelCard(this);
    QVBoxLayout* layout = cardLayout(m_spacesCard, 8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(sectionTitle(QStringLiteral("Spaces"), m_spacesCard));
    titleRow->addStretch();
    const auto chevron = [&](bool right) {
        auto* button = new PanelIconButton(right ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"), true,
                                           right ? QStringLiteral("Space to the right")
                                                 : QStringLiteral("Space to the left"),
                                           m_spacesCard);
        connect(button, &QAbstractButton::clicked, this, [this, right] {
            const std::optional<MenuBarPanelModel::Spaces>& spaces = m_model.spaces();
            if (!spaces || !spacesRunning() || !spaces->switchInDirection)
                return;
            if (spaces->switchInDirection(right) && spaces->refresh)
                spaces->refresh();
        });
        titleRow->addWidget(button);
        return button;
    };
    m_spaceLeft = chevron(false);
    m_spaceRight = chevron(true);
    layout->addLayout(titleRow);
    m_spaceNumbers = new QHBoxLayout;
    m_spaceNumbers->setSpacing(6);
    layout->addLayout(m_spaceNumbers);
}

bool MenuBarPanelView::spacesRunning() const
{
    return m_model.spaces() && m_model.spaces()->isRunning && m_model.spaces()->isRunning();
}

void MenuBarPanelView::refreshSpaces()
{
    std::optional<MenuBarPanelModel::Space> current;
    if (m_model.spacesEnabled && m_model.spacesEnabled() && m_model.spaces() && m_model.spaces()->current)
        current = m_model.spaces()->current();
    m_spacesCard->setVisible(bool(current));
    if (!current)
        return;

    m_spaceLeft->setEnabled(current->index >= 1);
    m_spaceRight->setEnabled(current->index + 1 < current->count);
    // The buttons stay; only a change in the number of Spaces adds or takes some at the end.
    const int count = std::clamp(current->count, 1, 10);
    while (m_spaceButtons.size() > count) {
        QWidget* button = m_spaceButtons.takeLast();
        m_spaceNumbers->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    while (m_spaceButtons.size() < count) {
        const int n = int(m_spaceButtons.size()) + 1;
        auto* button = new SpaceButton(n, m_spacesCard);
        connect(button, &QAbstractButton::clicked, this, [this, n] {
            const std::optional<MenuBarPanelModel::Spaces>& spaces = m_model.spaces();
            if (!spaces || n <= 0 || !spacesRunning() || !spaces->switchToIndex)
                return;
            if (spaces->switchToIndex(n - 1) && spaces->refresh)
                spaces->refresh();
        });
        m_spaceNumbers->addWidget(button);
        m_spaceButtons << button;
    }
    for (qsizetype i = 0; i < m_spaceButtons.size(); ++i)
        static_cast<SpaceButton*>(m_spaceButtons.at(i).data())->setCurrent(i == current->index);
}

#include "moc_MenuBarPanelView.cpp"
