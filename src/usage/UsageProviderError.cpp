#include "usage/UsageProviderError.h"

QString UsageProviderError::code() const
{
    switch (m_kind) {
    case Kind::BadResponse: return QStringLiteral("http_") + QString::number(m_status);
    case Kind::NotUsage: return QStringLiteral("not_a_usage_answer");
    case Kind::NoLimits: return QStringLiteral("no_limits_reported");
    case Kind::RateLimited: return QStringLiteral("rate_limited");
    case Kind::NothingMetered: return QStringLiteral("usage_unavailable");
    case Kind::NeedsAuth: return QStringLiteral("authentication_required");
    case Kind::AccessDenied: return QStringLiteral("credential_access_denied");
    case Kind::CredentialExpired: return QStringLiteral("credential_expired");
    case Kind::Unreadable: return QStringLiteral("file_unreadable");
    }
    return QStringLiteral("operation_failed");
}

const char* UsageProviderError::what() const noexcept
{
    // A fixed text per case: the error carries nothing worth logging beyond its code.
    switch (m_kind) {
    case Kind::BadResponse: return "usage provider: bad response";
    case Kind::NotUsage: return "usage provider: not a usage answer";
    case Kind::NoLimits: return "usage provider: no limits reported";
    case Kind::RateLimited: return "usage provider: rate limited";
    case Kind::NothingMetered: return "usage provider: nothing metered";
    case Kind::NeedsAuth: return "usage provider: needs sign-in";
    case Kind::AccessDenied: return "usage provider: access denied";
    case Kind::CredentialExpired: return "usage provider: credential expired";
    case Kind::Unreadable: return "usage provider: file unreadable";
    }
    return "usage provider error";
}

bool UsageProviderError::operator==(const UsageProviderError& other) const
{
    return m_kind == other.m_kind && m_status == other.m_status && m_retryAfter == other.m_retryAfter
        && m_text == other.m_text;
}
