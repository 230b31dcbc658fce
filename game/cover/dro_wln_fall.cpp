/*
 * Binds both gravity events to one handler, which turns the sign of gravity along the body's up
 * axis into a sequence index and plays that sequence.
 */
#include "game/cover/dro_wln_fall.h"

#include "engine/body/bsm_event_ids.h"
#include "engine/cover/ho_edge.h"
#include "engine/fsm/fsm_event_map.h"
#include "game/cover/dro_wln_states_data.h"

namespace {

fsmEVENT_MAP* gWlnFallMap = nullptr;

}   // namespace

const fsmEVENT_MAP* bfsmWLN_FALL_DOWN_PARAMS::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnFallMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWLN_FALL_DOWN_STATE;
        map.AddEventHandler(bsmGetGravityNormalEventId(), fsmBindEvent<S, &S::OnGravity>());
        map.AddEventHandler(bsmGetGravityHighEventId(), fsmBindEvent<S, &S::OnGravity>());
    });
}

void bfsmWLN_FALL_DOWN_STATE::OnGravity(m3dV* gravity)
{
    const bfsmBODY_DATA* data = Data();
    if (!gravity || !data)
        return;
    const m3dV up = hoMatrixRow(bfsmWLN_BODY::World(*this), 1);
    // Gravity (0, -10, 0) with up (0, 1, 0) gives -10, so false; upside down the product is 10, so
    // true. Exactly sideways gives 0 and counts as false.
    const int32_t chosen =
        bfsmWlnFallSequence(data->states.tool, GetResolved().Count(), m3dV::Dot(*gravity, up) > 0.0f);
    if (chosen >= 0)
        Play(GetResolved()[chosen], 0, false);
}
