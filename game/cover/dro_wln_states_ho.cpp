/*
 * Runs the state of a body held at a weightless hideout. Each frame it asks the machine for the
 * shoot state and the aim, updates the aim hold from them, and requests an idle, a side move or an
 * aimed turn. A new side is kept locally and, where this machine sends, raised as a change record;
 * a received record takes the same path without being sent on. Entering takes over the held point
 * and the shared interaction if they are valid, and leaving drops both.
 */
#include "game/cover/dro_wln_states_ho.h"

#include <cmath>

#include "engine/ai/ai_unit.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_wln_states_wln.h"
#include "game/cover/dro_wln_sync.h"

namespace {

fsmEVENT_MAP* gWlnHoMap = nullptr;

}   // namespace

const fsmEVENT_MAP* bfsmWLN_HO_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnHoMap, &bfsmBASE_ACTION_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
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
    bfsmBASE_ACTION_STATE::Enter();
    m_side.side = 0;
    m_held.reset();
    m_heldPoint.Reset();
    m_hold.timer = 0.0f;
    m_kind = dsSTRID();
    if (bfsmBODY_HO_DATA* block = m_body.Block(*this)) {
        block->offset = m3dV{0.0f, 0.0f, 0.0f};
        // A point whose hideout is gone or invalid is not taken over, and m_heldPoint stays empty
        // from the reset above.
        if (block->held && block->held->GetHideout() && block->held->GetHideout()->IsValid())
            m_heldPoint = block->held;
    }
    if (const bfsmBODY_DATA* data = Data()) {
        const std::shared_ptr<hoINTERACTION>& shared = data->states.interactions.Copy();
        if (shared && shared->IsValid())
            m_held = shared;
    }
}

void bfsmWLN_HO_STATE::Exit()
{
    m_held.reset();
    m_heldPoint.Reset();
    bfsmBASE_ACTION_STATE::Exit();
}

std::unique_ptr<fsmSYNC_RECORD> bfsmWLN_HO_STATE::CreateChangeRecord() { return std::make_unique<bfsmWLN_HO_SYNC>(); }

void bfsmWLN_HO_STATE::OnHideoutEnter(hoHANDLE_LIST* list)
{
    std::shared_ptr<hoINTERACTION> first = bfsmFirstCover(list);
    // An empty list or an invalid cover leaves the earlier hold in place.
    if (first && first->IsValid())
        m_held = std::move(first);
}

void bfsmWLN_HO_STATE::OnSideApply(fsmSYNC_RECORD* record)
{
    // A record of another type is ignored. The false keeps a received change from being raised
    // again and passed back and forth between machines.
    if (const auto* change = dynamic_cast<const bfsmWLN_HO_SYNC*>(record))
        ChangeSide(change->side, false);
}

void bfsmWLN_HO_STATE::ChangeSide(uint32_t side, bool synchronise)
{
    // Set comes first so that the side changes even on a machine that does not send. A repeated or
    // refused side ends here and raises nothing.
    if (!m_side.Set(side) || !synchronise || !SendsSync())
        return;
    auto record = std::make_unique<bfsmWLN_HO_SYNC>();
    record->side = side;
    fsmRaiseChange(*this, std::move(record));
}

bool bfsmWLN_HO_STATE::AiUnit() const
{
    // A negative m_aiUnit leaves the answer to the body's owner, asked at each call; 0 or 1
    // settles it.
    if (m_aiUnit >= 0)
        return m_aiUnit == 1;
    return GetBody() && aiIsBrain(GetBody()->GetOwner());
}

void bfsmWLN_HO_STATE::BindAnimations(const objBODY_SET& set)
{
    bfsmBASE_ACTION_STATE::BindAnimations(set);
    // The base binds at each call, but the state's own table and the turn animation are resolved
    // only once.
    if (const bfsmWLN_HO_PARAMS* params = Params(); params && !m_anims.IsBuilt()) {
        m_anims.Build(params->animation.Table(), set);
        m_shoot360 = set.FindKeyByName("ZG_HO_360_SHOOT_BL");
    }
}

void bfsmWLN_HO_STATE::Update(float dt)
{
    bfsmBASE_ACTION_STATE::Update(dt);
    // Done before the early return, so the character is kept in place even on a frame without a
    // description.
    bfsmWLN_BODY::KeepPlaced(*this);
    bfsmBODY_DATA* data = Data();
    const bfsmWLN_HO_PARAMS* params = Params();
    if (!data || !params)
        return;
    if (!m_anims.IsBuilt())
        if (const objBODY_SET* set = AnimationSet())
            BindAnimations(*set);
    static const dsSTRID kGrenade("GRENADE");
    const dsSTRID weapon = data->states.tool;
    const bool grenade = weapon == kGrenade;
    fsmSTATE& machine = bfsmWlnMachine(*this);
    bfsmSHOOT_STATE_QUERY shoot;
    machine.Ask(shoot);
    bfsmAIM_TARGET_QUERY aim;
    machine.Ask(aim);
    // Updated ahead of the branches so that the hold's timer also runs during side moves and
    // idles.
    const int32_t aimKind = m_hold.Update(shoot.state, aim.kind, grenade, AiUnit(), dt);
    const bool shooting = shoot.state == 1 && !grenade;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);

    static const dsSTRID kAux("aux_chn");
    if (m_side.side == 0 && aimKind == 0 && !shooting) {
        // The idle and its channel in one request.
        static const dsSTRID kIdle("idle");
        const animSEQ_REF idle = m_anims.Pick(kIdle, weapon);
        const animSEQ_REF aux = m_anims.Pick(kAux, weapon);
        m_kind = dsSTRID();
        bfsmANIM_REQUEST request;
        // An invalid reference is skipped without leaving a gap, so the request holds 0, 1 or 2
        // entries, and an empty one is not pushed.
        for (const animSEQ_REF& ref : {idle, aux})
            if (ref.IsValid())
                request.refs[request.count++] = ref;
        if (request.count > 0)
            data->requests.push_back(request);
        return;
    }
    dsSTRID kind;
    int32_t mode = 0;
    // A side move takes precedence over aiming and shooting.
    if (m_side.side == 1) {
        kind = dsSTRID("move_left");
    } else if (m_side.side == 2) {
        kind = dsSTRID("move_right");
    } else if (m_shoot360.IsValid()) {
        const m3dMATR world = bfsmWLN_BODY::World(*this);
        m3dV look = aim.point - hoMatrixRow(world, 3);
        // An aim point at the character's own position gives no direction; its forward is used
        // instead, which makes the angle 0.
        if (!look.Normalize())
            look = hoMatrixRow(world, 2);
        const float angle = m3dV::SignedAngleAroundAxisDeg(hoMatrixRow(world, 2), look, hoMatrixRow(world, 1));
        float time = 0.0f;
        // The angle selects the time within the turn animation, so the pose follows the aim from
        // frame to frame.
        if (const objBODY_SET* set = AnimationSet())
            time = animDirectionalTime(m_shoot360, *set, angle);
        bfsmPushAnimRequest(m_shoot360, time, *data, 3, 1.0f);
        const objBODY_SET* set = AnimationSet();
        // The shooting kind waits until the turn animation is active in the set; before that only
        // the turn is requested.
        if (shooting && set && set->IsActive(m_shoot360)) {
            kind = dsSTRID("bl_shoot");
            mode = block && (block->flags & bfsmHO_SHOOT_MODE5) ? 5 : 0;
            // The stored shooting turn is dropped when the aim lies in the front half: at 60
            // degrees it is cleared, at -120 it is kept.
            if (block && std::fabs(angle) < 90.0f)
                block->shootTurn = 0.0f;
        }
    }
    m_kind = kind;
    const animSEQ_REF chosen = m_anims.Pick(kind, weapon);
    if (chosen.IsValid())
        bfsmPushAnimRequest(chosen, -1.0f, *data, mode, 1.0f);
    // Side moves push the extra channel as a request of its own, while the idle above carries it
    // in the same request.
    if (m_side.side != 0) {
        const animSEQ_REF aux = m_anims.Pick(kAux, weapon);
        if (aux.IsValid())
            bfsmPushAnimRequest(aux, -1.0f, *data, 0, 1.0f);
    }
}
