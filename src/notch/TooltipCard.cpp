#include "notch/TooltipCard.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "ui/NotchShapes.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderRing.h"
#include "ui/StatusRing.h"
#include "usage/UsageTexts.h"

#include <QFontMetricsF>

#include <algorithm>

using namespace NotchLayout;
using Direction = NotchEdge::TooltipDirection;

namespace {

double headerHeight()
{
    return std::max(titleLineHeight(), titleMinimum);
}

QFontMetricsF detailMetrics()
{
    return QFontMetricsF(NotchFont::detail(), measuringDevice());
}

// One line of detail text in rect, vertically centred, elided as asked.
void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QColor& color,
              Qt::TextElideMode elide = Qt::ElideNone, Qt::Alignment align = Qt::AlignLeft, const QFont& font = NotchFont::detail())
{
    const QFontMetricsF metrics(font, measuringDevice());
    const QString shown = elide == Qt::ElideNone ? text : metrics.elidedText(text, elide, rect.width());
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// A wrapped detail text starting at (x, y) over width.
void drawWrapped(QPainter& p, QPointF at, double width, double height, const QString& text, const QColor& color)
{
    p.setFont(NotchFont::detail());
    p.setPen(color);
    p.drawText(QRectF(at, QSizeF(width, height)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

constexpr double kMark = k(18.4);

double noteWidth(const QString& note)
{
    return std::min(detailMetrics().horizontalAdvance(note) + 1, contentWidth / 2);
}

// The room beside the mark, and beside the note when there is one.
double titleWidth(const std::optional<QString>& note)
{
    return contentWidth - kMark - k(6.8) - (note ? noteWidth(*note) + k(8) : 0);
}

// The header: mark, title lines (fitted to titleWidth) and, optionally, the
// note at the trailing edge of the first line.
void drawHeader(QPainter& p, double x, double y, double h, const ProviderSnapshot& s, const QStringList& title,
                const std::optional<QString>& note)
{
    const double line = titleLineHeight();
    const double top = y + (h - title.size() * line) / 2;
    ProviderGlyphPainter::paint(p, s.glyph, QRectF(x, top + (line - kMark) / 2, kMark, kMark), Palette::white());
    if (note) {
        const double width = noteWidth(*note);
        drawLine(p, QRectF(x + contentWidth - width, top, width, line), *note, Palette::grey128(),
                 Qt::ElideRight, Qt::AlignRight);
    }
    p.setFont(NotchFont::title());
    p.setPen(Palette::white());
    const double titleX = x + kMark + k(6.8);
    for (qsizetype i = 0; i < title.size(); ++i)
        p.drawText(QRectF(titleX, top + i * line, titleWidth(note) + 2, line),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title.at(i));
}

void drawDivider(QPainter& p, double x, double y)
{
    p.fillRect(QRectF(x, y, contentWidth, hairline), Palette::grey48());
}

QString overflowText(qsizetype count)
{
    return QStringLiteral("and %1 more").arg(count);
}

} // namespace

QString TooltipCard::dropRowDetail(const QString& detail, double width)
{
    const QFontMetricsF metrics(NotchFont::detail(), measuringDevice());
    if (metrics.horizontalAdvance(detail) <= width)
        return detail;
    const QString dot = QStringLiteral(" \u00B7 ");
    const qsizetype split = detail.lastIndexOf(dot);
    if (split <= 0)
        return metrics.elidedText(detail, Qt::ElideRight, width);
    const QString state = detail.mid(split);
    const double room = width - metrics.horizontalAdvance(state);
    const QString folder = metrics.elidedText(detail.left(split), Qt::ElideMiddle, room);
    // With no room for even a cut name the state alone shows.
    if (folder.isEmpty() || room <= 0)
        return metrics.elidedText(state.mid(dot.size()), Qt::ElideRight, width);
    return folder + state;
}

QString TooltipCard::summaryText(const LimitWindow& window, Fidelity fidelity)
{
    const bool approximate = window.usedFraction && fidelity != Fidelity::Official;
    return (approximate ? QStringLiteral("~") : QString()) + window.summary();
}

double TooltipCard::barFillWidth(double f)
{
    if (f <= 0)
        return barHeight;
    if (f > 1)
        return contentWidth;
    return std::max(f * contentWidth, barHeight);
}

QColor TooltipCard::barFillColor(double f)
{
    return f < 0.5 ? Palette::green() : f < 0.7 ? Palette::yellow() : Palette::orange();
}

FittedText TooltipCard::usageTitle(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    return fitText(snapshot.displayName + QStringLiteral(" Usage"), NotchFont::title(),
                   titleWidth(ageNote(snapshot, now)), 2, Qt::ElideLeft, measuringDevice());
}

double TooltipCard::usageHeaderHeight(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    return std::max(double(usageTitle(snapshot, now).lines.size()) * titleLineHeight(), headerHeight());
}

double TooltipCard::cardHeight() const
{
    if (isDropTarget)
        return dropCardMetrics(int(dropRows.size())).height;
    double h = cardInset + usageHeaderHeight(snapshot, now);
    if (snapshot.block)
        h += blockTextHeight(snapshot.block->text(now)) + gapAfterTitle;
    const qsizetype n = snapshot.windows.size();
    if (n >= 1)
        h += n * windowRowHeight() + (n - 1) * windowGap + gapAfterTitle;
    else
        h += textHeight(snapshot.statusMessage().value_or(QString())) + gapAfterTitle;
    if (const auto notice = snapshot.noticeText(now))
        h += textHeight(*notice) + gapAfterTitle;
    if (showsNotes) {
        h += sectionGap + notesRowHeight();
        const qsizetype w = working.size();
        const qsizetype m = std::min<qsizetype>(w, 3) + (w > 3 ? 1 : 0);
        if (m >= 1)
            h += windowGap + m * threadRowHeight() + (m - 1) * rowGap;
    }
    return h + cardInset;
}

std::optional<QString> TooltipCard::ageNote(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    return snapshot.ageText(now);
}

QSizeF TooltipCard::shellSize() const
{
    const double h = cardHeight();
    if (direction == Direction::Leading || direction == Direction::Trailing)
        return {cardWidth + tailDepth, std::max(h, tailWidth)};
    return {cardWidth, h + tailDepth};
}

QRectF TooltipCard::cardRectInShell() const
{
    const double h = cardHeight();
    const QSizeF shell = shellSize();
    switch (direction) {
    case Direction::Leading: return {0, (shell.height() - h) / 2, cardWidth, h};
    case Direction::Trailing: return {tailDepth, (shell.height() - h) / 2, cardWidth, h};
    case Direction::Up: return {0, 0, cardWidth, h};
    case Direction::Down: return {0, tailDepth, cardWidth, h};
    }
    return {};
}

QRectF TooltipCard::tailRectInShell() const
{
    const double h = cardHeight();
    const QSizeF shell = shellSize();
    const bool side = direction == Direction::Leading || direction == Direction::Trailing;
    const double room = std::max(0.0, ((side ? h : cardWidth) - tailWidth) / 2 - cardCornerRadius);
    const double shift = std::clamp(tailShift, -room, room);
    switch (direction) {
    case Direction::Leading: return {cardWidth, (shell.height() - tailWidth) / 2 + shift, tailDepth, tailWidth};
    case Direction::Trailing: return {0, (shell.height() - tailWidth) / 2 + shift, tailDepth, tailWidth};
    case Direction::Up: return {(cardWidth - tailWidth) / 2 + shift, h, tailWidth, tailDepth};
    case Direction::Down: return {(cardWidth - tailWidth) / 2 + shift, 0, tailWidth, tailDepth};
    }
    return {};
}

void TooltipCard::paintShell(QPainter& p, QPointF origin) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::surfaceBlack());
    p.drawRoundedRect(cardRectInShell(), cardCornerRadius, cardCornerRadius);
    p.fillPath(TooltipTail{direction}.path(tailRectInShell()), Palette::surfaceBlack());
    p.restore();
}

void TooltipCard::paint(QPainter& p, QPointF origin, double wallSeconds, bool reduceMotion) const
{
    paintShell(p, origin);
    paintContent(p, origin, wallSeconds, reduceMotion);
}

void TooltipCard::paintContent(QPainter& p, QPointF origin, double wallSeconds, bool reduceMotion) const
{
    const QRectF card = cardRectInShell().translated(origin);
    const double line = detailLineHeight();
    const double x = card.x() + cardInset;
    double y = card.y() + cardInset;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath clip;
    clip.addRoundedRect(card, cardCornerRadius, cardCornerRadius);
    p.setClipPath(clip, Qt::IntersectClip);

    if (isDropTarget) {
        // The drop card keeps a one-line header; a long name is cut in its middle.
        const FittedText title = fitText(QStringLiteral("Drop into ") + snapshot.displayName, NotchFont::title(),
                                         titleWidth(std::nullopt), 1, Qt::ElideMiddle, measuringDevice());
        drawHeader(p, x, y, headerHeight(), snapshot, title.lines, std::nullopt);
        y += headerHeight() + gapAfterTitle;
        const QColor ringLine = dropRowIndex ? Palette::grey128() : Palette::white();
        const double icon = NotchFont::detail().pointSizeF() * 96.0 / 72.0;
        NotchSymbols::paint(p, QStringLiteral("arrow.down.to.line"), QRectF(x, y + (line - icon) / 2, icon, icon), ringLine);
        const double textX = x + icon + k(4.4);
        drawLine(p, QRectF(textX, y, x + contentWidth - textX, line),
                 QStringLiteral("On the ring: ") + dropDestination.value_or(snapshot.displayName), ringLine, Qt::ElideMiddle);
        y += line;
        const qsizetype shown = std::min<qsizetype>(dropRows.size(), 6);
        if (shown > 0) {
            drawDivider(p, x, y + windowGap);
            y += sectionGap;
            for (qsizetype i = 0; i < shown; ++i) {
                const auto& row = dropRows.at(i);
                const QRectF box(x, y, contentWidth, dropRowHeight());
                if (dropRowIndex == i) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Palette::grey45());
                    p.drawRoundedRect(box, k(5.6), k(5.6));
                }
                // Name and detail, centred in the row as a block of two lines.
                const double inner = box.width() - 2 * k(5.6);
                const double top = y + (dropRowHeight() - (2 * line + rowGap)) / 2;
                drawLine(p, QRectF(x + k(5.6), top, inner, line), row.name, Palette::white(), Qt::ElideMiddle);
                drawLine(p, QRectF(x + k(5.6), top + line + rowGap, inner, line), dropRowDetail(row.detail, inner),
                         Palette::grey128());
                y += dropRowHeight() + rowGap;
            }
            if (dropRows.size() > shown)
                drawLine(p, QRectF(x, y, contentWidth, line), overflowText(dropRows.size() - shown), Palette::grey128());
        }
        p.restore();
        return;
    }

    const double header = usageHeaderHeight(snapshot, now);
    drawHeader(p, x, y, header, snapshot, usageTitle(snapshot, now).lines, ageNote());
    y += header;
    if (snapshot.block) {
        y += gapAfterTitle;
        const QString text = snapshot.block->text(now);
        const double icon = blockSymbolSize;
        NotchSymbols::paint(p, QStringLiteral("pause.circle.fill"), QRectF(x, y + (line - icon) / 2, icon, icon), Palette::orange());
        drawWrapped(p, QPointF(x + contentWidth - blockTextWidth, y), blockTextWidth, blockTextHeight(text), text,
                    Palette::orange());
        y += blockTextHeight(text);
    }
    if (const auto message = snapshot.statusMessage()) {
        y += gapAfterTitle;
        drawWrapped(p, QPointF(x, y), contentWidth, textHeight(*message), *message, Palette::grey128());
        y += textHeight(*message);
    } else {
        for (qsizetype i = 0; i < snapshot.windows.size(); ++i) {
            const LimitWindow& w = snapshot.windows.at(i);
            y += i == 0 ? gapAfterTitle : windowGap;
            const double rowTop = y;
            const QString caption = w.resetsAt ? resetCaption(*w.resetsAt, now) : QString();
            const double captionWidth = std::min(detailMetrics().horizontalAdvance(caption) + 1, contentWidth / 2);
            drawLine(p, QRectF(x, y, contentWidth - captionWidth - k(8), line), w.label, Palette::white(), Qt::ElideRight);
            drawLine(p, QRectF(x + contentWidth - captionWidth, y, captionWidth, line), caption, Palette::grey128(),
                     Qt::ElideRight, Qt::AlignRight);
            y += line;
            if (w.usedFraction) {
                const double f = *w.usedFraction;
                const QRectF track(x, y + barTopPadding, contentWidth, barHeight);
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::grey45());
                p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
                p.setBrush(barFillColor(f));
                p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(barFillWidth(f), barHeight)), barHeight / 2, barHeight / 2);
            }
            // Every row counts its bar's room, drawn or not.
            y += barTopPadding + barHeight + summaryTopPadding;
            drawLine(p, QRectF(x, y, contentWidth, line), summaryText(w, snapshot.fidelity), Palette::white());
            y = rowTop + windowRowHeight();
        }
    }
    if (const auto notice = snapshot.noticeText(now)) {
        y += gapAfterTitle;
        drawWrapped(p, QPointF(x, y), contentWidth, textHeight(*notice), *notice, Palette::orange());
        y += textHeight(*notice);
    }

    if (showsNotes) {
        drawDivider(p, x, y + windowGap);
        y += sectionGap;
        const QRectF notes(x, y, contentWidth, notesRowHeight());
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::grey45());
        p.drawRoundedRect(notes, k(6.4), k(6.4));
        const double icon = line * 0.9;
        const double innerX = x + k(6.4);
        NotchSymbols::paint(p, QStringLiteral("note.text"), QRectF(innerX, notes.center().y() - icon / 2, icon, icon),
                            Palette::white());
        drawLine(p, QRectF(innerX + icon + k(4.4), y, contentWidth / 2, notes.height()), QStringLiteral("Notes"),
                 Palette::white(), Qt::ElideMiddle);
        drawLine(p, QRectF(x, y, contentWidth - k(6.4), notes.height()), QStringLiteral("›"), Palette::white(),
                 Qt::ElideNone, Qt::AlignRight);
        y += notesRowHeight();

        if (!working.isEmpty()) {
            y += windowGap;
            const qsizetype shown = std::min<qsizetype>(working.size(), 3);
            const double ring = StatusRing::frameSize();
            for (qsizetype i = 0; i < shown; ++i) {
                StatusRing::paint(p, QRectF(x, y + (line - ring) / 2, ring, ring), AgentSession::State::Busy,
                                  Palette::green(), reduceMotion, wallSeconds);
                const double textX = x + ring + k(4.4);
                drawLine(p, QRectF(textX, y, x + contentWidth - textX, line), working.at(i).name, Palette::white(),
                         Qt::ElideMiddle);
                y += line + rowGap;
            }
            if (working.size() > shown)
                drawLine(p, QRectF(x, y, contentWidth, line), overflowText(working.size() - shown), Palette::grey128());
        }
    }
    p.restore();
}
