#include "shelf/ShelfChip.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "core/TextFormats.h"
#include "workspace/AttachmentThumbnails.h"
#include "workspace/QuickLook.h"
#include "workspace/WorkspaceFonts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>

namespace {

constexpr int kTitleLines = 2;
constexpr int kSpacing = 6;
constexpr int kThumbnailPixels = 256;

int titleHeight()
{
    return QFontMetrics(WorkspaceFonts::caption()).lineSpacing() * kTitleLines;
}

} // namespace

ShelfChip::ShelfChip(const ShelfStore::Item& item, QString path, QWidget* parent)
    : QWidget(parent), m_item(item), m_path(std::move(path))
{
    setAttribute(Qt::WA_Hover);
    setToolTip(PlainText::toolTip(m_item.filename + QStringLiteral(" \u2014 click to preview, right-click to file")));
    setFixedSize(sizeHint());
    if (m_item.kind == ShelfStore::Item::Kind::image) {
        loadThumbnail(m_path, kThumbnailPixels, this, [this](const QImage& image) {
            m_thumbnail = image;
            update();
            Q_EMIT thumbnailLoaded();
        });
    }
}

QString ShelfChip::title() const
{
    if (m_item.kind != ShelfStore::Item::Kind::text)
        return m_item.filename;
    const QString title = shortTitle(m_item.text.value_or(QString()));
    return title.isEmpty() ? QStringLiteral("Text") : title;
}

QSize ShelfChip::sizeHint() const
{
    return QSize(boxWidth + 2 * padding, padding + boxHeight + kSpacing + titleHeight() + padding);
}

QRectF ShelfChip::boxRect() const
{
    return QRectF(padding, padding, boxWidth, boxHeight);
}

QRectF ShelfChip::titleRect() const
{
    return QRectF(padding, padding + boxHeight + kSpacing, boxWidth, titleHeight());
}

void ShelfChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QColor hover = Palette::white();
        hover.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

    const QRectF box = boxRect();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.save();
    p.setClipPath(clip);
    p.fillRect(box, Palette::grey45());
    switch (m_item.kind) {
    case ShelfStore::Item::Kind::file: {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(m_path));
        const QRectF target(box.center() - QPointF(20, 20), QSizeF(40, 40));
        icon.paint(&p, target.toRect());
        break;
    }
    case ShelfStore::Item::Kind::image:
        if (!m_thumbnail.isNull()) {
            // Fills the box, cropped by the clip.
            const QSizeF size = QSizeF(m_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_thumbnail);
        }
        break;
    case ShelfStore::Item::Kind::text: {
        QFont font = WorkspaceFonts::systemFont(9);
        p.setFont(font);
        p.setPen(Palette::white());
        const QRectF inner = box.adjusted(6, 6, -6, -6);
        const int lines = 5;
        const QFontMetricsF metrics(font);
        const QRectF area(inner.topLeft(), QSizeF(inner.width(), std::min(inner.height(), metrics.lineSpacing() * lines)));
        p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_item.text.value_or(QString()));
        break;
    }
    }
    p.restore();
    p.setPen(QPen(Palette::grey48(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    p.setFont(WorkspaceFonts::caption());
    p.setPen(Palette::grey128());
    const QRectF titleBox = titleRect();
    const QStringList lines = titleLines();
    const double lineHeight = QFontMetricsF(WorkspaceFonts::caption()).lineSpacing();
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(titleBox.left(), titleBox.top() + i * lineHeight, titleBox.width(), lineHeight),
                   Qt::AlignHCenter | Qt::AlignTop, lines.at(i));
}

QStringList ShelfChip::titleLines() const
{
    // At most two lines, broken at words where it can, the second elided.
    const QFontMetricsF metrics(WorkspaceFonts::caption());
    QTextLayout layout(title(), WorkspaceFonts::caption());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(boxWidth);
        if (lines.size() == kTitleLines - 1) {
            lines.append(metrics.elidedText(title().mid(line.textStart()), Qt::ElideRight, boxWidth));
            break;
        }
        lines.append(title().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void ShelfChip::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void ShelfChip::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void ShelfChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressAt = event->position().toPoint();
}

void ShelfChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Dragged out: the item's file.
    m_pressed = false;
    std::unique_ptr<QMimeData> mime = dragData();
    if (runDrag) {
        runDrag(std::move(mime));
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction);
}

std::unique_ptr<QMimeData> ShelfChip::dragData() const
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(m_path)});
    return mime;
}

void ShelfChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (onPreview)
        onPreview(m_path);
    else
        QuickLook::shared().preview({m_path});
}

void ShelfChip::contextMenuEvent(QContextMenuEvent* event)
{
    if (onMenu)
        onMenu(event->globalPos());
}

#include "moc_ShelfChip.cpp"
