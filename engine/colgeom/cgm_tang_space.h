// Tangent-space builder: smooth per-corner normals and per-corner tangent
// frames of an indexed triangle mesh seen through a few virtual accessors.
//
// Smoothing follows the geometry rather than the input's vertex sharing:
// positions are welded first (corners split for texture seams still smooth
// together), the welded triangles become a winged-edge mesh, and around
// every welded position the triangles split into smoothing groups by angle
// tests between neighbours. Each corner gets the angle-weighted sum of its
// group's face normals (or texture-space tangents).
//
// A subclass supplies the mesh; Compute is called once per purpose
// (normals, then tangents per texture-coordinate set). The weld map and the
// vertex-to-corner map are built once and kept by later calls.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_vector.h"

// Flags of cgmTANG_SPACE::Compute.
constexpr uint32_t cgmTS_WELD = 0x001;            // weld positions within 0.001 (else the weld map is the identity)
constexpr uint32_t cgmTS_NORMALS = 0x002;         // compute corner normals (else copy CornerNormal)
constexpr uint32_t cgmTS_TANGENTS = 0x004;        // compute corner tangent frames
constexpr uint32_t cgmTS_CORNER_MAP = 0x008;      // build the vertex-to-corner map
constexpr uint32_t cgmTS_ASK_SMOOTHING = 0x100;   // ask CanShareSmoothing before joining two triangles

// Triangles around one welded position that take part (the rest keep zero
// sums there).
constexpr int32_t cgmTS_MAX_AROUND = 2000;

// One corner's tangent frame: the tangent and its handedness w (+1 or -1).
struct cgmTS_FRAME {
    float x, y, z, w;
};

class cgmTANG_SPACE {
public:
    cgmTANG_SPACE() = default;
    virtual ~cgmTANG_SPACE() = default;
    cgmTANG_SPACE(const cgmTANG_SPACE&) = delete;
    cgmTANG_SPACE& operator=(const cgmTANG_SPACE&) = delete;

    virtual int32_t VertexCount() const = 0;
    virtual int32_t TriangleCount() const = 0;
    // The positions, three floats per vertex, 12 bytes apart.
    virtual const float* Positions() const = 0;
    virtual int32_t CornerVertex(int32_t triangle, int32_t corner) const = 0;
    // Two floats (u, v), or null without texture coordinates (asked for
    // triangle 0, corner 0 to decide).
    virtual const float* CornerUV(int32_t triangle, int32_t corner) const = 0;
    // Three floats, or null.
    virtual const float* CornerNormal(int32_t /*triangle*/, int32_t /*corner*/) const { return nullptr; }
    virtual bool CanShareSmoothing(int32_t /*triangleA*/, int32_t /*triangleB*/) const { return true; }

    // Builds what the flags ask (angles in degrees). 1 on success; 0 when a
    // corner names a vertex out of range, positions are missing, normals
    // are to be copied and a corner has none, or the winged-edge mesh
    // cannot be built.
    int32_t Compute(uint32_t flags, float angle, float tangentAngle);

    // normalise((p1 - p0) x (p2 - p0)), (0, 1, 0) when degenerate.
    m3dV FaceNormal(int32_t triangle) const;
    // The angle in degrees at the corner between its two edges, at least 0.001.
    float CornerAngle(int32_t triangle, int32_t corner) const;
    // The corner of the triangle whose welded position is weld (0 when none).
    int32_t CornerOf(int32_t triangle, int32_t weld) const;

    // Three per triangle, corner c = 3 x triangle + corner.
    const std::vector<m3dV>& GetCornerNormals() const { return m_cornerNormals; }
    const std::vector<cgmTS_FRAME>& GetCornerFrames() const { return m_cornerFrames; }
    int32_t GetWeldedCount() const { return m_weldedCount; }
    // One per vertex: its welded position (empty until built).
    const std::vector<int32_t>& GetWeldMap() const { return m_weldMap; }
    // One per vertex: the last corner that uses it, -1 for none (empty
    // until built).
    const std::vector<int32_t>& GetVertexToCorner() const { return m_vertexToCorner; }

protected:
    // Forgets both maps (a subclass that changes meshes calls it).
    void ResetMaps();

private:
    m3dV Position(int32_t vertex) const;
    void Weld(uint32_t flags);

    std::vector<m3dV> m_cornerNormals;
    std::vector<cgmTS_FRAME> m_cornerFrames;
    int32_t m_weldedCount = 0;
    std::vector<int32_t> m_weldMap;
    std::vector<int32_t> m_vertexToCorner;
};
