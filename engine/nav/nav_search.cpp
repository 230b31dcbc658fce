/*
 * Searches a nav graph for the cheapest path to whatever a goal accepts, pricing edges by the
 * distance between node centres as changed by the goal's cost policy. navSearch wraps the graph in
 * a view that closes blocked nodes and refreshes centres and a compact edge copy, then hands it to
 * navRunSearch with an edge iterator and an open set. Centres, edges and the open set live in the
 * scratch, so later searches reuse them. The open set files nodes in buckets by cost and turns
 * into a heap when a cost falls below the last base.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"

namespace {

constexpr int32_t kExchangeSortLimit = 100;

bool LocalLess(const navQUERY_TARGET& a, const navQUERY_TARGET& b) { return a.local < b.local; }

// For each position, every later entry with a smaller key is swapped in.
void ExchangeSortByLocal(dsVECTOR<navQUERY_TARGET>& targets)
{
    // After pass i, position i holds the smallest of the entries from i on: 5, 3, 4 becomes 3, 5,
    // 4 and then 3, 4, 5. The work is quadratic, 4950 comparisons for 100 entries, hence the
    // limit.
    for (int32_t i = 0; i < targets.Count(); ++i)
        for (int32_t j = i + 1; j < targets.Count(); ++j)
            if (targets[j].local < targets[i].local) {
                const navQUERY_TARGET t = targets[i];
                targets[i] = targets[j];
                targets[j] = t;
            }
}

// The candidate sort by local index: short lists by exchanges; longer ones
// by a heap sort in place (no allocation), checked pair by pair and
// finished by exchanges should any pair be out of order.
void SortByLocal(dsVECTOR<navQUERY_TARGET>& targets)
{
    const int32_t n = targets.Count();
    if (n <= kExchangeSortLimit) {
        ExchangeSortByLocal(targets);
        return;
    }
    navQUERY_TARGET* first = &targets[0];
    std::make_heap(first, first + n, LocalLess);
    std::sort_heap(first, first + n, LocalLess);
    for (int32_t i = 1; i < n; ++i)
        if (targets[i].local < targets[i - 1].local) {
            ExchangeSortByLocal(targets);
            return;
        }
}

}   // namespace

// --- policies ------------------------------------------------------------------------

navUNIT_COST::navUNIT_COST(const navUNIT* unit, const navGRAPH* graph)
    : m_graph(graph), m_config(unit ? unit->GetNavConfig() : nullptr)
{
}

// The cached position indexes one edge list of one graph, so it must not outlive a rebind, even to
// the same graph, whose edges may have changed between runs.
void navUNIT_COST::Bind(const navUNIT* unit, const navGRAPH* graph)
{
    m_graph = graph;
    m_config = unit ? unit->GetNavConfig() : nullptr;
    m_cachedFrom = m_cachedTo = m_cachedPos = -1;
}

// Finds the edge and remembers its place, so that AcceptEdge and then EdgeCost on the same pair
// scan the list once. An edge without navEDGE_OPEN answers null like a missing one; AcceptEdge
// then accepts it and EdgeCost leaves its cost alone.
const navEDGE* navUNIT_COST::Lookup(int32_t from, int32_t to) const
{
    if (!m_graph)
        return nullptr;
    const navEDGE* edge = nullptr;
    if (m_graph->IsVirtual(from)) {
        m_cachedFrom = m_cachedTo = m_cachedPos = -1;
        edge = m_graph->FindEdge(from, to);
    } else if (from == m_cachedFrom && to == m_cachedTo) {
        edge = &m_graph->EntryAt(from)->edges[m_cachedPos];
    } else {
        const navGRAPH_ENTRY* entry = m_graph->EntryAt(from);
        int32_t at = -1;
        // Edges asked for in list order are found at the first step past the last hit. With
        // targets 4, 9, 12 and the cache on 4, asking for 9 looks at one edge; going back to 4
        // runs off the end and needs the full scan below.
        if (entry && from == m_cachedFrom)
            for (int32_t k = m_cachedPos + 1; k < entry->edges.Count() && at < 0; ++k)
                if (entry->edges[k].target == to)
                    at = k;
        if (at < 0 && entry)
            for (int32_t k = 0; k < entry->edges.Count() && at < 0; ++k)
                if (entry->edges[k].target == to)
                    at = k;
        // A miss empties the cache, so that position -1 is not later used as an index for a
        // repeated pair.
        m_cachedFrom = int16_t(at >= 0 ? from : -1);
        m_cachedTo = int16_t(at >= 0 ? to : -1);
        m_cachedPos = int16_t(at);
        edge = at >= 0 ? &entry->edges[at] : nullptr;
    }
    return edge && (edge->word & navEDGE_OPEN) ? edge : nullptr;
}

bool navUNIT_COST::AcceptEdge(int32_t from, int32_t to) const
{
    if (!m_config || (m_config->allowSmartLinks && m_config->allowFlag1Links))
        return true;
    // Reached only when the unit forbids at least one of the two kinds of link. An edge without
    // data can be neither kind.
    const navEDGE* edge = Lookup(from, to);
    if (!edge || !edge->data)
        return true;
    if (!m_config->allowSmartLinks && !edge->data->smtObjName.IsEmpty())
        return false;
    return m_config->allowFlag1Links || !(edge->data->flags & navEDGE_LINK_GROUP);
}

float navUNIT_COST::EdgeCost(int32_t from, int32_t to, float cost) const
{
    if (!m_config)
        return cost;
    const navEDGE* edge = Lookup(from, to);
    if (!edge)
        return cost;
    // The weight is added before the multipliers, so they scale it too: cost 10, weight 2 and
    // lenMul 1.5 give 18, and a contact link 16.2. The use count must stay below the 16 weights.
    float sum = cost + m_config->weights[navEdgeUses(edge->word)];
    if (edge->data) {
        sum *= edge->data->lenMul;
        if (edge->data->flags & navEDGE_CONTACT)
            sum *= 0.9f;
    }
    return sum;
}

bool navCOST::IsPlain() const { return typeid(*this) == typeid(navCOST); }

// Compares the exact class, so a derived goal with edge calls of its own is not skipped by
// mistake: navGOAL_CANDIDATES answers false even over a plain cost, because it adds penalties.
bool navGOAL_MASKED::PlainEdges() const
{
    return (typeid(*this) == typeid(navGOAL_MASKED) || typeid(*this) == typeid(navGOAL_RANGE)) && m_cost->IsPlain();
}

// Takes ownership of the cost policy. A null becomes a plain navCOST, so m_cost is set for the
// goal's whole life and the edge calls use it unchecked.
navGOAL_MASKED::navGOAL_MASKED(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost)
    : m_edgeMask(edgeMask), m_nodeMask(nodeMask), m_groupId(groupId), m_cost(cost ? cost : new navCOST())
{
}

navGOAL_CANDIDATES::navGOAL_CANDIDATES(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost,
                                       dsVECTOR<navQUERY_TARGET>* targets)
    : navGOAL_MASKED(edgeMask, nodeMask, groupId, cost)
{
    SetTargets(targets);
}

// Keeps the pointer and reorders the caller's own list. The list must outlive its use here, and
// after a change to its entries this must be called again, because Find relies on the order.
void navGOAL_CANDIDATES::SetTargets(dsVECTOR<navQUERY_TARGET>* targets)
{
    m_targets = targets;
    if (m_targets)
        SortByLocal(*m_targets);
}

const navQUERY_TARGET* navGOAL_CANDIDATES::Find(int32_t local) const
{
    if (!m_targets)
        return nullptr;
    // Halves the range from lo up to but not including hi. In 2, 5, 9 a search for 3 tries 5, then
    // 2, and ends with lo and hi both 1. Among equal keys, the entry met first is returned.
    int32_t lo = 0, hi = m_targets->Count();
    while (lo != hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t key = (*m_targets)[mid].local;
        if (key < local)
            lo = mid + 1;
        else if (key == local)
            return &(*m_targets)[mid];
        else
            hi = mid;
    }
    return nullptr;
}

bool navGOAL_CANDIDATES::IsGoal(int32_t node, float cost) const
{
    (void)cost;
    // Cost limits do not apply to candidates; minCost and maxCost reach only the range goal.
    return Find(node) != nullptr;
}

float navGOAL_CANDIDATES::EdgeCost(int32_t from, int32_t to, float cost) const
{
    const float c = navGOAL_MASKED::EdgeCost(from, to, cost);
    const navQUERY_TARGET* target = Find(to);
    if (!target)
        return c;
    // Small penalties are damped in steps: 30 adds 0.3, 40 adds 20, 79 adds 39.5, and from 80 on
    // the whole amount counts. Only edges into a candidate pay this, so candidates compete by path
    // cost plus penalty.
    float penalty = target->extraCost;
    if (penalty < 40.0f)
        penalty *= 0.01f;
    else if (penalty < 80.0f)
        penalty *= 0.5f;
    float value = 0.0f;
    static_assert(sizeof(value) == sizeof(target->value));
    // Copies the bits rather than converting the number: 0x3F800000 adds 1.0.
    std::memcpy(&value, &target->value, sizeof(value));
    return c + penalty + value;
}

// --- the open set --------------------------------------------------------------------

void navOPEN_SET::Reset(int32_t nodeCount)
{
    // Clear must come first, since it sets the positions of leftover entries back to -1. The
    // position table then needs filling only where it grows, and a reset costs no pass over all
    // nodes.
    Clear();
    m_nextOrder = 0;
    if (m_position.Count() < nodeCount)
        m_position.Resize(nodeCount, -1);
}

// Enters a node or gives a held one a new cost, higher or lower. A held node keeps its order
// number, the low half of its rank, so among equal costs it stays ahead of nodes entered later.
// Nodes outside the table are ignored.
void navOPEN_SET::Insert(int32_t node, float cost)
{
    if (node < 0 || node >= m_position.Count())
        return;
    const int32_t at = m_position[node];
    if (m_inHeap) {
        if (at < 0) {
            ++m_count;
            HeapPush(ENTRY{Rank(cost, m_nextOrder++), cost, node});
            return;
        }
        ENTRY& entry = m_heap[at];
        // Compared before the cost is overwritten, because the direction of the sift depends on
        // the old one.
        const bool lower = cost < entry.cost;
        entry.rank = Rank(cost, uint32_t(entry.rank));
        entry.cost = cost;
        if (lower)
            SiftUp(at);
        else
            SiftDown(at);
        return;
    }
    ENTRY entry{0, cost, node};
    if (at < 0) {
        ++m_count;
        entry.rank = Rank(cost, m_nextOrder++);
    } else {
        entry.rank = Rank(cost, uint32_t(Unfile(node).rank));
    }
    // Buckets only hold keys at or above the base. A cheaper entry, such as one costing 3 after
    // the base reached 5, moves the whole set to the heap until the next Clear. The entry is
    // already out of its bucket here, so it is pushed once.
    if (Key(entry) < m_base) {
        ToHeap();
        HeapPush(entry);
        return;
    }
    File(entry);
}

uint64_t navOPEN_SET::Rank(float cost, uint32_t order)
{
    // Makes unsigned order match float order: -1.0 becomes 0x407FFFFF, 1.0 becomes 0xBF800000 and
    // 2.0 becomes 0xC0000000. Adding 0.0f turns -0.0 into 0.0, so both zeros tie. The order number
    // below the key settles ties by entry.
    const uint32_t bits = std::bit_cast<uint32_t>(cost + 0.0f);
    const uint32_t key = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return uint64_t(key) << 32 | order;
}

void navOPEN_SET::File(const ENTRY& entry)
{
    const uint32_t key = Key(entry);
    if (key == m_base) {
        // Into bucket 0 by order: a new node is the last entered, so it
        // goes at the end; a node whose cost fell moves back to its place.
        int32_t at = m_first.Push(ENTRY(entry));
        // Stops at m_head, since the slots before it belong to entries already taken out.
        while (at > m_head && m_first[at - 1].rank > entry.rank) {
            m_first[at] = m_first[at - 1];
            m_position[m_first[at].node] = at;
            --at;
        }
        m_first[at] = entry;
        m_position[entry.node] = at;
        return;
    }
    // The bucket is the highest bit in which the key differs from the base, counted from 1. With
    // the base at cost 1.0, a cost of 1.5 differs first in bit 22 and goes to bucket 23, a cost of
    // 2.0 in bit 30 and goes to 31. The position packs the bucket above the index within it.
    const int32_t b = 32 - std::countl_zero(key ^ m_base);
    const int32_t at = m_buckets[b - 1].Push(ENTRY(entry));
    m_position[entry.node] = b << kBucketShift | at;
    m_filled |= 1u << (b - 1);
}

// Takes a held node out and returns its entry, leaving m_count to the caller. Bucket 0 is ordered,
// so its gap is closed by shifting, or by moving the head; the other buckets are unordered and
// fill the gap with their last entry.
navOPEN_SET::ENTRY navOPEN_SET::Unfile(int32_t node)
{
    const int32_t at = m_position[node];
    m_position[node] = -1;
    const int32_t b = at >> kBucketShift;
    if (b == 0) {
        const ENTRY entry = m_first[at];
        if (at == m_head) {
            ++m_head;
        } else {
            for (int32_t i = at; i + 1 < m_first.Count(); ++i) {
                m_first[i] = m_first[i + 1];
                m_position[m_first[i].node] = i;
            }
            m_first.Pop();
        }
        // Back to index 0 once used up: Split inserts from the start of the list and does not look
        // at m_head.
        if (m_head == m_first.Count()) {
            m_first.Clear();
            m_head = 0;
        }
        return entry;
    }
    const int32_t i = at & ((1 << kBucketShift) - 1);
    dsVECTOR<ENTRY>& bucket = m_buckets[b - 1];
    const ENTRY entry = bucket[i];
    const ENTRY last = bucket.Last();
    bucket[i] = last;
    bucket.Pop();
    // When the node was itself the last entry, its position must stay -1.
    if (last.node != node)
        m_position[last.node] = at;
    // Split takes a set bit as proof that the bucket has an entry.
    if (bucket.IsEmpty())
        m_filled &= ~(1u << (b - 1));
    return entry;
}

// Every entry of the lowest filled bucket differs from the base only below
// the bucket's bit, and from the cheapest of them lower still: with that
// cost as the base they file into lower buckets, those of its cost into
// bucket 0.
void navOPEN_SET::Split()
{
    // Needs a set that is not empty, as otherwise no bit is set and the index would be out of
    // range.
    const int32_t low = std::countr_zero(m_filled);
    dsVECTOR<ENTRY>& bucket = m_buckets[low];
    uint32_t least = Key(bucket[0]);
    for (const ENTRY& e : bucket)
        least = Key(e) < least ? Key(e) : least;
    // Must be set before filing. With base 0, keys 5, 6 and 7 share the third bucket; with base 5,
    // key 5 goes to bucket 0, and 6 and 7 to the second. Nothing is filed back into the bucket
    // being walked.
    m_base = least;
    m_filled &= ~(1u << low);
    // Those of the least cost go into bucket 0 by order of entry: the
    // bucket holds them in that order unless removals swapped some.
    for (const ENTRY& e : bucket) {
        if (Key(e) != least) {
            File(e);
            continue;
        }
        int32_t at = m_first.Push(ENTRY(e));
        for (; at > 0 && m_first[at - 1].rank > e.rank; --at) {
            m_first[at] = m_first[at - 1];
            m_position[m_first[at].node] = at;
        }
        m_first[at] = e;
        m_position[e.node] = at;
    }
    bucket.Clear();
}

// The cheapest entry, of a set that must not be empty. It may split a bucket first, so it is not
// const, and the reference lasts only until the set changes.
const navOPEN_SET::ENTRY& navOPEN_SET::Top()
{
    if (m_inHeap)
        return m_heap[0];
    if (m_head == m_first.Count())
        Split();
    return m_first[m_head];
}

// Moves the held entries with their ranks, so the order among them is unchanged, and m_count with
// it. HeapPush overwrites each bucket position with a heap index.
void navOPEN_SET::ToHeap()
{
    m_inHeap = true;
    for (int32_t i = m_head; i < m_first.Count(); ++i)
        HeapPush(m_first[i]);
    m_first.Clear();
    m_head = 0;
    for (dsVECTOR<ENTRY>& bucket : m_buckets) {
        for (const ENTRY& e : bucket)
            HeapPush(e);
        bucket.Clear();
    }
    m_filled = 0;
}

void navOPEN_SET::Pop()
{
    --m_count;
    if (!m_inHeap) {
        Unfile(Top().node);
        return;
    }
    m_position[m_heap[0].node] = -1;
    // The last entry takes the root's place and sinks. If it was the root itself, the heap is now
    // empty and nothing is put back.
    const ENTRY last = m_heap.Last();
    m_heap.Pop();
    if (m_heap.IsEmpty())
        return;
    Place(0, last);
    SiftDown(0);
}

void navOPEN_SET::Clear()
{
    // Only held nodes are visited; those popped earlier had their position set to -1 on the way
    // out.
    for (const ENTRY& e : m_heap)
        m_position[e.node] = -1;
    m_heap.Clear();
    for (int32_t i = m_head; i < m_first.Count(); ++i)
        m_position[m_first[i].node] = -1;
    m_first.Clear();
    m_head = 0;
    for (dsVECTOR<ENTRY>& bucket : m_buckets) {
        for (const ENTRY& e : bucket)
            m_position[e.node] = -1;
        bucket.Clear();
    }
    m_filled = 0;
    m_base = 0;
    m_inHeap = false;
    m_count = 0;
}

// The heap is 4-ary (children of i at 4i+1 .. 4i+4): half the levels of a
// binary heap, and the four children of a node share a cache line.
void navOPEN_SET::HeapPush(const ENTRY& entry)
{
    const int32_t end = m_heap.Push(ENTRY(entry));
    m_position[entry.node] = end;
    SiftUp(end);
}

void navOPEN_SET::SiftUp(int32_t at)
{
    const ENTRY entry = m_heap[at];
    // Parents slide down into the gap and the entry is written once at the end. The parent of slot
    // 9 is slot 2, whose children are 9 to 12.
    while (at > 0) {
        const int32_t parent = (at - 1) / 4;
        if (!Before(entry, m_heap[parent]))
            break;
        Place(at, m_heap[parent]);
        at = parent;
    }
    Place(at, entry);
}

void navOPEN_SET::SiftDown(int32_t at)
{
    const ENTRY entry = m_heap[at];
    const int32_t count = m_heap.Count();
    for (;;) {
        const int32_t first = 4 * at + 1;
        if (first >= count)
            break;
        // The last parent may have fewer than four children: with 7 entries, slot 1 has only 5 and
        // 6.
        const int32_t last = first + 4 < count ? first + 4 : count;
        int32_t child = first;
        for (int32_t c = first + 1; c < last; ++c)
            if (Before(m_heap[c], m_heap[child]))
                child = c;
        if (!Before(m_heap[child], entry))
            break;
        Place(at, m_heap[child]);
        at = child;
    }
    Place(at, entry);
}

// One set for all callers, created on first use and not destroyed. Two searches cannot use it at
// the same time; navSearch works with the scratch's own set instead.
navOPEN_SET& navGetOpenSet()
{
    static navOPEN_SET* set = new navOPEN_SET();
    return *set;
}

// --- the search ----------------------------------------------------------------------

namespace {

// The graph as the search sees it, its edge costs from the centres taken
// when the search starts (the nodes do not move during a search). The
// entries are read in place: the graph is final, and nothing a search
// calls adds or removes entries.
class SEARCH_GRAPH {
public:
    // The graph prepared for the goal's masks in the same pass (as
    // navGRAPH::Prepare: every closed flag cleared, then the real entries
    // whose node is not usable closed), each entry's node looked up once.
    SEARCH_GRAPH(navGRAPH& graph, navSEARCH_SCRATCH& scratch, uint32_t nodeMask, int32_t groupId)
        : m_graph(graph), m_count(graph.NodeCount()), m_entries(graph.SearchEntries())
    {
        const int32_t n = m_count;
        if (scratch.centres.Count() < n) {
            scratch.centres.Resize(n, m3dV{0.0f, 0.0f, 0.0f});
            scratch.placed.Resize(n, 0);
        }
        navMANAGER* manager = navGetManager();
        const uint64_t stamp = navPlacementStamp();
        // Centres carry over from the last search only under the same manager and placement stamp.
        // Otherwise all kept marks are cleared and every centre is read again.
        const bool keep = scratch.keptManager == manager && scratch.keptStamp == stamp && scratch.keptIds.Count() >= n;
        if (!keep) {
            scratch.keptIds.Resize(std::max(n, scratch.keptIds.Count()));
            scratch.kept.Resize(scratch.keptIds.Count(), 0);
            std::fill(scratch.kept.begin(), scratch.kept.end(), uint8_t(0));
        }
        const int32_t real = graph.RealCount();
        // A kept centre taken or given up changes the edges' known costs.
        bool keptChanged = !keep;
        for (int32_t i = 0; i < n; ++i) {
            navGRAPH_ENTRY& entry = m_entries[i];
            entry.flags &= ~navENTRY_CLOSED;
            const navNODE* node = manager ? manager->GetNodeById(entry.nodeId) : nullptr;
            // Done before the kept-centre shortcut, because masks and group can differ between
            // searches that share centres. Virtual entries, from index real on, are not tested.
            if (node && i < real && !graph.IsNodeUsable(*node, nodeMask, groupId))
                entry.flags |= navENTRY_CLOSED;
            if (node && scratch.kept[i] && scratch.keptIds[i] == entry.nodeId)
                continue;   // placed, at the kept centre
            keptChanged = keptChanged || scratch.kept[i];
            scratch.placed[i] = node ? 1 : 0;
            scratch.keptIds[i] = entry.nodeId;
            scratch.kept[i] = 0;
            if (!node)
                continue;
            node->GetCenter(scratch.centres[i]);
            const navSHAPE* shape = node->GetShape();
            // Other shapes have their centre read again at each search, and edges touching them
            // get no stored cost.
            scratch.kept[i] = shape->IsTracked() && !shape->IsCompound() ? 1 : 0;
            keptChanged = keptChanged || scratch.kept[i];
        }
        scratch.keptManager = manager;
        scratch.keptStamp = stamp;
        // Taken after the resizes, which may move the storage, and before CopyEdges, whose
        // EdgeCost calls read both.
        m_centres = scratch.centres.Data();
        m_placed = scratch.placed.Data();
        // An unchanged graph skips the copy. A change to an edge's word therefore reaches the
        // search only if it also changes the graph's revision or something else tested here.
        if (keptChanged || scratch.edgeReal != real || scratch.edgeRevision != graph.Revision())
            CopyEdges(scratch);
    }
    int32_t NodeCount() const { return m_count; }
    bool IsClosed(int32_t i) const { return Valid(i) && (m_entries[i].flags & navENTRY_CLOSED); }
    void Close(int32_t i)
    {
        if (Valid(i))
            m_entries[i].flags |= navENTRY_CLOSED;
    }
    int32_t Neighbour(int32_t i, uint32_t key) const { return m_graph.Neighbour(i, key); }
    float EdgeCost(uint32_t key) const
    {
        // The straight distance between centres: (0, 0, 0) to (3, 4, 0) costs 5. An end without a
        // node makes the edge unreachable, and an index beyond the view is left to the graph.
        const int32_t a = navKeyFrom(key), b = navKeyTo(key);
        if (!Valid(a) || !Valid(b))
            return m_graph.EdgeCost(key);
        if (!m_placed[a] || !m_placed[b])
            return navUNREACHABLE;
        return std::sqrt((m_centres[a] - m_centres[b]).LengthSq());
    }
    void SetCost(int32_t i, float cost)
    {
        if (Valid(i))
            m_entries[i].cost = cost;
    }
    float GetCost(int32_t i) const { return Valid(i) ? m_entries[i].cost : -1.0f; }
    void SetPrev(int32_t i, int32_t prev)
    {
        if (Valid(i))
            m_entries[i].prev = int16_t(prev);
    }

private:
    // One comparison covers both ends, since a negative index turns into a huge unsigned one.
    bool Valid(int32_t i) const { return uint32_t(i) < uint32_t(m_count); }
    // The real edges into the scratch's compact copy, those into a virtual
    // node left out (they change from query to query).
    void CopyEdges(navSEARCH_SCRATCH& scratch) const
    {
        const int32_t real = m_graph.RealCount();
        // One offset more than there are nodes, so node i's edges run from edgeStart[i] to
        // edgeStart[i + 1], even for the last. Nodes with 2, 0 and 3 edges give 0, 2, 2, 5.
        scratch.edgeStart.Resize(real + 1);
        scratch.edges.Clear();
        for (int32_t i = 0; i < real; ++i) {
            scratch.edgeStart[i] = scratch.edges.Count();
            for (const navEDGE& e : m_entries[i].edges) {
                if (m_graph.IsVirtual(e.target))
                    continue;
                // A cost is stored only when both centres are kept. As a distance is not negative,
                // -1 can mark those to be worked out during the search.
                const bool known = Valid(e.target) && scratch.kept[i] && scratch.kept[e.target];
                const float cost = known ? EdgeCost(navEdgeKey(i, e.target)) : -1.0f;
                scratch.edges.Push(navSEARCH_SCRATCH::EDGE{e.target, e.word, cost});
            }
        }
        scratch.edgeStart[real] = scratch.edges.Count();
        scratch.edgeReal = real;
        scratch.edgeRevision = m_graph.Revision();
    }

    navGRAPH& m_graph;
    const int32_t m_count;
    navGRAPH_ENTRY* const m_entries;
    const m3dV* m_centres = nullptr;
    const uint8_t* m_placed = nullptr;
};

// The edge iterator of the search: a real node's edges from the scratch's
// compact copy (those whose word shares a bit with the mask passed over, as
// navEDGE_ITERATOR does), then its edges into a virtual node from the
// graph's list, where they come last; the virtual nodes' cells through
// navEDGE_ITERATOR.
class SEARCH_EDGES {
public:
    SEARCH_EDGES(const navGRAPH& graph, const navSEARCH_SCRATCH& scratch, uint16_t mask)
        : m_graph(graph), m_cells(&graph, mask), m_mask(mask), m_start(scratch.edgeStart.Data()),
          m_edges(scratch.edges.Data()), m_real(graph.RealCount()), m_intoFrom(graph.IntoVirtualFrom()),
          m_intoTo(graph.IntoVirtualTo())
    {
    }
    void SetCurrent(int32_t node)
    {
        m_from = node;
        m_phase = m_graph.IsReal(node) ? kCopy : kCells;
        if (m_phase == kCells) {
            m_cells.SetCurrent(node);
            return;
        }
        m_at = m_edges + m_start[node];
        m_end = m_edges + m_start[node + 1];
        Skip();
    }
    bool IsEnd() const { return m_phase == kCells ? m_cells.IsEnd() : m_phase == kDone; }
    // Call only while IsEnd is false; a finished real node would otherwise advance the virtual
    // cells' iterator.
    void Advance()
    {
        if (m_phase == kCopy) {
            ++m_at;
            Skip();
        } else if (m_phase == kInto) {
            ++m_into;
            SkipInto();
        } else {
            m_cells.Advance();
        }
    }
    uint32_t Key() const
    {
        if (m_phase == kCopy)
            return navEdgeKey(m_from, m_at->target);
        return m_phase == kInto ? navEdgeKey(m_from, m_into->target) : m_cells.Key();
    }
    float Cost(const SEARCH_GRAPH& graph) const
    {
        if (m_phase == kCopy && m_at->cost >= 0.0f)
            return m_at->cost;
        return graph.EdgeCost(Key());
    }

private:
    enum PHASE : uint8_t { kCopy, kInto, kCells, kDone };
    void Skip()
    {
        while (m_at != m_end && (m_at->word & m_mask))
            ++m_at;
        if (m_at != m_end)
            return;
        // Outside this range no node has edges into a virtual node, so the graph's own list need
        // not be touched.
        if (m_from < m_intoFrom || m_from >= m_intoTo) {
            m_phase = kDone;
            return;
        }
        // The edges into a virtual node end the list.
        const dsVECTOR<navEDGE>& edges = m_graph.EntryAt(m_from)->edges;
        m_intoEnd = edges.Data() + edges.Count();
        m_into = m_intoEnd;
        // Walks back from the end to the first target past the real nodes: with 10 real nodes and
        // targets 3, 7, 11 it stops on 11.
        while (m_into != edges.Data() && m_into[-1].target >= m_real)
            --m_into;
        // Set before SkipInto, which changes it to kDone when no edge is left.
        m_phase = kInto;
        SkipInto();
    }
    void SkipInto()
    {
        while (m_into != m_intoEnd && (!m_graph.IsVirtual(m_into->target) || (m_into->word & m_mask)))
            ++m_into;
        if (m_into == m_intoEnd)
            m_phase = kDone;
    }

    const navGRAPH& m_graph;
    navEDGE_ITERATOR m_cells;
    const uint16_t m_mask;
    const int32_t* const m_start;
    const navSEARCH_SCRATCH::EDGE* const m_edges;
    const int32_t m_real;
    const int32_t m_intoFrom;
    const int32_t m_intoTo;
    PHASE m_phase = kDone;
    int32_t m_from = -1;
    const navSEARCH_SCRATCH::EDGE* m_at = nullptr;
    const navSEARCH_SCRATCH::EDGE* m_end = nullptr;
    const navEDGE* m_into = nullptr;
    const navEDGE* m_intoEnd = nullptr;
};

// A goal whose edge calls change nothing: the search runs without them (a
// range goal's end test inline: its class is final).
template <class GOAL>
struct PLAIN_EDGES_GOAL {
    // Only a reference; the wrapper is a temporary that lasts for the navRunSearch call.
    const GOAL& goal;
    bool AcceptEdge(int32_t from, int32_t to) const
    {
        (void)from;
        (void)to;
        return true;
    }
    float EdgeCost(int32_t from, int32_t to, float cost) const
    {
        (void)from;
        (void)to;
        return cost;
    }
    bool IsGoal(int32_t node, float cost) const { return goal.IsGoal(node, cost); }
};

}   // namespace

int32_t navSearch(navGRAPH& graph, int32_t start, const navGOAL& goal, navSEARCH_SCRATCH& scratch)
{
    SEARCH_GRAPH view(graph, scratch, goal.GetNodeMask(), goal.GetGroupId());
    // Built after the view, whose constructor may reallocate the edge arrays this takes pointers
    // to.
    SEARCH_EDGES it(graph, scratch, goal.GetEdgeMask());
    if (goal.PlainEdges()) {
        // Gives the range goal its own instantiation; other plain goals still make a virtual call
        // for the end test.
        if (const auto* range = dynamic_cast<const navGOAL_RANGE*>(&goal))
            return navRunSearch(view, it, start, PLAIN_EDGES_GOAL<navGOAL_RANGE>{*range}, scratch.open);
        return navRunSearch(view, it, start, PLAIN_EDGES_GOAL<navGOAL>{goal}, scratch.open);
    }
    return navRunSearch(view, it, start, goal, scratch.open);
}

int32_t navSearch(navGRAPH& graph, int32_t start, const navGOAL& goal)
{
    // Kept between calls, so centres and edges carry over. A goal must not start another search
    // through this form while one is running, as both would write the same scratch.
    static navSEARCH_SCRATCH* scratch = new navSEARCH_SCRATCH();
    return navSearch(graph, start, goal, *scratch);
}
