/*
 * Splits the level's box into even cells and converts between points, cell indices and cell boxes.
 * Build must run first, since CellBox and CellOf both rely on its counts, box and cell size and on
 * the same index order.
 */
#include "engine/fx/fx_decal_grid.h"

#include <algorithm>
#include <cmath>

namespace {

float DecalGridAxis(const m3dV& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void DecalGridSetAxis(m3dV& v, int axis, float value)
{
    if (axis == 0)
        v.x = value;
    else if (axis == 1)
        v.y = value;
    else
        v.z = value;
}

}   // namespace

// An x extent of 35 gives 1 + 3 = 4 cells of 8.75; a y extent of 100 would give 11 and is capped
// to 4 cells of 25.
void DecalGrid::Build(const m3dBOX& level)
{
    box = level;
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = DecalGridAxis(level.max, axis) - DecalGridAxis(level.min, axis);
        const int32_t cap = axis == 1 ? fxDECAL_GRID_MAX_Y : fxDECAL_GRID_MAX_XZ;
        int32_t n = 1;
        if (std::isfinite(extent) && extent > 0.0f)
            n = int32_t(std::min(1.0f + std::trunc(extent * 0.1f), float(cap)));
        count[axis] = n;
        DecalGridSetAxis(cellSize, axis, std::isfinite(extent) && extent > 0.0f ? extent / float(n) : 1.0f);
    }
    if (!level.min.IsFinite() || !level.max.IsFinite())
        box.min = box.max = m3dV{0.0f, 0.0f, 0.0f};
}

m3dBOX DecalGrid::CellBox(int32_t i) const
{
    const int32_t plane = count[1] * count[2];
    const int32_t coordinate[3] = {i / plane, (i % plane) / count[2], i % count[2]};
    m3dBOX out;
    for (int axis = 0; axis < 3; ++axis) {
        const float size = DecalGridAxis(cellSize, axis);
        const float low = DecalGridAxis(box.min, axis) + float(coordinate[axis]) * size;
        DecalGridSetAxis(out.min, axis, low);
        DecalGridSetAxis(out.max, axis, low + size);
    }
    return out;
}

// A point outside the box goes to the nearest edge cell. The small offset puts a point on a shared
// border into the lower cell.
int32_t DecalGrid::CellOf(const m3dV& p) const
{
    int32_t c[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float t = (DecalGridAxis(p, axis) - DecalGridAxis(box.min, axis) - 1e-6f) / DecalGridAxis(cellSize, axis);
        // Not finite (a NaN point) falls in the first cell.
        const float clamped = std::isfinite(t) ? std::clamp(t, 0.0f, float(count[axis] - 1)) : 0.0f;
        c[axis] = int32_t(clamped);
    }
    return (c[0] * count[1] + c[1]) * count[2] + c[2];
}
