#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Launch at login of the main application.
class Autostart {
public:
    virtual ~Autostart() = default;
    // Whether the app is registered to start at login.
    virtual bool isEnabled() const = 0;
    // Registers or unregisters; none on success, else an error code for the log ("posix_13").
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

// An XDG autostart entry, $XDG_CONFIG_HOME/autostart/com.orvale.tallyvane.desktop, that
// runs `executable`. Enabled means the file exists and is not marked Hidden=true.
class XdgAutostart final : public Autostart {
public:
    explicit XdgAutostart(QString executable, QString entryPath = {});
    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;
    const QString& entryPath() const { return m_entryPath; }

private:
    QString m_executable;
    QString m_entryPath;
};

} // namespace platform
