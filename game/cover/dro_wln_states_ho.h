// The state "wln_ho": a character in zero gravity holding a weightless
// hideout.
//
// Entry zeroes the side and takes the body's shared cover when it reports
// itself valid (the held hideout). "hideout__enter" (data: hoHANDLE_LIST)
// holds the list's first user's cover when it is valid; an invalid one or
// an empty list keeps what is held. "move__move_left", "move__move_right"
// and "move__stay" set the side (1, 2, 0; bfsmWLN_HO_SIDE): a change made
// on the machine that runs the synchronisation raises a bfsmWLN_HO_SYNC
// with it, a repeated side nothing. A received bfsmWLN_HO_SYNC sets the
// side without raising it again; one above 2 is refused. Leaving drops
// the held hideout.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "game/cover/dro_wln_states.h"

class hoINTERACTION;
struct hoHANDLE_LIST;
class fsmSYNC_RECORD;

class bfsmWLN_HO_DESC : public bfsmWLN_HO_PARAMS {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmWLN_HO_STATE : public bfsmACTION_STATE {
public:
    void Enter() override;
    void Exit() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;

    void OnMoveLeft() { ChangeSide(1, true); }
    void OnMoveRight() { ChangeSide(2, true); }
    void OnStay() { ChangeSide(0, true); }
    void OnHideoutEnter(hoHANDLE_LIST* list);
    void OnSideApply(fsmSYNC_RECORD* record);

    // 0 still, 1 left, 2 right.
    uint32_t Side() const { return m_side.side; }
    // The held hideout; null for none.
    const hoINTERACTION* Held() const { return m_held.get(); }

private:
    void ChangeSide(uint32_t side, bool synchronise);

    bfsmWLN_HO_SIDE m_side;
    std::shared_ptr<hoINTERACTION> m_held;
};
