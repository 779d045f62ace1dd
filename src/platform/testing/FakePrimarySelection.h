#pragma once

#include "platform/PrimarySelection.h"

namespace platform {

class FakePrimarySelection final : public PrimarySelection {
public:
    bool isOwnedBy(const AppWindow& window) override { return owner && *owner == window.window; }
    std::optional<QString> text() override { return selected; }
    bool setText(const QString& text) override
    {
        selected = text;
        owner = ownWindow;
        ++writes;
        return true;
    }
    std::optional<quint64> textHandedOut(const AppWindow& to) override
    {
        handedOutAsked.append(to.window);
        return handedOut;
    }
    std::optional<quint64> textTaken(const AppWindow& by) override
    {
        takenAsked.append(by.window);
        return taken;
    }

    std::optional<quint64> owner;     // the window that owns the selection
    std::optional<QString> selected;
    quint64 ownWindow = 0;            // the owner after setText
    int writes = 0;
    std::optional<quint64> handedOut; // what textHandedOut() says
    QList<quint64> handedOutAsked;    // the windows it was asked about
    std::optional<quint64> taken;     // what textTaken() says
    QList<quint64> takenAsked;        // the windows it was asked about
};

} // namespace platform
