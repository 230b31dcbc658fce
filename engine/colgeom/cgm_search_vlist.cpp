// Vertex groups through a hash of cells: the positions are binned into
// cells much larger than the tolerance, so the two vertices of a near pair
// lie in the same cell or in neighbouring ones. Each occupied cell is
// compared with itself, and with those of its 13 forward neighbours that lie
// across a border one of its vertices is within the tolerance of (most
// vertices are near no border, so most cells cost no look-up of their
// neighbours); near pairs are joined in a disjoint-set forest. The groups do not depend on the order in which
// the pairs are found. (A sweep along one axis, the earlier form, compared
// whole columns of axis-aligned geometry with each other.)
#include "engine/colgeom/cgm_search_vlist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Cells are this many tolerances wide.
constexpr double kSearchVlistCellWidth = 32.0;
// Cell coordinates stay within this (the outermost cells take the rest).
constexpr double kSearchVlistCellLimit = 1073741824.0;   // 2^30

// Root of a vertex in the forest, halving the path on the way.
int32_t SearchVlistFind(std::vector<int32_t>& parent, int32_t v)
{
    while (parent[size_t(v)] != v) {
        parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
        v = parent[size_t(v)];
    }
    return v;
}

bool SearchVlistNear(const m3dV& a, const m3dV& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Cell coordinate of one axis; the bits lowBit and lowBit << 1 of borders
// are set when the value lies within the tolerance of the cell's lower or
// upper border (a value of the cell below or above may be near it). With a
// tolerance, the floor of the value over the cell size, in double and
// clamped: two values within the tolerance land at most one cell apart, and
// a value counts as clear of a border only with a margin far above the
// rounding of the division (clamped cells are near both borders). Without a
// tolerance, near means equal: the cell is the value's bit pattern (minus
// zero made plus zero), clear of both borders.
int32_t SearchVlistCell(float value, double cellSize, double border, uint8_t lowBit, uint8_t& borders)
{
    if (cellSize > 0.0) {
        const double q = double(value) / cellSize, cell = std::floor(q);
        if (!(cell > -kSearchVlistCellLimit && cell < kSearchVlistCellLimit)) {
            borders |= uint8_t(lowBit * 3);
            return int32_t(cell < 0.0 ? -kSearchVlistCellLimit : kSearchVlistCellLimit);
        }
        const double inside = q - cell;
        if (inside <= border)
            borders |= lowBit;
        if (inside >= 1.0 - border)
            borders |= uint8_t(lowBit << 1);
        return int32_t(cell);
    }
    const float plain = value == 0.0f ? 0.0f : value;
    uint32_t bits;
    std::memcpy(&bits, &plain, sizeof bits);
    return int32_t(bits);
}

struct SEARCH_VLIST_CELL {
    int32_t x, y, z;
    int32_t head;   // first vertex of the cell's chain
};

uint32_t SearchVlistHash(int32_t x, int32_t y, int32_t z)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u;
    h = (h ^ (h >> 15)) + uint32_t(y) * 0x85EBCA77u;
    h = (h ^ (h >> 13)) + uint32_t(z) * 0xC2B2AE3Du;
    return h ^ (h >> 16);
}

// The occupied cells, and an open-addressed table of their indices.
class SEARCH_VLIST_CELLS {
public:
    explicit SEARCH_VLIST_CELLS(int32_t vertexCount)
    {
        size_t capacity = 16;
        while (capacity < size_t(vertexCount) + size_t(vertexCount) / 2)
            capacity *= 2;
        m_table.assign(capacity, -1);
        m_mask = capacity - 1;
    }
    // Index of the cell, added when new.
    int32_t Insert(int32_t x, int32_t y, int32_t z)
    {
        for (size_t i = SearchVlistHash(x, y, z) & m_mask;; i = (i + 1) & m_mask) {
            const int32_t index = m_table[i];
            if (index < 0) {
                m_table[i] = int32_t(cells.size());
                cells.push_back({x, y, z, -1});
                return m_table[i];
            }
            const SEARCH_VLIST_CELL& cell = cells[size_t(index)];
            if (cell.x == x && cell.y == y && cell.z == z)
                return index;
        }
    }
    // Index of the cell, -1 when no vertex lies in it.
    int32_t Find(int32_t x, int32_t y, int32_t z) const
    {
        for (size_t i = SearchVlistHash(x, y, z) & m_mask;; i = (i + 1) & m_mask) {
            const int32_t index = m_table[i];
            if (index < 0)
                return -1;
            const SEARCH_VLIST_CELL& cell = cells[size_t(index)];
            if (cell.x == x && cell.y == y && cell.z == z)
                return index;
        }
    }

    std::vector<SEARCH_VLIST_CELL> cells;

private:
    std::vector<int32_t> m_table;
    size_t m_mask = 0;
};

}   // namespace

void cgmSEARCH_VLIST::Build(const m3dV* positions, int32_t count, float tolerance)
{
    m_group.Clear();
    m_groupSize.Clear();
    m_largest = 0;
    if (!positions || count < 1)
        return;
    if (!(tolerance > 0.0f))
        tolerance = 0.0f;
    const double cellSize = kSearchVlistCellWidth * double(tolerance);
    // The tolerance in cells, with a margin for the rounding.
    const double border = 1.0 / kSearchVlistCellWidth + 0.01;

    // Chains of the vertices of each cell, in vertex order. Positions with
    // a coordinate that is not finite join nothing (every comparison with
    // them fails).
    SEARCH_VLIST_CELLS table(count);
    std::vector<int32_t> next(static_cast<size_t>(count), -1);
    std::vector<uint8_t> nearBorder;   // per cell: the borders (bits as SearchVlistCell) any vertex is near
    for (int32_t v = count - 1; v >= 0; --v) {
        const m3dV& p = positions[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        uint8_t borders = 0;
        const int32_t cx = SearchVlistCell(p.x, cellSize, border, 1, borders);
        const int32_t cy = SearchVlistCell(p.y, cellSize, border, 4, borders);
        const int32_t cz = SearchVlistCell(p.z, cellSize, border, 16, borders);
        const int32_t index = table.Insert(cx, cy, cz);
        if (size_t(index) == nearBorder.size())
            nearBorder.push_back(0);
        nearBorder[size_t(index)] |= borders;
        SEARCH_VLIST_CELL& cell = table.cells[size_t(index)];
        next[size_t(v)] = cell.head;
        cell.head = v;
    }

    std::vector<int32_t> parent(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        parent[size_t(i)] = i;
    auto join = [&](int32_t a, int32_t b) {
        if (!SearchVlistNear(positions[a], positions[b], tolerance))
            return;
        const int32_t ra = SearchVlistFind(parent, a), rb = SearchVlistFind(parent, b);
        if (ra != rb)
            parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
    };
    for (size_t c = 0; c < table.cells.size(); ++c) {
        const SEARCH_VLIST_CELL cell = table.cells[c];
        for (int32_t a = cell.head; a >= 0; a = next[size_t(a)])
            for (int32_t b = next[size_t(a)]; b >= 0; b = next[size_t(b)])
                join(a, b);
        const uint8_t borders = nearBorder[c];
        if (!borders)
            continue;
        // The 13 neighbours that follow the cell in (x, y, z) order, each
        // only when a vertex of the cell is near every border crossed to it
        // (a near pair across a backward offset is found from the other
        // cell). The coordinates step in unsigned arithmetic: the
        // bit-pattern cells wrap harmlessly.
        auto crosses = [borders](int32_t d, uint8_t lowBit) {
            return d == 0 || (borders & (d < 0 ? lowBit : uint8_t(lowBit << 1))) != 0;
        };
        for (int32_t dx = 0; dx <= 1; ++dx)
            for (int32_t dy = dx ? -1 : 0; dy <= 1; ++dy)
                for (int32_t dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                    if (!crosses(dx, 1) || !crosses(dy, 4) || !crosses(dz, 16))
                        continue;
                    const int32_t other =
                        table.Find(int32_t(uint32_t(cell.x) + uint32_t(dx)), int32_t(uint32_t(cell.y) + uint32_t(dy)),
                                   int32_t(uint32_t(cell.z) + uint32_t(dz)));
                    if (other < 0)
                        continue;
                    for (int32_t a = cell.head; a >= 0; a = next[size_t(a)])
                        for (int32_t b = table.cells[size_t(other)].head; b >= 0; b = next[size_t(b)])
                            join(a, b);
                }
    }

    // Number the groups in the order of their first vertex: a root is the
    // smallest index of its group, so it is met before any other member.
    m_group.Resize(count);
    for (int32_t v = 0; v < count; ++v) {
        const int32_t root = SearchVlistFind(parent, v);
        if (root == v) {
            m_group[v] = m_groupSize.Count();
            m_groupSize.Push(0);
        } else {
            m_group[v] = m_group[root];
        }
        const int32_t size = ++m_groupSize[m_group[v]];
        m_largest = std::max(m_largest, size);
    }
}

int32_t cgmSEARCH_VLIST::GetGroup(int32_t vertex) const
{
    return vertex >= 0 && vertex < m_group.Count() ? m_group[vertex] : -1;
}

int32_t cgmSEARCH_VLIST::GetGroupSize(int32_t group) const
{
    return group >= 0 && group < m_groupSize.Count() ? m_groupSize[group] : 0;
}
