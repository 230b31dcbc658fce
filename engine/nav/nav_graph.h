// The nav-system graph: the nodes of one nav system (or of a compound
// shape) as dense local indices, the directed edges between them, two
// virtual nodes standing for the start and the end of a path being searched,
// and the per-search state (closed mark, cost, predecessor) kept in the
// entries so that a search allocates nothing in the graph.
//
// Local indices 0 .. realCount-1 are real nodes; the start virtual node is
// realCount and the end virtual node realCount+1 (both -1 while the graph
// has no real node). Removing a node marks its entry (0x4) and detaches its
// edges; entries are never erased, so no other index moves. A graph holds at
// most navMAX_GRAPH_NODES real nodes so that both virtual indices fit 15 bits.
//
// Each real entry keeps its edges sorted by target (binary search, no two
// with one target). The virtual nodes' edges are cells in two rows as long
// as the entry list, addressed directly by target; the rows are made when a
// virtual node is first linked and emptied by ResetVirtual.
//
// Every write to the real entries or the edges between real nodes goes
// through the graph and changes its revision (Revision): a writable
// EntryAt or FindEdge of a real node counts as a write, and the pointer it
// gives is good until the next search. Edges into and out of the virtual
// nodes leave the revision as it is, so a search may keep a copy of the
// real edges while the revision holds.
//
// An edge key packs an edge into 32 bits: from in the low half, to in the
// high half; a low half with bit 0x8000 names no edge.
//
// Iterators: navEDGE_ITERATOR walks the edges leaving one node (masked:
// edges whose word shares no bit with the mask; plain: every edge; for a
// virtual node only cells with bit 0x1). navLINK_ITER walks every edge of the
// graph through a navLINK_CURSOR and passes over edges into the virtual
// nodes.
//
// Every lookup answers none or -1 for an index out of range or with bit
// 0x8000, an absent name or id, or a missing edge; no operation reports an
// error. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"

class navSYSTEM;

// The most real nodes of one graph.
inline constexpr int32_t navMAX_GRAPH_NODES = 32766;

// Graph search flags.
enum : uint16_t {
    navSEARCH_CHECK_OWNER = 0x1,   // claimable nodes must be usable by the group
    navSEARCH_UNIT_LINKED = 0x2,
    navSEARCH_OPTION_4 = 0x4,
    navSEARCH_FIRST_LINK_ONLY = 0x20,
    navSEARCH_OPTION_40 = 0x40,
};

// Entry flags.
enum : uint8_t {
    navENTRY_CLOSED = 0x1,
    navENTRY_END_PLACED = 0x2,
    navENTRY_REMOVED = 0x4,
    navENTRY_MARKED = 0x8,
};

// An edge (or a virtual node's cell, whose target is unused): its word, its
// own edge data (owned, or null) and the target local index.
struct navEDGE {
    uint16_t word = 0;
    navEDGE_DATA* data = nullptr;
    int16_t target = -1;

    navEDGE() = default;
    navEDGE(const navEDGE& other) : word(other.word), data(navCopyEdgeData(other.data)), target(other.target) {}
    navEDGE& operator=(const navEDGE& other);
    ~navEDGE() { delete data; }
};

struct navGRAPH_ENTRY {
    uint8_t flags = 0;
    uint16_t nodeId = 0;
    int16_t prev = -1;
    float cost = -1.0f;
    dsVECTOR<navEDGE> edges;   // sorted by target
};

struct navGRAPH_CANDIDATE {
    float distance = 0.0f;   // squared
    int16_t local = -1;
};

inline uint32_t navEdgeKey(int32_t from, int32_t to) { return uint32_t(uint16_t(from)) | uint32_t(uint16_t(to)) << 16; }
inline int16_t navKeyFrom(uint32_t key) { return int16_t(key & 0xFFFF); }
inline int16_t navKeyTo(uint32_t key) { return int16_t(key >> 16); }

class navGRAPH final {
public:
    // No owner, search flags 0x4, nothing in it, reserved 10.0.
    navGRAPH() = default;
    navGRAPH(const navGRAPH& other) = default;
    navGRAPH& operator=(const navGRAPH& other) = default;
    virtual ~navGRAPH() = default;

    // --- search interface ---
    // The entry count, virtual nodes included.
    virtual int32_t NodeCount() const { return m_entries.Count(); }
    // Clears the closed flags; then closes every entry whose node is not
    // usable under nodeMask (and, with search flag 0x1, claimable and not
    // usable by the group).
    virtual void Prepare(uint32_t nodeMask, int32_t groupId);
    virtual bool IsClosed(int32_t i) const { return ValidEntry(i) && (m_entries[i].flags & navENTRY_CLOSED); }
    virtual void Close(int32_t i)
    {
        if (ValidEntry(i))
            m_entries[i].flags |= navENTRY_CLOSED;
    }
    virtual int32_t Neighbour(int32_t i, uint32_t key) const
    {
        (void)i;
        return navKeyTo(key);
    }
    // The distance between the centres of the edge's two nodes.
    virtual float EdgeCost(uint32_t key) const;
    virtual void SetCost(int32_t i, float cost)
    {
        if (ValidEntry(i))
            m_entries[i].cost = cost;
    }
    virtual float GetCost(int32_t i) const { return ValidEntry(i) ? m_entries[i].cost : -1.0f; }
    virtual void SetPrev(int32_t i, int32_t prev)
    {
        if (ValidEntry(i))
            m_entries[i].prev = int16_t(prev);
    }
    virtual int32_t GetPrev(int32_t i) const { return ValidEntry(i) ? m_entries[i].prev : -1; }
    void Mark(int32_t i);
    void Unmark(int32_t i);

    // --- counts and indices ---
    int32_t RealCount() const { return m_realCount; }
    int32_t StartIndex() const { return m_realCount > 0 ? m_realCount : -1; }
    int32_t EndIndex() const { return m_realCount > 0 ? m_realCount + 1 : -1; }
    bool IsVirtual(int32_t i) const { return m_realCount > 0 && (i == m_realCount || i == m_realCount + 1); }
    bool IsReal(int32_t i) const { return i >= 0 && i < m_realCount; }
    const navGRAPH_ENTRY* EntryAt(int32_t i) const { return ValidEntry(i) ? &m_entries[i] : nullptr; }
    // Writable: a real entry counts as written.
    navGRAPH_ENTRY* EntryAt(int32_t i)
    {
        if (IsReal(i))
            Touch();
        return ValidEntry(i) ? &m_entries[i] : nullptr;
    }
    // Every entry, for a search's own state (flags, cost, prev); no edge
    // may be written through it. Null without entries.
    navGRAPH_ENTRY* SearchEntries() { return m_entries.IsEmpty() ? nullptr : m_entries.Data(); }
    // Changes whenever the real entries or the edges between real nodes
    // may have changed; never the same for two different contents (a copy
    // has its source's revision until either is written).
    uint64_t Revision() const { return m_revision; }
    // The real entries whose edge lists may end in edges into a virtual
    // node (the largest targets, so last in the list): [from, to).
    int32_t IntoVirtualFrom() const { return m_intoVirtualFrom; }
    int32_t IntoVirtualTo() const { return m_intoVirtualTo < m_realCount ? m_intoVirtualTo : m_realCount; }
    // The global node id of a real entry; -1 otherwise.
    int32_t IdAt(int32_t i) const { return IsReal(i) ? m_entries[i].nodeId : -1; }
    // The node of entry i through the manager; null when absent.
    navNODE* NodeAt(int32_t i) const;

    // --- edges ---
    // The edge from -> to (a cell for a virtual from); null when missing or
    // either index is out of range. The writable form counts as a write of
    // an edge between real nodes.
    navEDGE* FindEdge(int32_t from, int32_t to);
    const navEDGE* FindEdge(int32_t from, int32_t to) const;
    // A virtual node's row of cells, one per entry; null for a real node or
    // while the cells are not sized to the entries.
    const navEDGE* CellRow(int32_t from) const;
    // The targets [first, end) of a virtual node's row that may hold set
    // cells (every other cell is empty); empty when none may.
    void CellSpan(int32_t from, int32_t& first, int32_t& end) const
    {
        const int32_t row = (from - m_realCount) * m_entries.Count();
        first = m_cellsFrom - row > 0 ? m_cellsFrom - row : 0;
        end = m_cellsTo - row < m_entries.Count() ? m_cellsTo - row : m_entries.Count();
    }
    // Finds or makes the edge and sets (stateBits & 0xFF) | 0x1 in its
    // word; null for an index out of range. The edge's pointer is good
    // until the next write or search.
    navEDGE* AddEdge(int32_t from, int32_t to, uint16_t stateBits);
    void RemoveEdge(int32_t from, int32_t to);
    bool HasOpenEdge(int32_t from, int32_t to) const;
    const navEDGE_DATA* EdgeData(int32_t from, int32_t to) const;
    bool EdgeHasBits(int32_t from, int32_t to, uint16_t bits) const;
    void SetEdgeBits(int32_t from, int32_t to, uint16_t bits);
    void ClearEdgeBits(int32_t from, int32_t to, uint16_t bits);
    // The edge from B to A by node names; false when a name or the edge is
    // absent. The paired forms do both directions and answer true when both
    // edges existed.
    bool SetEdgeBitsByName(const char* nameA, const char* nameB, uint16_t bits);
    bool ClearEdgeBitsByName(const char* nameA, const char* nameB, uint16_t bits);
    bool SetEdgeBitsByNamePaired(const char* nameA, const char* nameB, uint16_t bits);
    bool ClearEdgeBitsByNamePaired(const char* nameA, const char* nameB, uint16_t bits);
    navEDGE* AddEdgeByName(const navNODE& a, const navNODE& b);
    void RemoveEdgeByName(const navNODE& a, const navNODE& b);
    // Stores n clamped to 0..15 as the use count.
    static void SetUseCount(navEDGE& edge, int32_t n) { navEdgeSetUses(edge.word, n); }
    void SetUseCountAll(int32_t entry, int32_t n);
    void SetUseCountFromList(const dsVECTOR<int16_t>& locals, int32_t n);
    // Masks every word of the entry with 0x0F73 (clears 0x4, 0x8, 0x80 and
    // the use count).
    void ClearLinkBits(int32_t entry);
    void ClearAllLinkBits();
    // The open neighbours of i (mask 12 for a real i); their count.
    int32_t NeighbourList(int32_t i, dsVECTOR<int16_t>& out) const;
    bool LeadsToVirtual(uint32_t key) const { return IsVirtual(navKeyTo(key)); }

    // --- nodes ---
    // The first real entry (not removed) whose node's name equals the name
    // without regard to case; -1 when none.
    int32_t FindByName(const char* name) const;
    // The first real entry (not removed) with that global id; -1 when none.
    int32_t FindById(int32_t id) const;
    // Appends a real entry for the id (the virtual nodes follow it); its
    // index, or -1 when the graph is full.
    int32_t AddNode(uint16_t id);
    // The first real entry with the id, a removed one revived without
    // edges; else a new one (added set).
    int32_t FindOrAddById(uint16_t id, bool* added);
    // FindById, else a new entry: a removed entry is never revived.
    int32_t FindOrAddByIdNew(uint16_t id, bool* added);
    // FindByName of the node's name, else a new entry with the id the
    // manager's name table gives (-1 when it has none).
    int32_t FindOrAddByName(const navNODE& node);
    void DetachNode(int32_t i);
    void RemoveNode(int32_t i);
    void RemoveNodeById(int32_t id);
    bool IsIsolated(int32_t i) const;
    void RemoveIfIsolated(int32_t i);
    int32_t RemoveIsolated();
    // Removes every live entry whose node is attached to a gone entity or
    // that the test accepts; their ids go to out. True when any was removed.
    template <class TEST>
    bool RemoveNodesMatching(const TEST& test, dsVECTOR<uint16_t>& out);
    bool IsRemoved(int32_t i) const { return ValidEntry(i) && (m_entries[i].flags & navENTRY_REMOVED); }
    // Real entries only.
    void SetRemoved(int32_t i, bool on);
    void ClearEndPlaced(int32_t i);
    bool IsEndPlacedOrMarked(int32_t i) const
    {
        return ValidEntry(i) && (m_entries[i].flags & (navENTRY_END_PLACED | navENTRY_MARKED));
    }
    void EnsureVirtualEntries();
    // Empties the virtual cells and removes every real edge to a virtual node.
    void ResetVirtual();
    // Releases everything; no entries, no owner.
    void Clear();

    // Clears 0x20, then 0x4, 0x1 and 0x40 from the three options.
    void SetSearchFlags(bool option4, bool option1, bool option40);
    // Usable as Prepare and linking see it.
    bool IsNodeUsable(const navNODE& node, uint32_t nodeMask, int32_t groupId) const
    {
        return node.IsUsable(nodeMask) && (!(searchFlags & navSEARCH_CHECK_OWNER) || UsableByGroup(node, groupId));
    }

    // A path by fewest links from local `from` to `target` (or, with
    // candidates, to the first candidate id reached), over open edges under
    // mask 12; false when none is reached. Uses the entries' search state.
    bool FindPathByLinks(int32_t from, int32_t target, const dsVECTOR<uint16_t>* candidates, navPATH& out);

    navSYSTEM* owner = nullptr;
    uint16_t searchFlags = navSEARCH_OPTION_4;
    float reserved = 10.0f;
    dsVECTOR<navGRAPH_CANDIDATE> candidates;

private:
    bool ValidEntry(int32_t i) const { return i >= 0 && i < m_entries.Count(); }
    // A claimable node is usable by the group (search flag 0x1).
    static bool UsableByGroup(const navNODE& node, int32_t groupId);
    // The real edges or entries may change: a new revision.
    void Touch();
    bool BothReal(int32_t a, int32_t b) const { return IsReal(a) && IsReal(b); }
    // FindEdge without counting a write.
    navEDGE* EdgeAt(int32_t from, int32_t to) const;
    // The index of the first edge whose target is not below `target`.
    static int32_t LowerBound(const dsVECTOR<navEDGE>& edges, int32_t target);
    // The position of target in the list, or -1.
    static int32_t BinaryFind(const dsVECTOR<navEDGE>& edges, int32_t target);
    // The position of target in the list, inserted in order when missing.
    static int32_t InsertSorted(dsVECTOR<navEDGE>& edges, int32_t target);
    // The index in m_cells of the cell from a virtual node to a node, or -1.
    int32_t CellIndex(int32_t from, int32_t to) const;
    // The cell; the writable form widens the range of cells to reset.
    navEDGE* Cell(int32_t from, int32_t to);
    const navEDGE* Cell(int32_t from, int32_t to) const;
    void EnsureCells();

    // The first live real entry of each global id (-1 none), so that id
    // lookups cost no scan; rebuilt after a removal or revival.
    void RebuildIdIndex() const;

    dsVECTOR<navGRAPH_ENTRY> m_entries;
    dsVECTOR<navEDGE> m_cells;   // two rows of the entry count, or empty
    // The cells handed out writable since the last reset lie in
    // [m_cellsFrom, m_cellsTo); every other cell is empty.
    static constexpr int32_t kNoEntry = 0x7FFFFFFF;
    int32_t m_cellsFrom = kNoEntry;
    int32_t m_cellsTo = 0;
    mutable dsVECTOR<int16_t> m_byId;
    mutable bool m_byIdStale = true;
    int32_t m_removedCount = 0;   // real entries flagged removed
    int16_t m_realCount = 0;
    // The real entries whose edges may lead to a virtual node lie in
    // [m_intoVirtualFrom, m_intoVirtualTo).
    int32_t m_intoVirtualFrom = kNoEntry;
    int32_t m_intoVirtualTo = 0;
    uint64_t m_revision = 0;
};

// --- edge iterators ------------------------------------------------------------------

// The edges leaving one node: SetCurrent, then Advance while !IsEnd.
class navEDGE_ITERATOR final {
public:
    // masked: passes over edges whose word shares a bit with the mask.
    navEDGE_ITERATOR(const navGRAPH* graph, uint16_t mask, bool masked = true);
    // Index -1, then Advance.
    void SetCurrent(int32_t node)
    {
        m_current = node;
        m_index = -1;
        m_edges = nullptr;
        m_virtual = m_graph && m_graph->IsVirtual(node);
        if (!m_graph || (!m_virtual && !m_graph->IsReal(node))) {
            m_index = m_end;
            return;
        }
        if (!m_virtual) {
            m_edges = &m_graph->EntryAt(node)->edges;
            if (m_edges->IsEmpty()) {
                m_index = m_end;
                return;
            }
        }
        Advance();
    }
    // A real node's edges step here, in the search's inner loop; the
    // virtual nodes' cells out of line.
    void Advance()
    {
        if (IsEnd())
            return;
        if (m_virtual) {
            AdvanceVirtual();
            return;
        }
        const navEDGE* edges = m_edges->Data();
        const int32_t count = m_edges->Count();
        for (++m_index; m_index < count; ++m_index)
            if (!m_masked || !(edges[m_index].word & m_mask))
                return;
        m_index = m_end;
    }
    bool IsEnd() const { return m_index >= m_end; }
    // {current, target} of the current edge.
    uint32_t Key() const
    {
        if (m_virtual || IsEnd() || m_index < 0 || m_index >= m_edges->Count())
            return KeyOutOfLine();
        return navEdgeKey(m_current, (*m_edges)[m_index].target);
    }
    const navEDGE* Edge() const;
    int32_t Current() const { return m_current; }

private:
    bool Accepts(const navEDGE& edge, bool cell) const;
    void AdvanceVirtual();
    uint32_t KeyOutOfLine() const;

    const navGRAPH* m_graph;
    const dsVECTOR<navEDGE>* m_edges = nullptr;
    int32_t m_current = -1;
    int32_t m_index = -1;
    int32_t m_end = 0;
    uint16_t m_mask;
    bool m_masked;
    bool m_virtual = false;
};

// A cursor over the link keys of a graph: Start stores the position, the
// concrete cursor steps and answers.
class navLINK_CURSOR {
public:
    virtual ~navLINK_CURSOR() = default;
    virtual void Start(int32_t position) { m_position = position; }
    // Non-zero at the end.
    virtual int32_t IsEnd() const = 0;
    virtual void Next(int32_t argument) = 0;
    virtual uint32_t Current() const = 0;
    int32_t GetPosition() const { return m_position; }

protected:
    int32_t m_position = 0;
};

// The graph's cursor: every edge of every real entry that is not removed,
// entry by entry in edge order; position p is the p-th such edge.
class navGRAPH_LINK_CURSOR final : public navLINK_CURSOR {
public:
    explicit navGRAPH_LINK_CURSOR(const navGRAPH* graph) : m_graph(graph) {}
    void Start(int32_t position) override;
    int32_t IsEnd() const override;
    void Next(int32_t argument) override;
    uint32_t Current() const override;

private:
    void Settle();

    const navGRAPH* m_graph;
    int32_t m_entry = 0;
    int32_t m_edge = 0;
};

// The link the iterator stands on: its key, local indices (-1 unset) and
// nodes (null for an index outside the graph).
struct navLINK_RECORD {
    navGRAPH* graph = nullptr;
    uint32_t key = 0;
    int16_t source = -1;
    int16_t target = -1;
    navNODE* sourceNode = nullptr;
    navNODE* targetNode = nullptr;
};

// Walks a graph's links, passing over those into the virtual nodes. The
// iterator owns nothing: the graph is borrowed, the cursor is a member and
// the record holds no resource, so its teardown frees nothing and leaves
// the graph as it was.
class navLINK_ITER {
public:
    // Starts at the position and skips to the first usable link.
    navLINK_ITER(navGRAPH* graph, int32_t position);
    virtual ~navLINK_ITER() = default;
    navLINK_ITER(const navLINK_ITER&) = delete;
    navLINK_ITER& operator=(const navLINK_ITER&) = delete;

    virtual void Start(int32_t position);
    // The cursor's answer, unchanged (non-zero at the end); nothing steps
    // and no link is resolved.
    virtual int32_t IsEnd() const { return m_cursor.IsEnd(); }
    // Steps the cursor (the argument is not used), then skips to the first
    // usable link.
    virtual void Next(int32_t argument);

    const navLINK_RECORD& GetLink() const { return m_link; }
    const navLINK_CURSOR& GetCursor() const { return m_cursor; }

private:
    void SkipReserved();

    navGRAPH* m_graph;
    navGRAPH_LINK_CURSOR m_cursor;
    navLINK_RECORD m_link;
};

template <class TEST>
bool navGRAPH::RemoveNodesMatching(const TEST& test, dsVECTOR<uint16_t>& out)
{
    const int32_t before = out.Count();
    for (int32_t i = 0; i < m_realCount; ++i) {
        if (m_entries[i].flags & navENTRY_REMOVED)
            continue;
        const navNODE* node = NodeAt(i);
        if (!node)
            continue;
        const navSHAPE* shape = node->GetShape();
        if ((shape->IsAttached() && !shape->GetEntity()) || test(*node)) {
            out.Push(m_entries[i].nodeId);
            RemoveNode(i);
        }
    }
    return out.Count() > before;
}
