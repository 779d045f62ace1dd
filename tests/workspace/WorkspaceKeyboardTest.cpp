// The notes panel from the keyboard alone: Tab goes through every stop in the order they
// are drawn (also after the list is made again), each stop shows a green ring, and the
// places of the list (agents, projects) open with Return and are left with Backspace or a
// crumb, the keyboard landing on the place it came from.

#include "ViewModelFixture.h"

#include "workspace/BrowseRow.h"
#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "workspace/SendBar.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspacePrinters.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QTest>
#include <QToolButton>

namespace {

using namespace vmtest;

const QString kClaude = QStringLiteral("claude");

capture::SendDestination sendDestination(int i)
{
    return capture::SendDestination{QStringLiteral("session:%1").arg(i), QStringLiteral("Session %1").arg(i),
                                    ProviderGlyph::Claude, false, kClaude, QStringLiteral("s%1").arg(i)};
}

class WorkspaceKeyboardTest : public ViewModelFixture {
protected:
    void SetUp() override
    {
        m_model->setApps({{kClaude, QStringLiteral("Claude"), ProviderGlyph::Claude},
                          {QStringLiteral("codex"), QStringLiteral("Codex"), ProviderGlyph::OpenAI}});
        seed({scoped(QStringLiteral("in app"), kClaude, QStringLiteral("/src/app")),
              scoped(QStringLiteral("in web"), kClaude, QStringLiteral("/src/web")),
              scoped(QStringLiteral("loose"), kClaude)});
    }

    void show()
    {
        // The send block and the composer's border at rest, not on their way in.
        m_services.desktopSettings->setReduceMotion(true);
        m_view = std::make_unique<WorkspaceView>(*m_model, [] { return at(600); }, *m_services.desktopSettings);
        m_view->resize(380, 640);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        settle();
    }

    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            m_view->layout()->activate();
        }
    }

    void press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        settle();
    }

    // Whether the ring's green is drawn in the rectangle (in the view's coordinates).
    bool ringIn(const QRect& area) const
    {
        const QImage image = m_view->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The ring's green, also where it is laid over the dark at 80 % (the composer).
                found += c.green() > 150 && c.red() < 90 && c.green() > c.blue() + 50;
            }
        return found >= 8;
    }

    QRect inView(const QWidget* widget) const { return QRect(widget->mapTo(m_view.get(), QPoint()), widget->size()); }

    // Where the ring of the focused stop is: the list's own mark, the search row, the
    // composer's border, else the widget itself.
    QRect ringArea(QWidget* focused) const
    {
        WorkspaceList* list = m_view->list();
        if (focused == list)
            return list->focusMark().translated(list->mapTo(m_view.get(), QPoint()));
        if (focused == m_view->header()->searchField())
            return inView(focused->parentWidget());
        if (focused == m_view->composerArea()->composer())
            return inView(m_view->composerArea());
        return inView(focused);
    }

    void expectRingOnFocus()
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const QRect area = ringArea(focused);
        EXPECT_FALSE(area.isEmpty()) << "no ring on " << focused->metaObject()->className();
        EXPECT_TRUE(ringIn(area)) << "no ring drawn on " << focused->metaObject()->className();
    }

    BrowseRow* place(const QString& title) const
    {
        for (BrowseRow* row : m_view->list()->places())
            if (row->title() == title)
                return row;
        return nullptr;
    }

    std::unique_ptr<WorkspaceView> m_view;
};

// Two Tab passes and one Shift+Tab pass, a note added between them: the same stops in
// the order drawn, each with its ring, the crumbs, options, send-to and attach included.
TEST_F(WorkspaceKeyboardTest, tabGoesThroughEveryStopInTheOrderDrawnWithItsRing)
{
    NoteScope provider = scopeAt(kClaude);
    provider.providerName = QStringLiteral("Claude");
    m_store->setActiveScope(provider);
    m_model->setDestinations({sendDestination(1), sendDestination(2)});
    show();
    m_model->select(idOf(QStringLiteral("loose")), false, false);
    m_model->setFocus(WorkspaceViewModel::Focus::composer);
    settle();
    QTRY_VERIFY(m_view->composerArea()->composer()->hasFocus());

    const auto expected = [&] {
        QList<QWidget*> stops{m_view->header()->crumbs().first(), m_view->header()->optionsButton(),
                              m_view->header()->searchField(), m_view->list()};
        for (SendBar::Button* button : m_view->sendBar()->buttons())
            stops.append(button);
        stops += {m_view->composerArea()->attachButton(), m_view->composerArea()->composer()};
        return stops;
    };
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const bool forward = pass < 2;
        QList<QWidget*> order = expected();
        ASSERT_EQ(order.size(), 8);
        EXPECT_EQ(m_view->focusOrder(), order);
        // From the composer round to the composer again.
        if (!forward) {
            std::reverse(order.begin(), order.end());
            order.append(order.takeFirst());
        }
        for (QWidget* stop : std::as_const(order)) {
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            ASSERT_EQ(QApplication::focusWidget(), stop) << "expected " << stop->metaObject()->className();
            expectRingOnFocus();
            // With TV_RENDER_OUT set, the panel with the keyboard on a send-to destination.
            if (const QByteArray folder = qgetenv("TV_RENDER_OUT"); !folder.isEmpty() && pass == 0 &&
                                                                    stop == m_view->sendBar()->buttons().first())
                m_view->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/focus-send-to.png"));
        }
        // A note filed meanwhile makes the list again; the selection and the order stay.
        NoteList notes = m_store->notes();
        notes.append(scoped(QStringLiteral("added %1").arg(pass), kClaude));
        seed(notes);
        settle();
        ASSERT_TRUE(m_view->composerArea()->composer()->hasFocus());
    }
    // The grey of a selected note is not the ring: with the keyboard elsewhere, no green.
    const QRect selected = inView(m_view->list()->rowFor(idOf(QStringLiteral("loose"))));
    EXPECT_FALSE(ringIn(selected));
    EXPECT_TRUE(m_view->list()->focusMark().isEmpty());
}

// From the top to a project's note and back: the arrows move between places, Return opens
// one, Down from the last place chooses the first note (ringed), and a crumb or Backspace
// goes back up with the keyboard on the place it came from.
TEST_F(WorkspaceKeyboardTest, placesOpenWithReturnAndLeadBackToWhereTheKeyboardCameFrom)
{
    show();
    m_model->setFocus(WorkspaceViewModel::Focus::list);
    settle();
    WorkspaceList* list = m_view->list();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTRY_COMPARE(QApplication::focusWidget(), place(QStringLiteral("Claude")));
        expectRingOnFocus();
        press(Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), place(QStringLiteral("Codex")));
        expectRingOnFocus();
        press(Qt::Key_Up);
        ASSERT_EQ(QApplication::focusWidget(), place(QStringLiteral("Claude")));
        press(Qt::Key_Return);
        ASSERT_EQ(m_store->activeScope().providerID, kClaude);
        ASSERT_EQ(QApplication::focusWidget(), place(QStringLiteral("app")))
            << "not on the first project but on " << QApplication::focusWidget()->metaObject()->className() << " "
            << (qobject_cast<BrowseRow*>(QApplication::focusWidget())
                    ? qobject_cast<BrowseRow*>(QApplication::focusWidget())->title().toStdString()
                    : std::string());
        expectRingOnFocus();
        press(Qt::Key_Return);
        ASSERT_EQ(m_store->activeScope().projectPath, QStringLiteral("/src/app"));
        // No conversations: the list has the keyboard, ringed whole until a note is chosen
        // (from the second round on, the note chosen there before comes back with it). Down,
        // which the panel's keyboard map turns into a move of the cursor, chooses one.
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(m_model->anchor().has_value(), round > 0);
        expectRingOnFocus();
        m_model->moveSelection(true, false);
        settle();
        ASSERT_TRUE(m_model->anchor());
        QWidget* chosen = list->rowFor(*m_model->anchor());
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(list->focusMark(), QRect(chosen->mapTo(list, QPoint()), chosen->size()));
        expectRingOnFocus();

        // Back by the crumb of the agent, reached with Shift+Tab: the project's place.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* crumb = QApplication::focusWidget();
        ASSERT_EQ(crumb, m_view->header()->crumbs().at(1));
        expectRingOnFocus();
        press(Qt::Key_Return);
        ASSERT_EQ(m_store->activeScope().providerID, kClaude);
        ASSERT_FALSE(m_store->activeScope().projectPath);
        ASSERT_EQ(QApplication::focusWidget(), place(QStringLiteral("app")));
        EXPECT_TRUE(m_model->selection().isEmpty());
        // Backspace goes up once more, onto the agent.
        press(Qt::Key_Backspace);
        ASSERT_TRUE(m_store->activeScope().isEmpty());
        ASSERT_EQ(QApplication::focusWidget(), place(QStringLiteral("Claude")));

        // A new note under the project: the list is made again, the keyboard stays put.
        NoteList notes = m_store->notes();
        notes.prepend(scoped(QStringLiteral("new %1").arg(round), kClaude, QStringLiteral("/src/app")));
        seed(notes);
        settle();
    }
}

} // namespace
