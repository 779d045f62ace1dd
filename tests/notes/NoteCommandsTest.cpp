#include "notes/NoteCommands.h"

#include "notes/NoteTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <functional>

using namespace notetest;
using namespace NoteCommands;
using CommandError = NoteCommandError;

namespace {

NoteSelection select(std::initializer_list<const char*> texts)
{
    NoteSelection selection;
    for (const char* text : texts)
        selection.insert(idOf(QString::fromUtf8(text)));
    return selection;
}

NoteList plain(std::initializer_list<const char*> texts)
{
    NoteList notes;
    for (const char* text : texts)
        notes.append(note(QString::fromUtf8(text)));
    return notes;
}

std::optional<CommandError> failureOf(const std::function<void()>& command)
{
    try {
        command();
    } catch (const NoteCommandFailure& failure) {
        return failure.failure();
    }
    return std::nullopt;
}

// A, B, C, D, E with B and D selected.
struct MoveCase {
    qsizetype destination;
    QStringList expected;  // empty: invalidDestination
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << "to " << c.destination;
}

class MovingNotesTest : public ::testing::TestWithParam<MoveCase> {};

} // namespace

TEST_P(MovingNotesTest, MovesTheSelectionAsOneBlock)
{
    const NoteList notes = plain({"A", "B", "C", "D", "E"});
    const MoveCase& c = GetParam();
    if (c.expected.isEmpty()) {
        EXPECT_EQ(failureOf([&] { movingNotes(notes, select({"B", "D"}), c.destination); }), CommandError::invalidDestination);
        return;
    }
    EXPECT_EQ(textsOf(movingNotes(notes, select({"B", "D"}), c.destination)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Destinations, MovingNotesTest,
                         ::testing::Values(MoveCase{0, {"B", "D", "A", "C", "E"}}, MoveCase{5, {"A", "C", "E", "B", "D"}},
                                           MoveCase{3, {"A", "C", "B", "D", "E"}}, MoveCase{6, {}},
                                           MoveCase{-1, {}}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             return tv::test::caseName("to " + std::to_string(info.param.destination));
                         });

TEST(NoteCommandsTest, SelectionErrorsComeInOrder)
{
    NoteList notes = plain({"A", "B"});
    notes.append(marker(QStringLiteral("M")));
    const QDateTime now = at(100);
    const NoteScope scope;
    struct Case {
        const char* name;
        std::function<void()> command;
        CommandError expected;
    };
    const std::vector<Case> cases{
        {"empty", [&] { resolveSelection(notes, {}); }, CommandError::invalidSelection},
        {"missing", [&] { resolveSelection(notes, select({"A", "Z"})); }, CommandError::invalidSelection},
        {"missing and marker", [&] { resolveSelection(notes, select({"M", "Z"})); }, CommandError::invalidSelection},
        {"toggle marker", [&] { togglingDone(notes, select({"A", "M"}), now); }, CommandError::markerSelected},
        {"merge marker", [&] { mergingNotes(notes, select({"A", "M"}), now); }, CommandError::markerSelected},
        {"scope marker", [&] { assigningScope(notes, select({"M"}), scope); }, CommandError::markerSelected},
        {"section marker", [&] { movingNotesToSection(notes, select({"M"}), std::nullopt); }, CommandError::markerSelected},
        {"attach to marker", [&] { addingAttachments(notes, {}, idOf(QStringLiteral("M")), now); }, CommandError::invalidSelection},
        {"attach to nothing", [&] { addingAttachments(notes, {}, idOf(QStringLiteral("Z")), now); }, CommandError::invalidSelection},
        {"merge one", [&] { mergingNotes(notes, select({"A"}), now); }, CommandError::invalidSelection},
        {"step nothing", [&] { movingNotesStep(notes, {}, true); }, CommandError::invalidSelection},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.command), c.expected) << c.name;
    // Markers move and go without complaint.
    EXPECT_EQ(textsOf(movingNotesStep(notes, select({"M"}), true)), (QStringList{"A", "M", "B"}));
    EXPECT_EQ(textsOf(removingNotes(notes, select({"M", "Z"}))), (QStringList{"A", "B"}));
}

TEST(NoteCommandsTest, TogglingDoneMarksAllThenClearsAll)
{
    NoteList notes = plain({"A", "B"});
    notes[0].doneAt = at(1);
    const NoteList done = togglingDone(notes, select({"A", "B"}), at(50));
    for (const Note& n : done) {
        EXPECT_EQ(n.doneAt, at(50));
        EXPECT_EQ(n.updatedAt, at(50));
    }
    const NoteList open = togglingDone(done, select({"A", "B"}), at(60));
    for (const Note& n : open) {
        EXPECT_FALSE(n.isDone());
        EXPECT_EQ(n.updatedAt, at(60));
    }
    EXPECT_EQ(notes[0].doneAt, at(1));  // the input is untouched
}

TEST(NoteCommandsTest, AssigningScopeCopiesFiveFieldsAndKeepsTheDate)
{
    NoteList notes = plain({"A", "B"});
    notes[0].threadName = QStringLiteral("old");
    NoteScope scope;
    scope.providerID = QStringLiteral("codex");
    scope.projectName = QStringLiteral("dropped");
    const NoteList result = assigningScope(notes, select({"A"}), scope);
    EXPECT_EQ(result[0].providerID, QStringLiteral("codex"));
    EXPECT_FALSE(result[0].threadName);
    EXPECT_EQ(result[0].updatedAt, notes[0].updatedAt);
    EXPECT_EQ(result[1], notes[1]);
}

TEST(NoteCommandsTest, AttachmentLimit)
{
    auto withAttachments = [](int count) {
        NoteList notes = plain({"A"});
        for (int i = 0; i < count; ++i)
            notes[0].attachments.append(attachment(QString::number(i)));
        return notes;
    };
    const QList<NoteAttachment> two{attachment(QStringLiteral("x")), attachment(QStringLiteral("y"))};
    const QList<NoteAttachment> three = two + QList<NoteAttachment>{attachment(QStringLiteral("z"))};
    const QUuid a = idOf(QStringLiteral("A"));
    EXPECT_EQ(addingAttachments(withAttachments(8), two, a, at(9)).first().attachments.size(), 10);
    EXPECT_EQ(failureOf([&] { addingAttachments(withAttachments(8), three, a, at(9)); }), CommandError::tooManyAttachments);
    const NoteList full = addingAttachments(withAttachments(10), {}, a, at(9));
    EXPECT_EQ(full.first().attachments.size(), 10);
    EXPECT_EQ(full.first().updatedAt, at(9));
}

TEST(NoteCommandsTest, MergingNotes)
{
    NoteList notes = plain({"A", "", "X", "B"});
    notes[0].attachments = {attachment(QStringLiteral("shared"))};
    notes[3].attachments = {attachment(QStringLiteral("shared")), attachment(QStringLiteral("own"))};
    notes[0].doneAt = at(1);
    notes[3].doneAt = at(2);
    notes[1].doneAt = at(3);
    const NoteList merged = mergingNotes(notes, select({"A", "", "B"}), at(70));
    ASSERT_EQ(textsOf(merged), (QStringList{QStringLiteral("A\n\nB"), QStringLiteral("X")}));
    EXPECT_EQ(merged[0].id, idOf(QStringLiteral("A")));
    EXPECT_EQ(merged[0].attachments.size(), 2);
    EXPECT_EQ(merged[0].doneAt, at(70));
    EXPECT_EQ(merged[0].updatedAt, at(70));

    notes[3].doneAt.reset();
    notes[3].captureMetadata = CaptureMetadata{};
    const Note mixed = mergingNotes(notes, select({"A", "B"}), at(70)).first();
    EXPECT_FALSE(mixed.isDone());
    EXPECT_FALSE(mixed.captureMetadata);

    NoteList many = plain({"A", "B"});
    for (int i = 0; i < 6; ++i) {
        many[0].attachments.append(attachment(QStringLiteral("a%1").arg(i)));
        many[1].attachments.append(attachment(QStringLiteral("b%1").arg(i)));
    }
    EXPECT_EQ(failureOf([&] { mergingNotes(many, select({"A", "B"}), at(1)); }), CommandError::tooManyAttachments);
}

TEST(NoteCommandsTest, StepsGatherAScatteredSelection)
{
    const NoteList notes = plain({"A", "B", "C", "D", "E"});
    EXPECT_EQ(textsOf(movingNotesStep(notes, select({"B", "D"}), true)), (QStringList{"B", "D", "A", "C", "E"}));
    EXPECT_EQ(textsOf(movingNotesStep(notes, select({"B", "D"}), false)), (QStringList{"A", "C", "E", "B", "D"}));
    EXPECT_EQ(movingNotesStep(notes, select({"A", "D"}), true), notes);
    EXPECT_EQ(movingNotesStep(notes, select({"B", "E"}), false), notes);
}

TEST(NoteCommandsTest, Sections)
{
    const NoteList notes{marker(QStringLiteral("S1")), note(QStringLiteral("a")), note(QStringLiteral("b")),
                         marker(QStringLiteral("sub"), true), note(QStringLiteral("c")), marker(QStringLiteral("S2")),
                         note(QStringLiteral("d"))};
    EXPECT_EQ(sectionInsertionIndex(idOf(QStringLiteral("S1")), notes), 5);
    EXPECT_EQ(sectionInsertionIndex(idOf(QStringLiteral("sub")), notes), 5);
    EXPECT_EQ(sectionInsertionIndex(idOf(QStringLiteral("S2")), notes), 7);
    EXPECT_EQ(sectionInsertionIndex(std::nullopt, notes), 7);
    EXPECT_EQ(sectionInsertionIndex(idOf(QStringLiteral("nothing")), notes), 7);
    EXPECT_EQ(textsOf(sectionNotes(idOf(QStringLiteral("S1")), notes)), (QStringList{"a", "b", "sub", "c"}));
    EXPECT_EQ(textsOf(sectionNotes(idOf(QStringLiteral("sub")), notes)), (QStringList{"c"}));
    EXPECT_TRUE(sectionNotes(idOf(QStringLiteral("a")), notes).isEmpty());
    EXPECT_TRUE(sectionNotes(idOf(QStringLiteral("nothing")), notes).isEmpty());
    EXPECT_EQ(textsOf(sectionMarkers(notes)), (QStringList{"S1", "S2"}));
    EXPECT_EQ(textsOf(movingNotesToSection(notes, select({"d", "a"}), idOf(QStringLiteral("S1")))),
              (QStringList{"S1", "b", "sub", "c", "a", "d", "S2"}));
    EXPECT_EQ(textsOf(movingNotesToSection(notes, select({"a"}), std::nullopt)),
              (QStringList{"S1", "b", "sub", "c", "S2", "d", "a"}));
}

TEST(NoteCommandsTest, SearchIgnoresCaseAndDiacriticsAndKeepsSectionMarkers)
{
    const NoteList notes{note(QStringLiteral("loose café au lait")), marker(QStringLiteral("Drinks")),
                         marker(QStringLiteral("Hot"), true), note(QStringLiteral("Café au lait")),
                         marker(QStringLiteral("Cafe notes")), note(QStringLiteral("tea"))};
    EXPECT_EQ(textsOf(searchingNotes(notes, QStringLiteral(" \tCAFE\u00a0"))),
              (QStringList{"loose café au lait", "Drinks", "Hot", "Café au lait"}));
    EXPECT_EQ(searchingNotes(notes, QStringLiteral("   ")), notes);
    EXPECT_TRUE(searchingNotes(notes, QStringLiteral("\ncafe")).isEmpty());  // a line break is not trimmed
}

TEST(NoteCommandsTest, CopyText)
{
    NoteList notes{note(QStringLiteral("a\nb")), marker(QStringLiteral("M")), note(QStringLiteral("c"))};
    EXPECT_EQ(copyText(notes, select({"a\nb", "c", "M"}), true), QStringLiteral("- a\n  b\n- c"));
    EXPECT_EQ(copyText(notes, select({"c", "a\nb"}), false), QStringLiteral("a\nb\n\nc"));
    EXPECT_EQ(copyText(notes, select({"M", "nothing"}), false), QString());
}
