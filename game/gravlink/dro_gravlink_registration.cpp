#include "game/gravlink/dro_gravlink_registration.h"

#include "engine/os/os_stand_in.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"

bool droRegisterGravlink() { return wpnRegisterGravlink(); }

TVX_STAND_IN("droRegisterGravlinkConductor", "registers the gravity-link state-machine conductor");
bool droRegisterGravlinkConductor() { return true; }

bool droRegisterGravlinkEquipment() { return propRegisterGrapMng(); }
