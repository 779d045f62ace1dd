#pragma once

// Runs a background sign-in route: the agent tool's own command-line login as
// a hidden child process. Reports the first https address the tool prints
// once, and the outcome when the child ends or after the time limit.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;
namespace platform {
class TimerHandle;
class TimerSource;
}

class BackgroundSignIn : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind { Failed, SignedIn, TimedOut };
        Kind kind = Kind::SignedIn;
        QString text;  // Failed: what to show, at most 160 characters

        static Outcome failed(const QString& text) { return {Kind::Failed, text}; }
        static Outcome signedIn() { return {Kind::SignedIn, {}}; }
        static Outcome timedOut() { return {Kind::TimedOut, {}}; }
        bool operator==(const Outcome& other) const { return kind == other.kind && text == other.text; }
    };

    static constexpr std::chrono::seconds kTimeLimit{300};
    static constexpr int kOutputLimit = 65'536;

    explicit BackgroundSignIn(platform::TimerSource& timers, QObject* parent = nullptr);
    ~BackgroundSignIn() override;

    // Launches executable with arguments (no shell) and the application's
    // environment plus environment, CLAUDE_CODE_OAUTH_TOKEN removed. Cancels any
    // earlier run first. onURL and onFinish are called on this thread, each at
    // most once per start. False when the child could not be launched.
    bool start(const QString& executable, const QStringList& arguments, const QMap<QString, QString>& environment,
               std::function<void(const QString& url)> onURL, std::function<void(const Outcome&)> onFinish);

    // Stops the current run without any callback.
    void cancel();

    bool isRunning() const { return m_process != nullptr; }
    const QString& output() const { return m_output; }

    // The outcome of a child that ended with this status and output.
    static Outcome outcome(int status, const QString& output);

private:
    void readOutput(QProcess* child);
    void childFinished(QProcess* child, int status);
    void timeLimitReached(QProcess* child);
    void dropProcess();

    platform::TimerSource& m_timers;
    QProcess* m_process = nullptr;
    std::unique_ptr<platform::TimerHandle> m_timeout;
    QString m_output;
    QStringDecoder m_decoder{QStringDecoder::Utf8};  // keeps a character split between chunks
    bool m_reportedURL = false;
    std::function<void(const QString&)> m_onURL;
    std::function<void(const Outcome&)> m_onFinish;
};
