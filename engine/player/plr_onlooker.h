// The spectator: a use processor of class "plr_spectator" (plrSPECTATOR,
// under "use_processor") for a player without a body, whose camera follows
// the other players, and the use action "use_action_spectator_switch"
// (plrUA_SPECTATOR_SWITCH) that steps it on to the next one. Both are
// registered by plrRegisterSpectator.
//
// Init runs the use processor's, then makes its controller context the
// owner's ("ent_user" the owner, "ent_usable" none), gives it the input
// actions of the owner's plr_input ("input_ctrl", and the user record's
// table) and keeps that property's input context; the player camera takes
// the mode "default". NextPlayer advances the followed index (-1 at first,
// so the first switch follows player 0) by one, wrapping at the player
// list's count, and the camera follows that player's entity; an index
// without an entry or entity still advances and leaves the camera. An
// empty list follows nobody and keeps the index.
//
// Main thread only.
#pragma once

#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"

class plrCAMERA_BASE;
class plrINPUT;

class plrSPECTATOR_DESC : public usePROCESSOR_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class plrSPECTATOR : public usePROCESSOR {
public:
    bool Init() override;

    // Follows the next player of the player list.
    void NextPlayer();
    int32_t GetFollowedIndex() const { return m_followed; }
    // The input context of the owner's plr_input; empty without one.
    const gsiCONTEXT::REF& GetInputContext() const { return m_inputContext; }

private:
    plrCAMERA_BASE* Camera();
    plrINPUT* Input();

    plrCAMERA_BASE* m_camera = nullptr;
    plrINPUT* m_input = nullptr;
    int32_t m_followed = -1;
    gsiCONTEXT::REF m_inputContext;
};

class plrUA_SPECTATOR_SWITCH : public useACTION_BASE {
public:
    // The base step, then the owner's spectator's NextPlayer (nothing
    // without one).
    void Apply(useUSER* user, ctrlBASE* controller) override;
};

// Registers "plr_spectator" under "use_processor" and
// "use_action_spectator_switch" under "use_action_base" (each kept when
// registered already); false when a parent is missing.
bool plrRegisterSpectator();
