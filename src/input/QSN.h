#pragma once

// QSN, the Space engine (a "Space" is a virtual desktop): a small procedural module that
// switches desktops at once, reads which one is current, remembers where it last switched each
// display, and can take the touchpad's three-finger swipe over and turn it into the same instant
// switch. Its functions carry the prefix qsn_ and its record a fixed-size display name, the form
// the tests are written against; in the program only QSNEngine (SpacesCoordinator.h) calls them.
//
// Results are booleans; nothing throws. The engine's state lives in one QsnState record
// owned by the engine object (QSNEngine), which every function takes first. GUI thread
// only; the switch callback runs synchronously inside a switch.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {
class Desktops;
class SwipeGestures;
struct SwipeGestureEvent;
} // namespace platform

namespace input {

// Filled by the engine. Callers zero it before each read; a failed read may already
// have written displayIdentifier and leaves index and spaceCount as they were.
struct qsn_space_info {
    std::uint32_t index;        // 0-based current desktop of the display
    std::uint32_t spaceCount;   // at least 1 after a successful read
    char displayIdentifier[128];  // UTF-8, NUL-terminated
};

struct QsnState {
    // The system's desktops and swipes (not owned).
    platform::Desktops* desktops = nullptr;
    platform::SwipeGestures* swipes = nullptr;

    bool tapRunning = false;
    // display identifier -> index the engine last switched that display to; exists only
    // between qsn_start and qsn_stop.
    std::optional<std::map<std::string, std::int32_t>> index_cache;
    std::function<void(std::uint32_t)> switch_callback;
    double swipe_speed = 2000;
    bool swipe_takeover = false;
    bool mission_control_guard = false;
    bool taking_over = false;
    bool switched_this_gesture = false;
};

// Starts watching swipes (when the system offers them); true when running or already
// running; false when no window manager keeps desktops.
bool qsn_start(QsnState& state);
// Forgets the index cache and stops watching swipes; safe when not running.
void qsn_stop(QsnState& state);
// Zeroes the record and reads the current desktop; false without a record.
bool qsn_get_space_info(QsnState& state, qsn_space_info* info);
// One desktop to the right (true) or left.
bool qsn_switch_in_direction(QsnState& state, bool right);
// To a desktop by 0-based index; an index past the last desktop moves to the last one
// and answers false.
bool qsn_switch_to_index(QsnState& state, std::uint32_t target);
void qsn_set_swipe_takeover(QsnState& state, bool on);
// Stored for the settings; qsn_mission_control_open never sees an overview on X11, so the
// guard holds nothing back.
void qsn_set_mission_control_guard(QsnState& state, bool on);
// Stored for the swipe presets; a desktop switch on X11 is always immediate.
void qsn_set_speed(QsnState& state, double speed);
void qsn_reset_index_cache(QsnState& state);
void qsn_set_switch_callback(QsnState& state, std::function<void(std::uint32_t)> callback);

// Internal steps, public for tests.
bool qsn_read_space_info(QsnState& state, qsn_space_info* info, bool pointer);
// One swipe event; answers whether it is swallowed.
bool qsn_tap_callback(QsnState& state, const platform::SwipeGestureEvent& event);
bool qsn_at_edge(const QsnState& state, const qsn_space_info& info, bool right);
bool qsn_cached_index(const QsnState& state, const char* display, std::int32_t* index);
void qsn_store_cached_index(QsnState& state, const char* display, std::int32_t index);
// An overview of all windows is open, where a swipe keeps its usual meaning. X11 has
// no common overview that a client can detect, so the probe answers false.
bool qsn_mission_control_open(const QsnState& state);

} // namespace input
