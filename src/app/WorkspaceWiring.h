#pragma once

// The notes workspace as the application runs it: the notes store and the composer
// draft on their default folders, the panel's view model and window controller, and the
// hooks that tie the panel to the notch (it keeps the notch open while it shows, docks
// at the notch's geometry and follows it, points its tail at the scope's ring) and to
// the preferences (the workspace switch, marking copied notes done).

#include "catalog/NoteScope.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class DraftStore;
class NotchWindowController;
class Preferences;
class WorkspaceStore;
class WorkspaceViewModel;
class WorkspaceWindowController;
class QSettings;
class UsageState;
struct ProviderSnapshot;

namespace platform {
struct Services;
}

class WorkspaceWiring : public QObject {
    Q_OBJECT
public:
    struct Folders {
        QString workspace;  // empty: WorkspaceStore::defaultRoot()
    };
    // What the empty send row's buttons do: "Check Again" asks for key access again,
    // "Show me" opens the tour.
    struct Actions {
        std::function<void()> requestPermission;
        std::function<void()> showWelcome;
    };

    WorkspaceWiring(const platform::Services& services, QSettings& defaults, NotchWindowController& notch,
                    Folders folders = {}, Actions actions = {}, QObject* parent = nullptr);
    ~WorkspaceWiring() override;

    // Follows the workspace switch and the copy preference; each takes the current value.
    void bind(Preferences& preferences);
    // The workspace switch: the notch's notes row and its toggle, and the panel.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // The apps of the browse list and the marks of the header follow the readings.
    void follow(const UsageState& usage);

    // Shows the hidden panel with no scope, hides the shown one.
    void toggle();
    // Flushes the notes and the draft at once; true when both are saved.
    bool flush();

    WorkspaceStore& store() const { return *m_store; }
    DraftStore& draft() const { return *m_draft; }
    WorkspaceViewModel& viewModel() const { return *m_viewModel; }
    WorkspaceWindowController& controller() const { return *m_controller; }

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    void showApps(const QList<ProviderSnapshot>& snapshots);

    QPointer<NotchWindowController> m_notch;
    std::unique_ptr<WorkspaceStore> m_store;
    std::unique_ptr<DraftStore> m_draft;
    std::unique_ptr<WorkspaceViewModel> m_viewModel;
    std::unique_ptr<WorkspaceWindowController> m_controller;
    bool m_enabled = false;
};
