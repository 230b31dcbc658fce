// The decal manager's grid: the level's box split evenly into cells, so
// that decals on the level's static geometry are kept, drawn, evicted and
// farmed per cell.
//
// Per axis the count is n = 1 + trunc(extent x 0.1) (one cell per 10 units
// of level), at most fxDECAL_GRID_MAX_XZ on x and z and fxDECAL_GRID_MAX_Y
// on y: at most 400 cells. Cell i has the coordinates x = i / (ny nz),
// y = (i mod (ny nz)) / nz, z = i mod nz; its box runs from min +
// coordinate x cell size over one cell size. The cell of a point is, per
// axis, trunc((p - min - 1e-6) / cell size) clamped to 0 .. n - 1, and the
// index (x ny + y) nz + z. A box that is empty or not finite gives one cell
// over it (points all fall in cell 0).
//
// A plain value: any thread may read it once built.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

inline constexpr int32_t fxDECAL_GRID_MAX_XZ = 10;
inline constexpr int32_t fxDECAL_GRID_MAX_Y = 4;

struct DecalGrid {
    int32_t count[3] = {1, 1, 1};
    m3dBOX box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    m3dV cellSize{1.0f, 1.0f, 1.0f};

    // The counts and cell size for the box.
    void Build(const m3dBOX& level);
    int32_t CellCount() const { return count[0] * count[1] * count[2]; }
    // The box of cell i (0 .. CellCount() - 1).
    m3dBOX CellBox(int32_t i) const;
    int32_t CellOf(const m3dV& p) const;
};
