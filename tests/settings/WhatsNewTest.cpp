#include "SettingsFixture.h"

#include "settings/ReleaseNotes.h"
#include "settings/Updater.h"
#include "settings/WhatsNewWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

using namespace settingstest;

namespace {

testing::Environment* const kWhatsNewFonts = testing::AddGlobalTestEnvironment(new FontEnvironment);

struct Pending {
    const char* name;
    QString current;
    std::optional<QString> lastSeen;
    std::optional<QString> shown;
};

void PrintTo(const Pending& c, std::ostream* os)
{
    *os << c.name;
}

class ReleaseNotePendingTest : public ::testing::TestWithParam<Pending> {};

TEST_P(ReleaseNotePendingTest, ShowsOnlyTheRunningVersionsNoteOnce)
{
    const std::optional<ReleaseNote> note =
        ReleaseNote::pending(GetParam().current, GetParam().lastSeen, ReleaseNote::all());
    EXPECT_EQ(note ? std::optional<QString>(note->version) : std::nullopt, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNotePendingTest,
    ::testing::Values(Pending{"firstLaunch", QStringLiteral("2.2.8"), std::nullopt, QStringLiteral("2.2.8")},
                      Pending{"seen", QStringLiteral("2.2.8"), QStringLiteral("2.2.8"), std::nullopt},
                      // Updating over several versions shows only the newest note.
                      Pending{"updated", QStringLiteral("2.2.8"), QStringLiteral("2.2.6"), QStringLiteral("2.2.8")},
                      Pending{"noNote", QStringLiteral("3.0.0"), QStringLiteral("2.2.8"), std::nullopt},
                      Pending{"notAPrefix", QStringLiteral("2.2"), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseNotesTest, EveryBuildHasItsNoteAndTheTextsSpeakOfThisComputer)
{
    const QList<ReleaseNote>& notes = ReleaseNote::all();
    ASSERT_EQ(notes.size(), 16);
    EXPECT_EQ(notes.first().version, QStringLiteral("2.2.8"));
    EXPECT_EQ(notes.last().version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(ReleaseNote::pending(appVersion(), std::nullopt, notes).has_value());
    for (const ReleaseNote& note : notes) {
        EXPECT_FALSE(note.changes.isEmpty()) << note.version.toStdString();
        QString all = note.headline;
        for (const ReleaseNote::Change& change : note.changes) {
            EXPECT_FALSE(change.title.isEmpty());
            EXPECT_FALSE(change.detail.isEmpty());
            all += change.title + change.detail;
        }
        for (const char* word : {"this Mac", "your Mac", "\u2318", "Finder"})
            EXPECT_FALSE(all.contains(QString::fromUtf8(word))) << note.version.toStdString() << " " << word;
    }
}

class WhatsNewTest : public PreferencesFixture {
protected:
    std::unique_ptr<WhatsNewWindowController> make(const QString& version)
    {
        auto controller = std::make_unique<WhatsNewWindowController>(*m_preferences, version);
        controller->onDismiss = [this] { ++m_dismissed; };
        return controller;
    }
    int m_dismissed = 0;
};

TEST_F(WhatsNewTest, ContinueReturnAndTheCloseButtonEachRecordTheVersionOnce)
{
    enum Way { ContinueButton, ReturnKey, EscapeKey, ControlW, CloseButton };
    for (const Way way : {ContinueButton, ReturnKey, EscapeKey, ControlW, CloseButton}) {
        m_preferences->setLastSeenVersion(QStringLiteral("2.2.6"));
        m_dismissed = 0;
        auto controller = make(QStringLiteral("2.2.8"));
        ASSERT_TRUE(controller->show());
        WhatsNewView* window = controller->window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("What's New"));
        EXPECT_EQ(window->size(), QSize(420, 440));
        QStringList texts;
        for (const QLabel* label : window->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Version 2.2.8")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Antigravity, back in view.")));
        EXPECT_FALSE(texts.contains(QStringLiteral("Keep your lifetime history moving.")));
        // Still open: nothing is recorded yet.
        EXPECT_EQ(stored(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("2.2.6")));

        // Titled and closable only.
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        // Open, "Continue" has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        EXPECT_EQ(QApplication::focusWidget(), window->continueButton());

        if (way == ContinueButton) {
            window->continueButton()->click();
        } else if (way == EscapeKey || way == ControlW) {
            // Escape and Ctrl+W (the desktop's Close) continue too, wherever the focus is.
            QScrollArea* list = window->findChild<QScrollArea*>();
            ASSERT_NE(list, nullptr);
            list->setFocus();
            if (way == EscapeKey)
                QTest::keyClick(list, Qt::Key_Escape);
            else
                QTest::keyClick(list, Qt::Key_W, Qt::ControlModifier);
        } else if (way == ReturnKey) {
            // Return, wherever the focus is: here the list of changes has it.
            QScrollArea* list = window->findChild<QScrollArea*>();
            ASSERT_NE(list, nullptr);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            // The close button: a close that comes from the window system.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle());
        }
        EXPECT_EQ(controller->window(), nullptr);
        EXPECT_EQ(stored(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("2.2.8")));
        EXPECT_EQ(m_dismissed, 1);
        controller->close();
        EXPECT_EQ(m_dismissed, 1);
        EXPECT_FALSE(make(QStringLiteral("2.2.8"))->show());
    }
}

TEST_F(WhatsNewTest, NothingToShowRecordsTheVersionAtOnce)
{
    m_preferences->setLastSeenVersion(QStringLiteral("3.0.0"));
    m_defaults->remove(QStringLiteral("lastSeenVersion"));
    auto controller = make(QStringLiteral("3.0.0"));
    // The seen version is written again, unchanged.
    EXPECT_FALSE(controller->show());
    EXPECT_EQ(stored(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("3.0.0")));

    auto unknown = make(QStringLiteral("9.9.9"));
    EXPECT_FALSE(unknown->show());
    EXPECT_EQ(stored(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("9.9.9")));
    EXPECT_EQ(m_dismissed, 0);
}

TEST_F(WhatsNewTest, QuittingWithTheWindowOpenShowsTheNoteAgain)
{
    {
        auto controller = make(QStringLiteral("2.2.8"));
        ASSERT_TRUE(controller->show());
        // Quitting closes every window from inside the app first.
        QApplication::closeAllWindows();
        EXPECT_FALSE(controller->window()->isVisible());
    }
    EXPECT_FALSE(stored(QStringLiteral("lastSeenVersion")).isValid());
    EXPECT_EQ(m_dismissed, 0);
    auto next = reopen();
    WhatsNewWindowController again(*next, QStringLiteral("2.2.8"));
    EXPECT_TRUE(again.show());
    ASSERT_NE(again.window(), nullptr);
    EXPECT_TRUE(layoutFaultsAt(*again.window(), WhatsNewView::kSize).isEmpty())
        << layoutFaultsAt(*again.window(), WhatsNewView::kSize).join(QLatin1Char('\n')).toStdString();
    savePng(*again.window(), QStringLiteral("whats-new"));
}

} // namespace
