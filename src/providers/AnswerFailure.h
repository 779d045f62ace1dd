#pragma once

// The one rule by which an HTTP status that is not a success becomes a provider's error.
// Every provider reads its answers through it; a provider that reads a status its own way
// (Claude renews a refused token once, Codex calls a refused login expired, OpenCode reads
// 403 as a key without a subscription) handles that status before it.

#include "providers/Http.h"
#include "usage/UsageProviderError.h"

class RateLimitPause;

namespace AnswerFailure {

// 0 (no HTTP answer) → badResponse(0); 401 and 403 → needsAuth; 429 → the pause begins and
// its rateLimited (Retry-After read from the answer); any other → badResponse(status).
UsageProviderError of(const Http::Answer& answer, RateLimitPause& pause);
// The same for a status alone, from a provider that keeps no pause: 429 → badResponse(429).
UsageProviderError of(int status);

} // namespace AnswerFailure
