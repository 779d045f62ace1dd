#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"

#include "app/CatalogWiring.h"
#include "app/ShelfWiring.h"
#include "app/WorkspaceWiring.h"
#include "core/Preferences.h"
#include "input/NoteSound.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/WorkspaceStore.h"
#include "support/WaitFor.h"
#include "catalog/CatalogPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QSettings>

namespace {

std::optional<Note> noteWithText(const WorkspaceStore& store, const QString& prefix)
{
    for (const Note& note : store.notes()) {
        if (note.text.startsWith(prefix))
            return note;
    }
    return std::nullopt;
}

} // namespace

// The whole app over a home holding one Claude Code transcript and one note captured
// from the Claude desktop app before this launch.
TEST(AppCatalogTest, TheLaunchReadsTheHistoryLinksCapturedNotesAndFilesRingDropsThere)
{
    TempHome home;
    home.write(QStringLiteral(".claude/projects/-work-app/s1.jsonl"),
               R"({"type":"system","cwd":"/work/app","timestamp":"2020-01-01T09:00:00Z"})"
               "\n"
               R"({"type":"user","message":{"role":"user","content":"Fix the login"}})"
               "\n");
    {
        platform::ManualTimerSource timers;
        WorkspaceStore earlier(WorkspaceStore::defaultRoot(), timers, std::make_shared<platform::ManualClock>());
        earlier.addNote(QStringLiteral("captured earlier"),
                        CaptureMetadata{QStringLiteral("Claude"), QStringLiteral("com.anthropic.claudefordesktop"),
                                        CaptureMetadata::Method::accessibility},
                        {}, NoteScope{}, QDateTime::currentDateTimeUtc().addDays(-1));
        ASSERT_TRUE(earlier.flushNow());
    }

    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();

    ASSERT_NE(delegate.catalog(), nullptr);
    ProjectCatalog& catalog = delegate.catalog()->catalog();
    EXPECT_TRUE(catalog.isRunning());
    WorkspaceStore& notes = delegate.workspace()->store();
    // Nothing is linked against the empty history of the read still under way.
    ASSERT_TRUE(noteWithText(notes, QStringLiteral("captured earlier")));
    EXPECT_EQ(noteWithText(notes, QStringLiteral("captured earlier"))->providerID, std::nullopt);

    ASSERT_TRUE(waitFor([&] { return catalog.lookup(QStringLiteral("claude"), QStringLiteral("claude:s1")).has_value(); }));
    const Note linked = *noteWithText(notes, QStringLiteral("captured earlier"));
    EXPECT_EQ(linked.providerID, QStringLiteral("claude"));
    EXPECT_EQ(linked.threadID, QStringLiteral("claude:s1"));
    EXPECT_EQ(linked.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(linked.threadName, QStringLiteral("Fix the login"));
    EXPECT_EQ(delegate.workspace()->viewModel().tree(), catalog.tree());
    EXPECT_EQ(delegate.notchModel()->threadNames().value(QStringLiteral("claude:s1")), QStringLiteral("Fix the login"));

    // Text dropped on the Claude ring becomes a note in that conversation, with the
    // capture sound.
    delegate.preferences()->setCaptureSound(QStringLiteral("pop"));
    ProviderSnapshot claude;
    claude.id = QStringLiteral("claude");
    claude.displayName = QStringLiteral("Claude");
    QMimeData dropped;
    dropped.setText(QStringLiteral("Check the redirect\nand the cookie"));
    ASSERT_TRUE(delegate.notchController()->onDropOnRing);
    ASSERT_TRUE(delegate.notchController()->onDropOnRing(claude, &dropped));
    ASSERT_TRUE(waitFor([&] {
        return delegate.shelf()->pendingDropCount() == 0 && noteWithText(notes, QStringLiteral("Check the redirect"));
    }));
    const Note filed = *noteWithText(notes, QStringLiteral("Check the redirect"));
    EXPECT_EQ(filed.providerID, QStringLiteral("claude"));
    EXPECT_EQ(filed.threadID, QStringLiteral("claude:s1"));
    EXPECT_EQ(filed.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(filed.threadName, QStringLiteral("Fix the login"));
    EXPECT_TRUE(services.sounds->played.contains(input::themeSoundName(input::NoteSound::pop)));
    ASSERT_TRUE(delegate.notchModel()->moment());
    EXPECT_TRUE(delegate.notchModel()->moment()->title.startsWith(QStringLiteral("Filed in ")));

    delegate.applicationWillTerminate();
    EXPECT_FALSE(catalog.isRunning());
}
