#include "ui/NotchLayout.h"

#include "ui/NotchFont.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace NotchLayout {

QPaintDevice* measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);  // 96 dpi
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

double lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font, measuringDevice());
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double labelLineHeight()
{
    static const double value = lineHeight(NotchFont::label());
    return value;
}

double titleLineHeight()
{
    static const double value = lineHeight(NotchFont::title());
    return value;
}

double detailLineHeight()
{
    static const double value = lineHeight(detailFont());
    return value;
}

const QFont& detailFont()
{
    return NotchFont::detail();
}

double detailPixelSize()
{
    const QFont& font = detailFont();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

double readableScale()
{
    return std::min(1.0, readableDetailSize / detailPixelSize());
}

double threadRowHeight()
{
    return detailLineHeight();
}

double notesRowHeight()
{
    static const double value = detailLineHeight() + k(12.8);
    return value;
}

double dropRowHeight()
{
    static const double value = 2 * detailLineHeight() + k(4);
    return value;
}

double windowRowHeight()
{
    return 2 * detailLineHeight() + k(6.72) + k(4.2) + k(7.12);
}

double blockTextHeight(const QString& text)
{
    return textHeight(text, blockTextWidth);
}

double textHeight(const QString& text, double width)
{
    const double line = detailLineHeight();
    if (text.isEmpty())
        return line;
    const QFontMetricsF metrics(detailFont(), measuringDevice());
    const QRectF bounds = metrics.boundingRect(
        QRectF(0, 0, width, std::numeric_limits<int>::max() / 4.0), Qt::TextWordWrap, text);
    const double lines = std::ceil(bounds.height() / line);
    return line * std::max(1.0, lines);
}

CardMetrics dropCardMetrics(int n)
{
    const double line = detailLineHeight();
    double y = std::max(titleLineHeight(), titleMinimum) + cardInset + gapAfterTitle + line;
    const int shown = std::clamp(n, 0, 6);
    const int entries = n >= 7 ? shown + 1 : shown;
    CardMetrics metrics;
    if (entries > 0) {
        y += sectionGap;
        for (int i = 0; i < entries; ++i) {
            if (i < shown) {
                metrics.rows.append(QRectF(cardInset, y, contentWidth, dropRowHeight()));
                y += dropRowHeight();
            } else {
                y += line;
            }
            if (i < entries - 1)
                y += rowGap;
        }
    }
    metrics.height = y + cardInset;
    return metrics;
}

double maxCardHeight()
{
    static const double value = [] {
        double usage = std::max(titleLineHeight(), titleMinimum) + cardInset;
        usage += 4 * windowRowHeight() + gapAfterTitle + 3 * windowGap;
        usage += sectionGap + notesRowHeight() + windowGap;
        usage += 3 * (threadRowHeight() + rowGap) + threadRowHeight();
        usage += cardInset;
        return std::max(usage, dropCardMetrics(7).height);
    }();
    return value;
}

double leadingInset(NotchEdge edge)
{
    return edge.isSide() ? k(27.8) : k(23.92);
}

double trailingInset(NotchEdge edge)
{
    return edge.isSide() ? k(20.04) : k(23.92);
}

double cellLength(NotchEdge edge)
{
    return edge.isSide() ? labelLineHeight() + sideCellBase : ringFrame;
}

double cellPitch(NotchEdge edge)
{
    return cellLength(edge) + ringSpacing;
}

double stripDepth(NotchEdge edge)
{
    return edge.isSide() ? k(74.4) : labelLineHeight() + sideCellBase + k(27.6);
}

double cardMargin(NotchEdge edge, double cardHeight)
{
    if (!edge.isSide())
        return cardWidth / 2 + k(19.8);
    return std::max(cardHeight / 2 + k(19.8), k(76));
}

double cardReach(NotchEdge edge, double cardHeight)
{
    if (edge.isSide())
        return cardWidth + tailDepth + cardGap;
    return cardHeight + tailDepth + cardGap;
}

} // namespace NotchLayout
