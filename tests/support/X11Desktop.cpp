#include "support/X11Desktop.h"

#include <QTest>

namespace testsupport {

std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int currentDesktop()
{
    bool ok = false;
    const int index = xdotool({QStringLiteral("get_desktop")}).value_or(QString()).toInt(&ok);
    return ok ? index : -1;
}

bool showDesktop(int index)
{
    // A busy window manager can let a request pass unanswered: ask again every half second.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!xdotool({QStringLiteral("set_desktop"), QString::number(index)}))
            return false;
        if (QTest::qWaitFor([index] { return currentDesktop() == index; }, 500))
            return true;
    }
    return false;
}

BareDisplay::BareDisplay() : m_previous(qgetenv("DISPLAY"))
{
    // -displayfd: the server picks a free number and writes it once it accepts clients.
    // -noreset: otherwise the server resets each time its last client leaves (every xdotool
    // call before the app has connected), and a client connecting during a reset is turned away.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    if (!m_server.waitForStarted(5000))
        return;
    QByteArray out;
    const bool announced = QTest::qWaitFor([&] {
        m_server.waitForReadyRead(100);
        out += m_server.readAllStandardOutput();
        return out.contains('\n');
    }, 10000);
    bool ok = false;
    if (!announced)
        return;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return;
    m_number = number;
    qputenv("DISPLAY", ":" + QByteArray::number(number));
}

BareDisplay::~BareDisplay()
{
    qputenv("DISPLAY", m_previous);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

} // namespace testsupport
