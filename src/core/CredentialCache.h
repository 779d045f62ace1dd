#pragma once

#include <QDateTime>
#include <QMutex>

#include <exception>
#include <functional>
#include <optional>

// The last credential read from a store (a file, a keyring item), kept while the item is
// unchanged. Every value() looks at the item's stamp (its modification time) first: a stamp
// that differs from the one of the last read means the item was rewritten (a new login), and
// it is read again at once, even when the credential in memory has not expired. A failed
// read of a changed item drops that credential: it belonged to what the item held before.
// While the stamp is unchanged, or cannot be had (no item, no date, a keyring that does not
// answer), an unexpired credential is served without reading the item. An expired one is
// read again when the stamp changes or, without stamps, once recheckAfter seconds have passed
// since the last read; until then it is served as it is (the caller may renew it). A failure
// is repeated without touching the store for retryAfterFailure seconds, then read again even
// when the stamp did not change, so a transient one (a keyring still locked at login) does
// not stick.
// A stamp that cannot tell two writes apart (a keyring dates its items to the whole second)
// is not trusted while it could hide one: until a read began after the stamp's second ended,
// every value() reads the item again, so a login rewritten twice within one second is used at
// once. The stamp's second is compared with the wall clock, the clock the store dates by.
// value() may be called from any thread. Reads of the store are one at a time: callers that
// ask together while it is read (behind a keyring's unlock prompt, say) wait for that one read
// and take what it gave, so the store is asked once, not once per caller. The lock of the
// stored state is never held while stamp or read runs. The caller hands in the time: the
// cache holds no clock, so a read still running on another thread after its owner is gone
// touches nothing the owner borrowed.
template <typename Value>
class CredentialCache {
public:
    using Stamp = std::optional<QDateTime>;

    explicit CredentialCache(std::function<bool(const Value&, const QDateTime& now)> isExpired,
                             double recheckAfter = 300, double retryAfterFailure = 300,
                             std::function<QDateTime()> wallClock = &QDateTime::currentDateTimeUtc)
        : m_isExpired(std::move(isExpired))
        , m_recheckAfter(recheckAfter)
        , m_retryAfterFailure(retryAfterFailure)
        , m_wallClock(std::move(wallClock))
    {
    }

    // The credential at now, or throws the failure of the last read. stamp never prompts;
    // read may.
    Value value(const QDateTime& now, const std::function<Stamp()>& stamp, const std::function<Value()>& read)
    {
        const Stamp current = stamp();
        {
            QMutexLocker lock(&m_mutex);
            if (m_stored && !m_isExpired(*m_stored, now) && !changed(current, m_attemptedStamp)
                && !mayHideWrite(current, m_attemptedStamp, m_stampTells))
                return *m_stored;
        }
        // Decided once any read in progress has ended: what it found counts.
        QMutexLocker reading(&m_readMutex);
        std::optional<Value> stored;
        Stamp attemptedStamp;
        std::optional<QDateTime> attemptedAt;
        std::exception_ptr lastError;
        bool stampTells = true;
        {
            QMutexLocker lock(&m_mutex);
            stored = m_stored;
            attemptedStamp = m_attemptedStamp;
            attemptedAt = m_attemptedAt;
            lastError = m_lastError;
            stampTells = m_stampTells;
        }
        const bool itemChanged = changed(current, attemptedStamp);
        const bool unsure = mayHideWrite(current, attemptedStamp, stampTells);
        if (stored && !m_isExpired(*stored, now) && !itemChanged && !unsure)
            return *stored;

        const double pause = lastError ? m_retryAfterFailure : m_recheckAfter;
        const bool paused = attemptedAt && attemptedAt->msecsTo(now) < qint64(pause * 1000);
        bool readAgain;
        if (current && attemptedStamp)
            readAgain = itemChanged || unsure || (lastError && !paused);
        else
            readAgain = itemChanged || !paused;

        if (!readAgain) {
            if (stored)
                return *stored;
            if (lastError)
                std::rethrow_exception(lastError);
        }

        const bool tells = stampTellsWritesAfter(current, m_wallClock());
        try {
            Value fresh = read();
            QMutexLocker lock(&m_mutex);
            m_stored = fresh;
            m_attemptedStamp = current;
            m_attemptedAt = now;
            m_lastError = nullptr;
            m_stampTells = tells;
            return fresh;
        } catch (...) {
            QMutexLocker lock(&m_mutex);
            if (itemChanged)
                m_stored.reset();
            m_attemptedStamp = current;
            m_attemptedAt = now;
            m_lastError = std::current_exception();
            m_stampTells = tells;
            throw;
        }
    }

    // Forgets everything; the next value() reads the store.
    void invalidate()
    {
        QMutexLocker lock(&m_mutex);
        m_stored.reset();
        m_attemptedStamp.reset();
        m_attemptedAt.reset();
        m_lastError = nullptr;
        m_stampTells = true;
    }

private:
    // A stamp known now that is not the one of the last read (an item that appeared counts).
    static bool changed(const Stamp& current, const Stamp& attempted) { return current && current != attempted; }
    // The stamp is the one of the last read, and that read may have come before a second
    // write within the stamp's own second.
    static bool mayHideWrite(const Stamp& current, const Stamp& attempted, bool stampTells)
    {
        return current && current == attempted && !stampTells;
    }
    // A stamp in whole seconds may stand for any moment of its second: it tells a later write
    // apart only when the read began after that second ended. A finer stamp always does.
    static bool stampTellsWritesAfter(const Stamp& stamp, const QDateTime& readStartsAt)
    {
        if (!stamp || stamp->time().msec() != 0)
            return true;
        return readStartsAt >= stamp->addSecs(1);
    }

    QMutex m_readMutex;  // held while the store is read
    QMutex m_mutex;      // the stored state
    std::optional<Value> m_stored;
    Stamp m_attemptedStamp;
    std::optional<QDateTime> m_attemptedAt;
    std::exception_ptr m_lastError;
    bool m_stampTells = true;  // the stamp of the last read tells any later write apart
    std::function<bool(const Value&, const QDateTime&)> m_isExpired;
    double m_recheckAfter;
    double m_retryAfterFailure;
    std::function<QDateTime()> m_wallClock;
};
