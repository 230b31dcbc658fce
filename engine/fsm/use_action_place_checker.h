// The place-checker use action "use_action_place_checker" (under
// "use_action_base" in "ctrl_triggers"): a use action that is usable only
// while its user stands at the usable's place.
//
// The place is the record "place_checker_info" that a "ctrl_place_checker"
// controller of the same usable publishes (fsm/ctrl_place_checker.h); its
// distance to the user's instance is computed at most once per frame and
// user, however many actions read it. The action's test passes when that
// distance is not greater than "placeChecker.distReach" (default 0.000001:
// the user stands at the place); without the record it never passes. Its
// place-check priority is 1.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fsm/use_action.h"

inline constexpr const char useACTION_PLACE_CHECKER_CLASS[] = "use_action_place_checker";

class useACTION_PLACE_CHECKER : public useACTION_BASE {
public:
    // The use action's keys, then "placeChecker.distReach".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // 1.
    int32_t GetHintPriority(useUSER* user, ctrlBASE* controller) const override;
    // The distance test above.
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    float distReach = 0.000001f;
};

// Registers "use_action_place_checker" under "use_action_base" in
// "ctrl_triggers" (registering that first). False without the registry.
bool useRegisterPlaceCheckerAction();
