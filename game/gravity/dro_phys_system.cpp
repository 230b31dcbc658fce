/*
 * Carries physics callbacks over to the game's entities. Most of them start from an untyped
 * pointer, find the collision instance behind it and then the instance's entity, and act on that
 * entity's properties or tell the subscribed actors. A link missing anywhere on that path ends the
 * work quietly or, for gravity, falls back to the shared-world answer. SpawnSplash stands apart
 * and needs only a position and a current scene.
 */
#include "game/gravity/dro_phys_system.h"

#include <cassert>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_rb_params.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// The initialisation data of a splash entity.
constexpr intptr_t kSplashInitData = 64;

// The groups of an instance whose collision mode is never changed.
constexpr uint32_t kKeptCollisionGroups = 0x1000;

// The entity of an instance; null without instance or entity.
iaIACTOR* EntityOf(const objINSTANCE* instance) { return instance ? instance->GetEntity() : nullptr; }

}   // namespace

acBUCKET_MAP& droGetPhysNotificationMap()
{
    // Built at the first call, so actors can subscribe whether or not a physics system exists yet.
    static acBUCKET_MAP map;
    return map;
}

void droPHYS_SYSTEM::OnObjectEvent(void* body, int event)
{
    // A main thread id of 0 passes the check as well.
    assert(osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId());
    // Lives on the stack of this call: a receiver that wants the body or entity later has to copy
    // them out, not keep the pointer.
    droPHYS_NOTIFICATION notification;
    notification.body = body;
    // A null body is still announced, with both fields null.
    if (body)
        notification.entity = EntityOf(static_cast<const physBODY*>(body)->GetOwner());
    droGetPhysNotificationMap().Notify(event, reinterpret_cast<intptr_t>(&notification), nullptr);
}

m3dV droPHYS_SYSTEM::GetGravity(const void* object)
{
    const auto* instance = static_cast<const objINSTANCE*>(object);
    const propGRAVITY* gravity = droFindGravityProperty(instance ? instance->GetEntity() : nullptr);
    // A body whose gravity was never set (magnitude -1) would pull upwards:
    // it feels the world's.
    const gravBODY* body = gravity ? gravity->FindBody(nullptr) : nullptr;
    // Zero counts as a gravity that was set: a magnitude of 0 returns the body's own vector and
    // leaves it weightless, while -1 goes on to the world's gravity.
    if (body && body->GetGravityMagnitude() >= 0.0f)
        return body->GetGravityVector();
    return wsPHYS_SYSTEM::GetGravity(object);
}

void droPHYS_SYSTEM::SetInstanceCollisionMode(void* record, bool enable)
{
    // The groups are compared as a whole, so an instance with 0x1000 and a further bit is not
    // exempt here.
    objINSTANCE* instance = record ? static_cast<const physBODY_LINK*>(record)->GetOwner() : nullptr;
    if (!instance || instance->GetGroups() == kKeptCollisionGroups)
        return;
    auto* entity = dynamic_cast<entENTITY*>(EntityOf(instance));
    propBASE* properties = entity ? entity->GetContainer() : nullptr;
    const propBASE* container = propFindPhysCont(properties);
    const auto* containerDesc = container ? dynamic_cast<const physCONT_DESC*>(container->GetDesc()) : nullptr;
    const propBASE* physics = propFindPhys(properties);
    const auto* physicsDesc = physics ? dynamic_cast<const propPHYS_DESC*>(physics->GetDesc()) : nullptr;
    // The test reads the description's collision group, not the instance's present one. After
    // enabling, the instance is in the regular group while its description still names the props
    // group, so a later call can switch it back.
    if (!containerDesc || containerDesc->GetCollisionGroup() != cdtGROUP_PHYS_PROPS || !physicsDesc ||
        !physicsDesc->GetRbDesc().params.Has(physRB_AFFECTED_BY_PLAYER))
        return;
    instance->SetGroups(enable ? cdtGROUP_PHYS_REGULAR : cdtGROUP_PHYS_PROPS);
    // Follows the group change so that the grids are refreshed with the new groups.
    instance->RefreshGrid();
}

void droPHYS_SYSTEM::OnDestructiblePiece(objINSTANCE* instance, const void* pieceData)
{
    propGRAVITY* gravity = droFindGravityProperty(EntityOf(instance));
    if (!gravity || !pieceData)
        return;
    // The record's references are released as it goes.
    const dmgSIMPLE_DAMAGE record(*static_cast<const dmgDAMAGE*>(pieceData));
    gravity->OnDamage(record);
}

void droPHYS_SYSTEM::SpawnSplash(const m3dV& position)
{
    objSCENE* scene = objGetScene();
    if (!scene)
        return;
    // Both records are locals that the creation call reads through pointers, so they have to
    // outlive it.
    entINST_PARAMS params;
    params.matrix.SetTranslation(position.x, position.y, position.z);
    entCREATE_PARAMS record(droLAVA_SPLASH_CLASS, nullptr, &params, kSplashInitData);
    record.handle = -1;
    entCreateFromParams(scene, record, nullptr);
}
