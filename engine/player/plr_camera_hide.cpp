// The player camera's hiding of what comes too close to its eye: the
// user-hiding check (the followed body, flag 0x80) and the list of near
// objects hidden from the camera's view.
#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_box_set.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_camera.h"

namespace {

// Beyond this an object leaves the list.
constexpr float kLeaveDistance = 2.5f;
// Hide and show distances.
constexpr float kHideDistance = 0.8f;
constexpr float kShowDistance = 1.0f;
// Those of an instance with objVIS_NEAR_BODY, measured to its animated
// collision body when it has one.
constexpr float kBodyHideDistance = 0.2f;
constexpr float kBodyShowDistance = 0.3f;
// The sphere swept from the eye toward such a body.
constexpr float kBodyQueryRadius = 1.0f;
constexpr float kBodyQueryLength = 10.0f;
// The radius in which the near-object filter collects.
constexpr float kNearRadius = 2.0f;
// The sweep starts this far behind the eye and runs this far ahead.
constexpr float kSweepBehind = 1.0f;
constexpr float kSweepAhead = 9.0f;

entENTITY* EntityOf(const dsWEAK_REF<iaIACTOR>& reference) { return dynamic_cast<entENTITY*>(reference.Get()); }

// The per-view hide of an entity (view -1 is view 0).
void HideInView(entENTITY* entity, int32_t view) { entity->SetSuspended(view >= 0 ? view : 0); }
void ShowInView(entENTITY* entity, int32_t view) { entity->ClearSuspended(view >= 0 ? view : 0); }

// The distance from the eye at which a sphere swept toward the instance's
// centre meets its animated collision body; distance (to the centre) when
// the instance has no body, the centre is at the eye or nothing is met.
float CamHideBodyDistance(objINSTANCE& instance, const m3dV& eye, const m3dV& centre, float distance)
{
    const cdtBOX_SET* body = cdtBOX_SET::Get(&instance);
    if (!body || !(distance > 1e-6f))
        return distance;
    const m3dV end = eye + (centre - eye) * (kBodyQueryLength / distance);
    cdtSWEEP_RESULT hit;
    return body->SweptSphereHit(instance, eye, kBodyQueryRadius, end, hit) ? hit.GetDist() : distance;
}

}   // namespace

void plrCAMERA_BASE::AddHiddenObject(iaIACTOR* entity)
{
    if (!entity)
        return;
    for (const dsWEAK_REF<iaIACTOR>& held : m_hidden)
        if (held.Get() == entity)
            return;
    m_hidden.Push(dsWEAK_REF<iaIACTOR>(entity));
}

void plrCAMERA_BASE::ShowHiddenObjects()
{
    for (const dsWEAK_REF<iaIACTOR>& held : m_hidden)
        if (entENTITY* entity = EntityOf(held))
            ShowInView(entity, m_viewIndex);
    m_hidden.Clear();
}

void plrCAMERA_BASE::UpdateHiddenObjects(const m3dV& eye)
{
    for (int32_t i = 0; i < m_hidden.Count();) {
        entENTITY* entity = EntityOf(m_hidden[i]);
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (!instance) {
            m_hidden.Erase(i);
            continue;
        }
        m3dV centre;
        instance->GetCenter(centre);
        float d = (centre - eye).Length();
        if (d > kLeaveDistance) {
            ShowInView(entity, m_viewIndex);
            m_hidden.Erase(i);
            continue;
        }
        float hideDistance = kHideDistance;
        float showDistance = kShowDistance;
        if (instance->GetVisState() & objVIS_NEAR_BODY) {
            hideDistance = kBodyHideDistance;
            showDistance = kBodyShowDistance;
            d = CamHideBodyDistance(*instance, eye, centre, d);
        }
        if (d < hideDistance)
            HideInView(entity, m_viewIndex);
        else if (d > showDistance)
            ShowInView(entity, m_viewIndex);
        ++i;
    }
}

void plrCAMERA_BASE::OnUserDistance(float distance)
{
    const wsCAM_DESC* desc = Desc();
    const float showDistance = desc ? desc->GetDistCheckShow() : 1.4f;
    const float hideDistance = desc ? desc->GetDistCheckHide() : 1.1f;
    if (distance > showDistance)
        m_flags &= ~plrCAM_USER_CLOSE;
    if (hideDistance > distance)
        m_flags |= plrCAM_USER_CLOSE;
}

void plrCAMERA_BASE::CheckUserHiding(const m3dCAMERA* camera)
{
    if (!(m_flags & plrCAM_LOOK_ANGLES)) {
        m_flags &= ~plrCAM_USER_CLOSE;
        ShowHiddenObjects();
        return;
    }
    if (!camera)
        return;
    m3dV eye;
    m3dV forward;
    camera->GetAxes(&eye, nullptr, nullptr, &forward);
    const wsCAM_DESC* desc = Desc();
    const float radius = desc ? desc->GetDistCheckRadius() : 0.3f;
    if (m_hideSweep.HasResult())
        OnUserDistance(m_hideSweep.Take());
    if (!m_hideSweep.IsPending()) {
        entENTITY* followed = FollowedAsEntity();
        objINSTANCE* instance = followed ? followed->GetInstance() : nullptr;
        if (instance)
            m_hideSweep.Submit(eye - forward * kSweepBehind, eye + forward * kSweepAhead, radius, instance);
    }
    if (!m_nearFilter)
        return;
    objINSTANCE* near[MAX_NEAR_OBJECTS];
    const int32_t count =
        cdtWORLD::CollectOnSegment(eye, eye, kNearRadius, m_nearFilter, near, MAX_NEAR_OBJECTS, true, false);
    for (int32_t i = 0; i < count; ++i)
        if (near[i])
            AddHiddenObject(near[i]->GetEntity());
    UpdateHiddenObjects(eye);
}
