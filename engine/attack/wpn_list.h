// The weapon list "wpn_list" (wpnLIST, found with propFindWpnList): the
// weapons an entity carries, in its least form the one it holds now. The
// player camera asks that weapon for its aim correction
// ("weapon__request_cam_corr", wpn_weapon.h).
//
// The slots, ammunition, upgrades and the list's notifications are not
// built yet.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_prop.h"

class wpnLIST_DESC : public propENT_DESC {
public:
    // The mask of "wpn_list" (propKIND_WPN_LIST).
    const dsCLASS_MASK& GetClassMask() const override;
};

class wpnLIST : public propENT {
public:
    // The weapon held now; null for none (also once it is destroyed).
    propFSM* GetCurrentWeapon() const { return m_current.Get(); }
    void SetCurrentWeapon(propFSM* weapon) { m_current.Set(weapon); }

private:
    dsWEAK_REF<propFSM> m_current;
};

// The weapon list of an entity's property tree; null when it has none.
wpnLIST* wpnFindList(iaIACTOR* entity);

// Registers "wpn_list" under "prop_ent"; true without a property registry
// too (nothing to register in).
bool wpnRegisterList();
