#pragma once

// A good reading as every provider reports it: its id, name and mark, the windows it read
// and the one the ring stands for, status ok, no block, not signed in by a click.

#include "usage/UsageModel.h"
#include "usage/UsageProvider.h"

#include <optional>

ProviderSnapshot goodReading(const UsageProvider& provider, QList<LimitWindow> windows,
                             std::optional<QString> headlineID, Fidelity fidelity = Fidelity::Official);
