#include "settings/IntegrationsSection.h"

#include "core/Preferences.h"
#include "ledgerviews/HistoryStyle.h"
#include "platform/Launcher.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsSymbols.h"
#include "settings/SettingsText.h"
#include "ui/ProviderGlyphView.h"
#include "usage/ProviderKinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The banner names every tool a provider reads.
const QString kBannerLine = u("Tallyvane reads usage from tools already signed in on this computer \u2014 it never asks for "
                              "your password. Install and sign in to any of ")
    + providerToolNames() + u(", and its ring appears in the notch.");
const QString kKeyringLine = u("Logins kept in your keyring are read through the Secret Service: while the keyring is "
                               "locked, it asks you once to unlock it. Logins kept in files, such as Claude Code's, "
                               "are read without asking.");

// The orange banner that invites a first connection.
class ConnectBanner final : public QWidget {
public:
    ConnectBanner()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        layout->addSpacing(18);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(HistoryStyle::label(u("Connect an assistant to get started"),
                                             HistoryStyle::font(12, QFont::Medium), HistoryStyle::primary(), true));
        texts->addWidget(SettingsStyle::caption(kBannerLine));
        QLabel* always = SettingsStyle::caption(kKeyringLine);
        always->setContentsMargins(0, 2, 0, 0);
        texts->addWidget(always);
        layout->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = HistoryStyle::warning();
        fill.setAlphaF(0.09);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, fill);
        SettingsSymbols::paint(p, QStringLiteral("sparkles"), QRectF(12, 12, 18, 18), HistoryStyle::warning());
    }
};

} // namespace

QString AccountRow::Destination::title() const
{
    return QStringLiteral("Open ") + label;
}

QString AccountRow::Destination::help() const
{
    if (kind == Kind::App)
        return QStringLiteral("Opens ") + label + QStringLiteral(", which is where this account is signed in.");
    return QStringLiteral("Opens ") + label
        + QStringLiteral(" in your browser. That site has its own sign-in, separate from the credential read here.");
}

AccountRow::AccountRow(ProviderSummary provider, Preferences& preferences, const ProviderActions& actions,
                       platform::Launcher* launcher, QWidget* parent)
    : QWidget(parent), m_provider(std::move(provider)), m_preferences(preferences), m_actions(actions),
      m_launcher(launcher)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_glyph = new ProviderGlyphView(m_provider.glyph, 16);
    header->addWidget(m_glyph, 0, Qt::AlignVCenter);
    m_name = SettingsStyle::text(m_provider.name);
    header->addWidget(m_name, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(8);
    m_allow = SettingsStyle::button(u("Allow access\u2026"), true);
    m_allow->setToolTip(QStringLiteral("Asks your keyring for ") + m_provider.name
                        + QStringLiteral("'s saved login again. Unlock the keyring when it asks."));
    header->addWidget(m_allow, 0, Qt::AlignVCenter);
    m_open = SettingsStyle::button({}, true);
    header->addWidget(m_open, 0, Qt::AlignVCenter);
    m_switch = new SettingsSwitch(true);
    m_switch->setAccessibleName(m_provider.name);
    header->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* detail = new QVBoxLayout;
    detail->setContentsMargins(26, 0, 0, 0);
    detail->setSpacing(2);
    m_accountLine = new QWidget;
    auto* accountLine = new QHBoxLayout(m_accountLine);
    accountLine->setContentsMargins(0, 0, 0, 0);
    accountLine->setSpacing(8);
    m_detail = HistoryStyle::label({}, HistoryStyle::font(11), HistoryStyle::secondary(), true);
    accountLine->addWidget(m_detail, 1);
    m_switchAccount = SettingsStyle::linkButton(u("Switch\u2026"));
    accountLine->addWidget(m_switchAccount, 0, Qt::AlignVCenter);
    m_signIn = SettingsStyle::button({}, true);
    accountLine->addWidget(m_signIn, 0, Qt::AlignVCenter);
    detail->addWidget(m_accountLine);
    m_hint = HistoryStyle::label({}, HistoryStyle::font(11), HistoryStyle::tertiary(), true);
    detail->addWidget(m_hint);
    column->addLayout(detail);

    const QString id = m_provider.id;
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setReading(on); });
    connect(m_allow, &QPushButton::clicked, this, [this, id] {
        if (m_actions.retry)
            m_actions.retry(id);
    });
    connect(m_open, &QPushButton::clicked, this, [this] { openDestination(); });
    connect(m_switchAccount, &QPushButton::clicked, this, [this, id] {
        if (m_actions.switchAccount)
            m_actions.switchAccount(id);
    });
    connect(m_signIn, &QPushButton::clicked, this, [this, id] {
        if (m_actions.signIn)
            m_actions.signIn(id);
    });
    connect(&m_preferences, &Preferences::disconnectedProvidersChanged, this, [this] { render(); });
    render();
}

bool AccountRow::isReading() const
{
    return !m_preferences.disconnectedProviders().contains(m_provider.id);
}

void AccountRow::setReading(bool on)
{
    QSet<QString> ids = m_preferences.disconnectedProviders();
    if (on) {
        ids.remove(m_provider.id);
        m_preferences.setDisconnectedProviders(ids);
        m_preferences.persistDisconnectedProviders();
        if (m_actions.signIn)
            m_actions.signIn(m_provider.id);
    } else {
        if (m_actions.signOut)
            m_actions.signOut(m_provider.id);
        ids.insert(m_provider.id);
        m_preferences.setDisconnectedProviders(ids);
        m_preferences.persistDisconnectedProviders();
    }
}

std::optional<AccountRow::Destination> AccountRow::destination() const
{
    const SignInRoute& route = m_provider.signIn;
    if (route.kind == SignInRoute::Kind::OpenApp && m_launcher && m_launcher->hasApplication(route.bundleID))
        return Destination{Destination::Kind::App, route.bundleID, {}, route.name};
    // Only web pages: a manage address of another kind is never handed to the desktop.
    if (m_provider.account && m_provider.account->manageURL) {
        const QUrl& url = *m_provider.account->manageURL;
        const QString scheme = url.scheme().toLower();
        if (!url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            return Destination{Destination::Kind::Website, {}, url, url.host()};
    }
    return std::nullopt;
}

bool AccountRow::canStartSignIn() const
{
    const SignInRoute& route = m_provider.signIn;
    switch (route.kind) {
    case SignInRoute::Kind::Guidance:
        return false;
    case SignInRoute::Kind::OpenApp:
        return m_launcher && m_launcher->hasApplication(route.bundleID);
    default:
        return true;
    }
}

void AccountRow::openDestination()
{
    const std::optional<Destination> place = destination();
    if (!place || !m_launcher)
        return;
    if (place->kind == Destination::Kind::App)
        m_launcher->openApplication(place->appID);
    else
        m_launcher->openUrl(place->url);
}

void AccountRow::render()
{
    const bool on = isReading();
    const SignInRoute& route = m_provider.signIn;
    m_switch->setChecked(on);
    m_switch->setToolTip(on ? QString(QStringLiteral("Switch off to stop reading ") + m_provider.name
                                      + QStringLiteral(" and forget its readings. ") + route.signOutHint())
                            : QString(QStringLiteral("Switch on to sign in and read ") + m_provider.name
                                      + QStringLiteral(" again.")));
    QPalette glyphPalette = m_glyph->palette();
    glyphPalette.setColor(QPalette::WindowText, on ? HistoryStyle::primary() : HistoryStyle::tertiary());
    m_glyph->setPalette(glyphPalette);
    HistoryStyle::setLabelColour(m_name, on ? HistoryStyle::primary() : HistoryStyle::secondary());

    m_allow->setVisible(on && m_provider.wasRefusedAccess);
    const std::optional<Destination> place = on ? destination() : std::nullopt;
    m_open->setVisible(place.has_value());
    if (place) {
        m_open->setText(place->title());
        m_open->setToolTip(place->help());
    }

    m_switchAccount->setVisible(false);
    m_signIn->setVisible(false);
    m_hint->setVisible(false);
    m_detail->setTextInteractionFlags(Qt::NoTextInteraction);
    if (!on) {
        m_detail->setText(u("Signed out \u2014 nothing is read, and no readings are kept."));
        HistoryStyle::setLabelColour(m_detail, HistoryStyle::tertiary());
    } else if (m_provider.account) {
        m_detail->setText(m_provider.account->detailParts());
        m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        HistoryStyle::setLabelColour(m_detail, HistoryStyle::secondary());
        m_switchAccount->setVisible(canStartSignIn());
        m_switchAccount->setToolTip(route.switchAccountHint());
        m_hint->setText(route.switchAccountHint());
        m_hint->setVisible(true);
    } else if (m_provider.wasRefusedAccess) {
        m_detail->setText(QStringLiteral("Your keyring is not letting Tallyvane read ") + m_provider.name
                          + QString::fromUtf8("'s saved login. Choose Allow access\u2026 above, then unlock the "
                                              "keyring when it asks."));
        HistoryStyle::setLabelColour(m_detail, HistoryStyle::warning());
    } else {
        m_detail->setText(route.signInHint());
        HistoryStyle::setLabelColour(m_detail, HistoryStyle::warning());
        if (const std::optional<QString> title = route.actionTitle(); title && canStartSignIn()) {
            m_signIn->setText(*title);
            m_signIn->setVisible(true);
        }
    }
}

IntegrationsSection::IntegrationsSection(Preferences& preferences, ProviderActions actions,
                                         platform::Launcher* launcher, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_actions(std::move(actions)), m_launcher(launcher),
      m_banner(new ConnectBanner), m_section(new SettingsSection(QStringLiteral("Integrations")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_section->addRow(m_banner);
    m_banner->hide();
    layout->addWidget(m_section);
}

bool IntegrationsSection::showsConnectBanner() const
{
    return !m_accounts.isEmpty()
        && std::none_of(m_accounts.begin(), m_accounts.end(), [](const ProviderSummary& p) { return p.account.has_value(); });
}

void IntegrationsSection::setAccounts(const QList<ProviderSummary>& accounts)
{
    m_accounts = accounts;
    for (AccountRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const ProviderSummary& provider : accounts) {
        auto* row = new AccountRow(provider, m_preferences, m_actions, m_launcher);
        m_rows.append(row);
        m_section->addRow(row);
    }
    m_banner->setVisible(showsConnectBanner());
}

QWidget* makeSignInHelpSection()
{
    auto* section = new SettingsSection(QStringLiteral("How sign-in works"));
    auto* texts = new QWidget;
    auto* layout = new QVBoxLayout(texts);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(HistoryStyle::label(
        u("Tallyvane never signs in \u2014 each reading is borrowed from the tool that already holds the account. "
          "Signing out here stops the credential being read and forgets the numbers, but leaves you signed in to "
          "that tool."),
        HistoryStyle::font(12), HistoryStyle::secondary(), true));
    layout->addWidget(HistoryStyle::label(
        u("Your keyring asks to be unlocked only while it is locked, then every saved login in it can be read until "
          "it locks again. Signing in to a different account needs nothing here: the new login is read where the "
          "tool keeps it."),
        HistoryStyle::font(12), HistoryStyle::secondary(), true));
    layout->addWidget(HistoryStyle::label(kBannerLine, HistoryStyle::font(11), HistoryStyle::tertiary(), true));
    section->addRow(texts);
    return section;
}

#include "moc_IntegrationsSection.cpp"
