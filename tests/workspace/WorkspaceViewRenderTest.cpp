// The workspace panel's body drawn offscreen over real stores: notes in a section, a
// search, attachments; checked for a layout in which nothing overlaps.

#include "ViewModelFixture.h"

#include "workspace/AttachmentViews.h"
#include "workspace/ComposerArea.h"
#include "workspace/ComposerTextView.h"
#include "ui/Palette.h"
#include "workspace/NoteRows.h"
#include "workspace/PanelMotion.h"
#include "workspace/WorkspaceHeader.h"
#include "workspace/WorkspaceList.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspacePrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace vmtest;

class RenderTest : public ViewModelFixture {
protected:
    void SetUp() override
    {
        const NoteScope thread = scopeAt(QStringLiteral("codex"), QStringLiteral("/src/app"), QStringLiteral("t1"));
        m_store->setActiveScope(thread);

        NoteAttachment picture{QUuid::createUuid(), QStringLiteral("shot.png"), QStringLiteral("image/png"), 0, at(0)};
        QImage image(320, 160, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString picturePath = m_model->attachments().filePath(picture);
        QDir().mkpath(QFileInfo(picturePath).path());
        image.save(picturePath, "PNG");
        const NoteAttachment file = attachment(QStringLiteral("report.txt"));

        NoteList notes{marker(QStringLiteral("Today")), note(QStringLiteral("first note with files")),
                       note(QStringLiteral("second note\nwith two lines")), note(QStringLiteral("done note"))};
        notes[1].attachments = {picture, file};
        notes[3].doneAt = at(10);
        for (Note& n : notes) {
            n.providerID = QStringLiteral("codex");
            n.projectPath = QStringLiteral("/src/app");
            n.threadID = QStringLiteral("t1");
        }
        seed(notes);
        m_view = std::make_unique<WorkspaceView>(*m_model, [] { return at(600); }, *m_services.desktopSettings);
        m_view->resize(360, 640);
        m_view->show();
        settle();
    }

    void settle()
    {
        m_view->refresh();
        QApplication::processEvents();
        m_view->layout()->activate();
        QApplication::processEvents();
    }

    // The rows of the list, top to bottom, in the list's coordinates.
    QList<QRect> rowRects() const
    {
        QList<QRect> rects;
        for (const char* text : {"Today", "first note with files", "second note\nwith two lines", "done note"})
            if (QWidget* row = m_view->list()->rowFor(idOf(QString::fromUtf8(text))); row && row->isVisible())
                rects.append(QRect(row->mapTo(m_view->list()->contentWidget(), QPoint()), row->size()));
        return rects;
    }

    void save(const char* name)
    {
        const QByteArray folder = qgetenv("TV_RENDER_OUT");
        if (!folder.isEmpty())
            m_view->grab().save(QString::fromLocal8Bit(folder) + u'/' + QString::fromUtf8(name) + u".png");
    }

    std::unique_ptr<WorkspaceView> m_view;
};

TEST_F(RenderTest, notesInASectionWithAttachmentsStackWithoutOverlap)
{
    save("workspace-notes");
    EXPECT_EQ(m_view->list()->content(), WorkspaceList::Content::sections);
    const QList<QRect> rows = rowRects();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows.at(i - 1).bottom(), rows.at(i).top()) << i;

    // Header, list and composer stand one below the other.
    const QRect header = m_view->header()->geometry();
    const QRect list = m_view->list()->geometry();
    const QRect composer = m_view->composerArea()->geometry();
    EXPECT_LE(header.bottom(), list.top());
    EXPECT_LE(list.bottom(), composer.top());
    EXPECT_LE(composer.bottom(), m_view->height());
    EXPECT_FALSE(m_view->sendBlock()->isVisible()); // nothing selected, no destination

    // The picture and the chip of the first note, one above the other.
    auto* first = qobject_cast<NoteRow*>(m_view->list()->rowFor(idOf(QStringLiteral("first note with files"))));
    ASSERT_NE(first, nullptr);
    AttachmentStrip* strip = first->attachments();
    ASSERT_EQ(strip->previews().size(), 1);
    ASSERT_EQ(strip->chips().size(), 1);
    const QRect preview(strip->previews().first()->mapTo(first, QPoint()), strip->previews().first()->size());
    const QRect chip(strip->chips().first()->mapTo(first, QPoint()), strip->chips().first()->size());
    EXPECT_FALSE(preview.intersects(chip));
    EXPECT_GT(preview.height(), 0);
    EXPECT_LE(preview.height(), 220);
    EXPECT_EQ(first->captionText(), QStringLiteral("10 min ago"));

    auto* done = qobject_cast<NoteRow*>(m_view->list()->rowFor(idOf(QStringLiteral("done note"))));
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->doneToggle()->isDone());
    EXPECT_EQ(done->doneToggle()->toolTip(), QStringLiteral("Mark as not done (Space)"));
}

// A note made from a drop of files has no text, only chips: they wrap onto as many lines
// as they need, and the row is as tall as all of them, at every width the panel takes.
TEST_F(RenderTest, theChipsOfANoteMadeFromADropAreNeverCut)
{
    Note dropped = note(QString());
    for (const char* name : {"quarterly-report-final-v2.pdf", "a.txt", "screenshot-of-the-failing-build.log",
                             "notes.md", "requirements-for-the-next-release.docx"})
        dropped.attachments.append(attachment(QString::fromUtf8(name)));
    dropped.providerID = QStringLiteral("codex");
    dropped.projectPath = QStringLiteral("/src/app");
    dropped.threadID = QStringLiteral("t1");
    NoteList notes = m_store->notes();
    notes.prepend(dropped);
    seed(notes);
    // 240 is the panel's narrowest, where a long name is shortened to fit its chip.
    for (int width : {360, 240, 520}) {
        SCOPED_TRACE(width);
        m_view->resize(width, 640);
        settle();
        settle();
        auto* row = qobject_cast<NoteRow*>(m_view->list()->rowFor(dropped.id));
        ASSERT_NE(row, nullptr);
        const QList<AttachmentChip*> chips = row->attachments()->chips();
        ASSERT_EQ(chips.size(), 5);
        const QRect shown(QPoint(0, 0), m_view->list()->viewport()->size());
        for (AttachmentChip* chip : chips) {
            SCOPED_TRACE(chip->attachment().filename.toStdString());
            EXPECT_TRUE(chip->isVisible());
            const QRect inRow(chip->mapTo(row, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(row->rect().contains(inRow)) << inRow.top() << " " << inRow.bottom() << " in " << row->height();
            const QRect inList(chip->mapTo(m_view->list()->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_GE(inList.left(), shown.left());
            EXPECT_LE(inList.right(), shown.right());
            EXPECT_EQ(chip->height(), chip->sizeHint().height());
            EXPECT_GT(chip->width(), 60);
            if (chip->width() < chip->sizeHint().width()) {
                EXPECT_TRUE(chip->shownName().contains(QChar(0x2026)));
            }
        }
        save("workspace-dropped-files");
    }
}

TEST_F(RenderTest, aSearchShowsItsMatchesAndSaysWhenThereAreNone)
{
    m_model->setQuery(QStringLiteral("second"));
    settle();
    save("workspace-search");
    EXPECT_EQ(m_view->list()->content(), WorkspaceList::Content::sections);
    EXPECT_TRUE(m_view->header()->clearButton()->isVisible());
    EXPECT_EQ(rowRects().size(), 2); // the match and the marker heading its section

    m_model->setQuery(QStringLiteral("  nothing like it "));
    settle();
    EXPECT_EQ(m_view->list()->content(), WorkspaceList::Content::empty);
    EXPECT_EQ(m_view->list()->emptyTitle(), QStringLiteral("Nothing matches"));
    EXPECT_EQ(m_view->list()->emptyMessage(), QStringLiteral("No note contains “nothing like it”."));
}

// A search in a conversation says how many notes elsewhere match, with matches here and
// without; its button searches all notes with the same query.
TEST_F(RenderTest, aSearchInAScopeTellsOfMatchesOutsideIt)
{
    NoteList notes = m_store->notes();
    notes.append(scoped(QStringLiteral("second thoughts on codex"), QStringLiteral("codex")));
    notes.append(scoped(QStringLiteral("a second plan"), QStringLiteral("claude"), QStringLiteral("/src/web")));
    notes.append(scoped(QStringLiteral("elsewhere only"), QStringLiteral("claude")));
    seed(notes);
    // Short enough that the list scrolls.
    m_view->resize(360, 330);
    const auto outside = [this] {
        QPushButton* button = m_view->list()->outsideMatches();
        return button && button->isVisible() ? button->text() : QString();
    };

    struct Case {
        const char* query;
        WorkspaceList::Content content;
        QString line;
    };
    for (const Case& c : {Case{"second", WorkspaceList::Content::sections, QStringLiteral("2 matches outside this scope  ›")},
                          Case{"elsewhere", WorkspaceList::Content::empty, QStringLiteral("1 match outside this scope  ›")},
                          Case{"first note", WorkspaceList::Content::sections, QString()},
                          Case{"nowhere", WorkspaceList::Content::empty, QString()}}) {
        SCOPED_TRACE(c.query);
        // From wherever the list was scrolled, a new search is shown from its top.
        QScrollBar* bar = m_view->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        m_model->setQuery(QString::fromUtf8(c.query));
        settle();
        EXPECT_EQ(m_view->list()->content(), c.content);
        EXPECT_EQ(outside(), c.line);
        EXPECT_EQ(bar->value(), 0);
    }

    m_model->setQuery(QStringLiteral("second"));
    settle();
    ASSERT_FALSE(outside().isEmpty());
    m_view->list()->outsideMatches()->click();
    settle();
    EXPECT_EQ(m_store->activeScope(), NoteScope{});
    EXPECT_EQ(m_model->query(), QStringLiteral("second"));
    EXPECT_EQ(m_model->visibleNotes().size(), 4); // three notes and the marker heading one
    EXPECT_EQ(outside(), QString());
}

TEST_F(RenderTest, theHeaderShowsTheScopeAndTheComposerTheSection)
{
    const QList<QAbstractButton*> crumbs = m_view->header()->crumbs();
    ASSERT_EQ(crumbs.size(), 4);
    EXPECT_EQ(crumbs.at(0)->text(), QStringLiteral("Notes"));
    EXPECT_EQ(crumbs.at(1)->text(), QStringLiteral("codex"));
    EXPECT_EQ(crumbs.at(2)->text(), QStringLiteral("app"));
    EXPECT_EQ(crumbs.at(3)->text(), QStringLiteral("Thread"));
    EXPECT_FALSE(crumbs.at(3)->isEnabled());
    EXPECT_EQ(crumbs.at(1)->toolTip(), QStringLiteral("Show everything under codex"));

    EXPECT_FALSE(m_view->composerArea()->sectionLine()->isVisible());
    m_store->setActiveSection(idOf(QStringLiteral("Today")));
    settle();
    EXPECT_TRUE(m_view->composerArea()->sectionLine()->isVisible());
    EXPECT_EQ(m_view->composerArea()->sectionLine()->text(), QStringLiteral("Adding to Today"));

    crumbs.at(1)->click();
    settle();
    EXPECT_EQ(m_store->activeScope(), scopeAt(QStringLiteral("codex")));
    EXPECT_EQ(m_view->list()->content(), WorkspaceList::Content::browse);
}

TEST_F(RenderTest, typingOrAToastLeavesTheListAsItIsAndAChangeOfWhatItListsRebuildsIt)
{
    // An agent with no projects and no notes: its empty text is made again by every
    // rebuild of the list.
    m_store->setActiveScope(scopeAt(QStringLiteral("claude")));
    settle();
    const auto emptyText = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QPointer<QWidget>(m_view->list()->contentWidget()->findChild<QWidget*>(QStringLiteral("browseEmpty")));
    };
    const QPointer<QWidget> before = emptyText();
    ASSERT_TRUE(before);

    ComposerTextView* composer = m_view->composerArea()->composer();
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("next"));
    QApplication::processEvents();
    EXPECT_EQ(m_draft->text(), QStringLiteral("next"));
    EXPECT_EQ(composer->text(), QStringLiteral("next"));
    EXPECT_EQ(emptyText(), before);
    // A toast floats over the list and leaves what it holds alone.
    m_model->showToast(QStringLiteral("Copied"));
    QApplication::processEvents();
    EXPECT_EQ(emptyText(), before);
    EXPECT_EQ(m_view->list()->toast()->text(), QStringLiteral("Copied"));

    // The draft's files, like the rest of the model, are the list's business.
    m_draft->setAttachments({attachment(QStringLiteral("plan.txt"))});
    QApplication::processEvents();
    const QPointer<QWidget> after = emptyText();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST_F(RenderTest, theToastRisesFromTheBottomEdgeAndFadesOutKeepingItsText)
{
    m_services.desktopSettings->setReduceMotion(false);
    WorkspaceList* list = m_view->list();
    QLabel* toast = list->toast();
    PanelMotion& motion = list->toastMotion();
    const auto opacity = [&] { return static_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect())->opacity(); };
    m_model->showToast(QStringLiteral("Added"));
    settle();
    ASSERT_TRUE(motion.isMoving());
    const int rest = list->height() - 10 - toast->height();
    motion.setCurrentTime(80);
    EXPECT_NEAR(opacity(), 0.5, 0.01);
    EXPECT_GT(toast->y(), rest);
    EXPECT_LT(toast->y(), list->height());
    motion.setCurrentTime(170);
    EXPECT_EQ(toast->y(), rest);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_EQ(toast->text(), QStringLiteral("Added"));

    // The model drops the toast after its time; the view lets it go.
    EXPECT_EQ(m_services.timers->fire(WorkspaceViewModel::toastDuration), 1);
    settle();
    ASSERT_FALSE(m_model->toast());
    ASSERT_TRUE(motion.isMoving());
    motion.setCurrentTime(80);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), QStringLiteral("Added"));
    motion.setCurrentTime(170);
    EXPECT_FALSE(toast->isVisible());

    // With reduced motion it comes and goes at once.
    m_services.desktopSettings->setReduceMotion(true);
    m_model->showToast(QStringLiteral("Copied"));
    settle();
    EXPECT_FALSE(motion.isMoving());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->y(), list->height() - 10 - toast->height());
}

TEST_F(RenderTest, movingTheAnchorFarDownGlidesItsRowIntoView)
{
    m_services.desktopSettings->setReduceMotion(false);
    NoteList notes;
    for (int i = 0; i < 40; ++i) {
        Note n = note(QStringLiteral("note %1").arg(i));
        n.providerID = QStringLiteral("codex");
        n.projectPath = QStringLiteral("/src/app");
        n.threadID = QStringLiteral("t1");
        notes.append(n);
    }
    seed(notes);
    settle();
    WorkspaceList* list = m_view->list();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // With an agent to send to, the send block slides in below the list at the same time.
    m_model->setDestinations({capture::SendDestination{QStringLiteral("claude"), QStringLiteral("Claude"),
                                                     ProviderGlyph::Claude, false, QStringLiteral("claude"),
                                                     std::nullopt}});
    const QUuid last = idOf(QStringLiteral("note 39"));
    m_model->select(last, false, false);
    settle();
    ASSERT_TRUE(list->scrollMotion().isMoving());
    ASSERT_TRUE(m_view->sendMotion().isMoving());
    list->scrollMotion().setCurrentTime(80);
    m_view->sendMotion().setCurrentTime(80);
    m_view->layout()->activate();
    const int halfway = bar->value();
    EXPECT_GT(halfway, 0);
    m_view->sendMotion().setCurrentTime(170);
    m_view->layout()->activate();
    list->scrollMotion().setCurrentTime(400);
    EXPECT_GT(bar->value(), halfway);
    EXPECT_FALSE(list->scrollMotion().isMoving());
    QWidget* row = list->rowFor(last);
    ASSERT_NE(row, nullptr);
    const QRect shown(row->mapTo(list->viewport(), QPoint()), row->size());
    EXPECT_TRUE(list->viewport()->rect().contains(shown));

    // Back to the first row at once with reduced motion.
    m_services.desktopSettings->setReduceMotion(true);
    m_model->select(idOf(QStringLiteral("note 0")), false, false);
    settle();
    EXPECT_FALSE(list->scrollMotion().isMoving());
    QWidget* first = list->rowFor(idOf(QStringLiteral("note 0")));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(list->viewport()->rect().contains(QRect(first->mapTo(list->viewport(), QPoint()), first->size())));
}

TEST_F(RenderTest, theComposersBorderGlidesToGreenWithTheFocus)
{
    m_services.desktopSettings->setReduceMotion(false);
    ComposerArea* composer = m_view->composerArea();
    m_model->setFocus(WorkspaceViewModel::Focus::list);
    settle();
    composer->focusMotion().setCurrentTime(1000);
    EXPECT_EQ(composer->borderColor(), Palette::grey48());

    m_model->setFocus(WorkspaceViewModel::Focus::composer);
    settle();
    ASSERT_TRUE(composer->focusMotion().isMoving());
    composer->focusMotion().setCurrentTime(80);
    EXPECT_NE(composer->borderColor(), Palette::grey48());
    composer->focusMotion().setCurrentTime(170);
    QColor green = Palette::green();
    green.setAlphaF(0.8f);
    EXPECT_EQ(composer->borderColor().rgba(), green.rgba());
}

TEST_F(RenderTest, theSendBlockFadesInAndTheListMakesRoomThenItGoes)
{
    m_services.desktopSettings->setReduceMotion(false);
    m_model->setDestinations({capture::SendDestination{QStringLiteral("claude"), QStringLiteral("Claude"),
                                                     ProviderGlyph::Claude, false, QStringLiteral("claude"),
                                                     std::nullopt}});
    QWidget* block = m_view->sendBlock();
    PanelMotion& motion = m_view->sendMotion();
    const auto opacity = [&] { return static_cast<QGraphicsOpacityEffect*>(block->graphicsEffect())->opacity(); };
    const int listBefore = m_view->list()->height();
    m_model->select(idOf(QStringLiteral("first note with files")), false, false);
    settle();
    ASSERT_TRUE(motion.isMoving());
    EXPECT_TRUE(block->isVisible());
    motion.setCurrentTime(80);
    m_view->layout()->activate();
    const int half = block->height();
    EXPECT_NEAR(opacity(), 0.5, 0.01);
    EXPECT_GT(half, 0);
    motion.setCurrentTime(170);
    m_view->layout()->activate();
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_GT(block->height(), half);
    EXPECT_EQ(m_view->list()->height(), listBefore - block->height());
    EXPECT_LE(m_view->list()->geometry().bottom(), block->geometry().top());
    EXPECT_LE(block->geometry().bottom(), m_view->composerArea()->geometry().top());

    m_model->setSelection({});
    settle();
    ASSERT_TRUE(motion.isMoving());
    motion.setCurrentTime(80);
    EXPECT_TRUE(block->isVisible());
    motion.setCurrentTime(170);
    m_view->layout()->activate();
    EXPECT_FALSE(block->isVisible());
    EXPECT_EQ(m_view->list()->height(), listBefore);
}

} // namespace
