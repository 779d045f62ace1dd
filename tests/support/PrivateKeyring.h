#pragma once

#include "platform/SecretServiceKeychain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gio/gio.h>

#include <csignal>
#include <sys/prctl.h>

namespace tvtest {

// A private session bus with its own gnome-keyring (secrets only, a login keyring made
// and unlocked with a test password) in a temporary home, started once per test process.
// The user's own bus and keyring are never touched: the process switches to the private
// bus before anything here talks to D-Bus. Both children die with the test process.
class PrivateKeyring {
public:
    static PrivateKeyring& instance()
    {
        static auto* keyring = new PrivateKeyring;   // left running until the process exits
        return *keyring;
    }
    bool ready() const { return m_ready; }
    const QString& why() const { return m_why; }

private:
    PrivateKeyring()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            m_why = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_bus.setProcessEnvironment(environment);
        m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(5000)) {
            m_why = QStringLiteral("the private session bus did not start");
            return;
        }
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));

        m_daemon.setProcessEnvironment(environment);
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted(5000)) {
            m_why = QStringLiteral("gnome-keyring-daemon did not start");
            return;
        }
        m_daemon.write("tallyvane-test");
        m_daemon.waitForBytesWritten(2000);   // no event loop runs here to flush it
        m_daemon.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 8000) {
            if (nameHasOwner(address, "org.freedesktop.secrets") && platform::SecretServiceKeychain::isReachable()) {
                m_ready = true;
                return;
            }
            QThread::msleep(50);
        }
        m_why = QStringLiteral("the private keyring did not appear on the bus");
    }

    static bool nameHasOwner(const QByteArray& address, const char* name)
    {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_daemon;
    bool m_ready = false;
    QString m_why;
};

} // namespace tvtest
