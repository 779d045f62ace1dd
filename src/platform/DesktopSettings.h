#pragma once

// What the desktop asks of every application's look: whether motion should be
// reduced. With it on, animations become none and looping motions stop; changes
// of state still show. Views take the settings through their constructors and
// follow a change while they run.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace platform {

class DesktopSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool reduceMotion() const = 0;

Q_SIGNALS:
    // Sent only when the answer changes.
    void reduceMotionChanged(bool on);
};

// The reduced-motion answer from the desktop's own files under configHome: GTK's
// settings.ini (gtk-4.0, then gtk-3.0; gtk-enable-animations false or 0 turns
// motion off), else KDE's kdeglobals (an AnimationDurationFactor of 0 or less
// turns it off). A file that is missing, unreadable or silent on the key passes
// the question on; when none answers, motion is allowed.
bool readReduceMotion(const QString& configHome);

// The files readReduceMotion consults, in the order it consults them.
QStringList desktopSettingsFiles(const QString& configHome);

// The Linux desktop's settings: read from the files at once and again whenever
// one of them, or a folder that holds one, changes (editors and settings daemons
// replace the files rather than write into them).
class XdgDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    explicit XdgDesktopSettings(QString configHome, QObject* parent = nullptr);

    bool reduceMotion() const override { return m_reduceMotion; }

private:
    void watch();
    void reread();

    QString m_configHome;
    QFileSystemWatcher m_watcher;
    bool m_reduceMotion = false;
};

} // namespace platform
