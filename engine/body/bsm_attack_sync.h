// The body state "attack_sync": keeps the character's armed jump attack (the
// body flag bfsmBODY_JUMP_ATTACK) in step between the machine that owns the
// character and its mirrors.
//
// "hideout__jump_attack" sets the flag, "hideout__cancel_jump_attack"
// clears it; each, when it changed the flag and this machine owns the
// state's synchronisation, raises a change record (bfsmJUMP_ATTACK_SYNC,
// one bit: the flag) with "sync__change_activate" on the parent. Arming an
// armed attack or cancelling one that is not armed sends nothing.
// "sync__change_apply" (data: the record) sets the flag from it and sends
// nothing. The description has no keys of its own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "engine/fsm/fsm_sync.h"

class fsmSTATE_FACTORY;

// The change record: the armed flag, 0 or 1, written as one bit.
class bfsmJUMP_ATTACK_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    // Clears the flag, then reads it; false (flag 0) past the stream's end.
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    uint8_t armed = 0;
};

class bfsmATTACK_SYNC_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmATTACK_SYNC_STATE : public bfsmBODY_STATE {
public:
    // A new record with the flag clear.
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;

    // The handlers.
    void SetJumpAttack();
    void ClearJumpAttack();
    void OnChangeApply(bfsmJUMP_ATTACK_SYNC* record);

private:
    // The flag's change goes to the other machines, when this one owns it.
    void NotifyJumpAttack();
};

void bfsmAddAttackSyncKind(fsmSTATE_FACTORY& registry);
