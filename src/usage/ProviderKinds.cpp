#include "usage/ProviderKinds.h"

const QList<ProviderKind>& providerKinds()
{
    static const QList<ProviderKind> kinds{
        {QStringLiteral("claude"), QStringLiteral("Claude Code (the terminal tool, not the Claude app)"),
         ProviderGlyph::Claude,
         QStringLiteral("Claude Code isn't signed in on the command line. Sessions inside the Claude app use a "
                        "sign-in that can't be read."),
         {QStringLiteral("TALLYVANE_ENDPOINT_CLAUDE_API"), QStringLiteral("TALLYVANE_ENDPOINT_CLAUDE_OAUTH")}},
        {QStringLiteral("cursor"), QStringLiteral("Cursor"), ProviderGlyph::Cursor,
         QStringLiteral("Sign in to Cursor in the editor"), {QStringLiteral("TALLYVANE_ENDPOINT_CURSOR")}},
        {QStringLiteral("codex"), QStringLiteral("Codex"), ProviderGlyph::OpenAI,
         QStringLiteral("Sign in to Codex to read your usage"), {QStringLiteral("TALLYVANE_ENDPOINT_CHATGPT")}},
        {QStringLiteral("gemini"), QStringLiteral("Antigravity"), ProviderGlyph::Antigravity,
         QStringLiteral("Sign in to Antigravity to read your usage"),
         {QStringLiteral("TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD")}},
        {QStringLiteral("glm"), QStringLiteral("GLM"), ProviderGlyph::Glm,
         QStringLiteral("Set up a GLM Coding Plan key for a coding tool to read your usage"),
         {QStringLiteral("TALLYVANE_ENDPOINT_GLM"), QStringLiteral("TALLYVANE_ENDPOINT_GLM_CN")}},
        {QStringLiteral("grok"), QStringLiteral("Grok"), ProviderGlyph::Grok,
         QStringLiteral("Sign in to Grok to read your usage"), {QStringLiteral("TALLYVANE_ENDPOINT_GROK_CLI")}},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode"), ProviderGlyph::OpenCode,
         QStringLiteral("Connect the Go plan in OpenCode to read your usage"),
         {QStringLiteral("TALLYVANE_ENDPOINT_OPENCODE")}},
    };
    return kinds;
}

std::optional<ProviderKind> findProviderKind(const QString& id)
{
    for (const ProviderKind& kind : providerKinds())
        if (kind.id == id)
            return kind;
    return std::nullopt;
}

QString providerToolNames()
{
    QStringList names;
    for (const ProviderKind& kind : providerKinds())
        names.append(kind.toolName);
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}
