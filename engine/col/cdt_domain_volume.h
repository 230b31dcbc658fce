// The shape of a domain and of the other area kinds built on it.
//
// A domain volume is a flat set of triangles taken from a level object's
// mesh and extruded along their common normal between two heights. The
// triangles are turned into the volume's own frame, where the normal points
// up, and kept as (x, z) triangles, so every test is a 2D triangle test plus
// a height range. When the mesh's normal lies within cosine 0.95 of world up
// (or of world down: a flipped volume) the frame is the world frame
// ("aligned"); otherwise a rotation turns world directions into it.
//
// A volume whose heights are equal is open: upward it reaches 200,000 above
// its mesh, flipped 200,000 below. A volume without triangles contains every
// point, overlaps every object and volume, but no box.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;

// One triangle of a volume: three (x, z) corners in the volume frame.
struct cdtDOMAIN_TRIANGLE {
    m3dV2 corner[3];
};

// The hint value of "no triangle found".
inline constexpr uint16_t cdtDOMAIN_NO_HINT = 0xFFFF;

class cdtDOMAIN_VOLUME {
public:
    cdtDOMAIN_VOLUME();
    // The copy owns its own triangle array.
    cdtDOMAIN_VOLUME(const cdtDOMAIN_VOLUME& other);
    cdtDOMAIN_VOLUME& operator=(const cdtDOMAIN_VOLUME& other);
    // Frees the triangle array (Clear before is harmless).
    virtual ~cdtDOMAIN_VOLUME();

    // Builds the triangles from the source object's faces and the height
    // from its "DOMAIN" section ("height", "isExactIncl"). False, leaving no
    // usable shape, without a source object, when the array cannot be had,
    // or when the first face's normal is degenerate.
    virtual bool Build();
    // Frees the triangles; the count becomes 0 and the source object null.
    virtual void Clear();
    // The point within the height range and the outline; hint (optional)
    // names a triangle to try first and receives the one found, or
    // cdtDOMAIN_NO_HINT for none.
    virtual bool ContainsPoint(const m3dV& point, uint16_t* hint) const;
    // The same without the height test and the hint.
    virtual bool ContainsPointFlat(const m3dV& point) const;
    virtual bool OverlapsBox(const m3dBOX& box) const;
    virtual bool OverlapsObject(m3dOBJECT* object) const;
    // The object or any object under it.
    virtual bool OverlapsObjectTree(m3dOBJECT* object) const;
    // The instance's centre inside the volume.
    virtual bool ContainsInstance(objINSTANCE* instance) const;
    virtual bool OverlapsInstance(objINSTANCE* instance) const;
    virtual bool OverlapsVolume(const cdtDOMAIN_VOLUME& other) const;

    // Writes the triangles again from the source object's faces when it
    // belongs to an instance (the instance's transforms brought up to date
    // first), then applies the height again.
    void Rebuild();
    // A negative height counts as 0.
    void SetHeight(float h);
    void SetYMin(float v);
    void SetYMax(float v);
    void RecomputeBounds();
    // The bounds when aligned, otherwise the box around their corners carried
    // to world space.
    void WorldBounds(m3dBOX& out) const;
    // A point on a random triangle (every triangle equally likely), from the
    // global random generator; nothing without triangles.
    void RandomFlatPoint(float& x, float& z) const;
    void RandomPoint(m3dV& out) const;
    // The triangle as a three-point polygon; false, out empty, for an index
    // out of range.
    bool GetTriangle(int32_t index, m3dPOLY2& out) const;
    // Each corner taken as (x, 0, z) through the matrix; bounds unchanged.
    void TransformTriangles(const m3dMATR& matrix);

    // World point to volume frame and back.
    void ToLocal(const m3dV& world, m3dV& out) const;
    void ToWorld(const m3dV& local, m3dV& out) const;
    // Equal heights: the volume reaches without end above (below when flipped).
    bool IsOpen() const;

    int32_t GetTriangleCount() const { return m_triangleCount; }
    const cdtDOMAIN_TRIANGLE* GetTriangles() const { return m_triangles; }

    m3dOBJECT* sourceObject = nullptr;   // not owned
    float yMin = 0.0f;
    float yMax = 0.0f;
    float height = 0.0f;
    m3dBOX bounds = {{0, 0, 0}, {0, 0, 0}};
    m3dQUAT rotation = {1.0f, 0.0f, 0.0f, 0.0f};   // world directions into the volume frame
    m3dV normal = {0.0f, 1.0f, 0.0f};
    float defaultHeight = 0.0f;
    bool aligned = true;
    bool flipped = false;
    bool exactInclusion = false;

private:
    bool ContainsFlatLocal(float x, float z, uint16_t* hint) const;
    bool BoxMeetsBounds(const m3dBOX& box) const;
    bool VertexWorld(int32_t index, m3dV& out) const;

    int32_t m_triangleCount = 0;
    cdtDOMAIN_TRIANGLE* m_triangles = nullptr;   // owned
};

// Segments (a, c) and (b, d) in (x, z) meet; touching and collinear
// overlapping segments count.
bool cdtSegmentsIntersect2D(const m3dV2& a, const m3dV2& c, const m3dV2& b, const m3dV2& d);
bool cdtTrianglesOverlap2D(const cdtDOMAIN_TRIANGLE& t1, const cdtDOMAIN_TRIANGLE& t2);
