// Registrations of the gravity-link weapon, each false on failure.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// The gravity-link weapon and its attack.
bool droRegisterGravlink();
// The gravity-link state-machine conductor.
bool droRegisterGravlinkConductor();
// The equipment property "prop_grap_mng".
bool droRegisterGravlinkEquipment();
