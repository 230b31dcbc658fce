/*
 * Finds the records near a point by filing their bounds under grid cells and testing only those in
 * the cells a query touches. Build fills the cells, the list of large records and the bounds, all
 * by table index. Near gathers candidates from them and puts each through the exact box test, so
 * the cells only narrow the search. A caller checks IsCurrent first and builds again when the
 * table has changed, because Near does not look at the table.
 */
#include "engine/cover/ho_record_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"

namespace {

m3dBOX BoundsOf(const hoGEOM_REC& record)
{
    m3dBOX box;
    box.Reset();
    for (const hoEDGE* edge : record.edges) {
        m3dV start;
        m3dV end;
        edge->Endpoints(start, end);
        box.AddPoint(start);
        box.AddPoint(end);
    }
    return box;
}

// The borders count as inside. Any comparison with NaN is false, so a NaN box or point never
// passes.
bool Holds(const m3dBOX& b, const m3dV& point, float margin)
{
    return point.x >= b.min.x - margin && point.x <= b.max.x + margin && point.y >= b.min.y - margin &&
           point.y <= b.max.y + margin && point.z >= b.min.z - margin && point.z <= b.max.z + margin;
}

}   // namespace

bool hoRecordNear(const hoGEOM_REC& record, const m3dV& point, float margin)
{
    return !record.edges.IsEmpty() && Holds(BoundsOf(record), point, margin);
}

int64_t hoRECORD_GRID::CellOf(float v)
{
    // Far-off or non-finite coordinates share the outermost cells.
    const float c = std::floor(v / kCell);
    // Written as a negated comparison so that NaN lands here too; converting it or a huge float to
    // int64_t would be undefined. Ordinary values round down: 9 gives cell 2 and -1 gives cell -1.
    if (!(c > -1e9f))
        return -1000000000;
    if (!(c < 1e9f))
        return 1000000000;
    return int64_t(c);
}

namespace {

// Whether a block of cells holds more than most (each side checked first,
// so that the product cannot overflow).
bool MoreCells(int64_t sx, int64_t sy, int64_t sz, int64_t most)
{
    return sx > most || sy > most || sz > most || sx * sy * sz > most;
}

}   // namespace

uint64_t hoRECORD_GRID::Key(int64_t x, int64_t y, int64_t z)
{
    // 21 bits a coordinate: cells far apart may share a key, which only
    // costs an exact test more.
    constexpr uint64_t kMask = (uint64_t(1) << 21) - 1;
    return (uint64_t(x) & kMask) | ((uint64_t(y) & kMask) << 21) | ((uint64_t(z) & kMask) << 42);
}

void hoRECORD_GRID::Build(const hoRECORD_TABLE& table)
{
    m_cells.clear();
    m_large.clear();
    m_bounds.assign(size_t(table.Count()), m3dBOX{});
    for (int32_t i = 0; i < table.Count(); ++i) {
        const hoGEOM_REC* record = table.At(i);
        m3dBOX& box = m_bounds[size_t(i)];
        if (record->edges.IsEmpty()) {
            // A box no point is in, whatever the margin.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            box.min = box.max = m3dV{nan, nan, nan};
            continue;
        }
        box = BoundsOf(*record);
        const int64_t x0 = CellOf(box.min.x), x1 = CellOf(box.max.x);
        const int64_t y0 = CellOf(box.min.y), y1 = CellOf(box.max.y);
        const int64_t z0 = CellOf(box.min.z), z1 = CellOf(box.max.z);
        // Bounds from 0 to 15.9 on each axis take 4 x 4 x 4 = 64 cells and are filed; from 0 to 18
        // they take 125 and go to the large list.
        if (MoreCells(x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1, kMostCells)) {
            m_large.push_back(i);
            continue;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t z = z0; z <= z1; ++z)
                    m_cells[Key(x, y, z)].push_back(i);
    }
    m_generation = table.Generation();
    m_built = true;
}

bool hoRECORD_GRID::IsCurrent(const hoRECORD_TABLE& table) const
{
    return m_built && m_generation == table.Generation();
}

void hoRECORD_GRID::Near(const m3dV& point, float margin, std::vector<int32_t>& out) const
{
    out.clear();
    // Catches a negative margin and NaN alike.
    if (!(margin >= 0.0f))
        margin = 0.0f;
    const auto holds = [&](int32_t i) { return Holds(m_bounds[size_t(i)], point, margin); };
    for (int32_t i : m_large)
        if (holds(i))
            out.push_back(i);
    // Records are filed under their own bounds without a margin, so the query has to widen
    // instead. A record ending at x 3.9 lies in cell 0; a point at 4.5 with margin 1 searches
    // cells 0 and 1 and finds it.
    const int64_t x0 = CellOf(point.x - margin), x1 = CellOf(point.x + margin);
    const int64_t y0 = CellOf(point.y - margin), y1 = CellOf(point.y + margin);
    const int64_t z0 = CellOf(point.z - margin), z1 = CellOf(point.z + margin);
    // A huge margin looks at every record.
    if (MoreCells(x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1, kMostCells * 8)) {
        // Large records found above are dropped because this loop meets them again; going by
        // index, it needs no sorting.
        out.clear();
        for (int32_t i = 0; i < int32_t(m_bounds.size()); ++i)
            if (holds(i))
                out.push_back(i);
        return;
    }
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t z = z0; z <= z1; ++z) {
                const auto cell = m_cells.find(Key(x, y, z));
                if (cell == m_cells.end())
                    continue;
                for (int32_t i : cell->second)
                    if (holds(i))
                        out.push_back(i);
            }
    // A record spanning several cells is found once in each. unique removes only adjacent repeats,
    // so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
