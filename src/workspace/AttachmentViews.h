#pragma once

// The files kept with a note or with the composer's draft: pictures as wide previews,
// other files as small chips that wrap into rows. A click shows the file in the preview
// window, a drag takes the file out of the panel, and where the owner allows it a button
// shown on hover removes it. Pictures are decoded off the GUI thread.

#include "notes/NoteRecords.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class AttachmentStore;
class FlowLayout;
class QVBoxLayout;

// Pressing, clicking and dragging out a file, shared by previews and chips.
class AttachmentTile : public QWidget {
    Q_OBJECT
public:
    AttachmentTile(NoteAttachment attachment, QString path, QWidget* parent = nullptr);

    const NoteAttachment& attachment() const { return m_attachment; }
    const QString& path() const { return m_path; }
    bool isHovering() const { return m_hovering; }
    // Shown on hover; none: no remove button.
    void setOnRemove(std::function<void()> onRemove);
    bool canRemove() const { return bool(m_onRemove); }
    // The area of the remove button (widget coordinates), empty when there is none.
    virtual QRectF removeButtonRect() const = 0;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    NoteAttachment m_attachment;
    QString m_path;
    std::function<void()> m_onRemove;
    bool m_hovering = false;

private:
    QPoint m_pressAt;
    bool m_pressed = false;
};

// A picture as wide as its strip, at most maxHeight high.
class ImagePreview : public AttachmentTile {
    Q_OBJECT
public:
    ImagePreview(NoteAttachment attachment, QString path, double maxHeight, QWidget* parent = nullptr);

    static constexpr int decodePixelSize = 1200;
    static constexpr double placeholderHeight = 80;

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    double maxHeight() const { return m_maxHeight; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QRectF removeButtonRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_maxHeight;
    QImage m_image;
};

// A file as a capsule: its icon or thumbnail, its name, at most 180 wide.
class AttachmentChip : public AttachmentTile {
    Q_OBJECT
public:
    AttachmentChip(NoteAttachment attachment, QString path, QWidget* parent = nullptr);

    static constexpr int decodePixelSize = 88;
    static constexpr int maximumWidth = 180;

    const QImage& thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage& image);
    QSize sizeHint() const override;
    QRectF removeButtonRect() const override;
    // The name as drawn (shortened in the middle when it does not fit).
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF nameRect() const;
    QImage m_thumbnail;
};

class AttachmentStrip : public QWidget {
    Q_OBJECT
public:
    AttachmentStrip(const AttachmentStore* store, double previewHeight, QWidget* parent = nullptr);

    // Remove buttons call this; none: no remove buttons anywhere in the strip.
    std::function<void(const NoteAttachment&)> onRemove;

    // Shows the attachments; tiles of attachments already shown are kept (with their
    // decoded pictures). An empty list hides the strip, so it takes no space.
    void setAttachments(const QList<NoteAttachment>& attachments);
    const QList<NoteAttachment>& attachments() const { return m_attachments; }

    QList<ImagePreview*> previews() const;
    QList<AttachmentChip*> chips() const;
    bool hasFlow() const { return m_flowHost != nullptr; }

private:
    const AttachmentStore* m_store;
    double m_previewHeight;
    QList<NoteAttachment> m_attachments;
    QVBoxLayout* m_layout;
    QWidget* m_flowHost = nullptr;
    FlowLayout* m_flow = nullptr;
    QHash<QUuid, QPointer<AttachmentTile>> m_tiles;
};

// The path of an attachment's file below the attachment folder.
QString attachmentPath(const AttachmentStore* store, const NoteAttachment& attachment);

// A file chooser for several files (no folders) with the message "Choose files to keep
// with the note.", not modal; completion gets the chosen paths, or an empty list when
// the chooser closes any other way, exactly once.
QWidget* chooseAttachmentFiles(QWidget* parent, std::function<void(const QStringList&)> completion);
