#include "ViewModelFixture.h"
#include "workspace/WorkspacePrinters.h"

using namespace vmtest;

namespace {

class CommandsTest : public ViewModelFixture {
protected:
    CommandsTest()
    {
        seed({note(QStringLiteral("a")), note(QStringLiteral("b")), marker(QStringLiteral("M")), note(QStringLiteral("c")),
              note(QStringLiteral("d"))});
    }
    QUuid id(const char* text) const { return idOf(QString::fromUtf8(text)); }
};

} // namespace

TEST_F(CommandsTest, PointerSelection)
{
    // Shift-click without an anchor selects just that note.
    m_model->select(id("b"), true, false);
    EXPECT_EQ(m_model->selection(), ids({"b"}));
    EXPECT_EQ(m_model->anchor(), id("b"));
    EXPECT_EQ(m_model->focus(), WorkspaceViewModel::Focus::list);

    // Ctrl-click out of the selection keeps the anchor there; Shift-click then selects the range.
    m_model->select(id("a"), false, true);
    m_model->select(id("a"), false, true);
    EXPECT_EQ(m_model->selection(), ids({"b"}));
    EXPECT_EQ(m_model->anchor(), id("a"));
    m_model->select(id("c"), true, false);
    EXPECT_EQ(m_model->selection(), ids({"a", "b", "M", "c"}));
    EXPECT_EQ(m_model->anchor(), id("a"));
}

TEST_F(CommandsTest, KeyboardSelection)
{
    struct Step {
        bool down;
        bool extend;
        NoteSelection selection;
        const char* anchor;
    };
    struct Case {
        const char* name;
        std::optional<const char*> start;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"down from nothing takes the first", std::nullopt, {{true, false, ids({"a"}), "a"}}},
        {"up from nothing takes the last", std::nullopt, {{false, false, ids({"d"}), "d"}}},
        {"the ends hold", "d", {{true, false, ids({"d"}), "d"}}},
        {"shift grows and never shrinks",
         "b",
         {{true, true, ids({"b", "M"}), "M"}, {true, true, ids({"b", "M", "c"}), "c"}, {false, true, ids({"b", "M", "c"}), "M"},
          {false, true, ids({"b", "M", "c"}), "b"}, {false, true, ids({"a", "b", "M", "c"}), "a"}}},
    };
    for (const Case& c : cases) {
        m_model->setSelection({});
        m_model->setAnchor(std::nullopt);
        if (c.start)
            m_model->select(id(*c.start), false, false);
        int n = 0;
        for (const Step& step : c.steps) {
            m_model->moveSelection(step.down, step.extend);
            EXPECT_EQ(m_model->selection(), step.selection) << c.name << " step " << n;
            EXPECT_EQ(m_model->anchor(), id(step.anchor)) << c.name << " step " << n;
            ++n;
        }
    }
    m_model->selectAll();
    EXPECT_EQ(m_model->selection().size(), 5);
}

TEST_F(CommandsTest, DeletingSelectsTheSuccessor)
{
    m_model->setSelection(ids({"b", "M"}));
    m_model->deleteSelection();
    EXPECT_EQ(visibleTexts(), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(m_model->selection(), ids({"c"}));

    m_model->setSelection(ids({"c", "d"}));
    m_model->deleteSelection();
    EXPECT_EQ(m_model->selection(), ids({"a"}));
    EXPECT_EQ(m_model->anchor(), id("a"));

    m_model->selectAll();
    m_model->deleteSelection();
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_FALSE(m_model->anchor());
    EXPECT_TRUE(m_store->notes().isEmpty());
}

TEST_F(CommandsTest, EditingDoneMergeAndSections)
{
    m_model->beginEditing(id("a"));
    EXPECT_EQ(m_model->editingID(), id("a"));
    m_model->commitEdit(id("a"), QStringLiteral("  a, edited\n"));
    EXPECT_EQ(m_store->notes().first().text, QStringLiteral("  a, edited\n"));
    EXPECT_FALSE(m_model->editingID());

    m_model->beginEditing(id("b"));
    m_model->commitEdit(id("b"), QStringLiteral(" \n "));  // blank text deletes the note
    EXPECT_EQ(visibleTexts(), (QStringList{"  a, edited\n", "M", "c", "d"}));
    EXPECT_TRUE(m_model->selection().isEmpty());

    // A note and a marker are fewer than two notes: nothing merges.
    m_model->setSelection(ids({"c", "M"}));
    m_model->mergeSelection();
    EXPECT_EQ(m_store->notes().size(), 4);
    m_model->setSelection(ids({"d", "c", "M"}));
    m_model->mergeSelection();
    EXPECT_EQ(visibleTexts(), (QStringList{"  a, edited\n", "M", "c\n\nd"}));
    EXPECT_EQ(m_model->selection(), ids({"c"}));

    m_model->toggleDone();
    EXPECT_TRUE(m_store->notes().last().isDone());
    EXPECT_TRUE(m_model->hasDoneNotes());
    m_model->setSelection(ids({"a", "c"}));
    m_model->clearDone();
    EXPECT_EQ(m_store->notes().size(), 2);
    EXPECT_EQ(m_model->selection(), ids({"a"}));
}

TEST_F(CommandsTest, EscapeCascade)
{
    int closed = 0;
    m_model->onClose = [&] { ++closed; };
    m_model->select(id("a"), false, false);
    m_model->beginEditing(id("a"));
    m_model->setQuery(QStringLiteral("a"));

    m_model->handleEscape();  // ends the edit without committing it
    EXPECT_FALSE(m_model->editingID());
    EXPECT_EQ(m_model->query(), QStringLiteral("a"));
    m_model->handleEscape();  // clears only the search
    EXPECT_TRUE(m_model->query().isEmpty());
    EXPECT_EQ(m_model->selection(), ids({"a"}));
    m_model->handleEscape();  // then the selection
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_EQ(m_model->focus(), WorkspaceViewModel::Focus::composer);
    EXPECT_EQ(closed, 0);
    m_model->handleEscape();  // then the panel
    EXPECT_EQ(closed, 1);
}

TEST_F(CommandsTest, TypedNotesGoIntoTheNewSectionAndReachTheDiskBeforeTheDraftIsEmptied)
{
    m_model->showScope(scopeAt(QStringLiteral("codex"), QStringLiteral("/w/p")));
    m_model->addSection(QStringLiteral("  Later  "));
    const Note section = m_store->notes().last();
    EXPECT_TRUE(section.isTopLevelMarker());
    EXPECT_EQ(section.text, QStringLiteral("Later"));
    EXPECT_EQ(section.projectPath, QStringLiteral("/w/p"));
    EXPECT_EQ(m_model->activeSection(), section);

    m_draft->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(m_model->submit());  // Return inserts a line break
    m_model->addTypedNote();
    EXPECT_EQ(m_store->notes().size(), 6);

    m_model->typedSource = CaptureMetadata{QStringLiteral("Terminal"), QStringLiteral("xterm"), CaptureMetadata::Method::accessibility};
    m_draft->setText(QStringLiteral("typed"));
    ASSERT_TRUE(m_model->submit());
    m_model->addTypedNote();
    const Note added = m_store->notes().last();
    EXPECT_EQ(added.text, QStringLiteral("typed"));
    EXPECT_EQ(added.captureMetadata,
              (CaptureMetadata{QStringLiteral("Terminal"), QStringLiteral("xterm"), CaptureMetadata::Method::typed}));
    EXPECT_EQ(added.projectPath, QStringLiteral("/w/p"));
    EXPECT_EQ(notesOnDisk(), m_store->notes());
    EXPECT_TRUE(m_draft->text().isEmpty());
    EXPECT_EQ(m_model->selection(), NoteSelection{added.id});
    EXPECT_EQ(m_model->toast(), QStringLiteral("Added"));

    // The document cannot be written: the note is taken back and the draft keeps the text.
    droptest::writeAll(root() + QStringLiteral("/document.json"), "{\"edited elsewhere\": true}");
    m_model->setSelection({});
    m_draft->setText(QStringLiteral("second"));
    const NoteList before = m_store->notes();
    m_model->addTypedNote();
    EXPECT_EQ(m_store->notes(), before);
    EXPECT_EQ(m_draft->text(), QStringLiteral("second"));
    EXPECT_TRUE(m_model->selection().isEmpty());
    EXPECT_TRUE(m_model->errorText());
}

// What a restart finds after the process was killed right after Return: no timer has run, so
// only what the send itself wrote is on disk. The note is there and the draft is empty, so the
// text cannot be sent a second time.
TEST_F(CommandsTest, AKillRightAfterASendFindsTheNoteSavedAndTheDraftEmpty)
{
    for (int round = 0; round < 3; ++round) {
        const QString text = QStringLiteral("prompt %1").arg(round);
        m_draft->setText(text);
        ASSERT_TRUE(m_draft->flushNow());  // typed a while ago: the draft is on disk
        m_model->addTypedNote();

        DraftStore restarted(root(), *m_services.timers);
        EXPECT_EQ(restarted.loadError(), std::nullopt) << round;
        EXPECT_TRUE(restarted.text().isEmpty()) << round << " " << restarted.text().toStdString();
        ASSERT_FALSE(notesOnDisk().isEmpty()) << round;
        EXPECT_EQ(notesOnDisk().last().text, text) << round;
        EXPECT_TRUE(m_draft->isSavedCleanly()) << round;
    }
}

TEST_F(CommandsTest, ANewToastReplacesTheShownOneAndRestartsItsTime)
{
    m_model->showToast(QStringLiteral("first"));
    EXPECT_EQ(m_services.timers->count(toast), 1);
    m_model->showToast(QStringLiteral("second"));  // a second later
    EXPECT_EQ(m_model->toast(), QStringLiteral("second"));
    EXPECT_EQ(m_services.timers->count(toast), 1);  // the first clearing is gone
    EXPECT_EQ(m_services.timers->fire(toast), 1);
    EXPECT_FALSE(m_model->toast());
}
