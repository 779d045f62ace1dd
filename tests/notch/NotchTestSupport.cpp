#include "NotchTestSupport.h"

#include "ui/NotchFont.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// Loads DejaVu Sans and makes it every notch font's family, before the first
// font or line height is made.
class PinnedFont : public testing::Environment {
public:
    void SetUp() override
    {
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file));
        NotchFont::setFamily(QStringLiteral("DejaVu Sans"));
    }
};

[[maybe_unused]] testing::Environment* const kPinnedFont = testing::AddGlobalTestEnvironment(new PinnedFont);

} // namespace

namespace notchtest {

QDateTime referenceNow()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
}

LimitWindow window(const QString& id, std::optional<double> fraction, std::optional<QDateTime> resetsAt)
{
    LimitWindow w;
    w.id = id;
    w.label = id == QLatin1String("session") ? QStringLiteral("Session") : QStringLiteral("Weekly");
    w.usedFraction = fraction;
    w.resetsAt = resetsAt;
    return w;
}

ProviderSnapshot snapshot(const QString& id, QList<LimitWindow> windows, ProviderStatus status)
{
    ProviderSnapshot s;
    s.id = id;
    s.displayName = id == QLatin1String("claude") ? QStringLiteral("Claude") : id;
    s.glyph = ProviderGlyph::Claude;
    s.windows = std::move(windows);
    s.status = status;
    return s;
}

AgentSession session(const QString& id, AgentSession::State state, qint64 secondsAgo,
                     std::optional<QString> projectPath, QString threadID)
{
    AgentSession s;
    s.id = id;
    s.name = QStringLiteral("Session ") + id;
    s.state = state;
    s.since = referenceNow().addSecs(-secondsAgo);
    s.projectPath = std::move(projectPath);
    s.threadID = threadID.isEmpty() ? QStringLiteral("t:") + id : threadID;
    return s;
}

} // namespace notchtest
