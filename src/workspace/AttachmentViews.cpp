#include "workspace/AttachmentViews.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "ui/NotchSymbols.h"
#include "workspace/AttachmentThumbnails.h"
#include "workspace/FlowLayout.h"
#include "workspace/QuickLook.h"
#include "workspace/WorkspaceFonts.h"
#include "notes/AttachmentStore.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

QString attachmentPath(const AttachmentStore* store, const NoteAttachment& attachment)
{
    return store ? store->filePath(attachment) : QString();
}

// --- AttachmentTile

AttachmentTile::AttachmentTile(NoteAttachment attachment, QString path, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_path(std::move(path))
{
    setToolTip(PlainText::toolTip(m_attachment.filename));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void AttachmentTile::setOnRemove(std::function<void()> onRemove)
{
    m_onRemove = std::move(onRemove);
    update();
}

void AttachmentTile::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void AttachmentTile::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void AttachmentTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressAt = event->position().toPoint();
    event->accept();
}

void AttachmentTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_pressed = false;
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(m_path)});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void AttachmentTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    event->accept();
    const QRectF remove = removeButtonRect();
    if (m_onRemove && m_hovering && remove.contains(event->position())) {
        const auto onRemove = m_onRemove;
        onRemove();
        return;
    }
    QuickLook::shared().preview({m_path});
}

// --- ImagePreview

ImagePreview::ImagePreview(NoteAttachment attachment, QString path, double maxHeight, QWidget* parent)
    : AttachmentTile(std::move(attachment), std::move(path), parent), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("ImagePreview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    loadThumbnail(m_path, decodePixelSize, this, [this](const QImage& image) { setImage(image); });
}

void ImagePreview::setImage(const QImage& image)
{
    if (image.isNull())
        return;
    m_image = image;
    updateGeometry();
    update();
}

int ImagePreview::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() <= 0)
        return qRound(qMin(placeholderHeight, m_maxHeight));
    const double natural = double(width) * m_image.height() / m_image.width();
    return qMax(1, qRound(qMin(m_maxHeight, qMin(natural, double(m_image.height())))));
}

QSize ImagePreview::sizeHint() const
{
    const int width = m_image.isNull() ? 200 : m_image.width();
    return {width, heightForWidth(qMax(1, width))};
}

QRectF ImagePreview::removeButtonRect() const
{
    if (!m_onRemove)
        return {};
    return QRectF(width() - 6 - 14, 6, 14, 14);
}

void ImagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        painter.fillRect(frame, Palette::grey45());
    } else {
        const QSizeF fitted = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), fitted), m_image);
    }
    painter.restore();
    painter.setPen(QPen(Palette::grey48(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (m_hovering && m_onRemove) {
        const QRectF button = removeButtonRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawEllipse(button);
        NotchSymbols::paint(painter, QStringLiteral("xmark"), button.adjusted(4, 4, -4, -4), Palette::white());
    }
}

// --- AttachmentChip

AttachmentChip::AttachmentChip(NoteAttachment attachment, QString path, QWidget* parent)
    : AttachmentTile(std::move(attachment), std::move(path), parent)
{
    setObjectName(QStringLiteral("AttachmentChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (isPictureType(m_attachment.contentType))
        loadThumbnail(m_path, decodePixelSize, this, [this](const QImage& image) { setThumbnail(image); });
}

void AttachmentChip::setThumbnail(const QImage& image)
{
    m_thumbnail = image;
    update();
}

QSize AttachmentChip::sizeHint() const
{
    const QFontMetricsF metrics(WorkspaceFonts::caption());
    // 4 + icon 22 + 6 + name (+ 6 + button 13) + 8.
    const double fixed = 4 + 22 + 6 + 8 + (m_onRemove ? 6 + 13 : 0);
    const double name = metrics.horizontalAdvance(m_attachment.filename);
    const int width = qMin(maximumWidth, int(std::ceil(fixed + name)));
    return {width, 30};
}

QRectF AttachmentChip::nameRect() const
{
    const double right = width() - 8 - (m_onRemove && m_hovering ? 6 + 13 : 0);
    return QRectF(4 + 22 + 6, 0, qMax(0.0, right - (4 + 22 + 6)), height());
}

QString AttachmentChip::shownName() const
{
    const QFontMetricsF metrics(WorkspaceFonts::caption());
    return metrics.elidedText(m_attachment.filename, Qt::ElideMiddle, nameRect().width());
}

QRectF AttachmentChip::removeButtonRect() const
{
    if (!m_onRemove)
        return {};
    return QRectF(width() - 8 - 13, (height() - 13) / 2.0, 13, 13);
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::grey45());
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);

    const QRectF icon(4, (height() - 22) / 2.0, 22, 22);
    QPainterPath clip;
    clip.addRoundedRect(icon, 4, 4);
    painter.save();
    painter.setClipPath(clip);
    if (!m_thumbnail.isNull()) {
        // Fills the square; the overflow is cropped.
        const QSizeF filled = QSizeF(m_thumbnail.size()).scaled(icon.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(icon.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                          m_thumbnail);
    } else {
        static const QFileIconProvider provider;
        provider.icon(QFileInfo(m_path)).paint(&painter, icon.toRect());
    }
    painter.restore();

    painter.setFont(WorkspaceFonts::caption());
    painter.setPen(Palette::white());
    painter.drawText(nameRect(), Qt::AlignVCenter | Qt::AlignLeft, shownName());

    if (m_hovering && m_onRemove)
        NotchSymbols::paint(painter, QStringLiteral("xmark.circle.fill"), removeButtonRect(), Palette::grey128());
}

// --- AttachmentStrip

AttachmentStrip::AttachmentStrip(const AttachmentStore* store, double previewHeight, QWidget* parent)
    : QWidget(parent), m_store(store), m_previewHeight(previewHeight)
{
    setObjectName(QStringLiteral("AttachmentStrip"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    setVisible(false);
}

QList<ImagePreview*> AttachmentStrip::previews() const
{
    QList<ImagePreview*> result;
    for (const NoteAttachment& attachment : m_attachments)
        if (auto* preview = qobject_cast<ImagePreview*>(m_tiles.value(attachment.id).data()))
            result.append(preview);
    return result;
}

QList<AttachmentChip*> AttachmentStrip::chips() const
{
    QList<AttachmentChip*> result;
    for (const NoteAttachment& attachment : m_attachments)
        if (auto* chip = qobject_cast<AttachmentChip*>(m_tiles.value(attachment.id).data()))
            result.append(chip);
    return result;
}

void AttachmentStrip::setAttachments(const QList<NoteAttachment>& attachments)
{
    m_attachments = attachments;

    // Take every tile out of the layouts; those still listed are put back in order.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    if (m_flow)
        while (QLayoutItem* item = m_flow->takeAt(0))
            delete item;

    QHash<QUuid, QPointer<AttachmentTile>> kept;
    QList<AttachmentTile*> pictures;
    QList<AttachmentTile*> files;
    for (const NoteAttachment& attachment : attachments) {
        const bool picture = isPictureType(attachment.contentType);
        AttachmentTile* tile = m_tiles.value(attachment.id);
        const bool fits = tile && tile->attachment() == attachment &&
                          (picture ? qobject_cast<ImagePreview*>(tile) != nullptr
                                   : qobject_cast<AttachmentChip*>(tile) != nullptr);
        if (!fits) {
            const QString path = attachmentPath(m_store, attachment);
            tile = picture ? static_cast<AttachmentTile*>(new ImagePreview(attachment, path, m_previewHeight, this))
                           : static_cast<AttachmentTile*>(new AttachmentChip(attachment, path, this));
        }
        if (onRemove)
            tile->setOnRemove([this, attachment] {
                if (onRemove)
                    onRemove(attachment);
            });
        else
            tile->setOnRemove({});
        kept.insert(attachment.id, tile);
        (picture ? pictures : files).append(tile);
    }
    // A tile may be the one whose remove button led here: it goes on a later turn.
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
        if (it.value() && kept.value(it.key()) != it.value()) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    m_tiles = kept;

    for (AttachmentTile* tile : pictures) {
        tile->setParent(this);
        m_layout->addWidget(tile);
        tile->show();
    }
    if (!files.isEmpty()) {
        if (!m_flowHost) {
            m_flowHost = new QWidget(this);
            m_flowHost->setObjectName(QStringLiteral("AttachmentFlow"));
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            m_flowHost->setSizePolicy(policy);
            m_flow = new FlowLayout(m_flowHost, 6);
        }
        for (AttachmentTile* tile : files) {
            tile->setParent(m_flowHost);
            m_flow->addWidget(tile);
            tile->show();
        }
        m_layout->addWidget(m_flowHost);
        m_flowHost->show();
    } else if (m_flowHost) {
        m_flowHost->deleteLater();
        m_flowHost = nullptr;
        m_flow = nullptr;
    }
    setVisible(!attachments.isEmpty());
    updateGeometry();
}

// --- chooseAttachmentFiles

QWidget* chooseAttachmentFiles(QWidget* parent, std::function<void(const QStringList&)> completion)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose files to keep with the note."));
    dialog->setObjectName(QStringLiteral("AttachmentChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Attach"));
    auto done = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, completion = std::move(completion)](int result) {
                         if (*done)
                             return;
                         *done = true;
                         QStringList paths;
                         if (result == QDialog::Accepted)
                             for (const QString& path : dialog->selectedFiles())
                                 if (QFileInfo(path).isFile())
                                     paths.append(path);
                         if (completion)
                             completion(paths);
                     });
    dialog->open();
    return dialog;
}

#include "moc_AttachmentViews.cpp"
