#pragma once

#include "usage/UsageProvider.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The account of a provider whose account comes from another tool's files. account() must
// not block the GUI thread, so each call hands back the last account read and starts a
// fresh read on the thread pool (one at a time); the result is kept for the next call.
// A provider also sets it from what a fetch has just read.
class CachedAccount {
public:
    using Reader = std::function<std::optional<ProviderAccount>()>;

    CachedAccount();
    ~CachedAccount();

    // The last account read; starts a new read with reader unless one runs.
    std::optional<ProviderAccount> get(Reader reader);
    void set(std::optional<ProviderAccount> account);
    bool isKnown() const { return m_known; }

private:
    std::optional<ProviderAccount> m_account;
    bool m_known = false;
    bool m_loading = false;
    std::unique_ptr<QObject> m_context; // receives the background result; gone with us
};
