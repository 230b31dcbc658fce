/*
 * Turns a hideout change into a flip animation in one state and into a new hold point in the
 * other. The first state looks its animation up in a handle table shared by the whole program. The
 * second holds the change's first target, makes that hold the body's current interaction and, when
 * it has authority, raises a record that peers apply through the same HoldAt.
 */
#include "game/cover/dro_wln_flip.h"

#include "engine/anim/anm_body_set.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_states_wln.h"

namespace {

fsmEVENT_MAP* gWlnFlipMap = nullptr;
fsmEVENT_MAP* gFlipHldMap = nullptr;

struct FLIP_HANDLES {
    bool looked = false;
    animSEQ_REF handles[5] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
};

FLIP_HANDLES& FlipHandles()
{
    static FLIP_HANDLES handles;
    return handles;
}

const dsSTRID& FlipChangeId()
{
    static const dsSTRID id("hideout__change");
    return id;
}

}   // namespace

const fsmEVENT_MAP* bfsmWLN_FLIP_PARAMS::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnFlipMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWLN_FLIP_STATE;
        map.AddEventHandler(FlipChangeId(), fsmBindEvent<S, &S::OnHideoutChange>());
    });
}

const fsmEVENT_MAP* bfsmFLIP_HLD_PARAMS::ClassEventMap()
{
    return fsmBuildClassEventMap(gFlipHldMap, &bfsmPLACE_HLD_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmFLIP_HLD_STATE;
        // The place holder reads its own cover lists under this id.
        map.RemoveEventHandlers(FlipChangeId());
        map.AddEventHandler(FlipChangeId(), fsmBindEvent<S, &S::OnHideoutChange>());
        // The inherited handler has to go as well, or it would also receive the bfsmWLN_SYNC meant
        // for OnChangeApply.
        map.RemoveEventHandlers(fsmGetChangeApplyEventId());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
    });
}

animSEQ_REF bfsmWlnFlipHandle(int32_t changeKind, const objBODY_SET* set)
{
    FLIP_HANDLES& flips = FlipHandles();
    // Without a set nothing is marked as looked up, so a later call can still fill the table. Once
    // a set has been searched, names it lacked stay invalid until bfsmWlnResetFlipHandles.
    if (!flips.looked && set) {
        for (int32_t kind = 0; kind < 5; ++kind)
            flips.handles[kind] = set->FindKeyByName(bfsmWlnFlipAnimation(kind));
        flips.looked = true;
    }
    return changeKind >= 0 && changeKind < 5 ? flips.handles[changeKind] : animSEQ_REF{-1, -1};
}

void bfsmWlnResetFlipHandles() { FlipHandles() = FLIP_HANDLES(); }

void bfsmWLN_FLIP_STATE::OnHideoutChange(m3dHANDLE_LIST* list)
{
    if (!list)
        return;
    const animSEQ_REF flip = bfsmWlnFlipHandle(list->changeKind, AnimationSet());
    if (flip.IsValid())
        Play(flip, 0, true);
}

void bfsmFLIP_HLD_STATE::Enter()
{
    // CreateInteraction does nothing in this class, so the default hold target is put in place
    // before the base Enter runs.
    m_target.Reset();
    m_interaction = GetDefaultHoldTarget();
    bfsmPLACE_HLD_STATE::Enter();
}

std::unique_ptr<fsmSYNC_RECORD> bfsmFLIP_HLD_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmWLN_SYNC>(bfsmWlnHideoutSys());
}

void bfsmFLIP_HLD_STATE::HoldAt(const dsSHARED_PTR<hoMOVER>& point)
{
    m3dMATR frame;
    if (!bfsmPointMatrix(point.Get(), frame))
        return;   // no place to hold
    auto hold = std::make_shared<bfsmWLN_POINT_ITRC>(point);
    m_interaction = hold;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (bfsmWLN_BODY::Current(*this, block) != m_interaction)
        bfsmWLN_BODY::SetCurrent(*this, block, m_interaction);
    // The character holds the new point now: the next jump starts there.
    if (block && point->GetHideout())
        bfsmHoldHideout(*block, point);
}

void bfsmFLIP_HLD_STATE::OnHideoutChange(m3dHANDLE_LIST* list)
{
    if (!list || list->targets.IsEmpty() || !list->targets[0])
        return;
    const dsSHARED_PTR<hoMOVER> point = list->targets[0];
    const bool edgePoint = point->GetHideout() != nullptr;
    if (edgePoint)
        m_target = point;
    HoldAt(point);
    // A point without a hideout is held on this machine only: it neither becomes the target nor
    // goes to peers.
    if (edgePoint && SendsSync()) {
        auto record = std::make_unique<bfsmWLN_SYNC>(bfsmWlnHideoutSys());
        record->targets.Push(point);
        fsmRaiseChange(*this, std::move(record));
    }
}

void bfsmFLIP_HLD_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    const auto* change = dynamic_cast<const bfsmWLN_SYNC*>(record);
    if (!change || change->targets.IsEmpty())
        return;
    // Holding directly, without raising a change, keeps a received record from being sent on
    // again; m_target stays as it was.
    HoldAt(change->targets[0]);
}
