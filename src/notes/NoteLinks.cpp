#include "notes/NoteLinks.h"

namespace AgentApps {

bool isClaudeDesktop(const QString& appID)
{
    return appID == QLatin1String("com.anthropic.claudefordesktop") || appID == QLatin1String("Claude");
}

bool isCodexDesktop(const QString& appID)
{
    return appID == QLatin1String("com.openai.codex");
}

bool isCursor(const QString& appID)
{
    return appID == QLatin1String("com.todesktop.230313mzl4w4u92") || appID == QLatin1String("Cursor");
}

} // namespace AgentApps
