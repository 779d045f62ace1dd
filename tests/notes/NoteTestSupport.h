#pragma once

#include "notes/NoteRecords.h"

#include <QDateTime>
#include <QUuid>

namespace notetest {

inline QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'750'000'000 + seconds, Qt::UTC);
}

// A plain note whose id is derived from its text, so tables can name notes by text.
inline QUuid idOf(const QString& text)
{
    return QUuid::createUuidV5(QUuid(), text);
}

inline Note note(const QString& text, qint64 created = 0)
{
    Note n;
    n.id = idOf(text);
    n.text = text;
    n.createdAt = at(created);
    n.updatedAt = at(created);
    return n;
}

inline Note marker(const QString& text, bool subheading = false)
{
    Note n = note(text);
    n.kind = Note::Kind::marker;
    n.isSubheading = subheading;
    return n;
}

inline NoteAttachment attachment(const QString& name)
{
    return NoteAttachment{idOf(QStringLiteral("attachment:") + name), name, QStringLiteral("text/plain"), 3, at(0)};
}

inline QStringList textsOf(const NoteList& notes)
{
    QStringList texts;
    for (const Note& n : notes)
        texts.append(n.text);
    return texts;
}

} // namespace notetest
