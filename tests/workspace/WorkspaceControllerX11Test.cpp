// The workspace panel on a real X server with a window manager (Xvfb and openbox under
// the test script): the window system reports every frame change after the fact, the
// controller's own placements included; only a move the user made detaches the panel.

#include "ViewModelFixture.h"

#include "support/X11Desktop.h"
#include "core/UserDefaults.h"
#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "workspace/NoteRows.h"
#include "workspace/PanelMotion.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspaceRoot.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceWindowController.h"
#include "workspace/WorkspacePrinters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace {

using namespace vmtest;

class ControllerOnX11Test : public ViewModelFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display of the test script";
        m_defaults = openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")));
        m_controller = std::make_unique<WorkspaceWindowController>(*m_model, WorkspaceFrameMemory(m_defaults.get()),
                                                                   *m_services.overlay, *m_services.desktopSettings);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRectF visible(screen->availableGeometry());
        // A notch on the right edge, halfway down.
        const QRectF notch(visible.right() - 40, visible.center().y() - 100, 40, 200);
        m_controller->notchGeometry = [screen, notch, visible] {
            return std::optional<WorkspaceWindowController::NotchGeometry>(
                WorkspaceWindowController::NotchGeometry{NotchEdge::Right, notch, screen, visible});
        };
    }

    void TearDown() override { m_controller.reset(); }

    QString windowID() const { return QString::number(m_controller->panel()->winId()); }

    // Lets the window manager's answers to everything asked so far arrive: a round trip
    // through xdotool, then the events it caused.
    void settle()
    {
        testsupport::xdotool({QStringLiteral("getwindowgeometry"), windowID()});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<WorkspaceWindowController> m_controller;
};

TEST_F(ControllerOnX11Test, aHandMoveDetachesAndIsStoredOwnPlacementsAreNot)
{
    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_FALSE(m_defaults->contains(QLatin1String(WorkspaceFrameMemory::dockedKey)));

    const QRect placed = panel->geometry();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("windowmove"), windowID(), QString::number(placed.x() - 120),
                                      QString::number(placed.y() + 30)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->isDetached(); }, 5000));
    // The window manager may report the move more than once: all of it is the hand move's.
    settle();
    EXPECT_EQ(m_defaults->value(QLatin1String(WorkspaceFrameMemory::dockedKey)).toString(),
              WorkspaceFrameMemory::sizeText(QSizeF(panel->size())));

    // Shown again, the panel is placed anew; that placement is not taken for the user's.
    m_defaults->remove(QLatin1String(WorkspaceFrameMemory::dockedKey));
    m_controller->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry().topLeft() == placed.topLeft(); }, 5000));
    settle();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_FALSE(m_defaults->contains(QLatin1String(WorkspaceFrameMemory::dockedKey)));
}

// At a level with agent rows above "NOTES", a click on a note far down selects it and the
// list stays where it is (the row in view), and a double click edits the note under the
// pointer: both through the X server's own pointer.
TEST_F(ControllerOnX11Test, aNoteFarDownStaysInViewWhenClickedAndADoubleClickEditsIt)
{
    NoteList notes;
    for (int i = 0; i < 30; ++i)
        notes.append(scoped(QStringLiteral("note %1").arg(i), QStringLiteral("claude")));
    seed(notes);
    ProjectEntry project;
    project.path = QStringLiteral("/work/app");
    project.threads = {ThreadEntry{QStringLiteral("claude:t"), QStringLiteral("A thread"), QDateTime::currentDateTimeUtc(),
                                   std::nullopt, std::nullopt, std::nullopt}};
    m_model->setTree({{QStringLiteral("claude"), {project}}});
    m_model->showScope(scopeAt(QStringLiteral("claude")));

    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    WorkspaceList* list = m_controller->view()->list();
    ASSERT_EQ(list->content(), WorkspaceList::Content::browse);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Far down, but not at the end (where a change of the list's height would move it).
    bar->setValue(bar->maximum() - 60);
    settle();

    // The note in the middle of the list area (or the first below it, when the middle falls
    // in the gap between two rows).
    QUuid target;
    const int middle = bar->value() + list->viewport()->height() / 2;
    for (int i = 0; i < 30 && target.isNull(); ++i) {
        const QUuid id = idOf(QStringLiteral("note %1").arg(i));
        if (QWidget* row = list->rowFor(id); row && middle < row->y() + row->height())
            target = id;
    }
    ASSERT_FALSE(target.isNull());
    const auto rowCentre = [&] {
        QWidget* row = list->rowFor(target);
        return row ? row->mapToGlobal(row->rect().center()) : QPoint(-1, -1);
    };
    const auto inView = [&] {
        QWidget* row = list->rowFor(target);
        if (!row)
            return false;
        const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        return list->viewport()->rect().contains(shown);
    };
    ASSERT_TRUE(inView());
    const int scrolled = bar->value();
    QPoint centre = rowCentre();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                      QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->selection() == NoteSelection{target}; }, 5000));
    settle();
    EXPECT_TRUE(inView());
    EXPECT_EQ(bar->value(), scrolled);

    centre = rowCentre();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                      QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                      QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
                                      QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->editingID().has_value(); }, 5000));
    EXPECT_EQ(m_model->editingID(), std::optional<QUuid>(target));
    settle();
    auto* row = qobject_cast<NoteRow*>(list->rowFor(target));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isEditing());
    // The editor may grow the row past the bottom edge; its top stays in view.
    const QPoint top = row->mapTo(list->viewport(), QPoint(0, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(top));
}

// The list as a person meets it: several agent rows above "NOTES", the send row (shown
// once a note is selected and an agent can take it) and notes of one to five lines. A
// click on a note in view, an arrow key, a double click and a new note never move a row
// that is in view; a note out of view scrolls just into view, clear of the send row.
TEST_F(ControllerOnX11Test, theListMovesOnlyToBringTheAnchorJustIntoView)
{
    NoteList notes;
    for (int i = 0; i < 24; ++i) {
        QString text = QStringLiteral("note %1").arg(i);
        for (int line = 0; line < i % 5; ++line)
            text += QStringLiteral("\nline %1").arg(line + 2);
        notes.append(scoped(text, QStringLiteral("claude")));
    }
    seed(notes);
    QList<ProjectEntry> projects;
    for (int i = 0; i < 4; ++i) {
        ProjectEntry project;
        project.path = QStringLiteral("/work/app%1").arg(i);
        project.threads = {ThreadEntry{QStringLiteral("claude:t%1").arg(i), QStringLiteral("A thread"),
                                       QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt, std::nullopt}};
        projects.append(project);
    }
    m_model->setTree({{QStringLiteral("claude"), projects}});
    m_model->setDestinations({capture::SendDestination{QStringLiteral("claude"), QStringLiteral("Claude"),
                                                     ProviderGlyph::Claude, false, QStringLiteral("claude"),
                                                     std::nullopt}});
    const NoteScope scope = scopeAt(QStringLiteral("claude"));
    m_model->showScope(scope);

    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    WorkspaceView* view = m_controller->view();
    WorkspaceList* list = view->list();
    ASSERT_EQ(list->content(), WorkspaceList::Content::browse);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // Everything in motion comes to rest: the card growing in, the send row, the scroll.
    auto* root = panel->findChild<WorkspaceRoot*>();
    ASSERT_NE(root, nullptr);
    const auto rest = [&] {
        settle();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !root->isAnimating() && !view->sendMotion().isMoving() && !list->scrollMotion().isMoving();
            },
            5000));
        settle();
    };
    // Where each shown note row is on the screen.
    const auto places = [&] {
        QHash<QUuid, QRect> result;
        for (const Note& note : m_model->visibleNotes())
            if (QWidget* row = list->rowFor(note.id); row && row->isVisible())
                result.insert(note.id, QRect(row->mapToGlobal(QPoint(0, 0)), row->size()));
        return result;
    };
    // The part of the screen where the list shows rows: above the send row when it is shown.
    const auto shownArea = [&] {
        QRect area(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
        if (view->sendBlock()->isVisible())
            area.setBottom(std::min(area.bottom(), view->sendBlock()->mapToGlobal(QPoint(0, 0)).y() - 1));
        return area;
    };
    const auto fullyShown = [&](const QUuid& id) {
        const QHash<QUuid, QRect> now = places();
        return now.contains(id) && shownArea().contains(now.value(id));
    };
    // Rows that were fully shown in `area` before a step are where they were, apart from
    // those from `belowY` down (below a row that grew).
    const auto unmovedSince = [&](const QHash<QUuid, QRect>& before, const QRect& area, int belowY = INT_MAX) {
        const QHash<QUuid, QRect> now = places();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (area.contains(it.value()) && it.value().top() < belowY) {
                EXPECT_EQ(now.value(it.key()).topLeft(), it.value().topLeft())
                    << "row moved from " << it.value().y() << " to " << now.value(it.key()).y();
            }
        }
    };
    const auto clickAt = [&](const QPoint& point, int count) {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                              QStringLiteral("click")};
        if (count > 1)
            arguments << QStringLiteral("--repeat") << QString::number(count) << QStringLiteral("--delay")
                      << QStringLiteral("60");
        arguments << QStringLiteral("1");
        return testsupport::xdotool(arguments).has_value();
    };
    // The notes fully shown now, top to bottom.
    const auto shownNotes = [&] {
        QList<QUuid> result;
        for (const Note& note : m_model->visibleNotes())
            if (fullyShown(note.id))
                result.append(note.id);
        return result;
    };

    // Scrolled so that the browse rows are gone and notes fill the list.
    bar->setValue(bar->maximum() / 3);
    rest();

    // Three clicks on notes in the upper half of what is shown: nothing moves.
    for (int round = 0; round < 3; ++round) {
        const QList<QUuid> shown = shownNotes();
        ASSERT_GE(shown.size(), 3);
        const QUuid target = shown.at(round % 2);
        const QHash<QUuid, QRect> before = places();
        const QRect area = shownArea();
        ASSERT_TRUE(clickAt(before.value(target).center(), 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->selection() == NoteSelection{target}; }, 5000));
        rest();
        EXPECT_TRUE(fullyShown(target)) << "round " << round;
        // The send row takes the bottom of the list away; what stays in view stays put.
        {
            SCOPED_TRACE(testing::Message() << "click round " << round);
            unmovedSince(before, shownArea().intersected(area));
        }
        EXPECT_EQ(m_model->store().activeScope(), scope);
    }

    // Down arrow, round after round: a note in view is selected where it stands; one that
    // is not comes just into view at the bottom, clear of the send row.
    for (int step = 0; step < 12; ++step) {
        const QList<Note> visible = m_model->visibleNotes();
        qsizetype at = -1;
        for (qsizetype i = 0; i < visible.size(); ++i)
            if (visible[i].id == m_model->anchor())
                at = i;
        ASSERT_GE(at, 0);
        if (at + 1 >= visible.size())
            break;
        const QUuid next = visible[at + 1].id;
        const bool wasShown = fullyShown(next);
        const QHash<QUuid, QRect> before = places();
        const QRect area = shownArea();
        ASSERT_TRUE(testsupport::xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->anchor() == next; }, 5000));
        rest();
        ASSERT_TRUE(fullyShown(next)) << "step " << step;
        if (wasShown) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            unmovedSince(before, area);
        } else {
            EXPECT_EQ(places().value(next).bottom(), shownArea().bottom()) << "step " << step;
        }
    }

    // A double click edits the note under the pointer where it stands.
    {
        const QList<QUuid> shown = shownNotes();
        ASSERT_GE(shown.size(), 2);
        const QUuid target = shown.at(1);
        const QHash<QUuid, QRect> before = places();
        ASSERT_TRUE(clickAt(before.value(target).center(), 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->editingID() == std::optional<QUuid>(target); }, 5000));
        rest();
        auto* row = qobject_cast<NoteRow*>(list->rowFor(target));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isEditing());
        SCOPED_TRACE("double click");
        unmovedSince(before, shownArea(), before.value(target).bottom());
        EXPECT_TRUE(shownArea().contains(row->mapToGlobal(QPoint(0, 0))));
        ASSERT_TRUE(testsupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_model->editingID(); }, 5000));
        rest();
    }

    // Notes typed in the composer come into view as they are added, three times over.
    for (int round = 0; round < 3; ++round) {
        ComposerTextView* composer = view->composerArea()->composer();
        ASSERT_TRUE(clickAt(composer->mapToGlobal(composer->rect().center()), 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->focus() == WorkspaceViewModel::Focus::composer; }, 5000));
        const QString text = QStringLiteral("fresh %1").arg(round);
        ASSERT_TRUE(testsupport::xdotool({QStringLiteral("type"), text}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_draft->text() == text; }, 5000));
        ASSERT_TRUE(testsupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const auto anchorText = [&] {
            for (const Note& note : m_model->visibleNotes())
                if (note.id == m_model->anchor())
                    return note.text;
            return QString();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return anchorText() == text; }, 5000));
        rest();
        EXPECT_TRUE(fullyShown(*m_model->anchor()))
            << "round " << round << " row " << places().value(*m_model->anchor()).y() << "+"
            << places().value(*m_model->anchor()).height() << " area " << shownArea().y() << "+"
            << shownArea().height() << " built " << list->builtItems() << " bar " << bar->value() << "/"
            << bar->maximum();
    }
}

} // namespace
