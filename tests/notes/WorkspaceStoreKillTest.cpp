#include "notes/StoreFixture.h"

using namespace storetest;

namespace {

using WorkspaceStoreKillTest = WorkspaceFixture;

// The count of the last "saved N" line in output, or -1.
int lastSaved(const QByteArray& output, int previous)
{
    int saved = previous;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("saved "))
            saved = line.mid(6).toInt();
    }
    return saved;
}

} // namespace

// A second process saves notes one after the other and is killed with SIGKILL at a
// different moment each round: the document always parses and holds every note whose
// save completed, and the next run opens and writes it as usual.
TEST_F(WorkspaceStoreKillTest, KilledWhileSavingLeavesEverySavedNote)
{
    int saved = 0;
    for (int round = 0; round < 6; ++round) {
        HelperProcess child({QStringLiteral("notes"), root()}, "ready");
        QProcess& process = child.process();
        const int target = saved + 3 + round * 2;
        QByteArray output;
        while (lastSaved(output, saved) < target) {
            ASSERT_TRUE(process.waitForReadyRead(30'000)) << "round " << round;
            output += process.readAllStandardOutput();
        }
        process.kill();  // SIGKILL, while the next save is under way
        ASSERT_TRUE(process.waitForFinished(10'000));
        output += process.readAllStandardOutput();
        saved = lastSaved(output, saved);

        const QByteArray bytes = readAll(documentPath());
        WorkspaceDocument document;
        ASSERT_NO_THROW(document = NoteJson::decodeDocument(bytes)) << "round " << round;
        EXPECT_GE(document.notes.size(), saved) << "round " << round;
    }
    WorkspaceStore& store = open();
    EXPECT_FALSE(store.loadError());
    EXPECT_GE(store.notes().size(), saved);
    store.addNote(QStringLiteral("after"), std::nullopt, {}, NoteScope{}, notetest::at(0));
    EXPECT_TRUE(store.flushNow());
}
