// Face and vertex normals, winding flips and the tangent-frame preparation
// of scene objects: asset preparation, and normals made on the fly for
// objects that store none.
#include <vector>

#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_tang_space.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// The smoothing angle when the object's property text names none.
constexpr float kNormalsDefaultAngle = 45.0f;

// The three vertices of a face, false when one is missing or out of range.
bool NormalsFaceVertices(const m3dOBJECT& object, int32_t face, int32_t out[3])
{
    // On false, the entries of out up to the bad corner have already been written, so callers must
    // not use them.
    for (int32_t k = 0; k < 3; ++k) {
        out[k] = object.GetFaceVertexIndex(face, k);
        if (out[k] < 0 || out[k] >= object.vertexCount)
            return false;
    }
    return true;
}

// The positions the face normals read: stored, or in world space.
bool NormalsPositions(const m3dOBJECT& object, bool useStored, std::vector<m3dV>& out)
{
    // An object without faces or vertices counts as a failure here, so the face normal getters
    // return false for it.
    if (object.faceCount <= 0 || object.vertexCount <= 0)
        return false;
    out.resize(size_t(object.vertexCount));
    // An object flagged m3dOBJ_NO_MATRIX has its stored positions read even when the caller asked
    // for world space.
    const bool stored = useStored || (object.flags & m3dOBJ_NO_MATRIX);
    for (int32_t v = 0; v < object.vertexCount; ++v)
        if (!(stored ? object.GetVertex(v, out[size_t(v)]) : object.GetVertexWorld(v, out[size_t(v)])))
            return false;
    return true;
}

// Writes the per-corner values of a builder pass to the vertices: each
// vertex the last corner that uses it (zero for an unused one).
template <class VALUE, class WRITE>
void NormalsCornersToVertices(const cgmTANG_SPACE& builder, const std::vector<VALUE>& corners, int32_t vertexCount,
                              WRITE write)
{
    const std::vector<int32_t>& cornerOf = builder.GetVertexToCorner();
    for (int32_t v = 0; v < vertexCount; ++v) {
        // The map may be shorter than the vertex count. Vertices beyond its end are treated as
        // unused, so write still runs exactly once for each vertex.
        const int32_t c = size_t(v) < cornerOf.size() ? cornerOf[size_t(v)] : -1;
        if (c >= 0 && size_t(c) < corners.size())
            write(v, &corners[size_t(c)]);
        else
            write(v, nullptr);
    }
}

}   // namespace

// Makes normals if the object has none, then a tangent frame per vertex for each texture
// coordinate set present. Empty geometry returns true, so a tree walk does not take it for a
// failure.
bool m3dOBJECT::BuildTangentSpace()
{
    if (vertexCount <= 0 || faceCount <= 0)
        return true;
    objPROP_TEXT text(properties);
    uint32_t flags = cgmTS_WELD | cgmTS_CORNER_MAP;
    // This block only adds a flag for the builder; the angle comes from the separate block read
    // below.
    if (text.SelectBlock("shading_discontinuity_hard_texture_border", false))
        flags |= cgmTS_ASK_SMOOTHING;
    float angle = kNormalsDefaultAngle;
    if (text.SelectBlock("shading_discontinuity", false))
        angle = text.GetFloatOr("angle", kNormalsDefaultAngle);

    cgmTANG_SPACE_OBJ builder;
    builder.Bind(this);
    m3dV normal;
    // Vertex 0 stands for the whole stream: if it has a normal, the stored normals are kept and
    // this pass is skipped.
    if (!GetNormal(0, normal)) {
        if (!builder.Compute(flags | cgmTS_NORMALS, angle, angle) || !ResizeNormals(vertexCount))
            return false;
        NormalsCornersToVertices(builder, builder.GetCornerNormals(), vertexCount, [this](int32_t v, const m3dV* n) {
            SetNormal(v, n ? *n : m3dV{0, 0, 0});
        });
    }
    for (int32_t set = 0; set < 5; ++set) {
        m3dV2 uv;
        // Sets may have gaps, so a missing one is skipped rather than ending the loop.
        if (!GetStreamElem(set, 0, uv))
            continue;
        // The set must be selected before Compute, since one builder serves all the sets in turn.
        builder.SetTexCoordSet(set);
        if (!builder.Compute(flags | cgmTS_TANGENTS, angle, angle) || !ResizeVec4Set(set, vertexCount))
            return false;
        NormalsCornersToVertices(builder, builder.GetCornerFrames(), vertexCount,
                                 [this, set](int32_t v, const cgmTS_FRAME* f) {
                                     const float frame[4] = {f ? f->x : 0, f ? f->y : 0, f ? f->z : 0, f ? f->w : 0};
                                     SetVec4(set, v, frame);
                                 });
        // The loop below writes into the parts' layers, so a borrowed table is unshared first.
        // GetParts is then asked again instead of keeping a pointer from before the unsharing.
        if (GetParts() && (borrowFlags & m3dBORROW_PARTS))
            UnshareFaceGroups();
        if (m3dGEOM_PARTS* parts = GetParts())
            for (int32_t p = 0; p < parts->count; ++p) {
                vidMTL_LAYERS& layers = parts->items[p]->layers;
                // Sets are visited in ascending order and a later match overwrites an earlier one:
                // a layer with setA0 = 0 and setA1 = 2 ends with setC0 = 2 when both sets exist.
                for (int32_t l = 0; l < layers.Count(); ++l)
                    if (layers[l].setA0 == set || layers[l].setA1 == set)
                        layers[l].setC0 = set;
            }
    }
    return true;
}

// The callback hands each node's result back to Walk, and the value returned is that of the last
// node visited.
bool m3dOBJECT::BuildTangentSpaceTree(m3dOBJECT* root)
{
    bool ok = true;
    Walk(root, [&ok](m3dOBJECT* o) {
        ok = o->BuildTangentSpace();
        return ok;
    });
    return ok;
}

// Fills out with one normal per face, so out needs room for faceCount entries. A bad face index
// returns false with the earlier entries already written.
bool m3dOBJECT::GetFaceNormals(m3dV* out, bool useStored) const
{
    std::vector<m3dV> p;
    if (!out || !NormalsPositions(*this, useStored, p))
        return false;
    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t v[3];
        if (!NormalsFaceVertices(*this, f, v))
            return false;
        const m3dV& a = p[size_t(v[0])];
        const m3dV& b = p[size_t(v[1])];
        const m3dV& c = p[size_t(v[2])];
        // Using c - b instead of c - a gives the same cross product, because the two differ by b -
        // a, which is parallel to the first edge. A degenerate face yields a zero vector here,
        // leaving the next step no direction to scale.
        out[f] = m3dV::Cross(b - a, c - b);
        out[f].NormalizeOrUp();
    }
    return true;
}

// Unlike GetFaceNormals, the vectors keep their length, which is twice the face's area: a right
// triangle with legs 3 and 4 gives length 12 for an area of 6.
bool m3dOBJECT::GetFaceNormalVectors(m3dV* out, bool useStored) const
{
    std::vector<m3dV> p;
    if (!out || !NormalsPositions(*this, useStored, p))
        return false;
    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t v[3];
        if (!NormalsFaceVertices(*this, f, v))
            return false;
        const m3dV& a = p[size_t(v[0])];
        out[f] = m3dV::Cross(p[size_t(v[1])] - a, p[size_t(v[2])] - a);
    }
    return true;
}

// Adds each face's local normal to its three vertices. With a null out the sums go to
// objScratchPoints storage, so callers must use the returned pointer. Faces with bad indices or no
// normal are skipped, and a vertex that no face reaches stays zero.
m3dV* m3dOBJECT::SumVertexNormals(m3dV* out) const
{
    if (!out)
        out = objScratchPoints::ReserveVector(vertexCount);
    for (int32_t v = 0; v < vertexCount; ++v)
        out[v] = {0, 0, 0};
    for (int32_t f = 0; f < faceCount; ++f) {
        int32_t v[3];
        m3dV n;
        if (!NormalsFaceVertices(*this, f, v) || !GetFaceNormalLocal(f, n))
            continue;
        for (const int32_t i : v) {
            out[i].x += n.x;
            out[i].y += n.y;
            out[i].z += n.z;
        }
    }
    return out;
}

m3dV* m3dOBJECT::GetVertexNormals(m3dV* out) const
{
    // The assignment matters: a null out is replaced by the scratch buffer, which is then
    // normalized in place.
    out = SumVertexNormals(out);
    for (int32_t v = 0; v < vertexCount; ++v)
        out[v].Normalize();
    return out;
}

// Stores the plain sums, whose lengths are generally not 1; EnsureNormals is the unit-length
// counterpart. Objects that already have a normal at vertex 0, or no position there, are left
// alone.
void m3dOBJECT::EnsureNormalSums()
{
    m3dV probe;
    if (vertexCount <= 0 || !GetVertex(0, probe) || GetNormal(0, probe))
        return;
    // The sums are finished in a local buffer before the normal stream is resized, so a failed
    // resize writes no normals.
    std::vector<m3dV> sums(static_cast<size_t>(vertexCount));
    SumVertexNormals(sums.data());
    if (!ResizeNormals(vertexCount))
        return;
    for (int32_t v = 0; v < vertexCount; ++v)
        SetNormal(v, sums[size_t(v)]);
}

void m3dOBJECT::EnsureNormals()
{
    m3dV probe;
    if (vertexCount <= 0 || !GetVertex(0, probe) || GetNormal(0, probe))
        return;
    std::vector<m3dV> normals(static_cast<size_t>(vertexCount));
    GetVertexNormals(normals.data());
    if (!ResizeNormals(vertexCount))
        return;
    for (int32_t v = 0; v < vertexCount; ++v)
        SetNormal(v, normals[size_t(v)]);
}

void m3dOBJECT::EnsureNormalSumsTree(m3dOBJECT* root)
{
    Walk(root, [](m3dOBJECT* o) {
        if (o->geom)
            o->EnsureNormalSums();
        return true;
    });
}

void m3dOBJECT::EnsureNormalsTree(m3dOBJECT* root, bool (*accept)(const m3dOBJECT* node, int32_t arg))
{
    Walk(root, [accept](m3dOBJECT* o) {
        // A null accept takes every node that has geometry. The filter is not called for nodes
        // without it, and its second argument is always 0.
        if (o->geom && (!accept || accept(o, 0)))
            o->EnsureNormals();
        return true;
    });
}

// Swapping corners 1 and 2 turns face (4, 7, 9) into (4, 9, 7), which reverses its cross product;
// a second call restores it. Stored vertex normals are not touched. The faces are unshared before
// the first write.
void m3dOBJECT::FlipWinding()
{
    if (faceCount <= 0 || !GetStream(m3dSTREAM_FACES) || !UnshareFaces())
        return;
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t b = GetFaceVertexIndex(f, 1), c = GetFaceVertexIndex(f, 2);
        SetFaceVertexIndex(f, 1, c);
        SetFaceVertexIndex(f, 2, b);
    }
}

void m3dOBJECT::FlipWindingTree(m3dOBJECT* root)
{
    Walk(root, [](m3dOBJECT* o) {
        if (o->geom)
            o->FlipWinding();
        return true;
    });
}

void m3dOBJECT::RenormalizeNormals()
{
    m3dV n;
    // The test on vertex 0 ends the loop at once for an object without normals.
    for (int32_t v = 0; v < vertexCount && GetNormal(0, n); ++v) {
        if (!GetNormal(v, n))
            continue;
        const float s = n.LengthSq();
        // Written as a negated comparison so that a NaN length is skipped too. The limit is on the
        // squared length, so it corresponds to a length of 1e-6.
        if (!(s >= 1e-12f))
            continue;   // the estimate of 0 is infinite: the normal would turn into NaN
        // For (0, 0, 2), s is 4 and r about 0.5, giving roughly (0, 0, 1); the result is only as
        // close to unit length as the estimate.
        const float r = m3dRsqrtEstimate(s);
        SetNormal(v, {n.x * r, n.y * r, n.z * r});
    }
}

void m3dOBJECT::RenormalizeNormalsTree(m3dOBJECT* root)
{
    Walk(root, [](m3dOBJECT* o) {
        if (o->geom)
            o->RenormalizeNormals();
        return true;
    });
}
