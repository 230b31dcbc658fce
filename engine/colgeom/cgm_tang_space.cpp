// Smoothing groups around a welded position are the connected regions of
// its fan under the angle tests: a flood from the first triangle left in
// the fan across the edges that end at the position. The group list grows
// with the group (no fixed size); the fan takes at most cgmTS_MAX_AROUND
// triangles. Face normals, corner angles and the texture-space axes are
// computed once per triangle; each group's weighted sum is formed once and
// added to every member's corner.
#include "engine/colgeom/cgm_tang_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/colgeom/cgm_search.h"
#include "engine/colgeom/cgm_wed.h"

namespace {

// The tests of a smoothing group, beside the flag cgmTS_ASK_SMOOTHING.
constexpr uint32_t kTsNormalTest = 0x40;
constexpr uint32_t kTsFrameTest = 0x80;
// Positions within this distance weld.
constexpr float kTsWeldTolerance = 0.001f;

// The fans around each welded position and the flood that splits them.
class TS_GROUPS {
public:
    // m_slot covers the whole mesh and holds -1 for a triangle outside the current fan.
    // ForEachGroup relies on that state at the start of a fan and restores it at the end, so one
    // object can serve several passes over the same mesh. m_around has its full size from the
    // start because CollectFaces fills it through a raw pointer.
    explicit TS_GROUPS(int32_t triangleCount) : m_slot(size_t(triangleCount), -1), m_around(cgmTS_MAX_AROUND) {}

    // Calls done(group, weld) for every smoothing group around every welded
    // position; join(f, n, weld) is the test between neighbours.
    template <class JOIN, class DONE>
    void ForEachGroup(cgmWED_SYS& mesh, JOIN join, DONE done)
    {
        // The record index w is passed on as the weld number, and CornerOf compares it with
        // m_weldMap, so vertex records and welded positions must share one numbering.
        for (int32_t w = 0; w < mesh.GetVertexRecordCount(); ++w) {
            const cgmWED_VERTEX* vertex = mesh.GetVertex(w);
            const int32_t count = cgmWED_SYS::CollectFaces(vertex, m_around.data(), cgmTS_MAX_AROUND);
            m_taken.assign(size_t(count), 0);
            for (int32_t i = 0; i < count; ++i)
                m_slot[size_t(m_around[size_t(i)]->index)] = i;
            for (int32_t i = 0; i < count; ++i) {
                if (m_taken[size_t(i)])
                    continue;
                m_taken[size_t(i)] = 1;
                m_group.assign(1, m_around[size_t(i)]);
                // The group doubles as the flood's queue: push_back below may reallocate it during
                // the loop, hence the index instead of an iterator and the face pointer copied out
                // first.
                for (size_t g = 0; g < m_group.size(); ++g) {
                    const cgmWED_FACE* f = m_group[g];
                    for (int32_t k = 0; k < f->edgeCount; ++k) {
                        const cgmWED_EDGE* edge = f->edges[k];
                        // The edge opposite the position is skipped; crossing it would not turn
                        // around the position.
                        if (edge->from != vertex && edge->to != vertex)
                            continue;
                        cgmWED_FACE* n = cgmWED_SYS::Neighbour(f, edge);
                        if (!n || n == f)
                            continue;
                        // A negative slot means the neighbour is not among the collected faces. A
                        // neighbour refused by join stays untaken, so it can still enter this
                        // group across another edge, or start a group of its own later.
                        const int32_t s = m_slot[size_t(n->index)];
                        if (s < 0 || m_taken[size_t(s)] || !join(f->index, n->index, w))
                            continue;
                        m_taken[size_t(s)] = 1;
                        m_group.push_back(n);
                    }
                }
                // The callback gets a reference to a buffer that the next group overwrites, so it
                // must use the list before it returns.
                done(m_group, w);
            }
            // Only the entries this fan set are put back, which costs the size of the fan and not
            // that of the mesh.
            for (int32_t i = 0; i < count; ++i)
                m_slot[size_t(m_around[size_t(i)]->index)] = -1;
        }
    }

private:
    std::vector<int32_t> m_slot;   // per triangle: its place in the fan, -1 outside it
    std::vector<cgmWED_FACE*> m_around;
    std::vector<uint8_t> m_taken;
    std::vector<cgmWED_FACE*> m_group;
};

m3dV TsAdd(const m3dV& a, const m3dV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
m3dV TsSub(const m3dV& a, const m3dV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
m3dV TsScale(const m3dV& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

}   // namespace

void cgmTANG_SPACE::ResetMaps()
{
    // Compute takes a map whose size equals the vertex count as already built, so emptying both
    // forces a rebuild. Corner normals and frames are left as they are.
    m_weldMap.clear();
    m_vertexToCorner.clear();
    m_weldedCount = 0;
}

m3dV cgmTANG_SPACE::Position(int32_t vertex) const
{
    m3dV p;
    // Copies the three floats as one block, so m3dV must be exactly three packed floats.
    std::memcpy(&p, Positions() + size_t(vertex) * 3, sizeof p);
    return p;
}

m3dV cgmTANG_SPACE::FaceNormal(int32_t triangle) const
{
    const m3dV p0 = Position(CornerVertex(triangle, 0)), p1 = Position(CornerVertex(triangle, 1)),
               p2 = Position(CornerVertex(triangle, 2));
    m3dV n = m3dV::Cross(TsSub(p1, p0), TsSub(p2, p0));
    return n.NormalizeOrUp();
}

float cgmTANG_SPACE::CornerAngle(int32_t triangle, int32_t corner) const
{
    const m3dV p = Position(CornerVertex(triangle, corner));
    const m3dV a = TsSub(Position(CornerVertex(triangle, (corner + 2) % 3)), p);
    const m3dV b = TsSub(Position(CornerVertex(triangle, (corner + 1) % 3)), p);
    // The angle serves as a weight in Compute; the lower limit keeps a corner with a vanishing
    // angle from dropping out of its group's sum.
    return std::max(m3dV::AngleDeg(a, b), 0.001f);
}

int32_t cgmTANG_SPACE::CornerOf(int32_t triangle, int32_t weld) const
{
    for (int32_t k = 0; k < 3; ++k)
        if (m_weldMap[size_t(CornerVertex(triangle, k))] == weld)
            return k;
    // This result cannot be told from a real match at corner 0, so callers should pass a weld that
    // the triangle touches.
    return 0;
}

void cgmTANG_SPACE::Weld(uint32_t flags)
{
    const int32_t n = VertexCount();
    m_weldMap.resize(size_t(n));
    if (flags & cgmTS_WELD) {
        cgmSEARCH_VLIST search(0, 3);
        search.Build(n, 12, Positions(), nullptr);
        search.SetTolerance(kTsWeldTolerance);
        m_weldedCount = search.Weld(m_weldMap.data());
        search.Clear();
    } else {
        // Without welding each vertex is its own position, so triangles smooth together only where
        // they share vertex indices.
        for (int32_t v = 0; v < n; ++v)
            m_weldMap[size_t(v)] = v;
        m_weldedCount = n;
    }
}

int32_t cgmTANG_SPACE::Compute(uint32_t flags, float angle, float tangentAngle)
{
    const int32_t triangles = TriangleCount(), vertices = VertexCount();
    if (triangles < 0 || vertices < 0 || (vertices > 0 && !Positions()))
        return 0;
    // All corner indices are checked before anything is stored: the code below indexes positions
    // and maps with them unchecked, and a refusal here leaves earlier results untouched.
    for (int32_t t = 0; t < triangles; ++t)
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t v = CornerVertex(t, k);
            if (v < 0 || v >= vertices)
                return 0;
        }
    // Size alone decides whether the map is current. A later call with a different cgmTS_WELD flag
    // keeps the old map, and a subclass that switches to another mesh with the same vertex count
    // must call ResetMaps first.
    if (m_weldMap.size() != size_t(vertices))
        Weld(flags);
    if (m_vertexToCorner.size() != size_t(vertices) && (flags & cgmTS_CORNER_MAP)) {
        m_vertexToCorner.assign(size_t(vertices), -1);
        for (int32_t t = 0; t < triangles; ++t)
            for (int32_t k = 0; k < 3; ++k)
                m_vertexToCorner[size_t(CornerVertex(t, k))] = 3 * t + k;
    }
    // A call that wants only the maps ends here, without building the mesh and with earlier
    // normals and frames kept.
    if (!(flags & (cgmTS_NORMALS | cgmTS_TANGENTS)))
        return 1;

    const size_t corners = size_t(triangles) * 3;
    std::vector<m3dV> faceNormal(static_cast<size_t>(triangles));
    std::vector<float> cornerAngle(corners);
    for (int32_t t = 0; t < triangles; ++t) {
        faceNormal[size_t(t)] = FaceNormal(t);
        for (int32_t k = 0; k < 3; ++k)
            cornerAngle[size_t(t) * 3 + size_t(k)] = CornerAngle(t, k);
    }
    m_cornerNormals.assign(corners, m3dV{0, 0, 0});
    if (!(flags & cgmTS_NORMALS)) {
        for (int32_t t = 0; t < triangles; ++t)
            for (int32_t k = 0; k < 3; ++k) {
                // Copied normals are used as given, without normalising. The tangent projection
                // further down assumes unit length, so the accessor has to supply it.
                const float* n = CornerNormal(t, k);
                if (!n)
                    return 0;
                m_cornerNormals[size_t(t) * 3 + size_t(k)] = {n[0], n[1], n[2]};
            }
    }

    cgmWED_TS mesh;
    if (!mesh.Attach(this)) {
        mesh.Detach();
        return 0;
    }
    TS_GROUPS groups(triangles);
    const bool ask = (flags & cgmTS_ASK_SMOOTHING) != 0;
    // The weighted sum of a group's vectors, added at every member's corner.
    auto accumulate = [&](const std::vector<cgmWED_FACE*>& group, int32_t w, const std::vector<m3dV>& perTriangle,
                          auto& out) {
        // Weighting by corner angle makes the result independent of how a flat face is cut. At a
        // cube corner, a square split through that corner adds 45 + 45 times its normal, the same
        // as an uncut 90 degree corner of another side. The output must start at zero, since the
        // sums are added to it.
        m3dV sum = {0, 0, 0};
        for (const cgmWED_FACE* f : group)
            sum = TsAdd(sum, TsScale(perTriangle[size_t(f->index)],
                                     cornerAngle[size_t(f->index) * 3 + size_t(CornerOf(f->index, w))]));
        for (const cgmWED_FACE* g : group) {
            auto& c = out[size_t(g->index) * 3 + size_t(CornerOf(g->index, w))];
            c.x += sum.x;
            c.y += sum.y;
            c.z += sum.z;
        }
    };

    if (flags & cgmTS_NORMALS) {
        const uint32_t tests = kTsNormalTest | (ask ? cgmTS_ASK_SMOOTHING : 0);
        groups.ForEachGroup(
            mesh,
            [&](int32_t f, int32_t n, int32_t) {
                if ((tests & cgmTS_ASK_SMOOTHING) && !CanShareSmoothing(f, n))
                    return false;
                // The limit applies between neighbours, not across the group: with a limit of 40,
                // three faces that each turn 30 degrees from the last all join, though the outer
                // two differ by 60. An angle equal to the limit still joins.
                return !(m3dV::AngleDeg(faceNormal[size_t(f)], faceNormal[size_t(n)]) > angle);
            },
            [&](const std::vector<cgmWED_FACE*>& group, int32_t w) {
                accumulate(group, w, faceNormal, m_cornerNormals);
            });
        // Normalising waits until all groups have been added. Corners that no group reached are
        // still zero here and take the fallback direction.
        for (m3dV& n : m_cornerNormals)
            n.NormalizeOrUp();
    }

    if (flags & cgmTS_TANGENTS) {
        m_cornerFrames.assign(corners, cgmTS_FRAME{0, 0, 0, 1});
        if (triangles > 0 && !CornerUV(0, 0)) {
            // No texture coordinates: perpendicular to the face normal toward
            // world y (x for a normal along y).
            for (int32_t t = 0; t < triangles; ++t) {
                const m3dV& n = faceNormal[size_t(t)];
                // World y projected along a normal parallel to it would vanish, so x stands in
                // there.
                const m3dV ref = std::fabs(n.x) < 1e-6f && std::fabs(n.z) < 1e-6f ? m3dV{1, 0, 0} : m3dV{0, 1, 0};
                // Removes the part of ref along n. For n = (0.6, 0.8, 0) the dot product is 0.8,
                // which leaves (-0.48, 0.36, 0), or (-0.8, 0.6, 0) once normalised.
                m3dV tangent = TsSub(ref, TsScale(n, m3dV::Dot(ref, n)));
                tangent.NormalizeOrUp();
                for (int32_t k = 0; k < 3; ++k)
                    m_cornerFrames[size_t(t) * 3 + size_t(k)] = {tangent.x, tangent.y, tangent.z, 1.0f};
            }
        } else {
            const size_t triangleSlots = static_cast<size_t>(triangles);
            std::vector<m3dV> axisT(triangleSlots), axisB(triangleSlots), axisN(triangleSlots);
            for (int32_t t = 0; t < triangles; ++t) {
                const m3dV p0 = Position(CornerVertex(t, 0)), p1 = Position(CornerVertex(t, 1)),
                           p2 = Position(CornerVertex(t, 2));
                float uv[3][2] = {};
                for (int32_t k = 0; k < 3; ++k)
                    if (const float* c = CornerUV(t, k)) {
                        uv[k][0] = c[0];
                        uv[k][1] = c[1];
                    }
                const m3dV e1 = TsSub(p1, p0), e2 = TsSub(p2, p0);
                const float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
                const float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
                // Determinant of the system e1 = du1 T + dv1 B, e2 = du2 T + dv2 B, solved below
                // for T and B. With texture corners (0,0), (1,0), (0,1) it is 1, giving T = e1 and
                // B = e2; mirrored to (0,0), (-1,0), (0,1) it is -1, giving T = -e1 and B = e2.
                // Near zero the texture triangle has no usable area and the division is skipped.
                const float d = du1 * dv2 - dv1 * du2;
                m3dV tangent = {0, 0, 0}, binormal = {0, 0, 0};
                if (std::fabs(d) > 1e-6f) {
                    tangent = TsScale(TsSub(TsScale(e1, dv2), TsScale(e2, dv1)), 1.0f / d);
                    binormal = TsScale(TsSub(TsScale(e2, du1), TsScale(e1, du2)), 1.0f / d);
                }
                // If either axis fails, both are replaced, so the pair stays perpendicular.
                if (!tangent.Normalize() || !binormal.Normalize()) {
                    tangent = {1, 0, 0};
                    binormal = {0, 1, 0};
                }
                axisT[size_t(t)] = tangent;
                axisB[size_t(t)] = binormal;
                // Built from the texture axes and not from the geometry, so it points the other
                // way on a mirrored triangle. The group test below can thus separate mirrored from
                // unmirrored neighbours.
                axisN[size_t(t)] = m3dV::Cross(tangent, binormal).NormalizeOrUp();
            }

            std::vector<m3dV> sums(corners, m3dV{0, 0, 0});
            const uint32_t tests = kTsFrameTest | (ask ? cgmTS_ASK_SMOOTHING : 0);
            groups.ForEachGroup(
                mesh,
                [&](int32_t f, int32_t n, int32_t w) {
                    if ((tests & cgmTS_ASK_SMOOTHING) && !CanShareSmoothing(f, n))
                        return false;
                    // This pass compares the corner normals at the position, not the face normals,
                    // so they must be computed or copied before it runs.
                    const m3dV& nf = m_cornerNormals[size_t(f) * 3 + size_t(CornerOf(f, w))];
                    const m3dV& nn = m_cornerNormals[size_t(n) * 3 + size_t(CornerOf(n, w))];
                    return !(m3dV::AngleDeg(nf, nn) > angle ||
                             m3dV::AngleDeg(axisT[size_t(n)], axisT[size_t(f)]) > tangentAngle ||
                             m3dV::AngleDeg(axisB[size_t(n)], axisB[size_t(f)]) > tangentAngle ||
                             m3dV::AngleDeg(axisN[size_t(n)], axisN[size_t(f)]) > tangentAngle);
                },
                [&](const std::vector<cgmWED_FACE*>& group, int32_t w) { accumulate(group, w, axisT, sums); });

            for (size_t c = 0; c < corners; ++c) {
                m3dV t = sums[c];
                // Opposed tangents can cancel, and corners outside the collected fan have no sum;
                // both start from x instead.
                if (t.LengthSq() < 1e-12f)
                    t = {1, 0, 0};
                const m3dV& n = m_cornerNormals[c];
                // Makes the tangent perpendicular to the corner normal, which generally differs
                // from the plane the texture axes were taken in.
                t = TsSub(t, TsScale(n, m3dV::Dot(n, t)));
                t.Normalize();
                const m3dV b = m3dV::Cross(n, t);
                const m3dV& axis = axisB[c / 3];
                float w = 1.0f;
                // Compares the rebuilt binormal with the triangle's own. A negative dot product
                // already means more than 90 degrees, so the angle test only matters for a
                // tangentAngle above 90.
                if (m3dV::Dot(b, axis) < 0.0f && m3dV::AngleDeg(b, axis) > tangentAngle)
                    w = -1.0f;
                m_cornerFrames[c] = {t.x, t.y, t.z, w};
            }
            // The majority of a triangle's handedness wins.
            for (int32_t t = 0; t < triangles; ++t) {
                // A corner flips only if it differs from both others: (1, -1, 1) becomes (1, 1,
                // 1). After one flip all three agree, so working in place cannot cause a second.
                cgmTS_FRAME* f = &m_cornerFrames[size_t(t) * 3];
                for (int32_t k = 0; k < 3; ++k)
                    if (f[k].w != f[(k + 1) % 3].w && f[k].w != f[(k + 2) % 3].w)
                        f[k].w = -f[k].w;
            }
        }
    }
    mesh.Detach();
    return 1;
}
