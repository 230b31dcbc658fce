// The camera-effect, turn and distance triggers of the player's state
// machine (registry "ctrl_triggers", parent "base"); each answers false,
// doing nothing, when a context item it needs is missing, else true:
//   set_dynamic_dof_focus  moves the depth-of-field focus target (gsDOF,
//                    fx/cam_dof.h) of the camera of "ent_user"'s local
//                    index to the distance of its cursor's hit, 2,000,000
//                    without one;
//   dynamic_dof      "onDynamicDof" (false) applies the preset "dofName" to
//                    camera 0; else the scripted or "ingame" preset, and
//                    the cursor's query starts afresh;
//   vignette_effect  sends a vignette ("enable", "transitionTime",
//                    "fadeSize", "fade", "blurSize", "blur") to both slots;
//   turn_around      turns the camera ("plr_camera") so that its forward,
//                    flattened on the user's up, lies "angleDir" (80)
//                    degrees from the reference ("dirBase" "input": the
//                    user's input, at least 0.01 long; "itrc": the current
//                    cover's facing reversed): d, the wanted turn wrapped
//                    into [-180, 180), is left alone within "angleAcc" (80)
//                    and else asked for whole ("isExact", true) or less
//                    angleAcc (false for a missing forward or reference);
//   turn_180         asks the camera for a turn of 180 degrees;
//   calc_dist        adds "ent_user"'s displacement of the frame to
//                    "accum_dist"; past "distFireEvent" (50) it fires
//                    "DistanceStagePassed" {"owner"} and subtracts it once
//                    (a step of 0 or less fires nothing).
// Inherited keys keep their value when missing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_desc.h"

class iaIACTOR;

class plrTRIG_SET_DYNAMIC_DOF_FOCUS : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrTRIG_DYNAMIC_DOF : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    bool onDynamicDof = false;
    dsSTRID dofName;
};

class plrTRIG_VIGNETTE : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    bool enable = false;
    float transitionTime = 0.0f;
    float fadeSize = 0.0f;
    float fade = 0.0f;
    float blurSize = 0.0f;
    float blur = 0.0f;
};

class plrTRIG_TURN_AROUND : public ctrlDESC {
public:
    enum BASE : uint8_t { BASE_INPUT = 0, BASE_ITRC = 1 };

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;
    // The turn asked for a signed angle a from the reference, or 0 for none.
    float TurnFor(float a) const;

    float angleAcc = 80.0f;
    float angleDir = 80.0f;
    bool isExact = true;
    BASE dirBase = BASE_INPUT;
};

class plrTRIG_TURN_180 : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrTRIG_CALC_DIST : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;
    // Adds the distance to the accumulator and fires as above; the number
    // of events fired (0 or 1).
    int32_t Accumulate(const iaIACTOR* owner, float distance, float& accumulator) const;

    float distFireEvent = 50.0f;
};

// Registers the six under "base" (kept when registered); false without it.
bool plrRegisterCamTriggers();
