#pragma once

// Turns the text selected in the application in front into a note, without leaving that
// application: the selection is read directly where the application exposes it (X11's
// PRIMARY), else copied through the clipboard; the note is saved at once.

#include "input/NoteSound.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class WorkspaceStore;

namespace platform {
class Clock;
class FrontWindow;
class PrimarySelection;
class Sounds;
} // namespace platform

namespace input {
class AccessibilityPermission;
class ClipboardCapturing;
} // namespace input

namespace capture {

class SelectionReading {
public:
    virtual ~SelectionReading() = default;
    // The selected text of the application in front, or none.
    virtual std::optional<QString> selectedText() = 0;
};

// The PRIMARY selection, but only while its owner belongs to the window in front: a
// selection left behind in another application is not what the user is looking at.
class PrimarySelectionReader final : public SelectionReading {
public:
    PrimarySelectionReader(platform::FrontWindow& windows, platform::PrimarySelection& selection)
        : m_windows(windows), m_selection(selection) {}
    std::optional<QString> selectedText() override;

private:
    platform::FrontWindow& m_windows;
    platform::PrimarySelection& m_selection;
};

class CaptureController final : public QObject {
    Q_OBJECT

public:
    // nothingSelectedInTerminal: the terminal in front has no copy key that is safe to
    // press, so only its selection (PRIMARY) was read, and nothing is selected there.
    enum class Failure { notTrusted, ownPanel, busy, nothingSelected, storageUnavailable, nothingSelectedInTerminal };

    struct FrontmostApp {
        std::optional<QString> name;
        std::optional<QString> bundleID;
        std::optional<qint32> pid;
        friend bool operator==(const FrontmostApp&, const FrontmostApp&) = default;
    };

    struct Services {
        WorkspaceStore& store;
        input::AccessibilityPermission& permission;
        SelectionReading& reader;
        input::ClipboardCapturing& fallback;
        platform::Sounds& sounds;
        platform::Clock& clock;
        std::function<std::optional<FrontmostApp>()> frontmost;
        std::function<bool()> isOwnPanelKey; // empty: never
    };

    explicit CaptureController(Services services, QObject* parent = nullptr);
    ~CaptureController() override;

    // The application in front: its WM_CLASS class as name and id, and its process.
    static std::optional<FrontmostApp> frontmostApp(platform::FrontWindow& windows);

    void capture();
    bool isCapturing() const { return m_capturing; }

    bool usesClipboardFallback = true;
    input::NoteSound sound = input::NoteSound::none;
    std::function<std::optional<NoteScope>(const FrontmostApp&)> scopeOfFrontmost = [](const FrontmostApp&) {
        return std::optional<NoteScope>();
    };
    std::function<NoteScope()> currentScope = [] { return NoteScope(); };
    std::function<void(const Note&)> onCaptured;
    std::function<void(Failure)> onFailed;

private:
    void fail(Failure failure);
    void makeNote(const QString& text, CaptureMetadata::Method method, const std::optional<FrontmostApp>& app);

    Services m_services;
    bool m_capturing = false;
};

QString failureName(CaptureController::Failure failure);

} // namespace capture
