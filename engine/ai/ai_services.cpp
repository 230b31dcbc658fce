#include "engine/ai/ai_services.h"

namespace {

aiOBJECT_SERVICES g_services;

}   // namespace

void aiSetObjectServices(const aiOBJECT_SERVICES& services)
{
    if (services.prepareWeapons)
        g_services.prepareWeapons = services.prepareWeapons;
    if (services.currentWeaponType)
        g_services.currentWeaponType = services.currentWeaponType;
    if (services.isDead)
        g_services.isDead = services.isDead;
}

const aiOBJECT_SERVICES& aiGetObjectServices() { return g_services; }

void aiResetObjectServices() { g_services = aiOBJECT_SERVICES(); }
