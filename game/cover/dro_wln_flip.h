// The flips round a weightless hideout: "wln_flip" (bfsmWLN_FLIP_STATE)
// plays one of five fixed animations chosen by the change kind of
// "hideout__change" (m3dHANDLE_LIST; bfsmWlnFlipAnimation: 0-4, another
// kind nothing), made the state's sequence and sent to the other machines;
// the five are found by name in the first character's animation set that
// asks and serve every character of the run.
//
// "flip_hld" (bfsmFLIP_HLD_STATE) holds the character at the new hideout
// point of each "hideout__change" (its first target, held through a
// bfsmWLN_POINT_ITRC that becomes the body's current interaction). It
// never builds a hold from its own start point: entered without a change
// it holds no place. With authority each change goes to the other
// machines as a one-point bfsmWLN_SYNC, which a peer applies in place of
// the place holder's own record; a point that did not resolve there
// changes nothing.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_states_data.h"

struct m3dHANDLE_LIST;

class bfsmWLN_FLIP_STATE : public bfsmANIM_STATE {
public:
    void OnHideoutChange(m3dHANDLE_LIST* list);
};

// The flip animation of the kind in the set, found once for the program
// (the first set asked decides); none for a kind outside 0-4.
animSEQ_REF bfsmWlnFlipHandle(int32_t changeKind, const objBODY_SET* set);
// Forgets the handles found (a tool's or a test's new run).
void bfsmWlnResetFlipHandles();

class bfsmFLIP_HLD_STATE : public bfsmPLACE_HLD_STATE {
public:
    void Enter() override;
    // Nothing: the hold only ever comes from a hideout change.
    void CreateInteraction() override {}
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;

    void OnHideoutChange(m3dHANDLE_LIST* list);
    void OnChangeApply(fsmSYNC_RECORD* record);

    // The edge point of the last change; null for none.
    const dsSHARED_PTR<hoMOVER>& Target() const { return m_target; }

private:
    void HoldAt(const dsSHARED_PTR<hoMOVER>& point);

    dsSHARED_PTR<hoMOVER> m_target;
    bfsmWLN_BODY m_body;
};
