#include "engine/body/bsm_ragdoll_states.h"

#include <cmath>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gRagdollTimedMap = nullptr;
fsmEVENT_MAP* gRagdollMap = nullptr;

fsmSTATE* NewRagdollTimed() { return new bfsmRAGDOLL_TIMED_STATE(); }
fsmSTATE_DESC* NewRagdollTimedDesc() { return new bfsmRAGDOLL_TIMED_DESC(); }
fsmSTATE* NewRagdoll() { return new bfsmRAGDOLL_STATE(); }
fsmSTATE_DESC* NewRagdollDesc() { return new bfsmRAGDOLL_DESC(); }
void CopyRagdollDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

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
        map.AddEventHandler(bsmGetRagdollStopByTouchEventId(),
                            fsmBindEvent<bfsmRAGDOLL_STATE, &bfsmRAGDOLL_STATE::OnStopByTouch>());
    });
}

void bfsmRAGDOLL_STATE::OnStopByTouch()
{
    bfsmBODY* body = GetBody();
    if (auto* part = body ? dynamic_cast<bfsmRAG_PART*>(body->GetMover().ragdoll.Get()) : nullptr)
        part->SetTouch(false);
}

void bfsmAddRagdollTimedKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("ragdoll_timed", &NewRagdollTimed, &NewRagdollTimedDesc, &bfsmRAGDOLL_TIMED_DESC::Copy);
}

void bfsmAddRagdollKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("ragdoll", &NewRagdoll, &NewRagdollDesc, &CopyRagdollDesc);
}
