#include "usage/ProviderKinds.h"

#include <QSet>

#include <gtest/gtest.h>

// The banner's sentence names every tool in the roster's order, the last after "or"; it grows
// with the list, so only its start is pinned here.
TEST(ProviderKindsTest, ToolNamesReadAsOneSentence)
{
    const QString names = providerToolNames();
    EXPECT_TRUE(names.startsWith(QStringLiteral("Claude Code (the terminal tool, not the Claude app), Cursor, Codex, "
                                                "Antigravity, GLM, Grok")))
        << names.toStdString();
    qsizetype from = 0;
    for (const ProviderKind& kind : providerKinds()) {
        const qsizetype at = names.indexOf(kind.toolName, from);
        ASSERT_GE(at, from) << kind.toolName.toStdString();
        from = at + kind.toolName.size();
    }
    EXPECT_TRUE(names.endsWith(QStringLiteral(" or ") + providerKinds().last().toolName)) << names.toStdString();
}

// Ids key readings and archive entries: each is declared once, and a profile's id is not a kind of its own.
TEST(ProviderKindsTest, EachIdIsDeclaredOnce)
{
    QSet<QString> ids;
    for (const ProviderKind& kind : providerKinds()) {
        EXPECT_FALSE(ids.contains(kind.id)) << kind.id.toStdString();
        ids.insert(kind.id);
        EXPECT_FALSE(kind.signInPrompt.isEmpty()) << kind.id.toStdString();
        EXPECT_FALSE(rawValue(kind.glyph).isEmpty()) << kind.id.toStdString();
        for (const QString& variable : kind.endpointVariables)
            EXPECT_TRUE(variable.startsWith(QLatin1String("TALLYVANE_ENDPOINT_"))) << variable.toStdString();
    }
    EXPECT_FALSE(findProviderKind(QStringLiteral("claude-work")).has_value());
}
