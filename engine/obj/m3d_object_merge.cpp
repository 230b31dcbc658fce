// The geometry merge of two nodes: one node's vertices, faces, parts and
// skin data appended to another's.
#include <algorithm>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Counts the parts table's 16-bit fields can describe.
constexpr int32_t kMaxMergedCount = 0xFFFF;

// Every face index of the node names one of its vertices.
bool FacesInRange(const m3dOBJECT& node)
{
    for (int32_t f = 0; f < node.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = node.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= node.vertexCount)
                return false;
        }
    return true;
}

}   // namespace

// Counts, source streams and face indices are checked before the target's name, properties or
// geometry are changed. A source with no geometry counts as zero vertices and faces, so the merge
// can still succeed, handing over only a name, properties or parts.
bool m3dOBJECT::MergeObject(m3dOBJECT* source)
{
    if (!source || source == this)
        return false;
    const int32_t n1 = source->geom ? source->vertexCount : 0;
    const int32_t f1 = source->geom ? source->faceCount : 0;
    const m3dGEOM_PARTS* sourceParts = source->GetParts();
    const int32_t p1 = sourceParts ? sourceParts->count : 0;
    if (n1 > 0 && !source->GetStream(m3dSTREAM_POSITIONS))
        return false;
    if (!FacesInRange(*source))
        return false;
    const int32_t n0 = geom ? vertexCount : 0;
    const int32_t f0 = geom ? faceCount : 0;
    const int32_t p0 = GetParts() ? GetParts()->count : 0;
    // The limit applies to the sums: 40000 vertices merged with 30000 give 70000, above 65535, and
    // the merge is refused.
    if (n0 + n1 > kMaxMergedCount || f0 + f1 > kMaxMergedCount || p0 + p1 > kMaxMergedCount)
        return false;
    m3dMATR relative;
    if (!GetMatrixFrom(*source, relative))
        return false;
    if (!CanEditGeometry())
        return false;
    // Must be read before MakeGeometryPlain; the test near the end needs the state the geometry
    // had on entry.
    const bool wasView = GetGeometrySource() != nullptr;
    if (!MakeGeometryPlain())
        return false;

    if (!name || !*name)
        SetName(source->name);
    if (properties.Length() == 0)
        properties = source->properties;
    // Only a target that had no vertices of its own takes over the skin flag.
    if (n0 == 0 && source->IsSkinned())
        flags |= m3dOBJ_SKIN;

    if (n1 > 0) {
        std::vector<int32_t> all(static_cast<size_t>(n1));
        for (int32_t i = 0; i < n1; ++i)
            all[size_t(i)] = i;
        if (!AppendVerticesOf(*source, all.data(), n1, relative))
            return false;
    }

    if (f1 > 0) {
        if (!ResizeStream(m3dSTREAM_FACES, f0 + f1))
            return false;
        // Source indices are rebased past the target's old vertices: with n0 = 100, source index 3
        // becomes 103.
        for (int32_t f = 0; f < f1; ++f)
            for (int32_t c = 0; c < 3; ++c)
                SetFaceVertexIndex(f0 + f, c, n0 + source->GetFaceVertexIndex(f, c));
    }

    if (p1 > 0) {
        if (!GetParts())
            NewParts();
        m3dGEOM_PARTS* parts = GetParts();
        parts->Resize(p0 + p1);
        for (int32_t p = 0; p < p1; ++p) {
            m3dGEOM_PART& part = *parts->items[p0 + p];
            if (sourceParts->items[p])
                part.Assign(*sourceParts->items[p]);
            // Part starts shift like the faces: with f0 = 12, a part starting at face 4 now starts
            // at 16. The clamp keeps an oversized start from wrapping in the 16-bit field.
            part.firstFace = uint16_t(std::min(part.firstFace + f0, kMaxMergedCount));
            part.firstVertex = uint16_t(std::min(part.firstVertex + n0, kMaxMergedCount));
        }
    }
    if (!(flags & (m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS)) && !wasView)
        FreeUnnamedSets(false);
    // The box has to cover the appended vertices too.
    if (vertexCount > 0)
        ComputeLocalBox(nullptr);
    return true;
}
