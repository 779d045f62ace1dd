#include "settings/PreferenceSections.h"

#include "core/Preferences.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QStringList labelsOf(const QList<PickerChoice>& choices)
{
    QStringList labels;
    for (const PickerChoice& choice : choices)
        labels << choice.label;
    return labels;
}

int indexOf(const QList<PickerChoice>& choices, const QString& raw)
{
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).raw == raw)
            return i;
    }
    return -1;
}

QString captionOf(const QList<PickerChoice>& choices, const QString& raw)
{
    const int index = indexOf(choices, raw);
    return index < 0 ? QString() : choices.at(index).caption;
}

// A picker and its caption, stacked.
QWidget* pickerBlock(SettingsPicker* picker, QLabel* caption)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(picker);
    layout->addWidget(caption);
    return block;
}

QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

namespace PreferenceChoices {

const QList<PickerChoice>& visibility()
{
    static const QList<PickerChoice> choices{
        {QStringLiteral("alwaysShow"), QStringLiteral("Always show"), u("The notch stays open with every reading visible.")},
        {QStringLiteral("onHover"), QStringLiteral("Show on hover"), u("A small pill at the screen edge that opens when you reach it.")},
        {QStringLiteral("hidden"), QStringLiteral("Hide"), u("Nothing on screen. Open Tallyvane again from your applications menu, or run tallyvane again, to bring these settings back.")},
    };
    return choices;
}

const QList<PickerChoice>& edge()
{
    static const QList<PickerChoice> choices{
        {QStringLiteral("right"), QStringLiteral("Right"), u("Down the right-hand edge, clear of a panel on that side.")},
        {QStringLiteral("left"), QStringLiteral("Left"), u("Down the left-hand edge, clear of a panel on that side.")},
        {QStringLiteral("top"), QStringLiteral("Top"), u("A wide bar across the top, readings side by side, clear of a panel there.")},
        {QStringLiteral("bottom"), QStringLiteral("Bottom"), u("A wide bar along the bottom, resting on top of a panel there, readings side by side.")},
    };
    return choices;
}

const QList<PickerChoice>& appIcon()
{
    static const QList<PickerChoice> choices{
        {QStringLiteral("dock"), QStringLiteral("Taskbar"), u("Tallyvane's windows show in the taskbar like any app's, and there is no icon in the system tray.")},
        {QStringLiteral("menuBar"), QStringLiteral("System tray"), u("A small icon in the system tray instead, and nothing in the taskbar.")},
        {QStringLiteral("both"), QStringLiteral("Both"), u("The taskbar entry and the system tray icon, with your lifetime usage in its menu.")},
        {QStringLiteral("hidden"), QStringLiteral("Neither"), u("No icon anywhere. Open Tallyvane again from your applications menu, or run tallyvane again, to bring these settings back.")},
    };
    return choices;
}

const QList<PickerChoice>& sounds()
{
    static const QList<PickerChoice> choices{
        {QStringLiteral("none"), QStringLiteral("None"), {}}, {QStringLiteral("tink"), QStringLiteral("Tink"), {}},
        {QStringLiteral("pop"), QStringLiteral("Pop"), {}},   {QStringLiteral("bottle"), QStringLiteral("Bottle"), {}},
        {QStringLiteral("purr"), QStringLiteral("Purr"), {}}, {QStringLiteral("morse"), QStringLiteral("Morse"), {}},
    };
    return choices;
}

const QList<PickerChoice>& delivery()
{
    static const QList<PickerChoice> choices{
        {QStringLiteral("copy"), QStringLiteral("Copy and jump"), u("The notes go on the clipboard and the agent's window comes forward. You paste.")},
        {QStringLiteral("paste"), QStringLiteral("Paste into the chat"), u("The notes are pasted into the agent's chat box, for a last look before you press Return.")},
        {QStringLiteral("pasteAndSend"), QStringLiteral("Paste and send"), u("The notes are pasted and Return is pressed: the agent starts on them at once.")},
    };
    return choices;
}

QString deliveryCaption(const QString& raw)
{
    QString caption = captionOf(delivery(), raw);
    if (raw == QLatin1String("paste") || raw == QLatin1String("pasteAndSend"))
        caption += QStringLiteral(" Typing into another app needs access to the keyboard.");
    return caption;
}

} // namespace PreferenceChoices

AppearanceSection::AppearanceSection(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences),
      m_show(new SettingsPicker(QStringLiteral("Show"), labelsOf(PreferenceChoices::visibility()),
                                SettingsPicker::Style::Segmented)),
      m_edge(new SettingsPicker(QStringLiteral("Edge"), labelsOf(PreferenceChoices::edge()),
                                SettingsPicker::Style::Segmented)),
      m_icon(new SettingsPicker(QStringLiteral("App icon"), labelsOf(PreferenceChoices::appIcon()),
                                SettingsPicker::Style::Segmented)),
      m_showCaption(SettingsStyle::caption({})), m_edgeCaption(SettingsStyle::caption({})),
      m_iconCaption(SettingsStyle::caption({}))
{
    auto* section = new SettingsSection(QStringLiteral("Appearance"));
    section->addRow(pickerBlock(m_show, m_showCaption));
    section->addRow(pickerBlock(m_edge, m_edgeCaption));
    section->addRow(pickerBlock(m_icon, m_iconCaption));
    column(this)->addWidget(section);

    connect(m_show, &SettingsPicker::chosen, this,
            [this](int i) { m_preferences.setNotchVisibility(PreferenceChoices::visibility().at(i).raw); });
    connect(m_edge, &SettingsPicker::chosen, this,
            [this](int i) { m_preferences.setNotchEdge(PreferenceChoices::edge().at(i).raw); });
    connect(m_icon, &SettingsPicker::chosen, this, [this](int i) {
        if (const auto presence = AppPresence::fromRawValue(PreferenceChoices::appIcon().at(i).raw))
            m_preferences.setAppPresence(*presence);
    });
    connect(&preferences, &Preferences::notchVisibilityChanged, this, &AppearanceSection::render);
    connect(&preferences, &Preferences::notchEdgeChanged, this, &AppearanceSection::render);
    connect(&preferences, &Preferences::appPresenceChanged, this, &AppearanceSection::render);
    render();
}

void AppearanceSection::render()
{
    const QString visibility = m_preferences.notchVisibility();
    const QString edge = m_preferences.notchEdge();
    const QString icon = m_preferences.appPresence().rawValue();
    m_show->setCurrentIndex(indexOf(PreferenceChoices::visibility(), visibility));
    m_edge->setCurrentIndex(indexOf(PreferenceChoices::edge(), edge));
    m_icon->setCurrentIndex(indexOf(PreferenceChoices::appIcon(), icon));
    m_showCaption->setText(captionOf(PreferenceChoices::visibility(), visibility));
    m_edgeCaption->setText(captionOf(PreferenceChoices::edge(), edge));
    m_iconCaption->setText(captionOf(PreferenceChoices::appIcon(), icon));
}

AgentsSection::AgentsSection(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences),
      m_announce(new ToggleRow(QStringLiteral("Say when an agent finishes a turn"))),
      m_sound(new SettingsPicker(QStringLiteral("Sound"), labelsOf(PreferenceChoices::sounds()),
                                 SettingsPicker::Style::Menu))
{
    auto* section = new SettingsSection(QStringLiteral("Agents"));
    auto* announce = new QWidget;
    auto* layout = new QVBoxLayout(announce);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_announce);
    layout->addWidget(SettingsStyle::caption(u("The notch swells to say which conversation is done, or which one has "
                                               "stopped to ask you something.")));
    section->addRow(announce);
    section->addRow(m_sound);
    column(this)->addWidget(section);

    connect(m_announce, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setAnnouncesAgentTurns(on); });
    connect(m_sound, &SettingsPicker::chosen, this,
            [this](int i) { m_preferences.setAgentTurnSound(PreferenceChoices::sounds().at(i).raw); });
    connect(&preferences, &Preferences::announcesAgentTurnsChanged, this, &AgentsSection::render);
    connect(&preferences, &Preferences::agentTurnSoundChanged, this, &AgentsSection::render);
    render();
}

void AgentsSection::render()
{
    m_announce->setChecked(m_preferences.announcesAgentTurns());
    m_sound->setCurrentIndex(indexOf(PreferenceChoices::sounds(), m_preferences.agentTurnSound()));
    m_sound->setEnabled(m_preferences.announcesAgentTurns());
}

WorkspaceSection::WorkspaceSection(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences),
      m_enabled(new ToggleRow(QStringLiteral("Keep a workspace beside the notch"))),
      m_enabledCaption(SettingsStyle::caption({})),
      m_markDone(new ToggleRow(QStringLiteral("Mark notes as done when copied"))),
      m_delivery(new SettingsPicker(QStringLiteral("Send to an agent"), labelsOf(PreferenceChoices::delivery()),
                                    SettingsPicker::Style::Menu)),
      m_deliveryCaption(SettingsStyle::caption({}))
{
    auto* section = new SettingsSection(QStringLiteral("Workspace"));
    auto* enabled = new QWidget;
    auto* layout = new QVBoxLayout(enabled);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_enabled);
    layout->addWidget(m_enabledCaption);
    section->addRow(enabled);
    section->addRow(m_markDone);
    section->addRow(pickerBlock(m_delivery, m_deliveryCaption));
    column(this)->addWidget(section);

    connect(m_enabled, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setWorkspaceEnabled(on); });
    connect(m_markDone, &ToggleRow::toggled, this, [this](bool on) { m_preferences.setMarksDoneOnCopy(on); });
    connect(m_delivery, &SettingsPicker::chosen, this,
            [this](int i) { m_preferences.setSendDelivery(PreferenceChoices::delivery().at(i).raw); });
    connect(&preferences, &Preferences::workspaceEnabledChanged, this, &WorkspaceSection::render);
    connect(&preferences, &Preferences::marksDoneOnCopyChanged, this, &WorkspaceSection::render);
    connect(&preferences, &Preferences::sendDeliveryChanged, this, &WorkspaceSection::render);
    render();
}

void WorkspaceSection::render()
{
    const bool on = m_preferences.workspaceEnabled();
    m_enabled->setChecked(on);
    m_enabledCaption->setText(
        on ? u("Notes, captured selections and the next prompt to try, in a panel that grows out of the notch. Tap "
               "Right Shift twice, or choose Show Workspace from the notch's menu.")
           : u("A panel beside the notch for notes and the next prompt to try."));
    m_markDone->setChecked(m_preferences.marksDoneOnCopy());
    m_markDone->setVisible(on);
    m_delivery->parentWidget()->setVisible(on);
    m_delivery->setCurrentIndex(indexOf(PreferenceChoices::delivery(), m_preferences.sendDelivery()));
    m_deliveryCaption->setText(PreferenceChoices::deliveryCaption(m_preferences.sendDelivery()));
}

#include "moc_PreferenceSections.cpp"
