#include "SettingsFixture.h"

#include "platform/Launcher.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/Logging.h"
#include "settings/GeneralSection.h"
#include "settings/IntegrationsSection.h"
#include "settings/PreferenceSections.h"
#include "settings/SettingsControls.h"
#include "settings/Updater.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace settingstest;

namespace {

testing::Environment* const kFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

class IntegrationsTest : public PreferencesFixture {
protected:
    IntegrationsTest()
    {
        m_actions.providers = [this] { return m_providers; };
        m_actions.signOut = [this](const QString& id) { record(QStringLiteral("signOut ") + id); };
        m_actions.signIn = [this](const QString& id) {
            record(QStringLiteral("signIn ") + id);
            return true;
        };
        m_actions.switchAccount = [this](const QString& id) {
            record(QStringLiteral("switch ") + id);
            return true;
        };
        m_actions.retry = [this](const QString& id) { record(QStringLiteral("retry ") + id); };
    }
    // Each call with what "hiddenProviders" held at that moment.
    void record(const QString& call)
    {
        m_calls << call + QStringLiteral(" hidden=") + stored(QStringLiteral("hiddenProviders")).toStringList().join(QLatin1Char(','));
    }
    std::unique_ptr<IntegrationsSection> section(const QList<ProviderSummary>& providers)
    {
        m_providers = providers;
        auto made = std::make_unique<IntegrationsSection>(*m_preferences, m_actions, &m_launcher);
        made->setAccounts(providers);
        return made;
    }

    QList<ProviderSummary> m_providers;
    ProviderActions m_actions;
    QStringList m_calls;
    platform::RecordingLauncher m_launcher;
};

TEST_F(IntegrationsTest, SwitchingOffSignsOutFirstAndSwitchingOnStoresFirst)
{
    auto integrations = section({provider(QStringLiteral("claude"), QStringLiteral("Claude Code"),
                                          account(QStringLiteral("me@example.com")))});
    AccountRow* row = integrations->rows().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->toggle()->isChecked());
    row->toggle()->click();
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("signOut claude hidden=")});
    EXPECT_EQ(stored(QStringLiteral("hiddenProviders")).toStringList(), QStringList{QStringLiteral("claude")});
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_EQ(row->detailText()->text(), QString::fromUtf8("Signed out \u2014 nothing is read, and no readings are kept."));

    m_calls.clear();
    row->toggle()->click();
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("signIn claude hidden=")});
    EXPECT_TRUE(row->toggle()->isChecked());
}

TEST_F(IntegrationsTest, TheBannerShowsOnlyWhenNoProviderHasAnAccount)
{
    EXPECT_FALSE(section({})->showsConnectBanner());
    EXPECT_TRUE(section({provider(QStringLiteral("codex"), QStringLiteral("Codex"))})->showsConnectBanner());
    EXPECT_FALSE(section({provider(QStringLiteral("codex"), QStringLiteral("Codex")),
                          provider(QStringLiteral("claude"), QStringLiteral("Claude Code"), account(QStringLiteral("a")))})
                     ->showsConnectBanner());
}

TEST_F(IntegrationsTest, EachRowOffersTheOneStepThatFitsItsState)
{
    m_launcher.installedApps = {QStringLiteral("cursor")};
    ProviderSummary refused = provider(QStringLiteral("antigravity"), QStringLiteral("Antigravity"));
    refused.wasRefusedAccess = true;
    ProviderSummary app = provider(QStringLiteral("cursor"), QStringLiteral("Cursor"),
                                   account(QStringLiteral("me"), QUrl(QStringLiteral("https://cursor.com/settings"))),
                                   SignInRoute::openApp(QStringLiteral("cursor"), QStringLiteral("Cursor")));
    ProviderSummary missingApp = provider(QStringLiteral("claude"), QStringLiteral("Claude"),
                                          account(QStringLiteral("me"), QUrl(QStringLiteral("https://claude.ai/settings"))),
                                          SignInRoute::openApp(QStringLiteral("claude-desktop"), QStringLiteral("Claude")));
    ProviderSummary guidance = provider(QStringLiteral("glm"), QStringLiteral("GLM"), std::nullopt,
                                        SignInRoute::guidance(QStringLiteral("Add a key to a tool first.")));
    ProviderSummary unsafe = provider(QStringLiteral("grok"), QStringLiteral("Grok"),
                                      account(QStringLiteral("me"), QUrl(QStringLiteral("file:///etc/passwd"))));
    ProviderSummary signedOut = provider(QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt,
                                         SignInRoute::terminal(QStringLiteral("codex login"), QStringLiteral("Codex")));
    auto integrations = section({refused, app, missingApp, guidance, unsafe, signedOut});
    const QList<AccountRow*> rows = integrations->rows();
    ASSERT_EQ(rows.size(), 6);
    const auto shown = [](QWidget* w) { return !w->isHidden(); };

    // Refused access: "Allow access…" retries, and the orange line says why.
    EXPECT_TRUE(shown(rows[0]->allowButton()));
    EXPECT_TRUE(rows[0]->detailText()->text().startsWith(QStringLiteral("Your keyring is not letting Tallyvane read Antigravity")));
    rows[0]->allowButton()->click();
    EXPECT_TRUE(m_calls.last().startsWith(QStringLiteral("retry antigravity")));

    // An installed app wins over the manage page; it opens by its desktop entry.
    ASSERT_TRUE(rows[1]->destination().has_value());
    EXPECT_EQ(rows[1]->openButton()->text(), QStringLiteral("Open Cursor"));
    EXPECT_TRUE(shown(rows[1]->switchButton()));
    rows[1]->openButton()->click();
    EXPECT_EQ(m_launcher.openedApps, QStringList{QStringLiteral("cursor")});
    rows[1]->switchButton()->click();
    EXPECT_TRUE(m_calls.last().startsWith(QStringLiteral("switch cursor")));

    // An app that is not installed: the manage page instead, and no "Switch…".
    EXPECT_EQ(rows[2]->openButton()->text(), QStringLiteral("Open claude.ai"));
    EXPECT_FALSE(shown(rows[2]->switchButton()));
    rows[2]->openButton()->click();
    EXPECT_EQ(m_launcher.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://claude.ai/settings"))});

    // Guidance: only its hint.
    EXPECT_EQ(rows[3]->detailText()->text(), QStringLiteral("Add a key to a tool first."));
    EXPECT_FALSE(shown(rows[3]->signInButton()));
    EXPECT_FALSE(shown(rows[3]->switchButton()));

    // A manage address that is not a web page is never offered.
    EXPECT_FALSE(rows[4]->destination().has_value());
    EXPECT_FALSE(shown(rows[4]->openButton()));

    // Signed out of the tool: its hint and the route's button, which signs in.
    EXPECT_TRUE(shown(rows[5]->signInButton()));
    EXPECT_EQ(rows[5]->signInButton()->text(), QStringLiteral("Sign in to Codex"));
    rows[5]->signInButton()->click();
    EXPECT_TRUE(m_calls.last().startsWith(QStringLiteral("signIn codex")));

    // Switched off: no allow or open button whatever the state.
    m_preferences->setDisconnectedProviders({QStringLiteral("antigravity"), QStringLiteral("cursor")});
    EXPECT_FALSE(shown(rows[0]->allowButton()));
    EXPECT_FALSE(shown(rows[1]->openButton()));
}

struct PickerCase {
    const char* name;
    int picker;  // 0 show, 1 edge, 2 app icon
    int index;
    const char* key;
    const char* raw;
    const char* caption;
};

void PrintTo(const PickerCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppearancePickersTest : public PreferencesFixture, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(AppearancePickersTest, AChoiceIsStoredAndItsCaptionShown)
{
    AppearanceSection section(*m_preferences);
    SettingsPicker* pickers[] = {section.visibilityPicker(), section.edgePicker(), section.appIconPicker()};
    QLabel* captions[] = {section.visibilityCaption(), section.edgeCaption(), section.appIconCaption()};
    pickers[GetParam().picker]->choose(GetParam().index);
    EXPECT_EQ(stored(QString::fromLatin1(GetParam().key)), QVariant(QString::fromLatin1(GetParam().raw)));
    EXPECT_EQ(pickers[GetParam().picker]->currentIndex(), GetParam().index);
    EXPECT_EQ(captions[GetParam().picker]->text(), QString::fromUtf8(GetParam().caption));
}

INSTANTIATE_TEST_SUITE_P(
    Every, AppearancePickersTest,
    ::testing::Values(
        PickerCase{"alwaysShow", 0, 0, "notchVisibility", "alwaysShow", "The notch stays open with every reading visible."},
        PickerCase{"onHover", 0, 1, "notchVisibility", "onHover", "A small pill at the screen edge that opens when you reach it."},
        PickerCase{"hide", 0, 2, "notchVisibility", "hidden", "Nothing on screen. Open Tallyvane again from your applications menu, or run tallyvane again, to bring these settings back."},
        PickerCase{"right", 1, 0, "notchEdge", "right", "Down the right-hand edge, clear of a panel on that side."},
        PickerCase{"left", 1, 1, "notchEdge", "left", "Down the left-hand edge, clear of a panel on that side."},
        PickerCase{"top", 1, 2, "notchEdge", "top", "A wide bar across the top, readings side by side, clear of a panel there."},
        PickerCase{"bottom", 1, 3, "notchEdge", "bottom", "A wide bar along the bottom, resting on top of a panel there, readings side by side."},
        PickerCase{"dock", 2, 0, "appPresence", "dock", "Tallyvane's windows show in the taskbar like any app's, and there is no icon in the system tray."},
        PickerCase{"menuBar", 2, 1, "appPresence", "menuBar", "A small icon in the system tray instead, and nothing in the taskbar."},
        PickerCase{"both", 2, 2, "appPresence", "both", "The taskbar entry and the system tray icon, with your lifetime usage in its menu."},
        PickerCase{"neither", 2, 3, "appPresence", "hidden", "No icon anywhere. Open Tallyvane again from your applications menu, or run tallyvane again, to bring these settings back."}),
    [](const auto& info) { return std::string(info.param.name); });

class SectionsTest : public PreferencesFixture {};

TEST_F(SectionsTest, TheSoundIsKeptAndGreyedWhileAnnouncementsAreOff)
{
    AgentsSection agents(*m_preferences);
    EXPECT_EQ(agents.soundPicker()->labels(),
              (QStringList{QStringLiteral("None"), QStringLiteral("Tink"), QStringLiteral("Pop"), QStringLiteral("Bottle"),
                           QStringLiteral("Purr"), QStringLiteral("Morse")}));
    agents.soundPicker()->choose(5);
    EXPECT_EQ(stored(QStringLiteral("agents.turnSound")), QVariant(QStringLiteral("morse")));
    agents.announceToggle()->click();
    EXPECT_EQ(stored(QStringLiteral("agents.announceTurns")), QVariant(false));
    EXPECT_FALSE(agents.soundPicker()->isEnabled());
    EXPECT_EQ(agents.soundPicker()->currentIndex(), 5);
    agents.announceToggle()->click();
    EXPECT_TRUE(agents.soundPicker()->isEnabled());
    EXPECT_EQ(m_preferences->agentTurnSound(), QStringLiteral("morse"));
}

TEST_F(SectionsTest, TheWorkspaceRowsHideWithItsSwitchAndKeepTheirValues)
{
    WorkspaceSection workspace(*m_preferences);
    workspace.markDoneToggle()->click();
    workspace.deliveryPicker()->choose(0);
    EXPECT_EQ(stored(QStringLiteral("workspace.markDoneOnCopy")), QVariant(true));
    EXPECT_EQ(stored(QStringLiteral("workspace.sendDelivery")), QVariant(QStringLiteral("copy")));
    EXPECT_EQ(workspace.deliveryCaption()->text(),
              QStringLiteral("The notes go on the clipboard and the agent's window comes forward. You paste."));
    workspace.deliveryPicker()->choose(2);
    EXPECT_EQ(workspace.deliveryCaption()->text(),
              QStringLiteral("The notes are pasted and Return is pressed: the agent starts on them at once. Typing into "
                             "another app needs access to the keyboard."));
    EXPECT_TRUE(PreferenceChoices::deliveryCaption(QStringLiteral("paste")).endsWith(
        QStringLiteral(" Typing into another app needs access to the keyboard.")));

    workspace.enabledToggle()->click();
    EXPECT_EQ(stored(QStringLiteral("workspace.enabled")), QVariant(false));
    EXPECT_TRUE(workspace.markDoneToggle()->isHidden());
    EXPECT_TRUE(workspace.deliveryPicker()->parentWidget()->isHidden());
    EXPECT_EQ(workspace.enabledCaption()->text(), QStringLiteral("A panel beside the notch for notes and the next prompt to try."));
    workspace.enabledToggle()->click();
    EXPECT_FALSE(workspace.markDoneToggle()->isHidden());
    EXPECT_TRUE(workspace.markDoneToggle()->isChecked());
    EXPECT_EQ(workspace.deliveryPicker()->currentIndex(), 2);
}

TEST_F(SectionsTest, AnUnavailableUpdaterShowsItsTextsWithDisabledControls)
{
    Updater updater;
    GeneralSection general(*m_preferences, updater, {});
    EXPECT_FALSE(general.updatesToggle()->isChecked());
    EXPECT_FALSE(general.updatesToggle()->toggle()->isEnabled());
    EXPECT_FALSE(general.checkNowButton()->isEnabled());
    EXPECT_EQ(general.updatesCaption()->text(), QStringLiteral("Automatic updates are currently unavailable."));
    EXPECT_TRUE(general.outcomeLine()->isHidden());
    updater.checkNow();
    EXPECT_FALSE(general.outcomeLine()->isHidden());
    EXPECT_EQ(general.outcomeLine()->text(), QStringLiteral("Automatic updates are currently unavailable."));
}

TEST_F(SectionsTest, RestoreKeepsConnectionsTheSeenVersionAndTheLoginItem)
{
    m_autostart.setState(true);
    m_preferences->refreshLaunchAtLogin();
    m_preferences->setDisconnectedProviders({QStringLiteral("codex")});
    m_preferences->setLastSeenVersion(QStringLiteral("2.2.8"));
    m_preferences->setNotchEdge(QStringLiteral("left"));
    m_preferences->setSpacesEnabled(true);
    Updater updater;
    int shortcutsRestored = 0;
    GeneralSection general(*m_preferences, updater, {[&] { ++shortcutsRestored; }, {}});
    general.restoreButton()->click();
    EXPECT_EQ(shortcutsRestored, 1);
    EXPECT_EQ(stored(QStringLiteral("notchEdge")), QVariant(QStringLiteral("right")));
    EXPECT_EQ(stored(QStringLiteral("spaces.enabled")), QVariant(false));
    EXPECT_EQ(stored(QStringLiteral("hiddenProviders")).toStringList(), QStringList{QStringLiteral("codex")});
    EXPECT_EQ(stored(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("2.2.8")));
    EXPECT_TRUE(m_autostart.isEnabled());
    EXPECT_TRUE(general.loginToggle()->isChecked());
    EXPECT_EQ(m_autostart.calls(), QStringList{});
}

TEST_F(SectionsTest, TheLoginSwitchRegistersAndShowsARefusal)
{
    Updater updater;
    GeneralSection general(*m_preferences, updater, {});
    general.loginToggle()->click();
    EXPECT_TRUE(m_autostart.isEnabled());
    m_autostart.refuseWith(QStringLiteral("posix_13"));
    general.loginToggle()->click();
    EXPECT_TRUE(general.loginToggle()->isChecked());
    EXPECT_FALSE(general.loginProblem()->isHidden());
    EXPECT_FALSE(general.loginProblem()->text().isEmpty());
}

TEST_F(SectionsTest, ASettingsFileThatCannotBeReadIsToldWithTheWayOut)
{
    Updater updater;
    {
        GeneralSection general(*m_preferences, updater, {});
        EXPECT_TRUE(general.storeProblem()->isHidden());
    }
    const QString path = m_dir.filePath(QStringLiteral("damaged.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ \"half\": tr");
    }
    const std::unique_ptr<QSettings> defaults = openUserDefaults(path);
    Preferences preferences(*defaults, m_autostart);
    GeneralSection general(preferences, updater, {});
    EXPECT_FALSE(general.storeProblem()->isHidden());
    EXPECT_TRUE(general.storeProblem()->text().contains(path));
    EXPECT_TRUE(general.storeProblem()->text().contains(QStringLiteral("move or delete")));
}

TEST_F(SectionsTest, ASettingsFileThatCannotBeSavedIsToldOnceItFailsAndKeptAsItWas)
{
    // A name so long that no temporary file can be made beside it: the save fails for any user,
    // root included, as it does for a file that belongs to root after a run with sudo.
    const QString path = m_dir.filePath(QString(245, QLatin1Char('d')) + QStringLiteral(".json"));
    const QByteArray before = "{\n    \"capture.sound\": \"tink\"\n}\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    Updater updater;
    const std::unique_ptr<QSettings> defaults = openUserDefaults(path);
    Preferences preferences(*defaults, m_autostart);
    GeneralSection general(preferences, updater, {});
    platform::TestLogSink log;
    for (int round = 0; round < 3; ++round) {
        preferences.setCaptureSound(round % 2 ? QStringLiteral("pop") : QStringLiteral("morse"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(general.storeProblem()->isHidden()) << round;
        EXPECT_TRUE(general.storeProblem()->text().contains(path)) << round;
        EXPECT_TRUE(general.storeProblem()->text().contains(QStringLiteral("could not save"))) << round;
    }
    int logged = 0;
    for (const platform::TestLogSink::Line& line : log.lines())
        logged += line.message.contains(QStringLiteral("not saved")) && line.message.contains(path) ? 1 : 0;
    EXPECT_EQ(logged, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
