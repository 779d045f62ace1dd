#include "notch/NotchViewModel.h"

#include "notch/MomentView.h"
#include "notch/TooltipCard.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace NotchLayout;

namespace {
const QString kMiddleDot = QStringLiteral(" \u00B7 ");
} // namespace

NotchViewModel::NotchViewModel(const QDateTime& now, QObject* parent) : QObject(parent), m_now(now) {}

std::optional<ProviderSnapshot> NotchViewModel::hoveredSnapshot() const
{
    if (!m_hoveredIndex || *m_hoveredIndex < 0 || *m_hoveredIndex >= m_snapshots.size())
        return std::nullopt;
    return m_snapshots.at(*m_hoveredIndex);
}

QList<NotchViewModel::WorkingThread> NotchViewModel::workingThreads(const QString& providerID) const
{
    return UsageState::workingThreads(m_sessions.value(providerID), m_threadNames);
}

void NotchViewModel::follow(const UsageState& usage)
{
    if (m_snapshots != usage.snapshots())
        setSnapshots(usage.snapshots());
    if (m_refreshing != usage.refreshing())
        setRefreshing(usage.refreshing());
    if (m_sessions != usage.sessions())
        setSessions(usage.sessions());
    if (m_threadNames != usage.threadNames())
        setThreadNames(usage.threadNames());
    connect(&usage, &UsageState::snapshotsChanged, this, [this, &usage] { setSnapshots(usage.snapshots()); });
    connect(&usage, &UsageState::refreshingChanged, this, [this, &usage] { setRefreshing(usage.refreshing()); });
    connect(&usage, &UsageState::sessionsChanged, this, [this, &usage] { setSessions(usage.sessions()); });
    connect(&usage, &UsageState::threadNamesChanged, this, [this, &usage] { setThreadNames(usage.threadNames()); });
}

QList<NotchViewModel::DropRow> NotchViewModel::makeDropRows(const QString& providerID) const
{
    QList<AgentSession> sessions = m_sessions.value(providerID);
    sortSessions(sessions);
    QList<DropRow> rows;
    for (const AgentSession& session : sessions)
        rows.append(makeDropRow(session));
    return rows;
}

NotchViewModel::DropRow NotchViewModel::makeDropRow(const AgentSession& session) const
{
    std::optional<QString> project;
    if (session.projectPath) {
        QString path = *session.projectPath;
        // The last path component, as a path with a trailing slash still names its folder.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString last = QFileInfo(path).fileName();
        project = last.isEmpty() ? *session.projectPath : last;
    }
    QString word;
    switch (session.state) {
    case AgentSession::State::Busy: word = QStringLiteral("working"); break;
    case AgentSession::State::Waiting: word = QStringLiteral("waiting"); break;
    case AgentSession::State::Idle: word = QStringLiteral("idle"); break;
    }
    const QString detail = project ? *project + kMiddleDot + word : word;
    return {session.id, m_threadNames.value(session.threadID, session.name), detail, session};
}

int NotchViewModel::cardRowCount(int index) const
{
    if (index < 0 || index >= m_snapshots.size())
        return 0;
    if (m_dropTargetIndex == index && !m_dropRows.isEmpty())
        return int(m_dropRows.size());
    return int(workingThreads(m_snapshots.at(index).id).size());
}

CardMetrics NotchViewModel::cardMetrics(int index) const
{
    const double titleBlock = std::max(titleLineHeight(), titleMinimum) + cardInset;
    CardMetrics metrics;
    if (index < 0 || index >= m_snapshots.size()) {
        const double y = titleBlock + textHeight(QString()) + gapAfterTitle + sectionGap;
        metrics.notesRow = QRectF(cardInset, y, contentWidth, notesRowHeight());
        metrics.height = y + notesRowHeight() + cardInset;
        return metrics;
    }
    if (isDropTarget(index))
        return dropCardMetrics(int(m_dropRows.size()));

    const ProviderSnapshot& s = m_snapshots.at(index);
    // A long name takes a second title line, as the card draws it.
    double y = TooltipCard::usageHeaderHeight(s, m_now) + cardInset;
    if (s.block)
        y += blockTextHeight(s.block->text(m_now)) + gapAfterTitle;
    const int n = int(s.windows.size());
    if (n > 0)
        y += n * windowRowHeight() + (n - 1) * windowGap + gapAfterTitle;
    else
        y += textHeight(s.statusMessage().value_or(QString())) + gapAfterTitle;
    if (const auto notice = s.noticeText(m_now))
        y += textHeight(*notice) + gapAfterTitle;
    if (!m_showsNotes) {
        metrics.height = y + cardInset;
        return metrics;
    }
    y += sectionGap;
    metrics.notesRow = QRectF(cardInset, y, contentWidth, notesRowHeight());
    y += notesRowHeight();
    const int c = cardRowCount(index);
    const int shown = std::min(c, 3);
    const int lines = c >= 4 ? shown + 1 : shown;
    if (lines > 0) {
        y += windowGap;
        for (int i = 0; i < lines; ++i) {
            if (i < shown)
                metrics.rows.append(QRectF(cardInset, y, contentWidth, threadRowHeight()));
            y += threadRowHeight();
            if (i < lines - 1)
                y += rowGap;
        }
    }
    metrics.height = y + cardInset;
    return metrics;
}

double NotchViewModel::endRoom() const
{
    return m_hardwareNotch ? k(22.4) : k(82.4);
}

double NotchViewModel::cells(int count) const
{
    if (count < 1)
        return 0;
    return count * cellLength(m_edge) + (count - 1) * ringSpacing;
}

double NotchViewModel::stripInset(int count) const
{
    if (!m_hardwareNotch)
        return 0;
    const double content = trailingInset(m_edge) + leadingInset(m_edge) + cells(count) + k(22.4);
    return std::max(0.0, (m_hardwareNotch->width + k(63.04) - content) / 2);
}

double NotchViewModel::stripLength(int count) const
{
    return trailingInset(m_edge) + leadingInset(m_edge) + cells(count) + endRoom() + 2 * stripInset(count);
}

double NotchViewModel::ringCenter(int index) const
{
    return endRoom() / 2 + leadingInset(m_edge) + ringFrame / 2 + index * cellPitch(m_edge)
           + stripInset(int(m_snapshots.size()));
}

double NotchViewModel::cardBase() const
{
    return notchHeightOrZero() + stripDepth(m_edge) + cardGap;
}

double NotchViewModel::notchLength() const
{
    if (!m_isExpanded)
        return m_hardwareNotch ? m_hardwareNotch->width : k(84);
    if (!m_moment)
        return stripLength();
    // A moment is drawn at the cards' scale: its body grows with it as far as the panel shows.
    const double zoom = cardZoom();
    if (zoom <= 1)
        return momentLength();
    const int count = int(m_snapshots.size());
    const double shown = panelLength(count) - 2 * emptyEndRoom(count);
    return std::max(momentLength(), std::min(momentOwnLength() * zoom, shown));
}

double NotchViewModel::notchDepth() const
{
    if (!m_isExpanded)
        return m_hardwareNotch ? m_hardwareNotch->height : k(10.4);
    if (!m_moment)
        return notchHeightOrZero() + stripDepth(m_edge);
    // A moment at the cards' scale, as deep as the panel lets it.
    const double zoom = cardZoom();
    if (zoom <= 1)
        return notchHeightOrZero() + momentDepth();
    const QSizeF panel = panelSize();
    const double across = m_edge.isSide() ? panel.width() : panel.height();
    return std::min(notchHeightOrZero() + momentDepth() * zoom, across);
}

// The room round a moment's view across the notch: 25.6k plus the mark's box and gap, as a
// plain moment leaves it.
static constexpr double kMomentRoom = k(25.6) + k(28.8) + k(9.6);

QSizeF NotchViewModel::momentFit() const
{
    if (!m_moment)
        return {};
    // As wide as the panel lets the notch grow: a text that needs more than the usual room
    // widens the notch before it takes a second line.
    const double widest = m_edge.isSide() ? cardReach(m_edge, maxCardHeight()) + stripDepth(m_edge) - kMomentRoom
                                          : stripLength() + 2 * cardMargin(m_edge, maxCardHeight()) - endRoom() - kMomentRoom;
    return MomentView{*m_moment, std::max(widest, k(176))}.size();
}

bool NotchViewModel::momentNeedsRoom() const
{
    if (!m_moment)
        return false;
    const MomentView::Lines lines = MomentView{*m_moment, momentFit().width()}.lines();
    return momentFit().width() > k(176) || lines.title.size() > 1 || lines.detail.size() > 1;
}

double NotchViewModel::momentDepth() const
{
    if (!m_edge.isSide()) {
        // A moment on two lines may need more than the strip's depth.
        const double fitted = momentNeedsRoom() ? momentFit().height() + k(25.6) : 0;
        return std::max(stripDepth(m_edge), fitted);
    }
    return std::max(k(240), momentNeedsRoom() ? momentFit().width() + kMomentRoom : 0);
}

double NotchViewModel::momentOwnLength() const
{
    if (m_edge.isSide()) {
        const double base = m_hardwareNotch ? k(48) : k(108);
        const double text = momentNeedsRoom() ? std::max(momentFit().height(), k(28.8))
                                              : std::max(titleLineHeight() + k(2.4) + detailLineHeight(), k(28.8));
        return base + text;
    }
    const double cap = m_hardwareNotch ? k(262.4) : k(322.4);
    const double fitted = momentNeedsRoom() ? momentFit().width() + kMomentRoom + endRoom() : 0;
    return std::max(cap, fitted);
}

double NotchViewModel::momentLength() const
{
    const double strip = stripLength();
    const double panel = strip + 2 * cardMargin(m_edge, maxCardHeight());
    // A moment that takes more room may pass the strip's ends, never the panel's.
    if (m_edge.isSide())
        return std::min(momentOwnLength(), momentNeedsRoom() ? std::max(strip, panel) : strip);
    return std::min(panel, std::max(strip, momentOwnLength()));
}

double NotchViewModel::momentMaxWidth() const
{
    // In the moment's own units: a moment drawn larger than the strip grows its body with it.
    const double available = m_edge.isSide() ? momentDepth() - notchHeightOrZero() : notchLength() / cardZoom() - endRoom();
    return std::clamp(available - kMomentRoom, k(48), std::max(k(176), momentNeedsRoom() ? momentFit().width() : 0));
}

double NotchViewModel::badgeArcRadius() const
{
    if (!m_hardwareNotch)
        return k(30.4);
    return std::min(m_hardwareNotch->height / 2, k(31.52)) + k(10.8);
}

double NotchViewModel::badgeDiagonal() const
{
    return (badgeArcRadius() + k(24.8)) / std::sqrt(2.0);
}

QSizeF NotchViewModel::orbArcOffset() const
{
    if (!m_hardwareNotch)
        return {0, 0};
    const QPointF v = (m_edge.outward() - m_edge.axis()) * badgeDiagonal();
    return {v.x(), v.y()};
}

QSizeF NotchViewModel::shelfArcOffset() const
{
    if (!m_hardwareNotch)
        return {0, 0};
    const QPointF v = (m_edge.outward() + m_edge.axis()) * badgeDiagonal();
    return {v.x(), v.y()};
}

double NotchViewModel::orbAlongOffset() const
{
    if (!m_hardwareNotch)
        return stripLength();
    const double m = std::min(m_hardwareNotch->height / 2, k(31.52));
    return stripLength() - k(11.2) - m + badgeDiagonal();
}

double NotchViewModel::shelfAlongOffset() const
{
    if (!m_hardwareNotch)
        return 0;
    const double m = std::min(m_hardwareNotch->height / 2, k(31.52));
    return k(11.2) + m - badgeDiagonal();
}

double NotchViewModel::badgeInset() const
{
    if (!m_hardwareNotch)
        return k(41.2);
    const double m = std::min(m_hardwareNotch->height / 2, k(31.52));
    return m_hardwareNotch->height + stripDepth(m_edge) - m + badgeDiagonal();
}

QList<QPointF> NotchViewModel::hitPoints(double along, QSizeF arcOffset) const
{
    const QPointF p(along, badgeInset());
    if (!m_hardwareNotch)
        return {p};
    // The hardware notch exists only on the top edge, where along is x and depth is y.
    const QPointF a = p + QPointF(arcOffset.width(), arcOffset.height());
    const QPointF d = p - a;
    const double length = std::hypot(d.x(), d.y());
    if (length > 0)
        return {a + d * (badgeArcRadius() / length), p};
    return {p};
}

QList<QPointF> NotchViewModel::orbHitPoints() const
{
    return hitPoints(orbAlongOffset(), orbArcOffset());
}

QList<QPointF> NotchViewModel::shelfHitPoints() const
{
    return hitPoints(shelfAlongOffset(), shelfArcOffset());
}

double NotchViewModel::emptyEndRoom(int count) const
{
    const double margin = cardMargin(m_edge, maxCardHeight());
    const double card = m_edge.isSide() ? maxCardHeight() : cardWidth;
    const double firstRing = endRoom() / 2 + leadingInset(m_edge) + ringFrame / 2 + stripInset(count);
    // A card (and its shadow) centred on the first ring, beyond the strip's start.
    const double overhang = std::max(0.0, card / 2 - firstRing) + k(19.8);
    return std::max(0.0, margin - overhang);
}

double NotchViewModel::panelLength(int count) const
{
    return stripLength(count) + 2 * cardMargin(m_edge, maxCardHeight());
}

double NotchViewModel::displayScale(int count) const
{
    const double shown = panelLength(count) - 2 * emptyEndRoom(count);
    const double room = m_edge.isSide() ? m_screenUsableSize.height() : m_screenUsableSize.width();
    if (room <= 0 || shown <= room)
        return 1.0;
    // A whole pixel short of the room, so rounding the window never passes it.
    return std::max(0.1, (room - 1) / shown);
}

double NotchViewModel::cardScale(int count) const
{
    const double strip = displayScale(count);
    const double readable = readableScale();
    if (strip >= readable)
        return strip;
    // The tallest card and its shadow along the edge, and the strip, the gap and the widest
    // card across it, must still fit the screen.
    const bool side = m_edge.isSide();
    const double shadow = k(19.8);
    const double along = (side ? maxCardHeight() : cardWidth) + 2 * shadow;
    const double roomAlong = side ? m_screenUsableSize.height() : m_screenUsableSize.width();
    const double roomAcross = side ? m_screenUsableSize.width() : m_screenUsableSize.height();
    const double fixed = (notchHeightOrZero() + stripDepth(m_edge) + cardGap) * strip;
    const double across = cardReach(m_edge, maxCardHeight()) - cardGap;
    const double fits = std::min((roomAlong - 1) / along, (roomAcross - 1 - fixed) / across);
    return std::max(strip, std::min(readable, fits));
}

double NotchViewModel::cardShift(double along, double length) const
{
    // The panel's shown part, from the strip's start, less the room a card's shadow takes.
    const int count = int(m_snapshots.size());
    const double margin = cardMargin(m_edge, maxCardHeight());
    const double inset = k(19.8) * cardZoom(count);
    const double lo = emptyEndRoom(count) - margin + inset;
    const double hi = panelLength(count) - emptyEndRoom(count) - margin - inset;
    const double start = along - length / 2;
    const double end = along + length / 2;
    // A small allowance, so sums that round differently never slide a card that fits.
    constexpr double slack = 1e-6;
    if (hi - lo <= length)
        return (lo + hi) / 2 - along;
    if (start < lo - slack)
        return lo - start;
    if (end > hi + slack)
        return hi - end;
    return 0;
}

QSizeF NotchViewModel::panelSize(int count) const
{
    // The depth holds a card drawn larger than the strip.
    const double card = cardReach(m_edge, maxCardHeight()) - cardGap;
    const double depth = notchHeightOrZero() + stripDepth(m_edge) + cardGap + card * cardZoom(count);
    return orientedSize(m_edge, panelLength(count), depth);
}

#include "moc_NotchViewModel.cpp"
