#include "providers/web/WebSessionProvider.h"

#include "providers/AnswerFailure.h"
#include "core/Log.h"
#include "core/PreferenceTable.h"
#include "platform/Timers.h"
#include "providers/Reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace {

// Suspends the awaiting coroutine until a timer of the injected source fires.
class Delay {
public:
    Delay(platform::TimerSource& timers, std::chrono::milliseconds delay) : m_timers(timers), m_delay(delay) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_timer = m_timers.singleShot(m_delay, [waiting] { waiting.resume(); });
    }
    void await_resume() noexcept {}

private:
    platform::TimerSource& m_timers;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<platform::TimerHandle> m_timer;
};

struct ScriptAnswer {
    int status = 0;
    QString body;
};

// {"status": <integer>, "body": <string>} as JSON text; none for anything else.
std::optional<ScriptAnswer> readAnswer(const QVariant& result)
{
    if (result.typeId() != QMetaType::QString)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(result.toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue status = object.value(QStringLiteral("status"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    if (!status.isDouble() || !body.isString())
        return std::nullopt;
    const double number = status.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 1e9)
        return std::nullopt;
    return ScriptAnswer{static_cast<int>(number), body.toString()};
}

bool isNoise(const QString& address)
{
    return address.endsWith(QLatin1String(".js")) || address.endsWith(QLatin1String(".css"))
        || address.endsWith(QLatin1String(".woff2")) || address.contains(QLatin1String("/_next/static/"))
        || address.contains(QLatin1String("data:"));
}

} // namespace

const QString WebSessionProvider::kRecordingScript = QStringLiteral(R"JS((function () {
  window.__notchCalls = [];
  var record = function (address) {
    try { window.__notchCalls.push(String(address)); } catch (e) {}
  };
  var originalFetch = window.fetch;
  if (originalFetch) {
    window.fetch = function () {
      try {
        var first = arguments[0];
        record(first && first.url ? first.url : first);
      } catch (e) {}
      return originalFetch.apply(this, arguments);
    };
  }
  var originalOpen = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function () {
    try { record(arguments[1]); } catch (e) {}
    return originalOpen.apply(this, arguments);
  };
})();)JS");

bool isHostWithin(const QString& host, const QString& domain)
{
    if (host.isEmpty() || domain.isEmpty())
        return false;
    const QString h = host.toLower();
    const QString d = domain.toLower();
    return h == d || h.endsWith(QLatin1Char('.') + d);
}

WebSessionProvider::WebSessionProvider(WebSessionSite site, Services services)
    : m_site(std::move(site)), m_services(services)
{
}

QString WebSessionProvider::signedInKey() const
{
    return PreferenceTable::instanceKey(PreferenceKey::WebSessionSignedIn, m_site.id);
}

bool WebSessionProvider::isSignedIn() const
{
    return PreferenceTable::read(m_services.defaults, PreferenceKey::WebSessionSignedIn, signedInKey()).toBool();
}

void WebSessionProvider::setSignedIn(bool on)
{
    PreferenceTable::write(m_services.defaults, PreferenceKey::WebSessionSignedIn, on, signedInKey());
}

std::shared_ptr<web::WebPage> WebSessionProvider::makeWebView()
{
    if (!m_webView)
        m_webView = m_services.pages.makePage(kRecordingScript, kPageSize);
    return m_webView;
}

void WebSessionProvider::presentSignIn()
{
    const std::shared_ptr<web::WebPage> page = makeWebView();
    if (!page) {
        qCWarning(Log::usage, "%s sign-in window unavailable: no web engine", qUtf8Printable(m_site.id));
        return;
    }
    if (m_signInWindow) {
        m_signInWindow->bringToFront();
        return;
    }
    m_signInWindow = m_services.pages.makeWindow(page, QStringLiteral("Sign in to ") + m_site.displayName, kPageSize);
    if (!m_signInWindow)
        return;
    m_signInWindow->bringToFront();
    page->load(m_site.origin, kRequestTimeout);
    m_isLoaded = true;
    setSignedIn(true);
}

QCoro::Task<void> WebSessionProvider::ensureLoaded()
{
    const std::shared_ptr<web::WebPage> page = makeWebView();
    if (!page)
        throw UsageProviderError::needsAuth();
    if (m_isLoaded && !page->url().isEmpty())
        co_return;
    page->load(m_site.origin, kRequestTimeout);
    const QString originHost = m_site.origin.host();
    for (int check = 0; check < kLoadChecks; ++check) {
        co_await Delay(m_services.timers, kLoadCheckInterval);
        // Only the site's own host or a subdomain of it counts: a page redirected to
        // "<site>.attacker.example" must not receive the site's script.
        if (isHostWithin(page->url().host(), originHost) && !page->isLoading()) {
            m_isLoaded = true;
            co_return;
        }
    }
    qCWarning(Log::usage, "%s page never reached a same-origin state", qUtf8Printable(m_site.id));
    throw UsageProviderError::badResponse(0);
}

QCoro::Task<ProviderSnapshot> WebSessionProvider::fetch()
{
    if (!isSignedIn())
        throw UsageProviderError::needsAuth();
    co_await ensureLoaded();
    const std::shared_ptr<web::WebPage> page = m_webView;
    if (!page)
        throw UsageProviderError::needsAuth();

    QVariant result;
    bool ran = true;
    try {
        result = co_await page->runAsyncFunction(m_site.script);
    } catch (...) {
        ran = false;
    }
    if (!ran) {
        qCWarning(Log::usage, "%s fetch script failed", qUtf8Printable(m_site.id));
        throw UsageProviderError::badResponse(0);
    }
    const std::optional<ScriptAnswer> answer = readAnswer(result);
    if (!answer) {
        qCWarning(Log::usage, "%s response unreadable", qUtf8Printable(m_site.id));
        throw UsageProviderError::badResponse(0);
    }
    if (answer->status < 200 || answer->status > 299)
        throw AnswerFailure::of(answer->status);

    qCDebug(Log::usage, "web usage response status %d", answer->status);
    co_return goodReading(*this, m_site.parse ? m_site.parse(answer->body) : QList<LimitWindow>{}, std::nullopt);
}

QCoro::Task<void> WebSessionProvider::signOut()
{
    setSignedIn(false);
    m_isLoaded = false;
    const QString host = m_site.origin.host();
    if (host.isEmpty())
        co_return;
    const QList<web::WebDataRecord> records = co_await m_services.pages.dataRecords();
    QList<web::WebDataRecord> mine;
    // The site's own domain and every domain above it; never another site's.
    std::copy_if(records.begin(), records.end(), std::back_inserter(mine),
                 [&](const web::WebDataRecord& record) { return isHostWithin(host, record.displayName); });
    co_await m_services.pages.removeData(mine);
    m_webView.reset();
}

QCoro::Task<QStringList> WebSessionProvider::discoverCalls(QUrl url, std::chrono::seconds wait)
{
    const std::shared_ptr<web::WebPage> page = makeWebView();
    if (!page)
        co_return QStringList{};
    page->load(url, kRequestTimeout);
    co_await Delay(m_services.timers, wait);
    m_isLoaded = false;

    QVariant result;
    try {
        result = co_await page->runAsyncFunction(QStringLiteral("return JSON.stringify(window.__notchCalls || []);"));
    } catch (...) {
        co_return QStringList{};
    }
    if (result.typeId() != QMetaType::QString)
        co_return QStringList{};
    const QJsonDocument document = QJsonDocument::fromJson(result.toString().toUtf8());
    if (!document.isArray())
        co_return QStringList{};
    QStringList calls;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            co_return QStringList{};
        if (!isNoise(value.toString()))
            calls.append(value.toString());
    }
    calls.removeDuplicates();
    std::sort(calls.begin(), calls.end());
    co_return calls;
}

QList<WebSessionSite> webSessionSites()
{
    return {};
}

std::vector<std::shared_ptr<WebSessionProvider>> makeWebSessionProviders(const QList<WebSessionSite>& sites,
                                                                         const WebSessionProvider::Services& services)
{
    std::vector<std::shared_ptr<WebSessionProvider>> providers;
    for (const WebSessionSite& site : sites)
        providers.push_back(std::make_shared<WebSessionProvider>(site, services));
    return providers;
}

std::shared_ptr<WebSessionProvider> discoveryTarget(const std::vector<std::shared_ptr<WebSessionProvider>>& providers,
                                                    const QUrl& url)
{
    if (providers.empty())
        return nullptr;
    const QString host = url.host();
    for (const auto& provider : providers) {
        if (isHostWithin(host, provider->site().origin.host()))
            return provider;
    }
    return providers.front();
}
