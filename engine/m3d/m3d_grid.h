// Uniform 3D cell grid and its walkers.
//
// m3dGRID divides an axis-aligned box into nx × ny × nz equal cells and
// converts between points, cell coordinates (i, j, k), each 0..n-1, and
// linear cell indices ((i × ny + j) × nz + k). Spatial lookups (level
// geometry, indoor tests, object sets) ask it which cells a query touches.
//
// Walkers enumerate cells for one query. Set the query, optionally
// Transform it, call Begin, then call Next until it answers false:
//  - m3dGRID_SHELL_WALKER walks a box in growing shells around the box's
//    centre cell, so that a nearest-first search can stop early; GetRadius
//    tells how far from the centre the reported shells are known to reach.
//  - m3dGRID_SPHERE_WALKER is the shell walker whose query is a sphere's
//    box: a transform moves the centre and keeps the box a cube.
//  - m3dGRID_SEGMENT_WALKER steps along a segment one cell at a time.
// A walker refers to its grid, which must outlive it.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"

// 2000000 stands for "never" (no boundary on an axis) and is the largest
// reported radius or distance.
inline constexpr float m3dGRID_NEVER = 2000000.0f;

struct m3dGRID {
    int32_t nx, ny, nz;
    m3dV min, max;
    m3dV size;   // cell sizes

    int GetIndex(int i, int j, int k) const { return (i * ny + j) * nz + k; }
    int GetCellCount() const { return nx * ny * nz; }
    // Coordinates of a linear index; each output may be null. A grid with no
    // cells writes zeros.
    void GetCoords(int index, int* i, int* j, int* k) const;
    void GetCellBox(int i, int j, int k, m3dBOX& out) const;
    // Limits each given coordinate to 0..n-1.
    void Clamp(int* i, int* j, int* k) const;
    bool IsValid(int i, int j, int k) const;

    // Sizes = extent ÷ count per axis. False at once (sizes untouched) when
    // a count is 0 or less; false too (sizes set) when an extent is below
    // 1e-6 in magnitude.
    bool UpdateCellSizes();
    // Counts = truncate(extent ÷ size) + 1 per axis.
    void UpdateCounts();

    // Cell of a point: truncate((p - min - 1e-6) ÷ size) toward zero per axis,
    // limited to the grid when clamp is set; each output may be null.
    void GetCoordsOf(const m3dV& p, int* i, int* j, int* k, bool clamp) const;
    // Linear index of the clamped cell of a point.
    int GetIndexOf(const m3dV& p) const;
};

// truncate(extent ÷ size) + 1.
int m3dGridCountFor(float extent, float size);

class m3dGRID_WALKER {
public:
    explicit m3dGRID_WALKER(const m3dGRID& grid) : m_grid(&grid) {}
    virtual ~m3dGRID_WALKER() = default;

    // Moves the query by the matrix (call before Begin).
    virtual void Transform(const m3dMATR& M) = 0;
    // Prepares the walk; false when the query cannot touch the grid.
    virtual bool Begin() = 0;
    // Writes at most capacity linear cell indices to out and their number to
    // count; false when every cell has been reported (or capacity < 1).
    virtual bool Next(int* out, int& count, int capacity) = 0;

protected:
    const m3dGRID* m_grid;
};

class m3dGRID_SHELL_WALKER : public m3dGRID_WALKER {
public:
    // clipToGrid: Begin first cuts the box to the grid's box and fails when
    // they do not meet (the usual form); without it the box's cell range is
    // clamped to the grid instead.
    explicit m3dGRID_SHELL_WALKER(const m3dGRID& grid, bool clipToGrid = true);

    void SetBox(const m3dV& min, const m3dV& max);
    // The box around the segment.
    void SetSegment(const m3dV& start, const m3dV& end);
    // The box around the segment grown by radius.
    void SetSegment(const m3dV& start, const m3dV& end, float radius);
    // The whole grid, starting from the cells nearest the point.
    void SetPoint(const m3dV& p);

    void Transform(const m3dMATR& M) override;
    bool Begin() override;
    bool Next(int* out, int& count, int capacity) override;

    // Distance from the centre that the shells reported so far cover.
    float GetRadius() const { return m_radius; }
    const m3dBOX& GetBox() const { return m_box; }

protected:
    m3dBOX m_box = {};
    bool m_clip;
    bool m_point = false;
    int m_rangeMin[3] = {}, m_rangeMax[3] = {};
    int m_low[3] = {}, m_high[3] = {};
    int m_shellDone = 0;   // cells of the current shell already reported
    float m_radius = 0.0f, m_step = 0.0f;
};

class m3dGRID_SPHERE_WALKER : public m3dGRID_SHELL_WALKER {
public:
    using m3dGRID_SHELL_WALKER::m3dGRID_SHELL_WALKER;

    void SetSphere(const m3dV& centre, float radius);
    // Moves the box's centre by the matrix and makes the box a cube around
    // it whose half side is half the box's former x extent (rotation and
    // scale leave a sphere's extent alone).
    void Transform(const m3dMATR& M) override;
};

class m3dGRID_SEGMENT_WALKER : public m3dGRID_WALKER {
public:
    using m3dGRID_WALKER::m3dGRID_WALKER;

    void SetSegment(const m3dV& start, const m3dV& end);
    void Transform(const m3dMATR& M) override;
    bool Begin() override;
    // Reports one cell per call (count 1); capacity must be at least 1.
    bool Next(int* out, int& count, int capacity) override;

    // How far along the segment the walk leaves the cell reported last
    // (m3dGRID_NEVER for the final cell). The boundary parameter times the
    // axis's distance scale: the world distance when the cells are cubes.
    float GetDistance() const { return m_distance; }

private:
    m3dV m_start = {}, m_end = {};
    int m_step[3] = {};
    float m_boundaryDist[3] = {}, m_nextBoundary[3] = {}, m_scale[3] = {};
    int m_cell[3] = {}, m_endCell[3] = {};
    int m_toVisit = 0, m_visited = 0;
    float m_distance = 0.0f;
};
