/*
 * Chains the gravity-link registrations: droRegisterGravlink joins its three calls with && in
 * order, so the first failure leaves the later ones uncalled.
 */
#include "game/gravlink/dro_gravlink_registration.h"

#include "game/gravlink/atk_gravlink.h"
#include "game/gravlink/dro_ee_gravity_pump.h"
#include "game/gravlink/gvl_conductor.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"

bool droRegisterGravlink()
{
    return wpnRegisterGravlink() && atkRegisterGravlinkAttack() && droRegisterGravityPumpEffects();
}

bool droRegisterGravlinkConductor() { return gvlRegisterConductor(); }

bool droRegisterGravlinkEquipment() { return propRegisterGrapMng(); }
