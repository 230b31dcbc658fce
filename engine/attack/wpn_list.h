// The weapon list "wpn_list" (wpnLIST, found with propFindWpnList): the
// weapons an entity carries, in its least form the one it holds now. The
// player camera asks that weapon for its aim correction
// ("weapon__request_cam_corr", wpn_weapon.h).
//
// Per weapon type it keeps two upgrades: the zoom upgrade value (what
// "GiveZoomUpgrade" raises; the scope's maximum zoom scales by it) and the
// spread upgrade factor; both 1 for a type never upgraded.
//
// The slots, ammunition and the list's notifications are not built yet.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_prop.h"

#include <vector>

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

    // The type's zoom upgrade value and spread upgrade factor; 1 for a type
    // without an entry (and the empty type).
    float GetZoomUpgrade(dsSTRID type) const;
    float GetSpreadUpgradeFactor(dsSTRID type) const;
    // Sets them for the type; the empty type is refused (nothing changes).
    void SetZoomUpgrade(dsSTRID type, float value);
    void SetSpreadUpgradeFactor(dsSTRID type, float factor);

private:
    struct UPGRADES {
        dsSTRID type;
        float zoom = 1.0f;
        float spread = 1.0f;
    };
    const UPGRADES* Find(dsSTRID type) const;
    UPGRADES* Entry(dsSTRID type);

    dsWEAK_REF<propFSM> m_current;
    std::vector<UPGRADES> m_upgrades;
};

// The weapon list of an entity's property tree; null when it has none.
wpnLIST* wpnFindList(iaIACTOR* entity);

// Registers "wpn_list" under "prop_ent"; true without a property registry
// too (nothing to register in).
bool wpnRegisterList();
