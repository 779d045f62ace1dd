#include "inputviews/CaptureSettingsSection.h"

#include "ui/PlainText.h"
#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/AccessibilityPermissionRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace input {

namespace {

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    PlainText::keepPlain(*label);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

void select(QComboBox& picker, const QString& raw)
{
    const QSignalBlocker block(&picker);
    const int index = picker.findData(raw);
    picker.setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

void fillNoteSoundPicker(QComboBox& picker)
{
    for (const NoteSound sound : allNoteSounds())
        picker.addItem(title(sound), rawValue(sound));
}

CaptureSettingsSection::CaptureSettingsSection(Preferences& preferences, AccessibilityPermission& permission,
                                               QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_permission(permission)
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Capture"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    m_enabled = new QCheckBox(QStringLiteral("Capture selected text from any app"), this);
    layout->addWidget(m_enabled);
    m_caption = captionLabel(QString(), this);
    layout->addWidget(m_caption);

    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_permissionRow = new AccessibilityPermissionRow(
        QStringLiteral("Capturing needs access to the keyboard."),
        QString::fromUtf8("It is how X11 lets one program copy what is selected in another. Tallyvane reads the "
                          "selection and nothing else \u2014 never the document around it."),
        permission, m_details);
    details->addWidget(m_permissionRow);
    m_fallback = new QCheckBox(QStringLiteral("Copy from apps that hide their selection"), m_details);
    details->addWidget(m_fallback);
    details->addWidget(captionLabel(
        QStringLiteral("Some apps do not expose what is selected. With this on, Tallyvane presses Ctrl+C for you, reads "
                       "the result, and puts your clipboard back. Never while a password field has the keyboard."),
        m_details));
    auto* pickers = new QFormLayout;
    m_captureSound = new QComboBox(m_details);
    fillNoteSoundPicker(*m_captureSound);
    pickers->addRow(QStringLiteral("Capture sound"), m_captureSound);
    m_newNoteSound = new QComboBox(m_details);
    fillNoteSoundPicker(*m_newNoteSound);
    pickers->addRow(QStringLiteral("New note sound"), m_newNoteSound);
    details->addLayout(pickers);
    layout->addWidget(m_details);
    layout->addStretch();

    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_preferences.setCaptureEnabled(on);
        // Turning capture on asks for access at once when it is missing.
        if (on && !m_permission.isTrusted())
            m_permission.request();
    });
    connect(m_fallback, &QCheckBox::toggled, &m_preferences, &Preferences::setCaptureClipboardFallback);
    connect(m_captureSound, &QComboBox::currentIndexChanged, this,
            [this] { m_preferences.setCaptureSound(m_captureSound->currentData().toString()); });
    connect(m_newNoteSound, &QComboBox::currentIndexChanged, this,
            [this] { m_preferences.setNewNoteSound(m_newNoteSound->currentData().toString()); });

    connect(&m_preferences, &Preferences::captureEnabledChanged, this, &CaptureSettingsSection::refresh);
    connect(&m_preferences, &Preferences::captureClipboardFallbackChanged, this, &CaptureSettingsSection::refresh);
    connect(&m_preferences, &Preferences::captureSoundChanged, this, &CaptureSettingsSection::refresh);
    connect(&m_preferences, &Preferences::newNoteSoundChanged, this, &CaptureSettingsSection::refresh);
    connect(&m_permission, &AccessibilityPermission::trustedChanged, this, &CaptureSettingsSection::refresh);
    refresh();
}

void CaptureSettingsSection::refresh()
{
    const bool on = m_preferences.captureEnabled();
    {
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(on);
    }
    m_caption->setText(on ? QStringLiteral("Select text anywhere and tap Left Shift twice. It lands in the workspace "
                                           "with the app it came from, and the notch says so.")
                          : QStringLiteral("Select text anywhere, tap a key twice, and it lands in the workspace "
                                           "without leaving what you were doing."));
    m_details->setVisible(on);
    m_permissionRow->setVisible(!m_permission.isTrusted());
    {
        const QSignalBlocker block(m_fallback);
        m_fallback->setChecked(m_preferences.captureClipboardFallback());
    }
    select(*m_captureSound, m_preferences.captureSound());
    select(*m_newNoteSound, m_preferences.newNoteSound());
}

} // namespace input

#include "moc_CaptureSettingsSection.cpp"
