#pragma once

// The working sessions of the Grok CLI. The CLI lists its open sessions in
// ".grok/active_sessions.json" and appends each session's updates to an
// "updates.jsonl" in the session's folder under ".grok/sessions". Every two
// seconds the monitor lists, as busy, each session whose process lives and
// whose updates file changed within the last 45 s; quiet sessions drop out.

#include "sessions/AgentActivityMonitor.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class TimerSource;
}

class GrokActivityMonitor final : public AgentActivityMonitor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{2000};
    static constexpr std::chrono::seconds staleAfter{45};
    static constexpr qint64 activeFileLimit = 4 * 1024 * 1024;

    struct Paths {
        QString activeSessions; // ".grok/active_sessions.json"
        QString sessionsRoot;   // ".grok/sessions"

        static Paths inHome(const QString& home);
    };

    GrokActivityMonitor(Paths paths, platform::Clock& clock, platform::TimerSource& timers,
                        std::chrono::milliseconds interval = defaultInterval, QObject* parent = nullptr);


    // The listed sessions, in the order of the active-sessions file.
    static QList<AgentSession> scan(const Paths& paths, const QDateTime& now, std::chrono::seconds staleAfter);
    static std::optional<AgentSession> session(const QJsonObject& entry, const QString& sessionsRoot,
                                               const QDateTime& now, std::chrono::seconds staleAfter);
    // {root}/{encoded cwd}/{id} when it exists, else the first {root}/{entry}/{id} that exists.
    static std::optional<QString> sessionFolder(const QString& sessionID, const std::optional<QString>& cwd,
                                                const QString& sessionsRoot);
    // Every character but letters, marks, digits and "-._~" as percent-escaped UTF-8 bytes.
    static QString encodeFolderName(const QString& path);

private:
    void read() override;

    Paths m_paths;
};
