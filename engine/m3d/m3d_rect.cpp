/*
 * Grows a rectangle corner by corner: a non-empty one merged with {2, 2, 3, 3} reaches at least
 * 3.0001 on both axes.
 */
#include "engine/m3d/m3d_rect.h"

void m3dRECT::Union(const m3dRECT& other)
{
    if (IsEmpty()) {
        *this = other;
        return;
    }
    // other is not tested for emptiness here: a zero-size one still pulls the bounds out to its
    // position.
    const float corners[4][2] = {
        {other.minX, other.minY}, {other.maxX, other.minY}, {other.maxX, other.maxY}, {other.minX, other.maxY}};
    for (const auto& c : corners) {
        m3dRECT r = {c[0], c[1], c[0] + 1e-4f, c[1] + 1e-4f};
        if (IsEmpty()) {
            *this = r;
            continue;
        }
        if (r.minX < minX)
            minX = r.minX;
        if (r.minY < minY)
            minY = r.minY;
        if (r.maxX > maxX)
            maxX = r.maxX;
        if (r.maxY > maxY)
            maxY = r.maxY;
    }
}
