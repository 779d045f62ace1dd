// Where the person is in the notes panel: the selection and the scroll place follow the
// scope (kept per scope, never a selection out of sight), a cleared search comes back to
// the chosen note, and what the panel shows stays whole in a card-sized panel (crumbs,
// the toast over a row just added, the send bar's destinations and key hint).

#include "ViewModelFixture.h"

#include "workspace/ElidedLabel.h"
#include "workspace/NoteRows.h"
#include "workspace/SendBar.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceList.h"
#include "workspace/ComposerArea.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspacePrinters.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

using namespace vmtest;

const NoteScope kThreadA = scopeAt(QStringLiteral("claude"), QStringLiteral("/src/app"), QStringLiteral("wA"));
const NoteScope kThreadB = scopeAt(QStringLiteral("claude"), QStringLiteral("/src/app"), QStringLiteral("wB"));

capture::SendDestination destination(int i)
{
    return capture::SendDestination{QStringLiteral("session:%1").arg(i), QStringLiteral("Session %1").arg(i),
                                    ProviderGlyph::Claude, true, QStringLiteral("claude"), QStringLiteral("s%1").arg(i)};
}

// Notes "<prefix> 0" … in a scope.
NoteList notesIn(const NoteScope& scope, const QString& prefix, int count)
{
    NoteList notes;
    for (int i = 0; i < count; ++i)
        notes.append(scoped(QStringLiteral("%1 %2").arg(prefix).arg(i), scope.providerID, scope.projectPath,
                            scope.threadID));
    return notes;
}

class PlaceTest : public ViewModelFixture {
protected:
    void showAt(int width, int height = 640)
    {
        m_view = std::make_unique<WorkspaceView>(*m_model, [] { return at(600); }, *m_services.desktopSettings);
        m_view->resize(width, height);
        m_view->show();
        settle();
    }

    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            m_view->layout()->activate();
        }
    }

    // The row's place in the list's viewport.
    QRect shownRow(const char* text) const { return shownRow(idOf(QString::fromUtf8(text))); }
    QRect shownRow(const QUuid& id) const
    {
        QWidget* row = m_view->list()->rowFor(id);
        return row && row->isVisible() ? QRect(row->mapTo(m_view->list()->viewport(), QPoint()), row->size()) : QRect();
    }

    bool inView(const char* text) const
    {
        const QRect row = shownRow(text);
        return !row.isNull() && m_view->list()->viewport()->rect().contains(row);
    }

    // With TV_RENDER_OUT set, the panel's body as drawn, for a person to look at.
    void save(const QString& name) const
    {
        const QByteArray folder = qgetenv("TV_RENDER_OUT");
        if (!folder.isEmpty())
            m_view->grab().save(QString::fromLocal8Bit(folder) + u'/' + name + u".png");
    }

    QRect inWindow(const QWidget* widget) const { return QRect(widget->mapTo(m_view.get(), QPoint()), widget->size()); }

    std::unique_ptr<WorkspaceView> m_view;
};

// After a send the app moves the scope to the agent's conversation: the selected note is
// no longer shown there, so it is no longer selected, and a send acts on nothing.
TEST_F(PlaceTest, aScopeChangedFromOutsideDropsTheSelectionItCannotShowAndSendsNothing)
{
    seed({note(QStringLiteral("top note")), scoped(QStringLiteral("in wA"), QStringLiteral("claude"),
                                                   QStringLiteral("/src/app"), QStringLiteral("wA"))});
    QList<QString> sent;
    m_model->onSend = [&](const capture::SendDestination&, const QString& text) { sent.append(text); };
    m_model->setDestinations({destination(1)});
    m_model->select(idOf(QStringLiteral("top note")), false, false);
    m_model->beginEditing(idOf(QStringLiteral("top note")));
    ASSERT_TRUE(m_model->sendText());

    m_store->setActiveScope(kThreadA); // as the send routing does
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_FALSE(m_model->anchor());
    EXPECT_FALSE(m_model->editingID());
    EXPECT_FALSE(m_model->sendText());
    m_model->send();
    EXPECT_TRUE(sent.isEmpty());

    // A selection of notes the list does not show (here hidden by a search) is never sent,
    // and a shown one is, whatever else is selected.
    m_model->setSelection({idOf(QStringLiteral("in wA"))});
    m_model->setQuery(QStringLiteral("nothing like it"));
    EXPECT_FALSE(m_model->sendText());
    m_model->send();
    EXPECT_TRUE(sent.isEmpty());
    m_model->setQuery(QString());
    m_model->setSelection({idOf(QStringLiteral("in wA")), idOf(QStringLiteral("top note"))});
    m_model->send();
    EXPECT_EQ(sent, QList<QString>{QStringLiteral("in wA")});
}

// Leaving a scope and coming back finds the selection and anchor as they were, three
// times over with a different note each round; a note deleted meanwhile drops out.
TEST_F(PlaceTest, aScopeComesBackWithTheSelectionLeftInIt)
{
    NoteList notes = notesIn(kThreadA, QStringLiteral("a"), 4);
    notes += notesIn(kThreadB, QStringLiteral("b"), 2);
    seed(notes);
    m_store->setActiveScope(kThreadA);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QUuid chosen = idOf(QStringLiteral("a %1").arg(round + 1));
        m_model->select(chosen, false, false);
        m_model->showScope(kThreadB);
        EXPECT_EQ(m_model->selection(), round == 0 ? NoteSelection{} : NoteSelection{idOf(QStringLiteral("b 1"))});
        m_model->select(idOf(QStringLiteral("b 1")), false, false);
        m_model->showScope(kThreadA);
        EXPECT_EQ(m_model->selection(), NoteSelection{chosen});
        EXPECT_EQ(m_model->anchor(), chosen);
        m_model->showScope(kThreadB);
        EXPECT_EQ(m_model->selection(), NoteSelection{idOf(QStringLiteral("b 1"))});
        m_model->showScope(kThreadA);
    }
    const QUuid last = idOf(QStringLiteral("a 3"));
    EXPECT_EQ(m_model->selection(), NoteSelection{last});
    m_model->showScope(kThreadB);
    m_store->deleteNotes({last});
    m_model->showScope(kThreadA);
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_FALSE(m_model->anchor());
}

// The list comes back to where the person was in a scope, and a cleared search to the
// note chosen in it; each tried three times with the place changed between rounds.
TEST_F(PlaceTest, theListKeepsItsPlaceAcrossScopesAndAClearedSearch)
{
    m_services.desktopSettings->setReduceMotion(true);
    seed(notesIn(kThreadA, QStringLiteral("a"), 60) + notesIn(kThreadB, QStringLiteral("b"), 30));
    m_store->setActiveScope(kThreadA);
    showAt(360);
    QScrollBar* bar = m_view->list()->verticalScrollBar();
    // Scrolls by hand; rows are built as the list nears their end.
    const auto scrollBy = [&](int value) {
        for (int tries = 0; tries < 20 && bar->value() != value; ++tries) {
            bar->setValue(value);
            settle();
        }
        return bar->value();
    };
    int placeInB = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Scrolled by hand, nothing selected: the same place after a visit elsewhere.
        const int place = 300 + 250 * round;
        ASSERT_EQ(scrollBy(place), place);
        m_model->showScope(kThreadB);
        settle();
        EXPECT_EQ(bar->value(), placeInB); // a scope never visited is read from its top
        placeInB = 40 * (round + 1);
        ASSERT_EQ(scrollBy(placeInB), placeInB);
        m_model->showScope(kThreadA);
        settle();
        EXPECT_EQ(bar->value(), place);
        m_model->showScope(kThreadB);
        settle();
        EXPECT_EQ(bar->value(), placeInB);
        m_model->showScope(kThreadA);
        settle();

        // A search, a note chosen in it, the search cleared: the note is kept and in view.
        const QByteArray chosen = QStringLiteral("a %1").arg(45 + 5 * round).toUtf8();
        m_model->setQuery(QString::fromUtf8(chosen));
        settle();
        m_model->select(idOf(QString::fromUtf8(chosen)), false, false);
        settle();
        bar->setValue(0);
        m_model->handleEscape();
        settle();
        EXPECT_FALSE(m_model->isSearching());
        EXPECT_EQ(m_model->selection(), NoteSelection{idOf(QString::fromUtf8(chosen))});
        EXPECT_TRUE(inView(chosen.constData()));
        EXPECT_GT(bar->value(), 0);
    }
}

// A note found by a search at the top level lives in a conversation: clearing the search
// shows that conversation with the note selected, instead of losing it.
TEST_F(PlaceTest, aSearchClearedAtTheTopComesBackToTheChosenNoteInItsConversation)
{
    seed(notesIn(kThreadA, QStringLiteral("a"), 3) + NoteList{note(QStringLiteral("top"))});
    m_model->setQuery(QStringLiteral("a 2"));
    m_model->select(idOf(QStringLiteral("a 2")), false, false);
    m_model->clearSearch();
    EXPECT_EQ(m_store->activeScope(), kThreadA);
    EXPECT_EQ(m_model->selection(), NoteSelection{idOf(QStringLiteral("a 2"))});
    EXPECT_EQ(m_model->anchor(), idOf(QStringLiteral("a 2")));
    // A note shown at the level the search was made in keeps that level.
    m_model->showScope(NoteScope{});
    m_model->setQuery(QStringLiteral("top"));
    m_model->select(idOf(QStringLiteral("top")), false, false);
    m_model->clearSearch();
    EXPECT_EQ(m_store->activeScope(), NoteScope{});
    EXPECT_EQ(m_model->selection(), NoteSelection{idOf(QStringLiteral("top"))});
}

// In the card-sized panel the crumbs run onto a second line rather than shorten each
// other: each name is drawn whole and inside the header, clear of the close dot and the
// options button.
TEST_F(PlaceTest, inACardSizedPanelEveryCrumbReadsWhole)
{
    NoteScope scope = kThreadA;
    scope.providerName = QStringLiteral("Claude Code");
    scope.projectName = QStringLiteral("tallyvane-workspace");
    scope.threadName = QStringLiteral("Fix the send test 2");
    m_store->setActiveScope(scope);
    for (int width : {250, 300, 360}) {
        SCOPED_TRACE(width);
        showAt(width, 500);
        save(QStringLiteral("crumbs-%1").arg(width));
        WorkspaceHeader* header = m_view->header();
        const QList<QAbstractButton*> crumbs = header->crumbs();
        ASSERT_EQ(crumbs.size(), 4);
        const QRect close = inWindow(header->closeDot());
        const QRect options = inWindow(header->optionsButton());
        for (QAbstractButton* crumb : crumbs) {
            SCOPED_TRACE(crumb->text().toStdString());
            const auto* button = static_cast<ElidedTextButton*>(crumb);
            EXPECT_EQ(button->shownText(), crumb->text());
            EXPECT_GE(crumb->width(), QFontMetrics(crumb->font()).horizontalAdvance(crumb->text()));
            const QRect shown = inWindow(crumb);
            EXPECT_TRUE(crumb->isVisible());
            EXPECT_GT(shown.left(), close.right());
            EXPECT_LT(shown.right(), options.left());
            EXPECT_TRUE(inWindow(header).contains(shown));
        }
        // The search field and the list stay below the header.
        EXPECT_LE(inWindow(header).bottom(), inWindow(m_view->list()).top());
        // The empty conversation's title and message, which name it, wrap inside the list.
        const QRect viewport = inWindow(m_view->list()->viewport());
        for (const char* name : {"emptyTitle", "emptyMessage"}) {
            auto* label = m_view->list()->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_GE(inWindow(label).left(), viewport.left()) << name;
            EXPECT_LE(inWindow(label).right(), viewport.right()) << name;
        }
    }
}

// In the card-sized panel a conversation's status line runs onto a second line rather
// than off the edge of its row.
TEST_F(PlaceTest, inACardSizedPanelAConversationsStatusReadsWhole)
{
    AgentSession session;
    session.id = QStringLiteral("claude.1");
    session.name = QStringLiteral("Review the send bar");
    session.detail = QStringLiteral("Terminal · tallyvane-workspace");
    session.state = AgentSession::State::Busy;
    session.since = at(540);
    ProjectEntry project;
    project.path = QStringLiteral("/src/app");
    project.threads = {ThreadEntry{QStringLiteral("wA"), session.name, at(540), session, std::nullopt, std::nullopt}};
    m_model->setTree({{QStringLiteral("claude"), {project}}});
    m_store->setActiveScope(scopeAt(QStringLiteral("claude"), QStringLiteral("/src/app")));
    for (int width : {250, 360}) {
        SCOPED_TRACE(width);
        showAt(width, 500);
        auto* caption = m_view->list()->findChild<QLabel*>(QStringLiteral("caption"));
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(caption->text().contains(session.detail));
        const bool whole = caption->wordWrap()
                               ? caption->height() >= caption->heightForWidth(caption->width())
                               : caption->width() >= QFontMetrics(caption->font()).horizontalAdvance(caption->text());
        EXPECT_TRUE(whole);
        EXPECT_LE(inWindow(caption).right(), inWindow(m_view->list()->viewport()).right());
    }
}

// A typed note lands at the end of a full list: the list brings its row, caption
// included, above the "Added" toast, three times in a row.
TEST_F(PlaceTest, theAddedToastNeverCoversTheRowItAdded)
{
    m_services.desktopSettings->setReduceMotion(true);
    seed(notesIn(kThreadA, QStringLiteral("a"), 25));
    m_store->setActiveScope(kThreadA);
    // The added note is selected, so the send bar comes in below the list at the same time.
    m_model->setDestinations({destination(1), destination(2), destination(3), destination(4)});
    showAt(250, 500);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        m_model->setSelection({});
        settle();
        m_draft->setText(QStringLiteral("typed %1").arg(round));
        m_model->addTypedNote();
        settle();
        ASSERT_TRUE(m_model->toast());
        QLabel* toast = m_view->list()->toast();
        ASSERT_TRUE(toast->isVisible());
        save(QStringLiteral("toast-%1").arg(round));
        ASSERT_TRUE(m_model->anchor()); // the typed note
        const QRect row = shownRow(*m_model->anchor());
        ASSERT_FALSE(row.isNull());
        // The toast floats over the list, beside its viewport (which starts at the list's corner).
        ASSERT_EQ(m_view->list()->viewport()->pos(), QPoint(0, 0));
        const QRect toastInViewport(toast->pos(), toast->size());
        EXPECT_LE(row.bottom(), toastInViewport.top());
        EXPECT_GE(row.top(), 0);
        m_services.timers->fire(WorkspaceViewModel::toastDuration);
    }
    // A short list leaves room below its last row for the toast too.
    m_model->showScope(kThreadB);
    m_draft->setText(QStringLiteral("alone"));
    m_model->addTypedNote();
    settle();
    const QRect toast(m_view->list()->toast()->pos(), m_view->list()->toast()->size());
    ASSERT_TRUE(m_model->anchor());
    EXPECT_LE(shownRow(*m_model->anchor()).bottom(), toast.top());
    EXPECT_FALSE(shownRow(*m_model->anchor()).isNull());
}

// With one to six sessions, at the card's width and wider, the "Send to" title and the
// key hint are drawn whole and no destination covers them.
TEST_F(PlaceTest, theSendBarsDestinationsNeverCoverItsHint)
{
    m_services.desktopSettings->setReduceMotion(true);
    seed({scoped(QStringLiteral("to send"), QStringLiteral("claude"), QStringLiteral("/src/app"),
                 QStringLiteral("wA"))});
    m_store->setActiveScope(kThreadA);
    m_model->select(idOf(QStringLiteral("to send")), false, false);
    for (int width : {250, 300, 360, 480}) {
        showAt(width, 560);
        for (int sessions = 1; sessions <= 6; ++sessions) {
            SCOPED_TRACE(QStringLiteral("width %1, %2 sessions").arg(width).arg(sessions).toStdString());
            QList<capture::SendDestination> row;
            for (int i = 0; i < sessions; ++i)
                row.append(destination(i));
            m_model->setDestinations(row);
            settle();
            SendBar* bar = m_view->sendBar();
            ASSERT_TRUE(bar->isVisible());
            save(QStringLiteral("sendbar-%1-%2").arg(width).arg(sessions));
            auto* hint = bar->findChild<QLabel*>(QStringLiteral("sendAgainHint"));
            auto* title = bar->findChild<QLabel*>(QStringLiteral("sendToTitle"));
            ASSERT_TRUE(hint && title);
            for (QLabel* label : {hint, title}) {
                EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
                EXPECT_TRUE(inWindow(bar).contains(inWindow(label)));
            }
            QList<SendBar::Button*> buttons;
            for (SendBar::Button* button : bar->buttons())
                if (button->isVisible())
                    buttons.append(button);
            ASSERT_EQ(buttons.size(), sessions);
            for (SendBar::Button* button : buttons) {
                const QRect shown = inWindow(button);
                EXPECT_EQ(shown.size(), QSize(30, 30));
                EXPECT_FALSE(shown.intersects(inWindow(hint)));
                EXPECT_FALSE(shown.intersects(inWindow(title)));
                EXPECT_TRUE(inWindow(bar).contains(shown));
                for (SendBar::Button* other : buttons) {
                    if (other != button) {
                        EXPECT_FALSE(shown.intersects(inWindow(other)));
                    }
                }
            }
            // The bar stands whole between the list and the composer.
            EXPECT_LE(inWindow(m_view->list()).bottom(), inWindow(bar).top());
            EXPECT_TRUE(inWindow(m_view->sendBlock()).contains(inWindow(bar)));
            EXPECT_LE(inWindow(m_view->sendBlock()).bottom(), inWindow(m_view->composerArea()).top());
        }
    }
}

// A long list in a card-sized panel, wheeled to its end with a note selected (the send
// bar showing): the last row stands at the bottom of the list, never an empty list area;
// three times, with notes added at the end between rounds.
TEST_F(PlaceTest, aLongListWheeledToItsEndShowsItsLastRow)
{
    m_services.desktopSettings->setReduceMotion(true);
    NoteList notes;
    for (int i = 0; i < 108; ++i) {
        // Some notes run over several lines in the narrow card, some are one word.
        const QString text = i % 3 == 0
                                 ? QStringLiteral("note %1 ").arg(i) + QStringLiteral("with a longer text ").repeated(1 + i % 4)
                                 : QStringLiteral("note %1").arg(i);
        notes.append(scoped(text, QStringLiteral("claude"), QStringLiteral("/src/app"), QStringLiteral("wA")));
    }
    seed(notes);
    m_store->setActiveScope(kThreadA);
    m_model->setDestinations({destination(1), destination(2)});
    showAt(250, 500);
    m_model->select(m_model->visibleNotes().first().id, false, false);
    settle();
    ASSERT_TRUE(m_view->sendBlock()->isVisible());
    WorkspaceList* list = m_view->list();
    QScrollBar* bar = list->verticalScrollBar();
    QWidget* viewport = list->viewport();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The wheel turned down until the list moves no further.
        for (int turns = 0, still = 0; turns < 400 && still < 3; ++turns) {
            const int before = bar->value();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            settle();
            still = bar->value() == before ? still + 1 : 0;
        }
        const NoteList shown = m_model->visibleNotes();
        ASSERT_EQ(list->pendingItems(), 0);
        const QRect last = shownRow(shown.last().id);
        ASSERT_FALSE(last.isNull()) << "the last note has no row";
        EXPECT_TRUE(viewport->rect().contains(last)) << "last row at " << last.y() << ".." << last.bottom()
                                                    << ", list " << viewport->height() << " high";
        // Below the last row only the list's bottom margin, never an empty list.
        EXPECT_LE(viewport->height() - last.bottom(), list->toastBand() + 12);
        save(QStringLiteral("long-list-end-%1").arg(round));
        NoteList more = m_store->notes();
        for (int i = 0; i < 5; ++i)
            more.append(scoped(QStringLiteral("added %1 %2").arg(round).arg(i), QStringLiteral("claude"),
                               QStringLiteral("/src/app"), QStringLiteral("wA")));
        seed(more);
        settle();
    }
}

} // namespace
