#include "platform/FrontWindow.h"

#include "platform/Terminals.h"

namespace platform {

bool AppWindow::isTerminal() const
{
    return isTerminalWindow(*this);
}

} // namespace platform
