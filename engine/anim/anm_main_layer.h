// The blend-tree layers: animTREE_LAYER, what every layer that plays a
// blend tree (anm_blend_tree.h) shares, and the two main kinds,
// animMAIN_LAYER ("MainMultiStitch") and animMAIN_LAYER_NO_TRAN
// ("MainMultiStitchNoTran"). The auxiliary kinds are anm_aux_layer.h,
// anm_noise_layers.h and anm_wcs_layers.h.
//
// Commands: the play commands (animCMD_PLAY: start kind 2 for CYCLE, 3
// for MANUAL, else 1, at its time; animCMD_EXT_PLAY the same at its rate;
// animCMD_FULL_PLAY the whole request) write the layer's request and the
// layer carries it out at once; a handle the set has no sequence for asks
// for none. A play of the sequence the tree heads to interrupts it: the
// sequence starts over at the command's time. Stop asks for none and holds the sequence where it is; pause,
// resume and set time act on the sequence the tree heads to when it is the
// command's. The kind without transitions copies its request into the
// transition record instead of resolving it, and its plays blend nothing:
// a new sequence replaces the root at once.
//
// Each pose pass walks the node set (animNODE_WALK with the pass's
// filter) and, for the kinds that use it, has the tree evaluate all the
// bones it took at once; then every bone's local matrix becomes a
// transform (translation and rotation), the kind's bone operation changes
// it (the main kinds: the tree's transform of the bone), and it is written
// back (or, when the next part reads its bones through the set pass's
// memo, left waiting there: PosesThroughMemo), with the visibility channel
// and the change marks of animNodeFinish (a bone it finishes leaves out
// its subtree). A bone whose index is animBLEND_BONES or more is left out
// (the set logs it once).
//
// What the layer plays (GetPlayRecord) is the sequence its tree heads to,
// while the request asks for one; the current record is the one it shows
// now (a fade's old side until the new one has any weight). The key
// queries answer for the sequence the tree heads to: KeyQuery whether the
// tree plays the key anywhere, B its flag 0x80, C held (ended, paused or
// past its end), D ended, KeyValueQuery whether it passed the marker of
// that number.
//
// Saved state (little-endian): the tree's root as node records
// (animWriteBlendNode), then the request: multi-mix key (32 bits), the
// auxiliary sequence (sub 16 bits, index 32 bits), start time, start kind
// (32 bits), effective blend time, play rate, the target (sub 16 bits,
// index 32 bits), transition mode and blend mode (8 bits each).
//
// Threads: as animLAYER_RUNTIME; the passes read the tree through raw
// pointers only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/anim/anm_blend_tree.h"
#include "engine/anim/anm_layer_runtime.h"

template <class COMPONENT>
class animMSG_MAP;

// What a layer's visit hands out: the layer's weight (auxiliary kinds:
// the fader's, unless it is off, with the active byte), the play state the
// root shows now, the requested sequence with the layer's set, and the
// tree's leaves with their weights (only the ones it heads to with
// targetsOnly).
class animLAYER_VISITOR : public animWEIGHT_VISITOR, public animNODE_VISITOR {
public:
    virtual void OnCurrent(const animSEQ_CURSOR*) {}
    virtual void OnRequested(const animHANDLE&, const animTREE_OWNER*) {}
    bool targetsOnly = false;
};

class animTREE_LAYER : public animLAYER_RUNTIME {
public:
    // Runs animInit (once), which registers the layers' command handlers.
    explicit animTREE_LAYER(animLAYER_KIND kind);

    void SetBodySet(objBODY_SET* set) override;

    // --- the set's part interface ----------------------------------------------
    void PosePassAll(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) override
    {
        Walk(animPASS_ALL, context, reference);
    }
    void PosePassSkeleton(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) override
    {
        Walk(animPASS_SECOND, context, reference);
    }
    void PosePassOnly(objINSTANCE*, animPASS_CONTEXT& context, const animPASS_CONTEXT& reference) override
    {
        Walk(animPASS_FIRST, context, reference);
    }
    // The tree's root and the first root.
    void ReportPass(animPASS_CONTEXT& context) const override;
    // The main kinds and the plain auxiliary kind.
    bool PosesThroughMemo() const override;
    // The bounds of the sequence the tree heads to.
    bool ComputeBounds(m3dBOX& box) const override;
    int32_t KeyQuery(const objBODY_KEY& key) const override { return HasSequence(key) ? 1 : 0; }
    int32_t KeyQueryB(const objBODY_KEY& key) const override { return TestSeqFlag80(key) ? 1 : 0; }
    int32_t KeyQueryC(const objBODY_KEY& key) const override { return IsSequenceHeld(key) ? 1 : 0; }
    int32_t KeyQueryD(const objBODY_KEY& key) const override { return IsSequenceEnded(key) ? 1 : 0; }
    int32_t KeyValueQuery(const objBODY_KEY& key, float marker) const override
    {
        return HasPassedMarker(key, int32_t(marker)) ? 1 : 0;
    }
    const objBODY_PLAY_RECORD* GetPlayRecord() const override;
    const objBODY_PLAY_RECORD* GetCurrentRecord() const override;
    void FillKey(objBODY_KEY& out) const override;
    bool TakesPlainPlay() const override;
    bool HasState() const override { return true; }
    // The tree's frame (objBODY_RESULT_DIRTY while it moves or blends).
    void UpdateStep(const objBODY_STEP& step, uint32_t& result) override;
    // The tree's command handlers; a request they wrote is carried out.
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result) override;
    void WriteState(fioFILE& file) const override;
    bool ReadState(fioFILE& file) override;
    // A controller whose nodes the set fills (an interrupt list's pair).
    animTRANSITION_CONTROLLER_REF CreateTransitionController(objINSTANCE*) override;

    // --- the layer interface ---------------------------------------------------
    // The kind's operation on one bone's transform; false when it leaves
    // the bone as it was. The main kinds: the tree's transform.
    virtual bool ApplyBone(const animBONE_CONTEXT& bone, m3dXFORM& transform) const;
    // ApplyBone of count bones at once, applied[i] its answer for bone i;
    // tree, when the pass evaluated it, the tree's transforms of the bones.
    // Asked instead of ApplyBone by the kinds that read the bone: their
    // bones keep their subtrees (their transforms never carry the default
    // mark), so a pass reads, applies and writes them each all at once.
    virtual void ApplyBones(const animBONE_CONTEXT* bones, const m3dXFORM* tree, m3dXFORM* transforms, uint8_t* applied,
                            int32_t count) const;
    // Whether ApplyBone reads the transform it is given (the bone's local
    // matrix); the main kinds replace it without reading it.
    virtual bool ReadsBone() const { return false; }
    // Whether ApplyBone asks for the tree's transform of every bone
    // (TreeBone): the pass then has the tree evaluate all its bones at once
    // before it applies them one by one.
    virtual bool UsesTreeBones() const { return true; }
    // The kind's step before a pass walks its bones; false stops the pass.
    virtual bool PrepareBones(const animPASS_CONTEXT&, const animPASS_CONTEXT&) const { return true; }
    virtual bool IsEnabled() const { return true; }
    virtual int32_t IsAuxiliary() const { return 0; }
    virtual void Visit(animLAYER_VISITOR& visitor) const;

    bool HasSequence(const animHANDLE& id) const;
    // The play state the root shows now / heads to; null without a root.
    const animSEQ_CURSOR* GetCurrentSeqState() const;
    const animSEQ_CURSOR* GetSeqState() const;
    animHANDLE GetRequestedSequence() const { return m_tree.request.record.sequence; }
    // The root's motion since the previous frame; false without a root.
    bool GetRootDelta(m3dV& translation, m3dQUAT& rotation) const;
    bool GetRootDeltaMatrix(m3dMATR& out) const;
    // Queries of the sequence the tree heads to, false when it is not id.
    bool HasPassedMarker(const animHANDLE& id, int32_t marker) const;
    bool TestSeqFlag80(const animHANDLE& id) const;
    bool IsSequenceHeld(const animHANDLE& id) const;
    bool IsSequenceEnded(const animHANDLE& id) const;
    bool IsPaused() const;
    void PinBone(const animSEQ_CURSOR& state, const animPINNED_BONE& pin);
    // A pose node over the modifier's bones, weight 1, without children.
    animNODE_REF CreatePoseNode(int32_t ownerValue, const animBONE_MODIFIER* modifier,
                                dsVECTOR<animPOSE_NODE::BONE> bones) const;

    animBLEND_TREE& Tree() { return m_tree; }
    const animBLEND_TREE& Tree() const { return m_tree; }

protected:
    // The tree's owner and depth limit follow the layer's set and setting,
    // the rest objects its instance's template.
    void Sync();
    // The handler list of the kind's commands.
    virtual animMSG_MAP<animBLEND_TREE>& TreeMap() const;
    // The tree's handlers, then the request they wrote carried out.
    void DispatchTree(const objBODY_SET_CHANGE& change, uint32_t& result);
    // The tree's transform of the bone (the one the pass evaluated, when it did).
    void TreeBone(const animBONE_CONTEXT& bone, m3dXFORM& out) const
    {
        if (bone.tree)
            out = *bone.tree;
        else
            m_tree.GetRoot()->EvalBone(bone, out);
    }
    void WriteTree(fioFILE& file) const;
    bool ReadTree(fioFILE& file);

    animBLEND_TREE m_tree;

private:
    struct PASS_BONE;
    struct PASS_BONES;
    void Walk(int32_t pass, animPASS_CONTEXT& context, const animPASS_CONTEXT& reference);
    // The bones the pass takes, in walk order: the node set walked with the
    // pass's filter, leaving out the subtrees animNodeEndsSubtree ends and
    // the bones past animBLEND_BONES (logged through the set).
    void CollectBones(int32_t pass, PASS_BONES& out) const;
    // Whether the list holds the bones this layer's walk would take: walked
    // in the same set pass (by the memo), for the same pass kind, instance,
    // node set and rest objects. NoteWalk records what a walk was made from.
    bool WalkedAlready(int32_t pass, const animPOSE_MEMO* memo, const PASS_BONES& list) const;
    void NoteWalk(int32_t pass, const animPOSE_MEMO* memo, PASS_BONES& list) const;
    // A reading kind's bones: all read (through the pass's memo), applied
    // (ApplyBones) and written.
    void ApplyRead(PASS_BONES& list, const m3dXFORM* tree, animPASS_CONTEXT& context) const;
    // Writes a bone's transform into its local matrix when it was applied
    // (the pass's memo told, or the matrix left waiting in it when the pass
    // defers matrices), else clears its flags; then animNodeFinish's answer.
    // Whether Write of the applied transform would build the bone's matrix
    // from its position and rotation alone, keeping the matrix's scale (and
    // the entry's translation not kept).
    static bool KeepsScaleOnly(const m3dOBJECT& object, const animBONE_CONTEXT& bone, const m3dXFORM& transform);
    // Builds the matrices of four such bones of the list (by index) at once,
    // as Write would, and tells the memo when the pass tells it.
    static void BuildFour(PASS_BONES& list, const size_t* waiting, const animPASS_CONTEXT& context);
    static bool Write(const PASS_BONE& entry, const animBONE_CONTEXT& bone, m3dXFORM& transform, bool applied,
                      const m3dV* scale, const animPASS_CONTEXT& context);
    // What Write builds, left waiting in the memo (the rest's translation
    // taken for a bone that keeps it).
    static void Defer(animPOSE_MEMO& memo, m3dOBJECT& object, const animBONE_CONTEXT& bone, const m3dXFORM& transform,
                      bool keepsEntryPos, const m3dV* scale);
    // Fetch into the cache ahead of the walk: the tables of entries, rest
    // objects and the instance's objects, and the objects and local
    // matrices of the entries after index.
    void FetchTables() const;
    void FetchAhead(int32_t index) const;
    const m3dOBJECT* RestObject(const m3dOBJECT& object) const;
    const objBODY_PLAY_RECORD* Record(const animSEQ_CURSOR* state, objBODY_PLAY_RECORD& record) const;

    // The template's objects by node index, for the instance they were made for.
    dsVECTOR<const m3dOBJECT*> m_rest;
    const objINSTANCE* m_restOf = nullptr;
    mutable objBODY_PLAY_RECORD m_record;
    mutable objBODY_PLAY_RECORD m_current;
};

class animMAIN_LAYER : public animTREE_LAYER {
public:
    animMAIN_LAYER();

protected:
    explicit animMAIN_LAYER(animLAYER_KIND kind) : animTREE_LAYER(kind) {}
};

class animMAIN_LAYER_NO_TRAN final : public animMAIN_LAYER {
public:
    animMAIN_LAYER_NO_TRAN();
    // The root's state, the tree; the requested sequence is not visited.
    void Visit(animLAYER_VISITOR& visitor) const override;

protected:
    animMSG_MAP<animBLEND_TREE>& TreeMap() const override;
};

// The start kind of a play command's playback type (animPLAYBACK_...):
// NONE animSTART_DEFAULT (cyclic as the sequence is), CYCLE cyclic, MANUAL
// held, CLAMP and any other value (the body states' restart, 5) once.
int32_t animPlaybackStartKind(int32_t playback);
// Fills the handler lists of the blend-tree layers' commands (the main
// kinds', the kind's without transitions); animInit calls it once.
void animRegisterTreeLayerHandlers();
