// The parts of an instance's animation set (objBODY_SET, anm_body_set.h):
// the key of a template animation, the part interface every animation
// layer implements, the per-frame event marks and the refresh change.
//
// A part that does not override an operation gets the default given here,
// so the plain objBODY_PART is the empty layer. Result bits of UpdateStep
// and ApplyChange: objBODY_RESULT_DIRTY (the instance's derived data must
// be refreshed), objBODY_RESULT_REFRESH (the part asks for a refresh
// change).
//
// Main thread, except ApplyChange, which runs under the instance's lock.
#pragma once

#include <cstdint>

#include "engine/anim/anm_blend_node.h"
#include "engine/anim/anm_body_key.h"
#include "engine/anim/anm_body_set_change.h"
#include "engine/anim/anm_layer_node.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class fioFILE;
class objINSTANCE;
struct m3dANIM_RANGE;
struct m3dBOX;

inline constexpr uint32_t objBODY_RESULT_DIRTY = 0x1;
inline constexpr uint32_t objBODY_RESULT_REFRESH = 0x2;

// What a part plays now: the animation, whether it is active, its play
// time, and the frames it moved between in the last update.
struct objBODY_PLAY_RECORD {
    objBODY_KEY key;
    bool active = false;
    float time = 0.0f;
    float fromFrame = 0.0f;
    float toFrame = 0.0f;
    bool looping = false;   // the animation wraps at its end
};

// One update of a part.
struct objBODY_STEP {
    float dt = 0.0f;
};

class objBODY_PART {
public:
    virtual ~objBODY_PART() = default;

    // The pose passes the set runs when the instance brings its pose up to
    // date (objBODY_SET::RunPartOperation): pose and skeleton, the
    // skeleton alone, the pose alone. Each gets the instance, this part's
    // pass context (a fresh one the part reported into) and the first
    // part's report as the reference.
    virtual void PosePassAll(objINSTANCE*, animPASS_CONTEXT&, const animPASS_CONTEXT&) {}
    virtual void PosePassSkeleton(objINSTANCE*, animPASS_CONTEXT&, const animPASS_CONTEXT&) {}
    virtual void PosePassOnly(objINSTANCE*, animPASS_CONTEXT&, const animPASS_CONTEXT&) {}
    // Reports what the part gives a pass into the context (left as it is
    // by default).
    virtual void ReportPass(animPASS_CONTEXT&) const {}
    // Whether the part's pose passes read and write its bones' local
    // matrices only through the pass's memo (anm_layer_node.h), so that
    // matrices the part before it left waiting there may wait on through
    // its pass; no by default.
    virtual bool PosesThroughMemo() const { return false; }

    // The animated bounds into box; false without them.
    virtual bool ComputeBounds(m3dBOX&) const { return false; }
    // A query for a key, answered by the part that plays it.
    virtual int32_t KeyQuery(const objBODY_KEY&) const { return 0; }
    // The current play record; null when the part plays nothing.
    virtual const objBODY_PLAY_RECORD* GetPlayRecord() const { return nullptr; }
    // The current record in the layer's second form (a blend's target, for
    // one); null by default.
    virtual const objBODY_PLAY_RECORD* GetCurrentRecord() const { return nullptr; }
    // Further queries and a command for a key the part plays, and a query
    // and a command with one value; the set forwards them to the part that
    // plays the key (objBODY_SET::GetPartIndexCached).
    virtual int32_t KeyQueryB(const objBODY_KEY&) const { return 0; }
    virtual int32_t KeyQueryC(const objBODY_KEY&) const { return 0; }
    virtual int32_t KeyQueryD(const objBODY_KEY&) const { return 0; }
    virtual int32_t KeyValueQuery(const objBODY_KEY&, float) const { return 0; }
    virtual void KeyValueCommand(const objBODY_KEY&, float) {}
    // Whether the part takes the plain play command for its animations
    // (else the extended play, which blends by the transition).
    virtual bool TakesPlainPlay() const { return false; }
    // Writes the key of what the part plays ({-1, -1} by default).
    virtual void FillKey(objBODY_KEY& out) const { out = {-1, -1}; }
    // Whether the part has state worth saving and visiting.
    virtual bool HasState() const { return false; }
    // The part's blend weight now: 1 unless the part fades (a runtime
    // layer answers its fader's weight).
    virtual float GetBlendWeight() const { return 1.0f; }
    // Advances by a step, or-ing result bits into out.
    virtual void UpdateStep(const objBODY_STEP&, uint32_t&) {}
    // Applies a change (runs under the instance's lock), or-ing result bits
    // into out.
    virtual void ApplyChange(const objBODY_SET_CHANGE&, uint32_t&) {}
    // The part's own state in a state file; ReadState answers false when
    // the bytes are not there or are not a state of the part.
    virtual void WriteState(fioFILE&) const {}
    virtual bool ReadState(fioFILE&) { return true; }
    // A controller for a transition between two of the part's animations
    // on the instance (objBODY_SET::CreateTransitionNodes fills in its
    // nodes); none by default.
    virtual animTRANSITION_CONTROLLER_REF CreateTransitionController(objINSTANCE*) { return {}; }
};

// The change that asks every part to refresh what it derives.
class objBODY_REFRESH_CHANGE final : public objBODY_SET_CHANGE {
public:
    objBODY_REFRESH_CHANGE() : objBODY_SET_CHANGE(objBODY_SET_ALL_PARTS) {}
    uint16_t GetKind() const override { return objBodySetChangeKind<objBODY_REFRESH_CHANGE>(); }
};

// Keyed marks an update keeps; marks past them are dropped.
inline constexpr int32_t objBODY_MAX_KEYED_MARKS = 31;
// Mark bits that stand for a range's events by index (bits 0-25); bits
// 26-31 are the layers' own marks.
inline constexpr int32_t objBODY_EVENT_BITS = 26;
// Mark bits also kept in the keyed list: 0-25, 27 and 30.
inline constexpr uint32_t objBODY_KEYED_MARK_BITS = 0x4BFFFFFF;

// The event marks of one update: per template animation a mask of raised
// bits, a list of keyed marks, and the sorted tag ids of the events raised.
class objBODY_EVENTS {
public:
    struct MARK {
        int32_t index;
        int16_t sub;
        uint8_t bit;
    };

    // Clears the marks and sizes the mask list to n animations.
    void Reset(int32_t animationCount);
    // Clears the masks and keyed list (when something was marked) and the tags.
    void Clear();
    // One more animation, with an empty mask.
    void AddAnimation() { m_masks.Push(0u); }
    // Adds a tag id unless present (sorted).
    void AddTag(dsSTRID id);
    // Marks bit b (0-31) for key: the animation's mask bit when sub is -1;
    // a keyed mark for the bits of objBODY_KEYED_MARK_BITS while there is
    // room; for bits 0-25 the tags of event b of range (when given).
    void Mark(const objBODY_KEY& key, int32_t bit, const m3dANIM_RANGE* range);

    // sub below 0: the bit in the mask of index; else whether the keyed
    // list holds {index, sub, bit}.
    bool IsRaised(const objBODY_KEY& key, int32_t bit) const;
    // sub below 0: whether the key's mask shares a bit with mask; else
    // whether the keyed list holds a mark of the key below bit 26.
    bool AnyRaised(const objBODY_KEY& key, uint32_t mask) const;
    const dsVECTOR<MARK>& GetKeyed() const { return m_keyed; }
    const dsVECTOR<dsSTRID>& GetTags() const { return m_tags; }
    bool HasTag(dsSTRID id) const;

private:
    bool m_dirty = false;
    dsVECTOR<uint32_t> m_masks;
    dsVECTOR<MARK> m_keyed;
    dsVECTOR<dsSTRID> m_tags;
};

// How a set makes one of its parts: the layer name, and the function that
// makes the part for the instance given its index in the set and the
// set's factory argument (the set owns what it returns; null makes none).
struct objBODY_PART_FACTORY {
    dsSTRID layer;
    objBODY_PART* (*create)(objINSTANCE* instance, int32_t partIndex, int32_t argument) = nullptr;
};
