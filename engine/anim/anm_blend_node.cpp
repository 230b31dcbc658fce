// The leaf blend node.
#include "engine/anim/anm_blend_node.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include <xmmintrin.h>

#include "engine/anim/anm_seq_props.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr float kLeafEps = 1e-6f;

// Orders the leaf's pinned bones by bone for lower_bound.
bool LeafPinBefore(const animPINNED_BONE& pin, int16_t bone) { return pin.bone < bone; }
// Flags of a leaf's play state the leaf sets and clears (anm_seq_cursor.h
// names them for the cursor).
constexpr uint16_t kLeafEnded = animCURSOR_STOPPED;                               // 0x1
constexpr uint16_t kLeafMoved = animCURSOR_ADVANCED;                              // 0x4
constexpr uint16_t kLeafPaused = animCURSOR_PAUSED;                               // 0x8
constexpr uint16_t kLeafKeepPosting = animCURSOR_FINISHING;                       // 0x10
constexpr uint16_t kLeafJustStarted = animCURSOR_STARTED;                         // 0x20
constexpr uint16_t kLeafCyclic = animCURSOR_CYCLIC;                               // 0x40
constexpr uint16_t kLeafEndEvents = animCURSOR_LOOPED | animCURSOR_END_CROSSED;   // 0x80, 0x100

// A transform copied in four stores laid out as the blends that follow
// read it: the weight and the position as one, the scale (with the
// rotation's first float, stored again next), the rotation's four floats
// as one, then the flags. A load that one store covers whole takes the
// stored bytes at once; one across two stores would wait for both.
static_assert(offsetof(m3dXFORM, weight) == 0 && offsetof(m3dXFORM, scale) == 16 && offsetof(m3dXFORM, rot) == 28 &&
              offsetof(m3dXFORM, flags) == 44 && sizeof(m3dXFORM) == 48);
void CopyFields(const m3dXFORM& from, m3dXFORM& to)
{
    const char* in = reinterpret_cast<const char*>(&from);
    char* out = reinterpret_cast<char*>(&to);
    const __m128 weightPos = _mm_loadu_ps(reinterpret_cast<const float*>(in));
    const __m128 scale = _mm_loadu_ps(reinterpret_cast<const float*>(in + 16));
    const __m128 rot = _mm_loadu_ps(reinterpret_cast<const float*>(in + 28));
    _mm_storeu_ps(reinterpret_cast<float*>(out), weightPos);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 16), scale);
    _mm_storeu_ps(reinterpret_cast<float*>(out + 28), rot);
    to.flags = from.flags;
}

}   // namespace

animSEQ_NODE::animSEQ_NODE(const animTRANSITION& record, animTREE_OWNER* owner, float value)
    : userValue(value), m_owner(owner)
{
    state.playRate = 1.0f;
    state.playRateBase = 1.0f;
    if (owner) {
        animSeqCursorStart(state, *owner, record.sequence, std::max(record.startTime, 0.0f));
    } else {
        state.handle = record.sequence;
        state.flags |= kLeafJustStarted;
    }
    if (record.initialAdvance > kLeafEps)
        animSeqCursorAdvance(state, record.initialAdvance * record.playRate);
    ApplyStart(record);
    if (record.duration > kLeafEps && state.IsBound() && state.playRateBase != 0.0f) {
        const float length = state.sequence->duration / state.playRateBase;
        if (length > kLeafEps)
            state.playRateBase = length / record.duration;
    }
}

void animSEQ_NODE::ApplyStart(const animTRANSITION& record)
{
    ApplyTransition(record);
    if (record.startKind == animSTART_DEFAULT || record.startKind == 5)
        SetCyclicFromSequence();
}

void animSEQ_NODE::SetCyclicFromSequence()
{
    const uint32_t seq = state.sequence ? state.sequence->flags : 0u;
    if ((seq & animSEQ_CYCLIC) || !(seq & animSEQ_NON_CYCLIC))
        state.flags |= kLeafCyclic;
    else
        state.flags &= ~kLeafCyclic;
}

void animSEQ_NODE::SetFrameFromTime(bool previousToo)
{
    if (!state.IsBound())
        return;
    state.frame = state.sequence->FrameAtTime(state.time);
    if (previousToo)
        state.prevFrame = state.frame;
}

void animSEQ_NODE::ApplyTransition(const animTRANSITION& record)
{
    state.playRate = record.playRate;
    switch (record.startKind) {
    case animSTART_ONCE: state.flags &= ~kLeafCyclic; break;
    case animSTART_CYCLIC: state.flags |= kLeafCyclic; break;
    case animSTART_HOLD:
        state.flags = uint16_t((state.flags & ~kLeafCyclic) | kLeafPaused | kLeafKeepPosting);
        if (record.startTime >= 0.0f) {
            state.time = record.startTime;
            if (state.IsBound()) {
                SetFrameFromTime(false);
                state.flags |= kLeafMoved;
            }
        }
        break;
    case animSTART_RESET:
        // A start time of none (negative) keeps the time, as the hold does.
        state.flags = 0;
        if (record.startTime >= 0.0f)
            state.time = record.startTime;
        if (state.IsBound()) {
            SetFrameFromTime(true);
            state.flags |= kLeafMoved;
        }
        break;
    default:
        // A replay-cyclic sequence plays to its end and there starts over.
        // Any other keeps the sequence's own cycling: the default start is
        // applied again each frame the sequence is asked for, and a loop
        // asked for so goes on wrapping.
        if (state.IsBound() && (state.sequence->flags & animSEQ_REPLAY_CYCLIC)) {
            if (state.flags & kLeafEnded) {
                state.flags = 0;
                state.time = std::max(record.startTime, 0.0f);
                SetFrameFromTime(true);
                state.flags |= kLeafMoved | kLeafEndEvents;
            } else {
                state.flags &= ~kLeafCyclic;
            }
        } else {
            SetCyclicFromSequence();
        }
        break;
    }
}

int32_t animSEQ_NODE::Retarget(const animTRANSITION& record)
{
    if (record.sequence == state.handle) {
        state.time = record.startTime;
        SetFrameFromTime(true);
    } else if (m_owner) {
        animSeqCursorStart(state, *m_owner, record.sequence, record.startTime);
    } else {
        state.handle = record.sequence;
    }
    ApplyStart(record);
    return 1;
}

bool animSEQ_NODE::CollectSequences(dsVECTOR<animHANDLE>& list) const
{
    list.Push(state.handle);
    return false;
}

bool animSEQ_NODE::EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const
{
    if (!state.IsBound() || !context.bones)
        return false;
    const float at = context.atReference ? -1.0f : state.frame;
    for (int32_t i = 0; i < count; ++i) {
        out[i].SetIdentity();
        // A bone the sequence does not animate keeps its own rotation.
        if (const m3dOBJECT* bone = context.bones[i])
            if (!bone->SampleRangeRotation(*state.sequence, at, false, out[i]) && bone->localMatrix)
                out[i].SetFromMatrix(*bone->localMatrix);
    }
    return true;
}

void animSEQ_NODE::EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const
{
    if (!m_pinned.IsEmpty()) {
        const auto pin = std::lower_bound(m_pinned.begin(), m_pinned.end(), context.boneIndex, LeafPinBefore);
        if (pin != m_pinned.end() && pin->bone == context.boneIndex) {
            out = pin->transform;
            return;
        }
    }
    if (!state.IsBound() || !Sampled(context, StartRound(context.pass), out))
        RestTransform(context, out);
}

void animSEQ_NODE::EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const
{
    if (!m_pinned.IsEmpty() || !state.IsBound() || count <= 0) {
        for (int32_t i = 0; i < count; ++i)
            animSEQ_NODE::EvalBone(bones[i], out[i]);
        return;
    }
    // One pass asks for all the bones: the round is settled once.
    const bool keep = StartRound(bones[0].pass);
    const int32_t kept = keep ? m_samples.Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        // What was kept is handed out here; the rest is sampled.
        const int32_t index = bones[i].boneIndex;
        if (index >= 0 && index < kept) {
            const SAMPLE& sample = m_samples[index];
            if (sample.round == m_round && sample.bone == bones[i].bone && sample.bone) {
                CopyFields(sample.transform, out[i]);
                continue;
            }
        }
        if (!Sampled(bones[i], keep, out[i]))
            RestTransform(bones[i], out[i]);
    }
}

void animSEQ_NODE::RestTransform(const animBONE_CONTEXT& context, m3dXFORM& out)
{
    out = m3dXFORM();
    if (context.rest && context.rest->localMatrix)
        out.FromMatrix(*context.rest->localMatrix, m3dXFORM_FULL);
    else
        out = m3dXFORM::Default();
}

bool animSEQ_NODE::StartRound(uint32_t pass) const
{
    // Another sequence or frame starts a new round (a frame that is not a
    // number never equals the last one, so it is sampled every time).
    if (state.sequence != m_sampledSequence || !(state.frame == m_sampledFrame) || m_round == 0) {
        m_sampledSequence = state.sequence;
        m_sampledFrame = state.frame;
        m_roundPass = pass;
        m_keeping = false;
        if (++m_round == 0) {
            // The rounds wrapped: no kept sample may pass for the new one.
            for (SAMPLE& kept : m_samples)
                kept.round = 0;
            m_round = 1;
        }
    } else if (!m_keeping && pass != m_roundPass) {
        m_keeping = true;
    }
    return m_keeping;
}

bool animSEQ_NODE::Sampled(const animBONE_CONTEXT& context, bool keep, m3dXFORM& out) const
{
    if (!context.bone)
        return false;
    const int32_t index = context.boneIndex;
    if (!keep || index < 0 || index >= animBLEND_BONES)
        return context.bone->SampleRangePose(*state.sequence, state.frame, false, out);
    if (index >= m_samples.Count()) {
        // Grown by doubling: the bones come in index order the first time.
        if (index >= m_samples.Capacity())
            m_samples.Reserve(std::min(std::max(index + 1, 2 * m_samples.Capacity()), animBLEND_BONES));
        m_samples.Resize(index + 1);
    }
    SAMPLE& kept = m_samples[index];
    if (kept.round == m_round && kept.bone == context.bone) {
        CopyFields(kept.transform, out);
        return true;
    }
    if (!context.bone->SampleRangePose(*state.sequence, state.frame, false, kept.transform)) {
        kept.round = 0;
        return false;
    }
    kept.bone = context.bone;
    kept.round = m_round;
    CopyFields(kept.transform, out);
    return true;
}

bool animSEQ_NODE::GetRootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    return animSeqCursorRootDelta(state, translation, rotation);
}

bool animSEQ_NODE::GetRootDeltaMatrix(m3dMATR& out) const { return animSeqCursorRootDelta(state, out); }

void animSEQ_NODE::SetTime(const animHANDLE& sequence, float time)
{
    if (!(sequence == state.handle))
        return;
    state.prevFrame = state.frame;
    state.time = time;
    SetFrameFromTime(false);
}

void animSEQ_NODE::Advance(float dt) { animSeqCursorAdvance(state, dt); }

void animSEQ_NODE::Update(uint32_t&)
{
    // Kept samples last one frame at most: the passes of a frame share them.
    m_sampledSequence = nullptr;
    if (!(state.flags & kLeafPaused) || (state.flags & kLeafKeepPosting)) {
        animSeqCursorSettle(state);
        animSeqCursorEvents(state, *this);
        state.flags &= ~(kLeafKeepPosting | kLeafJustStarted);
    } else {
        state.prevFrame = state.frame;
    }
}

void animSEQ_NODE::OnSequenceEvent(int32_t event)
{
    if (m_owner)
        m_owner->OnSequenceEvent(state.handle, event);
}

void animSEQ_NODE::SetPaused(bool paused, bool)
{
    if (paused)
        state.flags |= kLeafPaused | kLeafKeepPosting;
    else
        state.flags &= ~(kLeafPaused | kLeafKeepPosting);
}

void animSEQ_NODE::OnInterrupted()
{
    if (!(state.flags & (kLeafEnded | kLeafPaused | animCURSOR_END_CROSSED)) && m_owner)
        m_owner->OnSequenceEvent(state.handle, animSEQ_EVENT_INTERRUPTED);
}

void animSEQ_NODE::PinBone(const animSEQ_CURSOR& on, const animPINNED_BONE& pin)
{
    if (&on != &state || !m_owner || pin.bone < 0 || pin.bone >= m_owner->GetBoneCount())
        return;
    const m3dOBJECT* bone = m_owner->GetBone(pin.bone);
    if (!bone || bone->nodeIndex < 0)
        return;
    animPINNED_BONE entry = pin;
    entry.bone = bone->nodeIndex;
    const auto at = std::lower_bound(m_pinned.begin(), m_pinned.end(), entry.bone, LeafPinBefore);
    // The first pin of a bone stays.
    if (at != m_pinned.end() && at->bone == entry.bone)
        return;
    m_pinned.Insert(int32_t(at - m_pinned.begin()), entry);
}

void animSEQ_NODE::Reset()
{
    if (!state.IsBound() || !m_owner)
        return;
    const animHANDLE handle = state.handle;
    m_owner->ReleaseSequence(handle);
    animSeqCursorStart(state, *m_owner, handle, 0.0f);
}

void animSEQ_NODE::Write(fioFILE& file) const
{
    const int32_t kind = animBLEND_CODE_LEAF;
    file.WriteSwapped(&kind, 4, 4);
    animSeqCursorWrite(state, file);
    file.WriteSwapped(&userValue, 4, 4);
}

void animBLEND_NODE::EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const
{
    for (int32_t i = 0; i < count; ++i)
        EvalBone(bones[i], out[i]);
}

animNODE_REF animTREE_OWNER::BuildPair(const animHANDLE*, int32_t, bool) { return {}; }

animNODE_REF animCreateSeqNode(const animTRANSITION& record, animTREE_OWNER* owner, float userValue)
{
    return animNODE_REF(new (std::nothrow) animSEQ_NODE(record, owner, userValue));
}
