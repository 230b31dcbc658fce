/*
 * Finds the cover edge a character can take from where it stands, and the edges it can jump to
 * across a gap. hoFindEdgeOfKind picks a collector by query type; the collector narrows the
 * records by a ray, a sweep or the current edge, and the floor scorer chooses one edge and a
 * distance on it. Jump linking builds on the same floor search: it marches outward from an open
 * side, searches back towards the cover and walks the found chain to its near side. Linking takes
 * two passes, because settling one-way links needs the results of the first.
 */
#include "engine/cover/ho_edge_search.h"

#include <algorithm>
#include <cmath>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"

namespace {

// An edge's frame as vectors: x runs along the edge towards its end side, y is its up, z points
// out of the cover, p is the point on the edge.
struct FRAME {
    m3dV x, y, z, p;
};

FRAME EdgeSearchFrameOf(const hoEDGE& edge, float distance)
{
    m3dMATR m;
    edge.FrameAt(m, distance, nullptr);
    return {hoMatrixRow(m, 0), hoMatrixRow(m, 1), hoMatrixRow(m, 2), hoMatrixRow(m, 3)};
}

// The scorer's limits (degrees and units).
constexpr float kBehindLimit = 90.0f;
constexpr float kTiltLimit = 30.0f;
constexpr float kMostBelow = 0.5f;
constexpr float kMostAbove = -2.0f;
constexpr float kMostAside = 1.0f;
constexpr float kFacingLimit = 110.0f;
constexpr float kFacingLimitWide = 135.0f;
constexpr float kSideLimit = 80.0f;
// A 300th per degree: looking 60 degrees past the edge costs 0.2, and 180 degrees costs 0.6.
constexpr float kAnglePerScore = 0.0033333334f;

// The jump searches: the marching segments' ends, the lift and reach of
// their base, the least gap beyond the side, the chain limits.
constexpr float kSegmentEnds[5] = {2.3f, 3.3f, 4.3f, 5.3f, 6.3f};
constexpr float kSingleSegment = 3.3f;
constexpr float kBaseLift = 0.6f;
constexpr float kLeastGap = 1.0f;
constexpr float kChainLength = 1.5f;
constexpr float kChainAngle = 20.0f;
constexpr float kAlignLimit = 40.0f;
// A jump's landing search reaches half a unit beyond a default query's.
constexpr float kJumpReach = 2.0f + 0.5f;

// The record holds a live instance (an owner that still exists).
bool OnLiveInstance(const hoGEOM_REC* record) { return record && record->hasOwner && record->OwnerEntity(); }

m3dV ClosestOnSegment(const m3dV& point, const m3dV& a, const m3dV& b, float* t = nullptr)
{
    const m3dV ab = b - a;
    const float lengthSq = m3dV::Dot(ab, ab);
    // A segment without length gives u 0, hence point a, instead of a division by zero.
    float u = lengthSq > 0.0f ? m3dV::Dot(point - a, ab) / lengthSq : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    if (t)
        *t = u;
    return a + ab * u;
}

// The query a jump search makes from the side's frame: facing back into
// the cover (-z) with up y, search kind 1, reach + 0.5.
void SetJumpQuery(hoEDGE_QUERY& query, const m3dV& at, const FRAME& f)
{
    m3dMATR m;
    // The loop below writes three columns; the identity supplies the rest.
    m.SetIdentity();
    const m3dV back = f.z * -1.0f;
    const m3dV x = m3dV::Cross(f.y, back);
    const m3dV rows[4] = {x, f.y, back, at};
    for (int32_t r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    // Current and wanted placement are the same here, so the ray and the scoring start from one
    // point.
    query.SetFrame(m, m, 1);
}

}   // namespace

void hoEDGE_SCORER_FLOOR::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point)
{
    out = hoSCORE_RESULT{};
    out.edge = edge;
    out.distance = 0.0f;
    // A usable range of a single point (start equal to end) still passes.
    if (!edge || !(edge->flags & hoEDGE_VALID) || edge->usableStart > edge->usableEnd)
        return;
    const FRAME f = EdgeSearchFrameOf(*edge, edge->length * 0.5f);
    // The character must stand on the z side of the edge's middle, and the edge's up may lean at
    // most 30 degrees from the query's.
    if (m3dV::AngleDeg(query.position - f.p, f.z) > kBehindLimit || m3dV::AngleDeg(f.y, query.up) > kTiltLimit)
        return;
    // Both ends are laid out from the middle frame along its x, which treats the edge as straight.
    const m3dV start = f.p - f.x * (edge->length * 0.5f);
    const m3dV a = start + f.x * edge->usableStart;
    const m3dV b = start + f.x * edge->usableEnd;
    const m3dV c = ClosestOnSegment(point, a, b);
    const m3dV d = c - point;
    const float h = m3dV::Dot(d, f.y);
    // Taking the height out of d leaves the sideways distance: an edge 0.3 above and 0.4 aside
    // gives h 0.3 and r 0.4, not the full 0.5.
    const float r = (d - f.y * h).Length();
    // The limit of 1 aside holds whatever the search distance, so a search distance narrows this
    // test only when it is below 1.
    if (h > kMostBelow || h < kMostAbove || r > kMostAside || r > query.searchDistance)
        return;
    const m3dV toEdge = c - query.wantedPosition;
    const float facing = m3dV::AngleDeg(toEdge, query.direction);
    const float limit = (query.flags & hoQF_WIDE_ENTRY) ? kFacingLimitWide : kFacingLimit;
    // The angle is taken from the outward z, so larger means facing the cover more squarely: the
    // usual limit of 110 admits directions within 70 degrees of straight in.
    if (m3dV::AngleDeg(query.direction, f.z) < limit)
        return;
    const m3dV intoCover = f.z * -1.0f;
    if (m3dV::SignedAngleDeg(query.up, toEdge, intoCover) > kSideLimit ||
        m3dV::AngleDeg(query.direction, intoCover) > query.angleLimit)
        return;
    out.valid = true;
    // Lower is better. With r 0.5, search distance 2 and facing 60 degrees the score is 0.25 + 0.2
    // = 0.45.
    out.score = r / query.searchDistance + facing * kAnglePerScore;
    float t = 0.0f;
    // The place on the edge comes from the wanted position, not from the point that was scored.
    // With a usable range of 0.5 to 3.5 and t 0.25 the distance is 1.25.
    ClosestOnSegment(query.wantedPosition, a, b, &t);
    out.distance = edge->usableStart + (edge->usableEnd - edge->usableStart) * t;
    out.hasDistance = true;
}

bool hoRayTest(const hoEDGE_QUERY& query, const m3dV& from, const m3dV& to, m3dV* hitPoint, m3dOBJECT** hitObject)
{
    // Without the engine interface the answer is the same as for a clear path; the outputs are
    // written only on a hit.
    if (!gsEngineIface)
        return false;
    m3dOBJECT* ignore = query.ignoreObject;
    // A query made from cover ignores the object of its current edge unless it names another, so
    // that the cover held does not block its own tests.
    if (!ignore && query.current.GetEdge())
        ignore = query.current.GetEdge()->Object();
    gsRAY_RESULT hit;
    if (!gsEngineIface->RayQueryFiltered(from, to, ignore, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
        return false;
    if (hitPoint)
        *hitPoint = hit.point;
    if (hitObject)
        *hitObject = hit.object;
    return true;
}

// Follows hoRayTest's rules for the ignored object and the outputs, but moves a body of the given
// radius along the path.
bool hoSweepTest(const hoEDGE_QUERY& query, const m3dV& from, const m3dV& to, float radius, m3dOBJECT** hitObject)
{
    if (!gsEngineIface)
        return false;
    m3dOBJECT* ignore = query.ignoreObject;
    if (!ignore && query.current.GetEdge())
        ignore = query.current.GetEdge()->Object();
    gsRAY_RESULT hit;
    if (!gsEngineIface->SweepQuery(from, to, radius, ignore, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
        return false;
    if (hitObject)
        *hitObject = hit.object;
    return true;
}

namespace {

// The records of the kind of an object, appended.
void AddRecordsOf(const m3dOBJECT* object, uint8_t kind, dsVECTOR<hoGEOM_REC*>& candidates)
{
    hoGEOM_DB* db = hoGetGeomDb();
    if (!db || !object)
        return;
    dsVECTOR<hoGEOM_REC*> records;
    db->RecordsOfObject(object, records);
    for (hoGEOM_REC* record : records)
        if (record->Kind() == kind)
            candidates.Push(record);
}

// A direction along the up axis looks at no cover.
bool LooksAlongUp(const hoEDGE_QUERY& query)
{
    // What remains after removing the part along up, which must be of unit length. A zero
    // direction counts as looking along up as well.
    const m3dV flat = query.direction - query.up * m3dV::Dot(query.direction, query.up);
    return flat.Length() <= 1e-6f;
}

// The search of the kinds that test along the query: the query's named
// object's records first; nothing along the up axis; the records of the
// object the test hits; else what `nearby` gathers.
template <class TEST, class NEARBY>
void SearchAlongQuery(const hoEDGE_QUERY& query, uint8_t kind, dsVECTOR<hoGEOM_REC*>& candidates, TEST test,
                      NEARBY nearby)
{
    if (!hoGetGeomDb())
        return;
    if (query.searchObject) {
        AddRecordsOf(query.searchObject, kind, candidates);
        return;
    }
    if (LooksAlongUp(query))
        return;
    m3dOBJECT* hit = nullptr;
    // A hit settles the search even when the object has no records of the kind: the candidates
    // then stay empty and `nearby` is not tried, so an obstacle in front hides the edges around
    // it.
    if (test(hit)) {
        AddRecordsOf(hit, kind, candidates);
        return;
    }
    nearby();
}

}   // namespace

// The fallback names the base class explicitly; an unqualified call would dispatch to this
// override again and recurse.
void hoEDGE_COLLECTOR_FLOOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    SearchAlongQuery(
        query, Kind(), candidates,
        [&](m3dOBJECT*& hit) {
            const m3dV from = query.wantedPosition;
            return hoRayTest(query, from, from + query.direction * query.searchDistance, nullptr, &hit);
        },
        [&] { hoEDGE_COLLECTOR::Search(query, candidates, point); });
}

void hoEDGE_COLLECTOR_SWEEP::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    SearchAlongQuery(
        query, Kind(), candidates,
        [&](m3dOBJECT*& hit) {
            // Both ends of the sweep rise by half the radius, 0.125 for a radius of 0.25, so the
            // path stays parallel to the query's direction.
            const m3dV lift = query.up * (m_radius * 0.5f);
            const m3dV to = query.wantedPosition + query.direction * query.searchDistance + lift;
            return hoSweepTest(query, query.wantedPosition + lift, to, m_radius, &hit);
        },
        [&] { hoEDGE_COLLECTOR::Search(query, candidates, point); });
}

void hoEDGE_COLLECTOR_FORWARD::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    SearchAlongQuery(
        query, Kind(), candidates,
        [&](m3dOBJECT*& hit) {
            // The ray uses a fresh query that takes over a single flag. Neither the ignored object
            // nor the current edge is copied, so this ray can hit the cover the character is
            // already in.
            hoEDGE_QUERY ray;
            ray.flags = uint16_t(query.flags & hoQF_STATIC_RAYS);
            const m3dV from = query.wantedPosition;
            return hoRayTest(ray, from, from + query.direction * query.searchDistance, nullptr, &hit);
        },
        [&] { hoEDGE_COLLECTOR::Search(query, candidates, point); });
}

void hoEDGE_COLLECTOR_ATTACHED::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV&)
{
    // Nothing is searched: the only candidate is the record of the current edge, so the pick can
    // move the character only within that record. An empty position yields none.
    const hoEDGE* edge = query.current.GetEdge();
    hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    if (record && record->Kind() == Kind())
        candidates.Push(record);
}

hoEDGE_REF hoFindFloorEdge(const hoEDGE_QUERY& query)
{
    hoEDGE_COLLECTOR_FLOOR collector;
    hoEDGE_SCORER_FLOOR scorer;
    hoEDGE_REF found;
    // The query's position is the point scored against, so raising the query shifts the height
    // window, while the collector's ray still starts at the wanted position.
    if (!hoCollectCandidates(collector, query, scorer.candidates, query.position))
        return found;
    hoPickBestEdge(scorer, found, query, query.position);
    return found;
}

namespace {

hoEDGE_REF FindWith(hoEDGE_COLLECTOR& collector, const hoEDGE_QUERY& query)
{
    hoEDGE_SCORER_FLOOR scorer;
    hoEDGE_REF found;
    if (hoCollectCandidates(collector, query, scorer.candidates, query.position))
        hoPickBestEdge(scorer, found, query, query.position);
    return found;
}

}   // namespace

hoEDGE_REF hoFindEdgeOfKind(const hoEDGE_QUERY& query)
{
    switch (query.queryType) {
    case 1:
    case 4:
    case 5: return hoFindFloorEdge(query);
    case 2: {
        hoEDGE_COLLECTOR_SWEEP collector(0.25f);
        return FindWith(collector, query);
    }
    case 6: {
        hoEDGE_COLLECTOR_SWEEP collector(0.1f);
        return FindWith(collector, query);
    }
    case 7: {
        hoEDGE_COLLECTOR_ATTACHED collector;
        return FindWith(collector, query);
    }
    // Takes every other type, including the 0 a new query holds.
    default: {
        hoEDGE_COLLECTOR_FORWARD collector;
        return FindWith(collector, query);
    }
    }
}

// Walks from the position towards one side (the end side with fromEnd) over linked edges and
// answers the far end of the last edge reached. The limits bound the walk, not the answer: when no
// neighbour can be taken, it is the first edge's own end on that side.
hoEDGE_REF hoPointOnEdge(hoEDGE* first, float position, bool fromEnd, bool atUsableRange, float lengthLimit,
                         float angleLimit)
{
    hoEDGE_REF point;
    if (!first)
        return point;
    hoEDGE* at = first;
    // The length from the position to the far end of the edge reached. With fromEnd, length 2 and
    // position 1.5 it starts at 0.5; under a limit of 1.5 a neighbour of 0.8 is taken (1.3), a
    // further one of 0.4 is not (1.7).
    float d = fromEnd ? first->length - position : position;
    const FRAME firstFrame = EdgeSearchFrameOf(*first, 0.0f);
    dsVECTOR<const hoEDGE*> passed;
    passed.Push(first);
    while (d < lengthLimit) {
        const int32_t end = at->EndAt(fromEnd);
        if (!(at->endFlags[end] & hoEND_CONNECTED) || at->neighbours[end].IsEmpty())
            break;
        hoEDGE* next = at->neighbours[end][0];
        // Only whole edges are added, and the list of passed edges ends the walk on a closed loop.
        if (d + next->length > lengthLimit || std::find(passed.begin(), passed.end(), next) != passed.end())
            break;
        const FRAME nextFrame = EdgeSearchFrameOf(*next, 0.0f);
        // Measured against the first edge, not the previous one, so small bends add up along a
        // curved chain.
        if (std::fabs(m3dV::SignedAngleDeg(firstFrame.y, nextFrame.x, firstFrame.x)) > angleLimit)
            break;
        passed.Push(next);
        at = next;
        d += next->length;
    }
    const float distance = atUsableRange ? (fromEnd ? at->usableEnd : at->usableStart) : (fromEnd ? at->length : 0.0f);
    point.Set(at, distance);
    return point;
}

bool hoCheckJumpAlignment(const hoEDGE& from, const hoEDGE& to)
{
    // The jump leaves the end side of `from` and arrives at the start side of `to`, so the
    // argument order matters. Both angles are signed, which limits the turn in one sense only.
    const FRAME a = EdgeSearchFrameOf(from, from.length);
    const FRAME b = EdgeSearchFrameOf(to, 0.0f);
    const m3dV gap = b.p - a.p;
    return m3dV::SignedAngleDeg(a.y, a.x, gap) <= kAlignLimit && m3dV::SignedAngleDeg(b.y, gap, b.x) <= kAlignLimit;
}

// Looks for a landing beyond one side of the edge. The full search marches five segments out to
// 6.3 and refuses edges with a living owner as origin and as target; the short one tries a single
// point at 3.3. `landing` is written only on success.
hoEDGE* hoFindJumpTarget(hoEDGE* edge, bool endSide, bool full, float* landing)
{
    if (!edge || !(edge->flags & hoEDGE_VALID))
        return nullptr;
    if (full && OnLiveInstance(edge->Owner()))
        return nullptr;
    if (edge->endFlags[edge->EndAt(endSide)] & hoEND_CONNECTED)
        return nullptr;
    const FRAME f = EdgeSearchFrameOf(*edge, endSide ? edge->length : 0.0f);
    const m3dV outward = endSide ? f.x : f.x * -1.0f;
    // An edge in line with this one lies 0.6 below and 0.6 aside of the base, within the scorer's
    // limits of 2 and 1.
    const m3dV base = f.p + f.y * kBaseLift + f.z * kBaseLift;
    hoEDGE_QUERY query;
    if (full)
        query.flags |= hoQF_STATIC_RAYS;
    const int32_t segments = full ? 5 : 1;
    for (int32_t i = 0; i < segments; ++i) {
        // Each segment starts where the last one ended: 0 to 2.3, 2.3 to 3.3, and so on.
        const float s = full ? (i == 0 ? 0.0f : kSegmentEnds[i - 1]) : 0.0f;
        const float e = full ? kSegmentEnds[i] : kSingleSegment;
        query.flags |= hoQF_WIDE_ENTRY;
        // An obstacle ends the whole search, since later segments lie behind it.
        if (hoRayTest(query, base + outward * s, base + outward * e))
            return nullptr;
        SetJumpQuery(query, base + outward * e, f);
        query.searchDistance = kJumpReach;
        const hoEDGE_REF found = hoFindFloorEdge(query);
        hoEDGE* candidate = found.GetEdge();
        if (!candidate || (full && OnLiveInstance(candidate->Owner())))
            continue;
        // From a start side the landing is at the far (end) side of the
        // candidate's chain, from an end side at its start side.
        const hoEDGE_REF land =
            hoPointOnEdge(candidate, found.GetDistance(), !endSide, true, kChainLength, kChainAngle);
        hoEDGE* target = land.GetEdge();
        if (!target)
            continue;
        m3dV at;
        target->PointAt(at, land.GetDistance());
        // Measured along the outward axis from the side itself, so the search passes over the same
        // edge or one close beside it: a landing at 0.8 is skipped and the next segment tried, one
        // at 2.1 is taken.
        if (m3dV::Dot(at - f.p, outward) >= kLeastGap) {
            if (landing)
                *landing = land.GetDistance();
            return target;
        }
    }
    return nullptr;
}

// Rebuilds the jump links of the given records; index 0 is the start side, 1 the end side. Records
// with a living owner are skipped in both passes and keep the links they have.
void hoLinkOpenEnds(const dsVECTOR<hoGEOM_REC*>& records)
{
    for (hoGEOM_REC* record : records) {
        if (OnLiveInstance(record))
            continue;
        for (hoEDGE* edge : record->edges)
            for (const bool endSide : {false, true}) {
                const uint16_t side = edge->endFlags[edge->EndAt(endSide)];
                const bool search = (side & hoEND_OPEN) && !(side & hoEND_CONNECTED);
                // A side that is not open, or is connected, has its link cleared, so no old link
                // survives a rebuild.
                edge->jumpLinks[endSide ? 1 : 0] = search ? hoFindJumpTarget(edge, endSide, true) : nullptr;
            }
    }
    // A link one way only becomes mutual when the pair lines up, else it goes.
    for (hoGEOM_REC* record : records) {
        if (OnLiveInstance(record))
            continue;
        for (hoEDGE* edge : record->edges) {
            // A start side lands on the other edge's end side, so the return link is index 1. If
            // that side already holds a link, even to another edge, both stay as they are; the
            // order of the records therefore decides which edge fills an empty side.
            if (hoEDGE* back = edge->jumpLinks[0]; back && !back->jumpLinks[1]) {
                if (hoCheckJumpAlignment(*back, *edge))
                    back->jumpLinks[1] = edge;
                else
                    edge->jumpLinks[0] = nullptr;
            }
            // The mirrored case: this edge is now the one jumped from, hence the swapped
            // arguments.
            if (hoEDGE* ahead = edge->jumpLinks[1]; ahead && !ahead->jumpLinks[0]) {
                if (hoCheckJumpAlignment(*edge, *ahead))
                    ahead->jumpLinks[0] = edge;
                else
                    edge->jumpLinks[1] = nullptr;
            }
        }
    }
}
