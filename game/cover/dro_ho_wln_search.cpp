/*
 * Finds the wall edge that a move should lead to. droSearchWallMove picks a strategy from the
 * query type; several strategies pair a collector, which gathers geometry records, with a scorer,
 * which rates their edges, and Run joins the two. Jumps and exits instead try several sources in a
 * fixed order, where a later source may replace or stand in for an earlier one. Tuning values come
 * from GameDesc, and the zero-gravity tests share one replaceable gravity source.
 */
#include "game/cover/dro_ho_wln_search.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/dbg_debug.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_jump_nav.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// Gravity is compared by length against this small value, so rounding residue still counts as
// weightless.
constexpr float kNoGravity = 0.000001f;
// The gravity test looks this far past a hit along the cast.
constexpr float kGravityProbe = 0.1f;
constexpr float kOffsetCylinderRadius = 1.0f;
// The standard scorer aims a lone object smaller than this at its centre.
constexpr float kSmallObject = 7.0f;
// The limits are angles in degrees. The penalty multiplies a score and does not rule the edge out.
constexpr float kPlayerUpTurn = 45.0f;
constexpr float kPlayerUpPenalty = 1000.0f;
constexpr float kBackUpLimit = 20.0f;
constexpr float kSideUpLimit = 30.0f;
constexpr float kCrossedFactor = 1.1f;
constexpr float kStrafeMinimum = 1.0f;

// The search's log texts, on the channel "cover/search".
void Log(const char* text) { dbgChannelLog(nullptr, droHO_SEARCH_CHANNEL, "%s", text); }

// A cast through the service table; a radius below 0 casts a ray. The
// ignored object is the query's.
bool Cast(const m3dV& from, const m3dV& to, float radius, m3dOBJECT* ignore, gsRAY_RESULT& hit)
{
    // The hit is cleared first, so a miss leaves a default result and not one from an earlier
    // cast.
    hit = gsRAY_RESULT();
    // A radius of exactly 0 still goes to the sweep.
    if (radius < 0.0f)
        return gsEngineIface->RayQueryFiltered(from, to, ignore, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit);
    return gsEngineIface->SweepQuery(from, to, radius, ignore, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit);
}

hoGEOM_REC* WallRecordOf(const m3dOBJECT* object)
{
    hoGEOM_DB* db = hoGetGeomDb();
    // A hit without an object gives null here, so callers can pass a hit's object on unchecked.
    return db && object ? db->RecordOf(object, hoKIND_WLN) : nullptr;
}

// Usable as a lone candidate: an object index, an owner still there (when
// it has one), enabled.
bool IsUsable(const hoGEOM_REC* record) { return record && record->IsValid() && record->enabled != 0; }

hoGEOM_REC* CurrentRecord(const hoEDGE_QUERY& query)
{
    // Null when the body holds no edge; a comparison with it then excludes no real record.
    const hoEDGE* edge = query.current.GetEdge();
    return edge ? edge->Owner() : nullptr;
}

// The game's description, or one with the defaults.
const droHIDEOUT_SYS_DESC& GameDesc()
{
    static const droHIDEOUT_SYS_DESC kDefaults;
    const dro_hideout_sys* system = droGetHideoutSys();
    // A missing system or description falls back to the defaults, so callers can use the reference
    // without a check. It may point at the system's own description, so fetch it per search.
    const droHIDEOUT_SYS_DESC* desc = system ? system->GetGameDesc() : nullptr;
    return desc ? *desc : kDefaults;
}

m3dMATR FrameOf(const hoEDGE_REF& position)
{
    m3dMATR frame;
    // An empty position yields the identity at the world origin, which looks like a real place, so
    // callers test for an empty position first.
    frame.SetIdentity();
    if (const hoEDGE* edge = position.GetEdge())
        edge->FrameAt(frame, position.GetDistance(), nullptr);
    return frame;
}

m3dV Normalized(m3dV v)
{
    v.Normalize();
    return v;
}

bool IsMarkedOff(const hoEDGE& edge)
{
    const hoGEOM_REC* record = edge.Owner();
    // Once a record is marked, its unmarked edges are out. In an unmarked record no edge is turned
    // away here.
    return record && (record->flags & hoREC_MARKED) && !(edge.flags & hoEDGE_MARKED);
}

void Invalid(hoSCORE_RESULT& out, hoEDGE* edge)
{
    // Scorers call this first, so every early return leaves an invalid result that still names its
    // edge.
    out = hoSCORE_RESULT();
    out.edge = edge;
}

void Valid(hoSCORE_RESULT& out, float score, float offset)
{
    out.valid = true;
    out.score = score;
    out.distance = offset;
    out.hasDistance = true;
}

// Collect, then pick: the shared shape of every strategy.
bool Run(hoEDGE_COLLECTOR& collector, hoEDGE_SCORER& scorer, const hoEDGE_QUERY& query, hoEDGE_REF& out)
{
    // Clearing out first means that a failed run cannot hand back a position from an earlier
    // search.
    out.Reset();
    dsVECTOR<hoGEOM_REC*> candidates;
    if (!hoCollectCandidates(collector, query, candidates, query.position))
        return false;
    // The candidates must be in place before the pick, because droSTANDARD_WALL_SCORER::CanSearch
    // reads their count to choose its aim.
    scorer.candidates.Assign(candidates);
    hoPickBestEdge(scorer, out, query, query.position);
    return !out.IsEmpty();
}

bool RunStandard(hoEDGE_COLLECTOR& collector, const hoEDGE_QUERY& query, hoEDGE_REF& out)
{
    droSTANDARD_WALL_SCORER scorer;
    return Run(collector, scorer, query, out);
}

// The ray-and-cylinder search's one record, or null.
hoGEOM_REC* RayAndCylinder(const hoEDGE_QUERY& query)
{
    const m3dV up = query.wantedUp;
    const m3dV forward = query.wantedForward;
    const m3dV side = Normalized(m3dV::Cross(up, forward));
    // Removing the up and side parts leaves the part along forward, so the casts start on the
    // wanted line but level with the body. With forward (0,0,1), up (0,1,0), wanted position
    // (2,3,-4) and body at (0,1,0), the offset (-2,-2,4) becomes (0,0,4) and the start (2,3,0). Up
    // must have unit length and be square to forward for this to hold.
    m3dV offset = query.position - query.wantedPosition;
    offset = offset - up * m3dV::Dot(offset, up);
    offset = offset - side * m3dV::Dot(offset, side);
    const m3dV start = query.wantedPosition + offset;
    const m3dV end = start + forward * query.searchDistance;
    const hoGEOM_REC* current = CurrentRecord(query);

    gsRAY_RESULT cylinder;
    hoGEOM_REC* cylinderRecord = nullptr;
    float cylinderDistance = 0.0f;
    if (Cast(start, end, GameDesc().wlnJumpOtherCylRadius, query.ignoreObject, cylinder)) {
        cylinderRecord = WallRecordOf(cylinder.object);
        cylinderDistance = (cylinder.point - start).Length();
    }
    // The held wall is never the target, whichever cast finds it.
    if (cylinderRecord == current)
        cylinderRecord = nullptr;
    if (cylinderRecord) {
        // The hit point lies on the surface, so gravity is sampled slightly beyond it.
        if (!droIsZeroGravityAt(cylinder.point + forward * kGravityProbe)) {
            cylinderRecord = nullptr;
        } else {
            gsRAY_RESULT check;
            // A thin ray along the same line must not meet a different object first. A ray that
            // hits nothing leaves the cylinder's record standing.
            if (Cast(start, end, -1.0f, query.ignoreObject, check) && check.object != cylinder.object)
                cylinderRecord = nullptr;
        }
    }
    gsRAY_RESULT ray;
    const bool rayHit = Cast(start, end, -1.0f, query.ignoreObject, ray);
    hoGEOM_REC* chosen = nullptr;
    // The ray's own wall is preferred to the cylinder's. In an exit jump, a record flagged as an
    // exit is accepted even where there is gravity.
    if (rayHit) {
        hoGEOM_REC* record = WallRecordOf(ray.object);
        if (record && record != current &&
            (droIsZeroGravityAt(ray.point + forward * kGravityProbe) ||
             (query.queryType == droMOVE_EXIT_JUMP && (record->flags & hoREC_EXIT))))
            chosen = record;
    }
    // The cylinder's record is used when the ray gave none. With the cylinder's hit at 5, a ray
    // hit at 4 or at 5 rejects it, while one at 6 or a miss lets it through.
    if (!chosen) {
        // A solid ray hit no nearer than the cylinder's blocks it.
        if (!cylinderRecord || (rayHit && (ray.point - start).Length() <= cylinderDistance)) {
            Log("ShootRay&ShootCyl didn't find hideout");
            return nullptr;
        }
        chosen = cylinderRecord;
    }
    if (!IsUsable(chosen)) {
        Log("ShootRay&ShootCyl didn't find hideout");
        return nullptr;
    }
    const uint8_t type = query.queryType;
    // Exit records serve just the two exit types and the none type; another type gets no result,
    // even though a wall was hit.
    if ((chosen->flags & hoREC_EXIT) && type != droMOVE_EXIT && type != droMOVE_EXIT_JUMP && type != droMOVE_NONE) {
        Log("Hideout is only for ZeroG exit");
        return nullptr;
    }
    return chosen;
}

// The composite jump (type 12).
bool SearchJump(const hoEDGE_QUERY& query, hoEDGE_REF& out)
{
    out.Reset();
    droRAY_CYLINDER_COLLECTOR rayCylinder;
    // The return value is not needed, since out itself shows whether the casts found something.
    RunStandard(rayCylinder, query, out);
    droJUMP_LINK_COLLECTOR links;
    hoEDGE_REF linked;
    if (RunStandard(links, query, linked)) {
        const hoEDGE* current = query.current.GetEdge();
        const hoGEOM_REC* record = linked.GetEdge()->Owner();
        // A link replaces the cast's edge in three cases: the cast found none, the link leads to a
        // smart object, or it stays on the object already held. Otherwise the cast's edge is kept,
        // and the navigation search is skipped either way.
        if (out.IsEmpty() || droIsSmartObjectRecord(record) ||
            (current && current->Object() && current->Object() == linked.GetEdge()->Object()))
            out = linked;
        return true;
    }
    const hoEDGE_REF target = droSearchJumpTarget(query, GameDesc().wlnJumpOtherNavSysDistanceWeight);
    // Reached when no link was found. The navigation target fills an empty result, but displaces a
    // cast's edge just for a smart object.
    if (!target.IsEmpty() && (out.IsEmpty() || droIsSmartObjectRecord(target.GetEdge()->Owner())))
        out = target;
    return !out.IsEmpty();
}

// The composite exit (type 15).
bool SearchExit(const hoEDGE_QUERY& query, hoEDGE_REF& out)
{
    out.Reset();
    dro_hideout_sys* system = droGetHideoutSys();
    // The system's exit lookup starts from the held record, so without a current edge the search
    // goes straight to the exit nodes.
    if (system && !query.current.IsEmpty()) {
        out = system->FindExitTarget(CurrentRecord(query), droPlacementFrame(query.position, query.up, query.forward),
                                     droPlacementFrame(query.wantedPosition, query.wantedUp, query.wantedForward));
        if (!out.IsEmpty())
            return true;
    }
    out = droSearchExitNode(query, GameDesc().wlnJumpOtherNavSysDistanceWeight);
    return !out.IsEmpty();
}

}   // namespace

m3dMATR droPlacementFrame(const m3dV& position, const m3dV& up, const m3dV& forward)
{
    m3dMATR frame;
    frame.SetIdentity();
    const m3dV z = Normalized(forward);
    const m3dV x = Normalized(m3dV::Cross(up, z));
    // Up is rebuilt from z and x, so the given up may lean towards forward but must not be
    // parallel to it.
    const m3dV y = m3dV::Cross(z, x);
    const m3dV rows[4] = {x, y, z, position};
    for (int32_t r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    return frame;
}

namespace {
// While null, gravity comes from the game's gravity object. Setting a source overrides that for
// every zero-gravity test in the searches, and setting null restores it.
droCOVER_GRAVITY_SOURCE gGravitySource = nullptr;
}   // namespace

void droSetCoverGravitySource(droCOVER_GRAVITY_SOURCE source) { gGravitySource = source; }

bool droIsZeroGravityAt(const m3dV& point)
{
    if (gGravitySource)
        return gGravitySource(point).Length() < kNoGravity;
    const droGRAVITY* gravity = droGetGravity();
    // Without a gravity object the answer is false, so a place with unknown gravity does not pass
    // as weightless.
    return gravity && gravity->GetGravityAt(point).Length() < kNoGravity;
}

// --- collectors -----------------------------------------------------------------------------------

bool droWALL_COLLECTOR::AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record)
{
    if (!hoEDGE_COLLECTOR::AcceptRecord(query, record))
        return false;
    entENTITY* owner = record.OwnerEntity();
    // A record without an owning entity has no gravity property to ask about, so the base test
    // alone decides.
    if (!owner)
        return true;
    const propGRAVITY* gravity = droFindGravityProperty(owner);
    // An owner the gravity link may move (flag 0x0004 of its gravity
    // property's flags) carries a wall hideout only while it floats.
    if (!gravity || !(gravity->GetFlags() & propGRAVITY_MANIPULABLE))
        return true;
    const propHO_FLOAT_BASE* floating = droFindFloatProperty(owner);
    // A movable owner needs a floating property that is also active; one without the property is
    // refused.
    return floating && floating->IsActive();
}

void droNEAR_JUMP_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    hoEDGE_COLLECTOR::Search(query, candidates, point);
    // The wide sweep is a fallback, so it cannot add to or override what the base search found.
    if (!candidates.IsEmpty())
        return;
    gsRAY_RESULT hit;
    const m3dV end = query.position + query.wantedForward * query.searchDistance;
    if (!Cast(query.position, end, kOffsetCylinderRadius, query.ignoreObject, hit))
        return;
    hoGEOM_REC* record = WallRecordOf(hit.object);
    if (IsUsable(record))
        candidates.Push(record);
}

bool droNEAR_JUMP_COLLECTOR::AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record)
{
    return !(record.flags & hoREC_EXIT) && droWALL_COLLECTOR::AcceptRecord(query, record);
}

void droRAY_CYLINDER_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point)
{
    // An exit jump tries the base search first and casts when that finds nothing. Other types go
    // straight to the casts.
    if (query.queryType == droMOVE_EXIT_JUMP) {
        hoEDGE_COLLECTOR::Search(query, candidates, point);
        if (!candidates.IsEmpty())
            return;
    }
    if (hoGEOM_REC* record = RayAndCylinder(query))
        candidates.Push(record);
}

void droSTRAFE_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV&)
{
    const hoEDGE* edge = query.current.GetEdge();
    if (!edge)
        return;
    m3dMATR frame;
    // Offsets run towards the right, so a right strafe starts from the edge's full length and a
    // left one from 0.
    edge->FrameAt(frame, m_right ? edge->length : 0.0f, nullptr);
    const m3dV x = hoMatrixRow(frame, 0);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const m3dV direction = m_right ? x : -x;
    const droHIDEOUT_SYS_DESC& desc = GameDesc();
    // The sweep starts outside the edge's end, moved up and against z. For a right strafe from
    // (4,0,0) with world-aligned axes and shifts of 0.5 side, 1 up and 0.3 forward, it starts at
    // (4.5,1,-0.3).
    const m3dV start = hoMatrixRow(frame, 3) + direction * desc.wlnStrafeCylShiftSide + y * desc.wlnStrafeCylShiftUp -
                       z * desc.wlnStrafeCylShiftForw;
    const m3dV end = start + direction * desc.wlnStrafeCylLength;
    gsRAY_RESULT hit;
    // The ignored object is the held edge's own and not the query's, so the sweep cannot stop at
    // the wall being left.
    if (!Cast(start, end, desc.wlnStrafeCylRadius, edge->Object(), hit))
        return;
    hoGEOM_REC* record = WallRecordOf(hit.object);
    if (IsUsable(record) && droIsZeroGravityAt(hit.point))
        candidates.Push(record);
}

void droCURRENT_RECORD_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV&)
{
    hoGEOM_REC* record = CurrentRecord(query);
    if (IsUsable(record))
        candidates.Push(record);
}

// --- scorers ----------------------------------------------------------------------------------------

bool droSTANDARD_WALL_SCORER::CanSearch(const hoEDGE_QUERY& query)
{
    // The wanted direction is the default aim, set before the early returns below so that each of
    // them leaves a valid one.
    m_aim = query.wantedForward;
    if (candidates.Count() != 1 || (candidates[0]->flags & hoREC_MARKED))
        return true;
    m3dOBJECT* object = candidates[0]->Object();
    m3dBOX box;
    box.Reset();
    if (!object)
        return true;
    const m3dMATR world = gsEngineIface->GetObjectMatrix(object);
    // Size is the diagonal of the world box: 4 by 4 by 4 gives about 6.93 and is aimed at its
    // centre, while 5 by 4 by 4 gives about 7.55 and keeps the wanted direction.
    if (!object->GetBox(box, &world, nullptr) || !((box.max - box.min).Length() < kSmallObject))
        return true;
    m3dV centre;
    box.GetCenter(centre);
    const m3dV from = query.current.IsEmpty() ? query.position : hoMatrixRow(FrameOf(query.current), 3);
    m_aim = Normalized(centre - from);
    return true;
}

void droSTANDARD_WALL_SCORER::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point)
{
    Invalid(out, edge);
    if (!(edge->flags & hoEDGE_VALID) || IsMarkedOff(*edge))
        return;
    const bool marked = edge->Owner() && (edge->Owner()->flags & hoREC_MARKED);
    m3dMATR frame;
    edge->FrameAt(frame, edge->length * 0.5f, nullptr);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const m3dV at = hoMatrixRow(frame, 3);
    const m3dV toWanted = query.wantedPosition - at;
    const float a1 = m3dV::AngleDeg(at - query.wantedPosition, query.wantedForward);
    // Zero when the aim runs straight into the wall face, growing as the face turns away.
    const float a2 = m3dV::AngleDeg(-z, m_aim);
    // The turn of the up axis is judged per edge: a bad edge never makes
    // the edges scored after it worse.
    float penalty = 1.0f;
    // Marked records and non-players are spared the factor, however far the edge is tilted.
    if (!marked && (query.flags & hoQF_PLAYER) && m3dV::AngleDeg(query.up, y) > kPlayerUpTurn)
        penalty = kPlayerUpPenalty;
    const float a4 = m3dV::AngleDeg(y, query.up);
    const float a5 = m3dV::AngleDeg(m3dV::Cross(y, -z), m3dV::Cross(query.up, m_aim));
    if (m3dV::AngleDeg(z, toWanted) > 90.0f && m3dV::AngleDeg(y, toWanted) > 90.0f)
        return;   // faces away and lies below
    m3dV start;
    m3dV end;
    edge->Endpoints(start, end);
    const m3dV closest = hoClosestOnSegment(point, start, end);
    if (marked) {
        const float d = (point - closest).Length();
        // The added constants keep a zero distance or angle from wiping out the other factors.
        // With d = 1, a2 = 30 and a1 = 10 the score is 2 * 90 * 20 = 3600. The offset is measured
        // from the second endpoint, where an edge's offsets begin.
        Valid(out, (d + 1.0f) * (a2 + 60.0f) * (a1 + 10.0f), std::clamp((closest - end).Length(), 0.0f, edge->length));
        return;
    }
    // An unmarked edge is rated by angles alone and entered at its middle. With a5 = 30 and a4 =
    // 18 the score is 0.6 + 0.1 + 0.5 = 1.2, or 1200 with the player's penalty.
    Valid(out, (std::min(a5, 90.0f) * 0.02f + a4 * 0.0055555557f + 0.5f) * penalty, edge->length * 0.5f);
}

void droBACK_SCORER::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV&)
{
    Invalid(out, edge);
    const hoEDGE* current = query.current.GetEdge();
    // The candidates come from the held record, so the held edge is among them and has to be
    // skipped.
    if (!current || edge == current || !(edge->flags & hoEDGE_VALID) || IsMarkedOff(*edge))
        return;
    const m3dMATR here = FrameOf(query.current);
    const m3dV yc = hoMatrixRow(here, 1);
    const m3dV zc = hoMatrixRow(here, 2);
    m3dMATR frame;
    edge->FrameAt(frame, edge->length * 0.5f, nullptr);
    const float a = m3dV::AngleDeg(hoMatrixRow(frame, 1), yc);
    if (a > kBackUpLimit)
        return;
    if (m3dV::AngleDeg(zc, hoMatrixRow(frame, 3) - hoMatrixRow(here, 3)) < 90.0f)
        return;   // not behind
    // Zero when the edge faces exactly opposite to the held one, measured around the held edge's
    // up axis; more than 90 means it faces the same way.
    const float b = std::fabs(m3dV::SignedAngleAroundAxisDeg(-hoMatrixRow(frame, 2), zc, yc));
    if (b > 90.0f)
        return;
    // Heading weighs three times as much as tilt: b = 10 and a = 5 give 35.
    Valid(out, 3.0f * b + a, edge->length * 0.5f);
}

bool droSIDE_SCORER::CanSearch(const hoEDGE_QUERY& query)
{
    m_side = m3dV::Cross(query.wantedUp, query.wantedForward);
    // Parallel up and forward axes have a zero cross product and so no side to measure along; the
    // result of Normalize decides whether the scoring goes ahead.
    return m_side.Normalize();
}

void droSIDE_SCORER::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV&)
{
    Invalid(out, edge);
    if (!(edge->flags & hoEDGE_VALID))
        return;
    m3dMATR frame;
    edge->FrameAt(frame, 0.0f, nullptr);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const bool aligned =
        m3dV::AngleDeg(z, query.wantedForward) < 90.0f && m3dV::AngleDeg(y, query.wantedUp) < kSideUpLimit;
    // The crossed case swaps the roles of y and z, for an edge whose z axis points along the
    // wanted up. It is tried when the aligned test fails.
    const bool crossed =
        !aligned && m3dV::AngleDeg(y, query.wantedForward) < 90.0f && m3dV::AngleDeg(z, query.wantedUp) < kSideUpLimit;
    if (!aligned && !crossed)
        return;
    m3dV a0;
    m3dV a1;
    edge->Endpoints(a0, a1);
    // Signed distances of both endpoints from the plane through the wanted position that is
    // spanned by the wanted up and forward axes.
    const float d0 = m3dV::Dot(a0 - query.wantedPosition, m_side);
    const float d1 = m3dV::Dot(a1 - query.wantedPosition, m_side);
    // Equal signs mean that the edge stays on one side of the plane. Equal distances must be
    // refused too, since their difference is the divisor below.
    if ((d0 > 0.0f && d1 > 0.0f) || (d0 < 0.0f && d1 < 0.0f) || d0 == d1)
        return;   // no crossing
    // With d0 = 1 and d1 = -3 the factor is 1 / 4, a quarter of the way from a0. On an edge of
    // length 4 that is offset 3, counted from a1.
    const m3dV crossing = a0 + (a1 - a0) * (d0 / (d0 - d1));
    const float reach = (crossing - query.wantedPosition).Length();
    // Scores are negative here: a reach of 2 gives -2 for an aligned edge and -2.2 for a crossed
    // one.
    Valid(out, -(crossed ? kCrossedFactor : 1.0f) * reach, (crossing - a1).Length());
}

// --- the searches -----------------------------------------------------------------------------------

bool droStrafeCheck(const hoEDGE_REF& from, const hoEDGE_REF& to)
{
    if (from.IsEmpty() || to.IsEmpty())
        return false;
    const m3dMATR here = FrameOf(from);
    const m3dMATR there = FrameOf(to);
    // Both points are moved off the wall along z, so the ray between them does not run inside the
    // edges themselves.
    const m3dV a = hoMatrixRow(here, 3) + hoMatrixRow(here, 2);
    const m3dV b = hoMatrixRow(there, 3) + hoMatrixRow(there, 2);
    if ((b - a).Length() < kStrafeMinimum)
        return false;
    gsRAY_RESULT hit;
    // The ray skips the first unit next to the start. The minimum distance tested above keeps that
    // starting point from passing b.
    if (!Cast(a + Normalized(b - a), b, -1.0f, nullptr, hit))
        return true;
    // Something in the way is accepted when it is the target's own object.
    return hit.object && hit.object == to.GetEdge()->Object();
}

bool droSearchWallMove(const hoEDGE_QUERY& query, hoEDGE_REF& out)
{
    switch (query.queryType) {
    case droMOVE_JUMP_NEAR: {
        droNEAR_JUMP_COLLECTOR collector;
        return RunStandard(collector, query, out);
    }
    case 10:
    case 11:
    // These types use the engine's own edge search without a game collector or scorer.
    case 14: out = hoFindEdge(query); return !out.IsEmpty();
    case droMOVE_JUMP: return SearchJump(query, out);
    case droMOVE_BACK: {
        droCURRENT_RECORD_COLLECTOR collector;
        droBACK_SCORER scorer;
        return Run(collector, scorer, query, out);
    }
    case droMOVE_EXIT: return SearchExit(query, out);
    case droMOVE_EXIT_JUMP: {
        droRAY_CYLINDER_COLLECTOR collector;
        return RunStandard(collector, query, out);
    }
    case droMOVE_STRAFE_LEFT:
    case droMOVE_STRAFE_RIGHT: {
        droSTRAFE_COLLECTOR collector(query.queryType == droMOVE_STRAFE_RIGHT);
        hoEDGE_SCORER_ENABLED scorer;
        if (!Run(collector, scorer, query, out))
            return false;
        if (!droStrafeCheck(query.current, out)) {
            // Run has already filled out, so a target that fails the check must be cleared before
            // returning false.
            out.Reset();
            return false;
        }
        return true;
    }
    case droMOVE_NONE: out.Reset(); return false;
    case droMOVE_SIDE: {
        droCURRENT_RECORD_COLLECTOR collector;
        droSIDE_SCORER scorer;
        return Run(collector, scorer, query, out);
    }
    // A type without a case leaves out as the caller passed it, and the result tells whether it
    // already held a position.
    default: return !out.IsEmpty();
    }
}

hoEDGE_REF droFindJumpTarget(const hoEDGE_QUERY& query)
{
    hoEDGE* edge = query.current.GetEdge();
    if (!edge)
        return {};
    m3dMATR frame;
    edge->FrameAt(frame, query.current.GetDistance(), nullptr);
    // The sign of the direction along the edge's x axis picks the end: (0.5,0,1) against x (1,0,0)
    // gives 0.5 and so true. A direction square to the edge gives 0 and counts as the other end.
    const bool endSide = m3dV::Dot(query.direction, hoMatrixRow(frame, 0)) > 0.0f;
    float landing = 0.0f;
    hoEDGE* target = hoFindJumpTarget(edge, endSide, false, &landing);
    // The landing offset belongs to the target edge and has a meaning just when a target came
    // back, so no target gives an empty reference.
    return target ? hoEDGE_REF(target, landing) : hoEDGE_REF();
}
