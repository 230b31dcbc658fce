// Parameters of the cutting of large scene objects into child objects
// (m3dOBJECT::Split and its three cuts in m3d_object_split.cpp), the
// uniform grid of the spatial cut, the volumes of the volume cut and the
// test that keeps chosen objects whole.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

// A split volume of the volume cut and the visibility masks: any shape that
// can tell whether a point lies inside it.
class objSPLIT_VOLUME {
public:
    virtual ~objSPLIT_VOLUME() = default;
    virtual bool Contains(const m3dV& point) const = 0;
};

// A box volume: the points within min..max on every axis, faces included.
struct objSPLIT_BOX_VOLUME : objSPLIT_VOLUME {
    objSPLIT_BOX_VOLUME(const m3dV& lo, const m3dV& hi) : min(lo), max(hi) {}
    m3dV min{0, 0, 0};
    m3dV max{0, 0, 0};
    bool Contains(const m3dV& p) const override
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

// The uniform grid of the spatial cut: cell counts per axis, the corners
// and the cell size derived from them (UpdateCellSize).
struct objSPLIT_GRID {
    int32_t cells[3] = {1, 1, 1};
    m3dV min{0, 0, 0};
    m3dV max{0, 0, 0};
    m3dV cellSize{0, 0, 0};

    // cellSize = (max - min) / cells per axis (a count below 1 taken as 1).
    void UpdateCellSize();
    // The cell of a point: (p - min - 1e-6) / cellSize per axis, truncated;
    // clamped to 0 .. cells - 1 when clamp is set. An axis of size 0 gives 0.
    void CellOf(const m3dV& p, bool clamp, int32_t out[3]) const;
    // The corners of a cell.
    void CellBounds(const int32_t cell[3], m3dV& lo, m3dV& hi) const;
};

struct objSPLIT_PARAMS {
    int32_t disabled = 0;       // non-zero: nothing is cut
    int32_t maxCellFaces = 0;   // a spatial child with more faces is cut again in its cell
    objSPLIT_GRID grid;
    uint8_t splitByBatch = 0;     // after a volume cut, cut each child per render batch
    uint8_t shareGeometry = 0;    // read by the geometry export only
    uint8_t splitByVolumes = 0;   // the volume cut instead of the spatial cut
    uint8_t mergeGroups = 0;      // join volume groups up to groupFaceLimit faces
    int32_t groupFaceLimit = 0;
    int32_t volumeCount = 0;
    const objSPLIT_VOLUME* const* volumes = nullptr;   // volumeCount of them, not owned; null entries hold nothing
};

// A test on one object: Split and SplitByBatch leave the objects it accepts
// whole; CollapseTree removes them.
class objOBJECT_TEST {
public:
    virtual ~objOBJECT_TEST() = default;
    virtual bool Test(m3dOBJECT* object) const = 0;
};
