#pragma once

// Readable failure messages for the usage model's records: what tells one from another, not
// every field.

#include "usage/AgentSession.h"
#include "usage/UsageModel.h"
#include "usage/UsageProvider.h"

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
