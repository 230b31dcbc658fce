#include "engine/geom/cgm_grid.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int kCellBatch = 2000;
// Grids whose query state one thread keeps; the least recently used one
// makes room.
constexpr size_t kThreadStates = 16;
// The smallest cell a dynamic grid lays out.
constexpr float kMinCell = 10.0f;
// More cells than this is a grid asked with cells far too small for its
// box: refused rather than allocated.
constexpr int64_t kMaxCells = int64_t(1) << 24;

std::atomic<uint64_t> gGridSerial{1};

struct THREAD_STATES {
    std::vector<cgmCELL_GRID::VISITED*> list;
    uint64_t clock = 0;
    ~THREAD_STATES()
    {
        for (cgmCELL_GRID::VISITED* v : list)
            delete v;
    }
};

thread_local THREAD_STATES gThreadStates;

const float* Comp(const m3dV& v) { return &v.x; }

}   // namespace

// --- results --------------------------------------------------------------------

bool objGRID_RESULT::Append(const objGRID_RESULT& other)
{
    int room = capacity - count;
    int n = other.count < room ? other.count : room;
    if (n > 0) {
        std::copy(other.items, other.items + n, items + count);
        count += n;
    }
    return n == other.count;
}

void cgmGRID_RESULT_LIST::Reserve(int capacity)
{
    if (capacity <= static_cast<int>(m_storage.size()))
        return;
    m_storage.resize(static_cast<size_t>(capacity));
    items = m_storage.data();
    this->capacity = capacity;
}

bool cgmBoxCellRange(const m3dGRID& g, const m3dBOX& box, int lo[3], int hi[3])
{
    if (g.nx <= 0 || g.ny <= 0 || g.nz <= 0 || g.size.x < 1e-6f || g.size.y < 1e-6f || g.size.z < 1e-6f)
        return false;
    if (!(box.min.x <= g.max.x && box.max.x >= g.min.x && box.min.y <= g.max.y && box.max.y >= g.min.y &&
          box.min.z <= g.max.z && box.max.z >= g.min.z))
        return false;
    m3dV a = {std::max(box.min.x, g.min.x), std::max(box.min.y, g.min.y), std::max(box.min.z, g.min.z)};
    m3dV b = {std::min(box.max.x, g.max.x), std::min(box.max.y, g.max.y), std::min(box.max.z, g.max.z)};
    g.GetCoordsOf(a, &lo[0], &lo[1], &lo[2], true);
    g.GetCoordsOf(b, &hi[0], &hi[1], &hi[2], true);
    return true;
}

// --- query core -----------------------------------------------------------------

cgmCELL_GRID::cgmCELL_GRID() : m_serial(gGridSerial.fetch_add(1, std::memory_order_relaxed))
{
    m_geometry.nx = m_geometry.ny = m_geometry.nz = 0;
    m_geometry.size = {0.0f, 0.0f, 0.0f};
    m_geometry.min = m_geometry.max = {0.0f, 0.0f, 0.0f};
}

cgmCELL_GRID::~cgmCELL_GRID()
{
    // Other threads' states of this grid are never matched again (serials
    // are not reused) and age out.
    THREAD_STATES& s = gThreadStates;
    for (size_t i = 0; i < s.list.size(); ++i) {
        if (s.list[i]->serial == m_serial) {
            delete s.list[i];
            s.list.erase(s.list.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
}

cgmCELL_GRID::VISITED& cgmCELL_GRID::ThreadState() const
{
    THREAD_STATES& s = gThreadStates;
    ++s.clock;
    VISITED* oldest = nullptr;
    for (VISITED* v : s.list) {
        if (v->serial == m_serial) {
            v->lastUse = s.clock;
            return *v;
        }
        if (!oldest || v->lastUse < oldest->lastUse)
            oldest = v;
    }
    VISITED* v = nullptr;
    if (s.list.size() >= kThreadStates) {
        v = oldest;
        *v = VISITED{};
    } else {
        v = new VISITED;
        s.list.push_back(v);
    }
    v->serial = m_serial;
    v->lastUse = s.clock;
    return *v;
}

void cgmCELL_GRID::ClearBits(std::vector<uint32_t>& bits, int count)
{
    bits.assign(static_cast<size_t>(count + 31) / 32, 0u);
}

void cgmCELL_GRID::GetTransform(m3dMATR& out) const { out.SetIdentity(); }

int32_t* cgmCELL_GRID::GetScratch() const
{
    std::vector<int32_t>& scratch = ThreadState().scratch;
    return scratch.empty() ? nullptr : scratch.data();
}

bool cgmCELL_GRID::BeginQuery(m3dGRID_WALKER& cells, objGRID_RESULT& result) const
{
    VISITED& v = ThreadState();
    ClearBits(v.query, m_elementCount);
    if (m_keepsScratch)
        v.scratch.assign(static_cast<size_t>(m_elementCount) + 1, 0);
    if ((m_options & objGRID_OPT_SECOND_LEVEL) && !(result.flags & objGRID_RESULT_KEEP_SECOND))
        ClearBits(v.second, m_elementCount);
    if (m_options & objGRID_OPT_TRANSFORM) {
        m3dMATR M;
        GetTransform(M);
        cells.Transform(M);
    }
    result.count = 0;
    result.faceCount = 0;
    return cells.Begin();
}

bool cgmCELL_GRID::Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const
{
    if (!BeginQuery(cells, result))
        return true;
    VISITED& v = ThreadState();
    int batch[kCellBatch];
    for (;;) {
        int n = 0;
        bool more = cells.Next(batch, n, kCellBatch);
        if (n <= 0)
            return true;
        for (int i = 0; i < n; ++i)
            if (!ScanCellIn(v, batch[i], result, arg))
                return false;
        if (!more)
            return true;
    }
}

bool cgmCELL_GRID::ScanCell(int c, objGRID_RESULT& result, const void* arg) const
{
    return ScanCellIn(ThreadState(), c, result, arg);
}

bool cgmCELL_GRID::ScanCellIn(VISITED& v, int c, objGRID_RESULT& result, const void* arg) const
{
    int count;
    const uint16_t* items = GetCellItems(c, count);
    if (count == 0)
        return true;
    if (v.query.size() * 32 < static_cast<size_t>(m_elementCount))
        ClearBits(v.query, m_elementCount);
    for (int i = 0; i < count; ++i) {
        uint16_t e = items[i];
        if ((v.query[e >> 5] >> (e & 31)) & 1u)
            continue;
        if (!TestElement(e, arg))
            continue;
        if (result.count >= result.capacity)
            return false;
        result.items[result.count++] = e;
        v.query[e >> 5] |= 1u << (e & 31);
    }
    return true;
}

// --- visitors -------------------------------------------------------------------

void cgmGRID_BOX_VISITOR::Transform(const m3dMATR& M) { m_box.FromTransformedBox(M, m_box); }

bool cgmGRID_BOX_VISITOR::Begin()
{
    m_done = true;
    if (!m_box.min.IsFinite() || !m_box.max.IsFinite())
        return false;
    if (!cgmBoxCellRange(*m_grid, m_box, m_lo, m_hi))
        return false;
    for (int a = 0; a < 3; ++a)
        m_at[a] = m_lo[a];
    m_done = false;
    return true;
}

bool cgmGRID_BOX_VISITOR::Next(int* out, int& count, int capacity)
{
    count = 0;
    while (!m_done && count < capacity) {
        out[count++] = m_grid->GetIndex(m_at[0], m_at[1], m_at[2]);
        if (++m_at[2] <= m_hi[2])
            continue;
        m_at[2] = m_lo[2];
        if (++m_at[1] <= m_hi[1])
            continue;
        m_at[1] = m_lo[1];
        if (++m_at[0] > m_hi[0])
            m_done = true;
    }
    return count > 0;
}

// --- dynamic grid ---------------------------------------------------------------

bool cgmGRID::RANGE::operator==(const RANGE& o) const
{
    for (int a = 0; a < 3; ++a)
        if (lo[a] != o.lo[a] || hi[a] != o.hi[a])
            return false;
    return true;
}

cgmGRID::~cgmGRID() = default;

bool cgmGRID::IsElementValid(int) const { return true; }
bool cgmGRID::ElementMatches(int, const void*) const { return false; }
void cgmGRID::OnRefresh() {}

const uint16_t* cgmGRID::GetCellItems(int c, int& count) const
{
    count = 0;
    if (c < 0 || c >= static_cast<int>(m_cells.size()))
        return nullptr;
    const std::vector<uint16_t>& cell = m_cells[static_cast<size_t>(c)];
    count = static_cast<int>(cell.size());
    return count ? cell.data() : nullptr;
}

bool cgmGRID::Build(int capacity, uint32_t options, float sizeX, float sizeY, float sizeZ, int maxCellsX, int maxCellsY,
                    int maxCellsZ, const m3dBOX* box)
{
    Clear();
    if (!box || capacity <= 0 || capacity > objGRID_MAX_ELEMENTS)
        return false;
    if (!box->min.IsFinite() || !box->max.IsFinite())
        return false;
    m3dGRID g;
    g.min = box->min;
    g.max = box->max;
    const float sizes[3] = {sizeX, sizeY, sizeZ};
    const int caps[3] = {maxCellsX, maxCellsY, maxCellsZ};
    int counts[3];
    for (int a = 0; a < 3; ++a) {
        float extent = Comp(g.max)[a] - Comp(g.min)[a];
        if (!(extent >= 1e-6f))
            return false;
        // Counts past any cap are cut before they are converted.
        float n = extent / std::max(sizes[a], kMinCell);
        int count = n < float(kMaxCells) ? int(n) + 1 : int(kMaxCells);
        if (caps[a] > 0 && caps[a] < count)
            count = caps[a];
        counts[a] = std::max(count, 1);
    }
    g.nx = counts[0];
    g.ny = counts[1];
    g.nz = counts[2];
    if (int64_t(g.nx) * g.ny * g.nz > kMaxCells || !g.UpdateCellSizes())
        return false;

    m_geometry = g;
    m_options = options;
    m_cells.resize(static_cast<size_t>(g.GetCellCount()));
    m_elementCount = capacity;
    m_ranges.assign(static_cast<size_t>(capacity), kNoRange);
    m_pendingAt.assign(static_cast<size_t>(capacity), -1);
    m_pending.clear();
    return true;
}

void cgmGRID::Clear()
{
    std::vector<std::vector<uint16_t>>().swap(m_cells);
    std::vector<RANGE>().swap(m_ranges);
    std::vector<int32_t>().swap(m_pendingAt);
    std::vector<int32_t>().swap(m_pending);
    m_elementCount = 0;
    m_geometry.nx = m_geometry.ny = m_geometry.nz = 0;
}

void cgmGRID::RemoveAll()
{
    for (std::vector<uint16_t>& cell : m_cells)
        cell.clear();
    std::fill(m_ranges.begin(), m_ranges.end(), kNoRange);
    std::fill(m_pendingAt.begin(), m_pendingAt.end(), -1);
    m_pending.clear();
}

cgmGRID::RANGE cgmGRID::RangeOf(const m3dBOX& box) const
{
    RANGE r;
    m_geometry.GetCoordsOf(box.min, &r.lo[0], &r.lo[1], &r.lo[2], true);
    m_geometry.GetCoordsOf(box.max, &r.hi[0], &r.hi[1], &r.hi[2], true);
    return r;
}

void cgmGRID::FileInto(int e, int x, int y, int z)
{
    m3dBOX cell;
    m_geometry.GetCellBox(x, y, z, cell);
    if (!AcceptCell(e, cell))
        return;
    std::vector<uint16_t>& list = m_cells[static_cast<size_t>(m_geometry.GetIndex(x, y, z))];
    uint16_t n = static_cast<uint16_t>(e);
    if (std::find(list.begin(), list.end(), n) == list.end())
        list.push_back(n);
}

void cgmGRID::TakeOutOf(int e, int x, int y, int z)
{
    std::vector<uint16_t>& list = m_cells[static_cast<size_t>(m_geometry.GetIndex(x, y, z))];
    auto it = std::find(list.begin(), list.end(), static_cast<uint16_t>(e));
    if (it != list.end())
        list.erase(it);
}

void cgmGRID::Move(int e, const RANGE& from, const RANGE& to)
{
    if (!from.IsEmpty())
        for (int x = from.lo[0]; x <= from.hi[0]; ++x)
            for (int y = from.lo[1]; y <= from.hi[1]; ++y)
                for (int z = from.lo[2]; z <= from.hi[2]; ++z)
                    if (to.IsEmpty() || !to.Contains(x, y, z))
                        TakeOutOf(e, x, y, z);
    if (!to.IsEmpty())
        for (int x = to.lo[0]; x <= to.hi[0]; ++x)
            for (int y = to.lo[1]; y <= to.hi[1]; ++y)
                for (int z = to.lo[2]; z <= to.hi[2]; ++z)
                    if (from.IsEmpty() || !from.Contains(x, y, z))
                        FileInto(e, x, y, z);
    m_ranges[static_cast<size_t>(e)] = to;
}

bool cgmGRID::Insert(int e)
{
    if (!InRange(e))
        return false;
    m3dBOX box;
    RANGE to = kNoRange;
    if (GetElementBox(e, box) && box.min.IsFinite() && box.max.IsFinite())
        to = RangeOf(box);
    const RANGE& from = m_ranges[static_cast<size_t>(e)];
    if (!(from == to))
        Move(e, from, to);
    return true;
}

void cgmGRID::Remove(int e)
{
    if (!InRange(e))
        return;
    int32_t& at = m_pendingAt[static_cast<size_t>(e)];
    if (at >= 0) {
        m_pending[static_cast<size_t>(at)] = -1;
        at = -1;
    }
    Move(e, m_ranges[static_cast<size_t>(e)], kNoRange);
}

void cgmGRID::Update(int e, bool remove)
{
    if (!InRange(e))
        return;
    if (remove) {
        Remove(e);
        return;
    }
    int32_t& at = m_pendingAt[static_cast<size_t>(e)];
    if (at >= 0)
        return;
    at = static_cast<int32_t>(m_pending.size());
    m_pending.push_back(e);
}

void cgmGRID::Refresh()
{
    OnRefresh();
    if (m_cells.empty())
        return;
    // Elements marked while the list is handled join its end and are
    // handled too.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        int32_t e = m_pending[i];
        if (e < 0)
            continue;
        m_pending[i] = -1;
        m_pendingAt[static_cast<size_t>(e)] = -1;
        if (IsElementValid(e))
            Insert(e);
        else
            Move(e, m_ranges[static_cast<size_t>(e)], kNoRange);
    }
    m_pending.clear();
}

bool cgmGRID::IsFiled(int e) const { return InRange(e) && !m_ranges[static_cast<size_t>(e)].IsEmpty(); }

bool cgmGRID::IsPending(int e) const { return InRange(e) && m_pendingAt[static_cast<size_t>(e)] >= 0; }

int cgmGRID::GetFiledCellCount(int e) const
{
    if (!IsFiled(e))
        return 0;
    const RANGE& r = m_ranges[static_cast<size_t>(e)];
    int n = 0;
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z) {
                const std::vector<uint16_t>& list = m_cells[static_cast<size_t>(m_geometry.GetIndex(x, y, z))];
                if (std::find(list.begin(), list.end(), static_cast<uint16_t>(e)) != list.end())
                    ++n;
            }
    return n;
}
