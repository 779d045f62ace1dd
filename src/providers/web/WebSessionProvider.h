#pragma once

#include "providers/web/WebPage.h"
#include "usage/UsageProvider.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QSettings;
namespace platform {
class TimerSource;
}

// One service whose usage only a browser signed in to its site can see.
struct WebSessionSite {
    QString id;            // names the signed-in flag and log lines
    QString displayName;
    ProviderGlyph glyph = ProviderGlyph::Third;
    QUrl origin;           // the page to load; its host (or a subdomain of it) counts as loaded
    QString script;        // body of an async page function answering JSON {"status": int, "body": string}
    std::function<QList<LimitWindow>(const QString& body)> parse;  // may throw
};

// Reads a site's usage by running the site's script in a hidden page signed in to it.
// The user signs in in a window of ours showing the same page. Lives on the GUI thread.
class WebSessionProvider final : public UsageProvider {
public:
    struct Services {
        web::WebPages& pages;
        QSettings& defaults;             // the signed-in flag, "<site id>.signedIn"
        platform::TimerSource& timers;   // the load checks and the discovery wait
    };

    static constexpr int kLoadChecks = 40;
    static constexpr std::chrono::milliseconds kLoadCheckInterval{250};
    static constexpr std::chrono::seconds kRequestTimeout{60};
    static constexpr QSize kPageSize{1100, 800};

    WebSessionProvider(WebSessionSite site, Services services);

    QString id() const override { return m_site.id; }
    QString displayName() const override { return m_site.displayName; }
    ProviderGlyph glyph() const override { return m_site.glyph; }
    const WebSessionSite& site() const { return m_site; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override { return std::nullopt; }
    SignInRoute signInRoute() const override { return SignInRoute::modal(m_site.displayName); }
    QCoro::Task<void> signOut() override;
    void presentSignIn() override;

    // The page, made once; none without a web engine.
    std::shared_ptr<web::WebPage> makeWebView();
    // Returns once the page shows the site; throws badResponse(0) after about ten seconds.
    QCoro::Task<void> ensureLoaded();
    // The addresses a page at url asked for within waitSeconds, without scripts, styles, fonts
    // or inline data, each once, sorted.
    QCoro::Task<QStringList> discoverCalls(QUrl url, std::chrono::seconds wait);

    bool isSignedIn() const;
    bool isLoaded() const { return m_isLoaded; }
    bool hasWebView() const { return m_webView != nullptr; }
    bool hasSignInWindow() const { return m_signInWindow != nullptr; }

    // Records every fetch and XMLHttpRequest address of a page in window.__notchCalls.
    static const QString kRecordingScript;

private:
    QString signedInKey() const;
    void setSignedIn(bool on);

    WebSessionSite m_site;
    Services m_services;
    std::shared_ptr<web::WebPage> m_webView;
    std::unique_ptr<web::WebWindow> m_signInWindow;
    bool m_isLoaded = false;
};

// Whether host is domain itself or one of its subdomains ("a.example.com" for "example.com",
// never "badexample.com"). Both compared without regard to case.
bool isHostWithin(const QString& host, const QString& domain);

// The configured sites: none.
QList<WebSessionSite> webSessionSites();

// One provider per site, in site order.
std::vector<std::shared_ptr<WebSessionProvider>> makeWebSessionProviders(const QList<WebSessionSite>& sites,
                                                                         const WebSessionProvider::Services& services);

// The provider whose site a discovery address belongs to: the first whose origin's host is
// the address's host or a domain above it, else the first of the list; none when empty.
std::shared_ptr<WebSessionProvider> discoveryTarget(const std::vector<std::shared_ptr<WebSessionProvider>>& providers,
                                                    const QUrl& url);
