#pragma once

#include <QString>

#include "core/ErrorCode.h"

// What a provider's fetch throws for the known failures. It carries no error text of
// its own, only, for some kinds, what the person should do: UsageStore maps it to a
// ProviderStatus.
class UsageProviderError : public CodedError {
public:
    enum class Kind {
        BadResponse, NotUsage, NoLimits, RateLimited, NothingMetered, NeedsAuth, AccessDenied, CredentialExpired,
        Unreadable
    };

    // status 0: no HTTP response, a page that never loaded.
    static UsageProviderError badResponse(int status) { return UsageProviderError(Kind::BadResponse, status, 0, {}); }
    // A successful answer that is not a usage reading: not JSON, or without the members a
    // reading has (renamed, missing, of another type). Says nothing about the account, so
    // what was read before stays.
    static UsageProviderError notUsage() { return UsageProviderError(Kind::NotUsage, 0, 0, {}); }
    // A usage answer that lists no limits at all, where the account always has some: says
    // nothing new about the account, so what was read before stays.
    static UsageProviderError noLimits() { return UsageProviderError(Kind::NoLimits, 0, 0, {}); }
    static UsageProviderError rateLimited(double retryAfterSeconds) { return UsageProviderError(Kind::RateLimited, 0, retryAfterSeconds, {}); }
    static UsageProviderError nothingMetered(const QString& text) { return UsageProviderError(Kind::NothingMetered, 0, 0, text); }
    // hint: what the person should do, shown in place of the provider's usual sign-in prompt.
    static UsageProviderError needsAuth(QString hint = {}) { return UsageProviderError(Kind::NeedsAuth, 0, 0, std::move(hint)); }
    static UsageProviderError accessDenied() { return UsageProviderError(Kind::AccessDenied, 0, 0, {}); }
    // hint: what the person should do, shown as a sign-in state (beside an earlier reading
    // when there is one).
    static UsageProviderError credentialExpired(QString hint = {})
    {
        return UsageProviderError(Kind::CredentialExpired, 0, 0, std::move(hint));
    }

    // text: which of the tool's files could not be read, why, and what to do; shown as the
    // failure's reason (signing in again would not help).
    static UsageProviderError unreadable(QString text) { return UsageProviderError(Kind::Unreadable, 0, 0, std::move(text)); }

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }            // BadResponse
    double retryAfter() const { return m_retryAfter; } // RateLimited, seconds
    const QString& text() const { return m_text; }     // NothingMetered, Unreadable; the hint of NeedsAuth, CredentialExpired

    // http_<status>, not_a_usage_answer, no_limits_reported, rate_limited, usage_unavailable, authentication_required,
    // credential_access_denied, credential_expired, file_unreadable.
    QString code() const override;
    const char* what() const noexcept override;

    bool operator==(const UsageProviderError& other) const;

private:
    UsageProviderError(Kind kind, int status, double retryAfter, QString text)
        : m_kind(kind), m_status(status), m_retryAfter(retryAfter), m_text(std::move(text)) {}

    Kind m_kind;
    int m_status;
    double m_retryAfter;
    QString m_text;
};
