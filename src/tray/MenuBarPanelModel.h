#pragma once

// The model behind the tray icon's panel: the shared readings and sessions,
// the ledger and the Spaces, relayed as one change announcement, the list of
// agent threads at work and its summary, and the panel's actions as callbacks
// (each does nothing until the app sets it). GUI thread only.

#include "usage/UsageModel.h"
#include "usage/UsageState.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class LedgerStore;

class MenuBarPanelModel : public QObject {
    Q_OBJECT
public:
    // The current Space: its index from 0 and the number of Spaces.
    struct Space {
        int index = 0;
        int count = 0;
        bool operator==(const Space&) const = default;
    };
    // What the panel needs of Space switching.
    struct Spaces {
        std::function<std::optional<Space>()> current;
        std::function<bool()> isRunning;
        // Switch one Space to the left or right, or to an index; true when it switched.
        std::function<bool(bool right)> switchInDirection;
        std::function<bool(int index)> switchToIndex;
        // Re-reads the current Space.
        std::function<void()> refresh;
    };
    struct WorkingEntry {
        ProviderGlyph glyph = ProviderGlyph::Claude;
        WorkingThread thread;
        bool operator==(const WorkingEntry&) const = default;
    };

    MenuBarPanelModel(const UsageState& usage, LedgerStore& ledger, std::optional<Spaces> spaces = std::nullopt,
                      QObject* parent = nullptr);

    const UsageState& usage() const { return *m_usage; }
    LedgerStore& ledger() const;
    const std::optional<Spaces>& spaces() const { return m_spaces; }
    void setSpaces(std::optional<Spaces> spaces);

    // Callbacks; one that is not set makes its row do nothing (spacesEnabled: off).
    std::function<bool()> spacesEnabled;
    std::function<void()> onOpenSettings;
    std::function<void()> onExplore;
    std::function<void(const ProviderSnapshot&)> onOpenNotes;
    std::function<void(const QString& providerID)> onSignIn;
    std::function<void(const QDate& day)> onOpenDay;
    std::function<void()> onDismiss;
    std::function<void()> onQuit;

    // Each provider's busy threads, in the order of the readings.
    QList<WorkingEntry> working() const;
    QString workingSummary() const;

    // The Space coordinator's state changed (the app's wiring calls this).
    void spacesChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    // Any source changed: the panel's view draws again.
    void changed();

private:
    QPointer<const UsageState> m_usage;
    LedgerStore* m_ledger;
    std::optional<Spaces> m_spaces;
};
