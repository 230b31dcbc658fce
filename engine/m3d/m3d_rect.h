// 2D rectangles and their union.
//
// m3dRECT is {min x, min y, max x, max y}; it is empty when its width or
// height is below 1e-6.
#pragma once

struct m3dRECT {
    float minX, minY, maxX, maxY;

    bool IsEmpty() const { return maxX - minX < 1e-6f || maxY - minY < 1e-6f; }

    // Grows this rectangle over other. An empty rectangle becomes a copy of
    // other; otherwise each corner of other, as a rectangle from the corner
    // to the corner plus 1e-4 on both axes, is merged in turn (a rectangle
    // that has become empty in between is replaced by that corner's).
    void Union(const m3dRECT& other);
};
