#pragma once

// Readable failure messages for the usage model's records: what tells one from another, not
// every field.

#include "usage/AgentSession.h"
#include "usage/BackgroundSignIn.h"
#include "usage/UsageModel.h"
#include "usage/UsageProvider.h"
#include "usage/UsageProviderError.h"
#include "usage/UsageState.h"

#include <ostream>

inline void PrintTo(const ProviderStatus& status, std::ostream* out)
{
    *out << "status " << int(status.kind);
    if (!status.text.isEmpty())
        *out << " \"" << status.text.toStdString() << '"';
    if (status.since.isValid())
        *out << " since " << status.since.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const LimitWindow& window, std::ostream* out)
{
    *out << '{' << window.id.toStdString() << " \"" << window.label.toStdString() << "\" "
         << window.summary().toStdString();
    if (window.resetsAt)
        *out << ", resets " << window.resetsAt->toString(Qt::ISODate).toStdString();
    *out << '}';
}

inline void PrintTo(const ProviderSnapshot& snapshot, std::ostream* out)
{
    *out << '{' << snapshot.id.toStdString() << ", ";
    PrintTo(snapshot.status, out);
    *out << ", windows [";
    for (qsizetype i = 0; i < snapshot.windows.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(snapshot.windows.at(i), out);
    }
    *out << ']';
    if (snapshot.notice)
        *out << ", notice \"" << snapshot.notice->toStdString() << '"';
    if (snapshot.resumesAt)
        *out << ", resumes " << snapshot.resumesAt->toString(Qt::ISODate).toStdString();
    *out << '}';
}

inline void PrintTo(const ProviderSummary& summary, std::ostream* out)
{
    *out << '{' << summary.id.toStdString() << " \"" << summary.name.toStdString() << '"'
         << (summary.account ? ", signed in" : ", no account") << (summary.wasRefusedAccess ? ", refused" : "") << '}';
}

inline void PrintTo(const SessionPlace& place, std::ostream* out)
{
    *out << "{space " << place.spaceIndex << " of " << place.spaceCount << ", pid " << place.ownerPID << ", window "
         << place.windowNumber << '}';
}

inline void PrintTo(const AgentSession& session, std::ostream* out)
{
    *out << '{' << session.id.toStdString() << " \"" << session.name.toStdString() << "\" state "
         << int(session.state);
    if (session.waitingFor)
        *out << " for \"" << session.waitingFor->toStdString() << '"';
    if (!session.threadID.isEmpty())
        *out << ", thread " << session.threadID.toStdString();
    if (session.place) {
        *out << ", ";
        PrintTo(*session.place, out);
    }
    *out << '}';
}

inline void PrintTo(const UsageProviderError& error, std::ostream* out)
{
    *out << error.code().toStdString();
    if (error.kind() == UsageProviderError::Kind::RateLimited)
        *out << " after " << error.retryAfter() << " s";
    if (!error.text().isEmpty())
        *out << " \"" << error.text().toStdString() << '"';
}

inline void PrintTo(const ProviderAccount& account, std::ostream* out)
{
    *out << '{' << account.detailParts().toStdString();
    if (account.manageURL)
        *out << ", manage at " << account.manageURL->toString().toStdString();
    *out << '}';
}

inline void PrintTo(const SignInRoute& route, std::ostream* out)
{
    *out << "{route " << int(route.kind) << " \"" << route.name.toStdString() << '"';
    for (const QString& part : {route.bundleID, route.command, route.executable, route.text})
        if (!part.isEmpty())
            *out << ", \"" << part.toStdString() << '"';
    if (!route.arguments.isEmpty())
        *out << ", arguments \"" << route.arguments.join(QStringLiteral("\", \"")).toStdString() << '"';
    for (auto it = route.environment.cbegin(); it != route.environment.cend(); ++it)
        *out << ", " << it.key().toStdString() << '=' << it.value().toStdString();
    *out << '}';
}

inline void PrintTo(const BackgroundSignIn::Outcome& outcome, std::ostream* out)
{
    *out << "{outcome " << int(outcome.kind);
    if (!outcome.text.isEmpty())
        *out << " \"" << outcome.text.toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const WorkingThread& thread, std::ostream* out)
{
    *out << '{' << thread.id.toStdString() << " \"" << thread.name.toStdString() << "\"}";
}
