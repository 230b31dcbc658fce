/*
 * Drives directional movement in three phases and carries move targets between machines. Events
 * and received records set the target, entry and flags; Update then picks the entry and sequence
 * and writes the requests into the shared body data, and ApplyFrame reads the mover's result flags
 * from that data to change phase. Update therefore has to come before ApplyFrame in a frame. The
 * second, simpler state has no phases: it only copies received targets and orientations into the
 * same body data. Both kinds become available through the two registration functions at the end.
 */
#include "engine/body/bsm_move_ctrl.h"

#include <cmath>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_goal_ctrl.h"
#include "engine/body/bsm_packed.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_hash.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// One cached map for each state class, handed to fsmBuildClassEventMap. They must stay separate,
// since both classes bind the same sync event to handlers of different types.
fsmEVENT_MAP* gMoveCtrlMap = nullptr;
fsmEVENT_MAP* gMoveSyncMap = nullptr;

fsmSTATE* NewMoveCtrl() { return new bfsmMOVE_CTRL_STATE(); }
fsmSTATE* NewMoveSync() { return new bfsmMOVE_SYNC_STATE(); }
fsmSTATE_DESC* NewMoveCtrlDesc() { return new bfsmMOVE_CTRL_DESC(); }
fsmSTATE_DESC* NewMoveSyncDesc() { return new bfsmMOVE_SYNC_DESC(); }

const m3dV kUnset{bfsmMOVE_UNSET, bfsmMOVE_UNSET, bfsmMOVE_UNSET};

bool IsSet(const m3dV& target)
{
    // One differing axis is enough to count as set. Floats near 2000000 lie 0.125 apart, so the
    // tolerance amounts to an exact comparison with the marker value.
    return std::fabs(target.x - kUnset.x) >= 1e-6f || std::fabs(target.y - kUnset.y) >= 1e-6f ||
           std::fabs(target.z - kUnset.z) >= 1e-6f;
}

// A received vector that tells something: finite, not zero.
bool MoveCtrlUsable(const m3dV& vector) { return vector.IsFinite() && vector.LengthSq() >= 1e-12f; }

const dsSTRID& PhaseKey(int32_t phase)
{
    // The order must match the phase numbers 0, 1 and 2. Phases outside that range are clamped, so
    // -1 reads "start" and 5 reads "stop".
    static const dsSTRID kKeys[] = {dsSTRID("start"), dsSTRID("loop"), dsSTRID("stop")};
    return kKeys[phase < 0 ? 0 : (phase > 2 ? 2 : phase)];
}

const animSEQ_PROPS* Props(const objBODY_SET* set, const animSEQ_REF& sequence)
{
    return set && sequence.IsValid() ? set->GetTemplateProps(sequence) : nullptr;
}

bool ReadEntry(const psSECTION& section, dsSTRID name, bfsmMOVE_CTRL_ENTRY& entry)
{
    if (name.IsEmpty())
        return false;
    entry.name = name;
    // The id defaults to the entry's name, so an event named like the entry selects it without
    // further data.
    entry.id = section.GetStrIdDef("id", name);
    // Without "bounds" the entry keeps its limits of -2000000 and 2000000 and so accepts any
    // angle. Bounds that yield neither one nor two values reject the whole entry.
    if (section.HasKey("bounds")) {
        const int32_t count = bfsmReadAngleBounds(section.GetArray("bounds"), entry.low, entry.high);
        if (count != 1 && count != 2)
            return false;
    }
    entry.eps = section.GetFloatDef("eps", entry.eps);
    return true;
}

}   // namespace

// Counts of 0 and 1 return before the generator is touched, so they do not advance the shared
// random sequence. The argument passed is the highest index, not the count.
int32_t bfsmMoveCtrlPick(int32_t count) { return count < 2 ? 0 : m3dSharedRand().NextIndex(count - 1); }

// --- the records ---------------------------------------------------------------------------

void bfsmMOVE_CTRL_CHANGE::Write(ds::BIT_STREAM& stream) const
{
    // Only the low 8 bits survive: entry 256 would arrive as 0. ReceiveEvent therefore raises no
    // record for entries above 255.
    stream.Write(uint32_t(uint8_t(entry)), 8);
    stream.Write(descId, 32);
}

bool bfsmMOVE_CTRL_CHANGE::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    uint32_t index = 0;
    uint32_t id = 0;
    if (!stream.Read(index, 8) || !stream.Read(id, 32))
        return false;
    // The index means something only within the same description, so the owner's type, its name
    // hash and its entry count are all tested before a member is written. A refused record keeps
    // its former values.
    const auto* state = dynamic_cast<const bfsmMOVE_CTRL_STATE*>(&owner);
    if (!state || id != state->DescriptionId() || int32_t(index) >= state->EntryCount())
        return false;
    entry = int32_t(index);
    descId = id;
    return true;
}

void bfsmMOVE_CTRL_SYNC::Write(ds::BIT_STREAM& stream) const
{
    // Read must use the same maximum and the same order: first the packed vector, then the single
    // bit.
    bfsmWritePackedVector(stream, offset, bfsmMOVE_OFFSET_MAX);
    stream.Write(lastMove ? 1u : 0u, 1);
}

bool bfsmMOVE_CTRL_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    offset = bfsmReadPackedVector(stream, bfsmMOVE_OFFSET_MAX);
    uint32_t bit = 0;
    // The vector read reports no failure of its own, so the overflow test after the last read
    // covers both fields.
    if (!stream.Read(bit, 1) || stream.IsOverflow())
        return false;
    lastMove = bit != 0;
    return true;
}

// --- the description -----------------------------------------------------------------------

const fsmEVENT_MAP* bfsmMOVE_CTRL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gMoveCtrlMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmMOVE_CTRL_STATE;
        map.AddEventHandler(bsmGetMoveSetEventId(), fsmBindEvent<S, &S::OnMoveSet>());
        map.AddEventHandler(bsmGetMoveStayEventId(), fsmBindEvent<S, &S::OnStay>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
    });
}

void bfsmMOVE_CTRL_DESC::Load(psSECTION section, const char* /*label*/)
{
    if (section.HasKey("dirMap")) {
        // A present "dirMap" replaces the whole list rather than adding to it; an absent one
        // leaves the existing entries alone.
        dirMap.Clear();
        psSECTION named;
        if (section.ReadSection("dirMap", named) && !named.IsNull()) {
            for (int i = 0; i < named.Count(); ++i) {
                psSECTION body;
                bfsmMOVE_CTRL_ENTRY entry;
                const dsSTRID name = named.GetKeyName(i);
                // An entry that fails to read leaves no gap, and later ones move up. These
                // positions are the indices the change record sends, so both machines need the
                // same list in the same order.
                if (name.IsValid() && psDataToSection(named.GetValueAt(i), body) && ReadEntry(body, name, entry))
                    dirMap.Push(entry);
            }
        } else {
            const psARRAY entries = section.GetArray("dirMap");
            for (int i = 0; i < entries.Count(); ++i) {
                const psSECTION body = entries.GetSection(i);
                bfsmMOVE_CTRL_ENTRY entry;
                if (!body.IsNull() && ReadEntry(body, body.GetStrIdDef("name", dsSTRID()), entry))
                    dirMap.Push(entry);
            }
        }
    }
    if (section.HasKey("animation")) {
        // Starts from a fresh table so that groups loaded or copied earlier do not mix with the
        // new ones.
        animation = animVARIANT_TABLE();
        animation.Load(section.GetSectionDef("animation"));
    }
    // Each flag defaults to its present value, so a section that omits it keeps what was copied or
    // loaded before.
    isAimed = section.GetBoolDef("isAimed", isAimed ? 1 : 0) != 0;
    isEvent = section.GetBoolDef("isEvent", isEvent ? 1 : 0) != 0;
    isAnyLast = section.GetBoolDef("isAnyLast", isAnyLast ? 1 : 0) != 0;
    isPropRot = section.GetBoolDef("isPropRot", isPropRot ? 1 : 0) != 0;
}

void bfsmMOVE_CTRL_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    // Names are pushed as often as they are listed, so the result may hold duplicates.
    for (const animVARIANT_TABLE::GROUP& group : animation.groups)
        for (const animVARIANT_KEY<dsSTRING>& key : group.keys)
            for (const dsSTRING& name : key.items)
                names.Push(dsSTRID(name));
}

void bfsmMOVE_CTRL_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both arguments must be move_ctrl descriptions, which holds when the
    // function is used for the kind it is registered with. A new field of the description has to
    // be added here to be carried over.
    const auto& from = static_cast<const bfsmMOVE_CTRL_DESC&>(source);
    auto& to = static_cast<bfsmMOVE_CTRL_DESC&>(destination);
    to.dirMap = from.dirMap;
    to.animation = from.animation;
    to.isAimed = from.isAimed;
    to.isEvent = from.isEvent;
    to.isAnyLast = from.isAnyLast;
    to.isPropRot = from.isPropRot;
}

// --- "move_ctrl" ---------------------------------------------------------------------------

uint32_t bfsmMOVE_CTRL_STATE::DescriptionId() const
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    // Two machines agree on this number when their descriptions have the same name; Read drops a
    // change whose number differs.
    return dsStrHashText(desc && !desc->name.IsEmpty() ? desc->name.GetStr() : "", 31, 7);
}

int32_t bfsmMOVE_CTRL_STATE::EntryCount() const
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    return desc ? desc->dirMap.Count() : 0;
}

void bfsmMOVE_CTRL_STATE::BindAnimations(const objBODY_SET& set)
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    // The table is resolved once for each state object. Enter does not clear m_bound, so entering
    // again reuses the keys, while a call without a description leaves the state open to a later
    // binding.
    if (!desc || m_bound)
        return;
    m_bound = true;
    m_animation.Resolve(desc->animation, set);
}

void bfsmMOVE_CTRL_STATE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    // The bound handlers run first, so an entry selected below has the last word over one that a
    // handler has just set.
    RunEventHandlers(eventId, data);
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    if (!desc || !desc->isEvent || eventId.IsEmpty())
        return;
    // The first entry with a matching id wins. The new index takes effect in the next Update,
    // where it differs from m_drawnEntry and causes a fresh draw.
    for (int32_t i = 0; i < desc->dirMap.Count(); ++i) {
        if (desc->dirMap[i].id != eventId)
            continue;
        m_entry = i;
        // The record holds an entry in 8 bits: one past them stays here.
        if (SendsSync() && i <= 255) {
            auto record = std::make_unique<bfsmMOVE_CTRL_CHANGE>();
            record->entry = i;
            record->descId = DescriptionId();
            fsmRaiseChange(*this, std::move(record));
        }
        return;
    }
}

void bfsmMOVE_CTRL_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    if (!m_bound)
        if (const objBODY_SET* set = AnimationSet())
            BindAnimations(*set);
    // These resets come before the early return below, so a resumed phase still starts without an
    // entry, a sequence or a target from an earlier run.
    m_entry = -1;
    m_drawnPhase = m_drawnEntry = -1;
    m_sequence = animSEQ_REF();
    m_canLeave = false;
    m_stay = false;
    m_pending = m_current = kUnset;
    const bfsmBODY_DATA* data = Data();
    // A remembered phase counts only within 0 to 2; other values fall through to the test of the
    // current animation.
    if (data && data->states.moveCtrlPhase >= bfsmMOVE_CTRL_START && data->states.moveCtrlPhase <= bfsmMOVE_CTRL_STOP) {
        m_phase = data->states.moveCtrlPhase;
        return;
    }
    const objBODY_SET* set = AnimationSet();
    const animSEQ_PROPS* props = set ? Props(set, set->GetPartKey(0)) : nullptr;
    const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
    m_phase = props && props->values.GetByte(flags.motion[0]) == 1 ? bfsmMOVE_CTRL_LOOP : bfsmMOVE_CTRL_START;
}

void bfsmMOVE_CTRL_STATE::Exit()
{
    if (bfsmBODY_DATA* data = Data()) {
        // The phase is left in the body data for a following move controller, whose Enter reads
        // it. The last-move flag is cleared so that the next state does not inherit it.
        data->states.moveCtrlPhase = m_phase;
        data->states.flags &= ~uint32_t(bfsmBODY_LAST_MOVE);
    }
    bfsmBODY_STATE::Exit();
}

const dsVECTOR<animSEQ_REF>* bfsmMOVE_CTRL_STATE::Animations(int32_t phase) const
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    if (!desc || m_entry < 0 || m_entry >= desc->dirMap.Count())
        return nullptr;
    const dsVECTOR<animSEQ_REF>* list = m_animation.Find(desc->dirMap[m_entry].name, PhaseKey(phase));
    // An empty list is reported as null, which lets callers take element 0 or draw an index
    // without testing the count.
    return list && !list->IsEmpty() ? list : nullptr;
}

void bfsmMOVE_CTRL_STATE::ChooseEntry(const LOOK_FRAME& frame)
{
    // Desc and Data are dereferenced unchecked; Update has tested both before it calls this.
    const bfsmMOVE_CTRL_DESC& desc = *Desc();
    const bfsmBODY_DATA& data = *Data();
    const float a =
        IsLocalPlayer()
            ? m3dV::SignedAngleAroundAxisDeg(data.states.wantedOrientation, m3dV{0.0f, 0.0f, 1.0f},
                                             m3dV{0.0f, 1.0f, 0.0f})
            : m3dV::SignedAngleAroundAxisDeg(frame.move, desc.isAimed ? frame.look : frame.forward, frame.up);
    if (m_entry >= 0 && m_entry < desc.dirMap.Count()) {
        const bfsmMOVE_CTRL_ENTRY& current = desc.dirMap[m_entry];
        // The current entry is kept within its bounds widened by eps, which stops flicker at a
        // border. With bounds -45 to 45 and eps 10, an angle of 50 keeps the entry, while 56 gives
        // it up and starts the scan.
        if (a >= current.low - current.eps && a <= current.high + current.eps)
            return;
    }
    // The scan ignores eps and takes the first fitting entry in list order, so order decides
    // between overlapping bounds. If none fits, the entry stays -1 and Update requests no
    // animation.
    m_entry = -1;
    for (int32_t i = 0; i < desc.dirMap.Count(); ++i) {
        if (a > desc.dirMap[i].low - 1e-6f && a < desc.dirMap[i].high + 1e-6f) {
            m_entry = i;
            return;
        }
    }
}

void bfsmMOVE_CTRL_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    // While no target has been given, the body's move target is left as it was instead of being
    // sent to the marker position.
    if (IsSet(m_current))
        data->states.moveTarget = m_current;
    if (desc->isPropRot)
        data->move.flags2 |= bfsmMOVE2_SMOOTH_TURN;
    const LOOK_FRAME frame = ComputeLookFrame();
    // The entry is frozen once the stop phase has one, so a stop does not switch direction midway.
    // With "isEvent" the angle has no say.
    if (frame.hasMove && !desc->isEvent && !(m_entry >= 0 && m_phase == bfsmMOVE_CTRL_STOP))
        ChooseEntry(frame);
    // Set ahead of the early returns, so a frame without an entry or animation still counts as
    // moving and does not keep an old stop distance.
    data->move.flags2 |= bfsmMOVE2_MOVING;
    data->move.stopDistance = 0.0f;
    if (m_entry < 0)
        return;
    const dsVECTOR<animSEQ_REF>* list = Animations(m_phase);
    if (!list && m_phase == bfsmMOVE_CTRL_START) {
        m_phase = bfsmMOVE_CTRL_LOOP;
        list = Animations(m_phase);
    }
    if (!list)
        return;
    // One draw for each phase and entry: the sequence stays while it plays.
    if (m_drawnPhase != m_phase || m_drawnEntry != m_entry || !m_sequence.IsValid()) {
        // The list is not empty here, so the drawn index is valid. Phase and entry are stored with
        // the draw; otherwise each frame would draw again and the animation would keep changing.
        m_sequence = (*list)[bfsmMoveCtrlPick(list->Count())];
        m_drawnPhase = m_phase;
        m_drawnEntry = m_entry;
    }
    bfsmPushAnimRequest(m_sequence, -1.0f, *data, 0, 1.0f);
    const objBODY_SET* set = AnimationSet();
    const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
    if (frame.hasMove)
        if (const animSEQ_PROPS* props = Props(set, m_sequence)) {
            const m3dV& m = frame.move;
            const m3dV& u = frame.up;
            // The aim is set so that the animation's own direction falls along the move. With the
            // move along +y and up along +z, case 3 aims along +x, which puts the move on the
            // body's left; case 4 aims along -x.
            switch (props->values.GetByte(flags.direction[0])) {
            case 1: data->states.aimDirection = m; break;
            case 2: data->states.aimDirection = m * -1.0f; break;
            case 3: data->states.aimDirection = m3dV::Cross(m, u); break;
            case 4: data->states.aimDirection = m3dV::Cross(u, m); break;
            default: break;
            }
        }
    if (data->states.flags & bfsmBODY_LAST_MOVE) {
        const dsVECTOR<animSEQ_REF>* stops = m_phase == bfsmMOVE_CTRL_STOP ? nullptr : Animations(bfsmMOVE_CTRL_STOP);
        // During the stop phase the playing sequence gives the distance. Before it, no stop has
        // been drawn, so the first in the list is used. A linear distance of 1.5 at a mean scale
        // of 2 publishes 3.
        const animSEQ_REF stop = m_phase == bfsmMOVE_CTRL_STOP ? m_sequence : (stops ? (*stops)[0] : animSEQ_REF());
        if (const animSEQ_PROPS* props = Props(set, stop); props && flags.linearDist >= 0)
            data->move.stopDistance = props->values.GetFloat(flags.linearDist) * InstanceMeanScale();
    }
}

void bfsmMOVE_CTRL_STATE::ApplyFrame()
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    static const fsmNAME_ID kMoveStop("move_stop");
    const objBODY_SET* set = AnimationSet();
    const bool arrived = (data->move.flags2 & bfsmMOVE2_GOAL_EXACT) != 0;
    const bool over = m_sequence.IsValid() && set && set->KeyQueryD(m_sequence) != 0;
    if (m_phase == bfsmMOVE_CTRL_STOP) {
        // Without a sequence there is nothing to wait for, so the state may be left at once.
        if (!m_sequence.IsValid()) {
            m_canLeave = true;
            data->states.flags &= ~uint32_t(bfsmBODY_LAST_MOVE);
        } else if (over) {
            // A finished stop short of the goal, with no stay requested, goes back to the start
            // phase.
            m_canLeave = arrived || m_stay;
            if (!m_canLeave)
                m_phase = bfsmMOVE_CTRL_START;
            // Requests received during the stop changed only the pending target; it becomes
            // current here, so the next Update steers towards it.
            m_current = m_pending;
            data->states.flags &= ~uint32_t(bfsmBODY_LAST_MOVE);
            if (m_canLeave)
                RaiseProperty(kMoveStop);
        }
        return;
    }
    m_canLeave = arrived;
    if (arrived)
        RaiseProperty(kMoveStop);
    // A near goal takes precedence over moving from start to loop. The loop follows when the start
    // sequence is over or none exists, but with "isEvent" only after an event has chosen an entry.
    const bool stopRequest = (data->move.flags2 & bfsmMOVE2_GOAL_NEAR) != 0;
    if (stopRequest)
        m_phase = bfsmMOVE_CTRL_STOP;
    else if (m_phase == bfsmMOVE_CTRL_START && (m_entry >= 0 || !desc->isEvent) && (!m_sequence.IsValid() || over))
        m_phase = bfsmMOVE_CTRL_LOOP;
    // Together with the assignment above, the state can be left at any time while it starts or
    // loops; only a requested stop that has not arrived holds it.
    if (!stopRequest)
        m_canLeave = true;
}

std::unique_ptr<fsmSYNC_RECORD> bfsmMOVE_CTRL_STATE::CreateChangeRecord()
{
    // The record types created here must match the casts in the handlers, which ignore a record of
    // another type.
    return std::make_unique<bfsmMOVE_CTRL_CHANGE>();
}

std::unique_ptr<fsmSYNC_RECORD> bfsmMOVE_CTRL_STATE::CreateUpdateRecord()
{
    return std::make_unique<bfsmMOVE_CTRL_SYNC>();
}

void bfsmMOVE_CTRL_STATE::SetTarget(const m3dV& target)
{
    m_pending = target;
    // A running stop belongs to the old target, so the current one stays until ApplyFrame sees the
    // stop finish.
    if (m_phase != bfsmMOVE_CTRL_STOP)
        m_current = target;
}

void bfsmMOVE_CTRL_STATE::OnMoveSet(bfsmMOVE_REQUEST* request)
{
    const bfsmMOVE_CTRL_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (!request || !desc || !data)
        return;
    SetTarget(request->target);
    // The flag is rewritten by each request, so a later one without a stop cancels an earlier last
    // move unless "isAnyLast" is set.
    if (desc->isAnyLast || request->stop != 0)
        data->states.flags |= bfsmBODY_LAST_MOVE;
    else
        data->states.flags &= ~uint32_t(bfsmBODY_LAST_MOVE);
    data->states.wantedOrientation = request->orientation;
}

void bfsmMOVE_CTRL_STATE::OnStay()
{
    m_phase = bfsmMOVE_CTRL_STOP;
    // Remains set until the next Enter, so the stop can end the move even when the goal was not
    // reached.
    m_stay = true;
    if (bfsmBODY_DATA* data = Data())
        data->move.flags2 &= ~uint32_t(bfsmMOVE2_MOVING);
}

void bfsmMOVE_CTRL_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    const auto* change = dynamic_cast<const bfsmMOVE_CTRL_CHANGE*>(record);
    // The index is tested again at the time of use, because it goes straight into m_entry.
    if (change && change->entry >= 0 && change->entry < EntryCount())
        m_entry = change->entry;
}

void bfsmMOVE_CTRL_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    const auto* update = dynamic_cast<const bfsmMOVE_CTRL_SYNC*>(record);
    bfsmBODY_DATA* data = Data();
    if (!update || !data)
        return;
    // The offset is applied to this machine's instance position. Going through SetTarget keeps a
    // running stop undisturbed: the received target then only waits as pending.
    SetTarget(bfsmClampToLevel(InstancePosition() + update->offset));
    if (update->lastMove)
        data->states.flags |= bfsmBODY_LAST_MOVE;
    else
        data->states.flags &= ~uint32_t(bfsmBODY_LAST_MOVE);
}

bool bfsmMOVE_CTRL_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    const bfsmBODY_DATA* data = Data();
    if (!collection || !data)
        return false;
    auto record = std::make_unique<bfsmMOVE_CTRL_SYNC>();
    record->offset = data->states.moveTarget - InstancePosition();
    const float length = record->offset.Length();
    // Scaling the whole vector keeps its direction: (60, 80, 0) has length 100 and becomes (24,
    // 32, 0). The division is reached only for lengths above 40, so never for zero.
    if (length > bfsmMOVE_OFFSET_MAX)
        record->offset = record->offset * (bfsmMOVE_OFFSET_MAX / length);
    record->lastMove = (data->states.flags & bfsmBODY_LAST_MOVE) != 0;
    collection->record = std::move(record);
    return true;
}

// --- "move_sync" ---------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmMOVE_SYNC_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gMoveSyncMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmMOVE_SYNC_STATE;
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
    });
}

std::unique_ptr<fsmSYNC_RECORD> bfsmMOVE_SYNC_STATE::CreateUpdateRecord()
{
    return std::make_unique<bfsmFLOOR_SYNC_REC>();
}

void bfsmMOVE_SYNC_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    const auto* update = dynamic_cast<const bfsmFLOOR_SYNC_REC*>(record);
    bfsmBODY_DATA* data = Data();
    if (!update || !data)
        return;
    // Offset and orientation are judged separately, so a bad offset is skipped while a usable
    // orientation still applies.
    if (update->offset.IsFinite())
        data->states.moveTarget = bfsmClampToLevel(InstancePosition() + update->offset);
    if (update->hasOrientation && MoveCtrlUsable(update->orientation)) {
        // The test above has already refused vectors shorter than about 1e-6 and non-finite ones;
        // the rest is brought to unit length on a copy, leaving the record unchanged.
        m3dV orientation = update->orientation;
        orientation.NormalizeOrUp();
        data->states.wantedOrientation = orientation;
    }
}

bool bfsmMOVE_SYNC_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    const bfsmBODY_DATA* data = Data();
    if (!collection || !data)
        return false;
    auto record = std::make_unique<bfsmFLOOR_SYNC_REC>();
    // Fill takes the local-player flag because the orientation is sent only for a local player.
    record->Fill(data->states, InstancePosition(), IsLocalPlayer());
    collection->record = std::move(record);
    return true;
}

void bfsmAddMoveCtrlKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("move_ctrl", &NewMoveCtrl, &NewMoveCtrlDesc, &bfsmMOVE_CTRL_DESC::Copy);
}

void bfsmAddMoveSyncKind(fsmSTATE_FACTORY& registry)
{
    // The copy function is empty because this description adds no fields of its own; a field added
    // later would need copying here.
    registry.AddKind("move_sync", &NewMoveSync, &NewMoveSyncDesc, [](const fsmSTATE_DESC&, fsmSTATE_DESC&) {});
}
