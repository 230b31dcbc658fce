/*
 * Implements two floor states of a body: "floor" with walking, running, sprinting, aiming and
 * stops, and "floor_idle" with plain walks and rests. Events set a movement mode and a target;
 * each update turns them into a request with direction, remaining distance and look, advances the
 * timers and picks animation keys, which Play queues when they change. Poll then sends what was
 * held back for it, namely the idling properties and a pending start sequence. Mode changes and
 * target offsets travel as sync records and come back through the apply and update handlers.
 * Animations must be bound before the locomotion code can find its keys.
 */
#include "engine/body/bsm_floor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_packed.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gFloorCommonMap = nullptr;
fsmEVENT_MAP* gFloorMap = nullptr;
fsmEVENT_MAP* gFloorIdleMap = nullptr;

// The two rest timers stop advancing once they reach this value, far above the limits they are
// compared with.
constexpr float kTimerCap = 2000000.0f;
constexpr float kEpsilon = 0.000001f;
// Ceiling of the sprint time. As that time runs down again at the same rate, this also bounds how
// long after a sprint a stop can still call for its stopping animation.
constexpr float kSprintCap = 0.5f;
constexpr float kIdleTime = 12.0f;
constexpr float kNoActionTime = 0.5f;
constexpr float kAimOffTime = 1.5f;
// Longest hold, in seconds, that the local player's machine gun, big lava thrower and sniper rifle
// keep when running or out of an aim.
constexpr float kHeavyHoldCap = 0.8f;

fsmSTATE* NewFloor() { return new bfsmFLOOR(); }
fsmSTATE* NewFloorIdle() { return new bfsmFLOOR_IDLE(); }
fsmSTATE_DESC* NewFloorDesc() { return new bfsmFLOOR_MAIN_DESC(); }
fsmSTATE_DESC* NewFloorIdleDesc() { return new bfsmFLOOR_IDLE_DESC(); }

// Refuses NaN, infinite and near-zero vectors (a length of 1e-6 or less), which have no usable
// direction.
bool FloorUsable(const m3dV& v)
{
    return m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z) && v.LengthSq() > 1e-12f;
}

// Duplicates stay in: a name listed in two groups is pushed twice.
void CollectTableNames(const animVARIANT_TABLE& table, dsVECTOR<dsSTRID>& names)
{
    for (const animVARIANT_TABLE::GROUP& group : table.groups)
        for (const auto& key : group.keys)
            for (const dsSTRING& name : key.items)
                names.Push(dsSTRID(name.CStr()));
}

// Each function makes its id at the first call and returns the same one afterwards, so no id is
// built during static initialisation.
#define TVX_FLOOR_NAME(VAR, TEXT)                                                                                      \
    const fsmNAME_ID& VAR()                                                                                            \
    {                                                                                                                  \
        static const fsmNAME_ID id(TEXT);                                                                              \
        return id;                                                                                                     \
    }
TVX_FLOOR_NAME(NameDisableWpn, "disable_wpn")
TVX_FLOOR_NAME(NameDisableRun, "disable_run")
TVX_FLOOR_NAME(NameNoAction, "no_action")
TVX_FLOOR_NAME(NameStartIdling, "start_idling")
TVX_FLOOR_NAME(NameStopIdling, "stop_idling")
TVX_FLOOR_NAME(NamePumpIdle, "gvl__body_pump_idle")
#undef TVX_FLOOR_NAME

}   // namespace

// --- records -----------------------------------------------------------------------------

void bfsmFLOOR_CHANGE_REC::Write(ds::BIT_STREAM& stream) const { stream.Write(uint32_t(mode) & 7u, 3); }

bool bfsmFLOOR_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    uint32_t value = 0;
    // Three bits can carry 0 to 7, so a number past the last mode is refused here. On failure the
    // record keeps the mode it had.
    if (!stream.Read(value, 3) || value > uint32_t(bfsmFLOOR_MODE_MAX))
        return false;
    mode = int32_t(value);
    return true;
}

// The order is the format: the flag bit, the packed offset, then the orientation only if the flag
// is set. Read has to take them in the same order.
void bfsmFLOOR_SYNC_REC::Write(ds::BIT_STREAM& stream) const
{
    stream.Write(hasOrientation ? 1u : 0u, 1);
    bfsmWritePackedVector(stream, offset, bfsmFLOOR_OFFSET_MAX);
    if (hasOrientation)
        bfsmWritePackedUnit(stream, orientation);
}

bool bfsmFLOOR_SYNC_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    uint32_t bit = 0;
    if (!stream.Read(bit, 1))
        return false;
    hasOrientation = bit != 0;
    offset = bfsmReadPackedVector(stream, bfsmFLOOR_OFFSET_MAX);
    if (hasOrientation)
        orientation = bfsmReadPackedUnit(stream);
    // The packed reads return only vectors, so running past the end is tested once, after them.
    // The fields have been written by then and count only when this gives true.
    return !stream.IsOverflow();
}

void bfsmFLOOR_SYNC_REC::Fill(const bfsmSTATE_BLOCK& states, const m3dV& position, bool localPlayer)
{
    offset = states.moveTarget - position;
    const float length = offset.Length();
    // A target too far for the packed form is pulled in along its own direction: an offset twice
    // as long as the limit is halved.
    if (length > bfsmFLOOR_OFFSET_MAX)
        offset = offset * (bfsmFLOOR_OFFSET_MAX / length);
    // Only the local player's record sends the orientation; the field is filled either way, but
    // Write leaves it out without this flag.
    hasOrientation = localPlayer;
    orientation = states.wantedOrientation;
    orientation.NormalizeOrUp();
}

// --- descriptions ------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmFLOOR_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gFloorCommonMap, &bfsmBASE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmFLOOR_STATE;
        map.AddEventHandler(bsmGetMoveStayEventId(), fsmBindEvent<S, &S::OnStay>());
        map.AddEventHandler(bsmGetMoveStopIdlingEventId(), fsmBindEvent<S, &S::OnStopIdling>());
        map.AddEventHandler(bsmGetAimingKeepAimedEventId(), fsmBindEvent<S, &S::OnKeepAimed>());
        map.AddEventHandler(bsmGetAimingKeepAimedHackEventId(), fsmBindEvent<S, &S::OnKeepAimedHack>());
        map.AddEventHandler(bsmGetAimingCancelAimedEventId(), fsmBindEvent<S, &S::OnCancelAimed>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<bfsmMOVE_MODE_QUERY>(), fsmBindQuery<S, &S::OnMoveModeQuery>());
    });
}

const fsmEVENT_MAP* bfsmFLOOR_MAIN_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gFloorMap, &bfsmFLOOR_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmFLOOR;
        map.AddEventHandler(bsmGetMoveFloorWalkEventId(), fsmBindEvent<S, &S::OnWalk>());
        map.AddEventHandler(bsmGetMoveFloorRunEventId(), fsmBindEvent<S, &S::OnRun>());
        map.AddEventHandler(bsmGetMoveFloorSprintEventId(), fsmBindEvent<S, &S::OnSprint>());
        map.AddEventHandler(bsmGetMoveFloorSitDownEventId(), fsmBindEvent<S, &S::OnSitDown>());
        map.AddEventHandler(bsmGetMoveFloorStandUpEventId(), fsmBindEvent<S, &S::OnStandUp>());
        map.AddEventHandler(bsmGetMoveFloorInertiaForcedEventId(), fsmBindEvent<S, &S::OnInertiaForced>());
        // The move order is the floor's own: no inherited handler answers it.
        map.RemoveEventHandlers(bsmGetMoveSetEventId());
        map.AddEventHandler(bsmGetMoveSetEventId(), fsmBindEvent<S, &S::OnMoveSet>());
    });
}

namespace {

// The last handler of an event of "translateList": the floor state raises
// the event again with its mode's suffix.
class TRANSLATE_BINDER final : public fsmEVENT_BINDER {
public:
    // Keeps the event it was made for, since Call is shared by all these binders and reads the id
    // back from the binder.
    explicit TRANSLATE_BINDER(fsmEVENT_ID event) : fsmEVENT_BINDER(&Call), m_event(event) {}

private:
    static void Call(fsmSTATE* receiver, const fsmHANDLER_PLACE<void>& place, void* /*data*/, fsmEVENT_ID /*event*/)
    {
        static_cast<bfsmFLOOR*>(receiver)->Translate(static_cast<const TRANSLATE_BINDER&>(place.Binder()).m_event);
    }

    fsmEVENT_ID m_event;
};

}   // namespace

// Gives the shared class map or, for a description with a translate list, a map of its own with
// one more handler for each listed event. That map is cached in the description and built again
// when the generation has moved on or Load has dropped it.
const fsmEVENT_MAP* bfsmFLOOR_MAIN_DESC::GetEventMap() const
{
    if (translateList.IsEmpty())
        return ClassEventMap();
    // Built again after a release of the maps, as the class maps are.
    const uint32_t generation = gFsmEventMapGeneration.load(std::memory_order_relaxed);
    if (!m_translating || m_translatingGeneration != generation) {
        auto map = std::make_unique<fsmEVENT_MAP>();
        map->CopyInOrder(*ClassEventMap());
        for (int i = 0; i < translateList.Count(); ++i) {
            const dsSTRID event = translateList[i];
            bool listed = false;
            // Looks for the same event earlier in the list: a second binder for it would raise the
            // suffixed event twice for one delivery.
            for (int k = 0; k < i && !listed; ++k)
                listed = translateList[k] == event;
            if (!listed)
                map->AddEventHandlerLast(event, new TRANSLATE_BINDER(event));
        }
        m_translating = std::move(map);
        m_translatingGeneration = generation;
    }
    return m_translating.get();
}

const fsmEVENT_MAP* bfsmFLOOR_IDLE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gFloorIdleMap, &bfsmFLOOR_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmFLOOR_IDLE;
        map.AddEventHandler(bsmGetMoveFloorWalkEventId(), fsmBindEvent<S, &S::OnMoveRequest>());
        map.AddEventHandler(bsmGetMoveFloorRunEventId(), fsmBindEvent<S, &S::OnMoveRequest>());
        map.AddEventHandler(bsmGetMoveFloorSprintEventId(), fsmBindEvent<S, &S::OnMoveRequest>());
    });
}

// Reads only the tables the section names. The others keep what they held, so a description filled
// from another by Copy can be changed in part.
void bfsmFLOOR_DESC::Load(psSECTION section, const char* label)
{
    bfsmBASE_DESC::Load(section, label);
    timeAiming.Read(section, "timeAiming");
    if (section.HasKey("animation")) {
        const psSECTION animation = section.GetSectionDef("animation");
        struct {
            const char* key;
            animVARIANT_TABLE* table;
        } const tables[] = {{"stay", &stay}, {"move", &move}, {"walk", &walk}, {"sit", &sit}};
        for (const auto& entry : tables)
            if (animation.HasKey(entry.key))
                entry.table->Load(animation.GetSectionDef(entry.key));
    }
}

void bfsmFLOOR_MAIN_DESC::Load(psSECTION section, const char* label)
{
    bfsmFLOOR_DESC::Load(section, label);
    // Taken before the list may be replaced, because the check at the end must tell a list that
    // appears for the first time from one that was there before.
    const bool hadList = !translateList.IsEmpty();
    if (section.HasKey("translateList")) {
        // A list in the section replaces the earlier one whole; it is not added to it.
        translateList.Clear();
        const psARRAY events = section.GetArray("translateList");
        for (int i = 0; i < events.Count(); ++i) {
            const dsSTRID event = events.GetStrId(i, dsSTRID());
            if (!event.IsEmpty())
                translateList.Push(event);
        }
    }
    // The present value is the default, so a missing key keeps a copied setting.
    useTranPjl = section.GetBoolDef("useTranPjl", useTranPjl ? 1 : 0) != 0;
    // A list read anew: states take the map made from it at their next
    // delivery, those that kept the class map while there was no list too.
    if (m_translating || (!hadList && !translateList.IsEmpty())) {
        m_translating.reset();
        fsmRetakeEventMaps();
    }
}

void bfsmFLOOR_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    CollectTableNames(stay, names);
    CollectTableNames(move, names);
    CollectTableNames(sit, names);
}

void bfsmFLOOR_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmFLOOR_DESC&>(source);
    auto& to = static_cast<bfsmFLOOR_DESC&>(destination);
    to.timeAiming = from.timeAiming;
    to.stay = from.stay;
    to.move = from.move;
    to.walk = from.walk;
    to.sit = from.sit;
    to.translateList = from.translateList;
    to.useTranPjl = from.useTranPjl;
}

// --- the common state --------------------------------------------------------------------

void bfsmFLOOR_STATE::ChangeMoveMode(int32_t mode)
{
    m_mode = mode;
    // A new mode drops a stop that was still waiting for the old one.
    m_stopPending = false;
    if (SendsSync()) {
        auto record = std::make_unique<bfsmFLOOR_CHANGE_REC>();
        record->mode = mode;
        fsmRaiseChange(*this, std::move(record));
    }
}

float bfsmFLOOR_STATE::DrawAimTime() const
{
    const bfsmFLOOR_DESC* desc = Desc();
    return desc ? desc->timeAiming.Value() : 0.0f;
}

// The stealth and wounded flags go into the table key along with the tool. All table lookups of
// both states use this key, so a change of either flag can lead to other animations.
dsSTRID bfsmFLOOR_STATE::TableTool() const
{
    const bfsmSTATE_BLOCK& states = Data()->states;
    return bfsmTableTool(states.tool, (states.flags & bfsmBODY_STEALTH) != 0, (states.flags & bfsmBODY_WOUNDED) != 0);
}

// Turns the data block into the frame's directions and distance. It uses Data() unchecked, which
// Update has tested before the call.
bfsmLOCO_REQUEST bfsmFLOOR_STATE::ComputeRequest(float dt) const
{
    bfsmLOCO_REQUEST request;
    request.dt = dt;
    const bfsmBODY_DATA& data = *Data();
    request.up = data.move.up;
    if (!request.up.Normalize())
        request.up = m3dV{0.0f, 1.0f, 0.0f};
    const m3dV position = InstancePosition();
    m3dV toTarget = data.states.moveTarget - position;
    // Takes out the part along up, so that height does not count as distance: with up (0, 1, 0),
    // an offset of (3, 2, 4) becomes (3, 0, 4) and the remaining distance is 5.
    toTarget -= request.up * m3dV::Dot(toTarget, request.up);
    request.remaining = toTarget.Length();
    // At a distance of 1e-4 or less, dividing would make a direction out of noise, so the body's
    // forward is used.
    request.move = request.remaining > 1e-4f ? toTarget * (1.0f / request.remaining) : data.move.forward;
    // An aim target at the character's own position has no direction; the wanted orientation takes
    // over then.
    m3dV look = data.states.aimTarget - position;
    request.look = look.Normalize() ? look : data.states.wantedOrientation;
    return request;
}

// Queues a key only when it differs from the last one queued, so callers may ask for the same
// animation every frame. Clearing m_playingKey makes the same key play again. Invalid keys are
// ignored and leave the current one in place.
void bfsmFLOOR_STATE::Play(const objBODY_KEY& key)
{
    if (!key.IsValid() || key == m_playingKey)
        return;
    m_playingKey = key;
    bfsmPushAnimRequest(key, -1.0f, *Data(), 0, 1.0f);
}

void bfsmFLOOR_STATE::RecordWalk(float dt)
{
    const m3dV position = InstancePosition();
    m3dV up = Data()->move.up;
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    const float height = m3dV::Dot(position, up);
    WALK_RECORD& walk = m_walkRecord;
    if (walk.on) {
        // The last frame's step, along the floor.
        m3dV step = position - walk.last;
        step -= up * m3dV::Dot(step, up);
        walk.length += step.Length();
        walk.time += dt;
        walk.low = std::min(walk.low, height);
        walk.high = std::max(walk.high, height);
    }
    // Set before the record can end, because EndWalkRecord prints it as the final position.
    walk.last = position;
    if (m_mode != bfsmFLOOR_STAY) {
        // The first height is both the low and the high, so the later min and max widen from a
        // real height and not from 0.
        if (!walk.on)
            walk = WALK_RECORD{true, 0.0f, 0.0f, height, height, position};
        return;
    }
    EndWalkRecord();
}

// A second call prints nothing, as the first one turns the record off. Exit depends on that when
// the RecordWalk before it has already ended the walk.
void bfsmFLOOR_STATE::EndWalkRecord()
{
    WALK_RECORD& walk = m_walkRecord;
    if (!walk.on)
        return;
    walk.on = false;
    const m3dV position = walk.last;
    const objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    char line[256];
    std::snprintf(line, sizeof line,
                  "body: %s ends its walk at (%.2f, %.2f, %.2f): %.2f m in %.2f s, its feet from height %.2f to %.2f\n",
                  instance ? instance->GetName().CStr() : "?", position.x, position.y, position.z, walk.length,
                  walk.time, walk.low, walk.high);
    osDebugPrint(line);
}

void bfsmFLOOR_STATE::Exit()
{
    // A walk the state is left in ends where the character stands.
    if (m_walkRecord.on && Data())
        RecordWalk(0.0f);
    EndWalkRecord();
    bfsmBASE_STATE::Exit();
}

void bfsmFLOOR_STATE::Update(float dt)
{
    bfsmBASE_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // Comes before the locomotion update, which may change the mode: the step just taken still
    // belongs to the walk it was made in.
    RecordWalk(dt);
    bfsmLOCO_REQUEST request = ComputeRequest(dt);
    LocomotionUpdate(request);
    // Tested after LocomotionUpdate, so a move that ended in this very frame already counts as
    // standing.
    if (m_mode == bfsmFLOOR_STAY)
        data->states.standing = true;
    if (m_idleTime < kTimerCap)
        m_idleTime += dt;
    if (m_noActionTime < kTimerCap && !m_clientMode)
        m_noActionTime += dt;
    const cdtCHAR* collision = GetBody() ? GetBody()->GetCollisionPart(0) : nullptr;
    // A body without a collision part never counts as falling.
    m_falling = collision && !collision->IsOnFloor();
    if (collision && collision->IsStuck())
        RaiseProperty(gFsmNameFallingStuck);
    if (m_falling)
        RaiseProperty(gFsmNameFalling);
    // A stopping body raises none of these locomotion properties, and only a sprint also disables
    // the weapon.
    switch (m_mode) {
    case bfsmFLOOR_SPRINT:
        RaiseProperty(NameDisableWpn());
        RaiseProperty(gFsmNameLocoSprint);
        break;
    case bfsmFLOOR_STAY: RaiseProperty(gFsmNameLocoStay); break;
    case bfsmFLOOR_RUN: RaiseProperty(gFsmNameLocoRun); break;
    case bfsmFLOOR_WALK: RaiseProperty(gFsmNameLocoWalk); break;
    default: break;
    }
    if (m_noActionTime > kNoActionTime)
        RaiseProperty(NameNoAction());
}

void bfsmFLOOR_STATE::LocomotionUpdate(bfsmLOCO_REQUEST& /*request*/) {}

void bfsmFLOOR_STATE::Enter()
{
    bfsmBASE_STATE::Enter();
    // A state that owns its sync announces its mode on entry if it also sends. One that does not
    // own it starts from standing, with nothing playing or pending, and takes its mode from the
    // change records that arrive.
    if (OwnsSync()) {
        if (SendsSync()) {
            auto record = std::make_unique<bfsmFLOOR_CHANGE_REC>();
            record->mode = m_mode;
            fsmRaiseChange(*this, std::move(record));
        }
    } else {
        m_mode = bfsmFLOOR_STAY;
        m_playingKey = objBODY_KEY();
        m_pendingAction = bfsmPLAY_SEQUENCE();
    }
}

// Sends a waiting start sequence and returns true if there was one. The base state's poll goes
// first, and when it fires, everything here waits for a later call.
bool bfsmFLOOR_STATE::Poll()
{
    if (bfsmBASE_STATE::Poll())
        return true;
    if (!m_clientMode) {
        if (m_noActionTime > kAimOffTime && IsLocalPlayer() && Data())
            Data()->controlFlags |= bfsmCONTROL_AIM_OFF;
        // Over 12 s of rest raises the property and restarts the count, so it comes again after
        // each further 12 s. A pending stop property waits for a poll in which the start is not
        // due.
        if (m_idleTime > kIdleTime) {
            RaiseProperty(NameStartIdling());
            m_idleTime = 0.0f;
        } else if (m_stopIdlingPending) {
            m_stopIdlingPending = false;
            RaiseProperty(NameStopIdling());
        }
    }
    if (!m_pendingAction.sequence.IsValid())
        return false;
    if (m_set && GetBody() && GetBody()->GetInstance()) {
        char line[192];
        std::snprintf(line, sizeof line, "body: %s starts its move with %s\n",
                      GetBody()->GetInstance()->GetName().CStr(), m_set->SequenceName(m_pendingAction.sequence.index));
        osDebugPrint(line);
    }
    SendEvent(bsmGetMoveMoveStartEventId());
    // The action is passed by its address, so it is reset only after it has been sent.
    SendEvent(bsmGetActionEventId(), &m_pendingAction);
    m_pendingAction = bfsmPLAY_SEQUENCE();
    // Tells the next MovingUpdate that the start has gone out, which keeps it from queuing another
    // one.
    m_startRaised = true;
    return true;
}

// The set pointer is renewed at every call, while the tables are resolved once in the life of the
// state. Without a description they stay unresolved until a later call. The state keeps only the
// address, so the set has to outlive its use here.
void bfsmFLOOR_STATE::BindAnimations(const objBODY_SET& set)
{
    m_set = &set;
    const bfsmFLOOR_DESC* desc = Desc();
    if (m_bound || !desc)
        return;
    m_stay.Resolve(desc->stay, set);
    m_move.Resolve(desc->move, set);
    m_walk.Resolve(desc->walk, set);
    m_sit.Resolve(desc->sit, set);
    m_bound = true;
}

std::unique_ptr<fsmSYNC_RECORD> bfsmFLOOR_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmFLOOR_CHANGE_REC>();
}

std::unique_ptr<fsmSYNC_RECORD> bfsmFLOOR_STATE::CreateUpdateRecord() { return std::make_unique<bfsmFLOOR_SYNC_REC>(); }

void bfsmFLOOR_STATE::StopCheck() { SetMoveMode(bfsmFLOOR_STAY); }

void bfsmFLOOR_STATE::OnStay() { StopCheck(); }

void bfsmFLOOR_STATE::OnStopIdling()
{
    // Only noted here: Poll raises the property, and does so outside client mode only.
    m_stopIdlingPending = true;
    m_idleTime = 0.0f;
    m_noActionTime = 0.0f;
}

void bfsmFLOOR_STATE::OnKeepAimed()
{
    m_aimHoldTime = DrawAimTime();
    m_aimHeld = false;
    m_keptAimHoldTime = DrawAimTime();
    // The flag lasts until a floor LocomotionUpdate runs to its end. If the floor state is entered
    // before that, Enter can restart the aim hold because of it.
    if (bfsmBODY_DATA* data = Data())
        data->states.flags |= bfsmBODY_KEEP_AIMED;
}

void bfsmFLOOR_STATE::OnKeepAimedHack() { m_keptAimHoldTime = DrawAimTime(); }

// Ends the kept hold only; m_aimHoldTime runs on.
void bfsmFLOOR_STATE::OnCancelAimed() { m_keptAimHoldTime = 0.0f; }

void bfsmFLOOR_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    // The cast gives null for a null record as well as for one of another type, so both are
    // ignored.
    if (const auto* change = dynamic_cast<const bfsmFLOOR_CHANGE_REC*>(record))
        SetMoveMode(change->mode);
}

void bfsmFLOOR_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    const auto* update = dynamic_cast<const bfsmFLOOR_SYNC_REC*>(record);
    bfsmBODY_DATA* data = Data();
    if (!update || !data)
        return;
    // A zero or broken vector tells nothing: the previous target and
    // orientation stay.
    if (FloorUsable(update->offset))
        data->states.moveTarget = bfsmClampToLevel(InstancePosition() + update->offset);
    if (update->hasOrientation && FloorUsable(update->orientation)) {
        m3dV orientation = update->orientation;
        // The unpacked vector need not have a length of exactly 1, and other code takes the wanted
        // orientation as a direction.
        orientation.NormalizeOrUp();
        data->states.wantedOrientation = orientation;
    }
}

bool bfsmFLOOR_STATE::OnMoveModeQuery(bfsmMOVE_MODE_QUERY* query)
{
    if (!query)
        return false;
    query->mode = m_mode;
    return true;
}

// Hands the collection a new record with the current target offset and, for the local player, the
// orientation. When it returns false the collection is unchanged.
bool bfsmFLOOR_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    bfsmBODY_DATA* data = Data();
    if (!collection || !data)
        return false;
    auto record = std::make_unique<bfsmFLOOR_SYNC_REC>();
    record->Fill(data->states, InstancePosition(), IsLocalPlayer());
    collection->record = std::move(record);
    return true;
}

// --- "floor" -----------------------------------------------------------------------------

void bfsmFLOOR::Translate(fsmEVENT_ID eventId)
{
    if (!Data())
        return;
    // The suffix comes from the mode and tool at the time of delivery, so the cached event map
    // stays usable when either changes.
    const dsSTRING name = dsSTRING(eventId.GetStr()) + bfsmTranslateSuffix(m_mode, bfsmToolOf(Data()->states.tool));
    SendEvent(dsSTRID(name.CStr()));
}

void bfsmFLOOR::Enter()
{
    bfsmFLOOR_STATE::Enter();
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // A forced move left from before the entry would cost the first update its locomotion.
    data->states.flags2 &= ~bfsmBODY2_FORCED_MOVE;
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
    const bfsmTOOL tool = bfsmToolOf(data->states.tool);
    // An aim kept across a change of state gets a fresh hold time, except with the four tools
    // named here.
    if (IsLocalPlayer() && (data->states.flags & bfsmBODY_KEEP_AIMED) != 0 && tool != bfsmTOOL_GRENADE &&
        tool != bfsmTOOL_ROCKETLAUNCHER && tool != bfsmTOOL_MACHINEGUN && tool != bfsmTOOL_LAVA_THROWER_BIG)
        m_aimHoldTime = DrawAimTime();
}

void bfsmFLOOR::Exit()
{
    bfsmFLOOR_STATE::Exit();
    bfsmBODY_DATA* data = Data();
    // PlayFastTurn has changed the scale; it goes back to 1 here so that the next state does not
    // inherit it.
    if (data && m_fastTurn) {
        data->scale[1] = 1.0f;
        m_fastTurn = false;
    }
    // The rocket launcher's sprint goes with the state.
    objBODY_SET* set = AnimationSet();
    if (!data || bfsmToolOf(data->states.tool) != bfsmTOOL_ROCKETLAUNCHER || !set)
        return;
    const objBODY_KEY sprint = set->FindKeyByName("RUN_SPRINT_LAUNCHER");
    if (sprint.IsValid() && set->IsActive(sprint))
        if (const int32_t layer = set->GetPartIndexCached(sprint); layer >= 0)
            set->Apply(animCMD_STOP(layer, sprint));
}

void bfsmFLOOR::BindAnimations(const objBODY_SET& set)
{
    bfsmFLOOR_STATE::BindAnimations(set);
    if (!m_keysResolved) {
        m_keys.Resolve(set);
        m_keysResolved = true;
    }
}

// A missing set or name gives an invalid key, which Play ignores, so the result can be passed on
// without a test.
objBODY_KEY bfsmFLOOR::Single(const char* name) const
{
    return m_set && name ? m_set->FindKeyByName(name) : objBODY_KEY();
}

objBODY_KEY bfsmFLOOR::StartOf(int32_t type) const
{
    const bool walking = m_mode == bfsmFLOOR_WALK;
    if (const char* name = bfsmStartTemplate(type, walking))
        return Single(name);
    // Straight ahead: the tool's "start_move" of the walk table, or of the
    // move table when running or sprinting.
    static const dsSTRID kStartMove("start_move");
    dsVECTOR<animSEQ_REF> list;
    (walking ? m_walk : m_move).Collect(TableTool(), kStartMove, list);
    // The first match is taken. An invalid key means there is no start, and MovingUpdate then
    // plays the move itself at once.
    return list.Count() > 0 ? list[0] : objBODY_KEY();
}

// The template's distance is multiplied by the instance's mean scale: 1.2 at a scale of 1.5 gives
// 1.8. Without properties or a flag index the distance is 0.
float bfsmFLOOR::StopDistance(const objBODY_KEY& stop) const
{
    const animSEQ_PROPS* props = m_set ? m_set->GetTemplateProps(stop) : nullptr;
    const int32_t index = animTPL_FLAGS::Get().linearDist;
    if (!props || index < 0)
        return 0.0f;
    return props->values.GetFloat(index) * InstanceMeanScale();
}

void bfsmFLOOR::OnMoveSet(bfsmMOVE_REQUEST* request)
{
    bfsmBODY_DATA* data = Data();
    // An order that comes while the body is stopping is dropped whole, its stop wish included.
    if (m_mode == bfsmFLOOR_STOPPING || !request || !data)
        return;
    data->states.moveTarget = request->target;
    data->states.wantedOrientation = request->orientation;
    data->states.targetVelocity = request->velocity;
    data->states.turnAngle = request->turnAngle;
    m_stopPending = request->stop != 0;
}

void bfsmFLOOR::OnWalk()
{
    // Walk, run and sprint requests cannot break off a stop; StandingUpdate leaves the stopping
    // mode and so lets them in again.
    if (m_mode != bfsmFLOOR_STOPPING)
        SetMoveMode(bfsmFLOOR_WALK);
}

void bfsmFLOOR::OnRun()
{
    if (m_mode != bfsmFLOOR_STOPPING)
        SetMoveMode(bfsmFLOOR_RUN);
}

void bfsmFLOOR::OnSprint()
{
    // A sprint ends the held aim even while the inertia stop runs.
    if (m_mode != bfsmFLOOR_STOPPING)
        SetMoveMode(bfsmFLOOR_SPRINT);
    m_aimHeld = false;
}

void bfsmFLOOR::OnInertiaForced()
{
    if (m_mode == bfsmFLOOR_STOPPING)
        return;
    SetMoveMode(bfsmFLOOR_STOPPING);
    // Set after the mode, since a change of mode clears it.
    m_stopPending = true;
}

// Ends a move through the stopping mode or by standing at once. The first is for the local player
// without a forced stop: from a sprint once its time has reached the cap, with a small margin for
// rounding, and from the modes between run and stopping while some sprint time is left. All other
// moves go straight to standing.
void bfsmFLOOR::StopCheck()
{
    const bfsmBODY_DATA* data = Data();
    if (data && IsLocalPlayer() && (data->states.flags & bfsmBODY_FORCED_STOP) == 0) {
        const bool due = m_mode == bfsmFLOOR_SPRINT
                             ? m_sprintTime > 0.499999f
                             : (m_mode >= bfsmFLOOR_RUN && m_mode <= bfsmFLOOR_STOPPING && m_sprintTime > kEpsilon);
        if (due) {
            SetMoveMode(bfsmFLOOR_STOPPING);
            m_stopPending = true;
            return;
        }
    }
    SetMoveMode(bfsmFLOOR_STAY);
}

// Keeps the aim state in m_aimHold: 0 is none, 1 an aim, 2 an aim with a grenade, and 3 an aim
// held on without aiming or shooting. The hold times run down first, then input and tool may renew
// or cut them, and the last block decides on entering or leaving a state, so the order of the
// steps matters.
void bfsmFLOOR::UpdateAim(bool aiming, bool shooting, float dt)
{
    const bool local = IsLocalPlayer();
    const bfsmTOOL tool = bfsmToolOf(Data()->states.tool);
    m_aimHoldTime = std::max(0.0f, m_aimHoldTime - dt);
    m_keptAimHoldTime = std::max(0.0f, m_keptAimHoldTime - dt);
    if (aiming) {
        // The time is drawn once, as the aim begins. If 2 s are drawn and the aim lasts 0.5 s,
        // state 1 goes on for the other 1.5 s; an aim longer than 2 s ends when it is let go.
        if (m_aimHold == 0) {
            m_aimHeld = false;
            if (tool == bfsmTOOL_GRENADE) {
                m_aimHold = 2;
            } else {
                m_aimHold = 1;
                m_aimHoldTime = DrawAimTime();
            }
        }
        // Follows the aim hold while aiming, and counts down on its own from there afterwards.
        m_keptAimHoldTime = m_aimHoldTime;
    } else if (local && m_aimHold == 2 && tool != bfsmTOOL_HOLSTER) {
        m_aimHoldTime = DrawAimTime();
    }
    if (shooting && local) {
        m_aimHeld = false;
        // A sniper rifle fired on the run does not renew the hold.
        if (!(m_mode == bfsmFLOOR_RUN && tool == bfsmTOOL_SNIPER_RIFLE))
            m_aimHoldTime = DrawAimTime();
    }
    if (m_aimHold == 3) {
        m_aimHeld = true;
        if (local)
            m_aimHoldTime = m3dSharedRand().NextFloatRange(0.15f, 0.25f);
        Data()->flags |= 0x1u;
    }
    // Placed after the draws above so that it also cuts a time drawn in this frame. A sprint drops
    // both holds, and running or having no aim state limits them to 0.8 s. As long as the kept
    // hold lasts, running is disabled.
    if (local && (tool == bfsmTOOL_MACHINEGUN || tool == bfsmTOOL_LAVA_THROWER_BIG || tool == bfsmTOOL_SNIPER_RIFLE)) {
        if (m_mode == bfsmFLOOR_SPRINT) {
            m_aimHoldTime = m_keptAimHoldTime = 0.0f;
        } else if (m_mode == bfsmFLOOR_RUN || m_aimHold == 0) {
            m_aimHoldTime = std::min(m_aimHoldTime, kHeavyHoldCap);
            m_keptAimHoldTime = std::min(m_keptAimHoldTime, kHeavyHoldCap);
        }
        if (m_keptAimHoldTime > kEpsilon)
            RaiseProperty(NameDisableRun());
    }
    if (m_aimHoldTime < kEpsilon) {
        if (m_aimHeld && local)
            m_aimHoldTime = DrawAimTime();
        m_aimHeld = false;
    }
    // These tools keep no hold, whatever the steps above have set. With the time at 0 and no held
    // mark, the block below returns them to state 0 once they neither aim nor shoot.
    if (tool == bfsmTOOL_GRENADE || tool == bfsmTOOL_HOLSTER || tool == bfsmTOOL_ROCKETLAUNCHER) {
        m_aimHoldTime = 0.0f;
        m_aimHeld = false;
    }
    if (!aiming && !shooting) {
        // Time left in state 0 comes, for example, from a shot fired without aiming: it turns into
        // a held aim.
        if (m_aimHold == 0 && m_aimHoldTime > kEpsilon) {
            m_aimHold = 3;
            m_aimHeld = true;
        } else if (m_aimHoldTime <= kEpsilon && !m_aimHeld) {
            m_aimHold = 0;
        }
    }
}

// Runs one frame of the floor: it resets last frame's outputs, advances the sprint and aim times,
// then plays a pending stop or goes on to the standing or the moving update. The early returns
// skip the last line and so leave the keep-aimed flag for a later frame.
void bfsmFLOOR::LocomotionUpdate(bfsmLOCO_REQUEST& request)
{
    bfsmBODY_DATA& data = *Data();
    bfsmSTATE_BLOCK& states = data.states;
    const float dt = request.dt;
    // Only MovingUpdate writes these two, so without the reset a body that stops would keep its
    // last twist and lean.
    states.twist = 0.0f;
    states.lean = 0.0f;
    if (m_fastTurn) {
        data.scale[1] = 1.0f;
        m_fastTurn = false;
    }
    const bfsmFLOOR_DESC* desc = Desc();
    if (desc && desc->useTranPjl)
        states.flags |= bfsmBODY_TRAN_PJL;
    // Rises in a sprint and falls at the same rate in other modes, between 0 and 0.5: a sprint of
    // 2 s followed by 0.2 s of running leaves 0.3, which StopCheck still takes as a reason for a
    // stopping animation.
    if (m_mode == bfsmFLOOR_SPRINT)
        m_sprintTime = std::min(m_sprintTime + dt, kSprintCap);
    else
        m_sprintTime = std::max(m_sprintTime - dt, 0.0f);
    if ((states.flags2 & bfsmBODY2_FORCED_MOVE) != 0) {
        // Cleared as it is used, so one setting holds back one update; the aim times stand still
        // for that frame.
        states.flags2 &= ~bfsmBODY2_FORCED_MOVE;
        return;
    }
    const bool aimingMode = states.aimMode != 0;
    UpdateAim(aimingMode, states.shooting, dt);

    const bool local = IsLocalPlayer();
    if (m_clientMode || (states.flags & bfsmBODY_LOOK_AT_HELD) != 0 || m_mode != bfsmFLOOR_STAY || aimingMode ||
        m_aimHold != 0 || m_stopPending) {
        // Saved first, because the time is cleared right below.
        const bool longIdle = m_noActionTime > kAimOffTime;
        m_idleTime = 0.0f;
        m_noActionTime = 0.0f;
        m_stopIdlingPending = true;
        // After more than 1.5 s without action, the local player's first active frame does nothing
        // but this reset. The time is near 0 in the next frame, which then goes on to the
        // animations.
        if (!m_clientMode && longIdle && local)
            return;
    }
    const bfsmTOOL tool = bfsmToolOf(states.tool);
    if ((tool == bfsmTOOL_SNIPER_RIFLE && m_aimHold == 3) ||
        ((tool == bfsmTOOL_MACHINEGUN || tool == bfsmTOOL_LAVA_THROWER_BIG) && aimingMode))
        RaiseProperty(NameDisableRun());
    const bool aiming = m_aimHold != 0;

    // A stop that is not due yet gives false and the move goes on, so the test is made again in
    // the next frame as long as the stop stays pending.
    if (m_stopPending && PlayStop(request)) {
        m_stopPending = false;
        SetMoveMode(bfsmFLOOR_STOPPING);
        return;
    }
    // A copy, so that a playing grenade throw is handled as standing while m_mode keeps the run
    // that StandingUpdate asks about.
    int32_t mode = m_mode;
    if (tool == bfsmTOOL_GRENADE && m_playingKey.IsValid() && m_playingKey == Single("GRENADE_THROW"))
        mode = bfsmFLOOR_STAY;
    if (mode == bfsmFLOOR_STAY || mode == bfsmFLOOR_STOPPING) {
        StandingUpdate(request, aiming);
        // Forgets the direction, which makes the next moving frame count as a move from standing.
        m_dirTrack.Reset();
    } else {
        MovingUpdate(request, aiming, dt);
    }
    states.flags &= ~bfsmBODY_KEEP_AIMED;
}

// Chooses a stop animation and plays it; false means there is none or its time has not come. In
// the stopping mode it starts at once, and the tool's own stop is preferred to the sprint's or the
// paired one. In the other modes it waits until the remaining distance suits the distance the
// animation covers.
bool bfsmFLOOR::PlayStop(const bfsmLOCO_REQUEST& request)
{
    const bfsmTOOL tool = bfsmToolOf(Data()->states.tool);
    objBODY_KEY stop;
    if (m_mode == bfsmFLOOR_STOPPING) {
        if (const char* name = bfsmStoppingTemplate(tool))
            stop = Single(name);
        else if (IsLocalPlayer() && m_aimHold != 3)
            stop = m_keys.Get(bfsmMOVE_SET_SPRINT, bfsmMOVE_STOP_OFFSET);
        else
            stop = m_keys.PairedStop(m_playingKey);
        if (!stop.IsValid())
            return false;
        Play(stop);
        return true;
    }
    stop = m_keys.PairedStop(m_playingKey);
    if (!stop.IsValid()) {
        // No stop belongs to the current move and the target is less than 0.01 away (0.01 squared
        // is 0.0001), so the move simply ends.
        if (m_mode != bfsmFLOOR_STAY && request.remaining * request.remaining < 0.0001f)
            SetMoveMode(bfsmFLOOR_STAY);
        return false;
    }
    if (!bfsmStopStarts(StopDistance(stop), request.remaining))
        return false;
    Play(stop);
    const objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    const char* name = m_set ? m_set->SequenceName(stop.index) : nullptr;
    char line[256];
    std::snprintf(line, sizeof line, "body: %s stops with %s, %.2f from its target\n",
                  instance ? instance->GetName().CStr() : "?", name ? name : "?", request.remaining);
    osDebugPrint(line);
    return true;
}

void bfsmFLOOR::StandingUpdate(const bfsmLOCO_REQUEST& request, bool aiming)
{
    bfsmBODY_DATA& data = *Data();
    // A throw while running keeps the running form, whatever the mode becomes below.
    const bool running = m_mode == bfsmFLOOR_RUN;
    // A stop that has ended (or no template move playing) leaves the mode at standing.
    // A stop played to its last frame has ended too: a character whose set has no
    // motionless animation to follow it would otherwise stay stopping for good and
    // refuse every later move.
    const objBODY_KEY current = m_set ? m_set->GetPartKey(0) : objBODY_KEY();
    const animSEQ_PROPS* props = m_set ? m_set->GetTemplateProps(current) : nullptr;
    const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
    // The number 255 also stands for a body with no template properties, so an empty part counts
    // as standing.
    const uint8_t motion = props ? props->values.GetByte(flags.motion[0]) : 255;
    // The set is used only after current has proved valid, which it cannot be without a set.
    const bool stopEnded = m_mode == bfsmFLOOR_STOPPING && current.IsValid() && m_set->IsAtEnd(current);
    if (motion == 255 || motion == 0 || motion == 4 || stopEnded)
        SetMoveMode(bfsmFLOOR_STAY);
    if (m_aimHold == 3)
        data.states.flags2 |= bfsmBODY2_SHORT_AIM;
    const dsSTRID tool = TableTool();
    static const dsSTRID kNoAim("no_aim"), kNoShoot("no_shoot");
    // The sitting table serves a crouched body that stands still. The mode is read again here
    // because it may have become standing just above.
    const animVARIANT_REFS& table = m_crouched && m_mode == bfsmFLOOR_STAY ? m_sit : m_stay;
    dsVECTOR<animSEQ_REF> upper;
    table.Collect(tool, aiming || m_crouched ? kNoShoot : kNoAim, upper);
    const bfsmTOOL kind = bfsmToolOf(data.states.tool);
    // A grenade thrown while running plays its running throw.
    if (kind == bfsmTOOL_GRENADE && running) {
        const objBODY_KEY run = Single("GRENADE_THROW_RUN");
        const objBODY_KEY thrown = Single("GRENADE_THROW");
        // Exchanged inside the list, so that Play sees one key only. If either template is
        // missing, the standing throw stays.
        for (animSEQ_REF& entry : upper)
            if (run.IsValid() && thrown.IsValid() && entry == thrown)
                entry = run;
    }
    if (upper.Count() > 0)
        Play(upper[0]);
    // The turn in place.
    if (!request.handled && (data.move.motionFlags & bfsmMOVE_PIVOT) != 0) {
        const float d = m3dV::SignedAngleAroundAxisDeg(data.move.forward, data.states.wantedOrientation, request.up);
        // PlayFastTurn has set the aim direction itself when it returns true.
        if (PlayFastTurn(request, d))
            return;
        if (const char* key = bfsmTurnKey(d, aiming)) {
            dsVECTOR<animSEQ_REF> turn;
            table.Collect(tool, dsSTRID(key), turn);
            if (turn.Count() > 0)
                Play(turn[0]);
        }
    }
    data.states.aimDirection = request.look;
}

// A quick turn in place for the local player with a grenade and an angle over 1 degree. It returns
// false when it does not apply or the set lacks the animation, and the caller then looks for an
// ordinary turn.
bool bfsmFLOOR::PlayFastTurn(const bfsmLOCO_REQUEST& request, float d)
{
    bfsmBODY_DATA& data = *Data();
    if (!IsLocalPlayer() || bfsmToolOf(data.states.tool) != bfsmTOOL_GRENADE || std::fabs(d) <= 1.0f || !m_set)
        return false;
    // A running throw turns fast only once its running form plays.
    if (m_mode == bfsmFLOOR_RUN) {
        const objBODY_KEY run = Single("GRENADE_THROW_RUN");
        if (!run.IsValid() || !m_set->IsActive(run))
            return false;
    }
    const objBODY_KEY turn = Single(d > 0.0f ? "TURN_FAST_LEFT" : "TURN_FAST_RIGHT");
    if (!turn.IsValid())
        return false;
    // The faster the turn, the faster the animation: an angle of 2 in 0.02 s is a speed of 100,
    // halfway to 200, and gives a scale of 0.9. A dt of 0 counts as no speed and gives 0.1.
    const float speed = request.dt > 0.0f ? std::fabs(data.states.turnAngle) / request.dt : 0.0f;
    data.scale[1] = m3dRemapClamped(0.1f, 1.7f, 0.0f, 200.0f, speed);
    // Marks the scale to be put back by the next LocomotionUpdate or by Exit.
    m_fastTurn = true;
    Play(turn);
    data.states.aimDirection = request.look;
    return true;
}

void bfsmFLOOR::MovingUpdate(const bfsmLOCO_REQUEST& request, bool aiming, float dt)
{
    bfsmBODY_DATA& data = *Data();
    bfsmSTATE_BLOCK& states = data.states;
    const m3dV& u = request.up;
    const m3dV& m = request.move;
    // Above 0.99 the direction lies within about 8 degrees of up or down and gives no heading on
    // the floor, so the frame changes nothing.
    if (request.handled || std::fabs(m3dV::Dot(m, u)) > 0.99f)
        return;
    states.aimDirection = m;
    const bool local = IsLocalPlayer();
    const bfsmTOOL tool = bfsmToolOf(states.tool);
    const bool plainWalk = tool != bfsmTOOL_HOLSTER && m_mode == bfsmFLOOR_WALK && m_aimHold == 0 && !aiming;
    // Says whether the body may face another way than it moves. In a sprint, and in the plain walk
    // of a body that is not the local player's, the angle stays 0 here.
    const bool direct = m_mode != bfsmFLOOR_SPRINT && (local || !plainWalk);
    float a = 0.0f;
    if (direct) {
        m3dV e = data.position2 - InstancePosition();
        // A point at the body's own position or at the origin gives no direction; the look
        // direction is used for both.
        if (e.LengthSq() < 1e-12f || data.position2.LengthSq() < 1e-12f)
            e = request.look;
        a = m3dV::SignedAngleAroundAxisDeg(m, e, u);
    }
    // Replaces the angle found above, and gives one in a sprint too, where it was left at 0.
    if (local && (states.flags2 & bfsmBODY2_NO_FACING_ANGLE) == 0)
        a = m3dV::SignedAngleAroundAxisDeg(states.wantedOrientation, m3dV{0.0f, 0.0f, 1.0f}, m3dV{0.0f, 1.0f, 0.0f});
    // Read before Update overwrites it: the old class tells a move from standing from one already
    // under way.
    const int32_t previousClass = m_dirTrack.dirClass;
    const int32_t dirClass = m_dirTrack.Update(a, local, dt);
    // A move from standing asks for its animation again.
    if (previousClass == bfsmDIR_NONE)
        m_playingKey = objBODY_KEY();

    objBODY_KEY key;
    bool upperAims = aiming;
    // The forward sprint has its own template for most tools; sprints in other directions take the
    // move-set choice below.
    if (m_mode == bfsmFLOOR_SPRINT && dirClass == bfsmDIR_FRONT) {
        key = tool == bfsmTOOL_OTHER || tool == bfsmTOOL_SNIPER_RIFLE
                  ? m_keys.Get(bfsmMOVE_SET_SPRINT, bfsmMOVE_FORWARD)
                  : Single(bfsmSprintTemplate(tool));
        upperAims = false;
    } else {
        bfsmMOVE_CHOICE_IN in;
        in.mode = m_mode;
        in.tool = tool;
        in.upperAims = aiming;
        in.aimHold = m_aimHold;
        in.localPlayer = local;
        in.clientMode = m_clientMode;
        in.grapple = (states.flags & bfsmBODY_GRAPPLE) != 0;
        const bfsmMOVE_CHOICE choice = bfsmChooseMoveSet(in);
        if (choice.pumpIdle)
            RaiseProperty(NamePumpIdle());
        key = m_keys.Get(choice.set, bfsmDirPosition(dirClass));
    }
    // A move from standing starts with its start, when the data has one;
    // the move that goes on once its start has played (the state is
    // entered again standing) starts no more.
    if (previousClass == bfsmDIR_NONE && !m_pendingAction.sequence.IsValid() && !m_startRaised)
        m_pendingAction.sequence = StartOf(bfsmStartType(dirClass, a));
    else
        m_startRaised = false;
    // The start plays first: the move's own animation waits for it.
    if (!m_pendingAction.sequence.IsValid())
        Play(key);
    if ((states.flags & bfsmBODY_WOUNDED) != 0) {
        const objBODY_KEY wounded = m_mode == bfsmFLOOR_SPRINT && dirClass == bfsmDIR_FRONT
                                        ? Single("HOLSTER_WOUNDED_SPRINT")
                                        : m_keys.Get(bfsmWoundedMoveSet(m_mode), bfsmDirPosition(dirClass));
        // Pushed directly and not through Play, because m_playingKey must keep the ordinary move:
        // PlayStop looks up the paired stop by it.
        if (wounded.IsValid())
            bfsmPushAnimRequest(wounded, -1.0f, data, 0, 1.0f);
    }
    (void)upperAims;
    if (local && direct) {
        // Limited to 45 degrees to either side, so a twist of 70 becomes 45.
        states.twist = std::clamp(bfsmDirTwist(dirClass, a), -45.0f, 45.0f);
        states.aimDirection = states.targetVelocity;
    } else {
        states.twist = 0.0f;
        states.aimDirection = bfsmDirWorking(dirClass, m, u);
    }
    states.twistCopy = states.twist;
    // The rate is a division by dt, so a frame of zero length leaves the lean and the motion scale
    // alone.
    if (local && request.dt > 0.0f) {
        const float r = states.turnAngle / request.dt;
        // The lean goes from 10 at a rate of -80 to -5 at 80, so a rate of 0 gives 2.5. The motion
        // scale below goes from 1 to 3 with the size of the rate: 40 gives 2.
        if (m_mode == bfsmFLOOR_RUN && m_aimHold == 0)
            states.lean = m3dRemapClamped(10.0f, -5.0f, -80.0f, 80.0f, r);
        states.motionScale = m3dRemapClamped(1.0f, 3.0f, 0.0f, 80.0f, std::fabs(r));
    }
}

// --- "floor_idle" ------------------------------------------------------------------------

void bfsmFLOOR_IDLE::OnMoveRequest(m3dV* position)
{
    // A request without a position keeps the target set before.
    if (position && Data())
        Data()->states.moveTarget = *position;
    // The walk, run and sprint events are all bound to this handler, so each of them leads to a
    // walk.
    SetMoveMode(bfsmFLOOR_WALK);
}

// The type is an index into kKeys, so the order of the names must match the caller's numbers, and
// the range test must follow the size of the table.
bool bfsmFLOOR_IDLE::PlayStart(int32_t type)
{
    static const dsSTRID kKeys[] = {dsSTRID("start_walk_front"), dsSTRID("start_walk_left"),
                                    dsSTRID("start_walk_right"), dsSTRID("start_walk_back_right"),
                                    dsSTRID("start_walk_back_left")};
    if (type < 0 || type > 4 || !Data())
        return false;
    dsVECTOR<animSEQ_REF> list;
    m_walk.Collect(TableTool(), kKeys[type], list);
    if (list.Count() == 0)
        return false;
    Play(list[0]);
    return true;
}

// Plays one variant of the tool's "idle" entries; false when the tool has no group or the group no
// such entry.
bool bfsmFLOOR_IDLE::PlayUpperBody()
{
    static const dsSTRID kIdle("idle");
    if (!Data())
        return false;
    const animVARIANT_REFS::GROUP* group = m_stay.FindGroup(TableTool());
    const animSEQ_REF* pick = group ? animPickVariant(*group, kIdle) : nullptr;
    if (!pick)
        return false;
    Play(*pick);
    return true;
}

void bfsmFLOOR_IDLE::LocomotionUpdate(bfsmLOCO_REQUEST& request)
{
    static const dsSTRID kWalk("walk");
    if (m_mode == bfsmFLOOR_STAY) {
        // An idle is picked only when no key is set, so the body keeps one variant and does not
        // choose again every frame.
        if (!m_playingKey.IsValid())
            PlayUpperBody();
        return;
    }
    Data()->states.aimDirection = request.move;
    if (request.remaining * request.remaining < 0.0001f) {
        SetMoveMode(bfsmFLOOR_STAY);
        // Cleared on arrival so that the next frame picks an idle; otherwise the walk's key would
        // still count as playing.
        m_playingKey = objBODY_KEY();
        return;
    }
    dsVECTOR<animSEQ_REF> list;
    m_walk.Collect(TableTool(), kWalk, list);
    if (list.Count() > 0)
        Play(list[0]);
}

void bfsmAddFloorKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor", &NewFloor, &NewFloorDesc, &bfsmFLOOR_DESC::Copy);
}

void bfsmAddFloorIdleKind(fsmSTATE_FACTORY& registry)
{
    // Shares its copy function with the "floor" kind. That function knows only the fields of the
    // common description, so a field added to this kind alone would not be copied.
    registry.AddKind("floor_idle", &NewFloorIdle, &NewFloorIdleDesc, &bfsmFLOOR_DESC::Copy);
}
