// Test support for the grenade weapon: a hand class whose state machine
// has one shooting state, and a grenade weapon property of it added to an
// entity and initialised.
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/fsm/fsm_prop.h"
#include "game/fx/dro_grenade.h"

namespace grenade_fixture {

constexpr const char kHand[] =
    "descFsm {\n nameStateFactory = \"common\"\n states {\n  UNDEF { type = \"wpn_shoot\" }\n }\n}\n";

// The weapon, or null when it cannot be made or its Init fails (it stays
// in the entity's container then).
inline droGRENADE* AddGrenadeWeapon(entENTITY* entity, const psSECTION& hand)
{
    BRAND_KIND* brand = propGetBrand();
    if (brand && !brand->FindDesc("t_hand"))
        brand->DeriveDesc("t_hand", droGRENADE_CLASS, hand);
    BRAND_ENTRY* entry = brand ? brand->FindDesc("t_hand") : nullptr;
    if (!entry || !entity)
        return nullptr;
    brand->ParseDescTree(entry);
    auto* weapon = dynamic_cast<droGRENADE*>(propCreateObject(entry));
    if (!weapon)
        return nullptr;
    weapon->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    weapon->Attach(entity, propCREATE_CONTEXT{});
    const bool ready = weapon->Init();
    entity->GetContainer()->AppendPlain(weapon);
    return ready ? weapon : nullptr;
}

}   // namespace grenade_fixture
