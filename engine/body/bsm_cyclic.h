// The cyclic action state "action_cyclic": loops one sequence, chosen from
// its "nameSeq" list on entry, for as long as it is told to cycle, and may
// be left at the end of the first cycle after cycling was switched off.
//
// Description keys: "nameSeq" (sequence names; the cycle chooser of the
// anim state picks one on each entry), "nameEventCycleOn" and
// "nameEventCycleOff" (event ids that switch cycling on and off; with both
// equal the event switches it on). Entry switches cycling on. Without a
// resolved sequence the state plays nothing and may be left at once.
//
// Each frame the sequence is requested from the start of its template
// blend (time -1); after the frame's animation, while cycling is off, the
// layer's end-of-cycle mark (KeyQueryB) finishes the state, which stays
// finished until cycling is switched on again.
//
// Main thread only.
#pragma once

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_state_base.h"

class bfsmACTION_CYCLIC_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRID> nameSeq;
    // Shared by every state of the description.
    bfsmRANDOM_CYCLE cycle;
    dsSTRID nameEventCycleOn;
    dsSTRID nameEventCycleOff;
};

class bfsmACTION_CYCLIC_STATE : public bfsmBODY_STATE {
public:
    bfsmACTION_CYCLIC_STATE() { UseEventHook(); }
    void Update(float dt) override;
    void ApplyFrame() override;
    void Enter() override;
    // True without a sequence, else once finished.
    bool IsFinished() override { return !m_sequence.IsValid() || m_finished; }
    void BindAnimations(const objBODY_SET& set) override;

    bool IsCycling() const { return m_cycling; }
    const animSEQ_REF& GetSequence() const { return m_sequence; }

protected:
    // The body state's handlers, then the description's two switches.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const bfsmACTION_CYCLIC_DESC* Desc() const { return static_cast<const bfsmACTION_CYCLIC_DESC*>(GetDescription()); }

    bool m_cycling = true;
    bool m_finished = false;
    animSEQ_REF m_sequence;
    dsVECTOR<animSEQ_REF> m_resolved;
};

void bfsmAddActionCyclicKind(fsmSTATE_FACTORY& registry);
