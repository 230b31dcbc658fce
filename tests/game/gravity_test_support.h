// Test support for the gravity code: a gravity property with bodies of
// known gravity on an entity.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/actor/brand.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/level/gs_level.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/physkit/phys_system.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

namespace gravity_test {

// Registers "prop_syncable" and "gravity" in the property registry.
inline void RegisterGravityProperty()
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(droRegisterGravityProperty());
}

// A level with gravity: the physics kit with a world, the plain and the
// gravity domains, the gravity property and the gravity manager.
inline void StartGravityLevel(physSYSTEM& physics)
{
    gsSetLevelStateBits(~0u, false);
    physics.InitKit();
    physics.CreateWorld(nullptr);
    gsDOMAIN_SYS* plain =
        gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->Start());
    ASSERT_TRUE(droRegisterGravityDomain());
    RegisterGravityProperty();
    ASSERT_TRUE(droRegisterGravity());
}

// A gravity property on the entity (its container owns it) with one body
// per magnitude, each pulling down with it (a negative magnitude leaves the
// body unset); with none the property's own default body. Initialised.
inline propGRAVITY* AddGravity(entENTITY* entity, std::initializer_list<float> magnitudes)
{
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc("gravity") : nullptr;
    if (!entry || !entity)
        return nullptr;
    brand->ParseDescTree(entry);
    auto* gravity = dynamic_cast<propGRAVITY*>(propCreateObject(entry));
    if (!gravity)
        return nullptr;
    gravity->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    gravity->Attach(entity, propCREATE_CONTEXT{});
    for (float magnitude : magnitudes) {
        auto* body = new gravBODY();
        if (magnitude >= 0.0f)
            body->SetGravity({0.0f, -magnitude, 0.0f});
        gravity->AddBody(body);
    }
    gravity->Init();
    entity->GetContainer()->AppendPlain(gravity);
    return gravity;
}

}   // namespace gravity_test
