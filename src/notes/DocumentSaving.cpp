#include "notes/DocumentSaving.h"

void DocumentSaving::markLoaded(std::optional<QByteArray> bytes, std::uint64_t version)
{
    m_savedData = std::move(bytes);
    m_savedVersion = version;
}

void DocumentSaving::write(DocumentWriter::Encode encode, std::uint64_t version, QObject* owner, Done done)
{
    const std::uint64_t request = ++m_writeRequest;
    QPointer<QObject> guard(owner);
    m_writer->write(std::move(encode),
                    [this, guard, version, request, done = std::move(done)](const DocumentWriteResult& result) {
                        if (!guard)
                            return;
                        done(apply(result, version, request));
                    });
}

DocumentSaving::Outcome DocumentSaving::writeAndWait(const DocumentWriter::Encode& encode, std::uint64_t version)
{
    const std::uint64_t request = ++m_writeRequest;
    return apply(m_writer->writeAndWait(encode), version, request);
}

DocumentSaving::Outcome DocumentSaving::apply(const DocumentWriteResult& result, std::uint64_t version,
                                              std::uint64_t request)
{
    if (request < m_appliedRequest)
        return Outcome::Superseded;
    m_appliedRequest = request;
    if (version < m_savedVersion)
        return Outcome::Superseded;
    if (!result.ok())
        return Outcome::Failed;
    m_savedData = result.bytes;
    m_savedVersion = version;
    return Outcome::Saved;
}
