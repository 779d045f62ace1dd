#include "usage/BackgroundSignIn.h"

#include "core/Log.h"
#include "platform/Timers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

BackgroundSignIn::BackgroundSignIn(platform::TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers)
{
}

BackgroundSignIn::~BackgroundSignIn()
{
    cancel();
}

bool BackgroundSignIn::start(const QString& executable, const QStringList& arguments,
                             const QMap<QString, QString>& environment, std::function<void(const QString&)> onURL,
                             std::function<void(const Outcome&)> onFinish)
{
    cancel();

    auto* child = new QProcess(this);
    child->setProgram(executable);
    child->setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    // The login must not reuse a token handed to this program.
    env.remove(QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN"));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);

    m_output.clear();
    m_decoder.resetState();
    m_reportedURL = false;
    m_onURL = std::move(onURL);
    m_onFinish = std::move(onFinish);

    connect(child, &QProcess::readyReadStandardOutput, this, [this, child] { readOutput(child); });
    connect(child, &QProcess::finished, this, [this, child](int exitCode, QProcess::ExitStatus) {
        // On a crash Qt reports the signal number as the exit code.
        childFinished(child, exitCode);
    });

    // The input pipe stays open, never written, while the child runs.
    child->start(QIODevice::ReadWrite);
    if (!child->waitForStarted(10'000)) {
        const QString code = child->error() == QProcess::FailedToStart ? QStringLiteral("process_failed_to_start")
                                                                         : QStringLiteral("operation_failed");
        qCCritical(Log::usage(), "background sign-in could not start: %s", qPrintable(code));
        child->disconnect(this);
        child->deleteLater();
        m_onURL = nullptr;
        m_onFinish = nullptr;
        return false;
    }
    m_process = child;
    m_timeout = m_timers.singleShot(kTimeLimit, [this, child] { timeLimitReached(child); });
    return true;
}

void BackgroundSignIn::cancel()
{
    m_timeout.reset();
    if (m_process) {
        QProcess* child = m_process;
        m_process = nullptr;
        child->disconnect(this);
        if (child->state() != QProcess::NotRunning) {
            child->kill();
            // Reap it in the background; nothing reports on it any more.
            connect(child, &QProcess::finished, child, &QObject::deleteLater);
        } else {
            child->deleteLater();
        }
    }
    m_onURL = nullptr;
    m_onFinish = nullptr;
}

void BackgroundSignIn::readOutput(QProcess* child)
{
    const QByteArray bytes = child->readAllStandardOutput();
    if (child != m_process)
        return;
    const QString text = m_decoder.decode(bytes);
    if (text.isEmpty())
        return;
    m_output += text;
    if (m_output.size() > kOutputLimit)
        m_output = m_output.right(kOutputLimit);
    if (m_reportedURL)
        return;
    static const QRegularExpression kAddress(QStringLiteral("https://[^\\s\"'<>]+"));
    const QRegularExpressionMatch match = kAddress.match(m_output);
    if (!match.hasMatch())
        return;
    const QUrl url(match.captured(0), QUrl::StrictMode);
    if (!url.isValid())
        return;
    m_reportedURL = true;
    if (m_onURL)
        m_onURL(match.captured(0));
}

void BackgroundSignIn::childFinished(QProcess* child, int status)
{
    if (child != m_process)
        return;
    // Output still buffered when the child ended counts towards the outcome.
    if (child->bytesAvailable() > 0)
        readOutput(child);
    if (child != m_process)
        return;
    m_timeout.reset();
    auto onFinish = std::move(m_onFinish);
    dropProcess();
    if (onFinish)
        onFinish(outcome(status, m_output));
}

void BackgroundSignIn::timeLimitReached(QProcess* child)
{
    if (child != m_process || child->state() == QProcess::NotRunning)
        return;
    m_timeout.reset();
    auto onFinish = std::move(m_onFinish);
    m_process = nullptr;
    child->disconnect(this);
    child->kill();
    connect(child, &QProcess::finished, child, &QObject::deleteLater);
    m_onURL = nullptr;
    if (onFinish)
        onFinish(Outcome::timedOut());
}

void BackgroundSignIn::dropProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_onURL = nullptr;
    m_onFinish = nullptr;
}

BackgroundSignIn::Outcome BackgroundSignIn::outcome(int status, const QString& output)
{
    if (status == 0)
        return Outcome::signedIn();
    static const QRegularExpression kLineBreaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = output.split(kLineBreaks, Qt::SkipEmptyParts);
    QString text;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString trimmed = *it;
        while (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char(' ') || trimmed.front() == QLatin1Char('\t')))
            trimmed.remove(0, 1);
        if (!trimmed.isEmpty()) {
            text = *it;
            break;
        }
    }
    if (text.isEmpty())
        text = QStringLiteral("exited with ") + QString::number(status);
    return Outcome::failed(text.left(160));
}

#include "moc_BackgroundSignIn.cpp"
