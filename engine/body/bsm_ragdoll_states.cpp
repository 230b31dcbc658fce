#include "engine/body/bsm_ragdoll_states.h"

#include <cmath>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_pose_layer.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gRagdollTimedMap = nullptr;
fsmEVENT_MAP* gRagdollMap = nullptr;

fsmSTATE* NewRagdollTimed() { return new bfsmRAGDOLL_TIMED_STATE(); }
fsmSTATE_DESC* NewRagdollTimedDesc() { return new bfsmRAGDOLL_TIMED_DESC(); }
fsmSTATE* NewRagdoll() { return new bfsmRAGDOLL_STATE(); }
fsmSTATE_DESC* NewRagdollDesc() { return new bfsmRAGDOLL_DESC(); }
void CopyRagdollDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}
fsmSTATE* NewRagdoll2Anim() { return new bfsmRAGDOLL_2_ANIM_STATE(); }
fsmSTATE_DESC* RagdollStatesNewActionDesc() { return new bfsmACTION_DESC(); }

m3dV RagdollStatesRow(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}   // namespace

// --- "ragdoll_timed" ----------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmRAGDOLL_TIMED_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gRagdollTimedMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmRAGDOLL_TIMED_STATE;
        map.AddEventHandler(bsmGetHitWoundingEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(bsmGetHitApplyEventId(), fsmBindEvent<S, &S::OnHit>());
    });
}

void bfsmRAGDOLL_TIMED_DESC::Load(psSECTION section, const char* /*label*/)
{
    section.GetFloat("accCentre", accCentre);
}

void bfsmRAGDOLL_TIMED_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<bfsmRAGDOLL_TIMED_DESC&>(destination).accCentre =
        static_cast<const bfsmRAGDOLL_TIMED_DESC&>(source).accCentre;
}

void bfsmRAGDOLL_TIMED_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmBODY_DATA* data = Data();
    const auto* desc = static_cast<const bfsmRAGDOLL_TIMED_DESC*>(GetDescription());
    if (!data || !desc)
        return;
    const m3dMATR& centre = data->states.centre;
    const m3dV position{centre.m[3][0], centre.m[3][1], centre.m[3][2]};
    const float limit = desc->accCentre;
    // Still while every axis moved less than the limit (a NaN axis counts as moved).
    if (std::fabs(position.x - m_lastCentre.x) < limit && std::fabs(position.y - m_lastCentre.y) < limit &&
        std::fabs(position.z - m_lastCentre.z) < limit)
        return;
    m_lastCentre = position;
    SendEvent(fsmGetTimerRestartEventId());
}

void bfsmRAGDOLL_TIMED_STATE::OnHit() { SendEvent(fsmGetTimerRestartEventId()); }

// --- "ragdoll" ---------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmRAGDOLL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gRagdollMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(bsmGetRagdollStartThrowEventId(),
                            fsmBindEvent<bfsmRAGDOLL_STATE, &bfsmRAGDOLL_STATE::OnStartThrow>());
        map.AddEventHandler(bsmGetRagdollStopByTouchEventId(),
                            fsmBindEvent<bfsmRAGDOLL_STATE, &bfsmRAGDOLL_STATE::OnStopByTouch>());
    });
}

void bfsmRAGDOLL_STATE::OnStartThrow()
{
    bfsmBODY* body = GetBody();
    if (auto* part = body ? bfsmRagdollPartOf(body->GetMover().ragdoll.Get()) : nullptr)
        part->Start(0, body->state.states.ragdollValue);
}

void bfsmRAGDOLL_STATE::OnStopByTouch()
{
    bfsmBODY* body = GetBody();
    if (auto* part = body ? bfsmRagdollPartOf(body->GetMover().ragdoll.Get()) : nullptr)
        part->SetTouch(false);
}

// --- "ragdoll_2_anim" ---------------------------------------------------------------------------

const char* bfsmGetUpTemplate(float a)
{
    if (std::fabs(a) < 45.0f)
        return "RAGDOLL_UP_2";
    if (std::fabs(a) > 135.0f)
        return "RAGDOLL_UP";
    return a > 0.0f ? "RAGDOLL_UP_RIGHT" : "RAGDOLL_UP_LEFT";
}

void bfsmRAGDOLL_2_ANIM_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    PlaceOnGround();
    // The character is its animation's again, with or without a get-up to
    // play: its ragdoll goes back to following the pose.
    bfsmBODY* body = GetBody();
    if (auto* part = body ? bfsmRagdollPartOf(body->GetMover().ragdoll.Get()) : nullptr)
        part->EndTakeOver();
}

void bfsmRAGDOLL_2_ANIM_STATE::PlaceOnGround()
{
    m_hasPlacement = false;
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    // The ragdoll's root: the world matrix of the instance's root bone,
    // which the ragdoll left where it lies (the body's centre without one).
    m3dOBJECT* rootBone = instance ? instance->GetRootObject() : nullptr;
    m3dMATR root = data->states.centre;
    if (rootBone) {
        rootBone->UpdateWorldMatrix(nullptr, instance);
        root = rootBone->GetWorld();
    }
    m3dV up = data->move.up;
    if (!up.Normalize())
        up = {0.0f, 1.0f, 0.0f};
    const m3dV at = RagdollStatesRow(root, 3);
    cdtFILTER filter(0, ~0u, ~uint64_t(0), instance);
    cdtRESULT hit;
    m3dV x = m3dV::Cross(up, RagdollStatesRow(root, 0));
    if (!cdtWORLD::CastSegment(at + up, at - up * 0.5f, &filter, &hit) || !x.Normalize()) {
        // No ground (or no frame on it): up at once, without an animation.
        m_sequence = animSEQ_REF();
        m_done = true;
        m_reached = true;
        return;
    }
    const m3dV z = m3dV::Cross(x, up);
    m_placement.SetAxes(*hit.GetPoint(), &x, &up, &z);
    m_hasPlacement = true;
    // How the ragdoll lies: the up axis of the body's centre (the ragdoll's
    // root as physics places it while the ragdoll has the character, the
    // instance's matrix otherwise) against the world's, about the
    // placement's forward axis. The root bone's own axes follow the
    // skeleton's conventions, not the character's upright.
    const float a = m3dV::SignedAngleAroundAxisDeg(RagdollStatesRow(data->states.centre, 1), up, z);
    objBODY_SET* set = AnimationSet();
    const objBODY_KEY getUp = set ? set->FindKeyByName(bfsmGetUpTemplate(a)) : objBODY_KEY();
    if (getUp.IsValid())
        Play(getUp, 0, true);
    if (!instance)
        return;
    instance->SetMatrix(m_placement);
    // The root stays where the ragdoll left it: its matrix relative to the
    // placement becomes its local one, and the get-up blends from that pose.
    m3dMATR relative;
    m3dMATR::MulInverse(root, m_placement, relative);
    relative.Orthonormalize();
    if (set && !m_done)
        if (const int32_t layer = set->FindPartIndexByLayer(dsSTRID("RagdollPose")); layer >= 0)
            set->Apply(rootBone ? animCMD_CAPTURE_POSE(layer, rootBone->nodeIndex, relative)
                                : animCMD_CAPTURE_POSE(layer));
    if (!rootBone)
        return;
    rootBone->AllocLocalMatrix() = relative;
    rootBone->UpdateWorldMatrix(nullptr, instance);
}

bool bfsmRAGDOLL_2_ANIM_STATE::IsFinished()
{
    const auto* desc = static_cast<const bfsmACTION_DESC*>(GetDescription());
    if (!m_done && !(desc && desc->isAlwaysSkippable))
        return false;
    // The get-up is over once the ragdoll's pose no longer blends in.
    const objBODY_SET* set = AnimationSet();
    const int32_t layer = set ? set->FindPartIndexByLayer(dsSTRID("RagdollPose")) : -1;
    const auto* pose = layer >= 0 ? dynamic_cast<const animPOSE_LAYER*>(set->GetPart(layer)) : nullptr;
    return !pose || !pose->IsActive() || pose->fader.IsOff();
}

void bfsmAddRagdoll2AnimKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("ragdoll_2_anim", &NewRagdoll2Anim, &RagdollStatesNewActionDesc, &bfsmACTION_DESC::Copy);
}

void bfsmAddRagdollTimedKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("ragdoll_timed", &NewRagdollTimed, &NewRagdollTimedDesc, &bfsmRAGDOLL_TIMED_DESC::Copy);
}

void bfsmAddRagdollKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("ragdoll", &NewRagdoll, &NewRagdollDesc, &CopyRagdollDesc);
}
