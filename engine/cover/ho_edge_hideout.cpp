/*
 * Places a hideout on a cover edge and moves it along the chain of linked edges. The main state is
 * the position, an edge and a distance, from which UpdatePlacement derives the high flag and the
 * placement frame; the methods that store a new position call it right afterwards. Step and
 * MoveAlong only write a new place to their output, while PlaceForQuery, PlaceAlong,
 * MoveToNeighbour, ChangeEdge and SnapToPoint adopt one. Those of them that return false leave the
 * position as it was.
 */
#include "engine/cover/ho_edge_hideout.h"

#include <algorithm>
#include <cmath>

#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"

namespace {

// Room below this counts as none.
constexpr float kNoRoom = 0.000001f;
// Within this of an end a step copies the side's flags; within the second
// of a linked side it is a transition.
constexpr float kNearEnd = 1.0f;
constexpr float kTransition = 0.4f;
constexpr uint16_t kCopiedSideFlags = 0x01 | 0x10 | 0x20 | 0x40 | 0x80;
// The turn a walk along the chain follows (degrees, moving forward).
constexpr float kMostTurnLeft = -70.0f;
constexpr float kMostTurnRight = 30.0f;
// The turn DistancesToEnds follows when it stops at corners.
constexpr float kCornerTurn = 70.0f;
// A walk never passes more edges than this (a ring of empty ranges).
constexpr int32_t kMostEdgesWalked = 1024;
// The corner zones' radius on a low and on a high edge, and how far out
// of the cover the turn's pivot lies.
constexpr float kCornerRadiusLow = 0.3f;
constexpr float kCornerRadiusHigh = 0.4f;
constexpr float kCornerPivot = 0.5f;
constexpr float kRadToDeg = 57.295776f;

// The side of the edge towards the move (forward: the end side) is linked
// into a neighbour; that neighbour.
hoEDGE* LinkedNeighbour(const hoEDGE& edge, bool forward)
{
    // Only a connected end counts here; an end flagged solely as an outer corner gives null,
    // whereas MoveAlong and hoEDGE::NeighbourAt accept both.
    const int32_t end = edge.EndAt(forward);
    return (edge.endFlags[end] & hoEND_CONNECTED) && !edge.neighbours[end].IsEmpty() ? edge.neighbours[end][0]
                                                                                     : nullptr;
}

m3dV FrameAxis(const hoEDGE& edge, float distance, int32_t row)
{
    m3dMATR frame;
    edge.FrameAt(frame, distance, nullptr);
    return hoMatrixRow(frame, row);
}

bool Usable(const hoEDGE* edge)
{
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    return edge && (edge->flags & hoEDGE_VALID) && (!record || record->enabled);
}

}   // namespace

hoEDGE_HIDEOUT::hoEDGE_HIDEOUT(const hoEDGE_QUERY& source, uint8_t kind) : query(source), m_kind(kind)
{
    placement.SetIdentity();
}

void hoEDGE_HIDEOUT::Frame(m3dMATR& out) const
{
    const hoEDGE* edge = position.GetEdge();
    if (!edge) {
        out.SetIdentity();
        return;
    }
    edge->FrameAt(out, position.GetDistance(), &query.up);
    out.Orthonormalize();
}

void hoEDGE_HIDEOUT::GetCornerFrame(m3dMATR& out, bool turnCorners) const
{
    Frame(out);
    const hoEDGE* edge = position.GetEdge();
    if (!turnCorners || !edge)
        return;
    const float r = (edge->flags & hoEDGE_LOW) ? kCornerRadiusLow : kCornerRadiusHigh;
    const float s = edge->usableStart, e = edge->usableEnd, length = edge->length, t = position.GetDistance();
    // Turns by the angle about the frame's y axis round a pivot kCornerPivot
    // out of the cover, after moving along x by shift.
    const auto turnAbout = [&out](float shift, float degrees) {
        out.Translate(shift, 0.0f, kCornerPivot, 1);
        out.RotateYDeg(degrees, 1);
        out.Translate(0.0f, 0.0f, -kCornerPivot, 1);
    };
    // A usable range that stops short of a connected end marks a corner turned on an arc. The
    // arc's zone starts h inside the usable limit, and shifting by d brings the frame back to that
    // start, so every distance in the zone turns about the same pivot. Example on a low edge with
    // s = 0.3: h = 0.5, so the turn begins below t = 0.8 and reaches atan(1) = 45 degrees at t =
    // 0.3, half of a 90 degree corner. The neighbour's own zone supplies the other half.
    if (edge->endFlags[edge->EndAt(false)] & hoEND_CONNECTED) {
        if (s > 0.0f) {
            const float h = s / r * 0.5f, d = s + h - t;
            if (d > 0.0f)
                turnAbout(d, d * std::atan(2.0f * h) / h * kRadToDeg);
        } else if (s < 0.0f && t < 0.0f && -s > kNoRoom) {
            // A range reaching beyond the end is turned on the spot, in proportion to how far t
            // has gone past it. With s = -0.3 and r = 0.3 the full turn is 45 degrees, so t =
            // -0.15 gives 22.5. The kNoRoom test keeps the divisions away from a vanishing s.
            out.RotateYDeg(-(90.0f - std::atan(r / -s) * kRadToDeg) * (t / s), 1);
        }
    }
    if (edge->endFlags[edge->EndAt(true)] & hoEND_CONNECTED) {
        if (length > e) {
            // Mirror of the start side: the zone begins at e - h, and both the shift and the angle
            // change sign.
            const float h = (length - e) / r * 0.5f, d = t - (e - h);
            if (d > 0.0f)
                turnAbout(-d, -(std::atan(2.0f * h) / h * d * kRadToDeg));
        } else if (length < e && t > length && e - length > kNoRoom) {
            out.RotateYDeg((90.0f - std::atan(r / (e - length)) * kRadToDeg) * ((t - length) / (e - length)), 1);
        }
    }
}

bool hoEDGE_HIDEOUT::IsValid() const
{
    const hoEDGE* edge = position.GetEdge();
    if (!edge)
        return false;
    const hoGEOM_REC* record = edge->Owner();
    // An edge without a record, or whose record has no owner, is valid; a record that had an owner
    // entity stops being valid once that entity can no longer be found.
    return !record || !record->hasOwner || record->OwnerEntity();
}

void hoEDGE_HIDEOUT::UpdatePlacement()
{
    const hoEDGE* edge = position.GetEdge();
    // The high flag is refreshed before anything else because Radius picks the low or high corner
    // radius by it, and the last line lifts the placement by that radius along the frame's y axis.
    // Without an edge the flag is cleared.
    flags = uint8_t((flags & ~hoHIDEOUT_HIGH) | (edge && !(edge->flags & hoEDGE_LOW) ? hoHIDEOUT_HIGH : 0));
    if (!IsValid()) {
        placement.SetIdentity();
        return;
    }
    GetCornerFrame(placement, true);
    placement.Translate(0.0f, Radius(), 0.0f, 1);
}

bool hoEDGE_HIDEOUT::Search(hoEDGE_REF& out)
{
    out = hoFindEdgeOfKind(query);
    return !out.IsEmpty();
}

float hoEDGE_HIDEOUT::Radius() const { return (flags & hoHIDEOUT_HIGH) ? query.cornerRadius : query.cornerRadiusLow; }

uint32_t hoEDGE_HIDEOUT::Step(float x, hoEDGE_REF& out)
{
    out = position;
    hoEDGE* edge = out.GetEdge();
    if (!edge)
        return hoSTEP_STOPPED;
    const bool forward = x > 0.0f;
    const float d = out.GetDistance();
    // Room is measured to the usable limit but toEnd to the edge's real end, and the two differ
    // near corners. An x of 0 is handled as a backward step.
    const float room = forward ? edge->usableEnd - d : d - edge->usableStart;
    const float toEnd = forward ? edge->length - d : d;
    const uint16_t side = edge->endFlags[edge->EndAt(forward)];
    hoEDGE* next = LinkedNeighbour(*edge, forward);
    uint32_t status = (next || room > kNoRoom) ? hoSTEP_ROOM : 0u;
    if (toEnd < kNearEnd)
        status |= side & kCopiedSideFlags;
    if (next && toEnd < kTransition)
        status |= hoSTEP_TRANSITION;
    const float moved = d + x;
    // Example with length 4.2, usableEnd 4 and d = 3.5: x = 0.4 fits and gives 3.9. With x = 1 a
    // linked neighbour receives 4.5 - 4.2 = 0.3, and without one the step ends at 4 with
    // hoSTEP_STOPPED. The distance on the neighbour is not clamped to its usable range.
    if (room >= std::fabs(x)) {
        out.Set(edge, moved);
        return status;
    }
    if (next) {
        // Onto the neighbour, the overshoot kept: past the end side onto its
        // start side, before the start side onto its end side.
        out.Set(next, forward ? moved - edge->length : next->length + moved);
        return status;
    }
    out.Set(edge, forward ? edge->usableEnd : edge->usableStart);
    return status | hoSTEP_STOPPED;
}

float hoEDGE_HIDEOUT::MoveAlong(float x, hoEDGE_REF& out)
{
    out = position;
    hoEDGE* edge = out.GetEdge();
    if (!edge)
        return 0.0f;
    const bool forward = x > 0.0f;
    float covered = 0.0f;
    for (int32_t walked = 0; walked < kMostEdgesWalked; ++walked) {
        // Covered is signed like x and sums the usable stretches only, so the gaps at corners cost
        // nothing. Example: d = 3, usableEnd 4 and x = 2.5 use up 1 here; if the next edge is
        // usable from 0.2 to 5, the walk ends there at 0.2 + 2.5 - 1 = 1.7 and returns 2.5. A walk
        // cut short returns the smaller sum and leaves out at the last limit reached.
        const float bound = forward ? edge->usableEnd : edge->usableStart;
        const float d = out.GetDistance();
        if (std::fabs(bound - d) + std::fabs(covered) > std::fabs(x)) {
            out.Set(edge, d + x - covered);
            return x;
        }
        covered += bound - d;
        out.Set(edge, bound);
        const int32_t end = edge->EndAt(forward);
        if (!(edge->endFlags[end] & (hoEND_CONNECTED | hoEND_OUTER)) || edge->neighbours[end].IsEmpty())
            break;
        hoEDGE* next = edge->neighbours[end][0];
        float turn =
            m3dV::SignedAngleDeg(FrameAxis(*edge, bound, 1), FrameAxis(*edge, bound, 0), FrameAxis(*next, 0.0f, 0));
        // Walking back crosses the same corner with the opposite sign. Flipping it lets one pair
        // of limits judge the corner alike from both sides: a turn of -60 forward reads +60
        // backward and is followed either way.
        if (!forward)
            turn = -turn;
        if (turn < kMostTurnLeft || turn > kMostTurnRight)
            break;
        edge = next;
        out.Set(edge, forward ? edge->usableStart : edge->usableEnd);
        if (std::fabs(covered) >= std::fabs(x))
            break;
    }
    return covered;
}

bool hoEDGE_HIDEOUT::SetOnEdge(int32_t kind, const hoEDGE_HIDEOUT* source, hoEDGE* edge)
{
    if (!source || !edge)
        return false;
    // The edge supplies nothing but a direction. ChangeEdge picks the target from the links of the
    // source's edge, and reads the direction for kind 6 alone.
    const m3dV direction = FrameAxis(*edge, 0.0f, 0);
    return ChangeEdge(direction, kind, *source);
}

bool hoEDGE_HIDEOUT::MoveToNeighbour(int32_t kind, const hoEDGE_HIDEOUT* source)
{
    const hoEDGE* edge = source ? source->position.GetEdge() : nullptr;
    if (!edge || (kind != 0 && kind != 1))
        return false;
    const bool forward = kind == 1;
    hoEDGE* next = edge->NeighbourAt(forward);
    if (!next)
        return false;
    const float d = source->position.GetDistance();
    // Carries the place over the shared end instead of snapping to it. Forward from d = 4.1 on an
    // edge of length 4 gives 0.1, and from 3.9 gives -0.1; backward from -0.1 onto a neighbour of
    // length 3 gives 2.9. A distance outside the edge is allowed, as GetCornerFrame turns the
    // frame there.
    position.Set(next, forward ? d - edge->length : d + next->length);
    UpdatePlacement();
    return true;
}

bool hoEDGE_HIDEOUT::ChangeEdge(const m3dV& direction, int32_t kind, const hoEDGE_HIDEOUT& other)
{
    hoEDGE* edge = other.position.GetEdge();
    if (!edge)
        return false;
    hoEDGE* target = nullptr;
    float at = 0.0f;
    if (kind == 6) {
        m3dMATR frame;
        other.Frame(frame);
        const bool forward = m3dV::Dot(direction, hoMatrixRow(frame, 0)) > 0.0f;
        // A jump link on the side faced wins over the twin; a direction square to the edge counts
        // as the start side.
        if (hoEDGE* link = edge->jumpLinks[forward ? 1 : 0]) {
            target = link;
            at = forward ? link->usableStart : link->usableEnd;
        } else if (edge->twin) {
            target = edge->twin;
            // The twin runs the opposite way, so the distance is mirrored: 1 on this edge becomes
            // 3 on a twin of length 4, or 2.5 if its usable range ends there. The clamp needs
            // usableStart to be no greater than usableEnd.
            at = std::clamp(edge->twin->length - other.position.GetDistance(), edge->twin->usableStart,
                            edge->twin->usableEnd);
        }
    } else if (kind == 7 || kind == 8) {
        const bool endSide = kind == 8;
        const int32_t end = edge->EndAt(endSide);
        if ((edge->endFlags[end] & hoEND_OUTER) && !edge->neighbours[end].IsEmpty()) {
            target = edge->neighbours[end][0];
            at = endSide ? target->usableStart : target->usableEnd;
        }
    }
    // Unknown kinds and missing links arrive here with a null target and fail along with edges
    // that are not valid or whose record is disabled.
    if (!Usable(target))
        return false;
    position.Set(target, at);
    UpdatePlacement();
    return true;
}

void hoEDGE_HIDEOUT::DistancesToEnds(float& left, float& right, bool stopAtCorners) const
{
    left = right = 0.0f;
    hoEDGE* edge = position.GetEdge();
    if (!edge)
        return;
    const float angle = stopAtCorners ? kCornerTurn : hoNO_DISTANCE;
    m3dMATR frame;
    Frame(frame);
    const m3dV here = hoMatrixRow(frame, 3);
    // Left belongs to the start side and right to the end side. Both are straight lines from the
    // current point, so past a corner they are shorter than the way along the edges.
    for (const bool fromEnd : {false, true}) {
        const hoEDGE_REF end = hoPointOnEdge(edge, position.GetDistance(), fromEnd, false, hoNO_DISTANCE, angle);
        m3dV at;
        end.GetEdge()->PointAt(at, end.GetDistance());
        (fromEnd ? right : left) = (at - here).Length();
    }
}

m3dV hoEDGE_HIDEOUT::BodyPoint() const
{
    m3dMATR frame;
    Frame(frame);
    return hoMatrixRow(frame, 3) + hoMatrixRow(frame, 2) * Radius() + hoMatrixRow(frame, 1) * query.coverHeight;
}

bool hoEDGE_HIDEOUT::PlaceAlong(hoEDGE_HIDEOUT& source, float distance, float minimum)
{
    hoEDGE_REF cursor;
    const float covered = source.MoveAlong(distance, cursor);
    // The minimum is compared with the distance really covered, so a walk stopped early by a
    // corner or an open end can be refused.
    if (std::fabs(covered) < minimum || cursor.IsEmpty())
        return false;
    position = cursor;
    UpdatePlacement();
    return true;
}

bool hoEDGE_HIDEOUT::PlaceForQuery()
{
    flags = 0;
    hoEDGE_REF found;
    if (!Search(found))
        return false;
    const hoGEOM_REC* record = found.GetEdge()->Owner();
    // An edge found on a record without an object index, or whose owner entity is gone, is refused
    // before it is adopted. The flags were already cleared by then, while position and placement
    // stay as they were.
    if (record && (record->objectIndex == -1 || (record->hasOwner && !record->OwnerEntity())))
        return false;
    position = found;
    UpdatePlacement();
    return true;
}

void hoEDGE_HIDEOUT::SnapToPoint(const m3dV& point)
{
    hoEDGE* edge = position.GetEdge();
    if (!edge)
        return;
    m3dMATR frame;
    Frame(frame);
    // The offset along x is relative to the current place, hence the addition. At distance 1 on an
    // edge of length 4, a point 2 ahead gives 3 and one 5 ahead is held at 4. The limits are the
    // edge's ends, not its usable range.
    const float along = m3dV::Dot(point - hoMatrixRow(frame, 3), hoMatrixRow(frame, 0));
    position.Set(edge, std::clamp(position.GetDistance() + along, 0.0f, edge->length));
    UpdatePlacement();
}

bool hoEDGE_HIDEOUT::HasRoom(float total, float width, float needed, const void* target) const
{
    float occupiedLeft = hoNO_DISTANCE;
    float occupiedRight = hoNO_DISTANCE;
    hoOCCUPANCY_LIST::Get().NearestOccupants(position, width * 2.0f, target, occupiedLeft, occupiedRight);
    // The needed distance must be free on each side separately, whereas total is tested against
    // both sides together.
    if (needed > occupiedLeft || needed > occupiedRight)
        return false;
    if (width * 2.0f < occupiedLeft && width * 2.0f < occupiedRight)
        return true;
    // Each neighbour takes up one width, and a side ends at the occupant or the corner, whichever
    // is nearer. With width 0.5, occupants at 0.8 and 0.9 and both ends 3 away, 0.3 + 0.4 = 0.7 is
    // left, so a total of 0.6 fits and 0.8 does not.
    occupiedLeft -= width;
    occupiedRight -= width;
    float endLeft = 0.0f;
    float endRight = 0.0f;
    DistancesToEnds(endLeft, endRight, true);
    return total < std::min(endRight, occupiedRight) + std::min(endLeft, occupiedLeft);
}
