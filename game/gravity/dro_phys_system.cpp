#include "game/gravity/dro_phys_system.h"

#include <cassert>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// The initialisation data of a splash entity.
constexpr intptr_t kSplashInitData = 64;

}   // namespace

acBUCKET_MAP& droGetPhysNotificationMap()
{
    static acBUCKET_MAP map;
    return map;
}

void droPHYS_SYSTEM::OnObjectEvent(void* body, int event)
{
    assert(osGetMainThreadId() == 0 || osGetCurrentThreadId() == osGetMainThreadId());
    droPHYS_NOTIFICATION notification;
    notification.body = body;
    droGetPhysNotificationMap().Notify(event, reinterpret_cast<intptr_t>(&notification), nullptr);
}

m3dV droPHYS_SYSTEM::GetGravity(const void* object)
{
    const auto* instance = static_cast<const objINSTANCE*>(object);
    const propGRAVITY* gravity = droFindGravityProperty(instance ? instance->GetEntity() : nullptr);
    // A body whose gravity was never set (magnitude -1) would pull upwards:
    // it feels the world's.
    const gravBODY* body = gravity ? gravity->FindBody(nullptr) : nullptr;
    if (body && body->GetGravityMagnitude() >= 0.0f)
        return body->GetGravityVector();
    return wsPHYS_SYSTEM::GetGravity(object);
}

void droPHYS_SYSTEM::SpawnSplash(const m3dV& position)
{
    objSCENE* scene = objGetScene();
    if (!scene)
        return;
    entINST_PARAMS params;
    params.matrix.SetTranslation(position.x, position.y, position.z);
    entCREATE_PARAMS record(droLAVA_SPLASH_CLASS, nullptr, &params, kSplashInitData);
    record.handle = -1;
    entCreateFromParams(scene, record, nullptr);
}
