#include "game/cover/dro_wln_states_ho.h"

#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_wln_sync.h"

namespace {

fsmEVENT_MAP* gWlnHoMap = nullptr;

}   // namespace

const fsmEVENT_MAP* bfsmWLN_HO_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnHoMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWLN_HO_STATE;
        map.AddEventHandler(bsmGetMoveMoveLeftEventId(), fsmBindEvent<S, &S::OnMoveLeft>());
        map.AddEventHandler(bsmGetMoveMoveRightEventId(), fsmBindEvent<S, &S::OnMoveRight>());
        map.AddEventHandler(bsmGetMoveStayEventId(), fsmBindEvent<S, &S::OnStay>());
        map.AddEventHandler(bsmGetHideoutEnterEventId(), fsmBindEvent<S, &S::OnHideoutEnter>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnSideApply>());
    });
}

void bfsmWLN_HO_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    m_side.side = 0;
    m_held.reset();
    if (const bfsmBODY_DATA* data = Data()) {
        const std::shared_ptr<hoINTERACTION>& shared = data->states.interactions.Copy();
        if (shared && shared->IsValid())
            m_held = shared;
    }
}

void bfsmWLN_HO_STATE::Exit()
{
    m_held.reset();
    bfsmACTION_STATE::Exit();
}

std::unique_ptr<fsmSYNC_RECORD> bfsmWLN_HO_STATE::CreateChangeRecord() { return std::make_unique<bfsmWLN_HO_SYNC>(); }

void bfsmWLN_HO_STATE::OnHideoutEnter(hoHANDLE_LIST* list)
{
    std::shared_ptr<hoINTERACTION> first = bfsmFirstCover(list);
    if (first && first->IsValid())
        m_held = std::move(first);
}

void bfsmWLN_HO_STATE::OnSideApply(fsmSYNC_RECORD* record)
{
    if (const auto* change = dynamic_cast<const bfsmWLN_HO_SYNC*>(record))
        ChangeSide(change->side, false);
}

void bfsmWLN_HO_STATE::ChangeSide(uint32_t side, bool synchronise)
{
    if (!m_side.Set(side) || !synchronise || !OwnsSync())
        return;
    auto record = std::make_unique<bfsmWLN_HO_SYNC>();
    record->side = side;
    fsmRaiseChange(*this, std::move(record));
}
