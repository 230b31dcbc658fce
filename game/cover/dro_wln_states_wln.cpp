/*
 * Chooses and plays a floating body's pose and turns grappler requests, local or received, into
 * events for the states. Update asks the outermost machine for the shoot state and the aim, lets
 * m_hold choose a kind and keeps the animation drawn for it; IsFinished later reads the last shoot
 * animation to decide whether the state may be left. Both request handlers end in TakeTargets,
 * which fills the body's hideout block before it sends anything. The animation table is built
 * once, by BindAnimations or else by an update that finds a body set.
 */
#include "game/cover/dro_wln_states_wln.h"

#include "engine/anim/anm_body_set.h"
#include "engine/cover/ho_edge.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_plr_ctrl_ho.h"

namespace {

fsmEVENT_MAP* gWlnFloatMap = nullptr;

// Makes the id on the first call and keeps it in the caller's slot, so later calls skip the
// conversion from the name.
const dsSTRID& WlnFloatId(const char* name, dsSTRID& slot)
{
    if (!slot.IsValid())
        slot = dsSTRID(name);
    return slot;
}

}   // namespace

hideout_sys& bfsmWlnHideoutSys()
{
    // Asked again on each call, so a game system created later takes over from the fallback.
    if (dro_hideout_sys* game = droGetHideoutSys())
        return *game;
    // Kept for the program: the records may be read after the level ends.
    static hideout_sys* const engine = new hideout_sys();
    return *engine;
}

fsmSTATE& bfsmWlnMachine(fsmSTATE& state)
{
    fsmSTATE* top = &state;
    while (top->GetParent())
        top = top->GetParent();
    return *top;
}

const fsmEVENT_MAP* bfsmWLN_PARAMS::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnFloatMap, &bfsmBASE_ACTION_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWLN_STATE;
        map.AddEventHandler(dsSTRID("wln_ho__try_jump_grappler"), fsmBindEvent<S, &S::OnGrapplerRequest>());
        // The received request replaces the sequence states' own handling.
        map.RemoveEventHandlers(fsmGetChangeApplyEventId());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(dsSTRID("aiming__keep_aimed"), fsmBindEvent<S, &S::OnKeepAimed>());
    });
}

void bfsmWLN_STATE::Enter()
{
    bfsmBASE_ACTION_STATE::Enter();
    // Only the drawn animations are dropped; the built table in m_anims outlives the stay and is
    // reused.
    m_idle = m_idleAim = m_shootAim = m_lastShoot = animSEQ_REF{-1, -1};
    m_weapon = dsSTRID();
    m_kind = dsSTRID();
    m_hold.timer = 0.0f;
    if (bfsmBODY_HO_DATA* block = m_body.Block(*this))
        block->targets.Clear();
}

void bfsmWLN_STATE::BindAnimations(const objBODY_SET& set)
{
    bfsmBASE_ACTION_STATE::BindAnimations(set);
    if (const bfsmWLN_PARAMS* params = Params(); params && !m_anims.IsBuilt())
        m_anims.Build(params->animation.Table(), set);
}

void bfsmWLN_STATE::Update(float dt)
{
    bfsmBASE_ACTION_STATE::Update(dt);
    // Runs ahead of the early return below, so a body without data or parameters is still kept
    // weightless.
    bfsmWLN_BODY::KeepWeightless(*this);
    bfsmBODY_DATA* data = Data();
    const bfsmWLN_PARAMS* params = Params();
    if (!data || !params)
        return;
    if (!m_anims.IsBuilt())
        if (const objBODY_SET* set = AnimationSet())
            m_anims.Build(params->animation.Table(), *set);
    fsmSTATE& machine = bfsmWlnMachine(*this);
    bfsmSHOOT_STATE_QUERY shoot;
    machine.Ask(shoot);
    bfsmAIM_TARGET_QUERY aim;
    machine.Ask(aim);

    static const dsSTRID kGrenade("GRENADE");
    static const dsSTRID kIdle("idle");
    static const dsSTRID kIdleAim("idle_aim");
    static const dsSTRID kShootAim("shoot_aim");
    const dsSTRID weapon = data->states.tool;
    const dsSTRID kind = m_hold.Choose(shoot.state, aim.kind, weapon == kGrenade, dt, params->timeAiming);
    // A new weapon empties the three slots, which forces a draw below; m_weapon follows only
    // there, together with the draw it belongs to.
    if (weapon != m_weapon)
        m_idle = m_idleAim = m_shootAim = animSEQ_REF{-1, -1};
    // A kind that is neither "idle" nor "shoot_aim" shares the "idle_aim" slot.
    animSEQ_REF* cached = kind == kIdle ? &m_idle : kind == kShootAim ? &m_shootAim : &m_idleAim;
    // Slots of the kinds not chosen are emptied, so going idle, aiming and idle again draws a new
    // idle animation the second time.
    for (animSEQ_REF* other : {&m_idle, &m_idleAim, &m_shootAim})
        if (other != cached)
            *other = animSEQ_REF{-1, -1};
    // A draw that finds nothing leaves the slot invalid, so it is tried again on the next update
    // and no animation is requested meanwhile.
    if (!cached->IsValid()) {
        *cached = m_anims.Pick(kind, weapon);
        m_weapon = weapon;
        // Kept apart from m_shootAim, which is emptied as soon as another kind is chosen;
        // IsFinished still needs to know which shot was started.
        if (kind == kShootAim)
            m_lastShoot = *cached;
    }
    m_kind = kind;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    // The flag counts for "shoot_aim" alone: with it set, a shot plays in mode 5 and "idle" in
    // mode 0.
    const int32_t mode = kind == kShootAim && block && (block->flags & bfsmHO_SHOOT_MODE5) ? 5 : 0;
    if (cached->IsValid())
        bfsmPushAnimRequest(*cached, -1.0f, *data, mode, 1.0f);
    // With no aim target (kind 0), or a direction that cannot be normalised, the block keeps its
    // earlier aim direction.
    m3dV toAim = aim.point - InstancePosition();
    if (block && aim.kind != 0 && toAim.Normalize())
        block->aimDirection = toAim;
}

bool bfsmWLN_STATE::IsFinished()
{
    const objBODY_SET* set = AnimationSet();
    // Without a body set or a started shot there is nothing to wait for. A looping shot, or one
    // another animation has replaced, does not hold the state either.
    if (!set || !m_lastShoot.IsValid())
        return true;
    const anmSEQ_KEY key = m_lastShoot;
    const bool current = set->IsActive(key);
    return !(current && bfsmPlaysOnce(*set, m_lastShoot) && !set->IsAtEnd(key));
}

std::unique_ptr<fsmSYNC_RECORD> bfsmWLN_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmWLN_SYNC>(bfsmWlnHideoutSys());
}

void bfsmWLN_STATE::OnGrapplerRequest(m3dHANDLE_LIST* request)
{
    if (!request || request->targets.IsEmpty() || !request->targets[0])
        return;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    // The record is sent before TakeTargets tests the first target's frame, so a receiver makes
    // that test for itself.
    if (SendsSync()) {
        auto record = std::make_unique<bfsmWLN_SYNC>(bfsmWlnHideoutSys());
        record->targets = request->targets;
        record->isAppend = request->isAppend;
        record->isGrappler = block && (block->flags & bfsmHO_GRAPPLER);
        fsmRaiseChange(*this, std::move(record));
    }
    TakeTargets(request->targets, false);
}

void bfsmWLN_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    auto* request = dynamic_cast<bfsmWLN_SYNC*>(record);
    // A null record or one of another type ends here. The reader drops points it cannot resolve,
    // so targets[0] is the first that resolved on this machine, not necessarily the sender's
    // first.
    if (!request || request->targets.IsEmpty() || !request->targets[0])
        return;
    // The flag is only ever raised here, never cleared, and before TakeTargets so that it is in
    // place when the events go out.
    if (bfsmBODY_HO_DATA* block = m_body.Block(*this); block && request->isGrappler)
        block->flags |= bfsmHO_GRAPPLER;
    TakeTargets(request->targets, true);
}

void bfsmWLN_STATE::TakeTargets(const bfsmHO_TARGETS& targets, bool received)
{
    const hoMOVER* first = targets[0].Get();
    m3dMATR frame;
    // A first target without a frame drops the whole request: the block stays as it was and no
    // event is sent.
    if (!bfsmPointMatrix(first, frame))
        return;
    // Written before the events below, whose handlers may read the targets and the phase from the
    // block. Without a block the events are still sent.
    if (bfsmBODY_HO_DATA* block = m_body.Block(*this)) {
        block->targets = targets;
        block->requestedPhase = bfsmJUMP_FLY;
    }
    static dsSTRID aimFixed;
    const bool edgePoint = first->GetHideout() != nullptr;
    SendEvent(bfsmWlnGrapplerEvent(targets.Count(), edgePoint, first->flags, received));
    // Uses the frame copied above, not the target itself. A target at the body's own position
    // gives no direction, so the aim is then left alone.
    m3dV toPoint = hoMatrixRow(frame, 3) - InstancePosition();
    if (toPoint.Normalize())
        SendEvent(WlnFloatId("aiming__set_fixed", aimFixed), &toPoint);
}

void bfsmWLN_STATE::OnKeepAimed()
{
    if (const bfsmWLN_PARAMS* params = Params())
        m_hold.timer = params->timeAiming.Value();
}
