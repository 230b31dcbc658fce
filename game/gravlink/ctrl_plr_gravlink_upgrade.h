// The player's gravity-link upgrade controller "ctrl_plr_gravlink_upgrade"
// (a "ctrl_base" class). It takes "gvl__set_upgrade" (a gvlUPGRADE_EVENT)
// from its actor's state machine and applies it: clip 0 of the gravity
// link gets the charge bonus plus its description's capacity and is filled
// anew (InitAmount), the weapon's refill limit goes back to its default,
// and the upgrade's flag names are or-ed into the owner's context flags
// every pass. The stage and the new flag are published in the owner's
// context as "gvl_upgrade" (int32_t) and "gvl_upgrade_new" (bool) while
// the controller is attached. A null record, or a machine without a
// gravity link, changes no weapon.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_base.h"

class propFSM;
struct gvlUPGRADE_EVENT;

// The two published keys.
extern const ctrlCONTEXT_KEY gvlUpgradeStageKey;
extern const ctrlCONTEXT_KEY gvlUpgradeNewKey;

class gvlCTRL_UPGRADE : public ctrlBASE {
public:
    ~gvlCTRL_UPGRADE() override;

    bool Attach(ctrlCONTEXT* parent) override;
    void Detach() override;
    // Follows a change of actor, then ors the flags in.
    void Process() override;
    void Apply(const gvlUPGRADE_EVENT* upgrade);

    dsVECTOR<dsSTRID> upgradeFlags;
    int32_t upgradeStage = 0;
    bool upgradeNew = false;

private:
    void Follow();
    void Unsubscribe();

    dsWEAK_REF<propFSM> m_fsm;
    ctrlCONTEXT* m_published = nullptr;
};

bool gvlRegisterUpgradeController();
