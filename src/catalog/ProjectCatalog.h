#pragma once

// The one project catalog of the application: every agent tool's projects and
// conversations, read from their history in the background, joined with the live
// sessions the application hands in, published as a tree and answering lookups.
// Lives on the GUI thread; only the history sources run elsewhere.

#include "core/BackgroundRead.h"
#include "catalogreaders/CatalogPaths.h"
#include "catalogreaders/CatalogRecords.h"
#include "catalog/CatalogTree.h"
#include "platform/Timers.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClaudeProfile;

class ProjectCatalog : public QObject {
    Q_OBJECT
public:
    // One history source: reads its tool's files and returns its records. Runs on a
    // background thread and must not touch GUI-thread state.
    using HistorySource = std::function<ThreadRecords()>;
    // A process and its ancestors, the process itself first.
    using Ancestry = std::function<QList<qint32>(qint32)>;

    // The sources of the application: one Claude source per profile, in order, then
    // Codex, Cursor and Antigravity.
    ProjectCatalog(const QList<ClaudeProfile>& profiles, platform::TimerSource& timers, QObject* parent = nullptr);
    ProjectCatalog(QList<HistorySource> sources, platform::TimerSource& timers, QObject* parent = nullptr);
    ~ProjectCatalog() override;

    static QList<HistorySource> sourcesFor(const QList<ClaudeProfile>& profiles);

    // Reads at once and then every interval; a running catalog restarts (the read in
    // flight is dropped).
    void start(std::chrono::seconds interval);
    // Drops the read in flight and stops the timer; the tree and history stay.
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // One background read of all sources; ignored while a read is in flight.
    void refresh();
    // A finished read; ignored when equal to the history already held.
    void apply(ThreadRecords records);
    // Recomputes the tree; publishes it only when it changed.
    void rebuild();

    // The live sessions by provider id; setting them rebuilds the tree.
    const LiveSessions& sessions() const { return m_sessions; }
    void setSessions(LiveSessions sessions);

    const CatalogTree& tree() const { return m_tree; }
    const ThreadRecords& history() const { return m_history; }

    struct Match {
        ProjectEntry project;
        ThreadEntry thread;
    };
    // The first project and thread (display order) with that thread id.
    std::optional<Match> lookup(const QString& providerID, const QString& threadID) const;
    // The threads of the provider's project at that folder (any spelling), or none.
    QList<ThreadEntry> project(const QString& providerID, const QString& path) const;
    // The history records of the provider that ran at that moment (bounds inclusive).
    ThreadRecords threads(const QString& providerID, const QDateTime& at) const;
    // Whether a's thread was last focused before b's (no thread or no focus time counts
    // as the distant past).
    bool isLessRecent(const ProviderSession& a, const ProviderSession& b) const;

    // The live sessions running inside the application with that process: those whose
    // process descends from it (providers in code-point order), else the single session
    // attributed to its application id.
    static QList<ProviderSession> liveSessions(qint32 pid, const std::optional<QString>& bundleID,
                                               const LiveSessions& sessions, const Ancestry& ancestry);
    static QList<ProviderSession> liveSessions(qint32 pid, const std::optional<QString>& bundleID,
                                               const LiveSessions& sessions);

    // The catalog's key for a project folder (see CatalogPaths::normalizedPath).
    static QString normalizedPath(const QString& path) { return CatalogPaths::normalizedPath(path); }

    // The history sources.
    static ThreadRecords claudeSource(const ClaudeProfile& profile);
    static ThreadRecords codexSource();
    static ThreadRecords cursorSource();
    static ThreadRecords antigravitySource();

Q_SIGNALS:
    // The tree was replaced by a different one.
    void treeChanged();
    // A background read of the history finished and was taken (changed or not); the
    // history then holds what the tools' files said, not the empty start.
    void readFinished();

private:
    QList<HistorySource> m_sources;
    platform::TimerSource& m_timers;
    CatalogTree m_tree;
    LiveSessions m_sessions;
    ThreadRecords m_history;
    std::unique_ptr<platform::TimerHandle> m_timer;
    BackgroundRead<ThreadRecords> m_reader;
};
