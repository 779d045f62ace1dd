#include "tray/MenuBarPanelParts.h"

#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "tray/MenuBarTexts.h"
#include "ui/NotchFont.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderRing.h"
#include "ui/StatusRing.h"
#include "platform/Clock.h"
#include "usage/ReadingLines.h"
#include "usage/UsageTexts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace MenuBarPanelParts {

std::optional<LimitWindow> primaryWindow(const ProviderSnapshot& snapshot)
{
    for (const LimitWindow& window : snapshot.windows) {
        if (window.id == QLatin1String("session"))
            return window;
    }
    return snapshot.headline();
}

std::optional<LimitWindow> secondaryWindow(const ProviderSnapshot& snapshot)
{
    const std::optional<LimitWindow> primary = primaryWindow(snapshot);
    for (const LimitWindow& window : snapshot.windows) {
        if (!primary || window.id != primary->id)
            return window;
    }
    return std::nullopt;
}

bool needsSignIn(const ProviderSnapshot& snapshot)
{
    return snapshot.status.kind == ProviderStatus::Kind::NeedsAuth;
}

QString subtitle(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    if (needsSignIn(snapshot))
        return QStringLiteral("Click to sign in");
    // The reading, then the age of an old one. Why a reading is not a current one is the
    // failure line's to tell, below.
    const std::optional<LimitWindow> primary = primaryWindow(snapshot);
    if (!primary) {
        const bool told = snapshot.status.kind == ProviderStatus::Kind::Unsupported;
        return told ? snapshot.statusMessage().value_or(snapshot.ringText()) : snapshot.ringText();
    }
    QString text = usedPercentText(*primary);
    if (const std::optional<QString> age = snapshot.ageText(now)) {
        // The line may break after the dot, never inside the age ("7 min ago" stays whole).
        const QChar keep(0x00A0);
        QString whole = *age;
        whole.replace(QLatin1Char(' '), keep);
        text += keep + QString(QChar(0x00B7)) + QLatin1Char(' ') + whole;
    }
    return text;
}

QString tileToolTip(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    if (needsSignIn(snapshot))
        return QStringLiteral("Sign in to ") + snapshot.displayName;
    QStringList lines;
    if (const std::optional<QString> failure = failureLine(snapshot, now))
        lines.append(*failure);
    lines.append(QStringLiteral("Open ") + snapshot.displayName + QStringLiteral("'s notes"));
    return lines.join(QLatin1Char('\n'));
}

QColor barColor(double fraction)
{
    if (fraction < 0.5)
        return Palette::green();
    if (fraction < 0.7)
        return Palette::yellow();
    return Palette::orange();
}

QString barToolTip(const LimitWindow& window, const QDateTime& now)
{
    return window.resetsAt ? resetCaption(*window.resetsAt, now) : window.summary();
}

QColor tileLabelColor()
{
    // Lighter than the panel's grey: drawn small on the tile's card, the strokes of that grey
    // never reach its full colour on screen and fell short of 4.5:1.
    return QColor(160, 160, 160);
}

QFont panelFont(double pixelSize, QFont::Weight weight)
{
    return NotchFont::systemFont(pixelSize, weight);
}

QLabel* label(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    PlainText::keepPlain(*result);
    result->setFont(panelFont(pixelSize, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    QLabel* title = label(text.toUpper(), 10, QFont::DemiBold, Palette::grey128(), parent);
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(f);
    return title;
}

} // namespace MenuBarPanelParts

using namespace MenuBarPanelParts;

namespace {

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void paintChevron(QPainter& painter, const QRectF& square, bool right, const QColor& color)
{
    QPainterPath path;
    const double w = square.width();
    if (right) {
        path.moveTo(square.left() + w * 0.35, square.top() + w * 0.15);
        path.lineTo(square.left() + w * 0.7, square.center().y());
        path.lineTo(square.left() + w * 0.35, square.bottom() - w * 0.15);
    } else {
        path.moveTo(square.right() - w * 0.35, square.top() + w * 0.15);
        path.lineTo(square.right() - w * 0.7, square.center().y());
        path.lineTo(square.right() - w * 0.35, square.bottom() - w * 0.15);
    }
    painter.setPen(QPen(color, std::max(1.5, w / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

constexpr double tilePadding = 12;
constexpr double ringSide = 40;
constexpr double barGap = 5;
constexpr double barHeight = 4;

double barLabelHeight()
{
    return std::ceil(QFontMetricsF(MenuBarPanelParts::panelFont(10)).height());
}

double barBlockHeight()
{
    return barLabelHeight() + 3 + barHeight;
}

} // namespace

PanelCard::PanelCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(17, 17, 17));
    painter.drawRoundedRect(r, 12, 12);
    strokeInside(painter, r, 12, Palette::grey48());
}

PanelIconButton::PanelIconButton(const QString& symbol, bool compact, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_compact(compact)
{
    setToolTip(PlainText::toolTip(toolTip));
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize PanelIconButton::sizeHint() const
{
    return m_compact ? QSize(24, 24) : QSize(32, 32);
}

void PanelIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    const double radius = m_compact ? 7 : 9;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::grey45());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const double side = m_compact ? 11 : 14;
    const QRectF square(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    if (m_symbol == QLatin1String("chevron.left") || m_symbol == QLatin1String("chevron.right"))
        paintChevron(painter, square, m_symbol == QLatin1String("chevron.right"), Palette::white());
    else
        NotchSymbols::paint(painter, m_symbol, square, Palette::white());
    if (FocusRing::shows(*this)) {
        painter.setOpacity(1.0);
        FocusRing::paint(painter, QRectF(rect()), radius, Palette::grey45());
    }
}

PanelSpinner::PanelSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void PanelSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void PanelSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void PanelSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < 12; ++i) {
        QColor color = Palette::grey128();
        color.setAlphaF(0.25 + 0.75 * ((i + 12 - m_step) % 12) / 11.0);
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        painter.restore();
    }
}

ProviderTile::ProviderTile(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity,
                           const platform::Clock& clock, bool reduceMotion, QWidget* parent)
    : QAbstractButton(parent), m_snapshot(snapshot), m_activity(std::move(activity)), m_clock(clock), m_now(clock.now()),
      m_reduceMotion(reduceMotion)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(PlainText::toolTip(tileToolTip(snapshot, m_now)));
    setAccessibleName(snapshot.displayName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ringTimer.setInterval(1000 / 30);
    connect(&m_ringTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    startRing();
}

void ProviderTile::setReading(const ProviderSnapshot& snapshot, std::optional<ActivitySummary> activity,
                              bool reduceMotion)
{
    m_snapshot = snapshot;
    m_activity = std::move(activity);
    m_reduceMotion = reduceMotion;
    m_now = m_clock.now();
    setToolTip(PlainText::toolTip(tileToolTip(snapshot, m_now)));
    setAccessibleName(snapshot.displayName);
    startRing();
    updateGeometry();
    update();
}

void ProviderTile::startRing()
{
    if (SmallRing{m_snapshot, m_activity, ringSide}.ring().isLooping(m_reduceMotion))
        m_ringTimer.start();
    else
        m_ringTimer.stop();
}

QList<LimitWindow> ProviderTile::bars() const
{
    QList<LimitWindow> result;
    if (needsSignIn(m_snapshot))
        return result;
    if (const std::optional<LimitWindow> primary = primaryWindow(m_snapshot))
        result.append(*primary);
    if (const std::optional<LimitWindow> secondary = secondaryWindow(m_snapshot))
        result.append(*secondary);
    return result;
}

double ProviderTile::drawnWidth() const
{
    return testAttribute(Qt::WA_Resized) ? width() : preferredWidth;
}

namespace {

QFont nameFont()
{
    return MenuBarPanelParts::panelFont(13, QFont::DemiBold);
}

QFont subtitleFont()
{
    return MenuBarPanelParts::panelFont(12);
}

QFont failureFont()
{
    return MenuBarPanelParts::panelFont(11);
}

constexpr double failureGap = 8;

double besideHeight(const ProviderTile::Texts& texts)
{
    const double name = texts.nameBelow ? 0 : texts.name.lines.size() * QFontMetricsF(nameFont()).height() + 1;
    return name + texts.subtitle.lines.size() * QFontMetricsF(subtitleFont()).height();
}

} // namespace

ProviderTile::Texts ProviderTile::texts(double tileWidth) const
{
    const double beside = std::max(1.0, tileWidth - tilePadding - (tilePadding + ringSide + 10));
    Texts result{fitText(m_snapshot.displayName, nameFont(), beside, 2, Qt::ElideLeft),
                 fitText(subtitle(m_snapshot, m_now), subtitleFont(), beside, 2, Qt::ElideRight), false, {}};
    if (result.name.elided) {
        // A name too long for the room beside the ring takes the tile's whole width below it.
        result.name = fitText(m_snapshot.displayName, nameFont(), std::max(1.0, tileWidth - 2 * tilePadding), 2,
                              Qt::ElideLeft);
        result.nameBelow = true;
    }
    if (!needsSignIn(m_snapshot)) {
        if (const std::optional<QString> failure = failureLine(m_snapshot, m_now))
            result.failure = fitText(*failure, failureFont(), std::max(1.0, tileWidth - 2 * tilePadding), 4);
    }
    return result;
}

double ProviderTile::failureHeight(double tileWidth) const
{
    const qsizetype lines = texts(tileWidth).failure.lines.size();
    return lines == 0 ? 0 : std::ceil(lines * QFontMetricsF(failureFont()).height());
}

double ProviderTile::headHeight(double tileWidth) const
{
    const Texts lines = texts(tileWidth);
    double head = std::max(ringSide, std::ceil(besideHeight(lines)));
    if (lines.nameBelow)
        head += 6 + std::ceil(lines.name.lines.size() * QFontMetricsF(nameFont()).height());
    return head;
}

QSize ProviderTile::sizeHint() const
{
    const qsizetype count = bars().size();
    double height = 2 * tilePadding + headHeight(preferredWidth);
    if (count > 0)
        height += 10 + count * barBlockHeight() + (count - 1) * barGap;
    if (const double failure = failureHeight(preferredWidth); failure > 0)
        height += failureGap + failure;
    return {preferredWidth, static_cast<int>(std::ceil(height))};
}

QRectF ProviderTile::barRect(int index) const
{
    const double top = tilePadding + headHeight(drawnWidth()) + 10 + index * (barBlockHeight() + barGap);
    return {tilePadding, top, width() - 2 * tilePadding, barBlockHeight()};
}

QRectF ProviderTile::failureRect() const
{
    const double height = failureHeight(drawnWidth());
    if (height <= 0)
        return {};
    const qsizetype count = bars().size();
    double top = tilePadding + headHeight(drawnWidth());
    if (count > 0)
        top += 10 + count * barBlockHeight() + (count - 1) * barGap;
    return {tilePadding, top + failureGap, drawnWidth() - 2 * tilePadding, height};
}

void ProviderTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(17, 17, 17));
    painter.drawRoundedRect(r, 12, 12);
    if (FocusRing::shows(*this))
        FocusRing::paint(painter, r, 12, QColor(17, 17, 17));
    else
        strokeInside(painter, r, 12, Palette::grey48());

    const Texts lines = texts(drawnWidth());
    const double row = std::max(ringSide, std::ceil(besideHeight(lines)));
    const SmallRing ring{m_snapshot, m_activity, ringSide};
    const double wall = wallClockSeconds(m_clock.now());
    ring.paint(painter, QPointF(tilePadding, tilePadding + (row - ringSide) / 2),
               RingFrame::at(ring.ring(), wall, m_reduceMotion));

    // The lines were fitted to their room; drawn as they are, never cut again.
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF subMetrics(subtitleFont());
    const auto draw = [&](const QStringList& list, double x, double& y, const QFontMetricsF& metrics) {
        for (const QString& line : list) {
            painter.drawText(QRectF(x, y, width() - x, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += metrics.height();
        }
    };
    const double textLeft = tilePadding + ringSide + 10;
    double y = tilePadding + (row - besideHeight(lines)) / 2;
    painter.setFont(nameFont());
    painter.setPen(Palette::white());
    if (!lines.nameBelow) {
        draw(lines.name.lines, textLeft, y, nameMetrics);
        y += 1;
    }
    painter.setFont(subtitleFont());
    painter.setPen(needsSignIn(m_snapshot) ? Palette::yellow() : tileLabelColor());
    draw(lines.subtitle.lines, textLeft, y, subMetrics);
    if (lines.nameBelow) {
        y = tilePadding + row + 6;
        painter.setFont(nameFont());
        painter.setPen(Palette::white());
        draw(lines.name.lines, tilePadding, y, nameMetrics);
    }

    const QList<LimitWindow> windows = bars();
    const QFont labelFont = panelFont(10);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (int i = 0; i < windows.size(); ++i) {
        const LimitWindow& window = windows.at(i);
        const QRectF area = barRect(i);
        const double labelHeight = barLabelHeight();
        painter.setPen(tileLabelColor());
        QString countdown;
        if (window.resetsAt)
            countdown = resetCountdownText(*window.resetsAt, m_now);
        const double countdownWidth = countdown.isEmpty() ? 0 : labelMetrics.horizontalAdvance(countdown);
        const double labelWidth = std::max(0.0, area.width() - countdownWidth - (countdown.isEmpty() ? 0 : 4));
        painter.drawText(QRectF(area.left(), area.top(), labelWidth, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(window.label, Qt::ElideRight, labelWidth));
        if (!countdown.isEmpty())
            painter.drawText(QRectF(area.right() - countdownWidth, area.top(), countdownWidth, labelHeight),
                             Qt::AlignRight | Qt::AlignVCenter, countdown);
        const QRectF track(area.left(), area.top() + labelHeight + 3, area.width(), barHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::grey45());
        painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
        const double raw = window.usedFraction.value_or(0.0);
        const double fraction = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.0) : 0.0;
        QRectF fill = track;
        fill.setWidth(std::max(fraction * track.width(), 4.0));
        painter.setBrush(barColor(fraction));
        painter.drawRoundedRect(fill, barHeight / 2, barHeight / 2);
    }

    if (!lines.failure.lines.isEmpty()) {
        const QRectF area = failureRect();
        double top = area.top();
        painter.setFont(failureFont());
        painter.setPen(Palette::orange());
        draw(lines.failure.lines, area.left(), top, QFontMetricsF(failureFont()));
    }
}

bool ProviderTile::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QList<LimitWindow> windows = bars();
        for (int i = 0; i < windows.size(); ++i) {
            if (barRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), PlainText::toolTip(barToolTip(windows.at(i), m_now)), this);
                return true;
            }
        }
    }
    return QAbstractButton::event(event);
}

PanelHeatMap::PanelHeatMap(const platform::Clock& clock, LedgerCalendar calendar, Config config, QWidget* parent)
    : TokenCalendar(clock, calendar, config, parent), m_clock(clock), m_ledgerCalendar(calendar)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Usage by day"));
}

void PanelHeatMap::setSummary(const LedgerSummary& summary)
{
    m_days = summary;
    TokenCalendar::setSummary(summary);
}

void PanelHeatMap::setOnSelect(OnSelect onSelect)
{
    m_select = onSelect;
    TokenCalendar::setOnSelect(std::move(onSelect));
}

QDate PanelHeatMap::lastDay() const
{
    return m_ledgerCalendar.dayOf(m_clock.now());
}

void PanelHeatMap::showDay()
{
    const std::optional<QPoint> position = m_day ? cellPosition(*m_day) : std::nullopt;
    if (!position)
        return;
    const QPointF centre = cellRect(*position, layout()).center();
    QMouseEvent at(QEvent::MouseMove, centre, mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    TokenCalendar::mouseMoveEvent(&at);
    update();
}

void PanelHeatMap::focusInEvent(QFocusEvent* event)
{
    TokenCalendar::focusInEvent(event);
    // A click: the keyboard goes on from the day under the pointer, which the hover shows.
    if (event->reason() == Qt::MouseFocusReason && hovered()) {
        m_day = hovered();
        update();
        return;
    }
    // The latest day first; a day that has left the grid since gives way to it too.
    if (!m_day || !cellPosition(*m_day) || *m_day > lastDay())
        m_day = lastDay();
    showDay();
}

void PanelHeatMap::focusOutEvent(QFocusEvent* event)
{
    TokenCalendar::focusOutEvent(event);
    QEvent leave(QEvent::Leave);
    TokenCalendar::leaveEvent(&leave);
    update();
}

void PanelHeatMap::keyPressEvent(QKeyEvent* event)
{
    if (!m_day || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        TokenCalendar::keyPressEvent(event);
        return;
    }
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_Left: step = -7; break;
    case Qt::Key_Right: step = 7; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const std::optional<QPoint> position = cellPosition(*m_day);
        if (position && m_select)
            m_select(m_days.details.value(*m_day, DayDetail(*m_day)), cellRect(*position, layout()));
        event->accept();
        return;
    }
    default:
        TokenCalendar::keyPressEvent(event);
        return;
    }
    // Within the grid's days: from its first square to today.
    const QDate next = m_day->addDays(step);
    if (next >= gridStart() && next <= lastDay()) {
        m_day = next;
        showDay();
    }
    event->accept();
}

void PanelHeatMap::paintEvent(QPaintEvent* event)
{
    TokenCalendar::paintEvent(event);
    if (!FocusRing::shows(*this) || !m_day)
        return;
    const std::optional<QPoint> position = cellPosition(*m_day);
    if (!position)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double outset = FocusRing::kWidth + 1;
    const QRectF square = cellRect(*position, layout()).adjusted(-outset, -outset, outset, outset);
    FocusRing::paint(painter, square, 2 + outset, QColor(17, 17, 17));
}

#include "moc_MenuBarPanelParts.cpp"
