#pragma once

// The scope something is filed under for one provider: the conversation the user had in
// front last.

#include "catalog/NoteScope.h"
#include "usage/AgentSession.h"

#include <QList>
#include <QString>

class ProjectCatalog;

// How a live session is named when the catalog does not know its thread. Drops name only
// threads the catalog knows; a capture moved to a ring falls back to the session's own name.
enum class UnknownThreadName { none, sessionName };

// Among the provider's live sessions (the shared session order; the latest catalog focus
// wins, ties keep the earlier), else among the catalog's threads of the provider (a focus
// time beats none, a later focus an earlier one, without focus the later activity wins;
// ties keep the first), else the provider alone. Without a catalog only the sessions
// count, in the shared order. GUI thread.
NoteScope latestSessionScope(const QString& providerID, const QString& providerName,
                             const QList<AgentSession>& sessions, const ProjectCatalog* catalog,
                             UnknownThreadName unknownThread);
