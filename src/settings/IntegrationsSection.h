#pragma once

// The integrations page: one row per usage provider with its switch, the
// account it reads and the one next step that fits its state, and the notes
// on how sign-in works.

#include "usage/UsageProvider.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class Preferences;
class QLabel;
class QPushButton;
class ToggleRow;
class SettingsSwitch;
class QVBoxLayout;
namespace platform {
class Launcher;
}

// The four provider operations of the settings, supplied by the app.
struct ProviderActions {
    std::function<QList<ProviderSummary>()> providers;
    std::function<void(const QString& id)> signOut;
    std::function<bool(const QString& id)> signIn;
    std::function<bool(const QString& id)> switchAccount;
    std::function<void(const QString& id)> retry;
};

class AccountRow final : public QWidget {
    Q_OBJECT
public:
    // Where the account is managed: the provider's own application or a web page.
    struct Destination {
        enum class Kind { App, Website };
        Kind kind = Kind::Website;
        QString appID;  // App
        QUrl url;       // Website
        QString label;  // the application's name or the page's host

        QString title() const;
        QString help() const;
    };

    AccountRow(ProviderSummary provider, Preferences& preferences, const ProviderActions& actions,
               platform::Launcher* launcher, QWidget* parent = nullptr);

    const ProviderSummary& provider() const { return m_provider; }
    bool isReading() const;
    // Switching on stores the set before signing in; switching off signs out first.
    void setReading(bool on);
    std::optional<Destination> destination() const;
    bool canStartSignIn() const;

    // The parts tests look at.
    SettingsSwitch* toggle() const { return m_switch; }
    QLabel* nameLabel() const { return m_name; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* switchButton() const { return m_switchAccount; }
    QPushButton* signInButton() const { return m_signIn; }
    QLabel* detailText() const { return m_detail; }
    QLabel* hintText() const { return m_hint; }

private:
    void render();
    void openDestination();

    ProviderSummary m_provider;
    Preferences& m_preferences;
    ProviderActions m_actions;
    platform::Launcher* m_launcher;
    class ProviderGlyphView* m_glyph = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_open = nullptr;
    SettingsSwitch* m_switch = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_switchAccount = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_accountLine = nullptr;
    QWidget* m_signInLine = nullptr;
};

// The "Integrations" section: the connect banner when nothing has an account, then the rows.
class IntegrationsSection final : public QWidget {
    Q_OBJECT
public:
    IntegrationsSection(Preferences& preferences, ProviderActions actions, platform::Launcher* launcher,
                        QWidget* parent = nullptr);

    // Shows this list of providers (the settings re-read it when they come forward).
    void setAccounts(const QList<ProviderSummary>& accounts);
    const QList<ProviderSummary>& accounts() const { return m_accounts; }
    bool showsConnectBanner() const;
    QWidget* banner() const { return m_banner; }
    QList<AccountRow*> rows() const { return m_rows; }

private:
    Preferences& m_preferences;
    ProviderActions m_actions;
    platform::Launcher* m_launcher;
    QList<ProviderSummary> m_accounts;
    QWidget* m_banner;
    class SettingsSection* m_section;
    QList<AccountRow*> m_rows;
};

// The "How sign-in works" section.
QWidget* makeSignInHelpSection();
