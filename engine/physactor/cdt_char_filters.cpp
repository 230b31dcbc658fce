#include "engine/physactor/cdt_char_filters.h"

#include "engine/actor/ent_entity.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

// Query flags of the rows below.
constexpr uint32_t kRayBodies = CDTQ_RAY_BODIES;
constexpr uint32_t kRayBodiesZero = CDTQ_RAY_BODIES | CDTQ_ALLOW_ZERO_LENGTH;
// Group masks: every group but debris, living and dead characters,
// character items, weapons, props and bit 0x400 (players); the same with
// props (AI); only the living characters (bodies); every group but
// debris, characters, items and weapons (colouring).
constexpr uint32_t kGroupsPlayer = 0xFFFE9277u;
constexpr uint32_t kGroupsAi = 0xFFFF9277u;
constexpr uint32_t kGroupsBodies = cdtGROUP_BIPED_CHAR | cdtGROUP_MESH_CHAR;
constexpr uint32_t kGroupsColorize = 0xFFFF9677u;

cdtFILTER* MakeFloorPlayer() { return new cdtFLOOR_FILTER(kRayBodies, kGroupsPlayer, cdtTYPE_PLR_MOVE); }
cdtFILTER* MakeSpherePlayer() { return new cdtFLOOR_FILTER(kRayBodiesZero, kGroupsPlayer, cdtTYPE_PLR_MOVE); }
cdtFILTER* MakeBodies() { return new cdtBODIES_FILTER(CDTQ_NO_PHYSICS_WORLD, kGroupsBodies, 0); }
cdtFILTER* MakeColorize() { return new cdtFILTER(CDTQ_STRICT_HIDDEN, kGroupsColorize, cdtTYPE_SCORCH); }

// The AI floor sees what the AI sphere sees, less "phys_regular", and
// stands on player and AI surfaces alike.
cdtFILTER* MakeFloorAi()
{
    cdtFILTER* filter = new cdtAI_FLOOR_FILTER(kRayBodiesZero, kGroupsAi, cdtTYPE_AI_MOVE);
    filter->typeMask |= cdtTYPE_PLR_MOVE;
    filter->groupMask &= ~cdtGROUP_PHYS_REGULAR;
    return filter;
}

cdtFILTER* MakeSphereAi() { return new cdtAI_FLOOR_FILTER(kRayBodiesZero, kGroupsAi, cdtTYPE_AI_MOVE); }

// Flying units meet "cdt_on_ai_fly" surfaces in place of walking ones.
cdtFILTER* MakeSphereAiFly()
{
    cdtFILTER* filter = new cdtAI_FLOOR_FILTER(kRayBodiesZero, kGroupsAi, cdtTYPE_AI_MOVE);
    filter->typeMask = (filter->typeMask & ~uint64_t(cdtTYPE_AI_MOVE)) | cdtTYPE_AI_FLY;
    return filter;
}

struct NAMED_FACTORY {
    const char* name;
    cdtFILTER_FACTORY factory;
};

// clang-format off
const NAMED_FACTORY kFactories[] = {
    {"refine_floor_plr", &MakeFloorPlayer},
    {"refine_sphere_plr", &MakeSpherePlayer},
    {"refine_bodies_plr", &MakeBodies},
    {"refine_colorize_plr", &MakeColorize},
    {"refine_floor_ai", &MakeFloorAi},
    {"refine_sphere_ai", &MakeSphereAi},
    {"refine_sphere_ai_fly", &MakeSphereAiFly},
    {"refine_bodies_ai", &MakeBodies},
    {"refine_colorize_ai", &MakeColorize},
};
// clang-format on

}   // namespace

bool cdtBODIES_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!cdtFILTER::AcceptInstance(instance))
        return false;
    if (!ignoredInstance)
        return true;
    const entENTITY* ignored = ignoredInstance->GetEntity();
    const entENTITY* entity = instance->GetEntity();
    return !ignored || !entity || entity->GetFollowLink().GetLinkedEntity() != ignored;
}

bool cdtFLOOR_FILTER::AcceptInstance(objINSTANCE* instance)
{
    const physBODY_SET* bodies = instance ? physGetBodySet(instance) : nullptr;
    if (bodies && bodies->Count() > 0 && (bodies->At(0)->GetFlags() & cdtBODY_NO_FLOOR))
        return false;
    return cdtBODIES_FILTER::AcceptInstance(instance);
}

bool cdtFLOOR_FILTER::AcceptObject(m3dOBJECT* object)
{
    if (object && (object->flags & cdtOBJ_NO_FLOOR))
        return false;
    return AcceptObjectDefault(object);
}

bool cdtAI_FLOOR_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (instance && (instance->GetFlags2() & cdtINST2_OFF_AI_MOVE))
        return false;
    return cdtFLOOR_FILTER::AcceptInstance(instance);
}

void cdtRegisterCharFilters()
{
    cdtFILTER_REGISTRY& registry = cdtGetFilterRegistry();
    for (const NAMED_FACTORY& entry : kFactories)
        registry.Register(entry.name, entry.factory);
}
