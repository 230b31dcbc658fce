/*
 * Answers the physics system's questions about game objects by going from a body or link to its
 * owner and on to that owner's entity. A missing step on the way ends in a neutral answer or in
 * nothing done, so callers may pass bodies without an entity. The class keeps no state of its own
 * here; the answers are looked up anew on each call.
 */
#include "engine/world/ws_phys_system.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/cdt_stat.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// Every layer but layer 0.
constexpr uint32_t kAllButLayer0 = ~uint32_t(1);

entENTITY* EntityOf(const objINSTANCE* owner) { return owner ? owner->GetEntity() : nullptr; }

}   // namespace

int wsPHYS_SYSTEM::GetWeightClass(const physBODY_LINK* link) { return physWeightClassOf(link); }

// An unclassified link gets the caller's own answer. Class 3 against a minimum of 2 gives 1,
// against 4 gives 0.
int wsPHYS_SYSTEM::IsWeightClassAtLeast(const physBODY_LINK* link, int minimum, int unclassified)
{
    const int weightClass = GetWeightClass(link);
    if (weightClass == 0)
        return unclassified;
    // "No body" is 5, the highest number, so without this test it would pass as heavier than
    // everything.
    if (weightClass == physWEIGHT_NONE)
        return 0;
    return weightClass >= minimum ? 1 : 0;
}

void wsPHYS_SYSTEM::OnBodyBreak(const physBODY* body)
{
    entENTITY* entity = body ? EntityOf(body->GetOwner()) : nullptr;
    m3dOBJECT* node = body ? body->GetLink().GetNode(0) : nullptr;
    if (!entity || !node)
        return;
    if (auto* destructible =
            dynamic_cast<propRB_HKX*>(propFindByMask(entity->GetContainer(), propRB_HKX_DESC::s_classMask)))
        destructible->PlayBreakEffect(node);
}

bool wsPHYS_SYSTEM::UsesDataArchives()
{
    const gsPRELOAD_MNG* preload = gsGetPreloadMng();
    return preload && preload->useArc;
}

void wsPHYS_SYSTEM::BindLevelName() { cdtGetStat().BindLevelName(gsCurrentLevelName()); }

void wsPHYS_SYSTEM::SetupCollisionLayers()
{
    // Enabling everything has to come first, since it would undo the exceptions made below.
    EnableLayerCollisions(~uint32_t(0), ~uint32_t(0));
    DisableLayerCollisions(1u << wsLAYER_NO_SELF, 1u << wsLAYER_NO_SELF);
    DisableLayerCollisions(1u << wsLAYER_ONLY_WITH_0_B, kAllButLayer0);
    DisableLayerCollisions(1u << wsLAYER_ONLY_WITH_0_A, kAllButLayer0);
}

bool wsPHYS_SYSTEM::SkipWakeOnRemove(const physBODY* body)
{
    const entENTITY* entity = body ? EntityOf(body->GetOwner()) : nullptr;
    return entity && (entity->GetEntityFlags() & entFLAG_FARM_REGISTERED) != 0;
}

void wsPHYS_SYSTEM::DispatchCollisionEvent(physCOLLISION_EVENT* event)
{
    // The condition reads as (event && event->link) ? ... : nullptr, so a null event or link ends
    // here without a dispatch.
    if (entENTITY* entity = event && event->link ? EntityOf(event->link->GetOwner()) : nullptr)
        entity->OnContact(*event);
}
