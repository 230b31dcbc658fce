// Texture densities of geometry parts: how many texture units one world
// unit spans along the tangent and the bitangent of each texture set, kept in
// the part's two rows of five floats for the renderer's texel-size choices.
#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Measures how densely texture is laid over a geometry part, in two ways that share WorldOf and
// ReadFace. ComputeDensity fills both rows for five texture sets from the face edges that run
// closest to the tangent and the bitangent. EstimateDensity stores nothing and needs no normals or
// tangents: it solves the texture-to-world map of each usable face for one set. Both take weighted
// means over the part's faces and pass over faces too degenerate to measure. ComputeDensityTree
// applies the first to the objects of a tree.
constexpr float kPi = 3.14159265f;

bool Finite(const m3dV& v) { return m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z); }

// One face of the part: corners in world space with their normals,
// tangents (xyz and a sign w) and texture coordinates.
struct FACE {
    m3dV pos[3];
    m3dV normal[3];
    m3dV tangent[3];
    float sign[3];
    m3dV2 uv[3];
};

// The world placement of the object's vertices.
m3dMATR WorldOf(const m3dOBJECT& object)
{
    // Densities are per world unit, so the object's scale counts: a matrix that doubles the size
    // halves them. With the flag set the positions are taken as they stand.
    m3dMATR m;
    if (object.flags & m3dOBJ_NO_MATRIX)
        m.SetIdentity();
    else
        m = object.GetWorld();
    return m;
}

// False when a corner lacks a value or holds one that is not finite.
bool ReadFace(const m3dOBJECT& object, const m3dMATR& world, int32_t f, int32_t k, bool wantTangents, FACE& out)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t v = object.GetFaceVertexIndex(f, c);
        // The position is tested for finiteness before the transform below overwrites it in place.
        // On a false return the face is only partly filled and must not be used.
        if (!object.GetVertex(v, out.pos[c]) || !object.GetStreamElem(k, v, out.uv[c]) || !Finite(out.pos[c]) ||
            !out.uv[c].IsFinite())
            return false;
        world.TransformPoint(out.pos[c]);
        // Without wantTangents the normals, tangents and signs stay unset, so a part that has no
        // tangents can still be estimated.
        if (!wantTangents)
            continue;
        float t[4];
        if (!object.GetNormal(v, out.normal[c]) || !object.GetVec4(k, v, t) || !Finite(out.normal[c]) ||
            !m3dIsFinite(t[0]) || !m3dIsFinite(t[1]) || !m3dIsFinite(t[2]) || !m3dIsFinite(t[3]))
            return false;
        out.tangent[c] = {t[0], t[1], t[2]};
        out.sign[c] = t[3];
        world.TransformVectors(1, &out.normal[c], 12, &out.normal[c], 12);
        world.TransformVectors(1, &out.tangent[c], 12, &out.tangent[c], 12);
    }
    return true;
}

float Length2D(const m3dV2& a, const m3dV2& b) { return m3dV2::Distance(a, b); }

// Area over the area of the circumcircle: 1 / (pi R^2) * area with R =
// abc / (4 area); 0 for a degenerate triangle.
float Quality(float a, float b, float c, float area)
{
    // This also keeps the division by the area below away from zero. A 3-4-5 triangle has area 6
    // and R = 60 / 24 = 2.5, giving 6 / (pi * 6.25), about 0.31; an equilateral one gives the
    // highest value, about 0.41.
    if (area <= 1e-12f)
        return 0.0f;
    const float r = a * b * c / (4.0f * area);
    return r > 0.0f ? area / (kPi * r * r) : 0.0f;
}

}   // namespace

// Row 0 is the tangent row and row 1 the bitangent row, as ComputeDensity fills them. Any other
// row, or a set outside 0 to 4, changes nothing.
void m3dGEOM_PART::SetDensity(int32_t row, int32_t k, float value)
{
    if (k < 0 || k > 4)
        return;
    if (row == 0)
        rangeMin[k] = value;
    else if (row == 1)
        rangeMax[k] = value;
}

void m3dGEOM_PART::ComputeDensity(const m3dOBJECT& object)
{
    const m3dMATR world = WorldOf(object);
    // The part's range is cut at the object's face count, so a part that reaches past it reads no
    // face that isn't there.
    const int32_t end = std::min(int32_t(firstFace) + int32_t(faceCount), object.faceCount);
    for (int32_t k = 0; k < 5; ++k) {
        // Zero is what remains for a set with no usable face, for instance when the part's
        // vertices lack that texture set.
        rangeMin[k] = rangeMax[k] = 0.0f;
        double sumArea = 0.0, sumT = 0.0, sumB = 0.0;
        for (int32_t f = firstFace; f < end; ++f) {
            FACE face;
            if (!ReadFace(object, world, f, k, true, face))
                continue;
            m3dV edge[3];
            float length[3];
            bool degenerate = false;
            for (int i = 0; i < 3; ++i) {
                edge[i] = face.pos[(i + 1) % 3] - face.pos[i];
                length[i] = edge[i].Length();
                // The edge lengths are divisors further down, for the directions and for the
                // ratios, so one edge of almost no length rules out the whole face.
                degenerate = degenerate || length[i] <= 1e-6f;
            }
            if (degenerate)
                continue;
            // The edges closest in direction to the tangent and to the
            // bitangent, as the last corner that has both sees them.
            int32_t edgeT = -1, edgeB = -1;
            for (int c = 0; c < 3; ++c) {
                const m3dV bitangent = m3dV::Cross(face.normal[c], face.tangent[c]) * face.sign[c];
                float bestT = 0.0f, bestB = 0.0f;
                int32_t atT = -1, atB = -1;
                for (int i = 0; i < 3; ++i) {
                    const m3dV dir = edge[i] * (1.0f / length[i]);
                    const float dt = std::fabs(m3dV::Dot(dir, face.tangent[c]));
                    const float db = std::fabs(m3dV::Dot(dir, bitangent));
                    // The first edge is taken unconditionally and a later one only when strictly
                    // closer, so ties keep the lower edge number. The absolute dot product lets an
                    // edge run either way along the axis.
                    if (atT < 0 || dt > bestT) {
                        bestT = dt;
                        atT = i;
                    }
                    if (atB < 0 || db > bestB) {
                        bestB = db;
                        atB = i;
                    }
                }
                // A corner counts only when both directions found an edge, so a zero tangent
                // leaves the choice of an earlier corner standing.
                if (bestT > 0.0f && bestB > 0.0f) {
                    edgeT = atT;
                    edgeB = atB;
                }
            }
            // Both edge numbers are set together, so testing one is enough.
            if (edgeT < 0)
                continue;
            // Edge i runs from corner i to corner (i + 1) % 3, in texture space as in world space.
            // An edge 4 world units long that spans 2 texture units gives 0.5.
            const float ratioT = Length2D(face.uv[(edgeT + 1) % 3], face.uv[edgeT]) / length[edgeT];
            const float ratioB = Length2D(face.uv[(edgeB + 1) % 3], face.uv[edgeB]) / length[edgeB];
            if (ratioT < 1e-5f || ratioT > 100000.0f || ratioB < 1e-5f || ratioB > 100000.0f)
                continue;
            const double area = 0.5 * double(m3dV::Cross(edge[0], face.pos[2] - face.pos[0]).Length());
            // Weighting by world area keeps the mean independent of how finely a surface is cut:
            // ratio 1 over area 3 and ratio 2 over area 1 give 5 / 4 = 1.25.
            sumArea += area;
            sumT += area * double(ratioT);
            sumB += area * double(ratioB);
        }
        // A part whose usable area is tiny keeps the zeros set above rather than a quotient of two
        // very small sums.
        if (std::fabs(sumArea) > 0.0001) {
            rangeMin[k] = float(sumT / sumArea);
            rangeMax[k] = float(sumB / sumArea);
        }
    }
}

bool m3dGEOM_PART::EstimateDensity(const m3dOBJECT& object, int32_t k, float& alongS, float& alongT) const
{
    // Both results are cleared first, so they are zero whenever this returns false.
    alongS = alongT = 0.0f;
    if (k < 0 || k > 4)
        return false;
    const m3dMATR world = WorldOf(object);
    const int32_t end = std::min(int32_t(firstFace) + int32_t(faceCount), object.faceCount);
    double weights = 0.0, sumS = 0.0, sumT = 0.0;
    for (int32_t f = firstFace; f < end; ++f) {
        FACE face;
        if (!ReadFace(object, world, f, k, false, face))
            continue;
        const m3dV w1 = face.pos[1] - face.pos[0], w2 = face.pos[2] - face.pos[0];
        const float t1u = face.uv[1].u - face.uv[0].u, t1v = face.uv[1].v - face.uv[0].v;
        const float t2u = face.uv[2].u - face.uv[0].u, t2v = face.uv[2].v - face.uv[0].v;
        const float worldArea = 0.5f * m3dV::Cross(w1, w2).Length();
        // Twice the signed area in texture space. Mirrored mapping makes it negative, which the
        // inverse below needs, while the area test uses its absolute value.
        const float det = t1u * t2v - t2u * t1v;
        const float texArea = 0.5f * std::fabs(det);
        if (worldArea <= 1e-12f || texArea <= 1e-12f)
            continue;
        // The affine map from texture to world space: its images of the s
        // and t directions.
        const m3dV imageS = (w1 * t2v - w2 * t1v) * (1.0f / det);
        const m3dV imageT = (w2 * t1u - w1 * t2u) * (1.0f / det);
        const float qw = Quality(w1.Length(), w2.Length(), (face.pos[2] - face.pos[1]).Length(), worldArea);
        const float qt = Quality(Length2D(face.uv[1], face.uv[0]), Length2D(face.uv[2], face.uv[0]),
                                 Length2D(face.uv[2], face.uv[1]), texArea);
        if (qw <= 0.0f || qt <= 0.0f)
            continue;
        // Compares the triangle's shape in both spaces: 1 when the two qualities agree, smaller
        // the more the mapping stretches it. Below 0.05 the face is left out.
        const float s = std::min(qw / qt, qt / qw);
        const float lengthS = imageS.Length(), lengthT = imageT.Length();
        if (s < 0.05f || lengthS <= 0.0f || lengthT <= 0.0f)
            continue;
        // The cube makes distorted faces fade quickly: at s = 0.5 a face keeps an eighth of its
        // area as weight.
        const double weight = double(s) * double(s) * double(s) * double(worldArea);
        weights += weight;
        // An image length is world units per texture unit, so its reciprocal is the density.
        sumS += weight / double(lengthS);
        sumT += weight / double(lengthT);
    }
    if (std::fabs(weights) < 1e-6)
        return false;
    alongS = float(sumS / weights);
    alongT = float(sumT / weights);
    return true;
}

void m3dOBJECT::ComputeDensityTree(m3dOBJECT* node)
{
    Walk(node, [](m3dOBJECT* o) {
        if (o->faceCount <= 0 || o->HasAnyFlag64(m3dFMT_SECOND_PARTS) || !o->GetParts())
            return true;
        o->UnshareFaceGroups();
        // Fetched again after the unshare, so the densities go into the parts the object holds
        // from then on.
        m3dGEOM_PARTS* parts = o->GetParts();
        for (int32_t p = 0; p < parts->count; ++p)
            if (parts->items[p])
                parts->items[p]->ComputeDensity(*o);
        return true;
    });
}

void objFillStrided(dsVECTOR<const uint8_t*>& out, int32_t count, const uint8_t* first, int32_t stride)
{
    out.Clear();
    // A count of zero or less leaves the list empty. With stride 12 and count 3 the entries are
    // first, first + 12 and first + 24; the widened index keeps the product from overflowing 32
    // bits on a 64-bit platform.
    for (int32_t i = 0; i < count; ++i)
        out.Push(first + ptrdiff_t(i) * stride);
}
