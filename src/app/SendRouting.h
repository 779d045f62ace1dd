#pragma once

// Sending composed text to an agent: keeps the send row's destinations in step with the
// readings, the live sessions and the workspace's scope; gives the send coordinator its
// desktop switch, conversation links and delivery; moves the workspace to the
// destination's conversation; and turns each result and delivery outcome into a notch
// moment. GUI thread only; every target is held weakly.

#include "input/Delivery.h"
#include "capture/SendCoordinator.h"
#include "sessions/SessionLocator.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NotchWindowController;
class Preferences;
class ProjectCatalog;
class UsageStore;
class WorkspaceStore;
class WorkspaceViewModel;

namespace platform {
class Clock;
class Desktops;
class FocusedText;
class FrontWindow;
class Pasteboard;
class PrimarySelection;
class Launcher;
class SyntheticKeys;
class TimerSource;
class TmuxPanes;
class WindowList;
struct Services;
} // namespace platform

class SendRouting final : public QObject {
    Q_OBJECT

public:
    struct Platform {
        platform::FrontWindow& front;
        platform::Desktops& desktops;
        platform::WindowList& windows;
        platform::SyntheticKeys& keys;
        platform::Launcher& launcher;
        platform::TimerSource& timers;
        platform::Clock& clock;
        std::function<void(const QUrl&)> openLink;
        // For delivery: the text's clipboard, the selection some terminals paste, and the
        // search for a focused text field.
        platform::Pasteboard* pasteboard = nullptr;
        platform::PrimarySelection* selection = nullptr;
        platform::FocusedText* fields = nullptr;
        // For an agent inside tmux: typing into its pane.
        platform::TmuxPanes* tmux = nullptr;

        // The platform's facilities; deep links open only for the agents' own link schemes.
        static Platform of(const platform::Services& services);
    };
    struct Targets {
        WorkspaceStore* store = nullptr;
        Preferences* preferences = nullptr;
        NotchWindowController* notch = nullptr;
        UsageStore* usage = nullptr;
        std::function<ProjectCatalog*()> catalog = [] { return nullptr; };
        std::function<void()> hidePanel;
        // Switches to a desktop by its 1-based number (the Space coordinator's switch).
        std::function<bool(int)> switchToSpace;
        // Where the send row goes (the workspace panel's destinations).
        std::function<void(const QList<capture::SendDestination>&)> setDestinations;
        // The workspace panel's send row: it shows the destinations and sends through here.
        WorkspaceViewModel* notes = nullptr;
    };

    SendRouting(Platform platform, Targets targets, QObject* parent = nullptr);
    ~SendRouting() override;

    capture::SendCoordinator& sender() { return m_sender; }
    const QList<capture::SendDestination>& destinations() const { return m_destinations; }

    // The panel's send: the text is on the clipboard already.
    capture::SendCoordinator::Result presentSendResult(const capture::SendDestination& chosen, const QString& text);
    std::optional<QUrl> threadLink(const AgentSession& session) const;
    // "1 line", "3 lines", … (empty lines not counted).
    static QString lineCountText(const QString& text);
    // Recomputes the row; passes it on only when it changed.
    void updateDestinations();

Q_SIGNALS:
    void destinationsChanged(const QList<capture::SendDestination>& destinations);

private:
    // The moment of a send that left the text on the clipboard only.
    void presentCopied(const capture::SendCoordinator::Result& result, const QString& lines);
    // pastedNothing: the delivery itself gave up (copied) after the send had returned.
    void presentDeliveryResult(const capture::SendDestination& destination, const QString& lines,
                               input::DeliveryOutcome outcome, bool pastedNothing);
    QHash<QString, QList<AgentSession>> liveSessions() const;
    // The provider's display name: its usage summary's, else its reading's, else its id.
    QString providerName(const QString& providerID) const;

    Platform m_platform;
    Targets m_targets;
    QPointer<WorkspaceStore> m_store;
    QPointer<NotchWindowController> m_notch;
    QPointer<UsageStore> m_usage;
    input::Delivery m_delivery;
    SessionLocator m_locator;
    capture::AppWindows m_apps;
    capture::SendCoordinator m_sender;
    QList<capture::SendDestination> m_destinations;
};

// Whether a conversation link may be handed to the desktop to open.
bool isAgentLink(const QUrl& link);
