#include "platform/Tmux.h"

#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A socket file of our own user.
bool isOwnSocket(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    return ::lstat(name.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// The folder tmux keeps its sockets in for our user: $TMUX_TMPDIR, else /tmp.
QString socketFolder()
{
    QString base = qEnvironmentVariable("TMUX_TMPDIR");
    if (base.isEmpty() || !base.startsWith(QLatin1Char('/')))
        base = QStringLiteral("/tmp");
    return base + QStringLiteral("/tmux-") + QString::number(::getuid());
}

} // namespace

struct LinuxTmuxPanes::Chain {
    qint32 serverPID = 0;
    QString pty;
    QString text;
    bool submit = false;
    Completion done;
    QString program;
    QStringList sockets;
    QString socket;
    QString pane;
    QString buffer;
    bool finished = false;
};

LinuxTmuxPanes::LinuxTmuxPanes(QObject* parent) : QObject(parent) {}

LinuxTmuxPanes::~LinuxTmuxPanes() = default;

QStringList LinuxTmuxPanes::socketCandidates(qint32 serverPID)
{
    QStringList candidates;
    const auto add = [&candidates](const QString& path) {
        if (!path.isEmpty() && !candidates.contains(path) && isOwnSocket(path))
            candidates.append(path);
    };
    // The socket the server listens on is among the unix sockets it holds.
    for (const QString& path : proc::unixSocketPaths(pid_t(serverPID)))
        add(path);
    // Its command line names it (-S path, or -L name under the socket folder).
    if (const std::optional<QStringList> args = proc::arguments(pid_t(serverPID))) {
        for (qsizetype i = 1; i + 1 < args->size(); ++i) {
            if (args->at(i) == QLatin1String("-S"))
                add(QDir::cleanPath(args->at(i + 1)));
            else if (args->at(i) == QLatin1String("-L") && !args->at(i + 1).contains(QLatin1Char('/')))
                add(socketFolder() + QLatin1Char('/') + args->at(i + 1));
        }
    }
    add(socketFolder() + QStringLiteral("/default"));
    return candidates;
}

QStringList LinuxTmuxPanes::arguments(const QString& socket, const QStringList& command)
{
    return QStringList{QStringLiteral("-S"), socket} + command;
}

void LinuxTmuxPanes::paste(qint32 serverPID, quint32 pty, const QString& text, bool submit, Completion done)
{
    auto chain = std::make_shared<Chain>();
    chain->serverPID = serverPID;
    chain->pty = QStringLiteral("/dev/pts/") + QString::number(pty);
    chain->text = text;
    chain->submit = submit;
    chain->done = std::move(done);
    // The server's own program speaks its protocol; another tmux on PATH may not.
    const std::optional<QString> exe = proc::executablePath(pid_t(serverPID));
    if (exe && QFileInfo(*exe).fileName() == QLatin1String("tmux") && QFileInfo(*exe).isExecutable())
        chain->program = *exe;
    else
        chain->program = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    const std::optional<uid_t> owner = proc::ownerOf(pid_t(serverPID));
    if (serverPID > 0 && owner && *owner == ::getuid())
        chain->sockets = socketCandidates(serverPID);
    if (chain->program.isEmpty() || chain->sockets.isEmpty() || text.isEmpty()) {
        // Asynchronous like every other answer.
        QTimer::singleShot(0, this, [this, chain] { finish(chain, Outcome::unreachable); });
        return;
    }
    findPane(chain);
}

void LinuxTmuxPanes::run(const std::shared_ptr<Chain>& chain, const QStringList& command, const QByteArray& input,
                         std::function<void(bool, const QByteArray&)> next)
{
    auto* process = new QProcess(this);
    auto* timeout = new QTimer(process);
    timeout->setSingleShot(true);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TMUX")); // the socket is named; ours, if any, is not meant
    process->setProcessEnvironment(environment);
    process->setProgram(chain->program);
    process->setArguments(arguments(chain->socket, command));
    process->setStandardInputFile(input.isNull() ? QProcess::nullDevice() : QString());
    auto answered = std::make_shared<bool>(false);
    const auto answer = [process, answered, next](bool ok) {
        if (*answered)
            return;
        *answered = true;
        const QByteArray out = ok ? process->readAllStandardOutput() : QByteArray();
        process->deleteLater();
        next(ok, out);
    };
    connect(process, &QProcess::finished, this, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(false);
    });
    connect(timeout, &QTimer::timeout, this, [process, answer] {
        process->kill();
        answer(false);
    });
    timeout->start(commandTimeoutMs);
    process->start();
    if (!input.isNull()) {
        process->write(input);
        process->closeWriteChannel();
    }
}

void LinuxTmuxPanes::findPane(const std::shared_ptr<Chain>& chain)
{
    if (chain->sockets.isEmpty()) {
        finish(chain, Outcome::unreachable);
        return;
    }
    chain->socket = chain->sockets.takeFirst();
    const QStringList command{QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                              QStringLiteral("#{pid} #{pane_tty} #{pane_id}")};
    run(chain, command, QByteArray(), [this, chain](bool ok, const QByteArray& out) {
        if (ok) {
            for (const QByteArray& line : out.split('\n')) {
                const QList<QByteArray> fields = line.trimmed().split(' ');
                // Only the server of that process: another server on this socket is not it.
                if (fields.size() != 3 || fields[0].toLongLong() != chain->serverPID
                    || QString::fromUtf8(fields[1]) != chain->pty)
                    continue;
                const QString pane = QString::fromUtf8(fields[2]);
                bool number = false;
                if (pane.startsWith(QLatin1Char('%')) && (pane.mid(1).toUInt(&number), number)) {
                    chain->pane = pane;
                    load(chain);
                    return;
                }
            }
        }
        findPane(chain); // the next socket, or none
    });
}

void LinuxTmuxPanes::load(const std::shared_ptr<Chain>& chain)
{
    chain->buffer = QStringLiteral("tallyvane-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_buffers);
    const QStringList loadBuffer{QStringLiteral("load-buffer"), QStringLiteral("-b"), chain->buffer, QStringLiteral("-")};
    run(chain, loadBuffer, chain->text.toUtf8(), [this, chain](bool loaded, const QByteArray&) {
        if (!loaded) {
            finish(chain, Outcome::unreachable);
            return;
        }
        // -p: in brackets when the program in the pane asked for bracketed paste; -d: the
        // buffer goes once pasted.
        const QStringList pasteBuffer{QStringLiteral("paste-buffer"), QStringLiteral("-p"), QStringLiteral("-d"),
                                      QStringLiteral("-b"),           chain->buffer,        QStringLiteral("-t"),
                                      chain->pane};
        run(chain, pasteBuffer, QByteArray(), [this, chain](bool pasted, const QByteArray&) {
            if (!pasted) {
                run(chain, {QStringLiteral("delete-buffer"), QStringLiteral("-b"), chain->buffer}, QByteArray(),
                    [](bool, const QByteArray&) {});
                finish(chain, Outcome::unreachable);
                return;
            }
            if (!chain->submit) {
                finish(chain, Outcome::pasted);
                return;
            }
            const QStringList enter{QStringLiteral("send-keys"), QStringLiteral("-t"), chain->pane, QStringLiteral("Enter")};
            run(chain, enter, QByteArray(), [this, chain](bool entered, const QByteArray&) {
                finish(chain, entered ? Outcome::submitted : Outcome::pasted);
            });
        });
    });
}

void LinuxTmuxPanes::finish(const std::shared_ptr<Chain>& chain, Outcome outcome)
{
    if (chain->finished)
        return;
    chain->finished = true;
    if (chain->done)
        chain->done(outcome);
}

} // namespace platform

#include "moc_Tmux.cpp"
