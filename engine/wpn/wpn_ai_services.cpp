// The weapon list's answers to the AI (aiOBJECT_SERVICES): an AI owner's
// weapons become its weapon user's strike slots (at its start, and a weapon
// gained later when the list places it), the current weapon's type,
// whether an object's health property reports it dead, its hit points, a
// weapon's clip and its reload, a death of a kind through the health
// property, and the throw of every weapon.
#include <memory>

#include "engine/actor/prop_find.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/prop_fireable.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/wpn/wpn_ai_handler.h"
#include "engine/wpn/wpn_ai_runtime.h"
#include "engine/wpn/wpn_list.h"

namespace {

wpnLIST_BASE* AiServicesListOf(const iaIACTOR& object)
{
    return object.GetContainer() ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(object.GetContainer())) : nullptr;
}

// Every held weapon (by slot, its index the slot's) gives a slot per strike
// of its usage description.
bool PrepareWeapons(aiUNIT& unit)
{
    const wpnLIST_BASE* list = AiServicesListOf(unit);
    if (!list)
        return false;
    aiWEAPON_USER& user = unit.GetWeaponUser();
    for (int32_t slot = 0; slot < int32_t(list->GetSlots().size()); ++slot) {
        const wpnWEAPON* weapon = list->GetSlotWeapon(slot);
        const aiWPN_USABLE_DESC* usage = weapon ? wpnAiUsageOf(*weapon) : nullptr;
        if (!usage)
            continue;
        for (const aiSTRIKE_DESC& strike : usage->GetStrikes())
            user.AddSlot(slot, std::make_shared<const aiSTRIKE_DESC>(strike), weapon->GetOwner());
    }
    return true;
}

}   // namespace

bool wpnTakeLateWeaponStrikes(aiUNIT& unit, const wpnWEAPON& weapon)
{
    const wpnLIST_BASE* list = AiServicesListOf(unit);
    const aiWPN_USABLE_DESC* usage = wpnAiUsageOf(weapon);
    aiWEAPON_USER& user = unit.GetWeaponUser();
    if (!list || !usage || !(unit.GetState().flags & aiFLAG2_WEAPONS_PREPARED))
        return false;
    int32_t listSlot = -1;
    for (int32_t slot = 0; slot < int32_t(list->GetSlots().size()) && listSlot < 0; ++slot)
        if (list->GetSlotWeapon(slot) == &weapon)
            listSlot = slot;
    if (listSlot < 0)
        return false;
    for (const aiWEAPON_SLOT& held : user.GetSlots())
        if (held.usable.Get() == weapon.GetOwner())
            return false;
    // The slots name the weapon by the unit's entry of it, where its
    // enabled state is kept (the list's slot when it has none yet).
    const int32_t entry = user.FindWeapon(weapon.GetOwner());
    const int32_t weaponIndex = entry >= 0 ? entry : listSlot;
    bool added = false;
    for (const aiSTRIKE_DESC& strike : usage->GetStrikes()) {
        const int32_t at = user.AddSlot(weaponIndex, std::make_shared<const aiSTRIKE_DESC>(strike), weapon.GetOwner());
        if (at < 0)
            break;
        // As the slots the unit's use started with.
        if (user.IsEnabled())
            user.GetSlots()[at].enableFlags |= aiSLOT_BY_USER;
        added = true;
    }
    return added;
}

namespace {

dsSTRID CurrentWeaponType(const iaIACTOR& object)
{
    const wpnLIST_BASE* list = AiServicesListOf(object);
    const wpnWEAPON* weapon = list ? list->GetCurrentWeapon() : nullptr;
    return weapon ? weapon->GetTypeName() : dsSTRID();
}

bool IsDead(const iaIACTOR& object)
{
    const auto* fireable =
        object.GetContainer() ? dynamic_cast<const propFIREABLE*>(propFindFireable(object.GetContainer())) : nullptr;
    return fireable && fireable->IsDead();
}

bool HitPoints(const iaIACTOR& object, int32_t& points)
{
    const auto* fireable =
        object.GetContainer() ? dynamic_cast<const propFIREABLE*>(propFindFireable(object.GetContainer())) : nullptr;
    if (!fireable)
        return false;
    points = int32_t(fireable->GetHealthAbs());
    return true;
}

// The clip of the weapon's first attack; the clips its class describes.
bool ClipState(const iaIACTOR& object, aiCLIP_STATE& out)
{
    const wpnWEAPON* weapon = wpnFindWeapon(const_cast<iaIACTOR*>(&object));
    if (!weapon)
        return false;
    out = aiCLIP_STATE();
    out.hasUsage = wpnAiUsageOf(*weapon) != nullptr;
    const wpnATTACK* attack = weapon->GetAttacks().GetAttack(0);
    const wpnCLIP* clip = attack ? attack->clip.Get() : nullptr;
    if (clip) {
        out.hasClip = true;
        out.unlimited = clip->unlimited;
        out.ammo = clip->ammo;
        out.capacity = clip->capacity;
    }
    const wpnWEAPON_DESC* desc = weapon->GetWeaponDesc();
    out.clipCount = desc ? int32_t(desc->clips.size()) : 0;
    return true;
}

void ReloadClip(iaIACTOR& object, int clip)
{
    static const dsSTRID kReload("reload");
    if (wpnWEAPON* weapon = wpnFindWeapon(&object)) {
        wpnCMD_DATA data;
        data.attack = clip;
        weapon->SendCommand(kReload, data);
    }
}

// The health property's death of the kind ("RAGDOLL", ...); nothing for an
// object without one.
void AiServiceDieByKind(iaIACTOR& object, const char* kind)
{
    auto* fireable =
        object.GetContainer() ? dynamic_cast<propFIREABLE*>(propFindFireable(object.GetContainer())) : nullptr;
    if (fireable)
        fireable->DieByKind(kind);
}

void AiServiceThrowWeapons(iaIACTOR& object)
{
    if (wpnLIST_BASE* list = AiServicesListOf(object))
        list->ThrowAllWeapons();
}

}   // namespace

void wpnRegisterAiServices()
{
    aiOBJECT_SERVICES services;
    services.prepareWeapons = &PrepareWeapons;
    services.currentWeaponType = &CurrentWeaponType;
    services.isDead = &IsDead;
    services.hitPoints = &HitPoints;
    services.clipState = &ClipState;
    services.reloadClip = &ReloadClip;
    services.dieByKind = &AiServiceDieByKind;
    services.throwWeapons = &AiServiceThrowWeapons;
    aiSetObjectServices(services);
}
