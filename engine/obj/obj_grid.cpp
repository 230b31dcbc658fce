/*
 * Sorts numbered elements into the cells of a uniform grid and answers box queries from the
 * result. Build gathers one list per cell and flattens them into an item array and an offset array
 * with one extra entry at the end; SetCells takes the same two arrays ready-made and checks them
 * first. GetCellItems and QueryBox then read a cell as the span between two neighbouring offsets.
 * Until one of the two has succeeded, the offset array is empty, the cell count is 0 and queries
 * find nothing.
 */
#include "engine/obj/obj_grid.h"

#include <algorithm>

namespace {

constexpr float kInflate = 0.001f;
// More cells than this is a build asked with cell sizes far too small for
// its box: refused rather than allocated.
constexpr int64_t kMaxCells = int64_t(1) << 24;

// Tells whether bit e was already set, and sets it. Element 70 is bit 6 of word 2, so the vector
// must already reach word e / 32.
bool TestAndSet(std::vector<uint32_t>& bits, uint16_t e)
{
    uint32_t& w = bits[e >> 5];
    uint32_t m = 1u << (e & 31);
    if (w & m)
        return true;
    w |= m;
    return false;
}

}   // namespace

// The old cells are dropped first, so every refusal below leaves an empty grid, though m_geometry
// may already have changed.
bool objGRID::Build(float sx, float sy, float sz, int capX, int capY, int capZ, const m3dBOX* box)
{
    m_cellStart.clear();
    m_cellItems.clear();
    m_elementCount = 0;

    m3dBOX bounds;
    if (box)
        bounds = *box;
    else
        GetBounds(bounds);
    objGRID_GEOMETRY& g = m_geometry;
    g.min = bounds.min;
    g.max = bounds.max;
    g.nx = m3dGridCountFor(g.max.x - g.min.x, sx < 0.0f ? 10.0f : sx);
    g.ny = sy < 0.0f ? 1 : m3dGridCountFor(g.max.y - g.min.y, sy);
    g.nz = m3dGridCountFor(g.max.z - g.min.z, sz < 0.0f ? 10.0f : sz);
    // Caps of zero or less are ignored. They are applied before UpdateCellSizes so that it sees
    // the final counts.
    if (capX > 0 && capX < g.nx)
        g.nx = capX;
    if (capY > 0 && capY < g.ny)
        g.ny = capY;
    if (capZ > 0 && capZ < g.nz)
        g.nz = capZ;
    // An invalid geometry (thin box) still builds, as asked.
    (void)g.UpdateCellSizes();
    if (g.nx <= 0 || g.ny <= 0 || g.nz <= 0)
        return false;
    // The product is taken in 64 bits: 2000 cells on each axis make 8,000,000,000, which would
    // overflow 32 bits before the limit could refuse it.
    int64_t cells = int64_t(g.nx) * g.ny * g.nz;
    if (cells > kMaxCells)
        return false;

    int elements = GetElementCount();
    // Element numbers are stored in 16 bits.
    if (elements < 0 || elements > objGRID_MAX_ELEMENTS)
        return false;

    std::vector<std::vector<uint16_t>> lists(static_cast<size_t>(cells));
    const objGRID_FILTER filter;
    for (int e = 0; e < elements; ++e) {
        m3dBOX eb;
        if (!TestElement(e, &filter) || !GetElementBox(e, eb))
            continue;
        // The element box is widened here and the cell box below, so an element that ends exactly
        // on a cell border is stored on both sides of it and rounding cannot lose it.
        eb.Inflate(kInflate);
        int x0, y0, z0, x1, y1, z1;
        g.GetCoordsOf(eb.min, &x0, &y0, &z0, true);
        g.GetCoordsOf(eb.max, &x1, &y1, &z1, true);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) {
                    m3dBOX cb;
                    g.GetCellBox(x, y, z, cb);
                    cb.Inflate(kInflate);
                    // The coordinate range covers the element's whole box; this finer test drops
                    // cells that the box reaches but the element does not, such as the corners
                    // around a slanted shape.
                    if (!TouchesBox(e, cb))
                        continue;
                    std::vector<uint16_t>& l = lists[static_cast<size_t>(g.GetIndex(x, y, z))];
                    uint16_t n = static_cast<uint16_t>(e);
                    if (std::find(l.begin(), l.end(), n) == l.end())
                        l.push_back(n);
                }
    }

    size_t total = 0;
    for (const std::vector<uint16_t>& l : lists)
        total += l.size();
    // The extra entry gives the last cell an end as well. Lists of 2, 0 and 3 items produce the
    // offsets 0, 2, 2, 5, where the equal pair is the empty cell.
    m_cellStart.resize(static_cast<size_t>(cells) + 1);
    m_cellItems.reserve(total);
    for (size_t c = 0; c < lists.size(); ++c) {
        m_cellStart[c] = static_cast<int32_t>(m_cellItems.size());
        m_cellItems.insert(m_cellItems.end(), lists[c].begin(), lists[c].end());
    }
    m_cellStart.back() = static_cast<int32_t>(m_cellItems.size());
    m_elementCount = elements;
    return true;
}

// The members are assigned only after every check has passed, and the arrays are moved in rather
// than copied.
bool objGRID::SetCells(const objGRID_GEOMETRY& geometry, std::vector<int32_t> cellStart,
                       std::vector<uint16_t> cellItems)
{
    if (geometry.nx <= 0 || geometry.ny <= 0 || geometry.nz <= 0)
        return false;
    int64_t cells = int64_t(geometry.nx) * geometry.ny * geometry.nz;
    if (cells > kMaxCells || cellStart.size() != static_cast<size_t>(cells) + 1)
        return false;
    int elements = GetElementCount();
    if (elements < 0 || elements > objGRID_MAX_ELEMENTS)
        return false;
    int64_t prev = 0;
    // Offsets are compared without their mark, so 0x80000005 counts as 5. As they never decrease
    // and never pass the item count, the spans read later cannot be negative or run out of the
    // array.
    for (int32_t raw : cellStart) {
        int64_t off = static_cast<uint32_t>(raw) & 0x7FFFFFFFu;
        if (off < prev || off > static_cast<int64_t>(cellItems.size()))
            return false;
        prev = off;
    }
    if ((static_cast<uint32_t>(cellStart.front()) & 0x7FFFFFFFu) != 0 || prev != static_cast<int64_t>(cellItems.size()))
        return false;
    // QueryBox uses item numbers as bit positions in a set sized by the element count, so a larger
    // number must not get in.
    for (uint16_t e : cellItems)
        if (e >= elements)
            return false;
    m_geometry = geometry;
    m_cellStart = std::move(cellStart);
    m_cellItems = std::move(cellItems);
    m_elementCount = elements;
    return true;
}

// The pointer leads into the grid's own item array and is good only until the cells are next
// replaced. An index out of range gives null and a count of 0.
const uint16_t* objGRID::GetCellItems(int c, int& count) const
{
    count = 0;
    if (c < 0 || c >= GetCellCount())
        return nullptr;
    int32_t a = m_cellStart[static_cast<size_t>(c)] & 0x7FFFFFFF;
    int32_t b = m_cellStart[static_cast<size_t>(c) + 1] & 0x7FFFFFFF;
    count = b - a;
    return m_cellItems.data() + a;
}

void objGRID::QueryBox(const m3dBOX& box, objGRID_RESULT& result) const
{
    result.count = 0;
    result.faceCount = 0;
    const objGRID_GEOMETRY& g = m_geometry;
    int lo[3], hi[3];
    if (GetCellCount() == 0 || !cgmBoxCellRange(g, box, lo, hi))
        return;
    const int x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];

    VISITED& v = ThreadState();
    // The bits belong to the calling thread and still hold the previous query's marks, so they are
    // cleared before use.
    ClearBits(v.box, m_elementCount);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            // The cells (x, y, z0..z1) are consecutive.
            size_t first = static_cast<size_t>(g.GetIndex(x, y, z0));
            size_t last = static_cast<size_t>(g.GetIndex(x, y, z1));
            // The whole column along z is read as one span, from the start of its first cell to
            // the start of the cell after its last. This works because the offsets ascend with the
            // cell index.
            int32_t a = m_cellStart[first] & 0x7FFFFFFF;
            int32_t b = m_cellStart[last + 1] & 0x7FFFFFFF;
            for (int32_t i = a; i < b; ++i) {
                uint16_t e = m_cellItems[static_cast<size_t>(i)];
                if (TestAndSet(v.box, e))
                    continue;
                // A full result ends the query early without a sign, so a count equal to the
                // capacity may mean that more elements were there.
                if (result.count >= result.capacity)
                    return;
                result.items[result.count++] = e;
            }
        }
}

bool objGRID::CheckResult(const objGRID_RESULT& result) const
{
    if (result.count > result.capacity || result.faceCount > result.faceCapacity)
        return false;
    int elements = GetElementCount();
    for (int i = 0; i < result.count; ++i) {
        int e = result.items[i];
        if (e >= elements)
            return false;
        if (!result.faceCounts || !result.faceStarts)
            continue;
        uint32_t m = static_cast<uint32_t>(GetFaceCount(e));
        uint32_t n = result.faceCounts[i];
        uint32_t start = result.faceStarts[i];
        if (n > m)
            return false;
        // The sum is taken in 64 bits because a start of 0xFFFFFFFF plus 1 would wrap to 0 in 32
        // bits and pass.
        if (static_cast<uint64_t>(start) + n > static_cast<uint32_t>(result.faceCapacity))
            return false;
        // Face numbers are relative to their element. A missing face array fails only when the
        // element lists at least one face.
        for (uint32_t f = 0; f < n; ++f)
            if (!result.faces || result.faces[start + f] >= m)
                return false;
    }
    return true;
}
