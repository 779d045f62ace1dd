#pragma once

// The app's icon in the desktop's system tray (StatusNotifierItem where the
// desktop offers a watcher, else the XEmbed tray), with a recording double.

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;

namespace platform {

class TrayIcon {
public:
    enum class Click { Left, Right, Middle, Double };

    virtual ~TrayIcon() = default;

    // A tray host runs on the desktop (the icon can show).
    virtual bool isAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu the host opens on a click; null: clicks reach onClick.
    virtual void setMenu(QMenu* menu) = 0;
    // The icon's rectangle in screen coordinates; empty when the host does not say.
    virtual QRect geometry() const = 0;

    // A click on the icon while it has no menu.
    std::function<void(Click)> onClick;
};

// Records what the app shows and lets a test click.
class RecordingTrayIcon : public TrayIcon {
public:
    bool isAvailable() const override { return available; }
    void setVisible(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }
    void setImage(const QImage& image) override
    {
        lastImage = image;
        ++imageCount;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(QMenu* value) override { menu = value; }
    QRect geometry() const override { return rect; }

    void click(Click click = Click::Left)
    {
        if (onClick)
            onClick(click);
    }

    bool available = true;
    QRect rect;
    QImage lastImage;
    int imageCount = 0;
    QString toolTip;
    QMenu* menu = nullptr;

private:
    bool m_visible = false;
};

} // namespace platform
