#include "ledgerviews/UsageHistorySection.h"

#include "ledger/LedgerStore.h"
#include "ledgerviews/DayDetailPopover.h"
#include "ledgerviews/HistoryForm.h"
#include "ledgerviews/HistoryProviderRow.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/HistoryTexts.h"
#include "ledgerviews/UsageHistoryChart.h"
#include "ledgerviews/UsageHistoryRows.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using HistoryStyle::label;

namespace {

QIcon refreshIcon()
{
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    HistoryStyle::paintRefreshSymbol(p, QRectF(1, 1, 12, 12), HistoryStyle::primary());
    return QIcon(pixmap);
}

QPushButton* borderlessButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(HistoryStyle::caption());
    button->setCursor(Qt::PointingHandCursor);
    // The border is clear until the button has the focus, so the focus shows as a ring.
    button->setStyleSheet(QStringLiteral("QPushButton { color: #00FF88; border: 2px solid transparent; "
                                         "border-radius: 4px; padding: 0px 2px; }"
                                         "QPushButton:focus { border-color: #00FF88; }"
                                         "QPushButton:disabled { color: rgba(255, 255, 255, 64); }"));
    return button;
}

} // namespace

UsageHistorySection::UsageHistorySection(LedgerStore& ledger, ProviderNames names, Part part, Environment environment,
                                         QWidget* parent)
    : QWidget(parent)
    , m_ledger(ledger)
    , m_names(std::move(names))
    , m_part(part)
    , m_env(std::move(environment))
{
    Q_ASSERT(m_env.clock);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeHeader());

    m_box = new HistoryFormBox(this);
    column->addWidget(m_box);
    column->addStretch(1);

    if (showsActivity())
        m_box->addRow(makeErrorBlock());
    m_w.emptyText = label(QString(), HistoryStyle::body(), HistoryStyle::secondary(), true);
    m_box->addRow(m_w.emptyText);
    if (showsActivity()) {
        m_w.pricing = new HistoryPricingRow(m_box);
        m_w.calendar = new HistoryCalendarBlock(*m_env.clock, m_env.calendar, m_box);
        m_w.calendar->calendar()->setOnSelect([this](const DayDetail& detail, const QRectF& rect) { selectDay(detail, rect); });
        m_w.calendar->installEventFilter(this);
        m_w.statistics = new HistoryStatisticsRow(m_box);
        m_w.chart = new UsageHistoryChart(m_box);
        m_box->addRow(m_w.pricing);
        m_box->addRow(m_w.calendar);
        m_box->addRow(m_w.statistics);
        m_box->addRow(m_w.chart);
    }
    if (showsBreakdown()) {
        m_w.countingNote = label(HistoryTexts::countingNote(), HistoryStyle::caption(), HistoryStyle::tertiary(), true);
        m_w.pricingNote = label(QString(), HistoryStyle::caption(), HistoryStyle::tertiary(), true);
        m_box->addRow(m_w.countingNote);
        m_box->addRow(m_w.pricingNote);
    }

    connect(&m_ledger, &LedgerStore::summaryChanged, this, &UsageHistorySection::render);
    connect(&m_ledger, &LedgerStore::scanningChanged, this, &UsageHistorySection::render);
    connect(&m_ledger, &LedgerStore::errorMessageChanged, this, &UsageHistorySection::render);
    connect(&m_ledger, &LedgerStore::noticeChanged, this, &UsageHistorySection::render);
    connect(&m_ledger, &LedgerStore::updatedAtChanged, this, &UsageHistorySection::renderHeader);
    connect(&m_ledger, &LedgerStore::focusedDayChanged, this, [this] {
        if (m_w.calendar && m_w.calendar->isVisible())
            openFocusedDay();
    });
    render();
}

UsageHistorySection::~UsageHistorySection()
{
    delete m_popover.data();
    delete m_sheet.data();
}

DayDetailPopover* UsageHistorySection::popover() const
{
    return m_popover.data();
}

FocusedDaySheet* UsageHistorySection::sheet() const
{
    return m_sheet.data();
}

QWidget* UsageHistorySection::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_w.title = label(m_part == Part::Breakdown ? QStringLiteral("By agent") : QStringLiteral("Usage history"),
                      HistoryStyle::headline(), HistoryStyle::primary());
    row->addWidget(m_w.title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_part == Part::Breakdown)
        return header;

    m_w.progress = new QProgressBar(header);
    m_w.progress->setRange(0, 0);
    m_w.progress->setTextVisible(false);
    m_w.progress->setFixedSize(40, 6);
    m_w.refreshing = label(QStringLiteral("Refreshing…"), HistoryStyle::caption(), HistoryStyle::secondary());
    m_w.updated = label(QString(), HistoryStyle::caption(), HistoryStyle::secondary());
    m_w.refreshButton = new QToolButton(header);
    m_w.refreshButton->setAutoRaise(true);
    m_w.refreshButton->setIcon(refreshIcon());
    m_w.refreshButton->setIconSize(QSize(14, 14));
    m_w.refreshButton->setToolTip(QStringLiteral("Read what your agents have spent since the last refresh"));
    m_w.refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    m_w.refreshButton->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 4px; "
                                                    "padding: 1px; } QToolButton:focus { border-color: #00FF88; }"));
    m_w.refreshButton->setCursor(Qt::PointingHandCursor);
    connect(m_w.refreshButton, &QToolButton::clicked, this, &UsageHistorySection::refresh);
    for (QWidget* w : {static_cast<QWidget*>(m_w.progress), static_cast<QWidget*>(m_w.refreshing),
                       static_cast<QWidget*>(m_w.updated), static_cast<QWidget*>(m_w.refreshButton)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    return header;
}

QWidget* UsageHistorySection::makeErrorBlock()
{
    m_w.errorBlock = new QWidget(this);
    auto* column = new QVBoxLayout(m_w.errorBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* message = new QHBoxLayout;
    message->setSpacing(5);
    auto* icon = new QLabel(m_w.errorBlock);
    QPixmap pixmap(24, 24);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        HistoryStyle::paintWarningSymbol(p, QRectF(0, 0, 12, 12), HistoryStyle::warning());
    }
    icon->setPixmap(pixmap);
    m_w.errorText = label(QString(), HistoryStyle::caption(), HistoryStyle::warning(), true);
    message->addWidget(icon, 0, Qt::AlignTop);
    message->addWidget(m_w.errorText, 1);
    column->addLayout(message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_w.retry = borderlessButton(QStringLiteral("Retry"), m_w.errorBlock);
    m_w.openFolder = borderlessButton(QStringLiteral("Open History Folder"), m_w.errorBlock);
    connect(m_w.retry, &QPushButton::clicked, this, &UsageHistorySection::refresh);
    connect(m_w.openFolder, &QPushButton::clicked, this, &UsageHistorySection::openHistoryFolder);
    buttons->addWidget(m_w.retry);
    buttons->addWidget(m_w.openFolder);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return m_w.errorBlock;
}

void UsageHistorySection::renderHeader()
{
    if (m_part == Part::Breakdown)
        return;
    const bool scanning = m_ledger.isScanning();
    const QDateTime updatedAt = m_ledger.updatedAt();
    m_w.progress->setVisible(scanning);
    m_w.refreshing->setVisible(scanning);
    m_w.refreshButton->setVisible(!scanning);
    m_w.updated->setVisible(!scanning && updatedAt.isValid());
    if (updatedAt.isValid())
        m_w.updated->setText(QStringLiteral("Updated ") + HistoryTexts::relativePhrase(updatedAt, m_env.clock->now()));
}

void UsageHistorySection::render()
{
    const LedgerSummary& summary = m_ledger.summary();
    const bool scanning = m_ledger.isScanning();
    const bool hasData = summary.lifetime.replies != 0;
    renderHeader();

    if (m_w.errorBlock) {
        // A failure wins; otherwise what happened to the history (a damaged ledger kept aside).
        const QString error = m_ledger.errorMessage();
        const QString text = error.isEmpty() ? m_ledger.notice() : error;
        m_w.errorBlock->setVisible(!text.isEmpty());
        m_w.errorText->setText(text);
        m_w.retry->setVisible(!error.isEmpty());
        m_w.retry->setEnabled(!scanning);
    }
    m_w.emptyText->setVisible(!hasData);
    m_w.emptyText->setText(HistoryTexts::emptyText(scanning));

    if (showsActivity()) {
        for (QWidget* row : {static_cast<QWidget*>(m_w.pricing), static_cast<QWidget*>(m_w.calendar),
                             static_cast<QWidget*>(m_w.statistics), static_cast<QWidget*>(m_w.chart)})
            row->setVisible(hasData);
        if (hasData) {
            m_w.pricing->setSummary(summary);
            m_w.calendar->setSummary(summary);
            m_w.statistics->setSummary(summary);
            m_w.chart->setData(summary, m_names);
        }
    }
    if (showsBreakdown()) {
        m_w.countingNote->setVisible(hasData);
        m_w.pricingNote->setVisible(hasData);
        m_w.pricingNote->setText(pricingNote(summary));
        renderProviderRows();
        for (HistoryProviderRow* row : m_w.providerRows)
            row->setVisible(hasData);
    }
    m_box->update();
}

void UsageHistorySection::renderProviderRows()
{
    const QList<LedgerSummary::Provider>& providers = m_ledger.summary().providers;
    if (providers == m_shownProviders && m_w.providerRows.size() == providers.size())
        return;
    qDeleteAll(m_w.providerRows);
    m_w.providerRows.clear();
    // The agent rows go before the two notes, in the summary's order.
    int index = m_box->rowCount() - 2;
    for (const LedgerSummary::Provider& provider : providers) {
        auto* row = new HistoryProviderRow(provider, m_names, m_box);
        m_box->insertRow(index++, row);
        m_w.providerRows << row;
    }
    m_shownProviders = providers;
}

void UsageHistorySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    renderHeader();  // the relative time is computed when the page shows
}

bool UsageHistorySection::eventFilter(QObject* watched, QEvent* event)
{
    // The calendar block coming on screen picks up a day asked for while the page was away.
    if (watched == m_w.calendar && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] {
            if (m_w.calendar->isVisible())
                openFocusedDay();
        });
    return QWidget::eventFilter(watched, event);
}

void UsageHistorySection::refresh()
{
    // The store answers a request made during a scan at once; the task needs no waiting for.
    m_ledger.refresh();
}

void UsageHistorySection::openHistoryFolder()
{
    if (m_env.openUrl)
        m_env.openUrl(QUrl::fromLocalFile(QFileInfo(m_ledger.path()).path()));
}

ProviderName UsageHistorySection::displayName(const QString& id) const
{
    const auto found = m_names.constFind(id);
    if (found != m_names.cend())
        return *found;
    QString name = id;
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return {name, ProviderGlyph::Claude};
}

QString UsageHistorySection::pricingNote(const LedgerSummary& summary)
{
    return HistoryTexts::pricingNote(summary);
}

void UsageHistorySection::selectDay(const DayDetail& detail, const QRectF& rect)
{
    m_selectedRect = rect;
    m_selected = detail;
    delete m_popover.data();
    m_popover = new DayDetailPopover(detail, [this](const QString& id) { return displayName(id); }, this);
    connect(m_popover, &DayDetailPopover::dismissed, this, [this, popover = m_popover.data()] {
        if (m_popover == popover)
            m_selected.reset();
    });
    m_popover->showAt(m_w.calendar->calendar(), rect.toAlignedRect());
}

void UsageHistorySection::openFocusedDay()
{
    const QDate day = m_ledger.focusedDay();
    if (!day.isValid())
        return;
    m_ledger.setFocusedDay(QDate());  // the request is taken once
    m_focused = m_ledger.summary().details.value(day, DayDetail(day));
    delete m_sheet.data();
    m_sheet = new FocusedDaySheet(*m_focused, [this](const QString& id) { return displayName(id); }, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, [this, sheet = m_sheet.data()] {
        if (m_sheet == sheet)
            m_focused.reset();
    });
    m_sheet->open();
}

#include "moc_UsageHistorySection.cpp"
