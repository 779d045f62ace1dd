#include "input/QSN.h"

#include "core/Log.h"
#include "platform/Desktops.h"
#include "platform/SwipeGestures.h"

#include <cassert>
#include <cstring>

namespace input {

namespace {

using Phase = platform::SwipeGestureEvent::Phase;

// The swipe that switches desktops: three fingers.
constexpr int kSwitchingFingers = 3;

bool required(const QsnState& state)
{
    return state.desktops && state.desktops->isAvailable();
}

std::int32_t currentIndex(const QsnState& state, const qsn_space_info& info)
{
    std::int32_t cached = 0;
    if (qsn_cached_index(state, info.displayIdentifier, &cached))
        return cached;
    return std::int32_t(info.index);
}

void switchFromSwipe(QsnState& state, bool right)
{
    qsn_switch_in_direction(state, right);
}

} // namespace

bool qsn_read_space_info(QsnState& state, qsn_space_info* info, bool /*pointer: one screen is one display*/)
{
    if (!required(state)) {
        qCDebug(Log::spaces) << "no window manager keeps desktops";
        return false;
    }
    const std::optional<platform::Desktops::State> read = state.desktops->read();
    if (!read) {
        qCDebug(Log::spaces) << "current desktop unreadable";
        return false;
    }
    std::memset(info->displayIdentifier, 0, sizeof info->displayIdentifier);
    const QByteArray id = read->displayID.toUtf8();
    std::strncpy(info->displayIdentifier, id.constData(), sizeof info->displayIdentifier - 1);
    if (read->count < 1 || read->current < 0 || read->current >= read->count)
        return false;
    info->index = std::uint32_t(read->current);
    info->spaceCount = std::uint32_t(read->count);
    return true;
}

bool qsn_get_space_info(QsnState& state, qsn_space_info* info)
{
    if (!info)
        return false;
    std::memset(info, 0, sizeof *info);
    return qsn_read_space_info(state, info, false);
}

bool qsn_cached_index(const QsnState& state, const char* display, std::int32_t* index)
{
    if (!state.index_cache)
        return false;
    const auto found = state.index_cache->find(display);
    if (found == state.index_cache->end())
        return false;
    *index = found->second;
    return true;
}

void qsn_store_cached_index(QsnState& state, const char* display, std::int32_t index)
{
    if (state.index_cache)
        (*state.index_cache)[display] = index;
}

bool qsn_at_edge(const QsnState& state, const qsn_space_info& info, bool right)
{
    if (info.spaceCount == 0)
        return true;
    const std::int32_t index = currentIndex(state, info);
    return right ? index + 1 >= std::int32_t(info.spaceCount) : index <= 0;
}

bool qsn_switch_in_direction(QsnState& state, bool right)
{
    qsn_space_info info;
    std::memset(&info, 0, sizeof info);
    // Without a reading there is no target: X11 switches to a desktop by its index,
    // never by a direction alone.
    if (!qsn_read_space_info(state, &info, true))
        return false;
    if (qsn_at_edge(state, info, right))
        return false;
    const std::int32_t target = currentIndex(state, info) + (right ? 1 : -1);
    if (!state.desktops->switchTo(target))
        return false;
    qsn_store_cached_index(state, info.displayIdentifier, target);
    if (state.switch_callback)
        state.switch_callback(std::uint32_t(target));
    return true;
}

bool qsn_switch_to_index(QsnState& state, std::uint32_t target)
{
    qsn_space_info info;
    std::memset(&info, 0, sizeof info);
    if (!qsn_read_space_info(state, &info, true))
        return false;
    assert(info.spaceCount > 0);
    const bool inRange = target < info.spaceCount;
    const std::int32_t destination = std::int32_t(inRange ? target : info.spaceCount - 1);
    if (currentIndex(state, info) == destination)
        return inRange;
    // However far the jump, one request.
    if (!state.desktops->switchTo(destination))
        return false;
    qsn_store_cached_index(state, info.displayIdentifier, destination);
    if (state.switch_callback)
        state.switch_callback(std::uint32_t(destination));
    return inRange;
}

bool qsn_start(QsnState& state)
{
    if (!required(state))
        return false;
    if (state.tapRunning)
        return true;
    if (!state.index_cache)
        state.index_cache.emplace();
    // Swipes are taken over where the system offers them; a desktop switch needs none.
    if (state.swipes && state.swipes->isAvailable()) {
        QsnState* self = &state;
        if (state.swipes->start([self](const platform::SwipeGestureEvent& event) { return qsn_tap_callback(*self, event); }))
            state.swipes->setGrabbing(state.swipe_takeover);
    }
    state.tapRunning = true;
    return true;
}

void qsn_stop(QsnState& state)
{
    state.index_cache.reset();
    if (state.swipes && state.swipes->isRunning())
        state.swipes->stop();
    state.tapRunning = false;
}

void qsn_set_swipe_takeover(QsnState& state, bool on)
{
    state.swipe_takeover = on;
    if (!on) {
        state.taking_over = false;
        state.switched_this_gesture = false;
    }
    if (state.swipes && state.swipes->isRunning())
        state.swipes->setGrabbing(on);
}

void qsn_set_mission_control_guard(QsnState& state, bool on)
{
    state.mission_control_guard = on;
}

void qsn_set_speed(QsnState& state, double speed)
{
    state.swipe_speed = speed;
}

void qsn_reset_index_cache(QsnState& state)
{
    if (state.index_cache)
        state.index_cache->clear();
}

void qsn_set_switch_callback(QsnState& state, std::function<void(std::uint32_t)> callback)
{
    state.switch_callback = std::move(callback);
}

bool qsn_mission_control_open(const QsnState&)
{
    return false;
}

bool qsn_tap_callback(QsnState& state, const platform::SwipeGestureEvent& event)
{
    constexpr bool swallow = true;
    constexpr bool pass = false;
    if (!state.swipe_takeover)
        return pass;
    // Posted by a program: never ours to take.
    if (event.synthetic)
        return pass;
    if (event.fingers != kSwitchingFingers)
        return pass;
    switch (event.phase) {
    case Phase::began:
        if (qsn_mission_control_open(state))
            return pass;
        state.taking_over = true;
        state.switched_this_gesture = false;
        return swallow;
    case Phase::changed:
        if (!state.taking_over)
            return pass;
        if (state.switched_this_gesture || event.progress == 0)
            return swallow;
        state.switched_this_gesture = true;
        switchFromSwipe(state, event.progress > 0);
        return swallow;
    case Phase::ended:
        if (!state.taking_over)
            return pass;
        if (!state.switched_this_gesture && event.velocity != 0) {
            state.switched_this_gesture = true;
            switchFromSwipe(state, event.velocity > 0);
        }
        state.taking_over = false;
        state.switched_this_gesture = false;
        return swallow;
    case Phase::cancelled:
        state.taking_over = false;
        state.switched_this_gesture = false;
        return swallow;
    case Phase::other:
        break;
    }
    return state.taking_over ? swallow : pass;
}

} // namespace input
