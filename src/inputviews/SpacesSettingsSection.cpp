#include "inputviews/SpacesSettingsSection.h"

#include "ui/ChoiceFocus.h"
#include "ui/PlainText.h"
#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/AccessibilityPermissionRow.h"
#include "input/SpacesCoordinator.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace input {

namespace {

// A caption: smaller, in the palette's secondary text colour, wrapping.
QLabel* spacesCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    PlainText::keepPlain(*label);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

const char* speedLabel(SpacesSpeed speed)
{
    switch (speed) {
    case SpacesSpeed::normal:
        return "Normal";
    case SpacesSpeed::fast:
        return "Fast";
    case SpacesSpeed::faster:
        return "Faster";
    case SpacesSpeed::fastest:
        return "Fastest";
    case SpacesSpeed::instant:
        return "Instant";
    }
    return "Instant";
}

} // namespace

SpacesSettingsSection::SpacesSettingsSection(Preferences& preferences, AccessibilityPermission& permission,
                                             SpacesCoordinator& spaces, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_permission(permission), m_spaces(spaces)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Spaces"), this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);

    m_enabled = new QCheckBox(QStringLiteral("Switch Spaces instantly"), this);
    layout->addWidget(m_enabled);
    m_caption = spacesCaption(QString(), this);
    layout->addWidget(m_caption);

    m_options = new QWidget(this);
    auto* options = new QVBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    m_accessRow = new AccessibilityPermissionRow(
        QStringLiteral("Switching Spaces needs access to the keyboard."),
        QStringLiteral("The Space keys and the key taps go through it. Tallyvane uses it for nothing else; the "
                       "readings in the notch never needed it and still do not."),
        m_permission, m_options);
    options->addWidget(m_accessRow);
    m_status = spacesCaption(QString(), m_options);
    options->addWidget(m_status);

    m_announce = new QCheckBox(QStringLiteral("Show the Space in the notch when it changes"), m_options);
    options->addWidget(m_announce);

    m_swipe = new QCheckBox(QStringLiteral("Make the touchpad swipe instant too"), m_options);
    options->addWidget(m_swipe);
    options->addWidget(spacesCaption(QStringLiteral("Replaces the three-finger swipe's sliding animation with the same "
                                              "instant switch. Off, the swipe is left exactly as your desktop does it."),
                               m_options));

    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Speed"), m_options));
    m_speeds = new QButtonGroup(this);
    m_speeds->setExclusive(true);
    for (const SpacesSpeed speed : kAllSpacesSpeeds) {
        auto* choice = new QPushButton(QString::fromLatin1(speedLabel(speed)), m_options);
        choice->setCheckable(true);
        m_speeds->addButton(choice, int(speed));
        speedRow->addWidget(choice);
    }
    speedRow->addStretch();
    ChoiceFocus::tabToChosen(*m_speeds);
    options->addLayout(speedRow);
    options->addWidget(spacesCaption(QStringLiteral("On this desktop the window manager changes Space at once, so "
                                              "every speed switches instantly; the choice is kept but changes "
                                              "nothing here."),
                               m_options));

    m_missionControl = new QCheckBox(QStringLiteral("Leave the desktop overview alone"), m_options);
    options->addWidget(m_missionControl);
    options->addWidget(spacesCaption(QStringLiteral("Meant to notice when the desktop's overview of windows is open "
                                              "so a swipe inside it keeps its usual meaning. This desktop does not "
                                              "say when its overview is open, so the setting changes nothing here."),
                               m_options));

    m_menuBarNumber = new QCheckBox(QStringLiteral("Show the Space number in the system tray"), m_options);
    options->addWidget(m_menuBarNumber);
    m_menuBarHint = spacesCaption(QStringLiteral("Choose System tray under App icon, on the Appearance page, to use this."), m_options);
    options->addWidget(m_menuBarHint);
    layout->addWidget(m_options);
    layout->addStretch();

    // Edits: each control writes its preference; only a user's change asks for access.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        m_preferences.setSpacesEnabled(on);
        if (on && !m_permission.isTrusted())
            m_permission.request();
    });
    connect(m_announce, &QCheckBox::clicked, &m_preferences, &Preferences::setAnnouncesSpaceChanges);
    connect(m_swipe, &QCheckBox::clicked, &m_preferences, &Preferences::setSpacesSwipeOverride);
    connect(m_missionControl, &QCheckBox::clicked, &m_preferences, &Preferences::setSpacesOverlayDetection);
    connect(m_menuBarNumber, &QCheckBox::clicked, &m_preferences, &Preferences::setShowsSpaceInMenuBar);
    connect(m_speeds, &QButtonGroup::idClicked, this,
            [this](int id) { m_preferences.setSpacesSpeed(rawValue(SpacesSpeed(id))); });

    // Every change the section shows.
    const auto update = [this] { refresh(); };
    connect(&m_preferences, &Preferences::spacesEnabledChanged, this, update);
    connect(&m_preferences, &Preferences::announcesSpaceChangesChanged, this, update);
    connect(&m_preferences, &Preferences::spacesSwipeOverrideChanged, this, update);
    connect(&m_preferences, &Preferences::spacesSpeedChanged, this, update);
    connect(&m_preferences, &Preferences::spacesOverlayDetectionChanged, this, update);
    connect(&m_preferences, &Preferences::showsSpaceInMenuBarChanged, this, update);
    connect(&m_preferences, &Preferences::appPresenceChanged, this, update);
    connect(&m_permission, &AccessibilityPermission::trustedChanged, this, update);
    connect(&m_spaces, &SpacesCoordinator::currentChanged, this, update);
    connect(&m_spaces, &SpacesCoordinator::isRunningChanged, this, update);
    connect(&m_spaces, &SpacesCoordinator::availabilityMessageChanged, this, update);
    refresh();
}

void SpacesSettingsSection::refresh()
{
    const bool on = m_preferences.spacesEnabled();
    m_enabled->setChecked(on);
    m_caption->setText(on ? QStringLiteral("Keyboard shortcuts and the touchpad swipe change Space with no sliding "
                                           "animation, and a session in the notch can be jumped to where it runs.")
                          : QStringLiteral("Switch Spaces from the keyboard with no sliding animation, and jump "
                                           "straight to the Space an agent is working on."));
    m_options->setVisible(on);

    const bool trusted = m_permission.isTrusted();
    m_accessRow->setVisible(!trusted);
    if (!trusted) {
        m_status->clear();
        m_status->setVisible(false);
    } else if (m_spaces.isRunning()) {
        const auto& current = m_spaces.current();
        m_status->setText(current ? QStringLiteral("On Space %1 of %2.").arg(current->index + 1).arg(current->count)
                                  : QString());
        m_statusTone = Tone::tertiary;
        m_status->setVisible(bool(current));
    } else {
        m_status->setText(m_spaces.availabilityMessage().value_or(QString::fromUtf8("Starting\xE2\x80\xA6")));
        m_statusTone = Tone::secondary;
        m_status->setVisible(true);
    }

    m_announce->setChecked(m_preferences.announcesSpaceChanges());
    m_swipe->setChecked(m_preferences.spacesSwipeOverride());
    const SpacesSpeed speed = spacesSpeedFromRawValue(m_preferences.spacesSpeed()).value_or(SpacesSpeed::instant);
    if (QAbstractButton* choice = m_speeds->button(int(speed)))
        choice->setChecked(true);
    m_missionControl->setChecked(m_preferences.spacesOverlayDetection());
    const bool menuBarOnly = m_preferences.appPresence() == AppPresence::MenuBar;
    m_menuBarNumber->setChecked(m_preferences.showsSpaceInMenuBar());
    m_menuBarNumber->setEnabled(menuBarOnly);
    m_menuBarHint->setVisible(!menuBarOnly);
}

} // namespace input

#include "moc_SpacesSettingsSection.cpp"
