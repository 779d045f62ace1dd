#include "usage/ProviderKinds.h"

#include <QSet>

#include <gtest/gtest.h>

// The banner's sentence names every tool in the roster's order.
TEST(ProviderKindsTest, ToolNamesReadAsOneSentence)
{
    EXPECT_EQ(providerToolNames(), QStringLiteral("Claude Code (the terminal tool, not the Claude app), Cursor, Codex, "
                                                  "Antigravity, GLM, Grok or OpenCode"));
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
