#pragma once

// The sections that only bind controls to the preferences: where and how the
// overlay and the app icon show, agent turn announcements, and the notes
// workspace. Every control writes its preference at once and follows it back.

#include <QList>
#include <QString>
#include <QWidget>

class Preferences;
class QLabel;
class SettingsPicker;
class ToggleRow;

// A choice of a picker: the stored raw value, its label and the caption that describes it.
struct PickerChoice {
    QString raw;
    QString label;
    QString caption;
};

namespace PreferenceChoices {
const QList<PickerChoice>& visibility();  // "Show"
const QList<PickerChoice>& edge();        // "Edge"
const QList<PickerChoice>& appIcon();     // "App icon"
const QList<PickerChoice>& sounds();      // "Sound" (no captions)
const QList<PickerChoice>& delivery();    // "Send to an agent"
// The caption under the delivery picker for a raw value.
QString deliveryCaption(const QString& raw);
} // namespace PreferenceChoices

class AppearanceSection final : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSection(Preferences& preferences, QWidget* parent = nullptr);
    SettingsPicker* visibilityPicker() const { return m_show; }
    SettingsPicker* edgePicker() const { return m_edge; }
    SettingsPicker* appIconPicker() const { return m_icon; }
    QLabel* visibilityCaption() const { return m_showCaption; }
    QLabel* edgeCaption() const { return m_edgeCaption; }
    QLabel* appIconCaption() const { return m_iconCaption; }

private:
    void render();
    Preferences& m_preferences;
    SettingsPicker* m_show;
    SettingsPicker* m_edge;
    SettingsPicker* m_icon;
    QLabel* m_showCaption;
    QLabel* m_edgeCaption;
    QLabel* m_iconCaption;
};

class AgentsSection final : public QWidget {
    Q_OBJECT
public:
    explicit AgentsSection(Preferences& preferences, QWidget* parent = nullptr);
    ToggleRow* announceToggle() const { return m_announce; }
    SettingsPicker* soundPicker() const { return m_sound; }

private:
    void render();
    Preferences& m_preferences;
    ToggleRow* m_announce;
    SettingsPicker* m_sound;
};

class WorkspaceSection final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSection(Preferences& preferences, QWidget* parent = nullptr);
    ToggleRow* enabledToggle() const { return m_enabled; }
    QLabel* enabledCaption() const { return m_enabledCaption; }
    ToggleRow* markDoneToggle() const { return m_markDone; }
    SettingsPicker* deliveryPicker() const { return m_delivery; }
    QLabel* deliveryCaption() const { return m_deliveryCaption; }

private:
    void render();
    Preferences& m_preferences;
    ToggleRow* m_enabled;
    QLabel* m_enabledCaption;
    ToggleRow* m_markDone;
    SettingsPicker* m_delivery;
    QLabel* m_deliveryCaption;
};
