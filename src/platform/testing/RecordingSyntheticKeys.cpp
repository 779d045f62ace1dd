#include "platform/testing/RecordingSyntheticKeys.h"

namespace platform {

bool RecordingSyntheticKeys::post(std::uint32_t keysym, unsigned int modifiers)
{
    if (refuse)
        return false;
    const Chord chord{keysym, modifiers};
    posted.append(chord);
    if (onPost)
        onPost(chord);
    return true;
}

} // namespace platform
