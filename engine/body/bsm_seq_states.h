// The sequence states: four body states that drive the character's
// animation set with more than one plain sequence.
//
// "group_seq_aimed" (bfsmGROUP_SEQ_AIMED_STATE, an action) plays, on entry,
// the first sequence of the first "seqMap" entry whose direction range
// holds the angle from the body's forward axis to its look direction about
// its up axis (degrees). Entries: "nameSeq" (names; those the set lacks are
// dropped) and "bounds" (exactly two values, either order; "-inf", "inf");
// an entry with another count is not added. The map is resolved on the
// first entry into the state.
//
// "multiseq" (bfsmMULTISEQ_STATE, over the type "base": its keys, events
// and duties first) plays the sequences of "listSeq" (each a
// section: "nameSeq", "weight", default 1) as one multi-mix of the layer
// that plays the entry "headSeqIdx" (default 0), its main sequence; the
// mix is made on the first entry (again when the set was replaced) and
// played on each entry and each update. "anim_multiseq__update"
// (dsVECTOR<float>) gives it new weights. With
// "isSkippableAfterAnimEvent" the state may be left only once the set has
// reported the animation event "skip_multiseq" during the stay; without, at
// any time. Destroying the state removes its multi-mix.
//
// "anim_manual" (bfsmANIM_MANUAL_STATE, an anim state) requests its
// sequence every frame at rate 1: in manual mode ("anim_manual__set_on" /
// "..._set_off") at the manual position in play mode 3, else from the
// template's blend (time -1). "anim_manual__set_fraction" (float, kept in
// 0..1; not a number: 0) maps 0..1 onto the sequence's start..end (its
// length) as the manual position.
//
// "tran_mng" (bfsmTRAN_MNG_STATE) adds, while active, a transition rule
// (bfsmTRAN_RULE) to a set of the kind TRAN_CTRL_MNG: a transition asked
// into "nameSeqTarget" while the main layer's sequence has played at most
// half of its length becomes kind 5 with no delay, and from "nameSeq1"
// goes to "nameSeq2" instead and from "nameSeq2" to "nameSeq1". Other sets
// get no rule.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anm_mng_kinds.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_base_state.h"
#include "engine/ds/ds_shared_ptr.h"

class fsmSTATE_FACTORY;

// --- "group_seq_aimed" ---------------------------------------------------------------------

class bfsmGROUP_SEQ_AIMED_DESC : public bfsmACTION_DESC {
public:
    struct ENTRY {
        dsVECTOR<dsSTRID> names;
        float low = 0.0f;
        float high = 0.0f;
    };

    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<ENTRY> seqMap;
};

class bfsmGROUP_SEQ_AIMED_STATE : public bfsmACTION_STATE {
public:
    struct RESOLVED {
        dsVECTOR<animSEQ_REF> sequences;
        float low = 0.0f;
        float high = 0.0f;
    };

    void Enter() override;
    const dsVECTOR<RESOLVED>& GetMap() const { return m_map; }

private:
    dsVECTOR<RESOLVED> m_map;
    bool m_mapResolved = false;
};

// --- "multiseq" --------------------------------------------------------------------------------

class bfsmMULTISEQ_DESC : public bfsmBASE_DESC {
public:
    struct ENTRY {
        dsSTRID name;
        float weight = 1.0f;
    };

    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    int32_t headSeqIdx = 0;
    bool isSkippableAfterAnimEvent = false;
    dsVECTOR<ENTRY> listSeq;
};

class bfsmMULTISEQ_STATE : public bfsmBASE_STATE {
public:
    ~bfsmMULTISEQ_STATE() override;
    void Enter() override;
    void Update(float dt) override;
    bool IsFinished() override;

    void OnWeights(dsVECTOR<float>* weights);

    // The multi-mix's key on its layer; -1 while there is none.
    int32_t GetMixKey() const { return m_mixKey; }
    int32_t GetLayer() const { return m_layer; }
    bool IsSkippable() const { return m_skippable; }

private:
    const bfsmMULTISEQ_DESC* Desc() const { return static_cast<const bfsmMULTISEQ_DESC*>(GetDescription()); }
    // The set the multi-mix was made on while it is still the state's.
    objBODY_SET* MixSet() const;
    void CreateMix(objBODY_SET& set);

    uint32_t m_setId = 0;
    int32_t m_layer = -1;
    int32_t m_mixKey = -1;
    bool m_skippable = false;
};

// --- "anim_manual" -----------------------------------------------------------------------------

class bfsmANIM_MANUAL_DESC : public bfsmANIM_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmANIM_MANUAL_STATE : public bfsmANIM_STATE {
public:
    void Update(float dt) override;

    void OnSetOn() { m_manual = true; }
    void OnSetOff() { m_manual = false; }
    void OnSetFraction(float* fraction);

    bool IsManual() const { return m_manual; }
    float GetPosition() const { return m_position; }

private:
    bool m_manual = false;
    float m_position = 0.0f;
};

// --- "tran_mng" --------------------------------------------------------------------------------

// The transition rule of "tran_mng", asked by the set it was added to (and
// only by it: it keeps that set without owning it).
class bfsmTRAN_RULE final : public animTRAN_CONTROLLER {
public:
    bfsmTRAN_RULE(const objBODY_SET* set, const animSEQ_REF& first, const animSEQ_REF& second,
                  const animSEQ_REF& target)
        : m_set(set), m_first(first), m_second(second), m_target(target)
    {
    }
    bool FindTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out) override;

private:
    const objBODY_SET* m_set;
    animSEQ_REF m_first;
    animSEQ_REF m_second;
    animSEQ_REF m_target;
};

class bfsmTRAN_MNG_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsSTRID nameSeq1;
    dsSTRID nameSeq2;
    dsSTRID nameSeqTarget;
};

class bfsmTRAN_MNG_STATE : public bfsmBODY_STATE {
public:
    ~bfsmTRAN_MNG_STATE() override;
    void Enter() override;
    void Exit() override;

    const animTRAN_CONTROLLER_PTR& GetRule() const { return m_rule; }

private:
    // The set the rule belongs to while it is still the state's.
    animTRAN_CTRL_MNG* RuleSet() const;

    animTRAN_CONTROLLER_PTR m_rule;
    uint32_t m_setId = 0;
};

void bfsmAddGroupSeqAimedKind(fsmSTATE_FACTORY& registry);
void bfsmAddMultiseqKind(fsmSTATE_FACTORY& registry);
void bfsmAddAnimManualKind(fsmSTATE_FACTORY& registry);
void bfsmAddTranMngKind(fsmSTATE_FACTORY& registry);
