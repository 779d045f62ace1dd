#pragma once

// Which Antigravity conversations work now: a working run status counts for the
// conversation's top-level conversation, so a busy sub-agent lists the
// conversation it was started from.

#include "catalogreaders/AntigravityConversations.h"

#include <QHash>

namespace AntigravityConversations {

bool isWorkingStatus(const QString& status);
// Id to row; the first row of an id wins.
QHash<QString, Row> index(const QList<Row>& rows);
// The top-level row of a row; a missing parent or a loop of parents ends the walk.
Row root(const Row& row, const QHash<QString, Row>& index);
// The distinct top-level rows of all working rows, newest first.
QList<Row> workingRoots(const QList<Row>& rows);

} // namespace AntigravityConversations
