// objBODY_SET: the animation set of a 3D instance.
//
// The set keeps the instance's animation layers as parts (objBODY_PART,
// anm_body_part.h) built from part factories, the template's animations
// as ranges over its sequences, and the event marks of the current
// update; it updates the parts each frame, hands them changes under the
// instance's lock, marks the instance dirty when they say so, and saves
// and restores their state.
//
// The state machines' sequence player (anm_body_player.cpp) plays the
// set's animations through its layers: a play command starts an animation
// on the layer that plays it (or the layer it names) from a start time,
// at a speed, up to an end; a set-time command moves it; Advance runs the
// set's update. Times of these commands are the animation's frames (an
// animation added by AddSequence spans its start and end times, one frame
// a second). Play mode anmPLAY_MANUAL leaves the time where commands put
// it; anmPLAY_NORMAL lets the updates move it up to the end, where it
// stays. An animation has reached its end once its time is at the end; it
// stays active on its layer until another play command replaces it there
// or Stop ends it.
//
// Each animation may carry flag entries (numbers the animation data marks
// it with); the ids of the animation events current now are the event
// marks' tags, sorted by id value (the interned text's address) without
// duplicates.
//
// A set belongs to the instance it was attached to (anmAttachBodySet) and
// is deleted when it is detached or replaced. It is the instance's animation
// side: the instance's level of detail tells it the squared viewing distance
// each frame (-1 while the instance is unseen or hidden).
//
// Main thread only, but for the pose passes (RunPartOperation), which may
// run on a job thread while nothing else touches the set.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_attached_part.h"
#include "engine/anim/anm_body_part.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_lod.h"

class objINSTANCE;
struct animNAMED_LAYER_DESC;
struct animPROC_ANIM;
struct animSEQ_PROPS;
struct animTRANSITION_SET;

// A set's cache record of a key: the index of the part that plays it,
// objBODY_NO_CACHED_PART while unknown.
inline constexpr uint8_t objBODY_NO_CACHED_PART = 255;
struct objBODY_KEY_CACHE {
    uint8_t partIndex = objBODY_NO_CACHED_PART;
};

// Play modes of a play command.
enum : int32_t {
    anmPLAY_MANUAL = 3,   // the time moves only by set-time commands
    anmPLAY_NORMAL = 4,   // the time moves with Advance
};

// The sequence player names the set's animations by their keys.
using anmSEQ_KEY = objBODY_KEY;

// {layer, sequence, play mode, start time (frames after the animation's
// start), end time (-1: the animation's end), speed}; layer -1 is the
// layer that plays the animation.
struct anmPLAY_COMMAND {
    int32_t layer = -1;
    anmSEQ_KEY sequence;
    int32_t flags = 0;
    int32_t mode = anmPLAY_NORMAL;
    float start = 0.0f;
    float end = -1.0f;
    float speed = 1.0f;
};

struct anmSET_TIME_COMMAND {
    anmSEQ_KEY sequence;
    float time = 0.0f;
};

class objBODY_SET : public objANIM_SIDE, public animTREE_OWNER {
public:
    // A set of the instance (null for a set without one: no template
    // animations, no dirty marks) with the transition tables its
    // transition queries ask (table 0; null: none; not owned).
    explicit objBODY_SET(objINSTANCE* instance = nullptr, const animTRANSITION_SET* transitions = nullptr);
    ~objBODY_SET() override;
    objBODY_SET(const objBODY_SET&) = delete;
    objBODY_SET& operator=(const objBODY_SET&) = delete;

    // The set's id: never 0, different for every set the program makes
    // (until 2^32 - 1 sets have been made), so a cache can tell whether a
    // set it knew was replaced.
    uint32_t GetId() const { return m_id; }
    // The instance the set animates; null for a set without one.
    objINSTANCE* GetInstance() const { return m_instance; }

    // --- parts (anm_body_parts.cpp) ---------------------------------------------
    // The instance's layers in order, each a part under a layer name; the
    // set owns its parts. The template's animations are the ranges of the
    // instance template's sequences, made when the parts are built.

    // Builds the ranges of the template's animations and then the parts:
    // with animations one part per factory (in list order; a factory that
    // makes none adds none), without them one empty part under
    // "MainLayer". Then the event marks are reset to the animation count.
    void InitFromFactories(const objBODY_PART_FACTORY* factories, int32_t count);
    // The extra argument the factories get (0 here).
    virtual int32_t GetFactoryArgument() const { return 0; }
    // The same from layer descriptions: with animations one part per
    // description (its runtime layer as layer i, under its name; a
    // description that makes none adds none), or, for an empty list, one
    // main layer "MainLayer" playing every animation; without animations
    // one empty part. Each animation plays on the part of its layer index.
    // Call it once the set is attached to its instance: the descriptions'
    // "AnimList" reaches the instance's set. The manager kinds
    // (anm_mng_kinds.h) merge their project's or bank's layers in first.
    virtual void InitFromLayers(const dsVECTOR<animNAMED_LAYER_DESC>& layers);
    // Deletes every part.
    void ClearParts() override;
    int32_t GetPartsCount() const { return m_parts.Count(); }
    objBODY_PART* GetPart(int32_t index) const;
    dsSTRID GetPartLayer(int32_t index) const;
    int32_t FindPartIndexByLayer(dsSTRID layer) const;
    objBODY_PART* FindPartByLayer(dsSTRID layer) const { return GetPart(FindPartIndexByLayer(layer)); }
    // Part indices the visiting walk leaves out; -1 adds nothing.
    void SkipPart(int16_t index);
    bool IsPartSkipped(int32_t index) const;

    // The template's animations.
    int32_t GetAnimationCount() const { return m_ranges.Count(); }
    bool HasAnimations() const { return GetAnimationCount() != 0; }
    // The range of key.index (the sub-id is not consulted); null outside
    // the animation table.
    const m3dANIM_RANGE* FindPart(const objBODY_KEY& key) const;
    m3dANIM_RANGE* GetRange(const objBODY_KEY& key) { return const_cast<m3dANIM_RANGE*>(FindPart(key)); }
    // The layer's default animation: its first in the animation table,
    // {-1, -1} when it has none.
    objBODY_KEY GetDefaultKey(int32_t partIndex) const;
    // The first animation of exactly that name, {-1, -1} when none (the
    // manager kinds also find "prefix|name" in other files).
    virtual objBODY_KEY FindKeyByName(const char* name) const;
    // Whether the animations are templates with parameters (the kinds over
    // projects and banks); false here.
    virtual bool IsTemplateBased() const { return false; }
    // Whether the set has animations to offer.
    virtual bool HasTemplates() const { return HasAnimations(); }
    // The template parameters of a key's animation; null here (the kinds
    // over projects and banks have them).
    virtual const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY&) const { return nullptr; }
    // The procedural-animation entry of that name in the set's project
    // (its aim limits and height); null when none or without a project.
    virtual const animPROC_ANIM* FindProcAnim(dsSTRID) const { return nullptr; }
    // Makes the animation of key.index play on that layer; false outside
    // the animation table.
    bool SetPartLayer(const objBODY_KEY& key, int32_t layer);

    // The play record of part index and the key and time it plays (when
    // the record exists, names an animation and is active; else {-1, -1}
    // and 0).
    const objBODY_PLAY_RECORD* GetPartPlayRecord(int32_t index) const;
    objBODY_KEY GetPartKey(int32_t index) const;
    float GetPartTime(int32_t index) const;

    // --- keys (anm_body_keys.cpp) --------------------------------------------
    // The cache record of a keyed animation; null here (no cache).
    virtual objBODY_KEY_CACHE* GetKeyCache(const objBODY_KEY&) const { return nullptr; }
    // The index of the part that plays key: the key's cache record when it
    // holds one, else the part index the range of key.index holds
    // (FindPart), cached back into the record; -1 when none, or when the
    // index names no part.
    int32_t GetPartIndexCached(const objBODY_KEY& key) const;
    // The queries and the command of the part that plays key; 0 (nothing)
    // when no part does. KeyQuery takes the part index when it is not
    // negative, else looks it up.
    int32_t KeyQuery(const objBODY_KEY& key, int32_t partIndex = -1) const;
    int32_t KeyQueryB(const objBODY_KEY& key) const;
    int32_t KeyQueryC(const objBODY_KEY& key) const;
    int32_t KeyQueryD(const objBODY_KEY& key) const;
    int32_t KeyValueQuery(const objBODY_KEY& key, float value) const;
    void KeyValueCommand(const objBODY_KEY& key, float value);
    // The key part index plays through its current record (GetCurrentRecord,
    // as GetPartKey does with the play record), and the key it fills in.
    objBODY_KEY GetPartKey2(int32_t index) const;
    objBODY_KEY GetPartKeyInto(int32_t index) const;
    // Calls visit(layer, part) for target -2 on every part with state not
    // in the skip list, in order; for a part index on that part alone;
    // for anything else on none.
    template <class VISIT>
    void VisitParts(VISIT visit, int32_t target) const
    {
        if (target == objBODY_SET_ALL_PARTS) {
            for (int32_t i = 0; i < m_parts.Count(); ++i)
                if (!IsPartSkipped(i) && m_parts[i].part->HasState())
                    visit(m_parts[i].layer, *m_parts[i].part);
        } else if (target >= 0 && target < m_parts.Count()) {
            visit(m_parts[target].layer, *m_parts[target].part);
        }
    }
    // The transition from one table key to another (both sub -1) in
    // transition table 0: true with out filled; false, out untouched, for a
    // keyed key or without transition tables.
    bool GetTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) const override;
    // Whether the current update raised event bit of key
    // (objBODY_EVENTS::IsRaised).
    bool IsEventRaised(const objBODY_KEY& key, int32_t bit) const { return m_marks.IsRaised(key, bit); }
    // Bit 30 the same way, a key with sub below 0 taken as {index, -1}
    // (index -2 when sub is not -1).
    bool IsEventRaised30(const objBODY_KEY& key) const;

    // One frame: clears the event marks; updates each part (part 0 by dt x
    // scale, the others by dt), or-ing their result bits into out, and
    // applies one refresh change to a part that asks for it. Then flag bit
    // 2 clears objBODY_RESULT_DIRTY of out, else flag bit 1 sets it; with
    // it set the instance is marked dirty with 0x1002.
    void Update(float dt, float scale, uint32_t flags, uint32_t& out);
    // Applies a change under the instance's lock: target -2 every part in
    // order but those in the skip list, a part index that part, anything
    // else none. With
    // objBODY_RESULT_DIRTY in the result the instance is marked dirty with
    // 0x1002.
    void Apply(const objBODY_SET_CHANGE& change);
    void ApplyToParts(const objBODY_SET_CHANGE& change, uint32_t& out);

    // Event marks of the current update.
    void MarkEvent(const objBODY_PLAY_RECORD& record, int32_t bit);
    // Marks event i of the record's animation for every event passed
    // between the record's two frames (events 0-25).
    void MarkRecordEvents(const objBODY_PLAY_RECORD& record);
    const objBODY_EVENTS& GetEventMarks() const { return m_marks; }

    // State file: a byte n, then n times a part index byte and that part's
    // state (the parts with state, in order; parts past index 255 are not
    // saved). Reading first applies a refresh change to every part and
    // ends by marking the instance dirty with 2; it stops with false at
    // missing bytes, a part index not below the part count (its state's
    // length is unknown, so nothing after it can be read) or a part that
    // fails its read.
    void WriteState(fioFILE& file) const;
    bool ReadState(fioFILE& file);

    // The instance's bounds take the first part's animated bounds.
    bool GetPoseBox(m3dBOX& box) const override;

    // --- the instance's animation side (anm_body_side.cpp) ------------------------
    // The template's animations are the side's parts.
    int32_t GetPartCount() const override { return GetAnimationCount(); }
    // The pose passes of the parts for a pose mode (objPOSE_...): nothing
    // without parts. The first part's report is the reference; with
    // objINST_LOD_ANIM_BLEND_OFF only the first part runs, else every part
    // in order, each with its own fresh report, marked animPASS_THINNED
    // under objINST_LOD_ANIM_THIN: PosePassSkeleton for objPOSE_SKELETON,
    // PosePassOnly for objPOSE_ONLY, PosePassAll otherwise.
    // A set hosting an attached part then runs the part's Notify and
    // Update (ApplyPose with flags 0).
    virtual void RunPartOperation(int32_t mode) { ApplyPose(mode, 0); }
    void UpdatePose(int32_t mode) override { RunPartOperation(mode); }

    // --- the attached part (anm_body_side.cpp) -----------------------------------
    // Whether the kind hosts a part (the body's animation part): the
    // project kinds PROPS_MNG and TRAN_CTRL_MNG, the bank kind and a set
    // made to host one (animPART_HOST_SET); not the plain set.
    virtual bool HostsAttachedPart() const { return false; }
    // Takes the part (null lets it go); false for a kind that hosts none.
    // A part taking the set ends a pause (PausePart): a paused part other
    // than it is told it is detached (OnDetach).
    bool SetAttachedPart(animATTACHED_PART* part);
    animATTACHED_PART* GetAttachedPart() const { return m_attached; }
    // The part that left the set at its pause; null when none is paused.
    animATTACHED_PART* GetPausedPart() const { return m_paused; }
    // The part is going: the set forgets it, attached or paused.
    void ForgetPart(const animATTACHED_PART* part);
    // The pose passes, then with an attached part its Notify unless flags
    // has 2 and its Update unless it has 4. A hosting set without a part
    // still poses: an entity of these kinds without a body stays animated.
    void ApplyPose(int32_t mode, uint32_t flags);
    // One update of the layers (Update with no flags) between the attached
    // part's PlayRequests and AfterEvaluation.
    void AdvanceLayers(float dt, float scale);
    // Pause and resume of the attached part. A part the pause takes off the
    // set is kept (not owned) and hears the resume, which lets it attach
    // again; the set tells it too when the set goes first (OnDetach).
    void PausePart();
    void ResumePart();
    // The character's ragdoll has taken the instance's bones over (the
    // body's ragdoll part has handed it the animation's motion): the
    // attached part hears of it (animATTACHED_PART::OnRagdollTakeOver).
    void OnRagdollTakeOver();
    // What the first part plays: its animation (-2 for a keyed one outside
    // the animation table), its time and whether it wraps; false when it
    // plays nothing.
    bool GetCurrentPart(int32_t& part, float& time, bool& loops) const override;
    // The keyed start: plays animation part on the part that plays it
    // from time, kept within the animation's length, wrapping or once;
    // false outside the animation table or without a part for it.
    bool SelectPart(int32_t part, float time, bool loops) override;

    // --- blend trees (anm_body_blend.cpp) ----------------------------------------
    // The set owns its layers' blend trees: the sequences are the
    // animation table's ranges (keys with sub -1), each at play rate 1, and
    // the loaded banks' (keyed: {index, the bank's registry index}, at the
    // bank's rates); a leaf's events are marked for its key; the bones are
    // the instance's objects by node index.
    m3dANIM_RANGE* GetSequence(const animHANDLE& handle) const override;
    float GetPlayRateBase(const animHANDLE& handle) const override;
    int32_t GetSequenceCount() const override { return GetAnimationCount(); }
    void OnSequenceEvent(const animHANDLE& handle, int32_t event) override;
    int32_t GetBoneCount() const override;
    const m3dOBJECT* GetBone(int32_t slot) const override;
    // The length of a sequence and whether it is a placeholder, from its
    // range (what animSeqLength gives for a record of it); its class is
    // the range's layer, its bounds the template sequence's box (when the
    // box is not empty or inverted).
    bool GetSequenceLength(const animHANDLE& handle, float& seconds, bool& isFake) const override;
    int32_t GetSequenceClass(const animHANDLE& handle) const override;
    bool GetSequenceBox(const animHANDLE& handle, m3dBOX& box) const override;
    // An interrupt list's pair: CreateTransitionNodes' two leaves in a mix
    // node (the first shown until the mix's weight is set).
    animNODE_REF BuildPair(const animHANDLE* ids, int32_t count, bool matchDuration) override;
    // Logs the first bone past the bone limit the set's layers meet.
    void OnBoneLimit(int32_t boneIndex) const override;

    // The nodes of a transition from keys[0] to keys[1] (later keys are not
    // used): the part that plays the second key's animation makes the
    // controller (CreateTransitionController), whose first node becomes a
    // leaf of the first key and whose second a leaf of the second, both
    // with the default transition. With matchDuration the second leaf is
    // stretched to last the first one's play time (its animation's
    // duration over its play rate). Null with fewer than two keys, when
    // the second key names no animation, no part plays it, or the part
    // makes no controller.
    animTRANSITION_CONTROLLER_REF CreateTransitionNodes(const objBODY_KEY* keys, int32_t count, bool matchDuration);

    // --- the sequence player (anm_body_player.cpp) ------------------------------
    // Adds an animation from start to end (frames at one a second) played
    // by the first layer (a main layer "MainLayer" is made for a set
    // without layers) and answers its key.
    anmSEQ_KEY AddSequence(const char* name, float start, float end);

    int32_t SequenceCount() const { return GetAnimationCount(); }
    // The name of animation i; "" outside the table.
    const char* SequenceName(int32_t index) const;
    // The animation of exactly that name (case-sensitive); invalid when absent.
    anmSEQ_KEY Find(const char* name) const { return FindKeyByName(name); }

    // Play command: an unknown animation or one without a layer plays
    // nothing; otherwise it replaces what its layer plays.
    void Play(const anmPLAY_COMMAND& command);
    // Set-time command on a playing animation (the time kept within its
    // start and its play end); nothing for one not playing.
    void SetTime(const anmSET_TIME_COMMAND& command);
    // One update of dt seconds (Update with scale 1 and no flags); an
    // animation that passes its play end is held there.
    void Advance(float dt);
    // Ends the animation on its layer: it is no longer active.
    void Stop(const anmSEQ_KEY& key);
    // Holds the animation still at a frame (kept within its play range):
    // played in manual mode first when it does not play.
    void HoldFrame(const anmSEQ_KEY& key, float frame);

    // Whether the animation plays and has reached its end.
    bool IsAtEnd(const anmSEQ_KEY& key) const;
    // Whether the animation plays on its layer.
    bool IsActive(const anmSEQ_KEY& key) const;
    // The time (frame) of a playing animation; -1 when it does not play.
    float GetTime(const anmSEQ_KEY& key) const;
    // The last play command applied (tests and reports).
    const anmPLAY_COMMAND& GetLastPlay() const { return m_lastPlay; }
    int32_t GetPlayCount() const { return m_playCount; }

    // Flag entries: whether the sequence has an entry of that value.
    void AddFlagEntry(const anmSEQ_KEY& key, int32_t value);
    bool HasFlagEntry(const anmSEQ_KEY& key, int32_t value) const;

    // The current animation events (the event marks' tags): added once
    // each, kept sorted.
    void AddEvent(dsSTRID id) { m_marks.AddTag(id); }
    const dsVECTOR<dsSTRID>& GetLockedList() const { return m_marks.GetTags(); }
    // Whether the id is among the current events (one search of the list).
    bool HasEvent(dsSTRID id) const { return m_marks.HasTag(id); }

    // The squared viewing distance the level of detail last gave; -1 while
    // the instance is unseen or hidden (and before the first frame).
    // It reaches the attached part too.
    void SetViewDistanceSq(float squaredDistance) override;
    float GetViewDistanceSq() const { return m_viewDistanceSq; }

protected:
    // Fills the animation table: the ranges of the instance template's
    // sequences; the manager kinds put their templates' sequences there.
    virtual void BuildRanges();
    dsVECTOR<m3dANIM_RANGE>& Ranges() { return m_ranges; }

private:
    // The play end of what a layer plays (playback time).
    struct PLAY_END {
        int32_t layer;
        anmSEQ_KEY key;
        float time;
    };
    // The layer's play record when it plays key.
    const objBODY_PLAY_RECORD* PlayingRecord(const anmSEQ_KEY& key, int32_t* layer = nullptr) const;
    float PlayEnd(int32_t layer, const anmSEQ_KEY& key) const;

    struct FLAG_ENTRY {
        anmSEQ_KEY key;
        int32_t value;
    };

    struct PART_ENTRY {
        dsSTRID layer;
        objBODY_PART* part;
    };
    void MarkDirty(uint32_t bits) const;
    // The parts' pose passes for the mode (RunPartOperation's description).
    void PosePasses(int32_t mode);

    uint32_t m_id;
    mutable std::atomic<bool> m_boneLimitLogged{false};
    objINSTANCE* m_instance = nullptr;
    const animTRANSITION_SET* m_transitions = nullptr;
    dsVECTOR<PART_ENTRY> m_parts;
    dsVECTOR<int16_t> m_skipList;   // sorted
    dsVECTOR<m3dANIM_RANGE> m_ranges;
    objBODY_EVENTS m_marks;

    dsVECTOR<PLAY_END> m_playEnds;
    dsVECTOR<FLAG_ENTRY> m_flagEntries;
    anmPLAY_COMMAND m_lastPlay;
    int32_t m_playCount = 0;
    float m_viewDistanceSq = -1.0f;
    animATTACHED_PART* m_attached = nullptr;
    animATTACHED_PART* m_paused = nullptr;
    std::vector<int32_t> m_playedLayers;   // AdvanceLayers' list of the frame
};

// The animation set of an instance; null when it has none.
objBODY_SET* anmGetBodySet(const objINSTANCE* instance);
// Gives the instance the set (null detaches); a previous set is deleted.
// The set becomes the instance's animation side (objINSTANCE::SetAnimSide).
// A set goes with its instance: the instance's destructor deletes it.
void anmAttachBodySet(objINSTANCE* instance, objBODY_SET* set);
// The set of id `setId` (objBODY_SET::GetId) on whichever instance holds
// it; null when none does.
objBODY_SET* anmFindBodySet(uint32_t setId);
// Detaches and deletes the set of id `setId` (objBODY_SET::GetId) from
// whichever instance holds it; nothing when none does (its instance is gone,
// or another set took its place). Safe with the id of a deleted set: ids
// are never reused.
void anmDetachBodySet(uint32_t setId);
