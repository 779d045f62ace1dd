#pragma once

// A workspace folder in a temporary directory with the real notes and draft stores,
// hand-driven clock and timers, and the panel's view model over them.

#include "platform/testing/TestServices.h"
#include "workspace/WorkspaceViewModel.h"

#include "shelfstore/DropTestSupport.h"
#include "notes/NoteJson.h"
#include "notes/NoteTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace vmtest {

using namespace notetest;

// A note scoped to a provider, project and thread (each optional).
inline Note scoped(const QString& text, std::optional<QString> provider, std::optional<QString> project = std::nullopt,
                   std::optional<QString> thread = std::nullopt, std::optional<QString> threadName = std::nullopt)
{
    Note n = note(text);
    n.providerID = std::move(provider);
    n.projectPath = std::move(project);
    n.threadID = std::move(thread);
    n.threadName = std::move(threadName);
    return n;
}

inline NoteScope scopeAt(std::optional<QString> provider, std::optional<QString> project = std::nullopt,
                         std::optional<QString> thread = std::nullopt)
{
    NoteScope scope;
    scope.providerID = std::move(provider);
    scope.projectPath = std::move(project);
    scope.threadID = std::move(thread);
    return scope;
}

class ViewModelFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds toast = WorkspaceViewModel::toastDuration;

    ViewModelFixture() { open(); }

    QString root() const { return m_dir.filePath(QStringLiteral("Workspace")); }

    void open()
    {
        m_model.reset();
        m_draft.reset();
        m_store.reset();
        m_store = std::make_unique<WorkspaceStore>(root(), *m_services.timers, m_services.clock);
        m_draft = std::make_unique<DraftStore>(root(), *m_services.timers);
        m_model = std::make_unique<WorkspaceViewModel>(*m_store, *m_draft, m_services.services());
    }

    // Puts these notes in the document (committed, not yet saved).
    void seed(const NoteList& notes) { m_store->commitNotes(notes); }

    QStringList visibleTexts() const { return textsOf(m_model->visibleNotes()); }

    NoteSelection ids(std::initializer_list<const char*> texts) const
    {
        NoteSelection result;
        for (const char* text : texts)
            result.insert(idOf(QString::fromUtf8(text)));
        return result;
    }

    NoteList notesOnDisk() const
    {
        return NoteJson::decodeDocument(droptest::readAll(root() + QStringLiteral("/document.json"))).notes;
    }

    QTemporaryDir m_dir;
    platform::TestServices m_services;
    std::unique_ptr<WorkspaceStore> m_store;
    std::unique_ptr<DraftStore> m_draft;
    std::unique_ptr<WorkspaceViewModel> m_model;
};

} // namespace vmtest
