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
// the held hideout. Entry also takes the hideout point the body's hideout
// block holds (the landing of a jump) and zeroes the block's offset.
//
// Each update asks the state above it the shoot state and the aim target
// and plays from its table ("animation": groups the kinds, keys the weapon
// kinds): "move_left" or "move_right" with an "aux_chn" while moving;
// still and neither aiming nor shooting "idle" with an "aux_chn" in one
// request; still and aiming the full-turn "ZG_HO_360_SHOOT_BL" at the aim
// angle (mode 3) and, shooting while it plays, "bl_shoot" (mode 5 with the
// block's 0x200), else the table's ("COMMON", weapon) pose. A player's
// shot holds the aimed pose 0.9 to 1.2 s, an AI unit's not
// (bfsmWLN_HO_AIM_HOLD); a grenade never counts as a shot.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "game/cover/dro_wln_states.h"
#include "game/cover/dro_wln_states_data.h"

class hoINTERACTION;
struct hoHANDLE_LIST;
class fsmSYNC_RECORD;

class bfsmWLN_HO_DESC : public bfsmWLN_HO_PARAMS {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmWLN_HO_STATE : public bfsmBASE_ACTION_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    void BindAnimations(const objBODY_SET& set) override;

    void OnMoveLeft() { ChangeSide(1, true); }
    void OnMoveRight() { ChangeSide(2, true); }
    void OnStay() { ChangeSide(0, true); }
    void OnHideoutEnter(hoHANDLE_LIST* list);
    void OnSideApply(fsmSYNC_RECORD* record);

    // 0 still, 1 left, 2 right.
    uint32_t Side() const { return m_side.side; }
    // The held hideout; null for none.
    const hoINTERACTION* Held() const { return m_held.get(); }
    // The held hideout point (a jump's landing); null for none.
    const dsSHARED_PTR<hoMOVER>& HeldPoint() const { return m_heldPoint; }
    // Whether the character is an AI unit, for a record without a body;
    // with a body its owner decides.
    void SetAiUnit(bool on) { m_aiUnit = on ? 1 : 0; }
    float AimTimer() const { return m_hold.timer; }
    // The animation kind played last (the null id for the idle pair or
    // the table's pose).
    dsSTRID Kind() const { return m_kind; }

private:
    const bfsmWLN_HO_PARAMS* Params() const { return static_cast<const bfsmWLN_HO_PARAMS*>(GetDescription()); }
    void ChangeSide(uint32_t side, bool synchronise);
    bool AiUnit() const;

    bfsmWLN_HO_SIDE m_side;
    std::shared_ptr<hoINTERACTION> m_held;
    dsSHARED_PTR<hoMOVER> m_heldPoint;
    bfsmWLN_ANIMS m_anims;
    bfsmWLN_BODY m_body;
    bfsmWLN_HO_AIM_HOLD m_hold;
    animSEQ_REF m_shoot360{-1, -1};
    dsSTRID m_kind;
    int32_t m_aiUnit = -1;
};
