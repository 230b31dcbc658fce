/*
 * Turns the sequence names of a description into requests to the body's animation and follows how
 * they play. Names are resolved once against the animation set, Play makes one sequence current,
 * and Update pushes a request for it into the body data. PostUpdate has to run after the
 * animation, because it asks the set whether the sequence was reached or its cycle ended, and may
 * start the next one. Changes from other machines arrive as bfsmANIM_SYNC records and end in the
 * same Play. The cycle chooser sits in the description, so states that share a description advance
 * it together.
 */
#include "engine/body/bsm_anim_states.h"

#include <algorithm>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gAnimMap = nullptr;

fsmSTATE* NewAnim() { return new bfsmANIM_STATE(); }
fsmSTATE* NewAction() { return new bfsmACTION_STATE(); }
fsmSTATE_DESC* NewAnimDesc() { return new bfsmANIM_DESC(); }
fsmSTATE_DESC* AnimStatesNewActionDesc() { return new bfsmACTION_DESC(); }

uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// A local static, so the id is built at first use and not during static initialisation.
const dsSTRID& RagdollLayerId()
{
    static const dsSTRID id("ragdoll");
    return id;
}

// The part (layer) index of the set that plays the sequence; -1 without.
int32_t LayerOf(const objBODY_SET* set, const animSEQ_REF& sequence)
{
    return set && sequence.IsValid() ? set->GetPartIndexCached(sequence) : -1;
}

}   // namespace

// --- the cycle chooser ---------------------------------------------------------------------

void bfsmRANDOM_CYCLE::Size(int32_t count)
{
    if (count < 2) {
        highest = 0;
        current = 0;
        return;
    }
    highest = count - 1;
    // Only a starting point: Next moves on before it returns an index, so the first sequence
    // played is not the one drawn here.
    current = m3dSharedRand().NextIndex(highest);
}

int32_t bfsmRANDOM_CYCLE::Next()
{
    // With four names highest is 3 and the step is 1 to 3: from index 2 a draw of 2 gives (2 + 1 +
    // 2) % 4 = 1. A step of 4 would land on the same index, hence highest - 1. With highest 0 the
    // index stays 0.
    if (highest == 1)
        current = 1 - current;
    else if (highest > 1)
        current = (current + 1 + m3dSharedRand().NextIndex(highest - 1)) % (highest + 1);
    return current;
}

// --- the change record ---------------------------------------------------------------------

void bfsmANIM_SYNC::Write(ds::BIT_STREAM& stream) const
{
    // Read must take the fields in this order and with these widths. The pair survives the trip
    // only with sub in -128..127 and index in -32768..32767. A single byte needs no swap, so only
    // the index gets one.
    stream.Write(uint32_t(uint8_t(sequence.sub)), 8);
    const auto index = uint16_t(sequence.index);
    stream.Write(stream.GetByteSwap() ? Swap16(index) : index, 16);
}

bool bfsmANIM_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    uint32_t sub = 0;
    uint32_t index = 0;
    // Each failure leaves the stored sequence as it was, since the member is assigned only at the
    // end.
    if (!stream.Read(sub, 8) || !stream.Read(index, 16))
        return false;
    if (stream.GetByteSwap())
        index = Swap16(uint16_t(index));
    animSEQ_REF received{int32_t(int16_t(uint16_t(index))), int16_t(int8_t(uint8_t(sub)))};
    // A sequence the character's animation set does not hold is dropped;
    // "none" (-1) always fits.
    if (received.index >= 0) {
        const auto* state = dynamic_cast<const bfsmBODY_STATE*>(&owner);
        const objBODY_SET* set = state ? state->AnimationSet() : nullptr;
        // With sub -1 the index is checked against the set's animation count; with another sub the
        // set has to find a part for the pair. An owner that is no body state, or has no set,
        // accepts no valid index.
        if (!set || (received.sub == -1 && received.index >= set->GetAnimationCount()) ||
            (received.sub != -1 && set->GetPartIndexCached(received) < 0))
            return false;
    }
    sequence = received;
    return true;
}

// --- the descriptions ----------------------------------------------------------------------

const fsmEVENT_MAP* bfsmANIM_DESC::ClassEventMap()
{
    // Builds on the base class's map. bfsmACTION_DESC does not override GetEventMap, so action
    // states answer the same events through these handlers.
    return fsmBuildClassEventMap(gAnimMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmANIM_STATE;
        map.AddEventHandler(bsmGetPlayAnimEventId(), fsmBindEvent<S, &S::OnPlay>());
        map.AddEventHandler(bsmGetActionEventId(), fsmBindEvent<S, &S::OnPlay>());
        map.AddEventHandler(bsmGetPlayAnimSetPlayRateEventId(), fsmBindEvent<S, &S::OnSetPlayRate>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(bsmGetActionScaleRootedTransformEventId(), fsmBindEvent<S, &S::OnScaleRootedTransform>());
    });
}

// A missing key keeps the value the description already has, because each default is the current
// value. A "nameSeq" that is present replaces the whole list.
void bfsmANIM_DESC::Load(psSECTION section, const char* /*label*/)
{
    if (section.HasKey("nameSeq")) {
        nameSeq.Clear();
        const psARRAY names = section.GetArray("nameSeq");
        for (int i = 0; i < names.Count(); ++i) {
            const dsSTRID name = names.GetStrId(i, dsSTRID());
            if (!name.IsEmpty())
                nameSeq.Push(name);
        }
    }
    // Must follow the last change to the list, as the chooser's range is its count less one. It is
    // sized again even when the key is missing, which draws a new starting point.
    cycle.Size(nameSeq.Count());
    isResetAnim = section.GetBoolDef("isResetAnim", isResetAnim ? 1 : 0) != 0;
    isKeepClamped = section.GetBoolDef("isKeepClamped", isKeepClamped ? 1 : 0) != 0;
    disableChangeOnCycleEnd = section.GetBoolDef("disableChangeOnCycleEnd", disableChangeOnCycleEnd ? 1 : 0) != 0;
    if (section.HasKey("playRate")) {
        const psARRAY rates = section.GetArray("playRate");
        // An empty array gives a count of 0, which makes Play keep the current rate.
        playRateCount = std::min(rates.Count(), 2);
        for (int i = 0; i < playRateCount; ++i)
            playRate[i] = rates.GetFloat(i, 1.0f);
    }
}

void bfsmANIM_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    for (const dsSTRID& name : nameSeq)
        names.Push(name);
}

// The casts are unchecked, so both objects must be of this class or derived from it. The chooser
// is copied by value: the copy starts at the same index and then moves on its own.
void bfsmANIM_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmANIM_DESC&>(source);
    auto& to = static_cast<bfsmANIM_DESC&>(destination);
    to.nameSeq = from.nameSeq;
    to.cycle = from.cycle;
    to.isResetAnim = from.isResetAnim;
    to.isKeepClamped = from.isKeepClamped;
    to.disableChangeOnCycleEnd = from.disableChangeOnCycleEnd;
    to.playRateCount = from.playRateCount;
    to.playRate[0] = from.playRate[0];
    to.playRate[1] = from.playRate[1];
}

void bfsmACTION_DESC::Load(psSECTION section, const char* label)
{
    bfsmANIM_DESC::Load(section, label);
    isForceStopChannelSeqOnExit =
        section.GetBoolDef("isForceStopChannelSeqOnExit", isForceStopChannelSeqOnExit ? 1 : 0) != 0;
    isAlwaysSkippable = section.GetBoolDef("isAlwaysSkippable", isAlwaysSkippable ? 1 : 0) != 0;
}

void bfsmACTION_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmANIM_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmACTION_DESC&>(source);
    auto& to = static_cast<bfsmACTION_DESC&>(destination);
    to.isForceStopChannelSeqOnExit = from.isForceStopChannelSeqOnExit;
    to.isAlwaysSkippable = from.isAlwaysSkippable;
}

// --- the anim state ------------------------------------------------------------------------

void bfsmANIM_STATE::Reset()
{
    m_sequence = animSEQ_REF();
    m_candidates.Clear();
    m_done = true;
    m_reached = true;
    m_flags = 0;
    m_playRate = 1.0f;
}

void bfsmANIM_STATE::Play(const animSEQ_REF& sequence, uint32_t flags, bool synchronise)
{
    // An invalid sequence changes nothing, so PlayNext can pass an empty one when there are no
    // names.
    if (!sequence.IsValid())
        return;
    m_sequence = sequence;
    m_startTime = 0.0f;
    m_done = false;
    m_reached = false;
    m_flags = flags;
    if (const bfsmANIM_DESC* desc = Desc()) {
        if (desc->playRateCount == 1)
            m_playRate = desc->playRate[0];
        else if (desc->playRateCount == 2)
            m_playRate = m3dSharedRand().NextFloatRange(desc->playRate[0], desc->playRate[1]);
    }
    // The record carries the sequence alone: a receiving machine draws its own play rate and plays
    // with flags 0.
    if (synchronise && SendsSync()) {
        auto record = std::make_unique<bfsmANIM_SYNC>();
        record->sequence = sequence;
        fsmRaiseChange(*this, std::move(record));
    }
}

void bfsmANIM_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    Reset();
    const bfsmANIM_DESC* desc = Desc();
    objBODY_SET* set = AnimationSet();
    if (desc && desc->isResetAnim && set)
        set->Apply(animCMD_RESET());
    if (set && m_resolved.IsEmpty())
        BindAnimations(*set);
    // A body's states are entered before its instance has its animation
    // set: the names resolve, and the choice is made, once it has one.
    m_choicePending = !set && m_resolved.IsEmpty() && desc && !desc->nameSeq.IsEmpty();
    // While the choice is pending there are no resolved names, so this plays nothing and the state
    // stays done until Update makes the choice.
    PlayNext();
}

void bfsmANIM_STATE::PlayNext()
{
    const bfsmANIM_DESC* desc = Desc();
    animSEQ_REF sequence;
    if (desc && !m_resolved.IsEmpty()) {
        // The description is const to its states, but choosing has to advance the shared chooser.
        // The clamp keeps the index inside the resolved list, which is not empty here.
        auto* shared = const_cast<bfsmANIM_DESC*>(desc);
        const int32_t next = std::clamp(shared->cycle.Next(), 0, m_resolved.Count() - 1);
        sequence = m_resolved[next];
    }
    Play(sequence, 0, false);
}

void bfsmANIM_STATE::Exit()
{
    // Puts the animation speed back to 1, so that this state's rate does not carry over into the
    // next state.
    if (bfsmBODY_DATA* data = Data())
        data->scale[0] = 1.0f;
    bfsmBODY_STATE::Exit();
}

void bfsmANIM_STATE::BindAnimations(const objBODY_SET& set)
{
    const bfsmANIM_DESC* desc = Desc();
    if (!desc || !m_resolved.IsEmpty())
        return;
    // One entry is pushed for each name, whatever the lookup returns, so the indices match those
    // of the chooser, which was sized by the name count.
    for (const dsSTRID& name : desc->nameSeq)
        m_resolved.Push(set.FindKeyByName(name.GetStr()));
}

void bfsmANIM_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    if (m_choicePending)
        if (const objBODY_SET* set = AnimationSet()) {
            m_choicePending = false;
            BindAnimations(*set);
            // A sequence played by an event in the meantime is kept; the names are still resolved
            // for the next cycle end.
            if (!m_sequence.IsValid())
                PlayNext();
        }
    const bfsmANIM_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    // A done state stops asking for its sequence, unless isKeepClamped has it go on.
    if (!data || (m_done && !(desc && desc->isKeepClamped)))
        return;
    if (!m_sequence.IsValid()) {
        m_done = true;
        m_reached = true;
        return;
    }
    // A group replaces the single request. It takes the first three candidates and sets neither
    // the start time nor the play rate.
    if (!m_candidates.IsEmpty()) {
        bfsmANIM_REQUEST request;
        request.flag = uint8_t(m_flags);
        for (const animSEQ_REF& candidate : m_candidates) {
            if (request.count == 3)
                break;
            request.refs[request.count++] = candidate;
        }
        data->requests.push_back(request);
    } else {
        bfsmPushAnimRequest(m_sequence, m_startTime, *data, int32_t(m_flags), 1.0f);
        data->scale[0] = m_playRate;
        // The start time goes with the first request only: a play of the
        // sequence the layer already plays starts it over from the time it
        // names, so later frames ask it to go on (-1).
        m_startTime = -1.0f;
    }
    // Flags go out with one request only. The early returns above come before this line, so flags
    // wait there until a request is made.
    m_flags = 0;
}

void bfsmANIM_STATE::CheckLayer()
{
    const objBODY_SET* set = AnimationSet();
    if (m_done || !m_sequence.IsValid() || !set)
        return;
    // Stays set once seen, until the next Play clears it.
    if (!m_reached && set->KeyQuery(m_sequence) != 0)
        m_reached = true;
    const bfsmANIM_DESC* desc = Desc();
    // Also ends a sequence that came by event: at its cycle end a state with names goes back to
    // its list. With a single name the same sequence is played again from time 0, and reached is
    // false until the set reports it anew.
    if (desc && !desc->disableChangeOnCycleEnd && !m_resolved.IsEmpty() && set->KeyQueryB(m_sequence) != 0) {
        auto* shared = const_cast<bfsmANIM_DESC*>(desc);
        const int32_t next = std::clamp(shared->cycle.Next(), 0, m_resolved.Count() - 1);
        Play(m_resolved[next], 0, false);
    }
}

void bfsmANIM_STATE::PostUpdate() { CheckLayer(); }

std::unique_ptr<fsmSYNC_RECORD> bfsmANIM_STATE::CreateChangeRecord() { return std::make_unique<bfsmANIM_SYNC>(); }

void bfsmANIM_STATE::OnPlay(bfsmPLAY_SEQUENCE* record)
{
    if (!record || !record->sequence.IsValid())
        return;
    Play(record->sequence, record->flags, record->synchronise);
    // Assigned after Play and even when empty, so a group from an earlier event does not outlive
    // this one.
    m_candidates = record->candidates;
}

void bfsmANIM_STATE::OnSetPlayRate(float* rate)
{
    bfsmBODY_DATA* data = Data();
    if (!rate || !data)
        return;
    // A NaN rate takes the lower bound.
    const float value = *rate >= bfsmPLAY_RATE_MIN ? std::min(*rate, bfsmPLAY_RATE_MAX) : bfsmPLAY_RATE_MIN;
    // Stored twice on purpose: the body data takes effect now, and Update writes m_playRate there
    // again with each single request. A later Play may replace it with a rate from the
    // description.
    data->scale[0] = value;
    m_playRate = value;
}

void bfsmANIM_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    // Played without synchronising, so a received change is not sent on again. A null record or
    // one of another type is ignored.
    if (const auto* change = dynamic_cast<const bfsmANIM_SYNC*>(record))
        Play(change->sequence, 0, false);
}

void bfsmANIM_STATE::OnScaleRootedTransform(bfsmROOT_SCALE* record)
{
    bfsmBODY_DATA* data = Data();
    const objBODY_SET* set = AnimationSet();
    const int32_t index = animTPL_FLAGS::Get().linearSpeed;
    if (!record || !data || !set || index < 0 || !m_sequence.IsValid())
        return;
    const animSEQ_PROPS* props = set->GetTemplateProps(m_sequence);
    if (!props)
        return;
    const float speed = InstanceMeanScale() * props->values.GetFloat(index);
    // Also false for a NaN speed.
    if (!(speed >= 1e-6f))
        return;
    // With a range of 3 to 4, a speed of 2 gives 3 / 2 = 1.5, a speed of 8 gives 4 / 8 = 0.5, and
    // a speed inside the range gives 1. A speed of 40 would give 0.1, which a low clamp of 0.25
    // raises to 0.25.
    float scale = 1.0f;
    if (speed < record->minimum)
        scale = record->minimum / speed;
    else if (speed > record->maximum)
        scale = record->maximum / speed;
    // std::clamp needs ordered bounds, so a high clamp below the low one is raised to it.
    data->move.rootScale = std::clamp(scale, record->clampLow, std::max(record->clampLow, record->clampHigh));
}

// --- the action state ----------------------------------------------------------------------

void bfsmACTION_STATE::PostUpdate()
{
    CheckLayer();
    const objBODY_SET* set = AnimationSet();
    // If CheckLayer has just started another sequence, reached is false again, and the end is not
    // tested until the new one plays.
    if (m_done || !m_reached || !set)
        return;
    if (set->KeyQueryD(m_sequence) != 0) {
        m_done = true;
        return;
    }
    const int32_t ragdoll = set->FindPartIndexByLayer(RagdollLayerId());
    // A valid key on the ragdoll layer means that the ragdoll has the body, which ends the action
    // before its sequence is over.
    if (ragdoll >= 0 && set->GetPartKey(ragdoll).IsValid())
        m_done = true;
}

void bfsmACTION_STATE::Exit()
{
    const bfsmACTION_DESC* desc = ActionDesc();
    if (desc && desc->isForceStopChannelSeqOnExit && !gsIsLevelUnloading() && m_sequence.IsValid())
        if (objBODY_SET* set = AnimationSet())
            if (const int32_t layer = LayerOf(set, m_sequence); layer > 0)
                set->Apply(animCMD_FORCE_STOP(layer));
    // Undoes what OnScaleRootedTransform set, so the scale does not reach the next state's root
    // motion.
    if (bfsmBODY_DATA* data = Data())
        data->move.rootScale = 1.0f;
    bfsmANIM_STATE::Exit();
}

// Stricter than the base class, where reaching the sequence is enough: an action has to be done,
// or be marked as skippable.
bool bfsmACTION_STATE::IsFinished()
{
    const bfsmACTION_DESC* desc = ActionDesc();
    return m_done || (desc && desc->isAlwaysSkippable);
}

void bfsmAddAnimKind(fsmSTATE_FACTORY& registry)
{
    // The copy function casts without a check, so it has to belong to the description type that
    // the creator beside it makes.
    registry.AddKind("anim", &NewAnim, &NewAnimDesc, &bfsmANIM_DESC::Copy);
}

void bfsmAddActionKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("action", &NewAction, &AnimStatesNewActionDesc, &bfsmACTION_DESC::Copy);
}
