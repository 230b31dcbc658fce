/*
 * Supplies two collision filters, created by name through the filter registry, that sort gravity
 * objects by weight and category rank. droCAMERA_FILTER passes over light weightless objects and
 * the entity in m_ignored, while droCAMERA_HIDE_FILTER picks out light objects that are not held
 * by weight. Notify refreshes m_ignored from the camera user's cover, so it has to run before
 * queries that depend on it.
 */
#include "game/gravity/dro_camera_filter.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_globals.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// Returns a new filter on each call; nothing here deletes it.
cdtFILTER* CreateCameraFilter() { return new droCAMERA_FILTER(); }
cdtFILTER* CreateCameraHideFilter() { return new droCAMERA_HIDE_FILTER(); }

bool IsLightRank(int32_t rank) { return rank == physRANK_SUPERLIGHT || rank == physRANK_LIGHT; }

// The entity owning what the camera user's body is attached to: the cover
// interaction its body state machine answers to "bfsm__get_ho_info", while
// it is valid and in use (not finished). The camera user is the entity
// whose camera made the filter: the entity of the filter's ignored
// instance.
iaIACTOR* FindCameraUserAttachedEntity(const objINSTANCE* cameraUser)
{
    entENTITY* user = cameraUser ? cameraUser->GetEntity() : nullptr;
    auto* body = user ? dynamic_cast<propFSM*>(propFindBodyFsm(user->GetContainer())) : nullptr;
    if (!body)
        return nullptr;
    hoBODY_COVER_INFO info;
    // The answer is written into info through the pointer, so it is read straight after the call.
    body->Notify(bsmGetBfsmGetHoInfoEventId(), &info);
    const hoINTERACTION* attached = info.current.get();
    if (!attached || !attached->IsValid() || attached->IsFinished())
        return nullptr;
    return attached->GetOwner();
}

}   // namespace

droCAMERA_FILTER::droCAMERA_FILTER() : cdtFILTER(0, 0xFFFF9777u, 0x4000000u) {}

void droCAMERA_FILTER::Notify()
{
    iaIACTOR* attached = FindCameraUserAttachedEntity(ignoredInstance);
    // Null is stored as well, so an entity ignored earlier counts again once the user leaves it.
    m_ignored.Set(droIsIgnoredByUserCamera(attached) ? attached : nullptr);
}

bool droCAMERA_FILTER::AcceptInstance(objINSTANCE* instance)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (entity && (entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT) != 0) {
        const propGRAVITY* gravity = droFindGravityProperty(entity);
        const gravBODY* body = gravity ? gravity->FindBody(instance) : nullptr;
        // A gravity object whose property or body cannot be found is refused outright.
        if (!body)
            return false;
        // Both conditions are needed: a heavy floating object and a light resting one go on to the
        // later tests.
        if (body->IsWeightless() && IsLightRank(gravity->GetCategoryRank()))
            return false;
    }
    // Without the first test, an instance with no entity would equal an empty m_ignored and be
    // refused.
    if (entity && entity == m_ignored.Get())
        return false;
    return cdtFILTER::AcceptInstance(instance);
}

bool droCAMERA_FILTER::AcceptObject(m3dOBJECT* object)
{
    if (object && (object->flags & droCAMERA_SKIP_OBJECT) != 0)
        return false;
    return cdtFILTER::AcceptObject(object);
}

// Lasts until the next Notify, which overwrites it.
void droCAMERA_FILTER::SetIgnoredEntity(iaIACTOR* entity) { m_ignored.Set(entity); }

iaIACTOR* droCAMERA_FILTER::GetIgnoredEntity() const { return m_ignored.Get(); }

droCAMERA_HIDE_FILTER::droCAMERA_HIDE_FILTER() : cdtFILTER(0x10, 0x4C8Eu, 0x4000000u) {}

bool droCAMERA_HIDE_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!cdtFILTER::AcceptInstance(instance))
        return false;
    // Comes before the gravity tests, so an instance with this bit stays accepted even when its
    // body has weight again.
    if ((instance->GetVisState() & droCAMERA_HIDE_STATE_BIT) != 0)
        return true;
    const propGRAVITY* gravity = droFindGravityProperty(instance->GetEntity());
    if (!gravity)
        return false;
    const gravBODY* body = gravity->FindBody(instance);
    // A missing body is no refusal here, unlike in droCAMERA_FILTER; the rank alone then decides.
    if (body && !body->IsWeightless())
        return false;
    return IsLightRank(gravity->GetCategoryRank());
}

void droRegisterCameraFilters()
{
    cdtGetFilterRegistry().Register(droCAMERA_FILTER_NAME, &CreateCameraFilter);
    cdtGetFilterRegistry().Register(droCAMERA_HIDE_FILTER_NAME, &CreateCameraHideFilter);
}
