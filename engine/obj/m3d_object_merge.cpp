// The geometry merge of two nodes: one node's vertices, faces, parts and
// skin data appended to another's.
#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_stand_in.h"

namespace {

// Counts the parts table's 16-bit fields can describe.
constexpr int32_t kMaxMergedCount = 0xFFFF;
// Format flags of the compact stream forms; the merge writes plain streams.
constexpr uint64_t kCompactForms = m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_PACKED_NORMALS |
                                   m3dFMT_NORMAL_IN_POSITION | (0x1Full * m3dFMT_PACKED_TEXCOORD0) |
                                   (0x1Full * m3dFMT_PACKED_VEC4_SET0);

bool HasTexSet(const m3dOBJECT& node, int32_t set)
{
    m3dV2 uv;
    return node.vertexCount > 0 && node.GetStreamElem(set, 0, uv);
}

bool HasWideSet(const m3dOBJECT& node, int32_t set)
{
    float value[4];
    return node.vertexCount > 0 && node.GetVec4(set, 0, value);
}

bool HasByteSet(const m3dOBJECT& node, int32_t set)
{
    return node.GetStream(m3dSTREAM_INT_SET0 + set) || node.GetLayoutOffset(m3dLAYOUT_INT_SET0 << set) >= 0;
}

bool HasNormals(const m3dOBJECT& node)
{
    m3dV n;
    return node.vertexCount > 0 && node.GetNormal(0, n);
}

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

TVX_STAND_IN("m3dOBJECT::MergeObject",
             "the geometry merge: also writes into compact, interleaved and raw buffers, grows 32-bit faces, and "
             "drops the sets no part uses afterwards");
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
    if (n0 + n1 > kMaxMergedCount || f0 + f1 > kMaxMergedCount || p0 + p1 > kMaxMergedCount)
        return false;
    const bool sourceSkinned = (source->flags & m3dOBJ_SKIN) != 0;
    m3dMATR relative;
    relative.SetIdentity();
    if (!sourceSkinned) {
        m3dMATR inverse;
        if (!GetWorld().Invert(inverse))
            return false;
        m3dMATR::Mul(source->GetWorld(), inverse, relative);
    }
    if (const m3dGEOM_DESC* d = GetDesc(); d && (d->interleaved || d->raw))
        return false;

    CreateGeometry();
    if (n0 > 0)
        ExpandStreams();
    else
        ClearFormatFlags(kCompactForms);
    if (HasAnyFlag64(kCompactForms))
        return false;

    if (!name || !*name)
        SetName(source->name);
    if (properties.Length() == 0)
        properties = source->properties;
    if (n0 == 0 && sourceSkinned)
        flags |= m3dOBJ_SKIN;

    if (n1 > 0) {
        // Every stream but the positions first, while the vertex count still
        // says how many elements each one holds.
        const int32_t n = n0 + n1;
        const bool normals = GetStream(m3dSTREAM_NORMALS) || HasNormals(*source);
        bool texSets[5], wideSets[5], byteSets[3];
        for (int32_t k = 0; k < 5; ++k) {
            texSets[k] = GetStream(m3dSTREAM_TEXCOORD0 + k) || HasTexSet(*source, k);
            wideSets[k] = GetStream(m3dSTREAM_VEC4_SET0 + k) || HasWideSet(*source, k);
        }
        for (int32_t j = 0; j < 3; ++j)
            byteSets[j] = GetStream(m3dSTREAM_INT_SET0 + j) || HasByteSet(*source, j);
        if (normals && !ResizeStream(m3dSTREAM_NORMALS, n))
            return false;
        for (int32_t k = 0; k < 5; ++k) {
            if (texSets[k] && !ResizeStream(m3dSTREAM_TEXCOORD0 + k, n))
                return false;
            if (wideSets[k] && !ResizeStream(m3dSTREAM_VEC4_SET0 + k, n))
                return false;
        }
        for (int32_t j = 0; j < 3; ++j)
            if (byteSets[j] && !ResizeStream(m3dSTREAM_INT_SET0 + j, n))
                return false;
        if ((flags & m3dOBJ_SKIN) && source->HasSkinData()) {
            dsVECTOR<int32_t> all;
            all.Resize(n1);
            for (int32_t i = 0; i < n1; ++i)
                all[i] = i;
            if (!AppendSkinVertices(source, n1, all.Data()))
                return false;
        } else if (GetStream(m3dSTREAM_INDICES) && !ResizeSkinStreams(n)) {
            return false;
        }
        if (!ResizeStream(m3dSTREAM_POSITIONS, n))
            return false;

        for (int32_t i = 0; i < n1; ++i) {
            const int32_t to = n0 + i;
            m3dV p;
            source->GetVertex(i, p);
            relative.TransformPoint(p);
            SetVertex(to, p);
            m3dV normal;
            if (normals && source->GetNormal(i, normal)) {
                if (!sourceSkinned) {
                    relative.RotateVector(normal);
                    normal.NormalizeOrUp();
                }
                SetNormal(to, normal);
            }
            for (int32_t k = 0; k < 5; ++k) {
                m3dV2 uv;
                if (texSets[k] && source->GetStreamElem(k, i, uv))
                    SetTexCoord(k, to, uv);
                float wide[4];
                if (wideSets[k] && source->GetVec4(k, i, wide)) {
                    if (!sourceSkinned) {
                        // A direction and its sign: the direction turns.
                        m3dV direction = {wide[0], wide[1], wide[2]};
                        relative.RotateVector(direction);
                        direction.NormalizeOrUp();
                        wide[0] = direction.x;
                        wide[1] = direction.y;
                        wide[2] = direction.z;
                    }
                    SetVec4(k, to, wide);
                }
            }
            for (int32_t j = 0; j < 3; ++j)
                if (byteSets[j] && HasByteSet(*source, j))
                    SetIntSetValue(j, to, source->GetIntSetValue(j, i));
        }
    }

    if (f1 > 0) {
        if (!ResizeStream(m3dSTREAM_FACES, f0 + f1))
            return false;
        for (int32_t f = 0; f < f1; ++f)
            for (int32_t c = 0; c < 3; ++c)
                SetFaceVertexIndex(f0 + f, c, n0 + source->GetFaceVertexIndex(f, c));
    }

    if (p1 > 0) {
        if (!GetParts())
            NewParts();
        else
            UnshareFaceGroups();
        m3dGEOM_PARTS* parts = GetParts();
        parts->Resize(p0 + p1);
        for (int32_t p = 0; p < p1; ++p) {
            m3dGEOM_PART& part = *parts->items[p0 + p];
            part.CopyFrom(*sourceParts->items[p]);
            part.firstFace = uint16_t(std::min(part.firstFace + f0, kMaxMergedCount));
            part.firstVertex = uint16_t(std::min(part.firstVertex + n0, kMaxMergedCount));
        }
    }
    if (vertexCount > 0)
        ComputeLocalBox(nullptr);
    return true;
}
