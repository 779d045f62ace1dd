#pragma once

// Short texts of the workspace's rows: counted nouns, a conversation's status line, a
// note's age, and the mark of the app a note was captured from.

#include "catalog/CatalogTree.h"
#include "usage/UsageModel.h"

#include <QDateTime>
#include <QString>

#include <optional>

// "1 thread", "0 projects", "12 threads".
QString pluralCount(qsizetype count, const QString& noun);

// The age of the thread's last activity ("just now", "2 hr ago") when no session runs;
// otherwise its state, detail, Space (with two or more) and the state's age, joined by
// " · ": "waiting · permission · fixing tests · Space 2 · 5 min".
QString threadCaption(const ThreadEntry& thread, const QDateTime& now);

// relativeAgeText followed by " ago", except for "just now".
QString agoText(const QDateTime& date, const QDateTime& now);

// The provider mark of a desktop app a note was captured from, for exact ids only.
std::optional<ProviderGlyph> glyphForBundleIdentifier(const QString& bundleIdentifier);
