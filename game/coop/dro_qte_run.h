// A quick-time event description run on its own, as a tool or a test runs
// it: the machine of the description at 30 steps a second, fed named events
// at given times, and every event it raises written down with the time.
//
// The description is read like one of the library's ("nameStateFactory"
// picks the registry; "human" when it names none), its machine reset
// ("fsm__reset") and stepped. An event due at time T is handed to the
// machine before the first step that starts at or after T; an event the
// machine's states raise is noted at the time the step (or the feeding)
// ends. The events fed themselves are not noted, what they cause is.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class psSECTION;

struct qteRUN_EVENT {
    float time = 0.0f;
    std::string name;
};

struct qteRUN_LINE {
    float time = 0.0f;
    std::string name;
};

inline constexpr float qteRUN_STEP = 1.0f / 30.0f;

// Runs the description for `seconds`; false (with `error` set) when it
// cannot be read or its registry is unknown.
bool qteRunDescription(const psSECTION& description, const std::vector<qteRUN_EVENT>& events, float seconds,
                       std::vector<qteRUN_LINE>& raised, std::string& error);

// "NAME@SECONDS" as an event; false for a text without "@", an empty name or
// a time that is not a finite number at or above 0.
bool qteParseRunEvent(const char* text, qteRUN_EVENT& event);
