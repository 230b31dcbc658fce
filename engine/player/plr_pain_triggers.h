// The pain-effect triggers of the player's state machine (registry
// "ctrl_triggers", parent "base"), fed the parameters of "StartPainEffects"
// (plr_pain_effects.h) through the context item "param_list"; each answers
// false, doing nothing, without "param_list" (or the user entity where it
// needs one), else true:
//   desaturation       for a local player (0 or 1) and a "desaturationFactor":
//                      that player's camera slot desaturates (the player
//                      effects' kind) by a linear curve of the one key
//                      (0, factor);
//   sound_pain_effect  requests the user's state "LOW_HEALTH" ("heartBeat"
//                      true) or "NORMAL_HEALTH", sets the low-health sound
//                      level from "soundVolume" (else the user's maximum
//                      health) and its pitch from "pitch" (else 0);
//   low_hp_time_slow   with "lowHpTimeSlow" true, starts the time effect
//                      "lowhp_time_effect" (plr_time_effect.h).
// The user entity is the owner of the user record ("user").
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_desc.h"

class plrTRIG_DESATURATION : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrTRIG_SOUND_PAIN_EFFECT : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrTRIG_LOW_HP_TIME_SLOW : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// Registers the three under "base" (kept when registered); false without it.
bool plrRegisterPainTriggers();
