#include "notch/MomentView.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "ui/NotchSymbols.h"
#include "ui/ProviderRing.h"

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

QSizeF MomentView::size() const
{
    const double title = textWidth(NotchFont::title(), moment.title);
    const double detail = moment.hasDetail() ? textWidth(NotchFont::detail(), *moment.detail) : 0;
    const double width = std::min(kBox + kGap + std::max(title, detail), std::max(maxWidth, kBox));
    double column = NotchLayout::titleLineHeight();
    if (moment.hasDetail())
        column += kLineGap + NotchLayout::detailLineHeight();
    return {width, std::max(kBox, column)};
}

void MomentView::paint(QPainter& p, QPointF centre) const
{
    const QSizeF s = size();
    const QRectF bounds(centre - QPointF(s.width() / 2, s.height() / 2), s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintMark(p, moment.mark, QRectF(bounds.x(), bounds.center().y() - kBox / 2, kBox, kBox));

    const double x = bounds.x() + kBox + kGap;
    const double width = std::max(0.0, bounds.right() - x);
    double column = NotchLayout::titleLineHeight();
    if (moment.hasDetail())
        column += kLineGap + NotchLayout::detailLineHeight();
    double y = bounds.center().y() - column / 2;
    const QFontMetricsF title(NotchFont::title(), NotchLayout::measuringDevice());
    p.setFont(NotchFont::title());
    p.setPen(Palette::white());
    p.drawText(QRectF(x, y, width, NotchLayout::titleLineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               title.elidedText(moment.title, Qt::ElideRight, width));
    if (moment.hasDetail()) {
        y += NotchLayout::titleLineHeight() + kLineGap;
        const QFontMetricsF detail(NotchFont::detail(), NotchLayout::measuringDevice());
        p.setFont(NotchFont::detail());
        p.setPen(Palette::grey128());
        p.drawText(QRectF(x, y, width, NotchLayout::detailLineHeight()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   detail.elidedText(*moment.detail, Qt::ElideRight, width));
    }
    p.restore();
}
