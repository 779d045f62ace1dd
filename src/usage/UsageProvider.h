#pragma once

// The protocol every usage provider implements, and the records the settings
// show beside a reading: the signed-in account, one settings row, and how a
// provider signs in.

#include "usage/UsageModel.h"
#include "usage/UsageProviderError.h"

#include <QCoroTask>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <optional>

// The account a provider is signed in with.
struct ProviderAccount {
    std::optional<QString> label;  // e.g. the account's e-mail address
    std::optional<QString> plan;   // as the provider names it
    QString source;                // where the sign-in was found
    std::optional<QUrl> manageURL;

    // "label · Plan · via source", the parts present joined by " · ".
    QString detailParts() const;
    bool operator==(const ProviderAccount& other) const = default;
};

// How a provider signs in.
struct SignInRoute {
    enum class Kind {
        Modal,       // a window of ours on the provider's site
        OpenApp,     // sign in inside the provider's own application
        Terminal,    // a command line run in a terminal window
        Background,  // a login process started without a window
        Guidance,    // nothing can be started from here; text says what to do
    };

    Kind kind = Kind::Guidance;
    QString name;                          // Modal, OpenApp, Terminal, Background
    QString bundleID;                      // OpenApp: the application id
    QString command;                       // Terminal: the shell command line
    QString executable;                    // Background: absolute path of the program
    QStringList arguments;                 // Background
    QMap<QString, QString> environment;    // Background: added for the process
    QString text;                          // Guidance

    static SignInRoute modal(const QString& name);
    static SignInRoute openApp(const QString& bundleID, const QString& name);
    static SignInRoute terminal(const QString& command, const QString& name);
    static SignInRoute background(const QString& executable, const QStringList& arguments,
                                  const QMap<QString, QString>& environment, const QString& name);
    static SignInRoute guidance(const QString& text);

    // The title of the button that starts the sign-in; none for guidance.
    std::optional<QString> actionTitle() const;
    QString signInHint() const;
    QString switchAccountHint() const;
    QString signOutHint() const;

    bool operator==(const SignInRoute& other) const = default;
};

// One provider as the settings list it.
struct ProviderSummary {
    QString id;
    QString name;
    ProviderGlyph glyph = ProviderGlyph::Claude;
    std::optional<ProviderAccount> account;
    SignInRoute signIn;
    bool wasRefusedAccess = false;

    bool operator==(const ProviderSummary& other) const = default;
};

// A usage provider. UsageStore calls every member on the main thread; fetch is
// awaited there, every due provider's started at once, so the fetches of different
// providers run side by side. The synchronous members must not block: they read
// immutable fields or the provider's own caches.
class UsageProvider {
public:
    virtual ~UsageProvider() = default;

    // Stable id: the key of the provider's reading, archive entry, back-off
    // date and connection state ("claude", "claude-work", "codex", "gemini", ...).
    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    virtual ProviderGlyph glyph() const = 0;

    // One reading. Throws UsageProviderError for the known failures, or any
    // other exception (network, decoding, cancellation).
    virtual QCoro::Task<ProviderSnapshot> fetch() = 0;

    // The signed-in account; none when unknown.
    virtual std::optional<ProviderAccount> account() = 0;
    // False while the provider is still looking for its account in the background (account()
    // then says none although one may exist). Default: true.
    virtual bool isAccountSettled() const { return true; }
    // The account once the provider has looked for it. Default: account() at once.
    virtual QCoro::Task<std::optional<ProviderAccount>> settledAccount();
    virtual SignInRoute signInRoute() const = 0;

    // Forget the sign-in this program itself holds for the provider. Default: nothing.
    virtual QCoro::Task<void> signOut();
    // Show the provider's own sign-in window (modal route). Default: nothing.
    virtual void presentSignIn() {}
    // Drop cached credentials so that the next fetch reads them afresh. Default: nothing.
    virtual void forgetCredentials() {}
};
