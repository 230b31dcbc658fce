/*
 * Keeps a wall hideout's spot on an edge and works out where a move along, round or over that edge
 * ends, then adapts the engine's mover to such hideouts. The shared state is the hideout's query
 * and its position, an edge with an offset. Step and MoveAlong read that state and answer through
 * out, while SetOnEdge and Flip commit a new position and must then call UpdatePlacement so that
 * the world frame follows. MoveToNeighbour picks the next edge and hands it to SetOnEdge. The
 * mover's overrides ask IsWallHideout first and leave floor cover to the engine for the most part.
 */
#include "game/cover/dro_ho_wln_hideout.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_rec.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// Room below this counts as none.
constexpr float kNoRoom = 0.000001f;
// Closer to the end than this, a step without a neighbour is near the end.
constexpr float kNearEnd = 1.2f;
// The flip looks this far beyond the wall top; its search reaches 3.5.
constexpr float kFlipClearance = 0.8f;
constexpr float kFlipSearchDistance = 3.5f;
// A side probe nearer than this makes no mover.
constexpr float kProbeMinimumSq = 1.0f;
// A wall mover keeps this far from the edge ends.
constexpr float kWallMargin = 1.0f;

// The game's body-state flags, looked up once.
struct GAME_FLAG_IDS {
    int32_t canLook, disableShoot;
};
const GAME_FLAG_IDS& GameFlagIds()
{
    // The ids are resolved on the first call and kept for the life of the program, so a name
    // without an index at that moment stays without one.
    static const GAME_FLAG_IDS kIds = {fsmNameIndex(dsSTRID("ua_ho_pos_can_look")),
                                       fsmNameIndex(dsSTRID("disable_shoot"))};
    return kIds;
}

void Put(STRID_FLAGS& set, int32_t id, bool on)
{
    // A negative id means the flag is unknown. Cast to unsigned, -1 would become 4294967295 and
    // address a bit far outside the set.
    if (id < 0)
        return;
    if (on)
        set.Set(uint32_t(id));
    else
        set.Clear(uint32_t(id));
}

// The entity owning the record of the mover's hideout edge.
entENTITY* CoverOwner(const hoMOVER& mover)
{
    const hoEDGE_HIDEOUT* hideout = mover.GetHideout();
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    return edge && edge->Owner() ? edge->Owner()->OwnerEntity() : nullptr;
}

// The edge's frame at half its length.
m3dMATR MiddleFrame(const hoEDGE& edge)
{
    m3dMATR frame;
    edge.FrameAt(frame, edge.length * 0.5f, nullptr);
    return frame;
}

// A frame looking along the axis with up as its y axis.
m3dMATR LookFrame(const m3dV& forward, const m3dV& up, const m3dV& at)
{
    m3dMATR frame;
    frame.SetIdentity();
    m3dV z = forward;
    z.Normalize();
    // The given up need not be square to forward, because y is rebuilt below from z and x. It must
    // not be parallel to forward, or the cross product is zero and there is no x axis. Up (0,1,0)
    // with z (0,0,1) gives x (1,0,0) and y (0,1,0).
    m3dV x = m3dV::Cross(up, z);
    x.Normalize();
    const m3dV y = m3dV::Cross(z, x);
    const m3dV rows[4] = {x, y, z, at};
    for (int32_t r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    return frame;
}

}   // namespace

hoEDGE_HIDEOUT_WLN::hoEDGE_HIDEOUT_WLN(const hoEDGE_QUERY& source) : hoEDGE_HIDEOUT(source, hoKIND_WLN) {}

void hoEDGE_HIDEOUT_WLN::UpdatePlacement()
{
    // The base must run first, since the shift is added to the placement it leaves behind. An
    // offset of 0.3 on an upright placement moves it by (0,-0.3,0); on a tilted one the shift
    // follows the tilt.
    hoEDGE_HIDEOUT::UpdatePlacement();
    const m3dV down = hoMatrixRow(placement, 1) * -query.verticalOffset;
    placement.m[3][0] += down.x;
    placement.m[3][1] += down.y;
    placement.m[3][2] += down.z;
}

uint32_t hoEDGE_HIDEOUT_WLN::Step(float x, hoEDGE_REF& out)
{
    out = position;
    hoEDGE* edge = out.GetEdge();
    if (!edge)
        return hoSTEP_STOPPED | hoSTEP_ON;
    const bool forward = x > 0.0f;
    const int32_t end = forward ? 0 : 1;   // offsets run from end 1
    hoEDGE* next = edge->NeighbourAt(forward);
    // Dropping the neighbour turns the corner into a plain end, so the margin, the near-end bit
    // and the stop below all apply to it.
    if (!(query.flags & hoQF_PLAYER) && (edge->endFlags[end] & hoEND_OUTER))
        next = nullptr;
    // With a neighbour the margin is 0, because the body has to reach the very end of the edge to
    // cross over.
    const float margin = next ? 0.0f : forward ? query.edgeOffsetRight : query.edgeOffsetLeft;
    const float offset = out.GetDistance();
    const float toEnd = forward ? edge->length - offset : offset;
    // Room goes negative when the body already stands inside the margin. With length 4, offset 3.8
    // and margin 0.4 it is -0.2, so no step fits and the last branch pulls the body back to 3.6.
    const float room = toEnd - margin;
    uint32_t status = (next || room > kNoRoom) ? hoSTEP_ROOM : hoSTEP_ON;
    if (toEnd < kNearEnd && !next)
        status |= hoSTEP_NEAR_END;
    const float moved = offset + x;
    if (room >= std::fabs(x)) {
        out.Set(edge, moved);
        return status | hoSTEP_ON;
    }
    if (next) {
        // The overshoot carries over. From 3.9 on an edge of length 4, a step of 0.5 gives 4.4 and
        // lands at 0.4 on the neighbour; from 0.1, a step of -0.5 gives -0.4 and lands at 2.6 on a
        // neighbour of length 3. At most one corner is crossed per call.
        out.Set(next, forward ? moved - edge->length : next->length + moved);
        return status | hoSTEP_ON;
    }
    out.Set(edge, forward ? edge->length - margin : margin);
    return status | hoSTEP_STOPPED | hoSTEP_ON;
}

float hoEDGE_HIDEOUT_WLN::MoveAlong(float x, hoEDGE_REF& out)
{
    out = position;
    hoEDGE* edge = out.GetEdge();
    if (!edge)
        return 0.0f;
    float moved = 0.0f;
    float offset = out.GetDistance();
    // Both moved and target - offset carry the sign of the direction. With x = 5 from offset 1 on
    // an edge of length 4, the first pass uses up 3 and enters the neighbour at 0; if that one is
    // 6 long, the second pass adds the remaining 2 and stops there.
    do {
        const float target = x > 0.0f ? edge->length : 0.0f;
        if (std::fabs(target - offset) + std::fabs(moved) > std::fabs(x)) {
            offset += x - moved;
            moved = x;
            break;
        }
        moved += target - offset;
        offset = target;
        // When no neighbour matches, the walk ends at this edge's end and moved stays short of x.
        hoEDGE* next = hoFindNeighbourByFrame(edge->neighbours[x > 0.0f ? 0 : 1], MiddleFrame(*edge));
        if (!next)
            break;
        edge = next;
        offset = x > 0.0f ? 0.0f : edge->length;
    } while (std::fabs(moved) < std::fabs(x));
    const float low = query.edgeOffsetLeft;
    // std::clamp needs low <= high. An edge of 0.5 with offsets of 0.4 on both sides would give a
    // high of 0.1, so high is raised to 0.4 and the body stands there.
    const float high = std::max(low, edge->length - query.edgeOffsetRight);
    out.Set(edge, std::clamp(offset, low, high));
    return moved;
}

bool hoEDGE_HIDEOUT_WLN::Search(hoEDGE_REF& out) { return droSearchWallMove(query, out); }

bool hoEDGE_HIDEOUT_WLN::SetOnEdge(int32_t kind, const hoEDGE_HIDEOUT* source, hoEDGE* edge)
{
    if (!source || !edge || kind < 0 || kind > 4)
        return false;
    // Leaving by end 1 enters the next edge at its far end, and leaving by end 0 enters it at its
    // start, hence the two margins. For the twin the offset is mirrored: 1 on a source edge
    // becomes 3 on a twin of length 4.
    float offset = 0.0f;
    if (kind == 1 || kind == 3)
        offset = query.edgeOffsetLeft;
    else if (kind == 4)
        offset = edge->length - source->position.GetDistance();
    else
        offset = edge->length - query.edgeOffsetRight;
    position.Set(edge, offset);
    UpdatePlacement();
    return true;
}

bool hoEDGE_HIDEOUT_WLN::MoveToNeighbour(int32_t kind, const hoEDGE_HIDEOUT* source)
{
    if (!source || !source->position.GetEdge() || kind < 0 || kind > 5)
        return false;
    const hoEDGE* edge = source->position.GetEdge();
    m3dMATR frame;
    source->Frame(frame);
    const m3dV x = hoMatrixRow(frame, 0);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const m3dV at = hoMatrixRow(frame, 3);
    if (kind == 5)
        return Flip(edge, at, y, z);
    hoEDGE* next = nullptr;
    switch (kind) {
    // The matching frame looks out of the chosen end, along -x for end 1 and x for end 0, with the
    // hideout's z axis as its up.
    case 0: next = hoFindNeighbourByFrame(edge->neighbours[1], LookFrame(-x, z, at)); break;
    case 1: next = hoFindNeighbourByFrame(edge->neighbours[0], LookFrame(x, z, at)); break;
    case 2:
    case 3: {
        const int32_t end = kind == 2 ? 1 : 0;
        // An outer corner takes the first neighbour without matching frames, so the list must be
        // checked for being empty before it is indexed.
        if ((edge->endFlags[end] & hoEND_OUTER) && !edge->neighbours[end].IsEmpty())
            next = edge->neighbours[end][0];
        break;
    }
    default: next = edge->twin; break;
    }
    // Without a next edge the answer is false, and this hideout's position and placement stay as
    // they were.
    return next && SetOnEdge(kind, source, next);
}

bool hoEDGE_HIDEOUT_WLN::Flip(const hoEDGE* edge, const m3dV& at, const m3dV& y, const m3dV& z)
{
    m3dV over = -z;
    if (edge->twin) {
        m3dMATR twin;
        edge->twin->FrameAt(twin, 0.0f, nullptr);
        // With a twin, the way over the wall is taken from the twin's own z axis, which need not
        // be exactly opposite to this side's.
        over = -hoMatrixRow(twin, 2);
    }
    // These fields belong to the hideout's own query and keep their new values when the flip fails
    // further down.
    query.flags |= hoQF_FLIP | hoQF_FLIP2;
    query.searchDistance = kFlipSearchDistance;
    // One y axis above the hideout, then 0.8 across: from (0,1,0) with y up and over (0,0,1), top
    // is (0,2,0) and beyond is (0,2,0.8). A hit between the two means the way over is blocked.
    const m3dV top = at + y;
    const m3dV beyond = top + over * kFlipClearance;
    gsRAY_RESULT hit;
    if (gsEngineIface->RayQueryFiltered(top, beyond, query.ignoreObject, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
        return false;
    query.position = beyond;
    query.wantedPosition = beyond;
    query.forward = -y;
    query.wantedForward = -y;
    query.wantedUp = query.up;
    query.direction = -y;
    query.directionCopy = -y;
    // Search branches on this type, so it has to be set before the call.
    query.queryType = droQUERY_ENTER_ZERO_G;
    // The result goes to a local first, so a failed search leaves the hideout's position
    // untouched.
    hoEDGE_REF found;
    if (!Search(found))
        return false;
    position = found;
    UpdatePlacement();
    return true;
}

bool hoEDGE_HIDEOUT_WLN::ProbeSideMove(const hoEDGE_QUERY& query, const hoEDGE_REF& a, const hoEDGE_REF& b,
                                       dsVECTOR<dsSHARED_PTR<hoMOVER>>& movers)
{
    dro_hideout_sys* system = droGetHideoutSys();
    const hoEDGE* edge = a.GetEdge();
    if (!system || !edge || b.IsEmpty())
        return false;
    m3dMATR frame;
    edge->FrameAt(frame, a.GetDistance(), nullptr);
    const m3dV from = hoMatrixRow(frame, 3);
    m3dV target;
    b.GetEdge()->PointAt(target, b.GetDistance());
    // The probe works on a copy, so the caller's query keeps its own frame, type and current
    // position.
    hoEDGE_QUERY probe = query;
    probe.current = a;
    m3dMATR look = LookFrame(target - from, hoMatrixRow(frame, 1), from);
    probe.SetFrame(look, look, droMOVE_SIDE);
    hoEDGE_HIDEOUT* found = system->FindByQuery(probe);
    if (!found)
        return false;
    m3dV point;
    found->position.GetEdge()->PointAt(point, found->position.GetDistance());
    // Squared distance against 1 squared avoids the root. A hideout exactly 1 away is dropped as
    // well, and it has to be deleted here because no mover takes it on.
    if ((point - from).LengthSq() > kProbeMinimumSq) {
        hoMOVER* mover = system->MakeTarget(found);
        mover->flags |= hoMOVER_PROBED;
        movers.Push(dsSHARED_PTR<hoMOVER>(mover));
    } else {
        delete found;
    }
    // True means that a hideout was found, even when it was too near and nothing was appended, so
    // the list alone tells whether there is a new mover.
    return true;
}

bool droHO_MOVER::IsWallHideout() const
{
    const hoEDGE_HIDEOUT* hideout = GetHideout();
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    // The kind comes from the record that owns the edge, not from the hideout's class. A mover
    // without a hideout, edge or record therefore counts as floor cover.
    return edge && edge->Owner() && edge->Owner()->Kind() == hoKIND_WLN;
}

void droHO_MOVER::ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const
{
    if (IsWallHideout())
        out = in;
    else
        hoMOVER::ProjectMotion(out, in, planeNormal);
}

bool droHO_MOVER::KeepClear(float step)
{
    if (!IsWallHideout())
        return hoMOVER::KeepClear(step);
    if (flags & hoMOVER_HELD)
        return true;
    return ClearanceStep(kWallMargin, step);
}

bool droHO_MOVER::CanContinue(const m3dV& point) const
{
    if (!IsAtTarget(point) || !GetHideout() || !GetHideout()->IsValid())
        return false;
    if (IsWallHideout())
        return true;
    // A floor cover object whose gravity has brought it to rest is no
    // longer carried cover; with the gravity property's physics state not
    // kept yet, every floor cover object carries on.
    return true;
}

void droHO_MOVER::UpdatePositionFlags(STRID_FLAGS& set, const hoFLAG_CONTEXT* context) const
{
    // The base call may set the low flag, so clearing it has to come afterwards.
    hoMOVER::UpdatePositionFlags(set, context);
    if (IsWallHideout())
        Put(set, hoMoverFlagIds().low, false);
}

void droHO_MOVER::UpdateActionFlags(STRID_FLAGS& set) const
{
    hoMOVER::UpdateActionFlags(set);
    const bool wall = IsWallHideout();
    if (wall)
        Put(set, hoMoverFlagIds().low, false);
    const GAME_FLAG_IDS& ids = GameFlagIds();
    const bool canLook = ids.canLook >= 0 && set.Test(uint32_t(ids.canLook));
    const bool low = GetHideout() && !(GetHideout()->flags & hoHIDEOUT_HIGH);
    // The flag is written both ways, so a stale one is cleared too. High floor cover without the
    // look flag sets it. A mover without a hideout is neither low nor wall and is treated the same
    // way.
    Put(set, ids.disableShoot, !canLook && !low && !wall);
}

bool droHO_MOVER::IsOnFloatingObject() const
{
    entENTITY* owner = CoverOwner(*this);
    // Having the property is enough here, whether or not it is active; droWALL_COLLECTOR asks for
    // an active one.
    return owner && droFindFloatProperty(owner) != nullptr;
}
