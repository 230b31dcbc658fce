/*
 * Holds a graph of nav nodes as an array of entries, with edits, lookups, a breadth-first path
 * search and link walks over it. Real entries come first, each with its outgoing edges sorted by
 * target; two virtual entries follow, whose outgoing edges lie in a table of cells. Virtual links
 * are temporary: AddEdge records the ranges it touches and ResetVirtual empties them, which must
 * happen before the real count changes. Removed nodes keep their place under a flag, so indices
 * held by edges stay right. Changes to the real part renew the revision through Touch.
 */
#include "engine/nav/nav_graph.h"

#include <algorithm>
#include <cmath>

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"

namespace {

// The cost of a link with a missing end node, and of an entry a search has not reached.
constexpr float kUnreachable = 2000000.0f;

bool NameEquals(const navNODE& node, const char* name)
{
    return name && dsStrCompareNoCase(node.GetName().CStr(), name) == 0;
}

// Revisions come from one count, so that no two contents of any graphs
// share one (main thread only, as the graphs are).
uint64_t gLastRevision = 0;

}   // namespace

// Edges from or into a virtual entry are added and reset without this call, so linking the ends of
// a search leaves the revision as it was.
void navGRAPH::Touch() { m_revision = ++gLastRevision; }

navEDGE& navEDGE::operator=(const navEDGE& other)
{
    if (this != &other) {
        // Each edge owns its data, so assignment copies the block, and does so before the old one
        // is freed.
        navEDGE_DATA* copy = navCopyEdgeData(other.data);
        delete data;
        data = copy;
        word = other.word;
        target = other.target;
    }
    return *this;
}

// --- search interface ----------------------------------------------------------------

bool navGRAPH::UsableByGroup(const navNODE& node, int32_t groupId)
{
    // A node whose shape lacks this capability is open to every group; only the others are asked
    // who may use them.
    return !node.GetShape()->HasCapability(navSHAPE_KIND_OBJECT_DIR) || node.IsUsableBy(groupId, navDEFAULT_NODE_MASK);
}

void navGRAPH::Prepare(uint32_t nodeMask, int32_t groupId)
{
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        // Reopens every entry so that closings of an earlier search do not carry over. Virtual
        // entries and entries without a node are not closed again below.
        m_entries[i].flags &= ~navENTRY_CLOSED;
        const navNODE* node = IsReal(i) ? NodeAt(i) : nullptr;
        if (node && !IsNodeUsable(*node, nodeMask, groupId))
            Close(i);
    }
}

float navGRAPH::EdgeCost(uint32_t key) const
{
    const navNODE* a = NodeAt(navKeyFrom(key));
    const navNODE* b = NodeAt(navKeyTo(key));
    if (!a || !b)
        return kUnreachable;
    // Measured from a to the centre of b. Only the geometry counts: the edge's word and data are
    // not read, nor whether the edge exists.
    m3dV cb;
    b->GetCenter(cb);
    return a->DistanceTo(cb);
}

void navGRAPH::Mark(int32_t i)
{
    if (ValidEntry(i))
        m_entries[i].flags |= navENTRY_MARKED;
}

void navGRAPH::Unmark(int32_t i)
{
    if (ValidEntry(i))
        m_entries[i].flags &= ~navENTRY_MARKED;
}

navNODE* navGRAPH::NodeAt(int32_t i) const
{
    // Virtual entries carry the ids 0 and 1, the manager's two virtual nodes.
    return ValidEntry(i) ? navGetNodeById(m_entries[i].nodeId) : nullptr;
}

// --- edges ---------------------------------------------------------------------------

int32_t navGRAPH::LowerBound(const dsVECTOR<navEDGE>& edges, int32_t target)
{
    // Finds the first edge whose target is not below the wanted one, or the count if there is
    // none; the list must be sorted. For targets 2, 5, 9 and wanted 6: mid 1 holds 5, so lo
    // becomes 2; mid 2 holds 9, so hi becomes 2, the place where 6 belongs.
    int32_t lo = 0, hi = edges.Count();
    while (lo != hi) {
        const int32_t mid = (lo + hi) / 2;
        if (edges[mid].target < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t navGRAPH::BinaryFind(const dsVECTOR<navEDGE>& edges, int32_t target)
{
    const int32_t at = LowerBound(edges, target);
    return at < edges.Count() && edges[at].target == target ? at : -1;
}

// Answers the index of the edge to target, inserting it if missing, so a list never holds two
// edges to one target. An insert can move the list, so edge pointers taken from it earlier must
// not be used afterwards.
int32_t navGRAPH::InsertSorted(dsVECTOR<navEDGE>& edges, int32_t target)
{
    const int32_t at = LowerBound(edges, target);
    if (at < edges.Count() && edges[at].target == target)
        return at;
    // A node's first edge makes room for two: most nodes lie on a way
    // through them, and loading a graph edge by edge then reallocates each
    // list once.
    if (edges.Capacity() == 0)
        edges.Reserve(2);
    navEDGE edge;
    edge.target = int16_t(target);
    edges.Insert(at, edge);
    return at;
}

void navGRAPH::EnsureCells()
{
    // One row per virtual entry, one column per entry: 5 real nodes make 7 entries and 14 cells. A
    // changed entry count changes the row width and with it the place of each cell, so the table
    // is then built anew, empty.
    const int32_t need = 2 * m_entries.Count();
    if (m_cells.Count() == need)
        return;
    m_cells.Clear();
    m_cells.Reserve(need);
    for (int32_t k = 0; k < need; ++k)
        m_cells.PushDefault();
    m_cellsFrom = kNoEntry;
    m_cellsTo = 0;
}

int32_t navGRAPH::CellIndex(int32_t from, int32_t to) const
{
    // With 5 real nodes, from 6 and to 2 give row 1 and index 1 * 7 + 2 = 9. While the table is
    // empty the answer is -1.
    const int32_t row = from - m_realCount;
    const int32_t at = row * m_entries.Count() + to;
    return at >= 0 && at < m_cells.Count() ? at : -1;
}

navEDGE* navGRAPH::Cell(int32_t from, int32_t to)
{
    const int32_t at = CellIndex(from, to);
    if (at < 0)
        return nullptr;
    // Handing out a writable cell counts as using it. The range grows to cover it, its end
    // exclusive: cells 9 and then 4 give 4 to 10. ResetVirtual clears that range only, so an empty
    // cell filled by another way would stay set for the next search.
    m_cellsFrom = std::min(m_cellsFrom, at);
    m_cellsTo = std::max(m_cellsTo, at + 1);
    return &m_cells[at];
}

const navEDGE* navGRAPH::CellRow(int32_t from) const
{
    const int32_t width = m_entries.Count();
    // After nodes were added the old table still has the old row width, and a pointer into it
    // would pair cells with the wrong targets.
    if (!IsVirtual(from) || m_cells.Count() != 2 * width)
        return nullptr;
    return &m_cells[(from - m_realCount) * width];
}

const navEDGE* navGRAPH::Cell(int32_t from, int32_t to) const
{
    const int32_t at = CellIndex(from, to);
    return at < 0 ? nullptr : &m_cells[at];
}

// The lookup behind both FindEdge overloads. A cell exists for each target, so a word of 0 means
// no edge there; in a real entry's list, being present is enough.
navEDGE* navGRAPH::EdgeAt(int32_t from, int32_t to) const
{
    if (!ValidEntry(from) || !ValidEntry(to))
        return nullptr;
    if (IsVirtual(from)) {
        const int32_t at = CellIndex(from, to);
        navEDGE* cell = at < 0 ? nullptr : const_cast<navEDGE*>(&m_cells[at]);
        return cell && cell->word ? cell : nullptr;
    }
    const int32_t at = BinaryFind(m_entries[from].edges, to);
    return at >= 0 ? const_cast<navEDGE*>(&m_entries[from].edges[at]) : nullptr;
}

navEDGE* navGRAPH::FindEdge(int32_t from, int32_t to)
{
    // A set cell already lies in the range of cells to reset.
    navEDGE* edge = EdgeAt(from, to);
    // The caller gets a writable edge, so a change is assumed and the revision moves on even if
    // nothing is written. The const overload is the one for reading.
    if (edge && BothReal(from, to))
        Touch();
    return edge;
}

const navEDGE* navGRAPH::FindEdge(int32_t from, int32_t to) const { return EdgeAt(from, to); }

navEDGE* navGRAPH::AddEdge(int32_t from, int32_t to, uint16_t stateBits)
{
    if (!ValidEntry(from) || !ValidEntry(to))
        return nullptr;
    navEDGE* edge = nullptr;
    if (IsVirtual(from)) {
        // The table must have its present width before Cell indexes it; for two valid entries Cell
        // then finds a place.
        EnsureCells();
        edge = Cell(from, to);
    } else {
        dsVECTOR<navEDGE>& edges = m_entries[from].edges;
        edge = &edges[InsertSorted(edges, to)];
        if (IsReal(to))
            Touch();
        if (IsVirtual(to)) {
            // Remembers which real entries hold edges into a virtual one, so that ResetVirtual and
            // DetachNode need not scan the whole graph. Sources 3 and 8 give the range 3 to 9.
            m_intoVirtualFrom = std::min(m_intoVirtualFrom, from);
            m_intoVirtualTo = std::max(m_intoVirtualTo, from + 1);
        }
    }
    // Bits are added to those an existing edge has, so adding a link twice clears no state. Only
    // the low byte of stateBits gets in: 0x0103 contributes 0x03.
    edge->word |= uint16_t((stateBits & 0xFF) | navEDGE_OPEN);
    return edge;
}

void navGRAPH::RemoveEdge(int32_t from, int32_t to)
{
    if (!ValidEntry(from) || !ValidEntry(to))
        return;
    if (IsVirtual(from)) {
        // Cells have fixed places, so a link from a virtual entry is closed, not erased; the other
        // bits of its word stay.
        if (navEDGE* cell = Cell(from, to))
            cell->word &= ~navEDGE_OPEN;
        return;
    }
    dsVECTOR<navEDGE>& edges = m_entries[from].edges;
    const int32_t at = BinaryFind(edges, to);
    if (at >= 0)
        edges.Erase(at, 1);
    if (IsReal(to))
        Touch();
}

bool navGRAPH::HasOpenEdge(int32_t from, int32_t to) const
{
    const navEDGE* e = FindEdge(from, to);
    return e && (e->word & navEDGE_OPEN);
}

const navEDGE_DATA* navGRAPH::EdgeData(int32_t from, int32_t to) const
{
    const navEDGE* e = FindEdge(from, to);
    return e ? e->data : nullptr;
}

bool navGRAPH::EdgeHasBits(int32_t from, int32_t to, uint16_t bits) const
{
    const navEDGE* e = FindEdge(from, to);
    return e && (e->word & bits);
}

void navGRAPH::SetEdgeBits(int32_t from, int32_t to, uint16_t bits)
{
    if (navEDGE* e = FindEdge(from, to))
        e->word |= bits;
}

void navGRAPH::ClearEdgeBits(int32_t from, int32_t to, uint16_t bits)
{
    if (navEDGE* e = FindEdge(from, to))
        e->word &= ~bits;
}

bool navGRAPH::SetEdgeBitsByName(const char* nameA, const char* nameB, uint16_t bits)
{
    // The edge changed runs from B to A, while AddEdgeByName links its first node to its second.
    // An unknown name becomes index -1, which finds no edge.
    navEDGE* e = FindEdge(FindByName(nameB), FindByName(nameA));
    if (e)
        e->word |= bits;
    return e != nullptr;
}

bool navGRAPH::ClearEdgeBitsByName(const char* nameA, const char* nameB, uint16_t bits)
{
    navEDGE* e = FindEdge(FindByName(nameB), FindByName(nameA));
    if (e)
        e->word &= ~bits;
    return e != nullptr;
}

bool navGRAPH::SetEdgeBitsByNamePaired(const char* nameA, const char* nameB, uint16_t bits)
{
    // Both directions are handled before the answers are joined; calls joined directly by && would
    // skip the second when the first edge is missing.
    const bool ba = SetEdgeBitsByName(nameA, nameB, bits);
    const bool ab = SetEdgeBitsByName(nameB, nameA, bits);
    return ba && ab;
}

bool navGRAPH::ClearEdgeBitsByNamePaired(const char* nameA, const char* nameB, uint16_t bits)
{
    const bool ba = ClearEdgeBitsByName(nameA, nameB, bits);
    const bool ab = ClearEdgeBitsByName(nameB, nameA, bits);
    return ba && ab;
}

navEDGE* navGRAPH::AddEdgeByName(const navNODE& a, const navNODE& b)
{
    // Links only nodes already in the graph: if either name is not found, nothing is added and the
    // answer is null.
    return AddEdge(FindByName(a.GetName().CStr()), FindByName(b.GetName().CStr()), 0);
}

void navGRAPH::RemoveEdgeByName(const navNODE& a, const navNODE& b)
{
    RemoveEdge(FindByName(a.GetName().CStr()), FindByName(b.GetName().CStr()));
}

void navGRAPH::SetUseCountAll(int32_t entry, int32_t n)
{
    // Only outgoing edges of real entries are counted here; edges coming in keep their count.
    if (!IsReal(entry))
        return;
    Touch();
    for (navEDGE& e : m_entries[entry].edges)
        SetUseCount(e, n);
}

void navGRAPH::SetUseCountFromList(const dsVECTOR<int16_t>& locals, int32_t n)
{
    for (int16_t local : locals)
        SetUseCountAll(local, n);
}

void navGRAPH::ClearLinkBits(int32_t entry)
{
    if (!IsReal(entry))
        return;
    Touch();
    // Keeps the bits of 0x0F73 and clears the rest, which are bits 2, 3, 7 and 12 to 15: a word of
    // 0x0085 becomes 0x0001.
    for (navEDGE& e : m_entries[entry].edges)
        e.word &= 0x0F73;
}

void navGRAPH::ClearAllLinkBits()
{
    for (int32_t i = 0; i < m_realCount; ++i)
        ClearLinkBits(i);
}

int32_t navGRAPH::NeighbourList(int32_t i, dsVECTOR<int16_t>& out) const
{
    // `out` is appended to, and the number added is returned. A real entry leaves out masked
    // edges, closed ones and a link to itself; for a virtual entry the open bit alone decides, and
    // only real targets are looked at.
    const int32_t before = out.Count();
    if (IsReal(i)) {
        navEDGE_ITERATOR it(this, navDEFAULT_EDGE_MASK);
        for (it.SetCurrent(i); !it.IsEnd(); it.Advance()) {
            const navEDGE* e = it.Edge();
            if ((e->word & navEDGE_OPEN) && e->target != i)
                out.Push(e->target);
        }
    } else if (IsVirtual(i)) {
        for (int32_t t = 0; t < m_realCount; ++t) {
            const navEDGE* cell = Cell(i, t);
            if (cell && (cell->word & navEDGE_OPEN))
                out.Push(int16_t(t));
        }
    }
    return out.Count() - before;
}

// --- nodes ---------------------------------------------------------------------------

int32_t navGRAPH::FindByName(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < m_realCount; ++i) {
        // A removed entry keeps its node id, so without this test it would still answer to its
        // name.
        if (m_entries[i].flags & navENTRY_REMOVED)
            continue;
        const navNODE* node = NodeAt(i);
        if (node && NameEquals(*node, name))
            return i;
    }
    return -1;
}

void navGRAPH::RebuildIdIndex() const
{
    m_byId.Clear();
    for (int32_t i = 0; i < m_realCount; ++i) {
        const navGRAPH_ENTRY& e = m_entries[i];
        if (e.flags & navENTRY_REMOVED)
            continue;
        if (e.nodeId >= m_byId.Count())
            m_byId.Resize(e.nodeId + 1, int16_t(-1));
        // The first live entry of an id wins, the rule AddNode follows too when it extends the
        // index.
        if (m_byId[e.nodeId] < 0)
            m_byId[e.nodeId] = int16_t(i);
    }
    m_byIdStale = false;
}

int32_t navGRAPH::FindById(int32_t id) const
{
    if (id < 0 || (id & 0x8000))
        return -1;
    // Rebuilding waits until a lookup needs it, so many removals in a row cost one rebuild.
    // Removed entries are not in the index and answer -1.
    if (m_byIdStale)
        RebuildIdIndex();
    return id < m_byId.Count() ? m_byId[id] : -1;
}

// Appends a real entry without looking for one of the same id; the FindOrAdd methods do that
// first. The virtual entries move up behind it, so indices of them held from before no longer fit.
// A full graph answers -1.
int32_t navGRAPH::AddNode(uint16_t id)
{
    if (m_realCount >= navMAX_GRAPH_NODES)
        return -1;
    // Must come before the count goes up. With 5 real nodes the virtual indices are 5 and 6; the
    // new node takes 5, so an edge left pointing at 5 would turn into a link to the new node.
    ResetVirtual();
    Touch();
    m_entries.Truncate(m_realCount);
    navGRAPH_ENTRY entry;
    entry.nodeId = id;
    m_entries.Push(entry);
    ++m_realCount;
    // A stale index is left for the next FindById to rebuild; a current one is extended. With a
    // capacity of 100, id 100 reserves 200 places and id 500 reserves 501.
    if (!m_byIdStale) {
        if (id >= m_byId.Count()) {
            // Grown by doubling: a graph filled node by node copies its
            // index a few times, not once per node.
            if (id >= m_byId.Capacity())
                m_byId.Reserve(id + 1 > 2 * m_byId.Capacity() ? id + 1 : 2 * m_byId.Capacity());
            m_byId.Resize(id + 1, int16_t(-1));
        }
        if (m_byId[id] < 0)
            m_byId[id] = int16_t(m_realCount - 1);
    }
    EnsureVirtualEntries();
    ResetVirtual();
    return m_realCount - 1;
}

int32_t navGRAPH::FindOrAddById(uint16_t id, bool* added)
{
    if (added)
        *added = false;
    // Without removed entries the first entry of the id is the live one.
    const int32_t live = m_removedCount == 0 ? FindById(id) : -1;
    if (live >= 0)
        return live;
    // With removed entries present, the first entry of the id is taken, live or not. A removed one
    // comes back under its old index, its edges cleared by DetachNode, and `added` stays false.
    for (int32_t i = 0; m_removedCount > 0 && i < m_realCount; ++i) {
        if (m_entries[i].nodeId != id)
            continue;
        if (m_entries[i].flags & navENTRY_REMOVED) {
            m_entries[i].flags &= ~navENTRY_REMOVED;
            --m_removedCount;
            m_byIdStale = true;
            DetachNode(i);
        }
        return i;
    }
    const int32_t local = AddNode(id);
    if (added)
        *added = local >= 0;
    return local;
}

int32_t navGRAPH::FindOrAddByIdNew(uint16_t id, bool* added)
{
    if (added)
        *added = false;
    // FindById knows live entries only, so an id whose entry was removed gets a new entry here,
    // where FindOrAddById would revive the old one.
    const int32_t found = FindById(id);
    if (found >= 0)
        return found;
    const int32_t local = AddNode(id);
    if (added)
        *added = local >= 0;
    return local;
}

int32_t navGRAPH::FindOrAddByName(const navNODE& node)
{
    const dsSTRING name = node.GetName();
    const int32_t found = FindByName(name.CStr());
    if (found >= 0)
        return found;
    // The id comes from the manager by name, not from the node passed in. Without a manager, with
    // a name unknown to it or with a full graph, the answer is -1.
    navMANAGER* manager = navGetManager();
    const int32_t id = manager ? manager->FindWaypoint(name.CStr()) : -1;
    return id >= 0 ? AddNode(uint16_t(id)) : -1;
}

void navGRAPH::DetachNode(int32_t i)
{
    if (!ValidEntry(i))
        return;
    if (IsVirtual(i)) {
        // Only the cells handed out since the last reset can be set.
        int32_t first = 0, end = 0;
        CellSpan(i, first, end);
        for (int32_t t = first; t < end; ++t)
            if (navEDGE* cell = Cell(i, t); cell && (cell->word || cell->data))
                *cell = navEDGE();
    } else {
        Touch();
        m_entries[i].edges.Clear();
    }
    // Only the entries of the range hold edges into a virtual node.
    const bool into = IsVirtual(i);
    const int32_t end = into ? std::min(m_intoVirtualTo, int32_t(m_realCount)) : m_entries.Count();
    // Takes the edges leading to i out of the lists. One search per list is enough, since
    // InsertSorted admits no second edge to the same target.
    for (int32_t k = into ? m_intoVirtualFrom : 0; k < end; ++k) {
        dsVECTOR<navEDGE>& edges = m_entries[k].edges;
        const int32_t at = BinaryFind(edges, i);
        if (at >= 0)
            edges.Erase(at, 1);
    }
}

void navGRAPH::RemoveNode(int32_t i)
{
    if (!ValidEntry(i))
        return;
    // The entry is flagged and not erased, because edges name their targets by index and erasing
    // would shift those behind it. Only a real entry not yet flagged raises the count, so removing
    // twice counts once.
    DetachNode(i);
    if (!(m_entries[i].flags & navENTRY_REMOVED) && IsReal(i))
        ++m_removedCount;
    m_entries[i].flags |= navENTRY_REMOVED;
    m_byIdStale = true;
}

void navGRAPH::RemoveNodeById(int32_t id)
{
    const int32_t i = FindById(id);
    if (i >= 0)
        RemoveNode(i);
}

bool navGRAPH::IsIsolated(int32_t i) const
{
    if (!ValidEntry(i))
        return false;
    // A mask of 0 rejects nothing, so a closed edge in the list still counts as a link, and so
    // does one from the node to itself. Edges into virtual entries do not count.
    navEDGE_ITERATOR own(this, 0);
    for (own.SetCurrent(i); !own.IsEnd(); own.Advance())
        if (!IsVirtual(own.Edge()->target))
            return false;
    // Edges run one way, so those leading here have to be looked for in the lists of the live
    // entries.
    for (int32_t k = 0; k < m_realCount; ++k) {
        if (m_entries[k].flags & navENTRY_REMOVED)
            continue;
        if (BinaryFind(m_entries[k].edges, i) >= 0)
            return false;
    }
    return true;
}

void navGRAPH::RemoveIfIsolated(int32_t i)
{
    if (IsIsolated(i))
        RemoveNode(i);
}

int32_t navGRAPH::RemoveIsolated()
{
    // An isolated node has no link whose loss could isolate another, so one pass of collecting
    // finds them all.
    dsVECTOR<int16_t> isolated;
    for (int32_t i = 0; i < m_realCount; ++i)
        if (!(m_entries[i].flags & navENTRY_REMOVED) && IsIsolated(i))
            isolated.Push(int16_t(i));
    for (int16_t i : isolated)
        RemoveNode(i);
    return isolated.Count();
}

void navGRAPH::SetRemoved(int32_t i, bool on)
{
    // Leaves the edges in place, unlike RemoveNode, so clearing the flag brings the node back with
    // its links. Returning early on an unchanged flag keeps m_removedCount right.
    if (!IsReal(i) || on == ((m_entries[i].flags & navENTRY_REMOVED) != 0))
        return;
    Touch();
    if (on) {
        m_entries[i].flags |= navENTRY_REMOVED;
        ++m_removedCount;
    } else {
        m_entries[i].flags &= ~navENTRY_REMOVED;
        --m_removedCount;
    }
    m_byIdStale = true;
}

void navGRAPH::ClearEndPlaced(int32_t i)
{
    if (ValidEntry(i))
        m_entries[i].flags &= ~navENTRY_END_PLACED;
}

void navGRAPH::EnsureVirtualEntries()
{
    if (m_realCount <= 0 || m_entries.Count() == m_realCount + 2)
        return;
    // Cuts off whatever lies behind the real entries first, so the total comes out as the real
    // count plus two.
    m_entries.Truncate(m_realCount);
    for (uint16_t id : {uint16_t(0), uint16_t(1)}) {
        navGRAPH_ENTRY entry;
        entry.nodeId = id;
        m_entries.Push(entry);
    }
}

void navGRAPH::ResetVirtual()
{
    // The cells handed out since the last reset are emptied in place: the
    // next search's links need them again at the same size.
    for (int32_t k = m_cellsFrom; k < m_cellsTo; ++k) {
        navEDGE& cell = m_cells[k];
        if (cell.word || cell.data)
            cell = navEDGE();
    }
    // kNoEntry marks an empty range: std::min with it has to give the first index handed out next.
    m_cellsFrom = kNoEntry;
    m_cellsTo = 0;
    const int32_t end = std::min(m_intoVirtualTo, int32_t(m_realCount));
    for (int32_t i = m_intoVirtualFrom; i < end; ++i) {
        dsVECTOR<navEDGE>& edges = m_entries[i].edges;
        // The virtual indices are the two largest, so their edges end the list.
        while (!edges.IsEmpty() && edges.Last().target >= m_realCount)
            edges.Pop();
    }
    m_intoVirtualFrom = kNoEntry;
    m_intoVirtualTo = 0;
}

void navGRAPH::Clear()
{
    // The cells go together with the entries, as their layout follows the entry count. searchFlags
    // keep their values.
    Touch();
    m_entries.Clear();
    m_cells.Clear();
    m_cellsFrom = kNoEntry;
    m_cellsTo = 0;
    candidates.Clear();
    m_realCount = 0;
    m_intoVirtualFrom = kNoEntry;
    m_intoVirtualTo = 0;
    m_byId.Clear();
    m_byIdStale = true;
    m_removedCount = 0;
    owner = nullptr;
}

void navGRAPH::SetSearchFlags(bool option4, bool option1, bool option40)
{
    // This bit is switched off on each call; the three options then set or clear their own bits,
    // and the others stay as they were.
    searchFlags &= ~navSEARCH_FIRST_LINK_ONLY;
    searchFlags = option4 ? (searchFlags | navSEARCH_OPTION_4) : (searchFlags & ~navSEARCH_OPTION_4);
    searchFlags = option1 ? (searchFlags | navSEARCH_CHECK_OWNER) : (searchFlags & ~navSEARCH_CHECK_OWNER);
    searchFlags = option40 ? (searchFlags | navSEARCH_OPTION_40) : (searchFlags & ~navSEARCH_OPTION_40);
}

// Finds a path with the fewest links from a real entry to `target` or, when candidateIds is given,
// to the first entry reached whose id is listed; target is then not read. The start itself can be
// the goal. On failure `out` is left alone.
bool navGRAPH::FindPathByLinks(int32_t from, int32_t target, const dsVECTOR<uint16_t>* candidateIds, navPATH& out)
{
    if (!IsReal(from))
        return false;
    // Breadth first: cost holds the link count; the queue is the entries'
    // prev chain walked through a local index list.
    for (navGRAPH_ENTRY& e : m_entries) {
        // This also undoes closings made by Prepare, so they have no say in this walk. From here
        // the flag means already queued, and it stays set after the walk.
        e.flags &= ~navENTRY_CLOSED;
        e.prev = -1;
        e.cost = kUnreachable;
    }
    auto isGoal = [&](int32_t i) {
        if (!candidateIds)
            return i == target;
        for (uint16_t id : *candidateIds)
            if (m_entries[i].nodeId == id)
                return true;
        return false;
    };
    dsVECTOR<int16_t> queue;
    queue.Push(int16_t(from));
    m_entries[from].flags |= navENTRY_CLOSED;
    m_entries[from].cost = 0.0f;
    int32_t found = -1;
    for (int32_t head = 0; head < queue.Count() && found < 0; ++head) {
        const int32_t cur = queue[head];
        if (isGoal(cur)) {
            found = cur;
            break;
        }
        for (const navEDGE& e : m_entries[cur].edges) {
            if (!IsReal(e.target) || (e.word & navDEFAULT_EDGE_MASK) || !(e.word & navEDGE_OPEN) ||
                (m_entries[e.target].flags & (navENTRY_CLOSED | navENTRY_REMOVED)))
                continue;
            // Marked when queued, not when visited, so an entry with several ways in joins the
            // queue once and keeps the shortest way as its prev.
            m_entries[e.target].flags |= navENTRY_CLOSED;
            m_entries[e.target].prev = int16_t(cur);
            m_entries[e.target].cost = m_entries[cur].cost + 1.0f;
            queue.Push(e.target);
        }
    }
    if (found < 0)
        return false;
    out.Clear();
    const int16_t systemId = owner ? owner->id : int16_t(-1);
    // The chain is at most the entry count long: prev links only point at
    // entries met earlier in the walk.
    for (int32_t i = found, guard = 0; i >= 0 && guard <= m_realCount; i = m_entries[i].prev, ++guard) {
        // Steps are added from the goal back: a path 0, 1, 2 is appended as 2, 1, 0 and turned
        // round below. An empty navNODE fills in for a missing node, so no step is lost.
        const navNODE* node = NodeAt(i);
        out.AppendFromNode(node ? *node : navNODE(), int16_t(m_entries[i].nodeId), 0, systemId, m_entries[i].prev,
                           int16_t(i));
    }
    out.Reverse();
    return true;
}

// --- edge iterators ------------------------------------------------------------------

navEDGE_ITERATOR::navEDGE_ITERATOR(const navGRAPH* graph, uint16_t mask, bool masked)
    : m_graph(graph), m_end(graph ? graph->NodeCount() : 0), m_mask(mask), m_masked(masked)
{
}

bool navEDGE_ITERATOR::Accepts(const navEDGE& edge, bool cell) const
{
    // Cells must be open to count, since they stay in place after RemoveEdge. Edges of a real
    // entry's list pass even when closed, so callers such as NeighbourList test the open bit
    // themselves.
    if (cell)
        return (edge.word & navEDGE_OPEN) && (!m_masked || !(edge.word & m_mask));
    return !m_masked || !(edge.word & m_mask);
}

void navEDGE_ITERATOR::AdvanceVirtual()
{
    // A row of cells of the right size is read in place, over the part
    // that may hold set cells.
    if (const navEDGE* row = m_graph->CellRow(m_current)) {
        int32_t first = 0, end = 0;
        m_graph->CellSpan(m_current, first, end);
        // Goes on after the last index but skips what lies before the span: from -1 with a span of
        // 4 to 10 it begins at 4.
        for (m_index = std::max(m_index + 1, first); m_index < end; ++m_index)
            if (row[m_index].word && Accepts(row[m_index], true))
                return;
        m_index = m_end;
        return;
    }
    // Reached when the table does not have its present size, for instance before the first link
    // from a virtual entry. Each target is then looked up on its own.
    for (++m_index; m_index < m_end; ++m_index) {
        const navEDGE* cell = m_graph->FindEdge(m_current, m_index);
        if (cell && Accepts(*cell, true))
            return;
    }
    m_index = m_end;
}

uint32_t navEDGE_ITERATOR::KeyOutOfLine() const
{
    const navEDGE* e = Edge();
    if (!e)
        return 0xFFFFFFFFu;
    // AddEdge does not fill in a cell's target, so for a virtual entry the column m_index serves
    // as the target.
    return navEdgeKey(m_current, m_virtual ? m_index : e->target);
}

const navEDGE* navEDGE_ITERATOR::Edge() const
{
    if (IsEnd() || m_index < 0)
        return nullptr;
    if (m_virtual)
        return m_graph->FindEdge(m_current, m_index);
    return m_index < m_edges->Count() ? &(*m_edges)[m_index] : nullptr;
}

// --- link walks ----------------------------------------------------------------------

void navGRAPH_LINK_CURSOR::Settle()
{
    if (!m_graph)
        return;
    const int32_t real = m_graph->RealCount();
    // Stays put on an edge, or moves to the next live entry that has one. With two edges at entry
    // 0, none at 1 and one at 2, stepping past the second edge ends at entry 2, edge 0. Current
    // indexes the list without a test and relies on this.
    while (m_entry < real) {
        const navGRAPH_ENTRY* e = m_graph->EntryAt(m_entry);
        if (!(e->flags & navENTRY_REMOVED) && m_edge < e->edges.Count())
            return;
        ++m_entry;
        m_edge = 0;
    }
}

void navGRAPH_LINK_CURSOR::Start(int32_t position)
{
    navLINK_CURSOR::Start(position);
    m_entry = 0;
    m_edge = 0;
    Settle();
    // A position is reached by stepping from the first link, stopping early if the links run out.
    // Next counts m_position as well, so it is set afterwards to the position asked for.
    for (int32_t k = 0; k < position && !IsEnd(); ++k)
        Next(0);
    m_position = position;
}

int32_t navGRAPH_LINK_CURSOR::IsEnd() const { return !m_graph || m_entry >= m_graph->RealCount() ? 1 : 0; }

void navGRAPH_LINK_CURSOR::Next(int32_t)
{
    if (IsEnd())
        return;
    ++m_edge;
    ++m_position;
    Settle();
}

uint32_t navGRAPH_LINK_CURSOR::Current() const
{
    if (IsEnd())
        return 0xFFFFFFFFu;
    return navEdgeKey(m_entry, m_graph->EntryAt(m_entry)->edges[m_edge].target);
}

navLINK_ITER::navLINK_ITER(navGRAPH* graph, int32_t position) : m_graph(graph), m_cursor(graph)
{
    m_link.graph = graph;
    Start(position);
}

void navLINK_ITER::Start(int32_t position)
{
    // The position counts links into virtual entries too, although SkipReserved then passes over
    // them.
    m_cursor.Start(position);
    SkipReserved();
}

void navLINK_ITER::Next(int32_t)
{
    m_cursor.Next(0);
    SkipReserved();
}

void navLINK_ITER::SkipReserved()
{
    // The graph's edges are finite, so the walk ends.
    while (!IsEnd()) {
        // Filled in before the test, so at the end m_link still holds the last link read; IsEnd
        // has to be asked before using it. Only the target is tested, because the cursor takes its
        // sources from real entries alone.
        m_link.key = m_cursor.Current();
        m_link.source = navKeyFrom(m_link.key);
        m_link.target = navKeyTo(m_link.key);
        m_link.sourceNode = m_graph ? m_graph->NodeAt(m_link.source) : nullptr;
        m_link.targetNode = m_graph ? m_graph->NodeAt(m_link.target) : nullptr;
        if (!m_graph || !m_graph->IsVirtual(m_link.target))
            return;
        m_cursor.Next(0);
    }
}
