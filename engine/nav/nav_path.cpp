/*
 * Builds and edits the list of points a unit walks, and keeps the count of units using each graph
 * edge along it. A point stores ids and indices rather than an edge pointer, so each count change
 * looks the edge up again through EdgeOf. Prepare takes the uses before a walk, SuspendAll and
 * ResumeAll give them back and retake them in between, and ClearTemporaryMarks returns them.
 * Destroying a point frees its edge data but leaves the edge's count alone, so a held use has to
 * be released before its point is dropped or overwritten.
 */
#include "engine/nav/nav_path.h"

#include <cmath>

#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int32_t kInitialPoints = 10;
// Compared with squared lengths, so a vector no longer than 0.001 counts as having no direction.
constexpr float kTinySq = 1e-6f;
constexpr float kSharpTurnCos = 0.5f;   // cos 60 degrees

m3dV CentreOf(const navNODE& node)
{
    m3dV c;
    node.GetCenter(c);
    return c;
}

}   // namespace

navEDGE_DATA* navCopyEdgeData(const navEDGE_DATA* data) { return data ? new navEDGE_DATA(*data) : nullptr; }

// --- path points ---------------------------------------------------------------------

navPATH_POINT::navPATH_POINT(const navNODE& from, int16_t id, uint8_t flags, int16_t system, int16_t previous,
                             int16_t local)
    : node(from), nodeId(id), pointFlags(flags), nsId(system), edgeFrom(previous), edgeTo(local)
{
}

// Memberwise except for the edge data, which is duplicated so that each destructor deletes its own
// record. The flags come along unchanged, use bits included; the list methods that add points
// clear those bits afterwards.
navPATH_POINT::navPATH_POINT(const navPATH_POINT& other)
    : node(other.node), nodeId(other.nodeId), altId(other.altId), pointFlags(other.pointFlags), nsId(other.nsId),
      edgeFrom(other.edgeFrom), edgeTo(other.edgeTo), pointValue(other.pointValue), edgeMask(other.edgeMask),
      nodeMask(other.nodeMask), m_edgeData(navCopyEdgeData(other.m_edgeData))
{
}

// Neither takes nor releases a use: the old flags are overwritten and the other point's are copied
// as they are.
navPATH_POINT& navPATH_POINT::operator=(const navPATH_POINT& other)
{
    if (this == &other)
        return *this;
    node = other.node;
    nodeId = other.nodeId;
    altId = other.altId;
    pointFlags = other.pointFlags;
    nsId = other.nsId;
    edgeFrom = other.edgeFrom;
    edgeTo = other.edgeTo;
    pointValue = other.pointValue;
    edgeMask = other.edgeMask;
    nodeMask = other.nodeMask;
    SetEdgeData(other.m_edgeData);
    return *this;
}

navPATH_POINT::~navPATH_POINT() { delete m_edgeData; }

void navPATH_POINT::SetEdgeData(const navEDGE_DATA* data)
{
    // Copied before the delete, because data may be this point's own record.
    navEDGE_DATA* copy = navCopyEdgeData(data);
    delete m_edgeData;
    m_edgeData = copy;
}

navEDGE* navPATH_POINT::EdgeOf() const
{
    // nsId is a signed 16-bit value, so a negative id such as -1 has the top bit set and ends
    // here.
    if ((nsId & 0x8000) || edgeFrom < 0 || edgeTo < 0)
        return nullptr;
    navSYSTEM* system = navGetSystemById(nsId);
    if (!system)
        return nullptr;
    navGRAPH& graph = system->Graph();
    if (edgeFrom >= graph.RealCount() || edgeTo >= graph.RealCount())
        return nullptr;
    return graph.FindEdge(edgeFrom, edgeTo);
}

const navEDGE_DATA* navPATH_POINT::EdgeDataOf() const
{
    if (m_edgeData)
        return m_edgeData;
    // Unlike the point's own record, this one belongs to the graph edge, so the pointer is good
    // only while that edge keeps it.
    const navEDGE* edge = EdgeOf();
    return edge ? edge->data : nullptr;
}

bool navPATH_POINT::IsBlocked() const
{
    // Looks up the live node by id, since the flags in the point's copy date from when the point
    // was made. When the id finds no node, only the edge is tested.
    if (const navNODE* n = navGetNodeById(nodeId)) {
        if (n->flags & (nodeMask | navNODE_ALWAYS_BLOCKED))
            return true;
        if ((n->flags & navNODE_OBJECT_BOUND) && (n->GetShape()->IsBroken() || !n->GetShape()->IsEnabled()))
            return true;
    }
    const navEDGE* edge = EdgeOf();
    // A point without an edge is not blocked by this test. With the default mask 12, word 0x1005
    // gives 0x4 and is blocked, while 0x3001 is open with three users and passes: the use count
    // lies above the mask's bits.
    return edge && ((edge->word & edgeMask) || !(edge->word & navEDGE_OPEN));
}

void navPATH_POINT::Reserve()
{
    // Keeps a second call from counting the same point twice.
    if (pointFlags & navPOINT_HOLDS_USE)
        return;
    // The flag is set only once an edge was found and counted; word 0x1001 becomes 0x2001.
    if (navEDGE* edge = EdgeOf()) {
        navEdgeAddUse(edge->word);
        pointFlags = uint8_t((pointFlags | navPOINT_HOLDS_USE) & ~navPOINT_USE_SUSPENDED);
    }
}

void navPATH_POINT::Release()
{
    if (!(pointFlags & navPOINT_HOLDS_USE))
        return;
    // Suspend has already taken this use off the edge. Dropping it again would remove another
    // unit's use, so only the flags change.
    if (pointFlags & navPOINT_USE_SUSPENDED) {
        pointFlags &= uint8_t(~(navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED));
        return;
    }
    if (navEDGE* edge = EdgeOf()) {
        navEdgeDropUse(edge->word);
        pointFlags &= uint8_t(~(navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED));
    }
}

void navPATH_POINT::Suspend()
{
    // The hold flag stays set during suspension, which is how Resume knows there is a use to take
    // back.
    if ((pointFlags & navPOINT_HOLDS_USE) && !(pointFlags & navPOINT_USE_SUSPENDED)) {
        if (navEDGE* edge = EdgeOf())
            navEdgeDropUse(edge->word);
        pointFlags |= navPOINT_USE_SUSPENDED;
    }
}

void navPATH_POINT::Resume()
{
    if ((pointFlags & navPOINT_HOLDS_USE) && (pointFlags & navPOINT_USE_SUSPENDED)) {
        if (navEDGE* edge = EdgeOf())
            navEdgeAddUse(edge->word);
        pointFlags &= uint8_t(~navPOINT_USE_SUSPENDED);
    }
}

// --- the list ------------------------------------------------------------------------

navPATH::navPATH() { m_points.Reserve(kInitialPoints); }

int32_t navPATH::Append(const navPATH_POINT& point)
{
    const int32_t at = m_points.Push(point);
    // The edge was counted once, for the source point. If the copy kept the bits, releasing both
    // points would drop the count twice.
    m_points[at].pointFlags &= uint8_t(~(navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED));
    return at;
}

int32_t navPATH::AppendFromNode(const navNODE& node, int16_t nodeId, uint8_t pointFlags, int16_t nsId, int16_t edgeFrom,
                                int16_t edgeTo)
{
    const int16_t id = nodeId == 0 || nodeId == 1 ? int16_t(-1) : nodeId;
    return Append(navPATH_POINT(node, id, pointFlags, nsId, edgeFrom, edgeTo));
}

void navPATH::AppendAll(const navPATH& other)
{
    // Appending to itself would grow the list while the loop walks it, so a copy is walked
    // instead.
    if (&other == this) {
        const navPATH copy = other;
        AppendAll(copy);
        return;
    }
    for (const navPATH_POINT& p : other.m_points)
        Append(p);
}

void navPATH::Clear() { m_points.Clear(); }

void navPATH::Resize(int32_t n) { m_points.Resize(n < 0 ? 0 : n); }

void navPATH::SetFromNode(int32_t i, const navNODE& node, int16_t nodeId, uint8_t pointFlags, int16_t nsId,
                          int16_t edgeFrom, int16_t edgeTo)
{
    // Each field is written, because a slot kept by Resize still carries the ids, masks, value and
    // edge data of an earlier path.
    navPATH_POINT& p = m_points[i];
    p.node = node;
    p.nodeId = nodeId == 0 || nodeId == 1 ? int16_t(-1) : nodeId;
    p.altId = -1;
    p.pointFlags = uint8_t(pointFlags & ~(navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED));
    p.nsId = nsId;
    p.edgeFrom = edgeFrom;
    p.edgeTo = edgeTo;
    p.pointValue = -1.0f;
    p.edgeMask = navDEFAULT_EDGE_MASK;
    p.nodeMask = navDEFAULT_NODE_MASK;
    p.SetEdgeData(nullptr);
}

void navPATH::RemoveAt(int32_t i, int32_t n)
{
    if (i < 0 || i >= m_points.Count() || n <= 0)
        return;
    // Compared by subtraction so that a large n cannot overflow i + n. With 5 points and i 3, an n
    // of 10 becomes 2.
    if (n > m_points.Count() - i)
        n = m_points.Count() - i;
    m_points.Erase(i, n);
}

void navPATH::RemoveFirst()
{
    if (IsEmpty())
        return;
    // Has to come before the removal, which destroys the flag that tells a use is held.
    m_points[0].Release();
    RemoveAt(0, 1);
}

void navPATH::RemoveLast()
{
    if (IsEmpty())
        return;
    m_points.Last().Release();
    RemoveAt(m_points.Count() - 1, 1);
}

bool navPATH::RemoveRange(int32_t first, int32_t last)
{
    // Checked before anything is released, so a false answer leaves the list untouched.
    if (first < 0 || first > last || last >= m_points.Count())
        return false;
    for (int32_t i = first; i <= last; ++i)
        m_points[i].Release();
    RemoveAt(first, last - first + 1);
    return true;
}

bool navPATH::ReplaceRange(int32_t first, int32_t last, const navPATH& other)
{
    // The range is removed before the insertion, so a list that replaces part of itself has to be
    // copied first.
    if (&other == this) {
        const navPATH copy = other;
        return ReplaceRange(first, last, copy);
    }
    if (!RemoveRange(first, last))
        return false;
    // Each point goes in behind the one before, keeping the order: with first 2, three points land
    // at 2, 3 and 4. An empty list makes this a plain removal.
    for (int32_t k = 0; k < other.Count(); ++k) {
        m_points.Insert(first + k, other.m_points[k]);
        m_points[first + k].pointFlags &= uint8_t(~(navPOINT_HOLDS_USE | navPOINT_USE_SUSPENDED));
    }
    return true;
}

void navPATH::Reverse()
{
    const int32_t n = m_points.Count();
    for (int32_t i = 0; i < n / 2; ++i) {
        // The flags travel with each point through these copies, so a held use stays with its edge
        // indices and no count changes.
        navPATH_POINT t = m_points[i];
        m_points[i] = m_points[n - 1 - i];
        m_points[n - 1 - i] = t;
    }
}

void navPATH::ReserveAll()
{
    for (navPATH_POINT& p : m_points)
        p.Reserve();
}

void navPATH::ReleaseAll()
{
    for (navPATH_POINT& p : m_points)
        p.Release();
}

void navPATH::Prepare()
{
    for (navPATH_POINT& p : m_points)
        p.pointFlags &= uint8_t(~navPOINT_PASSED);
    ReserveAll();
}

void navPATH::ClearTemporaryMarks()
{
    ReleaseAll();
    for (navPATH_POINT& p : m_points)
        p.pointFlags &= uint8_t(~navPOINT_PASSED);
}

void navPATH::SuspendAll()
{
    for (navPATH_POINT& p : m_points)
        p.Suspend();
}

void navPATH::ResumeAll()
{
    for (navPATH_POINT& p : m_points)
        p.Resume();
}

void navPATH::ReleaseAt(int32_t i)
{
    if (Valid(i))
        m_points[i].Release();
}

void navPATH::GetPoint(int32_t i, navNODE& out) const
{
    if (!Valid(i)) {
        out = navNODE();
        return;
    }
    out = m_points[i].node;
    float reach = 0.0f;
    out.GetReachRadius(reach);
    // Changes only the copy in out. A cap of 0.5 lowers a reach of 1.5 to 0.5; a cap of zero or
    // less is off.
    if (radiusCap > 0.0f && radiusCap < reach)
        out.distReach = radiusCap;
}

void navPATH::SetPassed(int32_t i, bool on)
{
    if (!Valid(i))
        return;
    if (on)
        m_points[i].pointFlags |= navPOINT_PASSED;
    else
        m_points[i].pointFlags &= uint8_t(~navPOINT_PASSED);
}

void navPATH::SetValueAt(int32_t i, float value)
{
    if (Valid(i))
        m_points[i].pointValue = value;
}

const navEDGE_DATA* navPATH::EdgeDataAt(int32_t i) const
{
    if (IsEmpty())
        return nullptr;
    return m_points[Valid(i) ? i : 0].EdgeDataOf();
}

void navPATH::GetCenterAt(int32_t i, m3dV& out) const
{
    out = Valid(i) ? CentreOf(m_points[i].node) : m3dV{0.0f, 0.0f, 0.0f};
}

void navPATH::SetReachAt(int32_t i)
{
    if (Valid(i))
        m_points[i].node.distReach = 1.5f;
}

bool navPATH::HasPointUnusableBy(int32_t ownerId) const
{
    // Inactive nodes are passed over, and the default mask is used rather than the point's own
    // nodeMask.
    for (const navPATH_POINT& p : m_points)
        if (p.node.IsActive() && !p.node.IsUsableBy(ownerId, navDEFAULT_NODE_MASK))
            return true;
    return false;
}

bool navPATH::HasObjectLink() const
{
    for (const navPATH_POINT& p : m_points) {
        const navEDGE_DATA* data = p.EdgeDataOf();
        if (data && data->objIndex >= 0)
            return true;
    }
    return false;
}

// Adds one position per point and does not clear what out already holds.
void navPATH::CollectMarkers(dsVECTOR<m3dV>& out) const
{
    for (const navPATH_POINT& p : m_points) {
        m3dV world;
        p.node.GetShape()->TransformPoint(m3dV{0.0f, 0.8f, 0.0f}, world);
        out.Push(world);
    }
}

bool navPATH::BuildFromSection(const psSECTION& section, const navSYSTEM* system)
{
    Clear();
    const psARRAY names = section.GetArray("path");
    navMANAGER* manager = navGetManager();
    if (names.IsNull() || !manager)
        return false;
    // The first point has no predecessor, so its edgeFrom stays -1 and EdgeOf finds no edge for
    // it.
    int16_t prevLocal = -1;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const psSECTION entry = names.GetSection(i);
        const dsSTRING name = entry.IsNull() ? names.GetString(i, dsSTRING()) : entry.GetStringDef("name", dsSTRING());
        const bool stop = !entry.IsNull() && entry.GetBoolDef("isStop", 0) != 0;
        const int32_t id = manager->FindWaypoint(name.CStr());
        const navNODE* node = manager->GetWaypointAt(id);
        if (!node)
            continue;
        const int16_t local = system ? int16_t(system->Graph().FindById(id)) : int16_t(-1);
        Append(navPATH_POINT(*node, int16_t(id), stop ? navPOINT_STOP : 0, system ? system->id : int16_t(-1), prevLocal,
                             local));
        // Not reached for skipped names, so a gap is bridged: for A, a missing name, then B with
        // local indices 4 and 7, B gets edgeFrom 4 and edgeTo 7.
        prevLocal = local;
    }
    return !IsEmpty();
}

// The caller keeps i in range; the override replaces the centre of the last point only.
m3dV navPATH::CenterOrEnd(int32_t i, const m3dV* endOverride) const
{
    if (endOverride && i == m_points.Count() - 1)
        return *endOverride;
    return CentreOf(m_points[i].node);
}

float navPATH::Length(int32_t fromIndex, const m3dV* endOverride) const
{
    if (fromIndex < 0)
        fromIndex = 0;
    // Fewer than two points leave no segment to measure. Centres at x 0, 3 and 7 give 7; an
    // endOverride at x 10 gives 3 + 7 = 10.
    if (m_points.Count() - fromIndex < 2)
        return 0.0f;
    float sum = 0.0f;
    m3dV prev = CenterOrEnd(fromIndex, endOverride);
    for (int32_t i = fromIndex + 1; i < m_points.Count(); ++i) {
        const m3dV next = CenterOrEnd(i, endOverride);
        sum += (next - prev).Length();
        prev = next;
    }
    return sum;
}

// Walks the segments while each keeps within 60 degrees of the one before, so a gentle curve may
// turn further in total. Centres (0,0,0), (5,0,0), (10,0,0), (10,5,0) from index 0 without a start
// give 10 and lastIndex 2: the last segment has a dot product of 0, below 0.5.
float navPATH::StraightRun(int32_t fromIndex, int32_t& lastIndex, const m3dV* startPosition,
                           const m3dV* endOverride) const
{
    lastIndex = -1;
    if (IsEmpty() || fromIndex < 0 || fromIndex >= m_points.Count())
        return 0.0f;
    m3dV cur = CenterOrEnd(fromIndex, endOverride);
    m3dV dir = {0.0f, 0.0f, 0.0f};
    float sum = 0.0f;
    // With a start position the approach to the first point counts as distance, and its direction
    // is what the first segment is compared with.
    if (startPosition) {
        sum = (*startPosition - cur).Length();
        dir = cur - *startPosition;
        if (dir.LengthSq() > kTinySq)
            dir.Normalize();
        lastIndex = fromIndex + 1;
    }
    bool special = false;
    for (int32_t i = fromIndex + 1; i < m_points.Count(); ++i) {
        const navEDGE_DATA* data = m_points[i].EdgeDataOf();
        // Points whose link data names no object and is no contact link move lastIndex on without
        // adding distance or being tested for a turn. The first other point after them ends the
        // run.
        if (data && data->objIndex < 0 && !(data->flags & navEDGE_CONTACT)) {
            lastIndex = i;
            special = true;
            continue;
        }
        if (special)
            break;
        const m3dV next = CenterOrEnd(i, endOverride);
        m3dV seg = next - cur;
        if (seg.LengthSq() > kTinySq)
            seg.Normalize();
        const bool hasDir = dir.LengthSq() > kTinySq;
        if (hasDir && m3dV::Dot(seg, dir) < kSharpTurnCos)
            break;
        if (seg.LengthSq() > kTinySq)
            dir = seg;
        sum += (next - cur).Length();
        cur = next;
        lastIndex = i;
    }
    // The start position case sets lastIndex to fromIndex + 1, which is past the end when
    // fromIndex is the last point: with 3 points and fromIndex 2, the 3 becomes -1.
    if (lastIndex >= m_points.Count())
        lastIndex = -1;
    return sum;
}
