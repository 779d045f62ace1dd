#include "SettingsFixture.h"

#include "settings/SettingsControls.h"
#include "settings/WelcomeWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace settingstest;

namespace {

testing::Environment* const kWelcomeFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

class WelcomeTest : public PreferencesFixture {
protected:
    WelcomeTest() : m_controller(std::make_unique<WelcomeWindowController>(*m_preferences)) {}
    std::unique_ptr<WelcomeWindowController> m_controller;
};

TEST_F(WelcomeTest, ShowMakesOneWindowThatReopensOnTheLastFeature)
{
    m_controller->show();
    QWidget* window = m_controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Explore Tallyvane"));
    // 760 wide, and as tall as its longest page needs (at least 480); titled and closable only.
    EXPECT_EQ(window->width(), 760);
    EXPECT_GE(window->height(), 480);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(m_controller->view()->selected(), WelcomeFeature::Notch);
    m_controller->view()->featureButton(WelcomeFeature::Send)->click();
    window->close();
    m_controller->show();
    EXPECT_EQ(m_controller->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_controller->view()->selected(), WelcomeFeature::Send);
    EXPECT_TRUE(m_controller->view()->page(WelcomeFeature::Send)->isVisible());
}

TEST_F(WelcomeTest, EachPageHasItsTextsShortcutsAndControl)
{
    m_controller->show();
    WelcomeView* view = m_controller->view();
    const struct {
        WelcomeFeature feature;
        int paragraphs;
        int shortcuts;
    } pages[] = {{WelcomeFeature::Notch, 3, 0}, {WelcomeFeature::Capture, 4, 1}, {WelcomeFeature::Write, 4, 4},
                 {WelcomeFeature::Send, 2, 3},  {WelcomeFeature::Spaces, 3, 3}};
    for (const auto& page : pages) {
        view->featureButton(page.feature)->click();
        EXPECT_EQ(view->paragraphs(page.feature).size(), page.paragraphs) << page.feature.title().toStdString();
        EXPECT_EQ(view->shortcutRows(page.feature).size(), page.shortcuts) << page.feature.title().toStdString();
        const QStringList faults = layoutFaultsAt(*m_controller->window(), m_controller->window()->size());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        savePng(*m_controller->window(), QStringLiteral("welcome-") + page.feature.rawValue());
    }
    EXPECT_EQ(view->pageButton(WelcomeFeature::Notch)->text(), QString::fromUtf8("Open Settings\u2026"));
    EXPECT_EQ(view->pageButton(WelcomeFeature::Write)->text(), QStringLiteral("Open the Workspace"));
    EXPECT_EQ(view->pageToggle(WelcomeFeature::Capture)->title(), QStringLiteral("Capture selected text from any app"));
    EXPECT_EQ(view->pageToggle(WelcomeFeature::Spaces)->title(), QStringLiteral("Switch Spaces instantly"));
}

TEST_F(WelcomeTest, SwitchesStoreAtOnceAndFollowThePreferences)
{
    m_controller->show();
    WelcomeView* view = m_controller->view();
    ToggleRow* spaces = view->pageToggle(WelcomeFeature::Spaces);
    EXPECT_FALSE(spaces->isChecked());
    spaces->click();
    EXPECT_EQ(stored(QStringLiteral("spaces.enabled")), QVariant(true));
    view->pageToggle(WelcomeFeature::Capture)->click();
    EXPECT_EQ(stored(QStringLiteral("capture.enabled")), QVariant(true));

    // The workspace buttons follow the preference while the tour stays open.
    m_preferences->setWorkspaceEnabled(false);
    EXPECT_FALSE(view->pageButton(WelcomeFeature::Write)->isEnabled());
    EXPECT_FALSE(view->pageButton(WelcomeFeature::Send)->isEnabled());
    m_preferences->setWorkspaceEnabled(true);
    EXPECT_TRUE(view->pageButton(WelcomeFeature::Write)->isEnabled());
    m_preferences->setSpacesEnabled(false);
    EXPECT_FALSE(spaces->isChecked());
}

TEST_F(WelcomeTest, ButtonsCallTheCurrentCallbacksAndNothingWithoutThem)
{
    m_controller->show();
    WelcomeView* view = m_controller->view();
    // Unset callbacks: nothing happens.
    view->pageButton(WelcomeFeature::Notch)->click();
    view->pageButton(WelcomeFeature::Write)->click();

    int settings = 0;
    int workspace = 0;
    m_controller->onOpenSettings = [&] { ++settings; };
    m_controller->onOpenWorkspace = [&] { ++workspace; };
    view->pageButton(WelcomeFeature::Notch)->click();
    view->pageButton(WelcomeFeature::Send)->click();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(workspace, 1);
}

} // namespace
