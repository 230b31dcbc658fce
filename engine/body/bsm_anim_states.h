// The sequence-playing body states: "anim" plays a sequence chosen from
// its description's "nameSeq" list and, at the end of each cycle, another
// one of the list; "action" plays one sequence through and is done when it
// is over or a ragdoll takes the body. "anim" is the base of every body
// state that plays sequences.
//
// Description keys: "nameSeq" (sequence names), "isResetAnim" (read; the
// reset of every layer on entry waits for the layers' reset command),
// "isKeepClamped" (keep requesting the sequence once
// done), "disableChangeOnCycleEnd", "playRate" (none: the rate is kept;
// one value; two: a rate drawn between them on each play; more are
// ignored); for "action" also "isForceStopChannelSeqOnExit" (true unless
// the section says otherwise: stop the sequence's layer on exit, unless the
// level is being unloaded) and "isAlwaysSkippable" (the state may be left
// at once).
//
// Events: "play_anim" and "action" (bfsmPLAY_SEQUENCE) play a sequence,
// synchronised to the other machines when asked and this machine owns the
// state's synchronisation; "play_anim__set_play_rate" (float) sets the
// body's animation speed, clamped to [1e-6, 2000000]; "sync__change_apply"
// plays a received bfsmANIM_SYNC. A record with an invalid sequence (-1)
// changes nothing.
//
// The layer queries: reached is the sequence playing on its layer, a cycle
// end the layer's restart mark (KeyQueryB), over its end (KeyQueryD).
//
// Entry resolves the names (when the character has its animation set) and
// plays the next of them. A state entered before the character has its
// set (a body's first state is entered as the body is built) makes that
// choice at the first update that finds the set, unless something was
// played in between.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_sync.h"

namespace ds {
class BIT_STREAM;
}

// The body's animation speed bounds.
inline constexpr float bfsmPLAY_RATE_MIN = 1e-6f;
inline constexpr float bfsmPLAY_RATE_MAX = 2000000.0f;

// Chooses the index of the next sequence of a list: one name always
// itself, two alternate, more step forward by a random 1..n-1, so that no
// sequence follows itself. The shared random generator draws.
struct bfsmRANDOM_CYCLE {
    int32_t highest = 0;
    int32_t current = 0;

    // n names; below 2 both are 0, else current is drawn.
    void Size(int32_t count);
    int32_t Next();
};

// The data of "play_anim" and "action".
struct bfsmPLAY_SEQUENCE {
    animSEQ_REF sequence;
    // Played together as a random choice group when not empty.
    dsVECTOR<animSEQ_REF> candidates;
    uint32_t flags = 0;
    bool synchronise = false;
};

// The playing-sequence query: a state that plays a sequence sets the byte
// to 1 while the character's main layer plays it (the asker sets it to 0).
struct bfsmPLAYING_QUERY {
    uint8_t playing = 0;
};

// The change record of the sequence states: the source in 8 bits, the
// sequence index in 16 (byte-swapped when the stream asks), each read back
// sign-extended (255 and 65535 are -1). Reading drops a sequence the
// owner's animation set does not hold.
class bfsmANIM_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    animSEQ_REF sequence;
};

// "action__scale_rooted_transform": the range the root travel of the
// current sequence is brought into (minimum, maximum) and the limits of the
// scale that does it (clamp low, clamp high).
struct bfsmROOT_SCALE {
    float minimum = 1.0f;
    float maximum = 2000000.0f;
    float clampLow = 0.25f;
    float clampHigh = 2000000.0f;
};

class bfsmANIM_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRID> nameSeq;
    // Shared by every state of the description.
    bfsmRANDOM_CYCLE cycle;
    bool isResetAnim = false;
    bool isKeepClamped = false;
    bool disableChangeOnCycleEnd = false;
    int32_t playRateCount = 0;
    float playRate[2] = {0.0f, 0.0f};
};

class bfsmACTION_DESC : public bfsmANIM_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    bool isForceStopChannelSeqOnExit = true;
    bool isAlwaysSkippable = false;
};

class bfsmANIM_STATE : public bfsmBODY_STATE {
public:
    void Update(float dt) override;
    void Enter() override;
    void Exit() override;
    // CanLeave: the sequence has been reached.
    bool IsFinished() override { return m_reached; }
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    void BindAnimations(const objBODY_SET& set) override;
    // After the body's animation has run this frame (the machine's
    // ApplyFrame).
    virtual void PostUpdate();
    void ApplyFrame() override { PostUpdate(); }

    // Plays a valid sequence: it becomes current, the play rate is drawn
    // from the description, and with synchronise the change goes to the
    // other machines while this one owns the state's synchronisation.
    void Play(const animSEQ_REF& sequence, uint32_t flags, bool synchronise);

    void OnPlay(bfsmPLAY_SEQUENCE* record);
    void OnSetPlayRate(float* rate);
    void OnChangeApply(fsmSYNC_RECORD* record);
    // The root-motion scale that brings the current sequence's root speed
    // (LINEAR_SPEED times the instance's mean scale) into the record's
    // range, within its clamps; nothing for a speed below 1e-6.
    void OnScaleRootedTransform(bfsmROOT_SCALE* record);

    const animSEQ_REF& GetSequence() const { return m_sequence; }
    const dsVECTOR<animSEQ_REF>& GetCandidates() const { return m_candidates; }
    const dsVECTOR<animSEQ_REF>& GetResolved() const { return m_resolved; }
    bool IsDone() const { return m_done; }
    bool IsReached() const { return m_reached; }
    float GetPlayRate() const { return m_playRate; }

protected:
    const bfsmANIM_DESC* Desc() const { return static_cast<const bfsmANIM_DESC*>(GetDescription()); }
    void Reset();
    // Plays the next of the resolved names (the description's cycle
    // chooser); none without names.
    void PlayNext();
    // The shared part of PostUpdate: reached, and the change at a cycle end.
    void CheckLayer();

    animSEQ_REF m_sequence;
    dsVECTOR<animSEQ_REF> m_candidates;
    bool m_done = true;
    bool m_reached = true;
    float m_startTime = 0.0f;
    uint32_t m_flags = 0;
    float m_playRate = 1.0f;
    dsVECTOR<animSEQ_REF> m_resolved;
    // Entered before the character had its animation set: the first update
    // that finds one resolves the names and plays the next of them.
    bool m_choicePending = false;
};

class bfsmACTION_STATE : public bfsmANIM_STATE {
public:
    void PostUpdate() override;
    void Exit() override;
    // Done, or always skippable.
    bool IsFinished() override;

private:
    const bfsmACTION_DESC* ActionDesc() const { return static_cast<const bfsmACTION_DESC*>(GetDescription()); }
};

// Enters the kinds "anim" and "action" in a registry.
void bfsmAddAnimKind(fsmSTATE_FACTORY& registry);
void bfsmAddActionKind(fsmSTATE_FACTORY& registry);
