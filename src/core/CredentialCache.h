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
                             double recheckAfter = 300, double retryAfterFailure = 300)
        : m_isExpired(std::move(isExpired)), m_recheckAfter(recheckAfter), m_retryAfterFailure(retryAfterFailure)
    {
    }

    // The credential at now, or throws the failure of the last read. stamp never prompts;
    // read may.
    Value value(const QDateTime& now, const std::function<Stamp()>& stamp, const std::function<Value()>& read)
    {
        const Stamp current = stamp();
        {
            QMutexLocker lock(&m_mutex);
            if (m_stored && !m_isExpired(*m_stored, now) && !changed(current, m_attemptedStamp))
                return *m_stored;
        }
        // Decided once any read in progress has ended: what it found counts.
        QMutexLocker reading(&m_readMutex);
        std::optional<Value> stored;
        Stamp attemptedStamp;
        std::optional<QDateTime> attemptedAt;
        std::exception_ptr lastError;
        {
            QMutexLocker lock(&m_mutex);
            stored = m_stored;
            attemptedStamp = m_attemptedStamp;
            attemptedAt = m_attemptedAt;
            lastError = m_lastError;
        }
        const bool itemChanged = changed(current, attemptedStamp);
        if (stored && !m_isExpired(*stored, now) && !itemChanged)
            return *stored;

        const double pause = lastError ? m_retryAfterFailure : m_recheckAfter;
        const bool paused = attemptedAt && attemptedAt->msecsTo(now) < qint64(pause * 1000);
        bool readAgain;
        if (current && attemptedStamp)
            readAgain = itemChanged || (lastError && !paused);
        else
            readAgain = itemChanged || !paused;

        if (!readAgain) {
            if (stored)
                return *stored;
            if (lastError)
                std::rethrow_exception(lastError);
        }

        try {
            Value fresh = read();
            QMutexLocker lock(&m_mutex);
            m_stored = fresh;
            m_attemptedStamp = current;
            m_attemptedAt = now;
            m_lastError = nullptr;
            return fresh;
        } catch (...) {
            QMutexLocker lock(&m_mutex);
            if (itemChanged)
                m_stored.reset();
            m_attemptedStamp = current;
            m_attemptedAt = now;
            m_lastError = std::current_exception();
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
    }

private:
    // A stamp known now that is not the one of the last read (an item that appeared counts).
    static bool changed(const Stamp& current, const Stamp& attempted) { return current && current != attempted; }

    QMutex m_readMutex;  // held while the store is read
    QMutex m_mutex;      // the stored state
    std::optional<Value> m_stored;
    Stamp m_attemptedStamp;
    std::optional<QDateTime> m_attemptedAt;
    std::exception_ptr m_lastError;
    std::function<bool(const Value&, const QDateTime&)> m_isExpired;
    double m_recheckAfter;
    double m_retryAfterFailure;
};
