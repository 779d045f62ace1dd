#include "ledgerscan/LedgerListingStamp.h"
#include "ledgerscan/LedgerScanner.h"
#include "ledgerscan/LedgerWalk.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

void writeStampFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

QByteArray stampReply(const QByteArray& id, qint64 output)
{
    return R"({"message":{"id":")" + id + R"(","model":"claude-opus-4-5","usage":{"input_tokens":1,"output_tokens":)"
           + QByteArray::number(output) + R"(}},"type":"assistant","timestamp":"2025-03-01T10:00:00Z"})" "\n";
}

struct Home {
    QTemporaryDir dir;
    QString home = dir.path() + "/home";
    QString ledger = dir.path() + "/Ledger/ledger.json";
    QList<LedgerScanner::Source> sources{{"claude", LedgerScanner::Kind::claude, {home + "/claude"}}};
    platform::ManualClock clock;  // dates the backups

    Home()
    {
        writeStampFile(home + "/claude/p/a.jsonl", stampReply("msg_a", 1));
        writeStampFile(home + "/claude/q/b.jsonl", stampReply("msg_b", 2));
    }
    bool noteHolds() const
    {
        return LedgerListingStamp::holds(ledger, LedgerWalk::of(sources).digest());
    }
};

} // namespace

// The note that lets a quiet pass skip the ledger must hold only while nothing a pass could
// read has changed, and only for the ledger it was written with.
TEST(LedgerListingStampTest, HoldsOnlyForTheListingAndLedgerItWasWrittenFor)
{
    struct Case {
        const char* name;
        std::function<void(Home&)> change;
        bool holds;
    };
    const QList<Case> cases{
        {"nothing changed", [](Home&) {}, true},
        {"a transcript grew", [](Home& h) { writeStampFile(h.home + "/claude/p/a.jsonl", stampReply("msg_a2", 3), QIODevice::Append); }, false},
        {"a transcript appeared", [](Home& h) { writeStampFile(h.home + "/claude/r/c.jsonl", stampReply("msg_c", 4)); }, false},
        {"a transcript vanished", [](Home& h) { ASSERT_TRUE(QFile::remove(h.home + "/claude/q/b.jsonl")); }, false},
        {"a transcript moved to another folder, same name and size",
         [](Home& h) {
             QDir().mkpath(h.home + "/claude/r");
             ASSERT_TRUE(QFile::rename(h.home + "/claude/q/b.jsonl", h.home + "/claude/r/b.jsonl"));
         },
         false},
        {"another source", [](Home& h) { h.sources.append({"codex", LedgerScanner::Kind::codex, {h.home + "/codex"}}); }, false},
        {"the ledger was replaced by a copy of itself",
         [](Home& h) {
             ASSERT_TRUE(QFile::copy(h.ledger, h.ledger + ".copy"));
             ASSERT_TRUE(QFile::remove(h.ledger));
             ASSERT_TRUE(QFile::rename(h.ledger + ".copy", h.ledger));
         },
         false},
        {"the ledger is gone", [](Home& h) { ASSERT_TRUE(QFile::remove(h.ledger)); }, false},
        {"the note is not JSON", [](Home& h) { writeStampFile(LedgerListingStamp::pathFor(h.ledger), "{"); }, false},
    };
    for (const Case& c : cases) {
        Home h;
        LedgerScanner::runLocked(h.ledger, h.sources, h.clock);
        ASSERT_TRUE(h.noteHolds()) << c.name;
        c.change(h);
        EXPECT_EQ(h.noteHolds(), c.holds) << c.name;
    }
}

// A pass that did not read everything it listed (cut short by its time budget, or a last line
// still being written) leaves no note, so the next pass looks at the ledger.
TEST(LedgerListingStampTest, OnlyAPassThatReadEverythingLeavesANote)
{
    {
        Home h;
        LedgerScanner::runLocked(h.ledger, h.sources, h.clock);
        writeStampFile(h.home + "/claude/p/a.jsonl", stampReply("msg_a2", 3), QIODevice::Append);
        writeStampFile(h.home + "/claude/q/b.jsonl", stampReply("msg_b2", 3), QIODevice::Append);
        LedgerScanner::Options cut;
        cut.budgetMs = 0; // stops after the first file it reads
        LedgerScanner::runLocked(h.ledger, h.sources, h.clock, cut);
        EXPECT_FALSE(QFileInfo::exists(LedgerListingStamp::pathFor(h.ledger)));
        // The next pass reads the rest and leaves a note again.
        LedgerScanner::runLocked(h.ledger, h.sources, h.clock);
        EXPECT_TRUE(h.noteHolds());
    }
    {
        Home h;
        writeStampFile(h.home + "/claude/p/a.jsonl", stampReply("msg_a2", 3).chopped(1), QIODevice::Append);
        LedgerScanner::runLocked(h.ledger, h.sources, h.clock);
        EXPECT_FALSE(QFileInfo::exists(LedgerListingStamp::pathFor(h.ledger)));
    }
}
