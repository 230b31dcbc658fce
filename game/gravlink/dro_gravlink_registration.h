// Registrations of the gravity-link weapon, each false on failure (true
// when there is no property registry to register in).
//
// Main thread only.
#pragma once

// The weapon class "gravlink" under "weapon" (wpn_gravlink.h).
bool droRegisterGravlink();
// The gravity-link state-machine conductor (a stand-in: registers nothing).
bool droRegisterGravlinkConductor();
// The equipment property "prop_grap_mng" under "prop_ent" (prop_grap_mng.h).
bool droRegisterGravlinkEquipment();
