/*
 * Links a body state to the character it drives. SetBody, called directly or through the event,
 * stores the body and its record and then binds the animation set. The getters read these pointers
 * on each call and prefer an object given by a setter over the one found through the body. The
 * pointers are raw and never freed here, so what they point to must outlive their use by the
 * state. Properties and events leave through the context and the parent chain.
 */
#include "engine/body/bsm_state_base.h"

#include <cstdio>

#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"

namespace {

fsmEVENT_MAP* gBodyStateMap = nullptr;

}   // namespace

const fsmEVENT_MAP* bfsmBODY_STATE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gBodyStateMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmBODY_STATE;
        map.AddEventHandler(bsmGetBfsmSetBodyEventId(), fsmBindEvent<S, &S::OnSetBody>());
        map.AddEventHandler(bsmGetMoveFreezeRootEventId(), fsmBindEvent<S, &S::OnFreezeRoot>());
        map.AddEventHandler(bsmGetMoveUnfreezeRootEventId(), fsmBindEvent<S, &S::OnUnfreezeRoot>());
        map.AddQueryHandler(fsmQueryTypeNumber<bfsmQUERY_BODY_ENTITY>(), fsmBindQuery<S, &S::OnQueryEntity>());
    });
}

void bfsmBODY_STATE::OnSetBody(propBODY_FSM* property)
{
    // A null property, or one without a body, leaves the earlier body bound; only SetBody with
    // null detaches it.
    if (property && property->GetBody()) {
        m_property = property;
        SetBody(property->GetBody());
    }
}

void bfsmBODY_STATE::OnFreezeRoot()
{
    if (m_data)
        m_data->move.motionFlags |= bfsmMOVE_FROZEN;
}

void bfsmBODY_STATE::OnUnfreezeRoot()
{
    // The operator ~ widens to int, so the cast cuts the mask back to eight bits; the other motion
    // flags keep their values.
    if (m_data)
        m_data->move.motionFlags &= static_cast<uint8_t>(~bfsmMOVE_FROZEN);
}

bool bfsmBODY_STATE::OnQueryEntity(bfsmQUERY_BODY_ENTITY* query)
{
    if (!query || !m_body)
        return false;
    query->entity = m_body->GetOwner();
    return true;
}

void bfsmBODY_STATE::SetBody(bfsmBODY* body)
{
    // Both pointers are stored before the set is looked up, because AnimationSet reads m_body and
    // an override of BindAnimations may read the record. This also replaces a record given through
    // SetBodyData, with null when the body is null.
    m_body = body;
    m_data = body ? &body->state : nullptr;
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
}

void bfsmBODY_STATE::BindAnimations(const objBODY_SET& /*set*/) {}

void bfsmBODY_STATE::ReportSequence(const char* what, const objBODY_KEY& sequence) const
{
    const objBODY_SET* set = AnimationSet();
    const objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    if (!osDebugOutputOn() || !set || !instance || !sequence.IsValid())
        return;
    char line[192];
    std::snprintf(line, sizeof line, "body: %s %s %s\n", instance->GetName().CStr(), what,
                  set->SequenceName(sequence.index));
    osDebugPrint(line);
}

void bfsmBODY_STATE::SetAnimationSet(objBODY_SET* set)
{
    // Null only drops the given set. Later look-ups fall back to the instance's set, but
    // BindAnimations is not called for it here.
    m_set = set;
    if (set)
        BindAnimations(*set);
}

objBODY_SET* bfsmBODY_STATE::AnimationSet() const
{
    if (m_set)
        return m_set;
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    return instance ? anmGetBodySet(instance) : nullptr;
}

bool bfsmBODY_STATE::IsLocalPlayer() const
{
    const auto* actor = m_body ? dynamic_cast<const iaIACTOR*>(m_body->GetOwner()) : nullptr;
    return actor && sysIsLocalPlayer(actor);
}

m3dV bfsmBODY_STATE::InstancePosition() const
{
    if (objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr) {
        m3dV position;
        instance->GetPos(position);
        return position;
    }
    return m_data ? m_data->move.position : m3dV{0.0f, 0.0f, 0.0f};
}

float bfsmBODY_STATE::InstanceMeanScale() const
{
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    if (!instance)
        return 1.0f;
    const m3dV scale = instance->GetScale();
    // A scale of (1, 2, 3) gives 2.
    return (scale.x + scale.y + scale.z) / 3.0f;
}

bfsmMOVER* bfsmBODY_STATE::Mover() const
{
    if (m_mover)
        return m_mover;
    return m_body ? &m_body->GetMover() : nullptr;
}

bfsmBODY_STATE::LOOK_FRAME bfsmBODY_STATE::ComputeLookFrame() const
{
    LOOK_FRAME frame;
    if (!m_data)
        return frame;
    frame.up = m_data->move.up;
    // The up axis must have unit length before the projection below, which relies on it.
    if (!frame.up.Normalize())
        frame.up = m3dV{0.0f, 1.0f, 0.0f};
    frame.forward = m_data->move.forward;
    if (objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr)
        instance->GetDir(frame.forward);
    if (!frame.forward.Normalize())
        frame.forward = m3dV{0.0f, 0.0f, 1.0f};
    frame.position = InstancePosition();
    m3dV look = m_data->states.aimTarget - frame.position;
    // Normalize changes look in place and fails on a zero vector, as when the target lies at the
    // position; the wanted orientation is then taken as stored.
    frame.look = look.Normalize() ? look : m_data->states.wantedOrientation;
    m3dV move = m_data->states.moveTarget - frame.position;
    // Takes out the part along up. With up (0, 1, 0), an offset of (3, 5, 4) becomes (3, 0, 4):
    // distance 5, direction (0.6, 0, 0.8).
    move = move - frame.up * m3dV::Dot(move, frame.up);
    // Measured before Normalize rescales the vector, and kept even when hasMove ends up false.
    frame.moveDistance = move.Length();
    frame.hasMove = frame.moveDistance >= 0.04f && move.Normalize();
    frame.move = frame.hasMove ? move : frame.forward;
    return frame;
}

sslOBJ_REF bfsmBODY_STATE::ScriptObject() const
{
    if (!m_script.IsNull())
        return m_script;
    const auto* actor = m_body ? dynamic_cast<const iaIACTOR*>(m_body->GetOwner()) : nullptr;
    return actor ? actor->GetSslObj() : sslOBJ_REF();
}

void bfsmBODY_STATE::RaiseProperty(fsmNAME_ID name)
{
    if (ctrlCONTEXT* context = GetContext(); context && name.index != fsmNAME_ID::REFUSED)
        context->GetPendingFlags().Set(name.index);
}

void bfsmBODY_STATE::RaiseProperties(const STRID_FLAGS& properties)
{
    if (ctrlCONTEXT* context = GetContext())
        context->GetPendingFlags() |= properties;
}

void bfsmBODY_STATE::SendEvent(fsmEVENT_ID eventId, void* data)
{
    // The search starts at the parent, so an event from a state without one is dropped.
    fsmSTATE* top = GetParent();
    if (!top)
        return;
    while (top->GetParent())
        top = top->GetParent();
    if (data)
        top->HandleEvent(eventId, data);
    else
        top->HandleEventId(eventId);
}

m3dV bfsmClampToLevel(const m3dV& point)
{
    const objSCENE* scene = objGetScene();
    const m3dBOX* box = scene ? scene->GetBounds() : nullptr;
    // A box inverted in x counts as no bounds. Clamping to min 1 and max -1 would otherwise move 0
    // to 1.
    if (!box || box->min.x > box->max.x)
        return point;
    auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    return m3dV{clamp(point.x, box->min.x, box->max.x), clamp(point.y, box->min.y, box->max.y),
                clamp(point.z, box->min.z, box->max.z)};
}
