// Registrations of the gravity-link weapon, each false on failure (true
// when there is no property registry to register in).
//
// Main thread only.
#pragma once

// The weapon class "gravlink" under "weapon" (wpn_gravlink.h) and its
// attack "atk_gravlink" under "atk_plr" (atk_gravlink.h), the pump end
// effects and the cursor's refine filter (dro_ee_gravity_pump.h).
bool droRegisterGravlink();
// The conductor "fsm_gvl_conductor" with its conditions, operators and
// controllers (gvl_conductor.h).
bool droRegisterGravlinkConductor();
// The equipment property "prop_grap_mng" under "prop_ent" (prop_grap_mng.h).
bool droRegisterGravlinkEquipment();
