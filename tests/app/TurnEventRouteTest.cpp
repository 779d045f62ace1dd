// The turn road end to end inside the app: a session of the Claude monitor
// that goes from busy to idle raises "Claude finished" beside the Claude ring
// for 5 s and holds the notch open meanwhile.

#include "app/TurnEventRoute.h"

#include "core/Preferences.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "notch/TurnNoticeController.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/FakeAutostart.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

AgentSession claudeSession(AgentSession::State state, const QDateTime& since)
{
    AgentSession s;
    s.id = QStringLiteral("claude.4242");
    s.name = QStringLiteral("Fix the flaky test");
    s.state = state;
    s.since = since;
    s.projectPath = QStringLiteral("/home/u/myrepo");
    s.threadID = QStringLiteral("claude:abc");
    return s;
}

TEST(TurnEventRouteTest, AFinishedClaudeTurnShowsANoticeAtTheClaudeRing)
{
    QTemporaryDir folder;
    auto defaults = openUserDefaults(folder.filePath(QStringLiteral("defaults.json")));
    platform::FakeAutostart autostart;
    Preferences preferences(*defaults, autostart);
    ASSERT_TRUE(preferences.announcesAgentTurns());

    platform::ManualTimerSource timers;
    const QDateTime start(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
    platform::ManualClock clock{start};
    platform::FakeDesktopSettings desktop;
    platform::RecordingOverlayWindows overlay;
    NotchWindowController notch{{overlay, timers, clock, desktop, [] { return QPoint(-1000, -1000); }, {}}};
    ProviderSnapshot claude;
    claude.id = QStringLiteral("claude");
    claude.displayName = QStringLiteral("Claude");
    ProviderSnapshot codex = claude;
    codex.id = QStringLiteral("codex");
    codex.displayName = QStringLiteral("Codex");
    codex.glyph = ProviderGlyph::OpenAI;
    notch.model()->setSnapshots({codex, claude});
    notch.start();

    TurnEventRoute route({notch, overlay, timers, clock, &preferences, nullptr});
    // What the usage store knows of its providers.
    route.events().hooks().summaries = [] {
        return QList<ProviderSummary>{{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude}};
    };
    notch.model()->setSessions({{QStringLiteral("claude"), {claudeSession(AgentSession::State::Busy, start)}}});
    EXPECT_FALSE(route.notices().isShowing());

    clock.setNow(start.addSecs(40));
    notch.model()->setSessions(
        {{QStringLiteral("claude"), {claudeSession(AgentSession::State::Idle, start.addSecs(39))}}});
    ASSERT_TRUE(route.notices().isShowing());
    const TurnNotice& notice = *route.notices().current();
    EXPECT_EQ(turnNoticeTitle(notice), QStringLiteral("Claude finished"));
    EXPECT_EQ(notice.thread, QStringLiteral("Fix the flaky test"));
    EXPECT_EQ(notice.project, QStringLiteral("myrepo"));
    EXPECT_TRUE(notch.holds().contains(QStringLiteral("turn")));

    // The tail points at the second ring, Claude's.
    const std::optional<NotesAnchor> anchor = notch.ringAnchor(QStringLiteral("claude"));
    ASSERT_TRUE(anchor);
    const QRect frame = route.notices().frame();
    const std::optional<PanelTail> tail = route.notices().card()->tail();
    ASSERT_TRUE(tail);
    EXPECT_NEAR(frame.top() + tail->offset, anchor->tip.y(), 1e-9);

    EXPECT_EQ(timers.fire(5000ms), 1);
    EXPECT_FALSE(route.notices().isShowing());
    EXPECT_FALSE(notch.holds().contains(QStringLiteral("turn")));
}

} // namespace
