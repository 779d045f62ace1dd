#pragma once

// Draws a provider's mark: the bundled template image named "glyph-<raw value>"
// when there is one, otherwise the mark's outline, filled in the foreground colour.

#include "usage/UsageModel.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QWidget>

class QPainter;

// A shape made of polygons in unit space (x 0..1 left to right, y 0..1 top to bottom).
struct GlyphShape {
    QList<QPolygonF> outline;

    // The outline mapped onto rect, every polygon closed, even-odd filled.
    // Empty polygons add nothing.
    QPainterPath path(const QRectF& rect) const;
};

// The factor a mark is scaled by about its centre.
double glyphScale(ProviderGlyph glyph);
// The mark drawn when no image exists.
GlyphShape glyphOutline(ProviderGlyph glyph);
// The resource path of a bundled image for the mark, or empty when none is bundled.
QString glyphImagePath(ProviderGlyph glyph);

// Paints the mark into the square, scaled about its centre, in colour.
void paintProviderGlyph(QPainter& painter, const QRectF& square, ProviderGlyph glyph, const QColor& colour);

// A widget size points square showing a mark in its palette's window-text colour.
class ProviderGlyphView : public QWidget {
    Q_OBJECT
public:
    explicit ProviderGlyphView(ProviderGlyph glyph = ProviderGlyph::Claude, int size = 13, QWidget* parent = nullptr);

    ProviderGlyph glyph() const { return m_glyph; }
    int glyphSize() const { return m_size; }
    void setGlyphSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderGlyph m_glyph;
    int m_size;
};
