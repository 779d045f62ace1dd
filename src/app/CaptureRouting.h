#pragma once

// Connects the capture controller to the rest of the application: which conversation a
// capture from the application in front belongs to, the notch moment of every outcome,
// moving a just-captured note with a ring click for a few seconds, and the capture
// preferences. GUI thread only; every target is held weakly.

#include "capture/CaptureController.h"
#include "input/ClipboardFallback.h"
#include "notch/NotchMoment.h"
#include "usage/AgentSession.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotchWindowController;
class Preferences;
class ProjectCatalog;
class UsageStore;
class WorkspaceStore;

namespace platform {
class Clock;
class FrontWindow;
class Pasteboard;
class PrimarySelection;
class Sounds;
class SyntheticKeys;
class TimerSource;
struct Services;
} // namespace platform


class CaptureRouting final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds movableFor{8000};
    static constexpr std::chrono::milliseconds momentDwell{2600};

    struct Platform {
        platform::FrontWindow& front;
        platform::PrimarySelection& selection;
        platform::Pasteboard& pasteboard;
        platform::SyntheticKeys& keys;
        platform::Sounds& sounds;
        platform::TimerSource& timers;
        platform::Clock& clock;

        static Platform of(const platform::Services& services);
    };
    struct Targets {
        WorkspaceStore* store = nullptr;
        input::AccessibilityPermission* permission = nullptr;
        Preferences* preferences = nullptr;
        NotchWindowController* notch = nullptr;
        std::function<ProjectCatalog*()> catalog = [] { return nullptr; };
        std::function<UsageStore*()> usage = [] { return nullptr; };
        std::function<void()> showSettings;
        std::function<void()> showWorkspace;
        // Turns the capture shortcut on or off.
        std::function<void(bool)> setCaptureShortcut;
        // Whether the workspace panel has the keyboard.
        std::function<bool()> isOwnPanelKey;
    };

    enum class Status { off, needsPermission, ready };

    CaptureRouting(Platform platform, WorkspaceStore& store, input::AccessibilityPermission& permission,
                   Preferences& preferences, Targets targets, QObject* parent = nullptr);
    ~CaptureRouting() override;

    capture::CaptureController& controller() { return *m_controller; }
    Status status() const { return m_status; }

    std::optional<NoteScope> scopeOfFrontmost(const capture::CaptureController::FrontmostApp& app) const;
    NoteScope currentScope() const;
    void presentCapture(const Note& note);
    bool moveCapture(const ProviderSnapshot& snapshot);
    void presentCaptureFailure(capture::CaptureController::Failure failure);

    // The moment a capture shows (step by step as the notch gets it).
    static NotchMoment captureMoment(const Note& note, bool scopeApplied, const std::optional<ProviderGlyph>& glyph);

Q_SIGNALS:
    void statusChanged(CaptureRouting::Status status);

private:
    void updateStatus();
    QString providerName(const QString& providerID, const QString& fallback) const;

    Platform m_platform;
    QPointer<WorkspaceStore> m_store;
    QPointer<input::AccessibilityPermission> m_permission;
    QPointer<Preferences> m_preferences;
    QPointer<NotchWindowController> m_notch;
    Targets m_targets;
    capture::PrimarySelectionReader m_reader;
    input::ClipboardFallback m_fallback;
    std::unique_ptr<capture::CaptureController> m_controller;
    struct Movable {
        QUuid id;
        QDateTime until;
    };
    std::optional<Movable> m_movable;
    Status m_status = Status::off;
};

