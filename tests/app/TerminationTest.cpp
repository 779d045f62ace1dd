#include "app/AppDelegate.h"
#include "app/WorkspaceWiring.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"
#include "usage/UsageStore.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(TerminationTest, ASignalWritesTheNoteAndTheDraftTypedBeforeItAndEndsCleanly)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempHome home;
        const QString notes = WorkspaceStore::defaultRoot() + QStringLiteral("/document.json");
        const QString draft = WorkspaceStore::defaultRoot() + QStringLiteral("/composer-draft.json");

        QProcess app;
        app.start(QStringLiteral(TV_TERMINATION_HELPER), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        while (!app.readAllStandardOutput().contains("ready"))
            ASSERT_TRUE(app.waitForReadyRead(15000)) << app.readAllStandardError().constData();
        EXPECT_FALSE(contents(notes).contains("typed before the signal"));

        ::kill(static_cast<pid_t>(app.processId()), sig);
        ASSERT_TRUE(app.waitForFinished(15000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().constData();
        EXPECT_TRUE(contents(notes).contains("typed before the signal"));
        EXPECT_TRUE(contents(draft).contains("half-written draft"));
    }
}

TEST(TerminationTest, ALogoutSavesTheNotesAndKeepsEverythingRunning)
{
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    AppEnvironment environment;
    environment.services = services.services();
    environment.variables = QProcessEnvironment();
    environment.home = home.path();
    environment.defaults = defaults.get();
    environment.ledgerPath = home.path() + QStringLiteral("/Ledger/ledger.json");
    AppDelegate delegate(std::move(environment));
    delegate.applicationDidFinishLaunching();

    WorkspaceStore& notes = delegate.workspace()->store();
    notes.addNote(QStringLiteral("typed before logging out"), std::nullopt, {}, NoteScope{}, services.clock->now());
    delegate.workspace()->draft().setText(QStringLiteral("draft before logging out"));
    ASSERT_TRUE(notes.dirty());

    services.termination->requestSave();
    EXPECT_FALSE(notes.dirty());
    EXPECT_FALSE(delegate.workspace()->draft().dirty());
    EXPECT_TRUE(contents(WorkspaceStore::defaultRoot() + QStringLiteral("/document.json"))
                    .contains("typed before logging out"));
    EXPECT_TRUE(contents(WorkspaceStore::defaultRoot() + QStringLiteral("/composer-draft.json"))
                    .contains("draft before logging out"));
    // The logout may still be cancelled: nothing was stopped.
    EXPECT_TRUE(delegate.store()->isStarted());
    delegate.applicationWillTerminate();
}
