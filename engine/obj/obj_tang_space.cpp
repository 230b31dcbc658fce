/*
 * Copies a scene object's vertex data into flat float arrays and hands it out by triangle corner
 * to the builder in the base class. Bind comes first, since it sets the object that everything
 * else reads; SetTexCoordSet may follow repeatedly, replacing the coordinates and refreshing the
 * normals. An empty array stands for absent data.
 */
#include "engine/obj/obj_tang_space.h"

#include "engine/obj/m3d_object.h"

void cgmTANG_SPACE_OBJ::Bind(const m3dOBJECT* object)
{
    // Stored before the count is taken, because VertexCount reads it; a null object counts 0
    // vertices and leaves the arrays empty.
    m_object = object;
    m_set = -1;
    ResetMaps();
    m_positions.clear();
    m_uv.clear();
    const int32_t n = VertexCount();
    m_positions.resize(size_t(n) * 3);
    for (int32_t v = 0; v < n; ++v) {
        m3dV p = {0, 0, 0};
        object->GetVertex(v, p);
        m_positions[size_t(v) * 3] = p.x;
        m_positions[size_t(v) * 3 + 1] = p.y;
        m_positions[size_t(v) * 3 + 2] = p.z;
    }
    ReadNormals();
}

void cgmTANG_SPACE_OBJ::ReadNormals()
{
    m_normals.clear();
    const int32_t n = VertexCount();
    m3dV normal;
    // Vertex 0 answers for the whole object: without a normal there, CornerNormal returns null for
    // every corner.
    if (n <= 0 || !m_object->GetNormal(0, normal))
        return;
    m_normals.resize(size_t(n) * 3);
    for (int32_t v = 0; v < n; ++v) {
        normal = {0, 0, 0};
        m_object->GetNormal(v, normal);
        m_normals[size_t(v) * 3] = normal.x;
        m_normals[size_t(v) * 3 + 1] = normal.y;
        m_normals[size_t(v) * 3 + 2] = normal.z;
    }
}

void cgmTANG_SPACE_OBJ::SetTexCoordSet(int32_t set)
{
    m_set = set;
    m_uv.clear();
    ReadNormals();
    const int32_t n = VertexCount();
    m3dV2 uv;
    if (set < 0 || set > 4 || n <= 0)
        return;
    if (m_object->GetStreamElem(set, 0, uv)) {
        m_uv.resize(size_t(n) * 2);
        for (int32_t v = 0; v < n; ++v) {
            // Cleared each time, so a read that writes nothing yields (0, 0) rather than the
            // previous vertex's pair.
            uv = {0, 0};
            m_object->GetStreamElem(set, v, uv);
            m_uv[size_t(v) * 2] = uv.u;
            m_uv[size_t(v) * 2 + 1] = uv.v;
        }
    }
}

int32_t cgmTANG_SPACE_OBJ::VertexCount() const { return m_object ? m_object->vertexCount : 0; }

int32_t cgmTANG_SPACE_OBJ::TriangleCount() const { return m_object ? m_object->faceCount : 0; }

const float* cgmTANG_SPACE_OBJ::Positions() const { return m_positions.empty() ? nullptr : m_positions.data(); }

int32_t cgmTANG_SPACE_OBJ::CornerVertex(int32_t triangle, int32_t corner) const
{
    return m_object->GetFaceVertexIndex(triangle, corner);
}

int32_t cgmTANG_SPACE_OBJ::VertexOf(int32_t triangle, int32_t corner) const
{
    const int32_t v = CornerVertex(triangle, corner);
    // With 8 vertices, index 7 passes while 8 becomes -1, which keeps the corner accessors inside
    // their arrays.
    return v >= 0 && v < VertexCount() ? v : -1;
}

const float* cgmTANG_SPACE_OBJ::CornerUV(int32_t triangle, int32_t corner) const
{
    const int32_t v = VertexOf(triangle, corner);
    return m_uv.empty() || v < 0 ? nullptr : &m_uv[size_t(v) * 2];
}

const float* cgmTANG_SPACE_OBJ::CornerNormal(int32_t triangle, int32_t corner) const
{
    const int32_t v = VertexOf(triangle, corner);
    return m_normals.empty() || v < 0 ? nullptr : &m_normals[size_t(v) * 3];
}
