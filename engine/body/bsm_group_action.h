// The group action state "group_action": a list of alternative actions
// ("states", each under the event id that selects it), one of which plays
// at a time. An action is a sequence chosen among its variants, with its
// own play-rate range, property sets, end properties, animation-event rule
// and skipping rule. Raising a property sets its flag in the machine's
// pending flags (bfsmBODY_STATE::RaiseProperty).
//
// Description keys: "states" (below), "flagEnd" (properties raised when
// the state is left), "isStartOnActivate" (entry starts a random action),
// "isKeepClamped" (an ended action stays current while the body flag
// bfsmBODY_GRP_ACTION_CLAMPED is set), "offSync" (changes stay on this
// machine). An action: "nameSeq" (the variants), "af" (an animation event
// number, or "any", the default), "properties" (raised once the event is
// reached), "propWhenActive" (each frame while current),
// "propAnimPlaying" (each frame while its sequence plays), "flagEnd" (one
// property: at the sequence's end mark, and on leaving during the
// action), "flagEndSeq" (one property, at the end mark), "isOnAf" (the
// properties once, in the frame the event comes), "isPose" (always the
// first variant, held as a pose), "isAlwaysSkippable", "isEnable2Change"
// (another action may be chosen while it plays), "isNeedSyncTime" (starts
// in step with the main layer's sequence; its properties are raised while
// it plays), "rangePlayRate" (one rate, or two to draw between).
//
// An event naming an action chooses it (SetAction, after the body state's
// handlers) when none is current or the current one has
// "isEnable2Change"; "sync__change_apply" applies a received change;
// "anim_manual__set_on", "..._set_off" and "anim_manual__set_fraction"
// (0..1 onto the sequence's length) drive a manual position.
//
// A non-looping action (its template's CYCLING is NON_CYCLIC; every
// sequence of a set without templates) ends with its sequence: on the main
// layer it clears itself, on another layer it stays finished until the
// layer stops playing it. While such an action is current the state may be
// left only when the action is always skippable.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_sync.h"

class fsmSTATE_FACTORY;

// "af" "any".
inline constexpr int32_t bfsmGROUP_ANY_EVENT = -1;

struct bfsmGROUP_ACTION_ENTRY {
    dsSTRID eventId;
    dsVECTOR<dsSTRID> nameSeq;
    int32_t af = bfsmGROUP_ANY_EVENT;
    STRID_FLAGS properties;
    STRID_FLAGS propWhenActive;
    STRID_FLAGS propAnimPlaying;
    fsmNAME_ID flagEnd;
    fsmNAME_ID flagEndSeq;
    bool isOnAf = false;
    bool isPose = false;
    bool isAlwaysSkippable = false;
    bool isEnable2Change = false;
    bool isNeedSyncTime = false;
    int32_t playRateCount = 0;
    float rangePlayRate[2] = {1.0f, 1.0f};
};

class bfsmGROUP_ACTION_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
    // The entry of the event id; -1 when none.
    int32_t FindEntry(dsSTRID eventId) const;

    dsVECTOR<bfsmGROUP_ACTION_ENTRY> states;
    STRID_FLAGS flagEnd;
    bool isStartOnActivate = false;
    bool isKeepClamped = false;
    bool offSync = false;
};

// The change record of "group_action": the action's index (8 bits, 255 for
// none), a hash of the description's state name (32), the variant and the
// entry's variant count (8 each). Reading drops a record of another
// description, an action outside the list and a variant the action does not
// have.
class bfsmGROUP_ACTION_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int32_t index = -1;
    uint32_t descId = 0;
    int32_t variant = -1;
    int32_t variantCount = 0;
};

class bfsmGROUP_ACTION_STATE : public bfsmBODY_STATE {
public:
    bfsmGROUP_ACTION_STATE() { UseEventHook(); }
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    void ApplyFrame() override;
    bool IsFinished() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;

    // Chooses action `index` (-1: none) with variant `variant` (-1: the
    // entry's next); see the header.
    void SetAction(int32_t index, int32_t variant);

    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnManualOn() { m_manual = true; }
    void OnManualOff() { m_manual = false; }
    void OnSetFraction(float* fraction);

    int32_t GetAction() const { return m_action; }
    int32_t GetVariant() const { return m_variant; }
    const animSEQ_REF& GetSequence() const { return m_sequence; }
    float GetPlayRate() const { return m_playRate; }
    bool IsActionFinished() const { return m_finished; }
    // The resolved variants of entry i (empty before the first entry).
    int32_t VariantCount(int32_t entry) const;
    // The hash of the description's state name the change records carry.
    uint32_t DescriptionId() const;

protected:
    // The body state's handlers, then an event that names an action.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const bfsmGROUP_ACTION_DESC* Desc() const { return static_cast<const bfsmGROUP_ACTION_DESC*>(GetDescription()); }
    void ClearAction();
    void Resolve(const objBODY_SET& set);

    int32_t m_action = -1;
    animSEQ_REF m_sequence;
    int32_t m_variant = -1;
    bool m_afReached = false;
    bool m_finished = false;
    bool m_canEnd = false;
    bool m_alwaysSkippable = false;
    bool m_manual = false;
    float m_position = 0.0f;
    float m_playRate = 1.0f;
    bool m_resolved = false;
    dsVECTOR<dsVECTOR<animSEQ_REF>> m_variants;
    dsVECTOR<bfsmRANDOM_CYCLE> m_cycles;
};

void bfsmAddGroupActionKind(fsmSTATE_FACTORY& registry);
