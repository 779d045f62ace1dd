#include "ledgerviews/TokenCalendar.h"

#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/HistoryTexts.h"
#include "platform/Clock.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLabelStrip = 14;   // the month labels above the squares
constexpr double kDayGutter = 28;    // the weekday labels left of the squares
constexpr double kTooltipGap = 4;    // between a square and its tooltip

QFont monthFont() { return HistoryStyle::font(9); }
QFont tooltipTitleFont() { return HistoryStyle::font(11, QFont::DemiBold); }
QFont tooltipDateFont() { return HistoryStyle::font(10); }

QPainterPath squarePath(const QRectF& rect, double cell)
{
    const double radius = std::max(1.5, 0.22 * cell);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

TokenCalendar::TokenCalendar(const platform::Clock& clock, LedgerCalendar calendar, Config config, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_calendar(std::move(calendar))
    , m_config(config)
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_config.fixedWidth)
        setFixedWidth(int(std::ceil(*m_config.fixedWidth)));
    if (m_config.usesKeyboard)
        setFocusPolicy(Qt::StrongFocus);
}

TokenCalendar::~TokenCalendar()
{
    delete m_tooltip.data();
}

void TokenCalendar::setSummary(const LedgerSummary& summary)
{
    m_summary = summary;
    if (m_hovered)
        placeTooltip();
    update();
}

TokenCalendar::Layout TokenCalendar::layoutFor(double width, int weeks, bool showsDayLabels, double cellGap)
{
    Layout layout;
    const double gutter = showsDayLabels ? kDayGutter : 0;
    layout.step = std::max(4.0, std::floor(2 * (width - gutter) / std::max(1, weeks)) / 2);
    layout.cell = std::max(2.0, layout.step - cellGap);
    layout.origin = QPointF(gutter, kLabelStrip);
    layout.width = width;
    layout.height = 7 * layout.step + kLabelStrip;
    return layout;
}

double TokenCalendar::currentWidth() const
{
    return m_config.fixedWidth ? *m_config.fixedWidth : double(width());
}

TokenCalendar::Layout TokenCalendar::layout() const
{
    return layoutFor(currentWidth(), m_config.weeks, m_config.showsDayLabels, m_config.cellGap);
}

int TokenCalendar::heightForWidth(int width) const
{
    const double w = m_config.fixedWidth ? *m_config.fixedWidth : double(width);
    return int(std::ceil(layoutFor(w, m_config.weeks, m_config.showsDayLabels, m_config.cellGap).height));
}

QSize TokenCalendar::sizeHint() const
{
    const int w = m_config.fixedWidth ? int(std::ceil(*m_config.fixedWidth)) : 600;
    return {w, heightForWidth(w)};
}

QSize TokenCalendar::minimumSizeHint() const
{
    const int w = m_config.fixedWidth ? int(std::ceil(*m_config.fixedWidth)) : 0;
    return {w, heightForWidth(w)};
}

QDate TokenCalendar::today() const
{
    return m_calendar.dayOf(m_clock.now());
}

QDate TokenCalendar::gridStart() const
{
    const QDate day = today();
    QDate week = m_calendar.weekStart(day);
    if (!week.isValid())
        week = day;
    const QDate start = week.addDays(-7 * qint64(m_config.weeks - 1));
    return start.isValid() ? start : week;
}

std::optional<QPoint> TokenCalendar::cellPosition(const QDate& day) const
{
    const QDate start = gridStart();
    if (!day.isValid() || !start.isValid())
        return std::nullopt;
    const qint64 n = start.daysTo(day);
    if (n < 0 || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return QPoint(int(n / 7), int(n % 7));
}

std::optional<QDate> TokenCalendar::dayAt(const QPointF& point, const Layout& layout) const
{
    const double columnValue = (point.x() - layout.origin.x()) / layout.step;
    const double rowValue = (point.y() - layout.origin.y()) / layout.step;
    constexpr double limit = double(std::numeric_limits<int>::max());
    if (!std::isfinite(columnValue) || !std::isfinite(rowValue) || std::fabs(columnValue) >= limit
        || std::fabs(rowValue) >= limit)
        return std::nullopt;
    const int column = int(std::trunc(columnValue));
    const int row = int(std::trunc(rowValue));
    if (point.x() < layout.origin.x() || point.y() < layout.origin.y() || column >= m_config.weeks || row >= 7)
        return std::nullopt;
    const QDate day = gridStart().addDays(7 * qint64(column) + row);
    if (!day.isValid() || day > today())
        return std::nullopt;
    return day;
}

QRectF TokenCalendar::cellRect(const QPoint& position, const Layout& layout)
{
    return {layout.origin.x() + position.x() * layout.step, layout.origin.y() + position.y() * layout.step, layout.cell,
            layout.cell};
}

QColor TokenCalendar::levelColor(int level)
{
    static const QColor colours[] = {
        Palette::rgb(28 / 255.0, 28 / 255.0, 28 / 255.0),
        QColor(0x0B, 0x3D, 0x25),
        QColor(0x0B, 0x5C, 0x34),
        QColor(0x05, 0x80, 0x44),
        QColor(0x00, 0xA6, 0x57),
        QColor(0x00, 0xCF, 0x6D),
        QColor(0x00, 0xFF, 0x88),
    };
    return colours[std::clamp(level, 0, 6)];
}

QList<std::pair<int, QDate>> TokenCalendar::monthLabels() const
{
    QList<std::pair<int, QDate>> labels;
    const QDate start = gridStart();
    std::optional<int> previousMonth;
    for (int c = 0; c < m_config.weeks; ++c) {
        const QDate first = start.addDays(7 * qint64(c));
        if (!first.isValid() || first.month() == previousMonth)
            continue;
        // The last column never gets a label; the first only when it starts early in its month.
        if (c == m_config.weeks - 1)
            continue;
        const bool labelled = previousMonth || first.day() <= 7;
        previousMonth = first.month();
        if (labelled)
            labels.append(std::make_pair(c, first));
    }
    return labels;
}

int TokenCalendar::weekdayRow(Qt::DayOfWeek weekday, Qt::DayOfWeek first)
{
    return (int(weekday) - int(first) + 7) % 7;
}

int TokenCalendar::levelOf(qint64 output) const
{
    if (output < 1)
        return 0;
    const auto& thresholds = m_summary.levels.thresholds();
    return 1 + int(std::count_if(thresholds.begin(), thresholds.end(), [output](qint64 t) { return t <= output; }));
}

void TokenCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Layout l = layout();
    const QDate start = gridStart();
    const QDate last = today();
    const QLocale locale;

    p.setFont(monthFont());
    p.setPen(Palette::grey128());
    for (const auto& [column, first] : monthLabels()) {
        p.drawText(QRectF(l.origin.x() + column * l.step, 0, 200, kLabelStrip), Qt::AlignLeft | Qt::AlignTop,
                   locale.toString(first, QStringLiteral("MMM")));
    }
    for (int c = 0; c < m_config.weeks; ++c) {
        for (int r = 0; r < 7; ++r) {
            const QDate day = start.addDays(7 * qint64(c) + r);
            if (!day.isValid() || day > last)
                continue;
            const auto entry = m_summary.details.constFind(day);
            const qint64 output = entry == m_summary.details.cend() ? 0 : entry->totals.output;
            const QPainterPath path = squarePath(cellRect(QPoint(c, r), l), l.cell);
            p.fillPath(path, levelColor(levelOf(output)));
            if (m_hovered == day) {
                QColor white = Palette::white();
                white.setAlphaF(0.9f);
                p.strokePath(path, QPen(white, 1));
            }
        }
    }
    if (const std::optional<QDate> focused = focusedDay()) {
        if (const std::optional<QPoint> position = cellPosition(*focused)) {
            const double out = FocusRing::kWidth + 0.5;
            FocusRing::paint(p, cellRect(*position, l).adjusted(-out, -out, out, out), 0.22 * l.cell + out,
                             Palette::surfaceBlack());
        }
    }

    if (m_config.showsDayLabels) {
        p.setFont(monthFont());
        p.setPen(Palette::grey128());
        const QFontMetricsF metrics(monthFont());
        const std::pair<Qt::DayOfWeek, const char*> labels[] = {
            {Qt::Monday, "Mon"}, {Qt::Wednesday, "Wed"}, {Qt::Friday, "Fri"}};
        for (const auto& [weekday, text] : labels) {
            const int row = weekdayRow(weekday, m_calendar.firstDayOfWeek);
            const double centre = l.origin.y() + row * l.step + l.cell / 2;
            p.drawText(QRectF(0, centre - metrics.height() / 2, kDayGutter, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(text));
        }
    }
}

void TokenCalendar::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(dayAt(event->position(), layout()));
}

void TokenCalendar::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

void TokenCalendar::hideEvent(QHideEvent*)
{
    setHovered(std::nullopt);
}

void TokenCalendar::resizeEvent(QResizeEvent*)
{
    if (m_hovered)
        placeTooltip();
}

void TokenCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<QDate> day = dayAt(event->position(), layout()))
        select(*day);
}

void TokenCalendar::select(const QDate& day)
{
    const std::optional<QPoint> position = cellPosition(day);
    if (!position)
        return;
    const DayDetail detail = m_summary.details.value(day, DayDetail(day));
    if (m_onSelect)
        m_onSelect(detail, cellRect(*position, layout()));
}

std::optional<QDate> TokenCalendar::focusedDay() const
{
    if (!hasFocus() || !m_focused)
        return std::nullopt;
    // Kept inside the grid as the days go by.
    return std::clamp(*m_focused, gridStart(), today());
}

void TokenCalendar::moveFocus(const QDate& day)
{
    m_focused = std::clamp(day, gridStart(), today());
    setHovered(m_focused);
    update();
}

void TokenCalendar::keyPressEvent(QKeyEvent* event)
{
    const std::optional<QDate> day = focusedDay();
    if (!day || event->modifiers().testAnyFlags(~Qt::KeyboardModifiers(Qt::KeypadModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        moveFocus(day->addDays(-7));
        break;
    case Qt::Key_Right:
        moveFocus(day->addDays(7));
        break;
    case Qt::Key_Up:
        moveFocus(day->addDays(-1));
        break;
    case Qt::Key_Down:
        moveFocus(day->addDays(1));
        break;
    case Qt::Key_Home:
        moveFocus(gridStart());
        break;
    case Qt::Key_End:
        moveFocus(today());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        select(*day);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TokenCalendar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The latest day first, or the day the keyboard left.
    moveFocus(m_focused.value_or(today()));
}

void TokenCalendar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The day's card goes with the focus, unless the pointer is on that day; the day opened
    // in its own window takes the focus and leaves the card behind.
    if (m_hovered == m_focused && !underMouse())
        setHovered(std::nullopt);
    update();
}

void TokenCalendar::setHovered(std::optional<QDate> day)
{
    if (m_hovered == day)
        return;
    m_hovered = day;
    placeTooltip();
    update();
}

const TokenCalendarTooltip* TokenCalendar::tooltip() const
{
    return m_tooltip && m_tooltip->isVisible() ? m_tooltip.data() : nullptr;
}

void TokenCalendar::placeTooltip()
{
    const std::optional<QPoint> position = m_hovered ? cellPosition(*m_hovered) : std::nullopt;
    if (!position) {
        if (m_tooltip)
            m_tooltip->hide();
        return;
    }
    // The tooltip lives in the parent so it may leave the calendar's frame and cover its neighbours.
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (!m_tooltip || m_tooltip->parentWidget() != host) {
        delete m_tooltip.data();
        m_tooltip = new TokenCalendarTooltip(host);
    }
    const auto entry = m_summary.details.constFind(*m_hovered);
    const bool found = entry != m_summary.details.cend();
    m_tooltip->setLines(HistoryTexts::calendarTooltipTitle(found ? entry->totals.output : 0, found ? entry->dollars : 0),
                        HistoryTexts::calendarTooltipDate(*m_hovered));
    const QSize size = m_tooltip->sizeHint();
    const Layout l = layout();
    const QRectF square = cellRect(*position, l);
    const double x = std::min(l.width - size.width(), std::max(0.0, square.center().x() - size.width() / 2.0));
    const double above = square.top() - size.height() - kTooltipGap;
    const double y = above >= 0 ? above : square.bottom() + kTooltipGap;
    const QPoint topLeft = host == this ? QPoint(qRound(x), qRound(y)) : mapTo(host, QPointF(x, y).toPoint());
    m_tooltip->setGeometry(QRect(topLeft, size));
    m_tooltip->show();
    m_tooltip->raise();
}

TokenCalendarTooltip::TokenCalendarTooltip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TokenCalendarTooltip::setLines(const QString& title, const QString& date)
{
    m_title = title;
    m_date = date;
    update();
}

QSize TokenCalendarTooltip::sizeHint() const
{
    const QFontMetricsF title(tooltipTitleFont());
    const QFontMetricsF date(tooltipDateFont());
    const double width = std::max(title.horizontalAdvance(m_title), date.horizontalAdvance(m_date)) + 16;
    const double height = title.height() + 2 + date.height() + 10;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void TokenCalendarTooltip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(background, Palette::rgb(30 / 255.0, 30 / 255.0, 30 / 255.0));
    p.strokePath(background, QPen(Palette::grey48(), 1));
    const QFontMetricsF title(tooltipTitleFont());
    const QFontMetricsF date(tooltipDateFont());
    p.setFont(tooltipTitleFont());
    p.setPen(Palette::white());
    p.drawText(QRectF(8, 5, width() - 16, title.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    p.setFont(tooltipDateFont());
    p.setPen(Palette::grey128());
    p.drawText(QRectF(8, 5 + title.height() + 2, width() - 16, date.height()), Qt::AlignLeft | Qt::AlignVCenter, m_date);
}

namespace {

// One 9 × 9 level square of the legend.
class LegendSwatch : public QWidget {
public:
    LegendSwatch(int level, QWidget* parent)
        : QWidget(parent)
        , m_level(level)
    {
        setFixedSize(9, 9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(path, TokenCalendar::levelColor(m_level));
    }

private:
    int m_level;
};

} // namespace

TokenCalendarLegend::TokenCalendarLegend(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* less = HistoryStyle::label(QStringLiteral("Less"), HistoryStyle::font(10), Palette::grey128());
    less->setContentsMargins(0, 0, 2, 0);
    row->addWidget(less, 0, Qt::AlignVCenter);
    for (int level = 0; level <= 6; ++level) {
        auto* swatch = new LegendSwatch(level, this);
        m_swatches << swatch;
        row->addWidget(swatch, 0, Qt::AlignVCenter);
    }
    auto* more = HistoryStyle::label(QStringLiteral("More"), HistoryStyle::font(10), Palette::grey128());
    more->setContentsMargins(2, 0, 0, 0);
    row->addWidget(more, 0, Qt::AlignVCenter);
    setLevels(TokenLevels());
}

void TokenCalendarLegend::setLevels(const TokenLevels& levels)
{
    for (int level = 0; level < m_swatches.size(); ++level)
        m_swatches.at(level)->setToolTip(levels.label(level));
}

QStringList TokenCalendarLegend::swatchTips() const
{
    QStringList tips;
    for (const QWidget* swatch : m_swatches)
        tips << swatch->toolTip();
    return tips;
}

#include "moc_TokenCalendar.cpp"
