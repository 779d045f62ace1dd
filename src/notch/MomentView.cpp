#include "notch/MomentView.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderRing.h"
#include "ui/TextFit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using NotchLayout::k;

namespace {

constexpr double kBox = k(28.8);
constexpr double kGap = k(9.6);
constexpr double kLineGap = k(2.4);

// Rounded up to whole pixels so eliding at exactly this width keeps the text.
double textWidth(const QFont& font, const QString& text)
{
    return std::ceil(QFontMetricsF(font, NotchLayout::measuringDevice()).horizontalAdvance(text)) + 1;
}

void paintMark(QPainter& p, const NotchMoment::Mark& mark, const QRectF& box)
{
    switch (mark.kind) {
    case NotchMoment::Mark::Kind::Symbol: {
        const double side = k(20.736);
        NotchSymbols::paint(p, mark.text, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                            Palette::white());
        break;
    }
    case NotchMoment::Mark::Kind::Provider: {
        const double side = k(23.04);
        ProviderGlyphPainter::paint(p, mark.glyph, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                    Palette::white());
        break;
    }
    case NotchMoment::Mark::Kind::Numeral: {
        // Shrinks down to half its size to fit the box before it is cut.
        double size = k(25.92);
        QFont font = NotchFont::systemFont(size, QFont::DemiBold);
        while (textWidth(font, mark.text) > box.width() && size > k(25.92) / 2) {
            size = std::max(k(25.92) / 2, size * 0.95);
            font = NotchFont::systemFont(size, QFont::DemiBold);
        }
        p.setFont(font);
        p.setPen(Palette::white());
        const QString shown = QFontMetricsF(font, NotchLayout::measuringDevice())
                                  .elidedText(mark.text, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
        break;
    }
    }
}

} // namespace

MomentView::Lines MomentView::lines() const
{
    const double column = std::max(maxWidth, kBox) - kBox - kGap;
    const auto fit = [&](const QFont& font, const QString& text) {
        // Whole pixels, as the view's width is measured, so a text that fits stays on one line.
        if (textWidth(font, text) <= column + 1)
            return FittedText{{text}, false, 0};
        return fitText(text, font, std::max(column, 1.0), 2, Qt::ElideRight, NotchLayout::measuringDevice());
    };
    Lines result;
    const FittedText title = fit(NotchFont::title(), moment.title);
    result.title = title.lines;
    result.elided = title.elided;
    if (moment.hasDetail()) {
        const FittedText detail = fit(NotchFont::detail(), *moment.detail);
        result.detail = detail.lines;
        result.elided = result.elided || detail.elided;
    }
    return result;
}

namespace {

double columnHeight(const MomentView::Lines& lines)
{
    double column = lines.title.size() * NotchLayout::titleLineHeight();
    if (!lines.detail.isEmpty())
        column += kLineGap + lines.detail.size() * NotchLayout::detailLineHeight();
    return column;
}

} // namespace

QSizeF MomentView::size() const
{
    const Lines shown = lines();
    double text = 0;
    for (const QString& line : shown.title)
        text = std::max(text, textWidth(NotchFont::title(), line));
    for (const QString& line : shown.detail)
        text = std::max(text, textWidth(NotchFont::detail(), line));
    const double width = std::min(kBox + kGap + text, std::max(maxWidth, kBox));
    return {width, std::max(kBox, columnHeight(shown))};
}

void MomentView::paint(QPainter& p, QPointF centre) const
{
    const QSizeF s = size();
    const Lines shown = lines();
    const QRectF bounds(centre - QPointF(s.width() / 2, s.height() / 2), s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintMark(p, moment.mark, QRectF(bounds.x(), bounds.center().y() - kBox / 2, kBox, kBox));

    const double x = bounds.x() + kBox + kGap;
    // The lines were fitted to the column; drawn on one line each, never cut again.
    const double width = std::max(0.0, bounds.right() - x) + 2;
    double y = bounds.center().y() - columnHeight(shown) / 2;
    p.setFont(NotchFont::title());
    p.setPen(Palette::white());
    for (const QString& line : shown.title) {
        p.drawText(QRectF(x, y, width, NotchLayout::titleLineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line);
        y += NotchLayout::titleLineHeight();
    }
    if (!shown.detail.isEmpty()) {
        y += kLineGap;
        p.setFont(NotchFont::detail());
        p.setPen(Palette::grey128());
        for (const QString& line : shown.detail) {
            p.drawText(QRectF(x, y, width, NotchLayout::detailLineHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += NotchLayout::detailLineHeight();
        }
    }
    p.restore();
}
