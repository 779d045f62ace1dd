#include "app/AppDelegate.h"

#include "app/WorkspaceWiring.h"
#include "core/Log.h"
#include "platform/TerminationRequests.h"
#include "providers/web/WebSessionProvider.h"

#include <QCoreApplication>

void AppDelegate::wireTermination()
{
    platform::TerminationRequests* requests = m_environment.services.termination.get();
    if (!requests)
        return;
    // Nobody is there to answer the quit question: quit at once. The event loop then ends
    // through the same stop as any quit, which writes the notes and the draft.
    connect(requests, &platform::TerminationRequests::terminateRequested, this, [] {
        qCInfo(Log::app, "asked to terminate");
        QCoreApplication::quit();
    });
    connect(requests, &platform::TerminationRequests::saveRequested, this, [this] {
        qCInfo(Log::app, "session ending: saving notes");
        flushNotes();
    });
}

void AppDelegate::flushNotes()
{
    if (m_workspace)
        m_workspace->flush();
}

void AppDelegate::startDiscovery()
{
    const QString name = QStringLiteral("TALLYVANE_DISCOVER");
    if (!m_environment.variables.contains(name))
        return;
    const QUrl url(m_environment.variables.value(name), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    const std::shared_ptr<WebSessionProvider> provider = discoveryTarget(m_webSessionProviders, url);
    if (!provider)
        return;
    [](std::shared_ptr<WebSessionProvider> target, QUrl address) -> QCoro::Task<> {
        const QStringList calls = co_await target->discoverCalls(address, kDiscoveryWait);
        qCNotice(Log::usage) << "discovered" << calls.size() << "network calls";
    }(provider, url);
}
