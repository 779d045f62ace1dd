#pragma once

// What the notch says about a sign-in: when it starts from a ring click,
// when a background login ends without success, and when fresh readings
// show the provider connected.

#include "notch/NotchMoment.h"
#include "usage/BackgroundSignIn.h"
#include "usage/UsageProvider.h"

#include <chrono>
#include <optional>

// Sign-in texts need longer than the notch's default dwell.
inline constexpr std::chrono::milliseconds kSignInMomentDwell{2600};

NotchMoment signInStartedMoment(const ProviderSummary& summary, bool started);
// None for a login that succeeded (the connected moment reports it).
std::optional<NotchMoment> signInFinishedMoment(const ProviderSummary& summary, const BackgroundSignIn::Outcome& outcome);
NotchMoment signedInMoment(const ProviderSnapshot& snapshot);
