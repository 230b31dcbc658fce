// The inner blend nodes (anm_blend_node.h has the base and the leaf).
//
// A two-input node (animMIX_NODE) holds child A and child B and the share
// w of B: bones are A and B blended by w, A is the old or lower side, B
// the target the node heads to. A fade (animFADE_NODE) raises w from 0 to
// 1 as its elapsed time reaches its blend time T, in eased steps while it
// runs (linearly without smoothing): rate r = 15 for T up to 0.099999, else T mapped from [0.1, 0.5]
// onto [10, 6] and clamped; each advance moves the elapsed time by
// min(remaining x r x dt, dt), at least the minimum step (0.005 unless the
// node was given one of 0 or more) and never past T. A paused fade grows
// by dt. Once the old side's share, (1 - w) times the weight the fade
// receives, is at most 0.01 the fade is finished and its parent puts B in
// its place. A synchronised fade (animSYNC_FADE_NODE) grows linearly and
// stretches both sides' advances so their cycles stay in phase. A pose
// node (animPOSE_NODE) lets a bone modifier change bones of B's pose, and
// repeats its last pose once interrupted. A multi-mix
// (animMULTI_MIX_NODE) mixes a list of sequences through a chain of link
// nodes by the weights SetWeights gives.
#pragma once

#include <cstdint>

#include "engine/anim/anm_blend_node.h"

// a[i] = a[i] blended to b[i] by t for the count transforms, as
// m3dXFORM::Blend gives each: the rotations of four at a time by one slerp
// in the lanes of a register (within 1e-6 of the scalar one), any that the
// series does not reach by the scalar slerp. The blends of runs of bones
// (two-input nodes, the auxiliary layer) take it.
void animBlendRun(m3dXFORM* a, const m3dXFORM* b, int32_t count, float t);

// A two-input node: B blended over A by the weight.
class animMIX_NODE : public animBLEND_NODE {
public:
    animMIX_NODE(int32_t ownerValue, animNODE_REF a, animNODE_REF b);

    uint16_t GetKindId() const override { return animBlendNodeKind<animMIX_NODE>(); }
    bool EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const override;
    void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const override;
    // A's bones, then B's, blended run by run.
    void EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const override;
    const m3dANIM_RANGE* GetAnimation() const override { return b ? b->GetAnimation() : nullptr; }
    const animSEQ_CURSOR* GetSeqState() const override { return b ? b->GetSeqState() : nullptr; }
    bool CollectSequences(dsVECTOR<animHANDLE>& list) const override { return b && b->CollectSequences(list); }
    // A answering 0 (a leaf): 1. A answering 1: A is replaced by its
    // replacement, 2. A answering 2: 2.
    int32_t GetCollapseState() override;
    // A's and B's motions composed (translations added, rotations
    // multiplied), unweighted.
    bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const override;
    bool GetRootDeltaMatrix(m3dMATR& out) const override { return b && b->GetRootDeltaMatrix(out); }
    void ApplyTransition(const animTRANSITION& record) override;
    void SetWeights(const float* weights, int32_t count) override;
    void SetFadeProgress(float) override {}
    void SetTime(const animHANDLE&, float) override {}
    const animSEQ_CURSOR* GetCurrentSeqState() const override;
    void Advance(float dt) override;
    // A replaced when it has finished for the weight it receives, then A's
    // and B's updates.
    void Update(uint32_t& flags) override;
    void SetPaused(bool paused, bool both) override;
    void OnInterrupted() override;
    float GetWeight() const override { return weight; }
    bool TestSeqFlags(uint32_t mask) const override { return b && b->TestSeqFlags(mask); }
    int32_t GetDepth() const override { return (a ? a->GetDepth() : 0) + 1; }
    // B (A is asked for its replacement first, which is dropped).
    void GetReplacement(animNODE_REF& out) const override;
    // The stream code, then (unless it is none) A, B and the weight.
    void Write(fioFILE& file) const override;
    void VisitWeighted(animNODE_VISITOR& visitor, float w) const override;
    void VisitTarget(animNODE_VISITOR& visitor, float w) const override;
    void PinBone(const animSEQ_CURSOR& state, const animPINNED_BONE& pin) override;
    void Reset() override;
    bool HasSequence(const animHANDLE& sequence) const override { return b && b->HasSequence(sequence); }

    int32_t ownerValue = 0;
    animNODE_REF a;
    animNODE_REF b;
    float weight = 0.0f;   // B's share
    bool running = true;
    float minStep = -1.0f;

protected:
    // The code a saved tree records the kind under: none for the mix and
    // link kinds, which are saved as no node.
    virtual int32_t StreamCode() const { return animBLEND_CODE_NONE; }
};

// The link kind inside multi-mix chains: a mix under its own kind id.
class animMIX_LINK_NODE final : public animMIX_NODE {
public:
    using animMIX_NODE::animMIX_NODE;
    uint16_t GetKindId() const override { return animBlendNodeKind<animMIX_LINK_NODE>(); }
};

// A cross-fade from A to B over the record's effective blend time.
class animFADE_NODE : public animMIX_NODE {
public:
    // Unless noSmoothing (a linear fade), the minimum step is the record's
    // and the elapsed time is advanced once by the record's initial
    // advance. Without a positive blend time the weight starts at 1.
    animFADE_NODE(int32_t ownerValue, animNODE_REF a, animNODE_REF b, const animTRANSITION& record, bool noSmoothing);
    // An empty fade (the stream reader fills it).
    animFADE_NODE() : animMIX_NODE(0, animNODE_REF(), animNODE_REF()) {}

    uint16_t GetKindId() const override { return animBlendNodeKind<animFADE_NODE>(); }
    void SetFadeProgress(float fraction) override;
    void SetTime(const animHANDLE& sequence, float time) override;
    void Advance(float dt) override;
    void Update(uint32_t& flags) override;
    bool IsFinished(float received) const override;
    // The mix record, the blend time and the elapsed time.
    void Write(fioFILE& file) const override;

    // w = elapsed / T clamped to [0, 1]; 1 without a positive T (the fade
    // is over at once, as the synchronised fade takes it).
    void UpdateWeight();
    // One eased step of dt (or dt itself while paused or without smoothing).
    void StepElapsed(float dt);

    bool noSmoothing = false;
    float blendTime = 0.0f;
    float elapsed = 0.0f;

protected:
    int32_t StreamCode() const override { return animBLEND_CODE_FADE; }
};

// A fade that keeps the two cycles in phase: at its start A runs at its own
// speed and B is stretched to A's cycle, at its end the other way round.
class animSYNC_FADE_NODE final : public animFADE_NODE {
public:
    using animFADE_NODE::animFADE_NODE;
    uint16_t GetKindId() const override { return animBlendNodeKind<animSYNC_FADE_NODE>(); }
    void Advance(float dt) override;

protected:
    int32_t StreamCode() const override { return animBLEND_CODE_SYNC_FADE; }
};

// What changes bones of a pose node: an outside object.
// A modifier reads the bone through its context and inOut: during a set's
// pose passes the instance's local matrices may still wait in the pass's
// memo (anm_layer_node.h).
class animBONE_MODIFIER {
public:
    virtual ~animBONE_MODIFIER() = default;
    // Changes bone's transform (context.below is child A) for the item the
    // node's bone list holds for it, at weight.
    virtual void Apply(const animBONE_CONTEXT& context, const void* item, float weight, m3dXFORM& inOut) const = 0;
    // Whether it changes the bone (context.below is child B; weight -1).
    virtual bool Affects(const animBONE_CONTEXT& context, float weight) const = 0;
};

// B's pose with bones changed by a modifier; interrupted, it keeps
// repeating the last pose it produced.
class animPOSE_NODE final : public animMIX_NODE {
public:
    struct BONE {
        int16_t bone;
        const void* item;
    };
    animPOSE_NODE(int32_t ownerValue, animNODE_REF a, animNODE_REF b, const animBONE_MODIFIER* modifier,
                  dsVECTOR<BONE> bones);

    uint16_t GetKindId() const override { return animBlendNodeKind<animPOSE_NODE>(); }
    void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const override;
    // EvalBone of each bone: the modifier changes bones one at a time.
    void EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const override
    {
        animBLEND_NODE::EvalBones(bones, count, out);
    }
    bool AffectsBone(const animBONE_CONTEXT& context) const override;
    // B's, then A's; true.
    bool CollectSequences(dsVECTOR<animHANDLE>& list) const override;
    bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const override;
    const animSEQ_CURSOR* GetCurrentSeqState() const override { return GetSeqState(); }
    void ApplyTransition(const animTRANSITION& record) override;
    void OnInterrupted() override;
    void VisitTarget(animNODE_VISITOR& visitor, float w) const override { VisitWeighted(visitor, w); }
    bool HasSequence(const animHANDLE& sequence) const override;

    bool IsFrozen() const { return m_frozen; }

protected:
    int32_t StreamCode() const override { return animBLEND_CODE_POSE; }

private:
    const animBONE_MODIFIER* m_modifier;
    dsVECTOR<BONE> m_bones;
    bool m_frozen = false;
    mutable dsVECTOR<m3dXFORM> m_cache;   // the last pose, by bone index
};

// One sequence of a multi-mix and its weight.
struct animMULTI_MIX_ENTRY {
    animHANDLE sequence;
    float weight = 0.0f;
};

// A weighted mix of a list of sequences: the leaf of the last entry is the
// chain's root, and for each earlier entry, from the second-to-last down
// to the first, a link with A = the chain so far and B = that entry's leaf
// becomes the root. Link 0's B is the second-to-last entry, the last
// link's the first. The main entry's leaf answers for the node.
class animMULTI_MIX_NODE final : public animBLEND_NODE {
public:
    // The leaves play cyclic from time 0 at rate 1.
    animMULTI_MIX_NODE(animTREE_OWNER* owner, const animMULTI_MIX_ENTRY* entries, int32_t count, int32_t mainIndex);

    uint16_t GetKindId() const override { return animBlendNodeKind<animMULTI_MIX_NODE>(); }
    bool EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const override;
    void EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const override;
    void EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const override;
    const m3dANIM_RANGE* GetAnimation() const override { return m_main ? m_main->GetAnimation() : nullptr; }
    const animSEQ_CURSOR* GetSeqState() const override { return m_main ? m_main->GetSeqState() : nullptr; }
    bool CollectSequences(dsVECTOR<animHANDLE>& list) const override;
    int32_t GetCollapseState() override { return 2; }
    bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const override;
    bool GetRootDeltaMatrix(m3dMATR& out) const override;
    void ApplyTransition(const animTRANSITION&) override {}
    // weights[0 .. count - 1], one per entry in entry order, each entry
    // getting weights[i] / their sum (none when the sum is not above 1e-6).
    void SetWeights(const float* weights, int32_t count) override;
    void SetFadeProgress(float) override {}
    void SetTime(const animHANDLE&, float) override {}
    const animSEQ_CURSOR* GetCurrentSeqState() const override { return GetSeqState(); }
    void Advance(float dt) override;
    void Update(uint32_t& flags) override;
    void SetPaused(bool paused, bool both) override;
    void OnInterrupted() override {}
    bool TestSeqFlags(uint32_t mask) const override { return m_main && m_main->TestSeqFlags(mask); }
    void Write(fioFILE& file) const override;
    void VisitWeighted(animNODE_VISITOR& visitor, float w) const override;
    void VisitTarget(animNODE_VISITOR& visitor, float w) const override;
    void Reset() override;

    const animNODE_REF& GetRoot() const { return m_root; }
    int32_t GetLinkCount() const { return m_links.Count(); }
    const animMIX_LINK_NODE* GetLink(int32_t i) const;

private:
    animTREE_OWNER* m_owner;
    animNODE_REF m_root;
    animNODE_REF m_main;
    dsVECTOR<animNODE_REF> m_links;
};
