#pragma once

// The small slice of a web engine a web-session provider uses: one page with a script
// injected at document start in every frame, scripts run in the page's own world, a window
// that shows the page for signing in, and the website data of the engine's default,
// persistent store (cookies and storage that outlive the program).

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <memory>

namespace web {

// One page, never placed in a window until a sign-in window shows it.
class WebPage {
public:
    virtual ~WebPage() = default;

    // Starts loading url (default cache policy) and gives up after timeout.
    virtual void load(const QUrl& url, std::chrono::seconds timeout) = 0;
    // The address the page shows now; empty before anything was loaded.
    virtual QUrl url() const = 0;
    virtual bool isLoading() const = 0;
    // Runs body as an asynchronous function with no arguments in the page's own script
    // world and answers what it returned. Throws when the script throws or cannot run.
    virtual QCoro::Task<QVariant> runAsyncFunction(const QString& body) = 0;
};

// A window of this program showing a page; closing it only hides it.
class WebWindow {
public:
    virtual ~WebWindow() = default;
    // Brings the window to the front as the key window and activates the application.
    virtual void bringToFront() = 0;
};

// Website data kept for one domain.
struct WebDataRecord {
    QString displayName;  // the domain, e.g. "example.com"
    bool operator==(const WebDataRecord& other) const = default;
};

// The web engine. Every member runs on the GUI thread.
class WebPages {
public:
    virtual ~WebPages() = default;

    // A page on the default, persistent store whose frames all run startScript at document
    // start; none when no web engine is available.
    virtual std::shared_ptr<WebPage> makePage(const QString& startScript, QSize size) = 0;
    // A titled, closable, resizable window of contentSize showing page, centred on the screen.
    virtual std::unique_ptr<WebWindow> makeWindow(std::shared_ptr<WebPage> page, const QString& title,
                                                  QSize contentSize) = 0;
    // The data records of every website data type in the default store.
    virtual QCoro::Task<QList<WebDataRecord>> dataRecords() = 0;
    // Removes every data type of the given records from the default store.
    virtual QCoro::Task<void> removeData(QList<WebDataRecord> records) = 0;
};

// The Linux desktop build links no web engine: no page can be made and no website data
// exists. No site is configured, so nothing reaches it.
class UnavailableWebPages final : public WebPages {
public:
    std::shared_ptr<WebPage> makePage(const QString&, QSize) override { return nullptr; }
    std::unique_ptr<WebWindow> makeWindow(std::shared_ptr<WebPage>, const QString&, QSize) override { return nullptr; }
    QCoro::Task<QList<WebDataRecord>> dataRecords() override { co_return QList<WebDataRecord>{}; }
    QCoro::Task<void> removeData(QList<WebDataRecord>) override { co_return; }
};

} // namespace web
