/*
 * Carries a unit's commands to its character body and mirrors the body's condition back into the
 * unit's state word. The constructor finds the body's state machine and use processor, and
 * AttachToBody then subscribes the move handler that feeds collision results into the unit's
 * state. Named events go to the body's active state and event ids with records go to its handler
 * table; both senders answer false when nobody is there to receive. Each frame Update runs the
 * weapon user, then the movement, then the loss-of-control timer and the idling, the last two
 * working from the body's state flags. Those flags come from the use processor's context, or from
 * the active state's context when there is no processor.
 */
#include "engine/ai/ai_body_ctrl.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_event_ids.h"
#include "engine/ai/ai_unit.h"
#include "engine/body/bsm_aim_mng.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_floor.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/physactor/cdt_char.h"
#include "engine/smart/so_smart_obj.h"

namespace {

// A static object, so BodyFlags can return a reference even when there is no context to read from.
const STRID_FLAGS& NoFlags()
{
    static const STRID_FLAGS none;
    return none;
}

// A name the list refuses reads as a clear flag; its mark must not reach Test as an index.
bool Has(const STRID_FLAGS& flags, const char* name)
{
    const fsmNAME_ID id{dsSTRID(name)};
    return id.index != fsmNAME_ID::REFUSED && flags.Test(id.index);
}

// The flag set of the names (built once by the callers).
STRID_FLAGS FlagsOf(std::initializer_list<const char*> names)
{
    STRID_FLAGS flags;
    for (const char* name : names)
        if (const fsmNAME_ID id{dsSTRID(name)}; id.index != fsmNAME_ID::REFUSED)
            flags.Set(id.index);
    return flags;
}

bool AnyCommon(const STRID_FLAGS& a, const STRID_FLAGS& b)
{
    // Compares whole words, so the cost is the same however many flags the sets hold.
    for (int i = 0; i < STRID_FLAGS::WORDS; ++i)
        if (a.words[i] & b.words[i])
            return true;
    return false;
}

// Null for a missing unit as well as for an empty stack reference; callers test it before they
// signal.
base_stack* StackOf(aiUNIT* unit) { return unit ? unit->GetSubsystems().best.Get() : nullptr; }

}   // namespace

// --- the base ---------------------------------------------------------------------------------

int32_t aiBODY::GetKind() const { return aiKIND_NULL; }

const STRID_FLAGS& aiBODY::BodyFlags() const { return NoFlags(); }

void aiBODY::NoticeZeroGravity(bool started, bool inHideout)
{
    // With started false the record is false whatever inHideout says. It is a local, so a handler
    // may read it during the call but must not keep its address.
    bool record = started && inHideout;
    SendEvent(started ? aiZeroGravityStartEventId() : aiZeroGravityHoldEventId(), &record);
}

void aiBODY::NoticeNormalGravity(bool returnToNormal)
{
    SendEvent(aiGravityNormalEventId(), nullptr);
    if (returnToNormal)
        SendEvent(aiNormalGravityReturnEventId(), nullptr);
}

namespace {

// The flag numbers of the names asked last, by the interned text's address
// (interned texts live as long as the process): a name keeps its number for
// the whole run, and the behaviours ask the same few names every frame. Main
// thread only, like the name list.
struct FLAG_SLOT {
    const char* text = nullptr;
    uint16_t index = fsmNAME_ID::REFUSED;
};
// One slot per hash value: names that share a slot push each other out. That costs a new lookup
// but gives no wrong number, because the text address is compared before the index is used.
FLAG_SLOT gFlagSlots[32];

// A name not in its slot: its number looked up and kept there.
[[gnu::noinline]] uint16_t TakeBodyFlagNumber(dsSTRID name, FLAG_SLOT& slot)
{
    const fsmNAME_ID id{name};
    // A refused name is asked again: it is no number to keep.
    if (id.index != fsmNAME_ID::REFUSED) {
        slot.text = name.GetStr();
        slot.index = id.index;
    }
    return id.index;
}

inline uint16_t BodyFlagNumber(dsSTRID name)
{
    const char* text = name.GetStr();
    // The low four address bits are dropped and the next five pick the slot: 0x1230 gives 0x123 &
    // 31 = 3, and 0x1430 gives 0x143 & 31 = 3 too, so these two would compete.
    FLAG_SLOT& slot = gFlagSlots[(reinterpret_cast<uintptr_t>(text) >> 4) & 31u];
    // An unused slot holds a null text, so a null name would match it; the second test sends such
    // a name to the lookup instead.
    if (slot.text == text && text)
        return slot.index;
    return TakeBodyFlagNumber(name, slot);
}

}   // namespace

aiBODY_FLAG::aiBODY_FLAG(dsSTRID flagName) : name(flagName), number(BodyFlagNumber(flagName)) {}

void aiBODY::StartWeaponUse()
{
    // Only a dead unit holds the start back; a controller without a unit still starts its weapon
    // user.
    if (!GetUnit() || !GetUnit()->IsDead())
        m_weaponUser->StartUse();
}

bool aiBODY::SetSwitch(dsSTRID name, float value)
{
    static const dsSTRID forceAim("isForceAim"), forceNoAim("isForceNoAim"), sendNoAim("isSendNoAimEvent");
    // NaN fails the comparison and so counts as off.
    const bool on = value > 0.5f;
    // Without a unit there is no state word to change, so even the three aim switches go to the
    // weapon user then.
    if (!GetUnit() || (name != forceAim && name != forceNoAim && name != sendNoAim))
        return m_weaponUser->SetSwitch(name, value);
    uint32_t& word = GetUnit()->GetState().stateWord;
    // The two force bits exclude each other: switching one on clears the other, while switching
    // one off leaves the other as it was. Switching "isSendNoAimEvent" on also clears
    // aiSTATE_NO_AIM_SENT.
    if (name == forceAim)
        word = on ? (word | aiSTATE_FORCE_AIM) & ~aiSTATE_FORCE_NO_AIM : word & ~aiSTATE_FORCE_AIM;
    else if (name == forceNoAim)
        word = on ? (word | aiSTATE_FORCE_NO_AIM) & ~aiSTATE_FORCE_AIM : word & ~aiSTATE_FORCE_NO_AIM;
    else
        word = on ? (word | aiSTATE_SEND_NO_AIM) & ~aiSTATE_NO_AIM_SENT : word & ~aiSTATE_SEND_NO_AIM;
    return true;
}

void aiBODY::ResetBlocked()
{
    if (GetUnit())
        GetUnit()->GetMovement().blocking.Reset();
    m_blockedCount = 0;
}

void aiBODY::Alert(const m3dV& point)
{
    static const dsSTRID alert("alert");
    // The target goes first, so that whatever reacts to the alert already finds the new aim point.
    SetAimTarget(point);
    SendEvent(alert);
}

// --- the full controller ----------------------------------------------------------------------

TVX_STAND_IN("aiBODY_CTRL", "the animation component's switches (\"floorPlace\" and the state word's bit 0x40000)");

namespace {
// One reader serves all controllers of the process.
aiBODY_RADIUS_READER gBodyRadiusReader = nullptr;
}   // namespace

void aiSetBodyRadiusReader(aiBODY_RADIUS_READER reader) { gBodyRadiusReader = reader; }

float aiBODY_CTRL::BodyRadius() const
{
    float radius = aiDEFAULT_BODY_RADIUS;
    // A failed or unusable read returns the constant rather than `radius`, which the reader may
    // already have overwritten. A radius of exactly 0 is accepted.
    if (!m_body || !gBodyRadiusReader || !gBodyRadiusReader(*m_body, radius) || !std::isfinite(radius) || radius < 0.0f)
        return aiDEFAULT_BODY_RADIUS;
    return radius;
}

aiBODY_CTRL::aiBODY_CTRL(aiUNIT* unit) : aiBODY(unit)
{
    // Comes before the early return, so IsNull answers false even when no body is found. The
    // methods below therefore test m_body themselves.
    DrivesABody();
    if (!unit || !unit->GetContainer())
        return;
    // The body state machine only: another machine of the entity does not
    // take the body's events and records.
    m_body = dynamic_cast<propFSM*>(propFindBodyFsm(unit->GetContainer()));
    m_use = dynamic_cast<usePROCESSOR*>(propFindUseProcessor(unit->GetContainer()));
}

// The body holds a raw pointer to this controller as its callback context, so the subscription
// must end before the object does.
aiBODY_CTRL::~aiBODY_CTRL() { LetBodyGo(); }

void aiBODY_CTRL::LetBodyGo()
{
    // The weak reference gives null once the body is gone, and then there is nothing to
    // unsubscribe from.
    if (propFSM* body = m_subscribed.Get())
        body->Unsubscribe(this);
    m_subscribed = dsWEAK_REF<propFSM>();
}

int32_t aiBODY_CTRL::GetKind() const { return aiKIND_FULL; }

const STRID_FLAGS& aiBODY_CTRL::BodyFlags() const
{
    if (m_use)
        return m_use->GetContext().GetEffectiveFlags();
    // The body's machine hands its context to its states: the current one
    // holds it (the machine itself has none).
    const fsmSTATE* active = m_body ? m_body->GetActiveState() : nullptr;
    const ctrlCONTEXT* context = active ? active->GetCurrentContext() : nullptr;
    return context ? context->GetEffectiveFlags() : NoFlags();
}

bool aiBODY_CTRL::HasStateFlag(const aiBODY_FLAG& flag) const
{
    // The flag record is const, so a number found here is not written back to it; the slot table
    // keeps it for the next test.
    const uint16_t index = flag.number != fsmNAME_ID::REFUSED ? flag.number : BodyFlagNumber(flag.name);
    return index != fsmNAME_ID::REFUSED && BodyFlags().Test(index);
}

bool aiBODY_CTRL::SendEventArg(dsSTRID event, void* record)
{
    // True means only that an active state was there to receive the event, not that it reacted;
    // LookAt checks its record for that reason.
    if (!m_body || !m_body->GetActiveState())
        return false;
    m_body->SendEvent(event, record);
    return true;
}

bool aiBODY_CTRL::SendEventIdArg(dsSTRID id, void* record)
{
    // Here true means that a handler for the id exists, which is a stronger answer than
    // SendEventArg gives.
    if (!m_body || !m_body->HasHandler(id))
        return false;
    m_body->Notify(id, record);
    return true;
}

bool aiBODY_CTRL::LookAt(const m3dV& point, dsSTRID channel, bool disableIdling, bool* idlingOff)
{
    // The body's aim manager is one of its states: the event goes to the
    // active state, which passes it down, and the manager marks the record
    // when it knows the channel. The body library builds on the AI, so the
    // id is asked by its text.
    static const dsSTRID kLookAt("aiming__look_at");
    bfsmLOOK_AT_EVENT event;
    event.channel = channel;
    event.target = point;
    event.hold = disableIdling;
    const bool taken = SendEventArg(kLookAt, &event) && event.handled;
    // Written on failure too, so the caller need not set it beforehand.
    if (idlingOff)
        *idlingOff = taken && disableIdling;
    return taken;
}

bool aiBODY_CTRL::EndLookAt()
{
    static const dsSTRID kOffLookAt("aiming__off_look_at");
    return SendEventArg(kOffLookAt, nullptr);
}

void aiBODY_CTRL::Update(float dt)
{
    GetWeaponUser().Update(dt);
    if (aiUNIT* unit = GetUnit()) {
        aiMOVE_BLOCKING& blocking = unit->GetMovement().blocking;
        // UpdateBlocked measures against this velocity, so it has to be copied first. A dead unit
        // still gets this and the body update, but no movement step.
        blocking.actualVelocity = unit->GetState().velocity;
        blocking.UpdateBlocked(dt);
        if (!unit->IsDead())
            unit->GetMovement().Step(*unit, dt);
    }
    UpdateBody(dt);
    UpdateIdling();
}

void aiBODY_CTRL::UpdateBody(float dt)
{
    aiUNIT* unit = GetUnit();
    if (!unit)
        return;
    uint32_t& word = unit->GetState().stateWord;
    const STRID_FLAGS& flags = BodyFlags();
    const bool falling = Has(flags, "falling");
    const bool uncontrolled = Has(flags, "uncontrolled");
    word = falling ? word | aiSTATE_BODY_FALLING : word & ~aiSTATE_BODY_FALLING;
    word = uncontrolled ? word | aiSTATE_UNCONTROLLED : word & ~aiSTATE_UNCONTROLLED;
    // Counts unbroken time under "uncontrolled" only; one frame without the flag sets it back to
    // 0. Falling does not add to it.
    m_uncontrolledTime = uncontrolled ? m_uncontrolledTime + dt : 0.0f;

    base_stack* stack = StackOf(unit);
    // Falling counts as a loss at once, "uncontrolled" only after more than 0.5 s. With frames of
    // 0.25 s the times 0.25 and 0.5 still pass as good; at 0.75 the loss begins and TopSignal is
    // sent. The timer first reads 0.25 and is then raised to 0.75, so if the flag clears on the
    // next frame, TopSignalF reports 0.75.
    if (!falling && m_uncontrolledTime <= 0.5f) {
        // A movement cancel lasts at most until the body is under control again.
        word &= ~aiSTATE_CANCEL_MOVEMENT;
        if (m_outOfControl > -1.0f && stack)
            stack->TopSignalF(m_outOfControl);
        m_outOfControl = -1.0f;
    } else if (!(word & aiSTATE_CANCEL_MOVEMENT)) {
        // -1 marks a timer that is not running, so TopSignal goes out once per loss and not on
        // every frame of it.
        if (m_outOfControl <= -1.0f + 1e-6f) {
            m_outOfControl = 0.0f;
            if (stack)
                stack->TopSignal();
        }
        m_outOfControl += dt;
        if (m_uncontrolledTime > m_outOfControl)
            m_outOfControl = m_uncontrolledTime;
    } else {
        // A cancelled movement drops the running timer without a TopSignalF, so a recovery after
        // it reports nothing.
        m_outOfControl = -1.0f;
    }
}

void aiBODY_CTRL::UpdateIdling()
{
    // Gathered at the first call, which leaves one set comparison per frame instead of six name
    // lookups.
    static const STRID_FLAGS busy =
        FlagsOf({"smart_obj", "wln", "floor_ho_minizoom", "hideout", "dead", "uncontrolled"});
    static const dsSTRID startIdling("start_idling"), stopIdling("stop_idling");
    const STRID_FLAGS& flags = BodyFlags();
    if (AnyCommon(flags, busy))
        return;
    // At most one event goes out per frame, and none when the body already is in the state asked
    // for.
    const bool idling = Has(flags, "idling");
    if (idling && Has(flags, "stop_idling"))
        SendEvent(stopIdling);
    else if (!idling && Has(flags, "start_idling"))
        SendEvent(startIdling);
}

namespace {

void AiBodyCtrlOnMoveProcessed(void* context, void* data)
{
    // The context is the pointer AttachToBody passed to Subscribe. It must be cast back to exactly
    // the type it had there.
    static_cast<aiBODY_CTRL*>(context)->OnMoveProcessed(static_cast<const cdtMOVE_PROCESSED*>(data));
}

}   // namespace

void aiBODY_CTRL::OnMoveProcessed(const cdtMOVE_PROCESSED* processed)
{
    aiUNIT* unit = GetUnit();
    if (!unit || !processed)
        return;
    aiSTATE& state = unit->GetState();
    state.movePosition = processed->position;
    state.moveDisplacement = processed->displacement;
    const bool hit = processed->bodiesHit || processed->sphereHit;
    state.stateWord = hit ? state.stateWord | aiSTATE_TRIES_TO_MOVE : state.stateWord & ~aiSTATE_TRIES_TO_MOVE;
}

void aiBODY_CTRL::AttachToBody()
{
    static const dsSTRID disableHits("bfsm__disable_hits");
    // Dropping the former subscription first keeps a repeated call from registering the handler
    // twice.
    LetBodyGo();
    if (m_body) {
        m_body->Subscribe(cdtMoveProcessedId(), &AiBodyCtrlOnMoveProcessed, this);
        m_subscribed = dsWEAK_REF<propFSM>(m_body);
    }
    const aiBRAIN_DESC* desc = GetUnit() ? GetUnit()->GetBrainDesc() : nullptr;
    if (!desc)
        return;
    const aiBHV_MODIFIERS& modifiers = desc->modifiers;
    // A maximum distance of 0 still counts as enabled; -1 does not.
    if (modifiers.towerManStrength > 1e-6f || (modifiers.isSmtDeathEnabled && modifiers.smtDeathMaxDist >= 0.0f))
        SendEventIdArg(disableHits, nullptr);
}

int32_t aiBODY_CTRL::ShootingAnimState() const
{
    const STRID_FLAGS& flags = BodyFlags();
    // The shooting flag wins when both are set.
    return Has(flags, "anim_shooting") ? 1 : Has(flags, "disabled_anim_shooting") ? 2 : 0;
}

bool aiBODY_CTRL::GetAimPoint(m3dV* out) const
{
    static const dsSTRID getAiming("bfsm__get_cur_aiming");
    // On false *out is left untouched; otherwise the handler fills it in during Notify.
    if (!out || !m_body || !m_body->HasHandler(getAiming))
        return false;
    m_body->Notify(getAiming, out);
    return true;
}

void aiBODY_CTRL::BodyMatrix(m3dMATR& out) const
{
    if (!GetBodyFrame(out))
        out.SetIdentity();
}

bool aiBODY_CTRL::GetBodyFrame(m3dMATR& out) const
{
    // An owner that is not an entity gives null here and ends as false.
    const auto* owner = m_body ? dynamic_cast<const entENTITY*>(m_body->GetOwner()) : nullptr;
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance)
        return false;
    instance->GetMatrix(out);
    return true;
}

bool aiBODY_CTRL::IsAimNotClamped() const { return Has(BodyFlags(), "flag_is_proc_aim_not_clamped"); }

void aiBODY_CTRL::SetMoveTarget(const m3dV& point, float value)
{
    // The goal is stored even when the body has no active state to take the request. As for the
    // stop byte, 0.2 becomes 1 and 300 becomes 255.
    static const dsSTRID moveSet("move__set");
    // The way-blocking search and the goal line test look toward it.
    if (aiUNIT* unit = GetUnit())
        unit->GetMovement().blocking.goal = point;
    bfsmMOVE_REQUEST request;
    request.target = point;
    // The stop byte. A value beyond a byte, a negative value or NaN would
    // convert undefined, so the value is held to 0 .. 255 (NaN: 0); it is
    // rounded up, so that any value above 0 still asks the stop.
    request.stop = static_cast<uint8_t>(value > 0.0f ? std::min(std::ceil(value), 255.0f) : 0.0f);
    SendEventArg(moveSet, &request);
}

void aiBODY_CTRL::SetAimTarget(const m3dV& point)
{
    static const dsSTRID aimingSet("aiming__set");
    bfsmAIMING_RECORD record;
    record.target = point;
    SendEventIdArg(aimingSet, &record);
}

void aiBODY_CTRL::ShortLoss()
{
    aiUNIT* unit = GetUnit();
    if (!unit || (unit->GetState().stateWord & 0x4u))
        return;
    // Presets the timer as if a loss were running, so the next good frame sends TopSignalF with
    // this value and no TopSignal before it. If the body is really out of control by then, the
    // timer runs on from here.
    m_outOfControl = 2.000001f;
    // With the bit left set, an update during a loss would put the timer back to -1 and the preset
    // would be lost.
    unit->GetState().stateWord &= ~aiSTATE_CANCEL_MOVEMENT;
}

void aiBODY_CTRL::RandomHop(bool hop)
{
    static const dsSTRID moveUp("move__move_up"), moveDown("move__move_down");
    fsmSTATE* active = m_body ? m_body->GetActiveState() : nullptr;
    // The draw comes last, so the shared generator advances only when a hop is asked for and a
    // state is active. Reordering the tests would shift the random sequence for its other users.
    if (!hop || !active || m3dGlobalRand().NextFloat() <= 0.5f)
        return;
    bfsmMOVE_MODE_QUERY query;
    active->Query(fsmQueryTypeNumber<bfsmMOVE_MODE_QUERY>(), &query);
    if (query.mode == bfsmFLOOR_RUN)
        SendEvent(moveUp);
    else if (query.mode == bfsmFLOOR_STOPPING)
        SendEvent(moveDown);
}

bool aiBODY_CTRL::ResetToPlacement(const m3dV& position)
{
    static const dsSTRID reset("fsm__reset");
    const aiUNIT* unit = GetUnit();
    if (!unit)
        return false;
    bfsmPOS_DIR placement;
    placement.position = position;
    placement.direction = unit->GetState().forward;
    placement.up = unit->GetState().up;
    return SendEventIdArg(reset, &placement);
}

bool aiBODY_CTRL::MayUseSmartEntry(const smtOBJ& smt, const smtENTRY_ID& entry) const
{
    aiUNIT* unit = GetUnit();
    const int32_t index = smt.FindEntry(entry);
    // The index test must stay ahead of Action, which would otherwise be asked for entry -1.
    return unit && index >= 0 && smt.MayEnter(unit, smt.Action(index).flags, false) && !smt.IsOccupied(entry, unit);
}

bool aiBODY_CTRL::AttachToSmartEntry(smtOBJ& smt, const smtENTRY_ID& entry, bool fromBehaviour)
{
    (void)fromBehaviour;
    static const dsSTRID smartObj("smart_obj"), reset("fsm__reset");
    aiUNIT* unit = GetUnit();
    // AttachNow changes the smart object, so it runs only after the cheap checks have passed.
    if (!unit || !entry.IsSet() || !smt.AttachNow(unit, entry))
        return false;
    gsOBJ_PATH placement;
    m3dMATR matrix;
    // A missing placement does not undo the attachment: the body stays where it is, still hears
    // "smart_obj", and the call returns true.
    if (smt.GetPlacement(entry, placement) && placement.GetMatrix(matrix)) {
        bfsmPOS_DIR at;
        // The matrix keeps its axes in rows: row 3 is the position, row 2 the forward direction
        // and row 1 the up direction.
        at.position = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        at.direction = m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        at.up = m3dV{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
        // The reset goes before "smart_obj", because that state holds the body where it then
        // stands.
        SendEventIdArg(reset, &at);
        unit->NoteTeleport();   // put on the entry at once: no motion
    }
    SendEvent(smartObj);
    return true;
}

// Releases the object's side only; the body is sent no event from here.
void aiBODY_CTRL::DetachFromSmartObject(smtOBJ& smt) { smt.Detach(GetUnit()); }
