#pragma once

// The save path the notes' stores share (WorkspaceStore, DraftStore): one document written
// through its DocumentWriter as numbered versions (the notes' revision, the draft's
// generation). The results are applied on the main thread in the order the writes were asked
// for; a write of an older version than the one already saved, or one answered after a later
// write's answer, changes nothing. Keeps the bytes last read or written, against which the
// stores check the file. GUI thread only.

#include "notes/DocumentWriter.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

class DocumentSaving {
public:
    // What a write came to: the version is on disk, the write failed (the file is as it was),
    // or a newer answer was applied first.
    enum class Outcome { Saved, Failed, Superseded };
    using Done = std::function<void(Outcome)>;

    // The file holds bytes (none: no file) as version.
    void markLoaded(std::optional<QByteArray> bytes, std::uint64_t version);
    // The writer every later write goes through.
    void start(std::shared_ptr<DocumentWriter> writer) { m_writer = std::move(writer); }
    bool isStarted() const { return m_writer != nullptr; }

    // Writes version in the background; done runs on the main thread with the outcome, unless
    // owner (the store holding this) is gone by then.
    void write(DocumentWriter::Encode encode, std::uint64_t version, QObject* owner, Done done);
    // Writes after every write already queued, waiting for it.
    Outcome writeAndWait(const DocumentWriter::Encode& encode, std::uint64_t version);

    const std::optional<QByteArray>& savedData() const { return m_savedData; }
    std::uint64_t savedVersion() const { return m_savedVersion; }

private:
    Outcome apply(const DocumentWriteResult& result, std::uint64_t version, std::uint64_t request);

    std::shared_ptr<DocumentWriter> m_writer;
    std::optional<QByteArray> m_savedData;
    std::uint64_t m_savedVersion = 0;
    std::uint64_t m_writeRequest = 0;
    std::uint64_t m_appliedRequest = 0;
};
