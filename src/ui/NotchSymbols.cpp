#include "ui/NotchSymbols.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

static void initNotchSymbols()
{
    // Resources of a static library are registered by hand, outside any namespace.
    Q_INIT_RESOURCE(notch_symbols);
}

namespace NotchSymbols {
namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/notch/symbols/") + name + QStringLiteral(".svg");
}

QSvgRenderer* renderer(const QString& name)
{
    static bool initialised = (initNotchSymbols(), true);
    Q_UNUSED(initialised);
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::shared_ptr<QSvgRenderer> svg;
        if (QFile::exists(resourcePath(name)))
            svg = std::make_shared<QSvgRenderer>(resourcePath(name));
        it = cache.insert(name, svg && svg->isValid() ? svg : nullptr);
    }
    return it->get();
}

} // namespace

bool has(const QString& name)
{
    return renderer(name) != nullptr;
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    QSvgRenderer* svg = renderer(name);
    if (!svg) {
        painter.save();
        painter.setPen(QPen(color, rect.width() / 12));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect.adjusted(rect.width() / 8, rect.height() / 8, -rect.width() / 8, -rect.height() / 8));
        painter.restore();
        return;
    }
    // Rendered into a tinted layer at the device's pixel density.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12()) * ratio;
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))), std::max(1, int(std::ceil(rect.height() * scale))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(layer.rect(), color);
    }
    painter.drawImage(rect, layer);
}

} // namespace NotchSymbols
