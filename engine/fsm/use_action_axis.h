// The axis use actions "use_action_axis" and "use_action_axis_twist"
// (under "use_action_base" in "ctrl_triggers"): while the user operates a
// usable they turn its analogue input into events of state machines.
//
// A command's value is read from the user's input actions (the first
// action listing the command; a command no action lists reads 0).
//
// "use_action_axis" (keys "nameCmd1", the negative side, and "nameCmd2",
// the positive): its use takes value(nameCmd2) - value(nameCmd1); when that
// differs from the last value it reported by more than 0.000001 (the first
// move away from 0 included), it reports it: each "nameEvent" event goes to
// the user's machine with the block useAXIS_VALUE.
//
// "use_action_axis_twist" (keys "nameCmdUp", "nameCmdLeft", "nameCmdDown",
// "nameCmdRight"): x = right - left, y = up - down, strength = |(x, y)|;
// from strength 0.1 on, its use sends "input_event__axis_twist_output" with
// the block useAXIS_TWIST {angle, strength}, angle the direction of (x, y)
// in degrees in [0, 360) (right 0, down 90, left 180, up 270), to the
// user's machine and then to the machine of the usable's owner entity
// (when it has one).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/use_action.h"

inline constexpr const char useACTION_AXIS_CLASS[] = "use_action_axis";
inline constexpr const char useACTION_AXIS_TWIST_CLASS[] = "use_action_axis_twist";

// The parameter blocks of the events.
struct useAXIS_VALUE {
    float value = 0.0f;
};
struct useAXIS_TWIST {
    float angle = 0.0f;
    float strength = 0.0f;
};

class useACTION_AXIS : public useACTION_BASE {
public:
    // The change below which nothing is reported.
    static constexpr float MIN_CHANGE = 0.000001f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    dsSTRID nameCmd1;
    dsSTRID nameCmd2;
    float lastValue = 0.0f;
};

class useACTION_AXIS_TWIST : public useACTION_BASE {
public:
    // Reading the description sets the dead zone to this.
    static constexpr float DEAD_ZONE = 0.1f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    dsSTRID nameCmdUp;
    dsSTRID nameCmdLeft;
    dsSTRID nameCmdDown;
    dsSTRID nameCmdRight;
    float deadZone = DEAD_ZONE;
};

// The value of the command in the user's input actions; 0 when none lists
// it.
float useCommandValue(const useUSER* user, dsSTRID command);

// Register "use_action_axis", "use_action_axis_twist", or both under
// "use_action_base" in "ctrl_triggers" (registering that first). False
// without the registry.
bool useRegisterAxisAction();
bool useRegisterAxisTwistAction();
bool useRegisterAxisActions();
