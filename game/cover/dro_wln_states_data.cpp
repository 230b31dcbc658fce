/*
 * Gives the weightless states their common access to a body: one hideout block per record, made on
 * demand, the current interaction, and a world matrix read from the instance or the motion block.
 * HoldCurrent reads that matrix, lets the interaction change it through Hold and writes it back
 * only when Hold answers true. A point answers with its turned frame, a flight with the next step
 * along its path. The flight reaches the block through a weak pointer, because the block may own
 * the flight. Animation tables are loaded first, resolved against a body set later and then picked
 * from at random.
 */
#include "game/cover/dro_wln_states_data.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

const std::shared_ptr<bfsmBODY_HO_DATA>& bfsmAcquireBodyHoData(bfsmBODY_DATA* record)
{
    // The function returns a reference, so the empty answer must outlive the call.
    static const std::shared_ptr<bfsmBODY_HO_DATA> kNone;
    if (!record)
        return kNone;
    if (!record->hideout)
        record->hideout = std::make_shared<bfsmBODY_HO_DATA>();
    return record->hideout;
}

std::shared_ptr<bfsmBODY_HO_DATA> bfsmFindBodyHoData(const bfsmBODY_DATA* record)
{
    return record ? record->hideout : nullptr;
}

void bfsmHoldHideout(bfsmBODY_HO_DATA& block, const dsSHARED_PTR<hoMOVER>& point)
{
    block.held = point;
    block.heldAt = gsFRAME_STATE::GetGameTime();
}

bool bfsmPointMatrix(const hoMOVER* point, m3dMATR& out)
{
    const hoEDGE_HIDEOUT* hideout = point ? point->GetHideout() : nullptr;
    if (!hideout || !hideout->IsValid())
        return false;
    point->GetFrame(out);
    return true;
}

m3dMATR bfsmTurnedAbout(const m3dMATR& frame)
{
    m3dMATR turned = frame;
    // Negating the right and forward rows is a half turn that keeps the handedness: forward (0, 0,
    // 1) becomes (0, 0, -1), while the up row and the position stay as copied.
    for (int32_t row : {0, 2})
        for (int32_t c = 0; c < 3; ++c)
            turned.m[row][c] = -frame.m[row][c];
    return turned;
}

bool bfsmPointIsLow(const hoMOVER* point)
{
    const hoEDGE_HIDEOUT* hideout = point ? point->GetHideout() : nullptr;
    // A missing point or hideout also answers false, so false does not mean that the point is
    // high.
    return hideout && !(hideout->flags & hoHIDEOUT_HIGH);
}

bool bfsmWLN_POINT_ITRC::Hold(m3dMATR& placement, float)
{
    m3dMATR frame;
    if (!m_holding || !bfsmPointMatrix(m_point.Get(), frame))
        return false;
    placement = bfsmTurnedAbout(frame);
    return true;
}

bfsmWLN_FLIGHT::bfsmWLN_FLIGHT(const m3dMATR& from, dsSHARED_PTR<hoMOVER> target, std::weak_ptr<bfsmBODY_HO_DATA> block)
    : bfsmWLN_POINT_ITRC(std::move(target)), m_world(from), m_from(hoMatrixRow(from, 3)), m_block(std::move(block))
{
    m3dMATR frame;
    // Without a valid hideout the motion is not started and the length stays 0.
    if (bfsmPointMatrix(m_point.Get(), frame)) {
        m_length = (hoMatrixRow(frame, 3) - m_from).Length();
        m_movement.Start(this, from, bfsmTurnedAbout(frame));
    }
}

bool bfsmWLN_FLIGHT::Hold(m3dMATR& placement, float dt)
{
    m3dMATR frame;
    if (!bfsmPointMatrix(m_point.Get(), frame))
        return false;
    // The target's frame is read anew each step, so the path follows a hideout that moves: the
    // distance travelled is laid along the line from the fixed start to the target's present
    // position.
    const m3dV to = hoMatrixRow(frame, 3);
    m3dV way = to - m_from;
    m_length = way.Length();
    const std::shared_ptr<bfsmBODY_HO_DATA> block = m_block.lock();
    const float factor = block ? block->speedFactor : 1.0f;
    // A negative dt counts as 0 and cannot take the flight back.
    const float step = dt > 0.0f ? dt : 0.0f;
    // With a factor of 0.6 and a dt of 0.5 this adds 8 * 0.6 * 0.5 = 2.4 units.
    m_travelled += bfsmWLN_FLIGHT_SPEED * factor * step;
    m_time += step;
    // A path of length 0 arrives on its first step, since 0 >= 0. Arrival is final: later calls
    // keep returning the target's present turned frame, even if the target moves away.
    if (m_arrived || m_travelled >= m_length || !way.Normalize()) {
        m_arrived = true;
        m_movement.Stop();
        placement = bfsmTurnedAbout(frame);
        m_world = placement;
        return true;
    }
    // Only the position row is written here; the rotation is the caller's until the motion's step
    // below.
    const m3dV at = m_from + way * m_travelled;
    placement.m[3][0] = at.x;
    placement.m[3][1] = at.y;
    placement.m[3][2] = at.z;
    // Stored before the step so that GetWorldMatrix, if the motion asks its owner during it,
    // answers with the new position; stored again afterwards to include what the step changed.
    m_world = placement;
    m_movement.Step(placement, step);
    m_world = placement;
    return true;
}

bool bfsmWLN_FLIGHT::GetWorldMatrix(m3dMATR& out) const
{
    out = m_world;
    return true;
}

bool bfsmWLN_FLIGHT::GetLayer(hoTRANSFER_LAYER& out) const
{
    out = hoTRANSFER_LAYER();
    out.time = m_time;
    // The nominal duration, without the block's speed factor: a path of 12 units gives 1.5 s.
    out.endTime = m_length / bfsmWLN_FLIGHT_SPEED;
    return true;
}

bool bfsmWLN_FLIGHT::AttachedFrame(const m3dMATR& /*goal*/, m3dMATR& /*out*/) const { return false; }

const dsSHARED_PTR<hoMOVER>* bfsmInteractionPoint(const hoINTERACTION* interaction)
{
    // A flight is a point interaction too, so both kinds pass the cast. The returned pointer leads
    // into the interaction and is good only while that lives.
    const auto* point = dynamic_cast<const bfsmWLN_POINT_ITRC*>(interaction);
    return point ? &point->Point() : nullptr;
}

int32_t bfsmActiveHideoutMoves(const bfsmBODY_HO_DATA& block, const hoEDGE* edge)
{
    const auto* flight = dynamic_cast<const bfsmWLN_FLIGHT*>(block.current.get());
    if (!flight || flight->HasReached())
        return 0;
    if (!edge)
        return 1;
    const hoEDGE_HIDEOUT* target = flight->Point() ? flight->Point()->GetHideout() : nullptr;
    return target && target->position.GetEdge() == edge ? 1 : 0;
}

void bfsmWLN_ANIM_TABLE::Load(const psSECTION& section)
{
    const psSECTION animation = section.GetSectionDef("animation");
    if (!animation.IsNull())
        m_table.Load(animation);
}

void bfsmWLN_ANIMS::Build(const animVARIANT_TABLE& table, const objBODY_SET& set)
{
    m_refs.groups.Clear();
    m_refs.Resolve(table, set);
    m_built = true;
}

animSEQ_REF bfsmWLN_ANIMS::Pick(dsSTRID kind, dsSTRID qualifier) const
{
    // Reused by every lookup of every state.
    static dsVECTOR<animSEQ_REF> candidates;
    m_refs.Collect(kind, qualifier, candidates);
    // Handled before the draw, whose upper bound would be -1 for an empty list.
    if (candidates.IsEmpty())
        return animSEQ_REF{-1, -1};
    const int32_t index = m3dSharedRand().NextIntRange(0, candidates.Count() - 1);
    return candidates[index];
}

bfsmBODY_HO_DATA* bfsmWLN_BODY::Block(const bfsmBODY_STATE& state) { return SharedBlock(state).get(); }

const std::shared_ptr<bfsmBODY_HO_DATA>& bfsmWLN_BODY::SharedBlock(const bfsmBODY_STATE& state)
{
    return bfsmAcquireBodyHoData(state.Data());
}

std::shared_ptr<hoINTERACTION> bfsmWLN_BODY::Current(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block)
{
    if (bfsmMOVER* mover = state.Mover())
        return mover->interaction;
    return block ? block->current : nullptr;
}

void bfsmWLN_BODY::SetCurrent(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block,
                              std::shared_ptr<hoINTERACTION> interaction)
{
    // The mover gets a copy and the block the moved pointer, so this order matters. Writing both
    // lets code that reads only the block, such as bfsmActiveHideoutMoves, see the flight of a
    // body with a mover.
    if (bfsmMOVER* mover = state.Mover())
        mover->interaction = interaction;
    if (block)
        block->current = std::move(interaction);
}

m3dMATR bfsmWLN_BODY::World(const bfsmBODY_STATE& state)
{
    m3dMATR placement;
    if (objINSTANCE* instance = state.GetBody() ? state.GetBody()->GetInstance() : nullptr) {
        instance->GetMatrix(placement);
        return placement;
    }
    placement.SetIdentity();
    if (const bfsmBODY_DATA* data = state.Data())
        placement.SetAxes(data->move.position, nullptr, &data->move.up, &data->move.forward);
    return placement;
}

void bfsmWLN_BODY::SetWorld(const bfsmBODY_STATE& state, const m3dMATR& matrix)
{
    if (objINSTANCE* instance = state.GetBody() ? state.GetBody()->GetInstance() : nullptr)
        instance->SetMatrix(matrix);
    // The record is written even when the instance took the matrix, so that the two agree.
    if (bfsmBODY_DATA* data = state.Data()) {
        data->move.position = hoMatrixRow(matrix, 3);
        data->move.forward = hoMatrixRow(matrix, 2);
        data->move.up = hoMatrixRow(matrix, 1);
    }
}

void bfsmWLN_BODY::KeepWeightless(const bfsmBODY_STATE& state)
{
    if (bfsmBODY_DATA* data = state.Data())
        data->move.flags2 |= bfsmMOVE2_WEIGHTLESS;
}

void bfsmWLN_BODY::KeepPlaced(const bfsmBODY_STATE& state)
{
    if (bfsmBODY_DATA* data = state.Data())
        data->move.flags2 |= bfsmMOVE2_WEIGHTLESS | bfsmMOVE2_VELOCITY_FROZEN;
}

void bfsmWLN_BODY::HoldCurrent(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block, float dt)
{
    // The shared pointer keeps the interaction alive through Hold even if it is replaced
    // meanwhile.
    const std::shared_ptr<hoINTERACTION> current = Current(state, block);
    if (!current)
        return;
    m3dMATR placement = World(state);
    if (current->Hold(placement, dt))
        SetWorld(state, placement);
}
