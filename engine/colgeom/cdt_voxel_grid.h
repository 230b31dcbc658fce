// cdtVOXEL_GRID: a uniform grid of collision cells as scene files store it
// (chunks 543 and 540, read and written by engine/obj/obj_scene_sections.h).
//
// The grid has cellCounts[0] x cellCounts[1] x cellCounts[2] cells; cell i
// owns the run items[starts[i]] .. items[starts[i + 1] - 1] of the item
// list, whose entries are item ids below itemCount. starts has one entry
// more than there are cells, the last being the end of the last run. The
// three further vectors are stored as the file gives them; the collision
// queries give them their meaning.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

// The grid had a second level in its file. The second level is not kept.
inline constexpr uint32_t cdtVOXEL_GRID_SECOND_LEVEL = 0x2;

struct cdtVOXEL_GRID {
    uint32_t flags = 0;
    int32_t cellCounts[3] = {0, 0, 0};
    m3dV vectors[3] = {};
    int32_t itemCount = 0;
    dsVECTOR<int32_t> starts;
    dsVECTOR<uint16_t> items;

    // The number of cells: the product of the three counts; -1 for a
    // negative count or a product above INT32_MAX.
    int64_t CellCount() const
    {
        int64_t cells = 1;
        for (int32_t count : cellCounts) {
            if (count < 0)
                return -1;
            cells *= count;
            if (cells > INT32_MAX)
                return -1;
        }
        return cells;
    }
};
