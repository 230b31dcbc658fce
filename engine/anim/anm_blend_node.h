// Blend nodes: the small tree an animation layer plays. Leaves
// (animSEQ_NODE) play one sequence each; two-input nodes mix two subtrees
// by a weight (animMIX_NODE, animMIX_LINK_NODE), fade from an old subtree
// to a new one (animFADE_NODE, animSYNC_FADE_NODE, which keeps both cycles
// in phase) or let an outside modifier override bones (animPOSE_NODE); a
// multi-mix (animMULTI_MIX_NODE) mixes a list of sequences by weights
// (anm_blend_mix.h holds all but the leaf).
//
// Every node is held by a shared reference (animNODE_REF): parents hold
// their children, the tree's holder its root; the last reference deletes
// the node. Each frame the layer advances the tree (Advance), updates it
// (Update: fades set their weights, finished fades are replaced by their
// targets, leaves post their sequence events to the tree's owner) and
// then asks it for bone transforms (EvalBone, EvalRotations).
//
// A tree is saved depth first (animWriteBlendNode) and rebuilt
// (animReadBlendNode) under fixed kind codes: leaves, fades and
// synchronised fades come back as they were, a pose node as its B subtree;
// links and multi-mixes are saved as no node.
//
// Threads: node references count in one global table of the main thread,
// so building, updating, collapsing and releasing a tree happen there.
// Evaluation (EvalBone, EvalBones, EvalRotations, AffectsBone, the visits
// and the state queries) reads the tree through raw pointers and never
// copies or releases a reference, so layers of several instances may
// evaluate on job threads at once, each instance on one thread (a leaf
// keeps its samples as it evaluates, which that one thread does).
#pragma once

#include <cstdint>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_kind_counter.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_anim_sample.h"

class animBLEND_NODE;
class fioFILE;
class m3dOBJECT;
struct m3dBOX;

// The shared reference every node is held by.
using animNODE_REF = dsSHARED_PTR<animBLEND_NODE>;

// The event a leaf's owner receives when its sequence is cut off while
// still running (besides the cursor's events, anm_seq_cursor.h).
inline constexpr int32_t animSEQ_EVENT_INTERRUPTED = 28;
// Bones the rotation blends of two-input nodes evaluate.
inline constexpr int32_t animBLEND_BONES = 150;

// What a tree plays for: it gives the sequences and their play-rate bases
// (animBANK), receives the leaves' sequence events, is told when a leaf
// lets its sequence go, gives the bones that can be pinned, and answers
// what a tree's transitions ask of a layer's sequence table: the
// transition between two sequences, a sequence's length, class and
// bounds, and the compound node of an interrupt list.
class animTREE_OWNER : public animBANK {
public:
    virtual void OnSequenceEvent(const animHANDLE&, int32_t /*event*/) {}
    virtual void ReleaseSequence(const animHANDLE&) {}
    virtual int32_t GetBoneCount() const { return 0; }
    virtual const m3dOBJECT* GetBone(int32_t /*slot*/) const { return nullptr; }
    // The transition from one sequence ({-1, -1}: none) to another; false,
    // out untouched, when the owner has no table for them.
    virtual bool GetTransition(const animHANDLE&, const animHANDLE&, objBODY_TRANSITION&) const { return false; }
    // The sequence's length in seconds and whether it is a placeholder;
    // false when the owner knows none.
    virtual bool GetSequenceLength(const animHANDLE&, float& /*seconds*/, bool& /*isFake*/) const { return false; }
    // The class (layer) index of the sequence; -1 when none.
    virtual int32_t GetSequenceClass(const animHANDLE&) const { return -1; }
    // The sequence's animated bounds; false without them.
    virtual bool GetSequenceBox(const animHANDLE&, m3dBOX&) const { return false; }
    // The compound node of an interrupt list (its first two sequences,
    // started by the record; with matchDuration the second lasts as long
    // as the first); empty by default and for fewer than two.
    virtual animNODE_REF BuildPair(const animHANDLE* ids, int32_t count, bool matchDuration);
    // A layer met a bone whose index is past animBLEND_BONES and left it out.
    virtual void OnBoneLimit(int32_t /*boneIndex*/) const {}
};

// Kind codes of a saved tree: fixed, unlike the run-time kind ids.
enum : int32_t {
    animBLEND_CODE_NONE = -1,   // no node; also links and multi-mixes
    animBLEND_CODE_LEAF = 0,
    animBLEND_CODE_FADE = 1,
    animBLEND_CODE_SYNC_FADE = 2,
    animBLEND_CODE_POSE = 3,
};

// One bone as the layer asks for it: its object (with its bone index, the
// object's index in its instance's table) and its rest object (whose local
// matrix stands in where a sequence does not animate the bone), a weight,
// the layer entry's flags, and for a pose node's modifier the subtree
// below it.
struct animBONE_CONTEXT {
    const m3dOBJECT* bone = nullptr;
    const m3dOBJECT* rest = nullptr;
    int16_t boneIndex = -1;
    float weight = 1.0f;
    const animBLEND_NODE* below = nullptr;
    // The tree's transform of the bone when the pass evaluated the whole
    // tree for its bones first (animBLEND_NODE::EvalBones); null otherwise.
    const m3dXFORM* tree = nullptr;
    // The pass that asks, by a number each pose pass takes (0 outside the
    // passes): a leaf keeps its samples once a second pass asks at one frame.
    uint32_t pass = 0;
    uint8_t flags = 0;   // animNODE_NO_ADDITIVE: driven in local space only
};

// The bones of a rotation evaluation, and whether the sequences are
// sampled at their first frame instead of their current one.
struct animROTATION_CONTEXT {
    const m3dOBJECT* const* bones = nullptr;
    bool atReference = false;
};

// Receives the leaves a visit reaches with the weight of each.
class animNODE_VISITOR {
public:
    virtual ~animNODE_VISITOR() = default;
    virtual void Visit(const animSEQ_CURSOR& state, float weight) = 0;
};

// A bone placed by hand: its slot in the owner's bone table (replaced by
// the bone's index when pinned) and its transform.
struct animPINNED_BONE {
    int16_t bone = -1;
    m3dXFORM transform;
};

// The kind id of node class CLASS: taken on the first call (the first kind
// to ask gets 0), the same after; ids hold within one run.
template <class CLASS>
uint16_t animBlendNodeKind()
{
    return animKind<animBLEND_NODE, CLASS>();
}

class animBLEND_NODE {
public:
    virtual uint16_t GetKindId() const = 0;
    // The rotations of count bones (at most animBLEND_BONES) into out;
    // false when nothing plays.
    virtual bool EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const = 0;
    // One bone's transform.
    virtual void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const = 0;
    // The transforms of count bones, out[i] of bones[i], as EvalBone gives
    // each: a pass asks for all its bones at once, so that a two-input node
    // blends runs of bones in one loop instead of being asked bone by bone.
    // By default EvalBone of each.
    virtual void EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const;
    virtual bool AffectsBone(const animBONE_CONTEXT&) const { return true; }
    // The sequence and play state of the leaf the node heads to; null
    // without one.
    virtual const m3dANIM_RANGE* GetAnimation() const = 0;
    virtual const animSEQ_CURSOR* GetSeqState() const = 0;
    // Appends the sequences the node plays; true when more than the
    // target's were listed.
    virtual bool CollectSequences(dsVECTOR<animHANDLE>&) const { return false; }
    virtual ~animBLEND_NODE() = default;
    // 0 a leaf, 1 replaceable by its target (child B), 2 neither.
    virtual int32_t GetCollapseState() = 0;
    // The root's motion since the previous frame; false without any.
    virtual bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const = 0;
    virtual bool GetRootDeltaMatrix(m3dMATR& out) const = 0;
    virtual void ApplyTransition(const animTRANSITION& record) = 0;
    // Moves a leaf to the record's sequence; 1 when done, 0 for other kinds.
    virtual int32_t Retarget(const animTRANSITION&) { return 0; }
    virtual void SetWeights(const float* weights, int32_t count) = 0;
    virtual void SetFadeProgress(float fraction) = 0;
    virtual void SetTime(const animHANDLE& sequence, float time) = 0;
    // The play state the node shows now (a fade's old side until it has
    // any weight).
    virtual const animSEQ_CURSOR* GetCurrentSeqState() const = 0;
    virtual void Advance(float dt) = 0;
    virtual void Update(uint32_t& flags) = 0;
    virtual void SetPaused(bool paused, bool both) = 0;
    // Whether the node is done at the weight it receives.
    virtual bool IsFinished(float) const { return false; }
    virtual void OnInterrupted() = 0;
    virtual float GetWeight() const { return 1.0f; }
    // Whether the target leaf's state flags share a bit with mask's low byte.
    virtual bool TestSeqFlags(uint32_t mask) const = 0;
    virtual int32_t GetDepth() const { return 0; }
    // What replaces the node once it is done; empty by default.
    virtual void GetReplacement(animNODE_REF& out) const { out.Release(); }
    // The node's record in a saved tree (animWriteBlendNode).
    virtual void Write(fioFILE&) const {}
    virtual void VisitWeighted(animNODE_VISITOR& visitor, float weight) const = 0;
    // Follows only the targets (child B) down to the leaf heading the tree.
    virtual void VisitTarget(animNODE_VISITOR& visitor, float weight) const = 0;
    // Pins a bone on the leaf whose play state is state.
    virtual void PinBone(const animSEQ_CURSOR&, const animPINNED_BONE&) {}
    virtual bool IsLeaf() const { return false; }
    virtual void Reset() {}
    virtual bool HasSequence(const animHANDLE&) const { return false; }
};

// A leaf: one sequence, its owner, a user value saved with it and the
// bones pinned on it (sorted by bone index).
class animSEQ_NODE final : public animBLEND_NODE, private animNODE_RUNTIME {
public:
    // Starts the record's sequence at its start time (negative counts as
    // 0, clamped to the length), advances it by the initial advance, takes
    // the transition, sets it cyclic as the sequence is for start kinds 0
    // and 5, and for a desired duration stretches its play-rate base so the
    // sequence lasts that long.
    animSEQ_NODE(const animTRANSITION& record, animTREE_OWNER* owner, float userValue);
    // An empty leaf of owner (the stream reader fills it).
    explicit animSEQ_NODE(animTREE_OWNER* owner) : m_owner(owner) {}

    uint16_t GetKindId() const override { return animBlendNodeKind<animSEQ_NODE>(); }
    bool EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const override;
    // The pinned transform, else the sequence's sample at the current frame
    // (kept, see below), else the rest object's local matrix.
    void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const override;
    void EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const override;
    const m3dANIM_RANGE* GetAnimation() const override { return state.sequence; }
    const animSEQ_CURSOR* GetSeqState() const override { return &state; }
    bool CollectSequences(dsVECTOR<animHANDLE>& list) const override;
    int32_t GetCollapseState() override { return 0; }
    bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const override;
    bool GetRootDeltaMatrix(m3dMATR& out) const override;
    void ApplyTransition(const animTRANSITION& record) override;
    int32_t Retarget(const animTRANSITION& record) override;
    void SetWeights(const float*, int32_t) override {}
    void SetFadeProgress(float) override {}
    void SetTime(const animHANDLE& sequence, float time) override;
    const animSEQ_CURSOR* GetCurrentSeqState() const override { return &state; }
    void Advance(float dt) override;
    void Update(uint32_t& flags) override;
    void SetPaused(bool paused, bool both) override;
    void OnInterrupted() override;
    bool TestSeqFlags(uint32_t mask) const override { return (mask & 0xFF & state.flags) != 0; }
    void Write(fioFILE& file) const override;
    void VisitWeighted(animNODE_VISITOR& visitor, float weight) const override { visitor.Visit(state, weight); }
    void VisitTarget(animNODE_VISITOR& visitor, float weight) const override { visitor.Visit(state, weight); }
    void PinBone(const animSEQ_CURSOR& on, const animPINNED_BONE& pin) override;
    bool IsLeaf() const override { return true; }
    void Reset() override;
    bool HasSequence(const animHANDLE& sequence) const override { return state.handle == sequence; }

    animTREE_OWNER* GetOwner() const { return m_owner; }
    const dsVECTOR<animPINNED_BONE>& GetPinned() const { return m_pinned; }

    animSEQ_CURSOR state;
    float userValue = 0.0f;

private:
    void OnSequenceEvent(int32_t event) override;
    void SetFrameFromTime(bool previousToo);
    void SetCyclicFromSequence();
    // Takes the record's transition; the default start and start kind 5 take the sequence's cycling too.
    void ApplyStart(const animTRANSITION& record);

    // A sample the leaf keeps: the bone it was taken for, the sampling
    // round it belongs to, and the transform.
    struct SAMPLE {
        const m3dOBJECT* bone = nullptr;
        uint32_t round = 0;
        m3dXFORM transform;
    };
    // Sampling rounds. A round lasts while the sequence and the frame stay
    // as they are and the leaf is not updated (so a frame at most). From
    // the round's second pass on (another pass number than its first) the
    // leaf keeps what it samples and hands out what it kept, so that a
    // frame's later passes, and passes repeated without an update, sample
    // nothing; a leaf asked once a frame (the usual case, its frame moving)
    // keeps nothing and writes no memory but the answer. StartRound settles
    // the round for the pass and answers whether samples are kept.
    bool StartRound(uint32_t pass) const;
    // The bound sequence's sample of the bone at the current frame (kept or
    // taken, by keep); false when it has no track for the bone.
    bool Sampled(const animBONE_CONTEXT& context, bool keep, m3dXFORM& out) const;
    // The rest object's local matrix, where the sequence gives the bone nothing.
    static void RestTransform(const animBONE_CONTEXT& context, m3dXFORM& out);

    animTREE_OWNER* m_owner = nullptr;
    dsVECTOR<animPINNED_BONE> m_pinned;
    // The kept samples by bone index, and what their round was taken at.
    mutable dsVECTOR<SAMPLE> m_samples;
    mutable const m3dANIM_RANGE* m_sampledSequence = nullptr;
    mutable float m_sampledFrame = 0.0f;
    mutable uint32_t m_round = 0;
    mutable uint32_t m_roundPass = 0;   // the pass that began the round
    mutable bool m_keeping = false;     // a later pass of the round asked: samples are kept
};

// What a layer hands out for a transition between two sequences: the node
// of the sequence left and the node of the one started. Layers derive
// their own controllers from it.
class animTRANSITION_CONTROLLER {
public:
    virtual ~animTRANSITION_CONTROLLER() = default;

    animNODE_REF first;
    animNODE_REF second;
};
using animTRANSITION_CONTROLLER_REF = dsSHARED_PTR<animTRANSITION_CONTROLLER>;

// A leaf for the record, owned by the reference; empty when memory runs out.
animNODE_REF animCreateSeqNode(const animTRANSITION& record, animTREE_OWNER* owner, float userValue);

// Writes node's record and its subtree (-1 for no node).
void animWriteBlendNode(const animBLEND_NODE* node, fioFILE& file);
// Rebuilds a saved subtree for owner: leaves (their sequences bound
// through the owner), fades and synchronised fades (no smoothing, minimum
// step -1), a pose node as its B subtree (A read and dropped); -1 is no
// node. False (read error set, no node built) when the file ends inside a
// record, names an unknown kind code or nests deeper than
// animBLEND_READ_DEPTH.
inline constexpr int32_t animBLEND_READ_DEPTH = 64;
bool animReadBlendNode(animTREE_OWNER* owner, fioFILE& file, animNODE_REF& out);
