#include "game/gravlink/dro_gravlink_registration.h"

bool droRegisterGravlink() { return true; }

bool droRegisterGravlinkConductor() { return true; }

bool droRegisterGravlinkEquipment() { return true; }
