#pragma once

// The text selected right now in some application: X11's PRIMARY selection, which an
// application owns while text is selected in it.

#include "platform/FrontWindow.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;

    // Whether the selection's owner belongs to the application of this window: the same
    // X client (one connection owns both windows) or the same announced process.
    virtual bool isOwnedBy(const AppWindow& window) = 0;
    // The selected text, or none when there is no selection or no text.
    virtual std::optional<QString> text() = 0;
    // Makes this application the owner of the selection, holding this text (what a
    // terminal's "paste the selection" key then inserts). False when it could not.
    virtual bool setText(const QString& text) = 0;
    // How many times the program of this window has asked for the text of ours so far (each
    // paste of it does); none where that cannot be seen. Another program reading it (a
    // clipboard manager does at once) is not counted.
    virtual std::optional<quint64> textHandedOut(const AppWindow& /*to*/) { return std::nullopt; }
    // How many of those answers the program has read in full so far: it deletes what it was
    // handed once it has read it, and only then inserts the text. None where that cannot be
    // seen.
    virtual std::optional<quint64> textTaken(const AppWindow& /*by*/) { return std::nullopt; }
};

class UnavailablePrimarySelection final : public PrimarySelection {
public:
    bool isOwnedBy(const AppWindow&) override { return false; }
    std::optional<QString> text() override { return std::nullopt; }
    bool setText(const QString&) override { return false; }
};

} // namespace platform
