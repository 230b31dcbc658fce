// Sprint and resting: the controller "ctrl_sprint" (on "ctrl_base") and the
// conditions "sprint" and "move".
//
// ctrl_sprint keeps the sprint time T (0 when made) and, each main pass with
// dt the frame time, over the flags of its use processor (the persistent
// flags of the processor's context: "sprint_on", "disable_sprint",
// "force_walk"; its effective flags: "falling", "crouch_on"):
//   1. with "sprint_on" and not "disable_sprint" T grows by dt; else, while
//      T > 1e-6 and not "falling", it falls by restingCoeff x dt;
//   2. T > maxSprintTime sets "disable_sprint" and requests the user
//      entity's state "BREATHING_START"; else T < 1e-6 with "disable_sprint"
//      clears it, requests "BREATHING_STOP" and sets T to 0;
//   3. while "disable_sprint" is set: "force_walk" when restingWalkTime >
//      maxSprintTime - T and not "crouch_on", else cleared.
// Its description reads "maxSprintTime", "restingCoeff" and
// "restingWalkTime" (floats, 0; a missing key keeps the inherited value).
//
// "sprint": the render camera's ("camera") forward, flattened on the user
// entity's up, is a direction the body can move along (plr_body_link.h);
// when it is not, the body record's flag 0x1000 is set and the answer is
// false. "move": the user's input direction, flattened; when it does not
// normalise, false with "checkInput" (true for a new description, kept when
// missing), else the user's second direction vector; then the body's
// movement check.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"

class plrCTRL_SPRINT_DESC : public ctrlBASE_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    const dsCLASS_MASK& GetClassMask() const override;

    float maxSprintTime = 0.0f;
    float restingCoeff = 0.0f;
    float restingWalkTime = 0.0f;
    static dsCLASS_MASK s_classMask;
};

class plrCTRL_SPRINT : public ctrlBASE {
public:
    // The frame's step (see the top) in the main pass.
    void Process() override;
    // The step with the frame time dt.
    void Step(float dt);
    float GetSprintTime() const { return m_time; }

private:
    float m_time = 0.0f;
};

class plrCOND_SPRINT : public ctrlCONDITION_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class plrCOND_MOVE : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    bool checkInput = true;
};

// Registers "ctrl_sprint", "sprint" and "move" (kept when registered); false
// when a parent is missing.
bool plrRegisterSprint();
