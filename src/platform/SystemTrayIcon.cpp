#include "platform/SystemTrayIcon.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace platform {

SystemTrayIcon::SystemTrayIcon() : m_icon(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (!onClick)
                             return;
                         switch (reason) {
                         case QSystemTrayIcon::Trigger: onClick(Click::Left); break;
                         case QSystemTrayIcon::Context: onClick(Click::Right); break;
                         case QSystemTrayIcon::MiddleClick: onClick(Click::Middle); break;
                         case QSystemTrayIcon::DoubleClick: onClick(Click::Double); break;
                         case QSystemTrayIcon::Unknown: break;
                         }
                     });
}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::setVisible(bool visible)
{
    m_icon->setVisible(visible);
}

bool SystemTrayIcon::isVisible() const
{
    return m_icon->isVisible();
}

void SystemTrayIcon::setImage(const QImage& image)
{
    m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
}

void SystemTrayIcon::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void SystemTrayIcon::setMenu(QMenu* menu)
{
    m_icon->setContextMenu(menu);
}

QRect SystemTrayIcon::geometry() const
{
    return m_icon->geometry();
}

} // namespace platform
