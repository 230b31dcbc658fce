// The gravity link's push states, the conductor's "gvl_shooting_state" and
// "gvl_shooting_state_plr": player weapon shooting states (their
// description is the shooting state's) that also answer the weapon's push
// question "gvl__request_tgt_push" (a gvlPUSH_INFO) while they are bound to
// a gravity link.
//
// The push: with an object held at P, the weapon's own aim question
// ("weapon__request_tgt") gives the aimed point T. When T differs from P,
// is not on the held object and lies beyond it seen from the attack focus
// A (|A - P|^2 <= |A - T|^2), the push goes from P towards T; otherwise
// along the weapon's aim direction towards the point 100 ahead of P. Both
// set the record's "along the aim" flag. The player's state then asks the
// aim assistance (atkGRAVLINK_DESC::AimAssistDirection) from the held
// object with the held category's "angleAimAssist" ("angleAimAssistMinizoom"
// while the context has the flag "minizoom"): a point found becomes the
// target, its direction the push's, and the record aim-assisted; the
// "along the aim" flag is always cleared.
//
// Main thread only.
#pragma once

#include "engine/player/ws_plr_weapon.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"

class fsmSTATE_FACTORY;
class wpnGRAVLINK;

class gvlSHOOTING_STATE : public wsSHOOTING_STATE {
public:
    // The shooting state's binding, then "gvl__request_tgt_push".
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;
    virtual void AnswerPush(gvlPUSH_INFO& request);

protected:
    wpnGRAVLINK* Gravlink() const;

private:
    static void OnPush(void* self, void* data);
};

class gvlSHOOTING_STATE_PLR : public gvlSHOOTING_STATE {
public:
    void AnswerPush(gvlPUSH_INFO& request) override;
};

// Enters the two kinds in the conductor's table.
void gvlAddPushStateKinds(fsmSTATE_FACTORY& factory);
