#include "workspace/QuickLook.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "workspace/AttachmentThumbnails.h"
#include "workspace/WorkspaceFonts.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

class PreviewWindow : public QWidget {
public:
    PreviewWindow()
        : QWidget(nullptr, Qt::Window)
    {
        setObjectName(QStringLiteral("QuickLookWindow"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        resize(640, 480);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        m_picture = new QLabel(this);
        m_picture->setObjectName(QStringLiteral("picture"));
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setMinimumSize(1, 1);
        m_text = new QPlainTextEdit(this);
        m_text->setObjectName(QStringLiteral("text"));
        m_text->setReadOnly(true);
        m_text->setFont(WorkspaceFonts::mono());
        m_message = new QLabel(this);
        PlainText::keepPlain(*m_message);
        m_message->setObjectName(QStringLiteral("message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_open = new QPushButton(QStringLiteral("Open with default application"), this);
        m_open->setObjectName(QStringLiteral("openExternally"));
        layout->addWidget(m_picture, 1);
        layout->addWidget(m_text, 1);
        layout->addWidget(m_message, 1);
        layout->addWidget(m_open, 0, Qt::AlignCenter);
        connect(m_open, &QPushButton::clicked, this, [this] {
            QuickLook& look = QuickLook::shared();
            const QUrl url = QUrl::fromLocalFile(m_path);
            if (look.openExternally)
                look.openExternally(url);
            else
                QDesktopServices::openUrl(url);
        });
    }

    void showFile(const QString& path)
    {
        m_path = path;
        const QFileInfo info(path);
        setWindowTitle(info.fileName());
        m_picture->clear();
        m_text->clear();
        m_picture->hide();
        m_text->hide();
        m_message->hide();
        switch (QuickLook::kindOf(path)) {
        case QuickLook::Kind::picture:
            m_picture->show();
            m_picture->setText(QStringLiteral("…"));
            loadThumbnail(path, QuickLook::picturePixelSize, this, [this, path](const QImage& image) {
                if (path != m_path)
                    return;
                if (image.isNull()) {
                    m_picture->hide();
                    m_message->setText(QStringLiteral("This picture cannot be shown here."));
                    m_message->show();
                    return;
                }
                const QSize room = m_picture->size().expandedTo(QSize(64, 64));
                m_picture->setPixmap(QPixmap::fromImage(image.size().boundedTo(room) == image.size()
                                                            ? image
                                                            : image.scaled(room, Qt::KeepAspectRatio,
                                                                           Qt::SmoothTransformation)));
            });
            break;
        case QuickLook::Kind::text: {
            QFile file(path);
            if (info.isFile() && file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.read(QuickLook::textPreviewLimit);
                QStringDecoder decoder(QStringDecoder::Utf8);
                m_text->setPlainText(decoder.decode(bytes));
                m_text->show();
            } else {
                m_message->setText(QStringLiteral("This file cannot be read."));
                m_message->show();
            }
            break;
        }
        case QuickLook::Kind::other:
            m_message->setText(info.fileName() + QStringLiteral("\nNo preview for this kind of file."));
            m_message->show();
            break;
        }
    }

private:
    QString m_path;
    QLabel* m_picture;
    QPlainTextEdit* m_text;
    QLabel* m_message;
    QPushButton* m_open;
};

} // namespace

QuickLook& QuickLook::shared()
{
    static QuickLook instance;
    return instance;
}

QuickLook::Kind QuickLook::kindOf(const QString& path)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    if (isPictureType(type.name()))
        return Kind::picture;
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::other;
}

void QuickLook::preview(const QStringList& paths)
{
    m_paths = paths;
    if (paths.isEmpty())
        return;
    if (!m_window)
        m_window = new PreviewWindow();
    static_cast<PreviewWindow*>(m_window.data())->showFile(paths.first());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
