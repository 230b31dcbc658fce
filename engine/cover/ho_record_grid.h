// hoRECORD_GRID: a uniform grid over the bounds of a record table's
// records (the box of their edges' end points), answering which records'
// bounds, grown by a margin, hold a point, in table order, without
// visiting every record. The near-records search of the floor collectors
// asks it for the static records, which do not move once built.
//
// The grid is made for one state of one table (hoRECORD_TABLE::Generation)
// and is current only while that state lasts; a record whose bounds span
// more than kMostCells cells is kept in a list checked by every query.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class hoGEOM_REC;
class hoRECORD_TABLE;

// Whether the box of the record's edges' end points, grown by margin,
// holds the point; false for a record without edges.
bool hoRecordNear(const hoGEOM_REC& record, const m3dV& point, float margin);

class hoRECORD_GRID {
public:
    static constexpr float kCell = 4.0f;
    static constexpr int64_t kMostCells = 64;

    // Indexes every record of the table that has edges.
    void Build(const hoRECORD_TABLE& table);
    // Made for the table's present state.
    bool IsCurrent(const hoRECORD_TABLE& table) const;
    // The table indices of the records whose bounds grown by margin hold
    // the point, ascending; out is emptied first.
    void Near(const m3dV& point, float margin, std::vector<int32_t>& out) const;

private:
    static int64_t CellOf(float v);
    static uint64_t Key(int64_t x, int64_t y, int64_t z);

    std::unordered_map<uint64_t, std::vector<int32_t>> m_cells;
    std::vector<int32_t> m_large;
    std::vector<m3dBOX> m_bounds;   // by table index; empty boxes for records without edges
    uint64_t m_generation = 0;
    bool m_built = false;
};
