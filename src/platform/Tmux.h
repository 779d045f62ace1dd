#pragma once

// tmux as the person runs it: it tells which of its panes holds which terminal, and takes
// text into one pane without raising or focusing anything.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

class TmuxPanes {
public:
    enum class Outcome {
        submitted,   // the pane took the text and then Enter
        pasted,      // the pane took the text; Enter was not asked for, or not taken
        unreachable, // no server of ours, or no pane of it on that terminal: nothing was pasted
    };
    using Completion = std::function<void(Outcome)>;

    virtual ~TmuxPanes() = default;
    // Pastes text into the pane of the tmux server (its process) that holds /dev/pts/<pty>,
    // through a buffer of its own, and presses Enter in it after when submit. done runs exactly
    // once on the GUI thread, after this returns.
    virtual void paste(qint32 serverPID, quint32 pty, const QString& text, bool submit, Completion done) = 0;
};

// The tmux client program against the server's own socket: found from the server process
// (the unix sockets it holds, else its command line, else the default under
// /tmp/tmux-<uid>/), used only when the socket belongs to our own user and answers as that
// server. Argument lists only; the text goes to the client on its standard input.
class LinuxTmuxPanes final : public QObject, public TmuxPanes {
    Q_OBJECT
public:
    explicit LinuxTmuxPanes(QObject* parent = nullptr);
    ~LinuxTmuxPanes() override;

    void paste(qint32 serverPID, quint32 pty, const QString& text, bool submit, Completion done) override;

    // Where the server of that process may listen, most certain first: only sockets of our own
    // user.
    static QStringList socketCandidates(qint32 serverPID);
    // A tmux client's arguments: the server's socket, then the command.
    static QStringList arguments(const QString& socket, const QStringList& command);

    // How long one tmux command may take.
    static constexpr int commandTimeoutMs = 5000;

private:
    struct Chain;
    void run(const std::shared_ptr<Chain>& chain, const QStringList& command, const QByteArray& input,
             std::function<void(bool, const QByteArray&)> next);
    void findPane(const std::shared_ptr<Chain>& chain);
    void load(const std::shared_ptr<Chain>& chain);
    void finish(const std::shared_ptr<Chain>& chain, Outcome outcome);

    quint64 m_buffers = 0;
};

} // namespace platform
