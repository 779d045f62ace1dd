#include "providers/AnswerFailure.h"

#include "providers/RateLimitPause.h"

#include <algorithm>

namespace AnswerFailure {

UsageProviderError of(const Http::Answer& answer, RateLimitPause& pause)
{
    if (answer.status == 429)
        return pause.rateLimited(answer);
    return of(answer.status);
}

UsageProviderError of(int status)
{
    if (status == 401 || status == 403)
        return UsageProviderError::needsAuth();
    return UsageProviderError::badResponse(std::max(status, 0));
}

} // namespace AnswerFailure
