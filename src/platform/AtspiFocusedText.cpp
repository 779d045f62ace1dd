#include "platform/FocusedText.h"

namespace platform {

std::unique_ptr<FocusedText> makeAtspiFocusedText()
{
    return nullptr;
}

} // namespace platform
