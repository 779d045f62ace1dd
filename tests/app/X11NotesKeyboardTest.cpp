// The composed app's notes panel on the private X display, used with the keyboard alone:
// real keys from another X client (xdotool) go from the top level to a note filed under
// a project and back, three rounds with a note filed under the project between them, and
// at every stop the focus shows on the screen as the green ring.
#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/WorkspaceWiring.h"

#include "core/UserDefaults.h"
#include "notes/WorkspaceStore.h"
#include "platform/testing/TestServices.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"
#include "workspace/BrowseRow.h"
#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const QString kNotesProject = QStringLiteral("/work/app");

class X11NotesKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        if (delegate)
            delegate->applicationWillTerminate();
        delegate.reset();
        if (display)
            XCloseDisplay(display);
    }

    // A key as the keyboard sends it, from another X client.
    static void press(const QString& keys) { ASSERT_TRUE(testsupport::xdotool({QStringLiteral("key"), keys})); }

    static bool waitFor(const std::function<bool()>& state) { return QTest::qWaitFor(state, 30000); }

    // Pixels of the ring's green on the screen in a rectangle of the widget.
    int ringPixels(const QWidget* widget, const QRect& area)
    {
        const QPoint at = widget->mapToGlobal(area.topLeft());
        XImage* image = XGetImage(display, DefaultRootWindow(display), at.x(), at.y(), unsigned(area.width()),
                                  unsigned(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int found = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QColor c = QColor::fromRgb(QRgb(XGetPixel(image, x, y)));
                // The ring's green, also where it is laid over the dark at 80 % (the composer).
                found += c.green() > 150 && c.red() < 90 && c.green() > c.blue() + 50;
            }
        XDestroyImage(image);
        return found;
    }

    // The focus shows on the screen where the keyboard is.
    void expectRingShown()
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        WorkspaceView* view = controller().view();
        const QWidget* owner = focused;
        QRect area = focused->rect();
        if (focused == view->list()) {
            area = view->list()->focusMark();
        } else if (focused == view->header()->searchField()) {
            owner = focused->parentWidget();
            area = owner->rect();
        } else if (focused == view->composerArea()->composer()) {
            owner = view->composerArea();
            area = owner->rect();
        }
        ASSERT_FALSE(area.isEmpty()) << focused->metaObject()->className();
        EXPECT_TRUE(waitFor([&] { return ringPixels(owner, area) >= 8; }))
            << "no ring on the screen at " << focused->metaObject()->className();
    }

    // Presses the key until the focus is on a place with this title (at most `tries` times).
    bool pressUntilPlace(const QString& key, const QString& title, int tries = 10)
    {
        for (int i = 0; i < tries; ++i) {
            if (auto* row = qobject_cast<BrowseRow*>(QApplication::focusWidget()); row && row->title() == title)
                return true;
            QWidget* from = QApplication::focusWidget();
            press(key);
            if (!waitFor([&] { return QApplication::focusWidget() != from; }))
                return false;
            expectRingShown();
        }
        auto* row = qobject_cast<BrowseRow*>(QApplication::focusWidget());
        return row && row->title() == title;
    }

    // Presses the key and waits for the focus or the scope to move.
    void step(const QString& key)
    {
        QWidget* from = QApplication::focusWidget();
        const NoteScope scope = workspace().store().activeScope();
        const std::optional<QUuid> anchor = workspace().viewModel().anchor();
        press(key);
        ASSERT_TRUE(waitFor([&] {
            return QApplication::focusWidget() != from || workspace().store().activeScope() != scope ||
                   workspace().viewModel().anchor() != anchor;
        })) << "nothing moved on " << key.toStdString();
        QApplication::processEvents();
    }

    WorkspaceWiring& workspace() const { return *delegate->workspace(); }
    WorkspaceWindowController& controller() const { return workspace().controller(); }

    Note file(const QString& text)
    {
        NoteScope scope;
        scope.providerID = QStringLiteral("claude");
        scope.projectPath = kNotesProject;
        return workspace().store().addNote(text, std::nullopt, {}, scope, QDateTime::currentDateTimeUtc());
    }

    Display* display = nullptr;
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11NotesKeyboardTest, FromTheTopToAProjectsNoteAndBackByKeysAlone)
{
    WorkspaceViewModel& model = workspace().viewModel();
    QString claude;
    for (const WorkspaceViewModel::AppEntry& app : model.apps())
        if (app.id == QStringLiteral("claude"))
            claude = app.name;
    ASSERT_FALSE(claude.isEmpty()) << "no Claude among the agents of the notes panel";
    file(QStringLiteral("first under the project"));
    controller().show(NoteScope{});
    ASSERT_TRUE(waitFor([&] {
        return QApplication::activeWindow() == controller().panel() &&
               QApplication::focusWidget() == controller().view()->composerArea()->composer();
    })) << "the panel did not open with the composer focused";
    WorkspaceList* list = controller().view()->list();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Back through the panel's stops from the composer to the agents.
        ASSERT_TRUE(pressUntilPlace(QStringLiteral("shift+Tab"), claude)) << "Shift+Tab never reached the agent";
        step(QStringLiteral("Return"));
        ASSERT_EQ(workspace().store().activeScope().providerID, QStringLiteral("claude"));
        ASSERT_TRUE(pressUntilPlace(QStringLiteral("Down"), QStringLiteral("app"))) << "Down never reached the project";
        step(QStringLiteral("Return"));
        ASSERT_EQ(workspace().store().activeScope().projectPath, kNotesProject);
        ASSERT_EQ(QApplication::focusWidget(), list);
        expectRingShown();
        // Every note filed under the project is listed; Down chooses one (the first, or the
        // one after the note chosen there last time), ringed.
        const NoteList shown = model.visibleNotes();
        ASSERT_EQ(shown.size(), round + 1);
        step(QStringLiteral("Down"));
        ASSERT_TRUE(model.anchor());
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const Note& n) { return n.id == *model.anchor(); }));
        expectRingShown();

        // Back: Shift+Tab to the agent's crumb and Return, then Backspace to the top, the
        // keyboard each time on the place it came from.
        const QAbstractButton* agentCrumb = controller().view()->header()->crumbs().at(1);
        for (int i = 0; i < 5 && QApplication::focusWidget() != agentCrumb; ++i) {
            step(QStringLiteral("shift+Tab"));
            expectRingShown();
        }
        ASSERT_EQ(QApplication::focusWidget(), agentCrumb);
        step(QStringLiteral("Return"));
        ASSERT_FALSE(workspace().store().activeScope().projectPath);
        ASSERT_TRUE(waitFor([&] {
            auto* row = qobject_cast<BrowseRow*>(QApplication::focusWidget());
            return row && row->title() == QStringLiteral("app");
        }));
        expectRingShown();
        step(QStringLiteral("BackSpace"));
        ASSERT_TRUE(workspace().store().activeScope().isEmpty());
        ASSERT_TRUE(waitFor([&] {
            auto* row = qobject_cast<BrowseRow*>(QApplication::focusWidget());
            return row && row->title() == claude;
        }));
        expectRingShown();

        // A capture lands under the project meanwhile; the next round finds it first.
        file(QStringLiteral("filed in round %1").arg(round));
        // Tab on to the composer, the way the next round starts.
        for (int i = 0; i < 8 && QApplication::focusWidget() != controller().view()->composerArea()->composer(); ++i)
            step(QStringLiteral("Tab"));
        ASSERT_EQ(QApplication::focusWidget(), controller().view()->composerArea()->composer());
    }
    // Every note under the project reached the list.
    EXPECT_EQ(workspace().store().notesInScope(workspace().store().activeScope()).size(), 4);
}

} // namespace
