/*
 * Gathers the triangles within a sphere round a hit point and thins them to those a decal should
 * cover. FillProjectionContext runs two steps for the entities' objects and then again for the
 * level's: fxCollectDecalObject appends faces and pieces to one pair of lists, and
 * fxFilterDecalFaces rewrites that pair in place. Both work on the shared context, whose flags,
 * surface direction, type and material the caller sets before the fill. The counters they leave
 * there are what IsPoorFit judges. Pieces point at the loaded objects, so those must outlive the
 * lists.
 */
#include "engine/fx/fx_decal_collect.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/env/mat_database.h"
#include "engine/fx/fx_decal_mtl.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// Limits for dot products of unit vectors: a dot of at least 0.643 means at most 50 degrees
// between them, one of at least 0.087 at most 85 degrees.
constexpr float kCos50 = 0.64278761f;
constexpr float kCos85 = 0.08715574f;
constexpr float kSamePosition = 1e-6f;
// Two unit bitangents with a dot product of 0.6 or more are at most about 53 degrees apart.
constexpr float kBitangentsAgree = 0.6f;

// Hide bits that keep a surface from taking decals (those the strict
// hidden test of the collision queries refuses).
constexpr uint32_t kHiddenBits = 0x041100DFu;
// The instance query: hidden objects refused, the collision groups and
// types of surfaces that show marks.
constexpr uint32_t kInstanceGroups = 0xFFFF9777u;
constexpr uint64_t kInstanceTypes = 0x4000FBFull | uint64_t(192) << 32;

// Raised at the end of a fill and never reset here; a fill that returns early for a bad point or
// size adds nothing.
DecalCollectStats gStats;

// Shared by HasAnimatedSurface and fxDecalAnimatedProperty, so a name added here changes both the
// collection and the public query.
const char* const kAnimatedProperties[] = {
    "anim_frame_base_texture",          "anim_frame_random_base_texture",   "anim_uv_rotate_base_texture",
    "anim_uv_translate_u_base_texture", "anim_uv_translate_v_base_texture", "anim_uv_translate_u_detail",
    "anim_uv_translate_v_detail",       "anim_uv_translate_u_base_layer",   "anim_uv_translate_v_base_layer",
    "anim_object_visibility_random",    "anim_object_transparency_blink",
};

// The instances a decal may lie on: those of entities.
class DECAL_INSTANCE_FILTER : public cdtFILTER {
public:
    DECAL_INSTANCE_FILTER() : cdtFILTER(CDTQ_STRICT_HIDDEN, kInstanceGroups, kInstanceTypes) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return cdtFILTER::AcceptInstance(instance) && instance && instance->GetEntity();
    }
};

// One face of a list with what the filter measures of it.
struct FACE {
    int32_t piece;
    int32_t face;
    m3dV corners[3];
    // Indices into the object's own vertices, so they mean something only between faces of the
    // same object.
    int32_t vertices[3];
    m3dV normal;
    m3dV centre;
    // False for a face that could not be read or whose centre or normal is not finite. Such a face
    // keeps its place in the list but is never linked, used as the seed or kept.
    bool valid;
};

// The squared distance from p to the triangle by the Voronoi regions of
// its corners and edges (no size threshold: level faces under a small mark
// may be a few millimetres wide); false for a triangle of no area.
bool TriangleDistSq(const m3dV& p, const m3dV& a, const m3dV& b, const m3dV& c, float& out)
{
    const m3dV ab = b - a, ac = c - a, ap = p - a;
    // The negated comparison also refuses an area that is NaN.
    if (!(m3dV::Cross(ab, ac).LengthSq() > 0.0f))
        return false;
    m3dV closest;
    const float d1 = m3dV::Dot(ab, ap), d2 = m3dV::Dot(ac, ap);
    const m3dV bp = p - b;
    const float d3 = m3dV::Dot(ab, bp), d4 = m3dV::Dot(ac, bp);
    const m3dV cp = p - c;
    const float d5 = m3dV::Dot(ab, cp), d6 = m3dV::Dot(ac, cp);
    const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    // Corner and edge regions are tried before the inside of the triangle, and each edge division
    // is reached only once the corner tests before it have failed.
    if (d1 <= 0.0f && d2 <= 0.0f)
        closest = a;
    else if (d3 >= 0.0f && d4 <= d3)
        closest = b;
    else if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        closest = a + ab * (d1 / (d1 - d3));
    else if (d6 >= 0.0f && d5 <= d6)
        closest = c;
    else if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        closest = a + ac * (d2 / (d2 - d6));
    else if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        closest = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    else {
        // The sum is the squared length of the cross product tested above, so it is not zero. With
        // a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,0.25,2), va is 0.5 and vb and vc are
        // 0.25; the closest point is (0.25,0.25,0) and the result 4.
        const float denom = 1.0f / (va + vb + vc);
        closest = a + ab * (vb * denom) + ac * (vc * denom);
    }
    out = (p - closest).LengthSq();
    // A squared distance that overflowed or is NaN counts as no answer, and the callers skip the
    // face.
    return std::isfinite(out);
}

// Stops at the first listed block found. The property text is parsed again on each call, and
// ObjectQualifies asks for it only after its cheaper tests.
bool HasAnimatedSurface(const m3dOBJECT& object)
{
    if (object.properties.IsEmpty())
        return false;
    objPROP_TEXT text(object.properties);
    for (const char* name : kAnimatedProperties)
        if (text.SelectBlock(name, false))
            return true;
    return false;
}

// Whether the object's bounds can reach the sphere: the centre taken into
// the object's space against its local box, the radius over the smallest
// axis scale. True for bounds never computed (a zero box), which leave the
// answer to the faces.
bool BoundsTouch(const DecalProjectionContext& context, const m3dOBJECT& object)
{
    m3dBOX local;
    object.GetLocalBox(local);
    if (local.min.LengthSq() == 0.0f && local.max.LengthSq() == 0.0f)
        return true;
    const m3dMATR& world = object.GetWorld();
    m3dMATR inverse;
    // A matrix that cannot be inverted, such as one flattened on an axis, gives no local centre,
    // so the object passes and its faces decide.
    if (!world.Invert(inverse))
        return true;
    m3dV centre = context.centre;
    inverse.TransformPoint(centre);
    // Dividing by the smallest scale gives the largest local radius, so the test errs towards
    // accepting. With axis scales 0.5, 1 and 2 and a radius of 3 the local sphere gets a radius of
    // 6.
    float scale = 3.4e38f;
    for (int axis = 0; axis < 3; ++axis)
        scale = std::min(scale, m3dV{world.m[axis][0], world.m[axis][1], world.m[axis][2]}.Length());
    if (!(scale > 1e-6f))
        return true;
    return local.SphereTest(centre, context.radius / scale, nullptr, nullptr, nullptr) != 0;
}

// The bounds, hide and skin tests apply to level objects and instance objects alike; the animated
// surface test applies to instance objects alone.
bool ObjectQualifies(const DecalProjectionContext& context, const m3dOBJECT& object)
{
    if (object.faceCount <= 0 || !object.GetParts() || object.GetParts()->count == 0)
        return false;
    if (!BoundsTouch(context, object))
        return false;
    if ((object.hideFlags & kHiddenBits) || (object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)))
        return false;
    if (object.instance) {
        // A two-sided object skips the animated surface test when the context is transparent-only;
        // with either condition missing the property text decides.
        const bool twoSided = (object.flags & fxDECAL_TWO_SIDED) != 0;
        if (!((context.flags & fxDECAL_TRANSPARENT_ONLY) && twoSided) && HasAnimatedSurface(object))
            return false;
    }
    return true;
}

bool GroupQualifies(const DecalProjectionContext& context, const m3dOBJECT& object, const m3dGEOM_PART& part,
                    int32_t groupIndex, bool isStatic)
{
    const int32_t base = part.layers.FindIndexByKind(vidMTL_BASE, 0, false);
    if (base < 0)
        return false;
    // A hit without an object counts as a hit on the level.
    const bool hitIsStatic = !context.hitObject || !context.hitObject->instance;
    // With the material filter off, a part still has to match when it is of the other kind than
    // the hit. For a hit on a level wall, wall parts pass at once, while the parts of a crate near
    // it go on to the material tests.
    if (!(context.flags & fxDECAL_FILTER_MATERIAL) && isStatic == hitIsStatic)
        return true;
    // Without a material id the part's declared decal type decides, and the context's null type is
    // accepted for any decal.
    if (context.materialId == -1) {
        dsSTRID declared;
        GetDeclaredDecalType(part.layers, context, declared, groupIndex, object);
        return declared == context.typeId || declared == context.nullId;
    }
    return matDATABASE::GetTextureMaterial(part.layers[base].texture[0]) == context.materialId;
}

bool ReadFace(const DecalPiece& piece, int32_t pieceIndex, int32_t face, FACE& out)
{
    out.piece = pieceIndex;
    out.face = face;
    // The caller stores the face even when this fails, so the outcome is kept in the valid field
    // as well as returned.
    out.valid = piece.object->GetFaceVerts(face, out.corners, out.normal, true);
    for (int k = 0; k < 3; ++k)
        out.vertices[k] = piece.object->GetFaceVertexIndex(face, k);
    out.centre = (out.corners[0] + out.corners[1] + out.corners[2]) * (1.0f / 3.0f);
    out.valid = out.valid && out.centre.IsFinite() && out.normal.IsFinite();
    return out.valid;
}

bool NormalFilterKeeps(const DecalProjectionContext& context, const FACE& face)
{
    m3dV d = context.centre - face.centre;
    // A face centred on the hit point has no direction to it, so the surface direction stands in.
    if (!d.Normalize())
        d = context.surfaceDirection;
    return m3dV::Dot(face.normal, d) >= kCos50 || m3dV::Dot(face.normal, context.surfaceDirection) >= kCos85;
}

// The unit bitangent of the layer's tangent set at a vertex; false without
// tangents there.
bool Bitangent(const m3dOBJECT& object, const vidMTL_LAYERS* layers, int32_t vertex, m3dV& out)
{
    if (!layers)
        return false;
    const int32_t base = layers->FindIndexByKind(vidMTL_BASE, 0, false);
    if (base < 0 || (*layers)[base].setC0 < 0)
        return false;
    float t[4];
    m3dV n;
    if (!object.GetVec4((*layers)[base].setC0, vertex, t) || !object.GetNormal(vertex, n))
        return false;
    // The fourth tangent component holds only a sign here: negative flips the bitangent, as on
    // mirrored mapping.
    out = m3dV::Cross(n, m3dV{t[0], t[1], t[2]}) * (t[3] < 0.0f ? -1.0f : 1.0f);
    return out.Normalize();
}

// How many corners of b continue the surface of a: the same vertex of the
// same object, or the same position with agreeing bitangents (positions
// alone when either side has no tangents).
int32_t MatchingCorners(const std::vector<DecalPiece>& pieces, const FACE& a, const FACE& b)
{
    const DecalPiece& pa = pieces[size_t(a.piece)];
    const DecalPiece& pb = pieces[size_t(b.piece)];
    int32_t matches = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // A shared vertex needs no bitangent test. The check for a negative index keeps two
            // failed index reads from matching each other.
            if (pa.object == pb.object && a.vertices[i] == b.vertices[j] && a.vertices[i] >= 0) {
                ++matches;
                break;
            }
            if (!m3dV::IsNear(a.corners[i], b.corners[j], kSamePosition))
                continue;
            m3dV ta, tb;
            const bool hasA = Bitangent(*pa.object, pa.layers, a.vertices[i], ta);
            const bool hasB = Bitangent(*pb.object, pb.layers, b.vertices[j], tb);
            // Corners in one place whose bitangents disagree, such as a mirrored seam with a dot
            // of -1, do not match, and that is where the discontinuity filter stops. Each corner
            // of a counts at most once, so the result is 0 to 3.
            if (!hasA || !hasB || m3dV::Dot(ta, tb) >= kBitangentsAgree) {
                ++matches;
                break;
            }
        }
    return matches;
}

// One shared position is enough here, whatever the mapping; the flood applies the stricter
// MatchingCorners to pairs this has linked.
bool Touch(const FACE& a, const FACE& b)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m3dV::IsNear(a.corners[i], b.corners[j], kSamePosition))
                return true;
    return false;
}

// Rebuilds the lists from the kept faces, grouped into pieces per object
// and layer list in their order.
void Rebuild(std::vector<DecalPiece>& pieces, std::vector<int32_t>& faces, const std::vector<FACE>& all,
             const std::vector<char>& keep)
{
    std::vector<DecalPiece> newPieces;
    std::vector<int32_t> newFaces;
    newFaces.reserve(faces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        DecalPiece piece = pieces[p];
        // The run starts at the present end of the new list. With pieces holding faces {4,5,6} and
        // {9} and face 5 dropped, the list becomes {4,6,9} and the pieces start at 0 and 2.
        piece.firstFace = int32_t(newFaces.size());
        piece.faceCount = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (size_t(all[i].piece) == p && keep[i]) {
                newFaces.push_back(all[i].face);
                ++piece.faceCount;
            }
        if (piece.faceCount > 0) {
            // Neighbouring pieces of one object and layer list become one run, which keeps the
            // flags of the first.
            if (!newPieces.empty() && newPieces.back().object == piece.object &&
                newPieces.back().layers == piece.layers &&
                newPieces.back().firstFace + newPieces.back().faceCount == piece.firstFace)
                newPieces.back().faceCount += piece.faceCount;
            else
                newPieces.push_back(piece);
        }
    }
    pieces.swap(newPieces);
    faces.swap(newFaces);
}

}   // namespace

const DecalCollectStats& fxGetDecalCollectStats() { return gStats; }

// The comparison is exact and case-sensitive, and a null name is simply not animated.
bool fxDecalAnimatedProperty(const char* name)
{
    if (!name)
        return false;
    for (const char* known : kAnimatedProperties)
        if (std::string_view(known) == name)
            return true;
    return false;
}

// isStatic picks the lists to append to and enters the material rule; whether the instance rules
// apply is read from the object itself.
void fxCollectDecalObject(DecalProjectionContext& context, m3dOBJECT* object, bool isStatic)
{
    if (!object || !ObjectQualifies(context, *object))
        return;
    std::vector<DecalPiece>& pieces = isStatic ? context.staticPieces : context.dynamicPieces;
    std::vector<int32_t>& faces = isStatic ? context.staticFaces : context.dynamicFaces;
    const m3dGEOM_PARTS& parts = *object->GetParts();
    const float radiusSq = context.radius * context.radius;
    for (int32_t g = 0; g < parts.count; ++g) {
        const m3dGEOM_PART* part = parts.items[g];
        if (!part || !GroupQualifies(context, *object, *part, g, isStatic))
            continue;
        int32_t first = part->firstFace, count = part->faceCount;
        // A part that reaches the object's end is cut to it and ends the loop. In an object of 100
        // faces, a part starting at 80 with a count of 25 is cut to 20.
        const bool last = first + count >= object->faceCount;
        if (last)
            count = std::max(object->faceCount - first, 0);
        DecalPiece piece;
        piece.object = object;
        piece.layers = &part->layers;
        // Only this piece appends until it is stored, so its faces form one unbroken run from
        // here.
        piece.firstFace = int32_t(faces.size());
        for (int32_t f = first; f < first + count; ++f) {
            m3dV corners[3], normal;
            if (!object->GetFaceVerts(f, corners, normal, true))
                continue;
            float distSq = 0.0f;
            // Faces without area are skipped, and a face exactly at the radius is taken.
            if (!TriangleDistSq(context.centre, corners[0], corners[1], corners[2], distSq) || distSq > radiusSq)
                continue;
            faces.push_back(f);
            ++piece.faceCount;
        }
        // Both counters rise by the faces that passed the distance test, so faces outside the
        // sphere appear in neither.
        context.facesTested += piece.faceCount;
        context.facesAccepted += piece.faceCount;
        if (piece.faceCount > 0)
            pieces.push_back(piece);
        if (last)
            break;
    }
}

// Flattens the pieces into one array whose index is shared by keep, neighbours and the flood
// marks, chooses a filter, and has Rebuild write the survivors back.
void fxFilterDecalFaces(DecalProjectionContext& context, bool isStatic)
{
    std::vector<DecalPiece>& pieces = isStatic ? context.staticPieces : context.dynamicPieces;
    std::vector<int32_t>& faces = isStatic ? context.staticFaces : context.dynamicFaces;
    std::vector<FACE> all;
    for (size_t p = 0; p < pieces.size(); ++p)
        for (int32_t i = 0; i < pieces[p].faceCount; ++i) {
            FACE face{};
            ReadFace(pieces[p], int32_t(p), faces[size_t(pieces[p].firstFace + i)], face);
            all.push_back(face);
        }
    const int32_t total = int32_t(all.size());
    const bool discontinuity = (context.flags & fxDECAL_FILTER_DISCONTINUITY) != 0;
    const bool byNormal = (context.flags & fxDECAL_FILTER_NORMAL) != 0;
    std::vector<char> keep(all.size(), 0);

    const auto normalFilter = [&] {
        for (size_t i = 0; i < all.size(); ++i)
            keep[i] = all[i].valid && NormalFilterKeeps(context, all[i]);
        Rebuild(pieces, faces, all, keep);
    };

    // The counters are assigned, not added, and all four are equal, so this filter alone never
    // makes IsPoorFit true. With both filters on, the flood below runs instead of this one.
    if (!discontinuity && byNormal) {
        normalFilter();
        context.facesTested = context.facesAccepted = context.facesConnected = context.facesKept = total;
        return;
    }
    // This bounds the pair loop below: 150 faces give 11175 pairs. The zeroed counters also keep
    // IsPoorFit from reporting the result.
    if (total > fxDECAL_FLOOD_LIMIT) {
        if (discontinuity) {
            pieces.clear();
            faces.clear();
        } else {
            normalFilter();
        }
        context.facesTested = context.facesAccepted = context.facesConnected = context.facesKept = 0;
        return;
    }

    // Adjacency by shared corner positions.
    std::vector<std::vector<int32_t>> neighbours(all.size());
    for (int32_t i = 0; i < total; ++i)
        for (int32_t j = i + 1; j < total; ++j) {
            if (!all[size_t(i)].valid || !all[size_t(j)].valid || !Touch(all[size_t(i)], all[size_t(j)]))
                continue;
            // Each side has its own limit, so a link may exist in one direction only when one list
            // is full.
            if (neighbours[size_t(i)].size() < size_t(fxDECAL_MAX_NEIGHBOURS))
                neighbours[size_t(i)].push_back(j);
            if (neighbours[size_t(j)].size() < size_t(fxDECAL_MAX_NEIGHBOURS))
                neighbours[size_t(j)].push_back(i);
        }

    // The seed: the hit face, else the face nearest to the hit point.
    int32_t seed = -1;
    // The hit face is in the list only if its object and part qualified and its own list is the
    // one being filtered.
    for (int32_t i = 0; i < total && seed < 0; ++i)
        if (all[size_t(i)].valid && pieces[size_t(all[size_t(i)].piece)].object == context.hitObject &&
            all[size_t(i)].face == context.hit.face)
            seed = i;
    if (seed < 0) {
        float best = 0.0f;
        for (int32_t i = 0; i < total; ++i) {
            float distSq = 0.0f;
            const FACE& f = all[size_t(i)];
            if (!f.valid || !TriangleDistSq(context.centre, f.corners[0], f.corners[1], f.corners[2], distSq))
                continue;
            // The first measurable face is taken whatever its distance; on a tie the earlier face
            // stays.
            if (seed < 0 || distSq < best) {
                seed = i;
                best = distSq;
            }
        }
    }

    // The first walk ignores the corner test and only counts, to give IsPoorFit the number of
    // faces the decal could have covered.
    int32_t connected = 0;
    if (seed >= 0) {
        // Connected: linked to the seed at all; reached: across the corner
        // test when the discontinuity filter is on.
        std::vector<char> linked(all.size(), 0), reached(all.size(), 0);
        std::vector<int32_t> stack{seed};
        linked[size_t(seed)] = 1;
        while (!stack.empty()) {
            const int32_t current = stack.back();
            stack.pop_back();
            ++connected;
            for (const int32_t next : neighbours[size_t(current)])
                if (!linked[size_t(next)]) {
                    linked[size_t(next)] = 1;
                    stack.push_back(next);
                }
        }
        stack.assign(1, seed);
        reached[size_t(seed)] = 1;
        while (!stack.empty()) {
            const int32_t current = stack.back();
            stack.pop_back();
            for (const int32_t next : neighbours[size_t(current)]) {
                if (reached[size_t(next)])
                    continue;
                // A refused neighbour is not marked, so it may still be reached through another
                // face.
                if (discontinuity && MatchingCorners(pieces, all[size_t(current)], all[size_t(next)]) < 2)
                    continue;
                reached[size_t(next)] = 1;
                stack.push_back(next);
            }
        }
        // Facing is tested after the walk, so a face turned away is dropped but still leads to the
        // faces behind it. Without a seed nothing is kept.
        for (size_t i = 0; i < all.size(); ++i)
            keep[i] = reached[i] && m3dV::Dot(all[i].normal, context.surfaceDirection) >= 0.0f;
    }
    int32_t kept = 0;
    for (const char k : keep)
        kept += k ? 1 : 0;
    Rebuild(pieces, faces, all, keep);
    // Added here, so the dynamic and the static pass of one fill are judged together.
    context.facesConnected += connected;
    context.facesKept += kept;

    // A blended surface (more than two layers with its blend and layer
    // kinds) draws its decals with the normal map.
    if (discontinuity) {
        bool normalMap = false;
        for (const DecalPiece& piece : pieces) {
            const vidMTL_LAYERS& layers = *piece.layers;
            normalMap |= (piece.flags & fxDECAL_PIECE_NORMAL_MAP) ||
                         (layers.Count() > 2 && layers.FindIndexByKind(vidMTL_LM, 0, false) >= 0 &&
                          layers.FindIndexByKind(vidMTL_BASE_LAYER, 0, false) >= 0);
        }
        // One blended piece is enough to mark all pieces of this list.
        if (normalMap)
            for (DecalPiece& piece : pieces)
                piece.flags |= fxDECAL_PIECE_NORMAL_MAP;
    }
}

bool IsPoorFit(const DecalProjectionContext& context)
{
    if (context.facesTested > 0 && context.facesKept == 0)
        return true;
    // Of 10 connected faces, 4 kept give 0.6 and a poor fit; 5 kept give exactly 0.5 and pass.
    return context.facesConnected > 0 && 1.0f - float(context.facesKept) / float(context.facesConnected) > 0.5f;
}

void FillProjectionContext(DecalProjectionContext& context, const cdtRESULT& hit, float size)
{
    // The hit, centre and radius must be in place before any collecting, since the object and part
    // tests read them.
    context.hit = hit;
    context.centre = hit.point;
    context.radius = size;
    context.hitObject = hit.GetObject();
    context.facesTested = context.facesAccepted = context.facesConnected = context.facesKept = 0;
    context.staticPieces.clear();
    context.staticFaces.clear();
    context.dynamicPieces.clear();
    context.dynamicFaces.clear();
    // The lists are emptied before this return, so a refused fill leaves no pieces of the one
    // before.
    if (!context.centre.IsFinite() || !(size > 0.0f) || !std::isfinite(size))
        return;

    if (!(context.flags & fxDECAL_STATIC_ONLY)) {
        DECAL_INSTANCE_FILTER filter;
        objINSTANCE* found[fxDECAL_MAX_INSTANCES];
        // Both ends of the segment are the centre, so the query is a sphere of the decal's size.
        const int32_t count = cdtWORLD::CollectOnSegment(context.centre, context.centre, size, &filter, found,
                                                         fxDECAL_MAX_INSTANCES, false, false);
        for (int32_t i = 0; i < count; ++i) {
            objINSTANCE* instance = found[i];
            if (!instance)
                continue;
            for (int32_t k = 0; k < instance->GetObjectCount(); ++k)
                fxCollectDecalObject(context, instance->GetObject(k), false);
        }
        // The dynamic lists are filtered before level faces are collected, so the flood never
        // links an entity's faces to the level's.
        fxFilterDecalFaces(context, false);
    }
    if (const lvlSTATIC_WORLD* world = lvlGetStaticWorld()) {
        for (int32_t i = 0; i < world->GetObjectCount(); ++i)
            fxCollectDecalObject(context, world->GetObject(i), true);
        fxFilterDecalFaces(context, true);
    }
    gStats.tested += context.facesTested;
    gStats.accepted += context.facesAccepted;
    gStats.connected += context.facesConnected;
    gStats.kept += context.facesKept;
}
