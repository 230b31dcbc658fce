/*
 * Holds one table of function pointers for the whole program, which callers fill piece by piece
 * and read back by reference.
 */
#include "engine/ai/ai_services.h"

namespace {

aiOBJECT_SERVICES gServices;

}   // namespace

void aiSetObjectServices(const aiOBJECT_SERVICES& services)
{
    // Merged field by field, so several callers can each pass a table with only their own services
    // filled in.
    if (services.prepareWeapons)
        gServices.prepareWeapons = services.prepareWeapons;
    if (services.currentWeaponType)
        gServices.currentWeaponType = services.currentWeaponType;
    if (services.isDead)
        gServices.isDead = services.isDead;
    if (services.hitPoints)
        gServices.hitPoints = services.hitPoints;
    if (services.clipState)
        gServices.clipState = services.clipState;
    if (services.reloadClip)
        gServices.reloadClip = services.reloadClip;
    if (services.makeWeaponUser)
        gServices.makeWeaponUser = services.makeWeaponUser;
    if (services.dieByKind)
        gServices.dieByKind = services.dieByKind;
    if (services.throwWeapons)
        gServices.throwWeapons = services.throwWeapons;
}

// Refers to the live table: a later set or reset shows through a reference already held.
const aiOBJECT_SERVICES& aiGetObjectServices() { return gServices; }

void aiResetObjectServices() { gServices = aiOBJECT_SERVICES(); }
