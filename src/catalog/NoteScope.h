#pragma once

// What a group of notes belongs to: a provider, one of its projects and one thread in
// it, each level optional. The empty scope is the whole workspace ("Notes").

#include <QList>
#include <QString>

#include <optional>

struct NoteScope {
    std::optional<QString> providerID;
    std::optional<QString> providerName;
    std::optional<QString> projectPath;
    std::optional<QString> projectName;
    std::optional<QString> threadID;
    std::optional<QString> threadName;

    struct Breadcrumb;

    bool isEmpty() const;
    // The levels from the widest to the narrowest; a level exists only through its
    // identifying field (provider id, project path, thread id).
    QList<Breadcrumb> breadcrumbs() const;
    // The last breadcrumb's label, or "Notes".
    QString label() const;

    friend bool operator==(const NoteScope&, const NoteScope&) = default;
};

struct NoteScope::Breadcrumb {
    QString label;
    NoteScope scope;

    friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
};

size_t qHash(const NoteScope& scope, size_t seed = 0);
