#include "usage/ProviderReadings.h"

#include "usage/UsageTexts.h"

#include "core/ErrorCode.h"
#include "core/Log.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

ProviderReadings::ProviderReadings(UsageArchive archive, const QSet<QString>& disconnected, double staleAfter,
                                   double cadence, platform::Clock& clock)
    : m_archive(std::move(archive))
    , m_staleAfter(staleAfter)
    , m_cadence(cadence)
    , m_clock(&clock)
{
    m_lastGood = m_archive.load();
    bool holdsDisconnected = false;
    for (const QString& id : disconnected)
        holdsDisconnected = holdsDisconnected || m_lastGood.contains(id);
    if (holdsDisconnected) {
        for (const QString& id : disconnected)
            m_lastGood.remove(id);
        m_archive.save(m_lastGood);
    }
}

ProviderSnapshot ProviderReadings::recordReading(const UsageProvider& provider, const ProviderSnapshot& snapshot)
{
    const QString id = provider.id();
    const QDateTime now = m_clock->now();
    // A notice is told with this reading only; a stale reading shown later keeps quiet.
    ProviderSnapshot kept = snapshot;
    kept.notice.reset();
    kept.readAt.reset();
    kept.oldAfter.reset();
    kept.resumesAt.reset();
    m_lastGood.insert(id, LastGoodReading{kept, now});
    m_archive.save(m_lastGood);
    m_expiredCredentials.remove(id);
    if (m_loggedStates.remove(id) > 0)
        qCInfo(Log::usage(), "%s reading again", qPrintable(provider.displayName()));
    ProviderSnapshot shown = dated(snapshot, now);
    shown.resumesAt.reset();
    return shown;
}

ProviderSnapshot ProviderReadings::dated(ProviderSnapshot snapshot, const QDateTime& readAt) const
{
    snapshot.readAt = readAt;
    snapshot.oldAfter = readAt.addMSecs(qint64(m_cadence * 1000));
    return snapshot;
}

ProviderSnapshot ProviderReadings::recordFailure(UsageProvider& provider, const std::exception* error)
{
    logState(provider, error);
    const auto* known = dynamic_cast<const UsageProviderError*>(error);
    if (known && known->kind() == UsageProviderError::Kind::CredentialExpired)
        m_expiredCredentials.insert(provider.id());
    return applyFailure(provider, error);
}

void ProviderReadings::forget(const QSet<QString>& ids)
{
    for (const QString& id : ids)
        m_lastGood.remove(id);
    m_archive.save(m_lastGood);
}

void ProviderReadings::forgetSignedOut(const QString& id)
{
    m_lastGood.remove(id);
    auto stored = m_archive.load();
    stored.remove(id);
    m_archive.save(stored);
}

void ProviderReadings::logState(const UsageProvider& provider, const std::exception* error)
{
    const QString id = provider.id();
    const QString name = provider.displayName();
    // Once per change: a refresh that fails the same way again logs nothing.
    const QString code = error ? errorCode(*error) : QStringLiteral("operation_failed");
    if (const auto last = m_loggedStates.constFind(id); last != m_loggedStates.cend() && *last == code)
        return;
    m_loggedStates.insert(id, code);
    enum class Level { Info, Warning, Error };
    Level level = Level::Error; // an exception we did not expect is our own fault
    if (const auto* known = dynamic_cast<const UsageProviderError*>(error)) {
        switch (known->kind()) {
        case UsageProviderError::Kind::NeedsAuth:
        case UsageProviderError::Kind::AccessDenied:
        case UsageProviderError::Kind::CredentialExpired:
        case UsageProviderError::Kind::NothingMetered:
            level = Level::Info; // a state of the person's sign-in or plan, not a fault
            break;
        case UsageProviderError::Kind::BadResponse:
        case UsageProviderError::Kind::NotUsage:
        case UsageProviderError::Kind::NoLimits:
        case UsageProviderError::Kind::RateLimited:
        case UsageProviderError::Kind::Unreadable:
            level = Level::Warning;
            break;
        }
    } else if (dynamic_cast<const DecodingError*>(error) || dynamic_cast<const NetworkError*>(error)) {
        level = Level::Warning; // an answer or another tool's file we could not use
    }
    switch (level) {
    case Level::Info:
        qCInfo(Log::usage(), "%s: %s", qPrintable(name), qPrintable(code));
        break;
    case Level::Warning:
        qCWarning(Log::usage(), "%s failed: %s", qPrintable(name), qPrintable(code));
        break;
    case Level::Error:
        qCCritical(Log::usage(), "%s failed: %s", qPrintable(name), qPrintable(code));
        break;
    }
}

ProviderStatus ProviderReadings::status(const std::exception* error) const
{
    const auto* known = dynamic_cast<const UsageProviderError*>(error);
    if (!known)
        return ProviderStatus::error(failureReason(error));
    switch (known->kind()) {
    case UsageProviderError::Kind::BadResponse:
        return ProviderStatus::error(httpFailureReason(known->status()));
    case UsageProviderError::Kind::NotUsage:
        return ProviderStatus::error(notUsageReason());
    case UsageProviderError::Kind::NoLimits:
        return ProviderStatus::error(noLimitsReason());
    case UsageProviderError::Kind::Unreadable:
        return ProviderStatus::error(known->text());
    case UsageProviderError::Kind::RateLimited:
    case UsageProviderError::Kind::CredentialExpired:
        return ProviderStatus::stale(m_clock->now());
    case UsageProviderError::Kind::NothingMetered:
        return ProviderStatus::unsupported(known->text());
    case UsageProviderError::Kind::NeedsAuth:
        return ProviderStatus::needsAuth(known->text());
    case UsageProviderError::Kind::AccessDenied:
        return ProviderStatus::accessDenied();
    }
    return ProviderStatus::error(QStringLiteral("Reading unavailable. Try again or reconnect the provider."));
}

ProviderSnapshot ProviderReadings::applyFailure(UsageProvider& provider, const std::exception* error)
{
    const QString id = provider.id();
    const ProviderStatus s = status(error);

    if (s.kind == ProviderStatus::Kind::NeedsAuth || s.kind == ProviderStatus::Kind::Unsupported) {
        m_lastGood.remove(id);
        m_archive.save(m_lastGood);
        ProviderSnapshot result = placeholder(provider);
        result.status = s;
        return result;
    }
    const QDateTime now = m_clock->now();
    const auto* known = dynamic_cast<const UsageProviderError*>(error);
    const auto last = m_lastGood.constFind(id);
    ProviderSnapshot result;
    if (last != m_lastGood.constEnd()) {
        result = dated(last->snapshot, last->fetchedAt);
        const double age = double(last->fetchedAt.msecsTo(now)) / 1000.0;
        if (age > m_staleAfter)
            result.status = ProviderStatus::stale(last->fetchedAt);
        // The earlier reading stays, and the card says why no newer one came.
        if (s.kind == ProviderStatus::Kind::Error)
            result.notice = QStringLiteral("Couldn't read usage — ") + s.text;
    } else {
        result = placeholder(provider);
        result.status = s;
    }
    if (!known)
        return result;
    // An expired sign-in that says what to do is a sign-in state: its hint is shown, and a
    // click signs in, whether or not an older reading is there to show beside it (the card
    // then adds that reading's age).
    if (known->kind() == UsageProviderError::Kind::CredentialExpired && !known->text().isEmpty()) {
        result.status = ProviderStatus::needsAuth(known->text());
        result.canSignInByClick = provider.signInRoute().kind != SignInRoute::Kind::Guidance;
        if (last != m_lastGood.constEnd())
            result.notice = result.signInText();
    }
    // Without a hint and without a reading, the card asks for a sign-in rather than wait for
    // a first reading that no expired login will give.
    if (known->kind() == UsageProviderError::Kind::CredentialExpired && known->text().isEmpty()
        && last == m_lastGood.constEnd())
        result.status = ProviderStatus::needsAuth();
    // While a pause lasts the card says when readings resume: when the store asks again.
    if (known->kind() == UsageProviderError::Kind::RateLimited && known->retryAfter() > 0)
        result.resumesAt = now.addMSecs(std::llround(std::min(known->retryAfter(), 86'400.0) * 1000.0));
    return result;
}

ProviderSnapshot ProviderReadings::placeholder(UsageProvider& provider) const
{
    ProviderSnapshot snapshot;
    snapshot.id = provider.id();
    snapshot.displayName = provider.displayName();
    snapshot.glyph = provider.glyph();
    snapshot.fidelity = Fidelity::Official;
    snapshot.status = ProviderStatus::stale(distantPast());
    snapshot.canSignInByClick = provider.signInRoute().kind != SignInRoute::Kind::Guidance;
    return snapshot;
}

ProviderSnapshot ProviderReadings::seed(UsageProvider& provider) const
{
    const auto last = m_lastGood.constFind(provider.id());
    if (last == m_lastGood.constEnd())
        return placeholder(provider);
    ProviderSnapshot snapshot = dated(last->snapshot, last->fetchedAt);
    snapshot.status = ProviderStatus::stale(last->fetchedAt);
    return snapshot;
}
