#include "inputviews/ShortcutsSettingsSection.h"

#include "ui/ChoiceFocus.h"
#include "ui/PlainText.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/ShortcutRecorderField.h"
#include "input/ShortcutService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace input {

namespace {

struct Speed {
    const char* name;
    double seconds;
};
constexpr Speed kSpeeds[] = {{"Quick", 0.25}, {"Normal", 0.4}, {"Relaxed", 0.55}};

const char* const kOrange = "color: #d9822b;";

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    PlainText::keepPlain(*label);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace

ShortcutsSettingsSection::ShortcutsSettingsSection(ShortcutStore& store, ShortcutService& service,
                                                   AccessibilityPermission& permission, QList<ShortcutFeature> features,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_service(service)
    , m_permission(permission)
    , m_features(std::move(features))
{
    auto* layout = new QVBoxLayout(this);
    if (m_features.isEmpty())
        return; // nothing at all

    auto* heading = new QLabel(QStringLiteral("Shortcuts"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    for (const ShortcutFeature f : std::as_const(m_features)) {
        auto* name = caption(title(f), this);
        name->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(name);
        QList<ShortcutCommand> numbered;
        for (const ShortcutCommand command : commands(f)) {
            if (spaceNumber(command))
                numbered.append(command);
            else
                layout->addWidget(makeRow(command));
        }
        if (!numbered.isEmpty()) {
            m_numberedToggle = new QToolButton(this);
            m_numberedToggle->setText(QStringLiteral("Switch to Space 1 to ") + QString::number(numbered.size()));
            m_numberedToggle->setCheckable(true);
            m_numberedToggle->setArrowType(Qt::RightArrow);
            m_numberedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            m_numberedToggle->setAutoRaise(true);
            m_numberedGroup = new QWidget(this);
            auto* groupLayout = new QVBoxLayout(m_numberedGroup);
            groupLayout->setContentsMargins(16, 0, 0, 0);
            for (const ShortcutCommand command : std::as_const(numbered))
                groupLayout->addWidget(makeRow(command));
            m_numberedGroup->setVisible(false); // collapsed at first
            connect(m_numberedToggle, &QToolButton::toggled, this, [this](bool open) {
                m_numberedGroup->setVisible(open);
                m_numberedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            });
            layout->addWidget(m_numberedToggle);
            layout->addWidget(m_numberedGroup);
        }
    }

    m_doubleTapBlock = new QWidget(this);
    auto* tapLayout = new QVBoxLayout(m_doubleTapBlock);
    tapLayout->setContentsMargins(0, 0, 0, 0);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("Double-tap speed"), m_doubleTapBlock));
    m_speeds = new QButtonGroup(m_doubleTapBlock);
    for (int i = 0; i < int(std::size(kSpeeds)); ++i) {
        auto* choice = new QRadioButton(QString::fromLatin1(kSpeeds[i].name), m_doubleTapBlock);
        m_speeds->addButton(choice, i);
        speedRow->addWidget(choice);
    }
    speedRow->addStretch();
    ChoiceFocus::tabToChosen(*m_speeds);
    connect(m_speeds, &QButtonGroup::idClicked, this, [this](int id) { m_store.setDoubleTapWindow(kSpeeds[id].seconds); });
    tapLayout->addLayout(speedRow);

    m_notice = new QWidget(m_doubleTapBlock);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(10);
    auto* noticeText = m_noticeText = caption(QStringLiteral("Tapping a modifier key needs access to the keyboard. Chords work without it."), m_notice);
    noticeText->setStyleSheet(QString::fromLatin1(kOrange));
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1, Qt::AlignTop);
    m_accessButton = new QPushButton(m_notice);
    connect(m_accessButton, &QPushButton::clicked, &m_permission, &AccessibilityPermission::request);
    noticeRow->addWidget(m_accessButton, 0, Qt::AlignTop);
    tapLayout->addWidget(m_notice);
    layout->addWidget(m_doubleTapBlock);

    auto* restoreRow = new QHBoxLayout;
    restoreRow->addStretch();
    m_restore = new QPushButton(QStringLiteral("Restore Defaults"), this);
    connect(m_restore, &QPushButton::clicked, &m_store, &ShortcutStore::restoreDefaults);
    restoreRow->addWidget(m_restore);
    layout->addLayout(restoreRow);

    connect(&m_store, &ShortcutStore::overridesChanged, this, &ShortcutsSettingsSection::refresh);
    connect(&m_store, &ShortcutStore::disabledChanged, this, &ShortcutsSettingsSection::refresh);
    connect(&m_store, &ShortcutStore::doubleTapWindowChanged, this, &ShortcutsSettingsSection::refresh);
    connect(&m_service, &ShortcutService::listeningForTapsChanged, this, &ShortcutsSettingsSection::refresh);
    connect(&m_service, &ShortcutService::suspendedChanged, this, &ShortcutsSettingsSection::refresh);
    connect(&m_permission, &AccessibilityPermission::trustedChanged, this, &ShortcutsSettingsSection::refresh);
    refresh();
}

QWidget* ShortcutsSettingsSection::makeRow(ShortcutCommand command)
{
    auto* row = new QWidget(this);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    Row parts;
    parts.enabled = new QCheckBox(row);
    connect(parts.enabled, &QCheckBox::toggled, this, [this, command](bool on) {
        if (on != m_store.isEnabled(command))
            m_store.setEnabled(on, command);
    });
    line->addWidget(parts.enabled);
    parts.title = new QLabel(title(command), row);
    line->addWidget(parts.title);
    line->addStretch();
    line->addSpacing(8);
    parts.field = new ShortcutRecorderField(command, m_store, m_service, row);
    connect(parts.field, &ShortcutRecorderField::conflictChanged, this,
            [this, command](const QString& message) { setConflict(command, message); });
    line->addWidget(parts.field);
    parts.backToDefault = new QToolButton(row);
    parts.backToDefault->setAutoRaise(true);
    parts.backToDefault->setText(QStringLiteral("↺"));
    parts.backToDefault->setToolTip(QStringLiteral("Back to ") + defaultBinding(command).title());
    connect(parts.backToDefault, &QToolButton::clicked, this, [this, command] {
        m_store.removeOverride(command);
        m_store.saveOverrides();
        setConflict(command, QString());
    });
    line->addWidget(parts.backToDefault);
    stack->addLayout(line);
    parts.conflict = caption(QString(), row);
    parts.conflict->setStyleSheet(QString::fromLatin1(kOrange));
    parts.conflict->setContentsMargins(26, 0, 0, 0);
    parts.conflict->setVisible(false);
    stack->addWidget(parts.conflict);
    m_rows.insert(command, parts);
    return row;
}

void ShortcutsSettingsSection::setConflict(ShortcutCommand command, const QString& message)
{
    if (message.isEmpty())
        m_conflicts.remove(command);
    else
        m_conflicts.insert(command, message);
    refresh();
}

void ShortcutsSettingsSection::refresh()
{
    bool anyDoubleTap = false;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const ShortcutCommand command = it.key();
        const Row& row = it.value();
        const bool enabled = m_store.isEnabled(command);
        {
            const QSignalBlocker block(row.enabled);
            row.enabled->setChecked(enabled);
        }
        row.enabled->setToolTip(enabled ? QStringLiteral("Switch off to keep the key without using it.")
                                        : QStringLiteral("Switch on to use this key again."));
        row.title->setForegroundRole(enabled ? QPalette::WindowText : QPalette::PlaceholderText);
        row.field->setEnabled(enabled);
        row.backToDefault->setVisible(!m_store.usesDefault(command));
        const QString conflict = m_conflicts.value(command);
        row.conflict->setText(conflict);
        row.conflict->setVisible(!conflict.isEmpty());
        if (m_store.binding(command).isDoubleTap())
            anyDoubleTap = true;
    }
    m_doubleTapBlock->setVisible(anyDoubleTap);
    for (int i = 0; i < int(std::size(kSpeeds)); ++i)
        if (kSpeeds[i].seconds == m_store.doubleTapWindow())
            m_speeds->button(i)->setChecked(true);
    // Only while the access is missing, and never while a shortcut is being recorded (the
    // recorder holds the shortcuts off, and no tap is heard then by design).
    m_notice->setVisible(!m_permission.isTrusted() && !m_service.isSuspended());
    m_noticeText->setText(QStringLiteral("Tapping a modifier key needs access to the keyboard. Chords work without it. ")
                          + m_permission.missingReason());
    m_accessButton->setText(QStringLiteral("Check again"));
    m_restore->setEnabled(!m_store.isAtDefaults());
}

} // namespace input

#include "moc_ShortcutsSettingsSection.cpp"
