#include "providers/CachedAccount.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

CachedAccount::CachedAccount() : m_context(std::make_unique<QObject>()) {}

CachedAccount::~CachedAccount() = default;

std::optional<ProviderAccount> CachedAccount::get(Reader reader)
{
    if (!m_loading) {
        m_loading = true;
        auto* watcher = new QFutureWatcher<std::optional<ProviderAccount>>(m_context.get());
        QObject::connect(watcher, &QFutureWatcherBase::finished, m_context.get(), [this, watcher] {
            m_loading = false;
            set(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run([reader = std::move(reader)]() -> std::optional<ProviderAccount> {
            try {
                return reader();
            } catch (...) {
                return std::nullopt;
            }
        }));
    }
    return m_account;
}

void CachedAccount::set(std::optional<ProviderAccount> account)
{
    m_account = std::move(account);
    m_known = true;
}
