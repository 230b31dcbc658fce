/*
 * Moves waypoints and nav systems between the two stores and a stream, which drives the work by
 * calling back into the state. A load collects the stored names, crosses off those the data
 * brings, and removes the rest. A save hands out buffered entries through cursors that rest on the
 * last entry given. In both directions the waypoints must come first, because they build the index
 * map that translates edge ends: file to store on loading, store to file on saving.
 */
#include "engine/nav/nav_data_io.h"

#include <cmath>

#include "engine/os/os_log_output.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 0.001f; }

bool NearV(const m3dV& a, const m3dV& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

}   // namespace

// Values are compared even where their presence flag is 0, so two descriptions that both lack a
// field can still differ by what it holds.
bool navWP_DESC::operator==(const navWP_DESC& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!Near(matrix.m[r][c], other.matrix.m[r][c]))
                return false;
    return name == other.name && distReach == other.distReach && radiusHO == other.radiusHO && flags == other.flags &&
           towermanStrength == other.towermanStrength && hasMatrix == other.hasMatrix &&
           hasDistReach == other.hasDistReach && hasRadiusHO == other.hasRadiusHO && hasFlags == other.hasFlags &&
           hasTowermanStrength == other.hasTowermanStrength && hasRefObject == other.hasRefObject &&
           refObject == other.refObject && hasDirToRefObj == other.hasDirToRefObj &&
           NearV(dirToRefObj, other.dirToRefObj) && hasDirToHOPlane == other.hasDirToHOPlane &&
           NearV(dirToHOPlane, other.dirToHOPlane);
}

// The record is duplicated because each edge deletes its own; a shared pointer would be freed
// twice. Declaring the copy operations also suppresses implicit moves, so std::move on an edge
// still copies.
navEDGE_DESC::navEDGE_DESC(const navEDGE_DESC& other)
    : from(other.from), to(other.to), state(other.state),
      custom(other.custom ? new navEDGE_CUSTOM(*other.custom) : nullptr), twoWay(other.twoWay)
{
}

navEDGE_DESC& navEDGE_DESC::operator=(const navEDGE_DESC& other)
{
    if (this == &other)
        return *this;
    // The new record is made before the old one is deleted, so a throwing allocation leaves this
    // edge unchanged.
    navEDGE_CUSTOM* copy = other.custom ? new navEDGE_CUSTOM(*other.custom) : nullptr;
    delete custom;
    custom = copy;
    from = other.from;
    to = other.to;
    state = other.state;
    twoWay = other.twoWay;
    return *this;
}

// --- the state -----------------------------------------------------------------------

navDATA_IO_STATE::~navDATA_IO_STATE()
{
    delete m_waypoints;
    delete m_systems;
}

// Leaves the merge flag, the refusal and the system ordinal alone. Load ends with this call, and
// its caller can still read the refusal afterwards.
void navDATA_IO_STATE::Reset()
{
    m_map.Clear();
    m_wpList = dsVECTOR<navWP_DESC>();
    m_nsList = dsVECTOR<navNS_DESC>();
    m_edges = dsVECTOR<navEDGE_DESC>();
    m_pendingWayPoints = dsVECTOR<dsSTRING>();
    m_pendingSystems = dsVECTOR<dsSTRING>();
    m_wpCursor = m_nsCursor = m_edgeCursor = -1;
}

void navDATA_IO_STATE::PrepareLoad(bool merge)
{
    m_merge = merge ? 1 : 0;
    Reset();
    m_refusal = dsSTRING();
    m_systemOrdinal = 0;
    // A merge load leaves both pending lists empty, so the later removal has nothing to remove.
    if (merge)
        return;
    const int32_t count = m_waypoints->Count();
    for (int32_t i = 0; i < count; ++i) {
        navWP_DESC d;
        if (m_waypoints->IsValid(i) && m_waypoints->GetDesc(i, d))
            m_pendingWayPoints.Push(d.name);
    }
    const int32_t systems = m_systems->Count();
    for (int32_t i = 0; i < systems; ++i)
        if (m_systems->IsValid(i))
            m_pendingSystems.Push(m_systems->GetName(i));
}

// What is still listed here was neither supplied by AddWayPoint nor committed by CommitNavSystem.
void navDATA_IO_STATE::RemovePending()
{
    m_waypoints->RemoveNames(m_pendingWayPoints);
    m_systems->RemoveNames(m_pendingSystems);
}

// Fills the gap with the last entry, so order is lost: taking a from a, b, c leaves c, b. Just the
// first match goes; a duplicate name stays listed.
void navDATA_IO_STATE::TakeName(dsVECTOR<dsSTRING>& names, const dsSTRING& name)
{
    for (int32_t i = 0; i < names.Count(); ++i) {
        if (names[i] == name) {
            if (i != names.Count() - 1)
                names[i] = names.Last();
            names.Truncate(names.Count() - 1);
            return;
        }
    }
}

int32_t navDATA_IO_STATE::BeginWayPoints()
{
    m_map.Clear();
    m_wpList.Clear();
    const int32_t count = m_waypoints->Count();
    for (int32_t i = 0; i < count; ++i) {
        navWP_DESC d;
        if (!m_waypoints->IsValid(i) || !m_waypoints->GetDesc(i, d))
            continue;
        m_waypoints->Normalize(d);
        // Maps the store index to the place the entry is about to take, so it must run before the
        // push. If store entry 1 of 0, 1, 2 is not valid, the map holds 0 to 0 and 2 to 1.
        m_map.Insert(i, m_wpList.Count());
        m_wpList.Push(std::move(d));
    }
    m_wpCursor = -1;
    return m_wpList.Count();
}

bool navDATA_IO_STATE::NextWayPoint(navWP_DESC& out)
{
    if (m_wpCursor + 1 >= m_wpList.Count()) {
        out.Reset();
        return false;
    }
    out = m_wpList[++m_wpCursor];
    return true;
}

int32_t navDATA_IO_STATE::BeginNavSystems()
{
    m_nsList.Clear();
    const int32_t count = m_systems->Count();
    for (int32_t i = 0; i < count; ++i) {
        if (!m_systems->IsValid(i))
            continue;
        // Must precede the reads below, which are to see the refreshed data.
        m_systems->Touch(i);
        navNS_DESC& d = m_nsList.PushDefault();
        d.name = m_systems->GetName(i);
        d.isStatic = m_systems->IsStatic(i) ? 1 : 0;
        d.isUnblockable = m_systems->IsUnblockable(i) ? 1 : 0;
        // Skipped systems make list places differ from store indices, so the store's own index is
        // kept for later calls.
        d.index = i;
    }
    m_nsCursor = -1;
    return m_nsList.Count();
}

bool navDATA_IO_STATE::NextNavSystem(navNS_DESC& out)
{
    if (m_nsCursor + 1 >= m_nsList.Count())
        return false;
    out = m_nsList[++m_nsCursor];
    out.name = m_systems->GetName(out.index);
    return true;
}

int32_t navDATA_IO_STATE::CollectEdges()
{
    m_edges.Clear();
    m_edgeCursor = -1;
    // The cursor is set by NextNavSystem; before its first call there is no current system and
    // thus no edges.
    if (m_nsCursor < 0 || m_nsCursor >= m_nsList.Count())
        return 0;
    const int32_t index = m_nsList[m_nsCursor].index;
    dsVECTOR<navEDGE_DESC> list;
    const int32_t lists = m_systems->EdgeListCount(index);
    for (int32_t l = 0; l < lists; ++l) {
        m_systems->GetEdgeList(index, l, list);
        for (navEDGE_DESC& e : list) {
            // Ends are translated first, because the smaller end of a two-way edge is judged by
            // file index. A pair stored as 3 to 7 and 7 to 3 is then kept once, as 3 to 7.
            e.from = MapIndex(e.from);
            e.to = MapIndex(e.to);
            m_systems->NormalizeEdge(e);
            m_systems->ClearEdgeRuntimeBits(e);
            // An end that was not written (a waypoint not saved) would name
            // no entry of the data: the edge is left out.
            if (e.from < 0 || e.to < 0 || (e.twoWay && e.to < e.from))
                continue;
            m_edges.Push(e);
        }
    }
    return m_edges.Count();
}

// Groups neighbours only: starts 1, 1, 2, 1 give three groups, the last with a single edge. The
// cursor is shared with NextEdge, so edges read by one are not returned by the other.
bool navDATA_IO_STATE::NextEdgeGroup(dsVECTOR<navEDGE_DESC>& out)
{
    out.Clear();
    int32_t i = m_edgeCursor + 1;
    if (i >= m_edges.Count())
        return false;
    const int32_t from = m_edges[i].from;
    while (i < m_edges.Count() && m_edges[i].from == from)
        out.Push(m_edges[i++]);
    m_edgeCursor = i - 1;
    return true;
}

bool navDATA_IO_STATE::NextEdge(navEDGE_DESC& out)
{
    if (m_edgeCursor + 1 >= m_edges.Count())
        return false;
    out = m_edges[++m_edgeCursor];
    return true;
}

void navDATA_IO_STATE::AddWayPoint(navWP_DESC& desc, const dsSTRING& name)
{
    m_waypoints->Normalize(desc);
    // Crossed off before the store is asked, so a waypoint that exists is not removed later just
    // because applying its data failed.
    TakeName(m_pendingWayPoints, name);
    const int32_t index = m_waypoints->ApplyDesc(desc, name);
    // The key is the number of entries so far, which is this entry's file index. A failed -1 is
    // inserted too, or the file indices after it would all shift by one.
    m_map.Insert(m_map.Count(), index);
}

void navDATA_IO_STATE::ReserveEdges(int32_t n)
{
    if (n > 0)
        m_edges.Reserve(m_edges.Count() + n);
}

void navDATA_IO_STATE::AddEdge(const navEDGE_DESC& edge)
{
    navEDGE_DESC e = edge;
    m_systems->NormalizeEdge(e);
    m_systems->ClearEdgeRuntimeBits(e);
    // The swap compares file indices, as saving does, so it must happen before the ends are
    // mapped.
    if (e.twoWay && e.to < e.from) {
        const int32_t t = e.from;
        e.from = e.to;
        e.to = t;
    }
    // Kept because the mapping overwrites both ends, and the message has to name them as the data
    // does.
    const int32_t fileFrom = e.from;
    const int32_t fileTo = e.to;
    e.from = MapIndex(fileFrom);
    e.to = MapIndex(fileTo);
    if (e.from >= 0 && e.to >= 0)
        m_edges.Push(std::move(e));
    else
        osErrorOutput("navigation: nav system %d: the edge from %d to %d names waypoint %d, which the data lacks: "
                      "the edge is dropped",
                      int(m_systemOrdinal), int(fileFrom), int(fileTo), int(e.from < 0 ? fileFrom : fileTo));
}

dsSTRING navDATA_IO_STATE::UniqueSystemName(const dsSTRING& name)
{
    dsSTRING candidate = name;
    const int32_t count = m_systems->Count();
    for (int32_t n = 1;; ++n) {
        bool taken = false;
        // Entries are compared without asking whether they are valid, so a name held by an invalid
        // one counts as taken too.
        for (int32_t i = 0; i < count && !taken; ++i)
            taken = m_systems->GetName(i) == candidate;
        if (!taken)
            return candidate;
        // Starts again from the original name so that suffixes do not pile up: after "a_merge_1"
        // comes "a_merge_2".
        candidate = name;
        candidate.Append(dsStrFormat("_merge_%i", n));
    }
}

void navDATA_IO_STATE::CommitNavSystem(navNS_DESC& desc)
{
    // The name stays pending in this case, so a load without merge removes a stored system of that
    // name.
    if (m_edges.IsEmpty())
        return;
    if (m_merge)
        desc.name = UniqueSystemName(desc.name);
    dsSTRING error;
    // The name is crossed off only on success; a refused system stays pending, and a load without
    // merge then removes it.
    if (m_systems->AddNavSystem(desc, m_edges, &error))
        TakeName(m_pendingSystems, desc.name);
    else if (!error.IsEmpty())
        Refuse(error);
}

int32_t navDATA_IO_STATE::MapIndex(int32_t i)
{
    const int32_t* value = m_map.FindValue(i);
    return value ? *value : -1;
}

// --- the loader ----------------------------------------------------------------------

bool navDATA_IO::Load(navDATA_STREAM& stream, bool merge)
{
    m_state.PrepareLoad(merge);
    const bool ok = DoLoad(stream);
    // A stream fault blocks the removal but does not change the result. The removal must come
    // before the reset, which empties the pending lists.
    if (ok && !stream.HasFault())
        m_state.RemovePending();
    m_state.Reset();
    return ok;
}

bool navDATA_IO::Save(navDATA_STREAM& stream)
{
    m_state.Reset();
    const bool ok = DoSave(stream);
    m_state.Reset();
    return ok;
}

// Waypoints are loaded before nav systems because AddEdge drops an edge whose ends are not yet in
// the map.
bool navDATA_IO::DoLoad(navDATA_STREAM& stream)
{
    stream.BeginLoad();
    stream.BeginLoadWayPoints();
    stream.LoadWayPoints(m_state);
    stream.EndLoadWayPoints();
    stream.BeginLoadNavSystems();
    stream.LoadNavSystems(m_state);
    stream.EndLoadNavSystems();
    stream.EndLoad();
    return true;
}

// Uses the same order as loading: CollectEdges needs the map that BeginWayPoints fills while the
// waypoints are saved.
bool navDATA_IO::DoSave(navDATA_STREAM& stream)
{
    stream.BeginSave();
    stream.BeginSaveWayPoints();
    stream.SaveWayPoints(m_state);
    stream.EndSaveWayPoints();
    stream.BeginSaveNavSystems();
    stream.SaveNavSystems(m_state);
    stream.EndSaveNavSystems();
    stream.EndSave();
    return true;
}
