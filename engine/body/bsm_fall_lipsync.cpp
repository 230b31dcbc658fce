/*
 * Registers two body states with the factory, one that reports a fall to the object's script and
 * one that runs a lip-sync player for the face. The fall state counts a timer down in its update
 * and reads the mover's fall height in its poll. The lip-sync state receives its lines as events
 * and lends itself to the mover's face controller, so its clear must also take it back from there.
 */
#include "engine/body/bsm_fall_lipsync.h"

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/fsm/fsm_factory.h"

namespace {

fsmEVENT_MAP* gLipSyncMap = nullptr;

// The fall's timer and the fall height below which it has ended.
constexpr float kFallMinTime = 0.3f;
constexpr float kFallEndHeight = 1.8f;

fsmSTATE* NewFall() { return new bfsmFALL_STATE(); }
fsmSTATE_DESC* NewBodyDesc() { return new bfsmBODY_STATE_DESC(); }
void CopyBodyDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}
fsmSTATE* NewLipSync() { return new bfsmLIP_SYNC_STATE(); }
fsmSTATE_DESC* NewLipSyncDesc() { return new bfsmLIP_SYNC_DESC(); }

// Nothing for an object whose script has no such event.
void RaiseScriptEvent(const bfsmBODY_STATE& state, const dsSTRID& event)
{
    // FindMember gives a negative index for an absent member, so only scripts that define the
    // event receive it.
    if (const sslOBJ_REF object = state.ScriptObject(); !object.IsNull() && object.GetClass().FindMember(event) >= 0)
        object.HandleEventByName(event, 0, nullptr);
}

}   // namespace

// --- "floor_flight" ----------------------------------------------------------------------------

void bfsmFALL_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    m_timer = kFallMinTime;
    static const dsSTRID start("OnStartFall");
    RaiseScriptEvent(*this, start);
}

void bfsmFALL_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    // The margin turns a remainder left by rounding into exactly 0: with 0.016 left and a dt of
    // 0.016 the timer ends here.
    m_timer = m_timer <= dt + 1e-6f ? 0.0f : m_timer - dt;
}

bool bfsmFALL_STATE::Poll()
{
    const bfsmMOVER* mover = Mover();
    // Without a mover the height counts as 0, which is below the limit, so the timer alone decides
    // then.
    const float height = mover ? mover->fallHeight : 0.0f;
    if (height < kFallEndHeight && m_timer < 1e-6f) {
        static const dsSTRID end("OnEndFall");
        RaiseScriptEvent(*this, end);
    }
    return false;
}

// --- "lip_sync" --------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmLIP_SYNC_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gLipSyncMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmLIP_SYNC_STATE;
        map.AddEventHandler(bsmGetLipsyncStartEventId(), fsmBindEvent<S, &S::OnStart>());
        map.AddEventHandler(bsmGetLipsyncStopEventId(), fsmBindEvent<S, &S::OnStop>());
        map.AddEventHandler(bsmGetLipsyncReleaseEventId(), fsmBindEvent<S, &S::OnRelease>());
    });
}

void bfsmLIP_SYNC_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    if (const bfsmBODY* body = GetBody())
        bfsmInitLipSync(*this, *body);
    else
        Init(nullptr, nullptr, 0);
}

void bfsmLIP_SYNC_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    animLIPSYNC_PLAYER::Update(dt);
}

void bfsmLIP_SYNC_STATE::Exit()
{
    // Cleared ahead of the base exit, in the reverse order of Enter, because Clear still looks up
    // the mover.
    Clear();
    bfsmBODY_STATE::Exit();
}

void bfsmLIP_SYNC_STATE::Clear()
{
    animLIPSYNC_PLAYER::Clear();
    // Released only while the face holds this very player; one that has taken its place since then
    // stays.
    if (bfsmMOVER* mover = Mover(); mover && IsOnFace())
        mover->face.Release();
}

void bfsmLIP_SYNC_STATE::AttachToFace()
{
    if (bfsmMOVER* mover = Mover())
        mover->face.Set(this);
}

bool bfsmLIP_SYNC_STATE::IsOnFace() const
{
    const bfsmMOVER* mover = Mover();
    // Compared as bfsmFACE_PLAYER, the base the face holds: with two bases, its address can differ
    // from that of the state.
    return mover && mover->face.Get() == static_cast<const bfsmFACE_PLAYER*>(this);
}

void bfsmLIP_SYNC_STATE::OnStart(fsmLIPSYNC_PARAM* line)
{
    if (!line)
        return;
    Load(line->soundName.CStr(), line->isExpression != 0);
    AttachToFace();
}

void bfsmLIP_SYNC_STATE::OnStop() { Stop(); }

void bfsmLIP_SYNC_STATE::OnRelease() { ReleaseSequences(); }

void bfsmAddFloorFlightKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor_flight", &NewFall, &NewBodyDesc, &CopyBodyDesc);
}

void bfsmAddLipSyncKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("lip_sync", &NewLipSync, &NewLipSyncDesc, &CopyBodyDesc);
}
