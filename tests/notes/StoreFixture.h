#pragma once

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "notes/NoteJson.h"
#include "notes/WorkspaceFiles.h"
#include "notes/WorkspaceStore.h"

#include "notes/NoteTestSupport.h"

#include <memory>

// A workspace folder in a temporary directory, hand-fired save timers, and the store.
class WorkspaceFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds saveDelay = WorkspaceStore::saveDelay;

    QString root() const { return m_dir.filePath(QStringLiteral("Workspace")); }
    QString documentPath() const { return root() + QStringLiteral("/document.json"); }
    QString statePath() const { return root() + QStringLiteral("/state.json"); }

    WorkspaceStore& open()
    {
        m_store = std::make_unique<WorkspaceStore>(root(), m_timers, m_clock);
        return *m_store;
    }

    void writeDocument(const NoteList& notes, std::uint64_t revision = 1)
    {
        storetest::writeAll(documentPath(), NoteJson::encodeDocument(WorkspaceDocument{1, revision, notes}));
    }

    WorkspaceDocument documentOnDisk() const { return NoteJson::decodeDocument(storetest::readAll(documentPath())); }

    // Fires the delayed save and waits for its result to come back.
    void fireSave(WorkspaceStore& store)
    {
        ASSERT_EQ(m_timers.fire(saveDelay), 1);
        ASSERT_TRUE(storetest::waitFor([&] { return !store.dirty() || store.saveError(); }));
    }

    QTemporaryDir m_dir;
    platform::ManualTimerSource m_timers;
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>();
    std::unique_ptr<WorkspaceStore> m_store;
};
