/*
 * Carries one bit, bfsmBODY_JUMP_ATTACK in the body's flag word, between machines. The two hideout
 * events change the bit through SetJumpAttack and ClearJumpAttack, and a real change goes on to
 * NotifyJumpAttack, which packs the new value into a record when SendsSync allows it. On the
 * receiving side OnChangeApply writes the record's value straight into the same flag word. The
 * flag word is the only memory of the attack; the state keeps no copy of its own.
 */
#include "engine/body/bsm_attack_sync.h"

#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"

namespace {

fsmEVENT_MAP* gAttackSyncMap = nullptr;

fsmSTATE* NewState() { return new bfsmATTACK_SYNC_STATE(); }
fsmSTATE_DESC* NewDesc() { return new bfsmATTACK_SYNC_DESC(); }
// Empty because bfsmATTACK_SYNC_DESC adds no fields; a field added there has to be copied here.
void CopyDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

}   // namespace

void bfsmJUMP_ATTACK_SYNC::Write(ds::BIT_STREAM& stream) const { stream.Write(armed & 1u, 1); }

bool bfsmJUMP_ATTACK_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    // Cleared before the read, so a reused record whose read fails ends with 0 and not with its
    // earlier value.
    armed = 0;
    uint32_t bit = 0;
    if (!stream.Read(bit, 1))
        return false;
    armed = static_cast<uint8_t>(bit & 1u);
    return true;
}

const fsmEVENT_MAP* bfsmATTACK_SYNC_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gAttackSyncMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmATTACK_SYNC_STATE;
        map.AddEventHandler(bsmGetHideoutCancelJumpAttackEventId(), fsmBindEvent<S, &S::ClearJumpAttack>());
        map.AddEventHandler(bsmGetHideoutJumpAttackEventId(), fsmBindEvent<S, &S::SetJumpAttack>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
    });
}

std::unique_ptr<fsmSYNC_RECORD> bfsmATTACK_SYNC_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmJUMP_ATTACK_SYNC>();
}

void bfsmATTACK_SYNC_STATE::SetJumpAttack()
{
    bfsmBODY_DATA* data = Data();
    // An armed attack leaves here, so a repeated event raises no second record.
    if (!data || (data->states.flags & bfsmBODY_JUMP_ATTACK) != 0)
        return;
    data->states.flags |= bfsmBODY_JUMP_ATTACK;
    NotifyJumpAttack();
}

void bfsmATTACK_SYNC_STATE::ClearJumpAttack()
{
    bfsmBODY_DATA* data = Data();
    if (!data || (data->states.flags & bfsmBODY_JUMP_ATTACK) == 0)
        return;
    data->states.flags &= ~uint32_t(bfsmBODY_JUMP_ATTACK);
    NotifyJumpAttack();
}

void bfsmATTACK_SYNC_STATE::OnChangeApply(bfsmJUMP_ATTACK_SYNC* record)
{
    // Writes the flag directly and not through SetJumpAttack or ClearJumpAttack, which would call
    // NotifyJumpAttack and could send the received change out again.
    bfsmBODY_DATA* data = Data();
    if (!record || !data)
        return;
    if (record->armed != 0)
        data->states.flags |= bfsmBODY_JUMP_ATTACK;
    else
        data->states.flags &= ~uint32_t(bfsmBODY_JUMP_ATTACK);
}

void bfsmATTACK_SYNC_STATE::NotifyJumpAttack()
{
    if (!SendsSync())
        return;
    auto record = std::make_unique<bfsmJUMP_ATTACK_SYNC>();
    // Data() is used unchecked because both callers have tested it. They also change the flag
    // before calling, so the record holds the new value.
    record->armed = (Data()->states.flags & bfsmBODY_JUMP_ATTACK) != 0 ? 1 : 0;
    fsmRaiseChange(*this, std::move(record));
}

void bfsmAddAttackSyncKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("attack_sync", &NewState, &NewDesc, &CopyDesc);
}
