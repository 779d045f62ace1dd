#pragma once

#include "platform/TerminationRequests.h"

namespace platform {

// The test double: the test raises each request by hand.
class ManualTerminationRequests final : public TerminationRequests {
    Q_OBJECT
public:
    using TerminationRequests::TerminationRequests;
    void requestSave() { Q_EMIT saveRequested(); }
};

} // namespace platform
