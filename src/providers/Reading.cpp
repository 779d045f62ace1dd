#include "providers/Reading.h"

ProviderSnapshot goodReading(const UsageProvider& provider, QList<LimitWindow> windows,
                             std::optional<QString> headlineID, Fidelity fidelity)
{
    ProviderSnapshot snapshot;
    snapshot.id = provider.id();
    snapshot.displayName = provider.displayName();
    snapshot.glyph = provider.glyph();
    snapshot.fidelity = fidelity;
    snapshot.status = ProviderStatus::ok();
    snapshot.windows = std::move(windows);
    snapshot.headlineID = std::move(headlineID);
    snapshot.canSignInByClick = false;
    return snapshot;
}
