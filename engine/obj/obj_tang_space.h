// The tangent-space builder over one scene object's triangles: the
// adapter m3dOBJECT::BuildTangentSpace computes normals and tangent frames
// through. The object's positions, normals and the current texture set are
// read into arrays of floats when bound or selected, so every stored form
// (compact positions, packed normals and coordinates, the interleaved
// buffer) serves alike.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/colgeom/cgm_tang_space.h"

class m3dOBJECT;

class cgmTANG_SPACE_OBJ : public cgmTANG_SPACE {
public:
    // Stores the object (not owned; it must stay unchanged while bound) and
    // reads its positions and normals; the builder's maps start anew.
    void Bind(const m3dOBJECT* object);
    // Selects texture-coordinate set i (-1 none) and reads it and the
    // object's normals again (they may have been made since Bind).
    void SetTexCoordSet(int32_t set);

    int32_t VertexCount() const override;
    int32_t TriangleCount() const override;
    const float* Positions() const override;
    int32_t CornerVertex(int32_t triangle, int32_t corner) const override;
    const float* CornerUV(int32_t triangle, int32_t corner) const override;
    const float* CornerNormal(int32_t triangle, int32_t corner) const override;

private:
    // The vertex of a corner, -1 when it names none.
    int32_t VertexOf(int32_t triangle, int32_t corner) const;
    void ReadNormals();

    const m3dOBJECT* m_object = nullptr;
    int32_t m_set = -1;
    std::vector<float> m_positions, m_normals, m_uv;   // per vertex; empty when absent
};
