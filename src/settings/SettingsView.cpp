#include "settings/SettingsView.h"

#include "ui/PlainText.h"
#include "ui/Palette.h"
#include "core/Preferences.h"
#include "ledger/LedgerStore.h"
#include "ledgerviews/HistoryForm.h"
#include "ledgerviews/HistoryStyle.h"
#include "ledgerviews/UsageHistorySection.h"
#include "platform/Launcher.h"
#include "settings/GeneralSection.h"
#include "settings/PreferenceSections.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsHeader.h"
#include "settings/Updater.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kOneFormMaxWidth = 720;

HistoryFormColumn* form(QWidget* section)
{
    auto* column = new HistoryFormColumn;
    column->addSection(section);
    // Not a stop of its own for Tab, where nothing would show the focus: Tab goes on to its
    // controls, and the column scrolls to the one that takes it.
    column->setFocusPolicy(Qt::NoFocus);
    return column;
}

// Two forms side by side, inset 8 on the leading and trailing edges.
QWidget* twoColumns(QWidget* left, QWidget* right)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return page;
}

// One form at most 720 wide, centred in the page.
QWidget* oneForm(QWidget* section)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HistoryFormColumn* column = form(section);
    column->setMaximumWidth(kOneFormMaxWidth);
    layout->addStretch(0);
    layout->addWidget(column, 1);
    layout->addStretch(0);
    layout->setAlignment(column, Qt::AlignHCenter);
    return page;
}

} // namespace

SettingsView::SettingsView(Preferences& preferences, ProviderActions actions, Updater& updater,
                           SettingsServices services, SettingsNavigation& navigation, bool drawsMenu, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_actions(std::move(actions)), m_updater(updater),
      m_services(std::move(services)), m_navigation(navigation), m_pages(new QStackedWidget)
{
    setMinimumSize(kMinimumSize);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (drawsMenu) {
        m_tabBar = new SettingsTabBar(navigation, m_services.usage, m_services.clock);
        layout->addWidget(m_tabBar);
    }
    layout->addWidget(m_pages, 1);

    connect(&navigation, &SettingsNavigation::tabChanged, this, [this](SettingsTab tab) {
        if (isVisible())
            showTab(tab);
    });
    // Coming back to the app after signing in elsewhere or granting a permission shows the new state.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window)
            refresh();
    });
    if (m_services.ledger) {
        connect(m_services.ledger, &LedgerStore::focusedDayChanged, this, [this] {
            if (m_services.ledger && m_services.ledger->focusedDay().isValid())
                m_navigation.setTab(SettingsTab::Usage);
        });
    }
    // The shortcuts page lists the features that are switched on.
    for (auto signal : {&Preferences::workspaceEnabledChanged, &Preferences::captureEnabledChanged,
                        &Preferences::spacesEnabledChanged})
        connect(&preferences, signal, this, &SettingsView::rebuildShortcutsPage);
}

void SettingsView::showEvent(QShowEvent* event)
{
    reloadAccounts();
    showTab(m_navigation.tab());
    QWidget::showEvent(event);
}

void SettingsView::reloadAccounts()
{
    m_accounts = m_actions.providers ? m_actions.providers() : QList<ProviderSummary>{};
    if (m_integrations)
        m_integrations->setAccounts(m_accounts);
}

void SettingsView::refresh()
{
    reloadAccounts();
    m_preferences.refreshLaunchAtLogin();
    if (m_services.refreshPermission)
        m_services.refreshPermission();
}

QList<input::ShortcutFeature> SettingsView::shortcutFeatures() const
{
    QList<input::ShortcutFeature> features;
    if (m_preferences.workspaceEnabled())
        features << input::ShortcutFeature::workspace;
    if (m_preferences.captureEnabled())
        features << input::ShortcutFeature::capture;
    if (m_preferences.spacesEnabled())
        features << input::ShortcutFeature::spaces;
    return features;
}

QWidget* SettingsView::page(SettingsTab tab)
{
    if (QWidget* built = m_built.value(tab))
        return built;
    QWidget* made = buildPage(tab);
    m_built.insert(tab, made);
    m_pages->addWidget(made);
    return made;
}

QWidget* SettingsView::currentPage() const
{
    return m_pages->currentWidget();
}

void SettingsView::showTab(SettingsTab tab)
{
    m_pages->setCurrentWidget(page(tab));
}

QWidget* SettingsView::notice(const QString& title, const QString& text)
{
    auto* section = new SettingsSection(title);
    section->addRow(HistoryStyle::label(text, HistoryStyle::body(), HistoryStyle::secondary(), true));
    return oneForm(section);
}

QWidget* SettingsView::buildPage(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::Usage:
        return buildUsagePage();
    case SettingsTab::Integrations: {
        m_integrations = new IntegrationsSection(m_preferences, m_actions, m_services.launcher);
        m_integrations->setAccounts(m_accounts);
        return twoColumns(form(m_integrations), form(makeSignInHelpSection()));
    }
    case SettingsTab::Appearance:
        m_appearance = new AppearanceSection(m_preferences);
        m_agents = new AgentsSection(m_preferences);
        return twoColumns(form(m_appearance), form(m_agents));
    case SettingsTab::Workspace: {
        m_workspace = new WorkspaceSection(m_preferences);
        QWidget* capture = m_services.captureSection ? m_services.captureSection() : nullptr;
        if (!capture) {
            auto* section = new SettingsSection(QStringLiteral("Capture"));
            section->addRow(HistoryStyle::label(QStringLiteral("Capture isn't available in this build."),
                                                HistoryStyle::body(), HistoryStyle::secondary(), true));
            capture = section;
        }
        return twoColumns(form(m_workspace), form(capture));
    }
    case SettingsTab::Spaces:
        if (QWidget* spaces = m_services.spacesSection ? m_services.spacesSection() : nullptr)
            return oneForm(spaces);
        return notice(QStringLiteral("Spaces"), QStringLiteral("Space switching isn't available in this build."));
    case SettingsTab::Shortcuts:
        return buildShortcutsPage();
    case SettingsTab::General: {
        GeneralSection::Actions actions;
        actions.restoreShortcuts = m_services.restoreShortcuts;
        const QString folder = m_services.dataFolder;
        platform::Launcher* launcher = m_services.launcher;
        actions.openDataFolder = [folder, launcher] {
            if (launcher && !folder.isEmpty())
                launcher->openUrl(QUrl::fromLocalFile(folder));
        };
        m_general = new GeneralSection(m_preferences, m_updater, std::move(actions));
        // The folder by its real path.
        m_general->dataFolderButton()->setToolTip(PlainText::toolTip(folder));
        const QString notices = m_services.noticesFile;
        m_about = new AboutSection(appVersion(), [notices, launcher] {
            // A build without the notices file leaves the button without effect.
            if (launcher && !notices.isEmpty() && QFileInfo(notices).isFile())
                launcher->openUrl(QUrl::fromLocalFile(notices));
        });
        return twoColumns(form(m_general), form(m_about));
    }
    }
    return new QWidget;
}

QWidget* SettingsView::buildUsagePage()
{
    if (!m_services.ledger || !m_services.clock)
        return notice(QStringLiteral("Usage"), QStringLiteral("Usage history isn't available."));
    ProviderNames names;
    for (const ProviderSummary& account : std::as_const(m_accounts))
        names.insert(account.id, ProviderName{account.name, account.glyph});
    UsageHistorySection::Environment environment;
    environment.clock = m_services.clock;
    platform::Launcher* launcher = m_services.launcher;
    environment.openUrl = [launcher](const QUrl& url) {
        if (launcher)
            launcher->openUrl(url);
    };
    auto* activity = new UsageHistorySection(*m_services.ledger, names, UsageHistorySection::Part::Activity,
                                             environment);
    auto* breakdown = new UsageHistorySection(*m_services.ledger, names, UsageHistorySection::Part::Breakdown,
                                              environment);
    HistoryFormColumn* left = form(activity);
    HistoryFormColumn* right = form(breakdown);
    left->setMinimumWidth(560);
    right->setMinimumWidth(320);
    right->setMaximumWidth(420);
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return page;
}

QWidget* SettingsView::buildShortcutsPage()
{
    if (!m_services.shortcutsSection)
        return notice(QStringLiteral("Shortcuts"), QStringLiteral("Shortcuts aren't available in this build."));
    return oneForm(m_services.shortcutsSection(shortcutFeatures()));
}

void SettingsView::rebuildShortcutsPage()
{
    QWidget* old = m_built.take(SettingsTab::Shortcuts);
    if (!old)
        return;
    const bool showing = m_pages->currentWidget() == old;
    QWidget* fresh = buildShortcutsPage();
    m_built.insert(SettingsTab::Shortcuts, fresh);
    m_pages->addWidget(fresh);
    if (showing)
        m_pages->setCurrentWidget(fresh);
    m_pages->removeWidget(old);
    old->deleteLater();
}

#include "moc_SettingsView.cpp"
