/*
 * Runs a character's aiming and look-at as a body state: events change the mode, the held switches
 * and the look channel, and Update publishes them to the shared body record. The aiming events and
 * received change records go through SetAimMode, which raises a change record while this machine
 * sends. OnCollectUpdate packs the aim as an offset from the instance. On a client OnSyncUpdate
 * stores such an offset, and FollowRemote eases the shown aim towards it frame by frame. The two
 * meet in netAimOffset and the pending turn, which OnSyncUpdate sets up and FollowRemote uses up.
 */
#include "engine/body/bsm_aim_mng.h"

#include "engine/appstate/gs_frame_state.h"

#include <algorithm>
#include <cmath>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_packed.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

fsmEVENT_MAP* gAimMngMap = nullptr;

fsmSTATE* NewAimMng() { return new bfsmAIM_MNG(); }
fsmSTATE_DESC* NewAimMngDesc() { return new bfsmAIM_MNG_DESC(); }
// The description class adds no fields of its own, so there is nothing to copy.
void CopyAimMngDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

// The remote aim's limits: the turn catching up (degrees a second), the
// length's approach (units a second, and its bounds per second and per
// unit of the gap), the pace of the network rotation.
constexpr float kCatchUpTurn = 3000.0f;
constexpr float kLengthRate = 550.0f;
constexpr float kLengthMinRate = 0.1f;
constexpr float kLengthGapRate = 200.0f;
// Above 1, so that a turn ends before the next update is due: with updates 0.1 s apart it takes
// about 0.067 s.
constexpr float kRotationPace = 1.5f;
constexpr float kIntervalMin = 0.01f;
constexpr float kIntervalMax = 0.3f;

// The squared limit means a length above 1e-6. FollowRemote divides by the lengths of vectors that
// passed this test, so a zero or NaN offset must fail it.
bool AimMngUsable(const m3dV& v)
{
    return m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z) && v.LengthSq() > 1e-12f;
}

// Indexes the table without a check. SetAimMode and Reset keep m_mode within 0..3, and a new mode
// needs a name here, in the order of the enum.
fsmNAME_ID ModeProperty(int32_t mode)
{
    static const fsmNAME_ID kNames[] = {fsmNAME_ID("none"), fsmNAME_ID("full"), fsmNAME_ID("blind"),
                                        fsmNAME_ID("minizoom")};
    return kNames[mode];
}

}   // namespace

// --- records -----------------------------------------------------------------------------

void bfsmAIM_CHANGE_REC::Write(ds::BIT_STREAM& stream) const { stream.WriteRanged(uint32_t(mode), bfsmAIM_MINIZOOM); }

// The range has to match the one in Write, or the bits that follow would be read out of step. mode
// is set only after the value has passed.
bool bfsmAIM_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    uint32_t value = 0;
    if (!stream.ReadRanged(value, bfsmAIM_MINIZOOM) || value > uint32_t(bfsmAIM_MINIZOOM))
        return false;
    mode = int32_t(value);
    return true;
}

void bfsmAIM_SYNC_REC::Write(ds::BIT_STREAM& stream) const
{
    bfsmWritePackedVector(stream, offset, bfsmAIM_OFFSET_MAX);
}

// Read and Write must use the same bound, since the packed vector is coded against it. The
// overflow test comes after the read and rejects a record cut short.
bool bfsmAIM_SYNC_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    offset = bfsmReadPackedVector(stream, bfsmAIM_OFFSET_MAX);
    return !stream.IsOverflow();
}

// Takes the next share of the turn and never more than is left, so the shares add up to one whole
// turn. With rate 10 and step 0.03 the share is 0.3; if only 0.2 remains, it is 0.2. A finished
// turn, a zero step or a NaN gives the identity.
m3dQUAT bfsmNET_AIM_ROTATION::Advance(float step)
{
    m3dQUAT part;
    part.SetIdentity();
    const float f = std::min(rate * step, remaining);
    if (!(f > 0.0f))
        return part;
    remaining -= f;
    part = turn;
    if (!part.ScaleAngle(f))
        part.SetIdentity();
    return part;
}

// --- the description ---------------------------------------------------------------------

const fsmEVENT_MAP* bfsmAIM_MNG_DESC::ClassEventMap()
{
    // The base class's map is passed along with this one, so the events of bfsmBODY_STATE_DESC
    // stay reachable. The lambda adds only what this class handles.
    return fsmBuildClassEventMap(gAimMngMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmAIM_MNG;
        map.AddEventHandler(bsmGetAimingNoneEventId(), fsmBindEvent<S, &S::OnNone>());
        map.AddEventHandler(bsmGetAimingFullEventId(), fsmBindEvent<S, &S::OnFull>());
        map.AddEventHandler(bsmGetAimingBlindEventId(), fsmBindEvent<S, &S::OnBlind>());
        map.AddEventHandler(bsmGetAimingMinizoomEventId(), fsmBindEvent<S, &S::OnMinizoom>());
        map.AddEventHandler(bsmGetAimingMinizoomOffEventId(), fsmBindEvent<S, &S::OnMinizoomOff>());
        map.AddEventHandler(bsmGetAimingSpecialOnEventId(), fsmBindEvent<S, &S::OnSpecialOn>());
        map.AddEventHandler(bsmGetAimingSpecialOffEventId(), fsmBindEvent<S, &S::OnSpecialOff>());
        map.AddEventHandler(bsmGetAimingBlindOnEventId(), fsmBindEvent<S, &S::OnBlindOn>());
        map.AddEventHandler(bsmGetAimingBlindOffEventId(), fsmBindEvent<S, &S::OnBlindOff>());
        map.AddEventHandler(bsmGetAimingSpecialOffInternalEventId(), fsmBindEvent<S, &S::OnSpecialOffInternal>());
        map.AddEventHandler(bsmGetAimingLookAtEventId(), fsmBindEvent<S, &S::OnLookAt>());
        map.AddEventHandler(bsmGetAimingOffLookAtEventId(), fsmBindEvent<S, &S::OnOffLookAt>());
        map.AddEventHandler(fsmGetResetMultiEventId(), fsmBindEvent<S, &S::OnResetMulti>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
        map.AddQueryHandler(fsmQueryTypeNumber<bfsmAIM_STATUS>(), fsmBindQuery<S, &S::OnStatus>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
    });
}

// --- the state ---------------------------------------------------------------------------

void bfsmAIM_MNG::SetAimMode(int32_t mode)
{
    // Dropping the current mode keeps repeated events from raising records, and the range check
    // protects ModeProperty's table and the ranged write.
    if (mode == m_mode || mode < bfsmAIM_NONE || mode > bfsmAIM_MINIZOOM)
        return;
    m_mode = mode;
    if (bfsmBODY_DATA* data = Data())
        data->states.aimMode = mode;
    // The record goes out after m_mode and the body record hold the new mode, so whoever reacts to
    // it reads the new value.
    if (SendsSync()) {
        auto record = std::make_unique<bfsmAIM_CHANGE_REC>();
        record->mode = mode;
        fsmRaiseChange(*this, std::move(record));
    }
}

// Writes the mode directly and not through SetAimMode, so no change record is raised. The clock,
// the remote mark and the network turn are left as they are.
void bfsmAIM_MNG::Reset()
{
    m_mode = bfsmAIM_NONE;
    m_channel = bfsmLOOK_NONE;
    m_target = m3dV{0.0f, 0.0f, 0.0f};
    m_special = false;
    m_blind = false;
    if (bfsmBODY_DATA* data = Data())
        data->states.aimMode = m_mode;
}

void bfsmAIM_MNG::Enter() { Reset(); }

void bfsmAIM_MNG::Exit()
{
    // The minizoom mark is otherwise refreshed only by Update, so it has to be dropped here when
    // the state ends. The last mode is kept for whoever runs next.
    if (bfsmBODY_DATA* data = Data()) {
        data->controlFlags &= ~bfsmCONTROL_MINIZOOM;
        data->states.aimModeOnExit = m_mode;
    }
}

void bfsmAIM_MNG::Update(float dt)
{
    // The clock advances even without body data, because OnSyncUpdate measures the time between
    // updates with it.
    m_clock += dt;
    RaiseProperty(ModeProperty(m_mode));
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // While aiming, the channel is published as none but m_channel and m_target are kept, so the
    // look-at comes back when the mode returns to none.
    if (m_mode == bfsmAIM_NONE) {
        data->word0 = m_channel;
        if (m_channel == bfsmLOOK_TORSO || m_channel == bfsmLOOK_FULL) {
            data->states.aimTarget = m_target;
        } else if (m_channel == bfsmLOOK_HEAD || m_channel == bfsmLOOK_HEAD_STEP) {
            data->vector = m_target;
            data->states.aimTarget = m_target;
        }
    } else {
        data->word0 = bfsmLOOK_NONE;
    }
    if (m_mode == bfsmAIM_MINIZOOM)
        data->controlFlags |= bfsmCONTROL_MINIZOOM;
    else
        data->controlFlags &= ~bfsmCONTROL_MINIZOOM;
    // Runs last, so on a client the remote aim replaces a look-at target written above. The early
    // return on missing data also covers FollowRemote, which uses Data() unchecked.
    if (m_remote)
        FollowRemote(dt);
}

void bfsmAIM_MNG::FollowRemote(float dt)
{
    bfsmSTATE_BLOCK& states = Data()->states;
    const m3dV received = states.netAimOffset;
    m3dV current = states.smoothAimOffset;
    const float receivedLength = received.Length();
    const float currentLength = current.Length();
    if (AimMngUsable(current) && AimMngUsable(received)) {
        m3dV direction = current * (1.0f / currentLength);
        // A paused game holds the remote aim's rotation where it is.
        if (gsFRAME_STATE::TestMode(gsMODE_PAUSE) == 0)
            m_rotation.Advance(kRotationPace * dt).Rotate(direction, direction);
        // The pending turn is followed by a limited arc to the received direction, which removes
        // the error the turn leaves. At dt 0.02 the limit is 60 degrees.
        const m3dV target = received * (1.0f / receivedLength);
        m3dQUAT catchUp;
        if (catchUp.SetArcLimited(direction, target, kCatchUpTurn * dt))
            catchUp.Rotate(direction, direction);
        direction.NormalizeOrUp();
        const float gap = std::fabs(receivedLength - currentLength);
        // The gap bounds the step, so the length can't overshoot. With a gap of 50 and dt 0.02 the
        // step is 550 * 0.02 = 11; with a gap of 2 it is 2, and the length arrives at once. The
        // gap rate matters only for dt below 0.005: at 0.002 a gap of 0.5 gives 200 * 0.002 * 0.5
        // = 0.2.
        float step = std::max(std::min(kLengthRate * dt, gap), kLengthMinRate * dt);
        step = std::min({step, kLengthGapRate * dt * gap, gap});
        const float length = receivedLength > currentLength ? currentLength + step : currentLength - step;
        current = direction * length;
    } else {
        // Without a direction on both sides there is nothing to turn between, so the received
        // offset is taken as it is.
        current = received;
    }
    states.smoothAimOffset = current;
    // The smoothed value is an offset, so the aim point moves along with the instance between
    // updates.
    states.aimTarget = InstancePosition() + current;
}

std::unique_ptr<fsmSYNC_RECORD> bfsmAIM_MNG::CreateChangeRecord() { return std::make_unique<bfsmAIM_CHANGE_REC>(); }

std::unique_ptr<fsmSYNC_RECORD> bfsmAIM_MNG::CreateUpdateRecord() { return std::make_unique<bfsmAIM_SYNC_REC>(); }

void bfsmAIM_MNG::CopyPoint(const m3dV* point)
{
    if (point && Data())
        Data()->states.aimTarget = *point;
}

// While special aiming is held, the mode still goes to none but the internal event is left out.
void bfsmAIM_MNG::OnNone(m3dV* point)
{
    if (!m_special)
        SendEvent(bsmGetAimingNoneInternalEventId());
    SetAimMode(bfsmAIM_NONE);
    CopyPoint(point);
}

void bfsmAIM_MNG::OnFull(m3dV* point)
{
    SetAimMode(bfsmAIM_FULL);
    CopyPoint(point);
}

void bfsmAIM_MNG::OnBlind(m3dV* point)
{
    SetAimMode(bfsmAIM_BLIND);
    CopyPoint(point);
}

void bfsmAIM_MNG::OnMinizoom(m3dV* point)
{
    SetAimMode(bfsmAIM_MINIZOOM);
    CopyPoint(point);
}

// A held special switch wins over a held blind one. These two cases set the mode directly, while
// the plain case goes through the "none" event and so through OnNone.
void bfsmAIM_MNG::OnMinizoomOff()
{
    if (m_special)
        SetAimMode(bfsmAIM_FULL);
    else if (m_blind)
        SetAimMode(bfsmAIM_BLIND);
    else if (m_mode == bfsmAIM_MINIZOOM)
        SendEvent(bsmGetAimingNoneEventId());
}

void bfsmAIM_MNG::OnSpecialOn()
{
    // Minizoom stays in force. The switch is only remembered, and OnMinizoomOff returns to full
    // aim by it.
    m_special = true;
    if (m_mode != bfsmAIM_MINIZOOM)
        SendEvent(bsmGetAimingFullEventId());
}

void bfsmAIM_MNG::OnSpecialOff()
{
    // Cleared before the event is sent, because OnNone reads m_special to decide whether to raise
    // the internal event.
    m_special = false;
    if (m_mode == bfsmAIM_FULL)
        SendEvent(bsmGetAimingNoneEventId());
}

void bfsmAIM_MNG::OnBlindOn()
{
    m_blind = true;
    // Blind aim starts only from none. In full or minizoom the switch is just remembered.
    if (m_mode == bfsmAIM_NONE)
        SendEvent(bsmGetAimingBlindEventId());
}

void bfsmAIM_MNG::OnBlindOff()
{
    m_blind = false;
    if (m_mode == bfsmAIM_BLIND)
        SendEvent(bsmGetAimingNoneEventId());
}

// Leaves special aim without raising another event and without touching the aim point.
void bfsmAIM_MNG::OnSpecialOffInternal() { SetAimMode(bfsmAIM_NONE); }

void bfsmAIM_MNG::OnLookAt(bfsmLOOK_AT_EVENT* event)
{
    if (!event)
        return;
    static const dsSTRID kHead("HEAD"), kHeadStep("HEAD_STEP"), kTorso("TORSO"), kFull("FULL");
    int32_t channel = bfsmLOOK_NONE;
    if (event->channel == kHead)
        channel = bfsmLOOK_HEAD;
    else if (event->channel == kHeadStep)
        channel = bfsmLOOK_HEAD_STEP;
    else if (event->channel == kTorso)
        channel = bfsmLOOK_TORSO;
    else if (event->channel == kFull)
        channel = bfsmLOOK_FULL;
    else
        return;
    // Reached only with a known channel name. An unknown one has returned by now, with the old
    // channel and target kept and the event not marked handled.
    m_channel = channel;
    m_target = event->target;
    if (bfsmBODY_DATA* data = Data()) {
        if (event->hold)
            data->states.flags |= bfsmBODY_LOOK_AT_HELD;
        else
            data->states.flags &= ~bfsmBODY_LOOK_AT_HELD;
    }
    event->handled = true;
}

void bfsmAIM_MNG::OnOffLookAt()
{
    m_channel = bfsmLOOK_NONE;
    m_target = m3dV{0.0f, 0.0f, 0.0f};
    if (bfsmBODY_DATA* data = Data())
        data->states.flags &= ~bfsmBODY_LOOK_AT_HELD;
}

void bfsmAIM_MNG::OnResetMulti() { Reset(); }

// A record of another type fails the cast and is ignored, and a mode already in force changes
// nothing.
void bfsmAIM_MNG::OnChangeApply(fsmSYNC_RECORD* record)
{
    if (const auto* change = dynamic_cast<const bfsmAIM_CHANGE_REC*>(record))
        SetAimMode(change->mode);
}

void bfsmAIM_MNG::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    const auto* update = dynamic_cast<const bfsmAIM_SYNC_REC*>(record);
    bfsmBODY_DATA* data = Data();
    // A zero or broken offset says nothing of where the owner aims: the
    // previous one stays.
    if (!update || !data || !AimMngUsable(update->offset))
        return;
    bfsmSTATE_BLOCK& states = data->states;
    // A negative time marks that no update has come yet. The first one is shown at once, since
    // there is no earlier offset to turn from.
    if (states.netAimTime < 0.0) {
        m_rotation.Reset();
        states.smoothAimOffset = update->offset;
    } else {
        // The clamp keeps the rate finite and the turn short. Updates 0.1 s apart give a rate of
        // 10 turns a second; after a 2 s silence the interval counts as 0.3 and the rate is about
        // 3.3.
        const float interval = std::clamp(float(m_clock - states.netAimTime), kIntervalMin, kIntervalMax);
        m_lastInterval = interval;
        m_rotation.Reset();
        // Built from the previous netAimOffset, so it has to come before that is overwritten
        // below. The limit of 180 degrees lets the turn cover the whole arc.
        if (AimMngUsable(states.netAimOffset) &&
            m_rotation.turn.SetArcLimited(states.netAimOffset, update->offset, 180.0f)) {
            m_rotation.rate = 1.0f / interval;
            m_rotation.remaining = 1.0f;
        }
    }
    // The offset is kept in the level: the point it gives is clamped there.
    const m3dV position = InstancePosition();
    states.netAimOffset = bfsmClampToLevel(position + update->offset) - position;
    states.netAimTime = m_clock;
}

void bfsmAIM_MNG::OnClientStart() { m_remote = true; }

void bfsmAIM_MNG::OnClientStop() { m_remote = false; }

bool bfsmAIM_MNG::OnStatus(bfsmAIM_STATUS* status)
{
    if (!status)
        return false;
    status->aimMode = m_mode;
    // The "FULL" channel sets neither of the two look flags; a caller sees only its target.
    status->lookHeadOrTorso = m_channel == bfsmLOOK_HEAD || m_channel == bfsmLOOK_TORSO;
    status->lookHeadStep = m_channel == bfsmLOOK_HEAD_STEP;
    status->lookTarget = m_target;
    return true;
}

bool bfsmAIM_MNG::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    bfsmBODY_DATA* data = Data();
    if (!collection || !data)
        return false;
    auto record = std::make_unique<bfsmAIM_SYNC_REC>();
    m3dV offset = data->states.aimTarget - InstancePosition();
    const float length = offset.Length();
    // Shortens a long offset and keeps its direction: a target 250 away is scaled by 0.4 to 100.
    // The receiver then gets a point on the same line, not the target itself.
    if (length > bfsmAIM_OFFSET_MAX)
        offset = offset * (bfsmAIM_OFFSET_MAX / length);
    record->offset = offset;
    collection->record = std::move(record);
    return true;
}

void bfsmAddAimMngKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("aim_mng", &NewAimMng, &NewAimMngDesc, &CopyAimMngDesc);
}
