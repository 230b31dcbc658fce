/*
 * Turns places on cover edges into heap-made candidates for the cover user. Search has the hideout
 * system place a hideout for the query and copies its place out; the two neighbour searches start
 * from the user's present edge and either step into a linked neighbour or walk the chain. Each of
 * them ends in hoFillCandidate, which reads edge and record at that moment, so a candidate is a
 * snapshot beside a reference to the live edge.
 */
#include "engine/cover/ho_entry_search.h"

#include <cmath>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/obj/m3d_object.h"

namespace {

// A walk along the chain shorter than this finds no new place.
constexpr float kLeastAlongWall = 0.01f;

// The edge can be taken: valid, in an enabled record with an object.
bool EntryEdgeUsable(const hoEDGE* edge)
{
    // A null edge gives a null record, so the one record test below covers a missing edge and an
    // edge without owner alike.
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    return record && (edge->flags & hoEDGE_VALID) && record->enabled && record->IsValid() && record->objectIndex >= 0;
}

hoCANDIDATE* CandidateAt(const hoEDGE_REF& place)
{
    if (!place.GetEdge())
        return nullptr;
    // Nothing here keeps the new candidate; the raw pointer goes to the caller.
    auto* candidate = new hoEDGE_CANDIDATE();
    hoFillCandidate(*candidate, place, !(place.GetEdge()->flags & hoEDGE_LOW));
    return candidate;
}

}   // namespace

void hoFillCandidate(hoCANDIDATE& candidate, const hoEDGE_REF& place, bool high)
{
    const hoEDGE* edge = place.GetEdge();
    const hoGEOM_REC* record = edge->Owner();
    edge->FrameAt(candidate.edgeFrame, 0.0f, nullptr);
    candidate.edgeFrame.Orthonormalize();
    candidate.edgeLength = edge->length;
    candidate.usableLeft = edge->usableStart;
    candidate.usableRight = edge->usableEnd;
    candidate.entryPosition = place.GetDistance();
    candidate.flags = high ? hoCANDIDATE::HIGH : 0u;
    candidate.edgeFlags = edge->flags;
    candidate.object = edge->Object();
    candidate.objectName = hoObjectName(candidate.object);
    candidate.standDistance = high ? hoCORNER_RADIUS : hoCORNER_RADIUS_LOW;
    // The record is optional, the edge is not: without a record the protection is 1 and the owner
    // is set to none.
    candidate.protection = record ? record->protection : 1.0f;
    candidate.owner.Set(record && record->hasOwner ? record->OwnerEntity() : nullptr);
    candidate.place = place;
}

bool hoEDGE_CANDIDATE::FreeSpaceTest(float side, float height, float depth) const
{
    // Without the engine table no ray can be cast, and the answer is that there is room.
    if (!gsEngineIface)
        return true;
    const m3dMATR frame = GetEntryFrame();
    const m3dV x = hoMatrixRow(frame, 0);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const m3dV raised = hoMatrixRow(frame, 3) + y * height;
    const m3dV body = raised + z * depth;
    hoEDGE_QUERY probe;
    probe.ignoreObject = const_cast<m3dOBJECT*>(object);
    // With side 0.3, height 1 and depth 0.5 the body point lies 1 up and 0.5 out of the entry
    // point; the first segment crosses it from 0.3 on one side to 0.3 on the other, the second
    // runs the 0.5 out to it.
    return !hoRayTest(probe, body - x * side, body + x * side) && !hoRayTest(probe, raised, body);
}

hoCANDIDATE* hoSYS_ENTRY_SEARCH::Search(const hoENTRY_QUERY& query)
{
    if (!m_system || !hoGetGeomDb())
        return nullptr;
    hoPARAMS params;
    m_system->EntryQuery(query, params);
    // The hideout lives only until this call returns, so the candidate must take its place, flag
    // and radius before then.
    std::unique_ptr<hoEDGE_HIDEOUT> hideout(m_system->FindByQuery(params));
    if (!hideout || !hideout->position.GetEdge())
        return nullptr;
    auto* candidate = new hoEDGE_CANDIDATE();
    hoFillCandidate(*candidate, hideout->position, (hideout->flags & hoHIDEOUT_HIGH) != 0);
    // hoFillCandidate has just set the default radius for this height; the hideout's own replaces
    // it, so this must stay after the fill.
    candidate->standDistance = hideout->Radius();
    return candidate;
}

hoCANDIDATE* hoSYS_ENTRY_SEARCH::FindAdjacent(const hoENTRY_QUERY* /*query*/, const hoUSER& from, const m3dV& direction,
                                              int32_t mode)
{
    hoEDGE* edge = from.place.GetEdge();
    if (!edge)
        return nullptr;
    int32_t end = -1;
    uint16_t needed = 0;
    if (mode == 6) {
        m3dMATR frame;
        edge->FrameAt(frame, 0.0f, nullptr);
        const float along = m3dV::Dot(direction, hoMatrixRow(frame, 0));
        // A direction square to the wall, or a zero one, names no side.
        if (std::fabs(along) <= 1e-6f)
            return nullptr;
        end = edge->EndAt(along > 0.0f);
        needed = hoEND_CONNECTED;
    } else if (mode == 7 || mode == 8) {
        end = edge->EndAt(mode == 8);
        needed = hoEND_OUTER;
    } else {
        return nullptr;
    }
    // The flag and the list are both needed: slot 0 holds the neighbour the corner choice picked,
    // and an empty list has no slot 0.
    if (!(edge->endFlags[end] & needed) || edge->neighbours[end].IsEmpty())
        return nullptr;
    hoEDGE* next = edge->neighbours[end][0];
    if (!EntryEdgeUsable(next))
        return nullptr;
    // Entered at the point they share: the neighbour's end nearer to it.
    m3dV points[2], nextPoints[2];
    edge->Endpoints(points[0], points[1]);
    next->Endpoints(nextPoints[0], nextPoints[1]);
    const m3dV shared = points[end];
    // End indices do not tell which ends touch, so the distance decides; on a tie end 0 is taken.
    const int32_t nextEnd = (nextPoints[0] - shared).Length() <= (nextPoints[1] - shared).Length() ? 0 : 1;
    const bool atLength = nextEnd == next->EndAt(true);
    return CandidateAt(hoEDGE_REF(next, atLength ? next->usableEnd : next->usableStart));
}

hoCANDIDATE* hoSYS_ENTRY_SEARCH::FindAlongWall(const hoUSER& from, float distance)
{
    if (!from.place.GetEdge())
        return nullptr;
    // A throwaway hideout with default parameters, made only to borrow its chain walk.
    hoEDGE_HIDEOUT source(hoPARAMS(), hoKIND_NORMAL);
    source.position = from.place;
    hoEDGE_REF reached;
    const float covered = source.MoveAlong(distance, reached);
    // The covered distance is signed, so its size is compared; a walk the other way counts as
    // well.
    if (std::fabs(covered) < kLeastAlongWall || !EntryEdgeUsable(reached.GetEdge()))
        return nullptr;
    return CandidateAt(reached);
}
