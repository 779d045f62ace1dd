#include "settings/GeneralSection.h"

#include "core/Preferences.h"
#include "core/UserDefaults.h"
#include "ledgerviews/HistoryStyle.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsText.h"
#include "settings/Updater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* stacked(std::initializer_list<QWidget*> parts)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget* part : parts) {
        // Buttons keep their own width; texts take the row's width and wrap in it.
        if (qobject_cast<QLabel*>(part))
            layout->addWidget(part);
        else
            layout->addWidget(part, 0, Qt::AlignLeft);
    }
    return block;
}

} // namespace

GeneralSection::GeneralSection(Preferences& preferences, Updater& updater, Actions actions, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_updater(updater), m_actions(std::move(actions)),
      m_restore(SettingsStyle::button(QStringLiteral("Restore Settings and Shortcuts"))),
      m_dataFolder(SettingsStyle::button(QStringLiteral("Open Local Data Folder"))),
      m_login(new ToggleRow(QStringLiteral("Open Tallyvane at login"))), m_loginProblem(SettingsStyle::caption({})),
      m_storeProblem(SettingsStyle::text({}, true)),
      m_updates(new ToggleRow(QStringLiteral("Install updates automatically"))),
      m_updatesCaption(SettingsStyle::caption({})), m_checkNow(SettingsStyle::button(QStringLiteral("Check now"), true)),
      m_outcome(HistoryStyle::label({}, HistoryStyle::font(11), HistoryStyle::secondary(), true))
{
    auto* section = new SettingsSection(QStringLiteral("General"));
    m_storeProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel* restoreCaption = SettingsStyle::caption(
        u("Restores appearance and interaction settings. Keeps your notes, files, usage history, connections and "
          "login-item choice."));
    section->addRow(stacked({m_storeProblem, m_restore, restoreCaption}));
    section->addRow(stacked({m_dataFolder}));

    auto* login = new QWidget;
    auto* loginLayout = new QVBoxLayout(login);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(4);
    loginLayout->addWidget(m_login);
    loginLayout->addWidget(m_loginProblem);
    section->addRow(login);

    auto* updates = new QWidget;
    auto* updatesLayout = new QVBoxLayout(updates);
    updatesLayout->setContentsMargins(0, 0, 0, 0);
    updatesLayout->setSpacing(4);
    updatesLayout->addWidget(m_updates);
    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(10);
    checkRow->addWidget(m_updatesCaption, 1, Qt::AlignVCenter);
    checkRow->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    updatesLayout->addLayout(checkRow);
    updatesLayout->addWidget(m_outcome);
    section->addRow(updates);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    connect(m_restore, &QPushButton::clicked, this, &GeneralSection::restoreDefaults);
    connect(m_dataFolder, &QPushButton::clicked, this, [this] {
        if (m_actions.openDataFolder)
            m_actions.openDataFolder();
    });
    connect(m_login, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setLaunchAtLogin(on); });
    connect(m_updates, &ToggleRow::toggled, this, [this](bool on) {
        m_updater.setAutomaticallyUpdates(on);
        render();
    });
    connect(m_checkNow, &QPushButton::clicked, &m_updater, &Updater::checkNow);
    connect(&preferences, &Preferences::launchAtLoginChanged, this, &GeneralSection::render);
    connect(&preferences, &Preferences::launchAtLoginProblemChanged, this, &GeneralSection::render);
    connect(&preferences, &Preferences::storeProblemChanged, this, &GeneralSection::render);
    connect(&updater, &Updater::outcomeChanged, this, &GeneralSection::render);
    render();
}

void GeneralSection::restoreDefaults()
{
    m_preferences.resetToDefaults();
    if (m_actions.restoreShortcuts)
        m_actions.restoreShortcuts();
}

void GeneralSection::render()
{
    const QString storeProblem = userDefaultsProblem(m_preferences.defaults());
    m_storeProblem->setText(storeProblem);
    m_storeProblem->setVisible(!storeProblem.isEmpty());
    m_login->setChecked(m_preferences.launchAtLogin());
    const std::optional<QString> problem = m_preferences.launchAtLoginProblem();
    m_loginProblem->setText(problem.value_or(QString()));
    m_loginProblem->setVisible(problem.has_value());

    const bool available = m_updater.isAvailable();
    m_updates->setChecked(m_updater.automaticallyUpdates());
    m_updates->toggle()->setEnabled(available);
    m_updatesCaption->setText(available ? QStringLiteral("Updates apply next time Tallyvane starts.")
                                        : QStringLiteral("Automatic updates are currently unavailable."));
    m_checkNow->setEnabled(available);

    const Updater::Outcome& outcome = m_updater.outcome();
    const std::optional<QString> message = outcome.message();
    m_outcome->setText(message.value_or(QString()));
    m_outcome->setVisible(message.has_value());
    HistoryStyle::setLabelColour(m_outcome, outcome.kind == Updater::Outcome::Kind::Unreachable
                                                ? HistoryStyle::warning()
                                                : HistoryStyle::secondary());
}

AboutSection::AboutSection(const QString& version, std::function<void()> openNotices, QWidget* parent)
    : QWidget(parent), m_version(SettingsStyle::text(version)),
      m_notices(SettingsStyle::button(QStringLiteral("Third-Party Notices")))
{
    auto* section = new SettingsSection(QStringLiteral("About"));
    auto* versionRow = new QWidget;
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(SettingsStyle::text(QStringLiteral("Version")));
    versionLayout->addStretch(1);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    HistoryStyle::setLabelColour(m_version, HistoryStyle::secondary());
    versionLayout->addWidget(m_version);
    section->addRow(versionRow);
    section->addRow(stacked({m_notices}));
    section->addRow(SettingsStyle::caption(
        u("Tallyvane reads usage from the tools already on this computer. Nothing it counts leaves this computer.")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    connect(m_notices, &QPushButton::clicked, this, [openNotices = std::move(openNotices)] {
        if (openNotices)
            openNotices();
    });
}

#include "moc_GeneralSection.cpp"
