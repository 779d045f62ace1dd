#include "ui/ProviderGlyphView.h"

#include <QFile>
#include <QImage>
#include <QPainter>

QPainterPath GlyphShape::path(const QRectF& rect) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    auto map = [&rect](const QPointF& p) {
        return QPointF(rect.left() + p.x() * rect.width(), rect.top() + p.y() * rect.height());
    };
    for (const QPolygonF& polygon : outline) {
        if (polygon.isEmpty())
            continue;
        path.moveTo(map(polygon.first()));
        for (qsizetype i = 1; i < polygon.size(); ++i)
            path.lineTo(map(polygon.at(i)));
        path.closeSubpath();
    }
    return path;
}

QString glyphImagePath(ProviderGlyph glyph)
{
    const QString path = QStringLiteral(":/usage/glyph-") + rawValue(glyph) + QStringLiteral(".png");
    return QFile::exists(path) ? path : QString();
}

void paintProviderGlyph(QPainter& painter, const QRectF& square, ProviderGlyph glyph, const QColor& colour)
{
    const double scale = glyphScale(glyph);
    const QSizeF size = square.size() * scale;
    const QRectF target(square.center() - QPointF(size.width() / 2, size.height() / 2), size);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QString imagePath = glyphImagePath(glyph);
    if (!imagePath.isEmpty()) {
        // A template image: its alpha, tinted with the colour, fitted keeping its aspect ratio.
        QImage image(imagePath);
        QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        const QRectF place(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.drawImage(0, 0, image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
        tint.end();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(place, tinted);
    } else {
        painter.fillPath(glyphOutline(glyph).path(target), colour);
    }
    painter.restore();
}

ProviderGlyphView::ProviderGlyphView(ProviderGlyph glyph, int size, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProviderGlyphView::setGlyphSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    updateGeometry();
    update();
}

void ProviderGlyphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintProviderGlyph(painter, QRectF(QPointF(0, 0), QSizeF(m_size, m_size)), m_glyph,
                       palette().color(foregroundRole()));
}

#include "moc_ProviderGlyphView.cpp"
