#pragma once

// Small builders for catalog tests: records, sessions and dates by number.

#include "catalogreaders/CatalogRecords.h"
#include "catalog/CatalogTree.h"

#include <QDateTime>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace catalogtest {

// Seconds after a fixed moment, UTC.
inline QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, Qt::UTC);
}

inline ThreadRecord record(const QString& provider, const QString& path, const QString& thread, const QString& name,
                           qint64 lastActive)
{
    ThreadRecord r;
    r.providerID = provider;
    r.projectPath = path;
    r.threadID = thread;
    r.name = name;
    r.lastActive = at(lastActive);
    return r;
}

inline AgentSession session(const QString& id, const QString& thread, std::optional<QString> path,
                            AgentSession::State state, qint64 since)
{
    AgentSession s;
    s.id = id;
    s.name = QStringLiteral("session ") + id;
    s.threadID = thread;
    s.projectPath = std::move(path);
    s.state = state;
    s.since = at(since);
    return s;
}

// Runs SQL against a new database file; fails the test on any error.
inline void makeDatabase(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

} // namespace catalogtest

inline void PrintTo(const ThreadRecord& r, std::ostream* out)
{
    *out << "{" << r.providerID.toStdString() << " " << r.projectPath.toStdString() << " " << r.threadID.toStdString()
         << " \"" << r.name.toStdString() << "\" " << r.lastActive.toString(Qt::ISODateWithMs).toStdString() << "}";
}
