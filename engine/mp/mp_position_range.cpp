/*
 * Gives the fallback box without bounds, else pushes each side outward independently: x from -2000
 * to 300 becomes -2000 to 500.
 */
#include "engine/mp/mp_position_range.h"

#include <algorithm>

m3dBOX mpPositionRange(const m3dBOX* levelBounds)
{
    if (!levelBounds)
        return m3dBOX{{-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f}};
    m3dBOX box = *levelBounds;
    box.min = m3dV{std::min(box.min.x, -500.0f), std::min(box.min.y, -500.0f), std::min(box.min.z, -500.0f)};
    box.max = m3dV{std::max(box.max.x, 500.0f), std::max(box.max.y, 500.0f), std::max(box.max.z, 500.0f)};
    return box;
}
