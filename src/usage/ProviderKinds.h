#pragma once

// The agent tools whose usage the app reads, each declared once: what the app says of a tool
// before any reading of it. The texts and tables that list the tools read this list.

#include "usage/UsageModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One agent tool's provider as the app knows it without asking it anything.
struct ProviderKind {
    // The id of its readings ("codex"); Claude's further profiles read as "claude-<name>".
    QString id;
    // The tool as the Integrations banner names it.
    QString toolName;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    // What to do to sign it in, shown while it needs a sign-in and gives no hint of its own.
    QString signInPrompt;
    // The TALLYVANE_ENDPOINT_* variables that point its requests at a loopback server.
    QStringList endpointVariables;
};

// Every provider, in the order the roster builds them (app/Rosters.cpp).
const QList<ProviderKind>& providerKinds();
// The provider with this id; none for an id no provider declares.
std::optional<ProviderKind> findProviderKind(const QString& id);
// Every tool's name joined as a sentence does: "A, B or C".
QString providerToolNames();
