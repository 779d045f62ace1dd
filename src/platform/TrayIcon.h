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

} // namespace platform
