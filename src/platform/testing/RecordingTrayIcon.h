#pragma once

#include "platform/TrayIcon.h"

namespace platform {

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
