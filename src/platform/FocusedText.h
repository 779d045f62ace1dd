#pragma once

// Whether an application's keyboard focus is in a text it lets the user edit: the
// accessibility tree (AT-SPI on Linux), asked about one application by its process id.

#include <QtGlobal>

#include <memory>
#include <set>

namespace platform {

class FocusedText {
public:
    virtual ~FocusedText() = default;
    // Whether the accessibility bus runs and can be asked at all.
    virtual bool isAvailable() = 0;
    // Whether the focused element of that process's application is an editable text that
    // is not a password field.
    virtual bool hasFocusedEditableText(qint32 pid) = 0;
};

// The AT-SPI registry on the accessibility bus that the session bus names; null without a
// session bus.
std::unique_ptr<FocusedText> makeAtspiFocusedText();

class UnavailableFocusedText final : public FocusedText {
public:
    bool isAvailable() override { return false; }
    bool hasFocusedEditableText(qint32) override { return false; }
};

} // namespace platform
