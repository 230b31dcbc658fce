// Geometry operations of the template preparation passes on one node:
// cutting a node into one child per part (SplitByParts), tidying the channel
// sets its materials name (NormalizeChannels) and the order of the levels of
// a level-of-detail system (objLodOrderCompare).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// The per-vertex streams a piece takes from its source, element by element.
// clang-format off
constexpr int32_t kSplitVertexStreams[] = {
    m3dSTREAM_POSITIONS, m3dSTREAM_NORMALS, m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_TEXCOORD0 + 4,
    m3dSTREAM_VEC4_SET0, m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2};
// clang-format on

// Copies element source[map[i]] to destination[i] for every i.
void GatherElements(void* destination, const void* source, const std::vector<int32_t>& map, int32_t size)
{
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < map.size(); ++i)
        std::memcpy(to + i * size_t(size), from + size_t(map[i]) * size_t(size), size_t(size));
}

// A new node holding the faces of one part of source, with the vertices
// they use in order of first use; its single part takes over the part's
// material and covers everything. Null when a face names a vertex outside
// the source.
m3dOBJECT* ExtractPart(const m3dOBJECT& source, const m3dGEOM_PART& part, int32_t number)
{
    const int32_t first = part.firstFace;
    const int32_t count = std::min<int32_t>(part.faceCount, std::max(source.faceCount - first, 0));
    std::vector<int32_t> newIndex(size_t(source.vertexCount), -1);
    std::vector<int32_t> used;   // new vertex i is old vertex used[i]
    for (int32_t f = first; f < first + count; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = source.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= source.vertexCount)
                return nullptr;
            if (newIndex[size_t(v)] < 0) {
                newIndex[size_t(v)] = int32_t(used.size());
                used.push_back(v);
            }
        }

    m3dOBJECT* piece = m3dOBJECT::Create();
    piece->flags = source.flags & ~m3dOBJ_LENDS;
    piece->flags64[0] = source.flags64[0];
    piece->flags64[1] = source.flags64[1];
    piece->hideFlags = source.hideFlags;
    piece->properties = source.properties;
    char name[300];
    std::snprintf(name, sizeof(name), "%s_$p%d", source.GetName(), number);
    piece->SetName(name);
    piece->AllocLocalMatrix();
    if (source.worldMatrix)
        piece->AllocWorldMatrix() = *source.worldMatrix;

    piece->CreateGeometry();
    const m3dGEOM_DESC& from = *source.GetDesc();
    m3dGEOM_DESC& to = *piece->GetDesc();
    // The same forms, so that the elements copy byte for byte.
    to.format = from.format;
    to.quant = from.quant;
    std::memcpy(to.texRange, from.texRange, sizeof(to.texRange));
    to.boneBase = from.boneBase;
    to.boneCount = from.boneCount;
    const int32_t n = int32_t(used.size());
    piece->vertexCount = n;
    for (int32_t kind : kSplitVertexStreams) {
        const void* stream = source.GetStream(kind);
        if (!stream || !piece->ResizeStream(kind, n))
            continue;
        GatherElements(piece->GetStream(kind), stream, used, source.GetStreamElementSize(kind));
    }
    if (from.interleaved && from.interleavedStride &&
        piece->ResizeInterleaved(from.interleavedStride, from.layoutFlags))
        GatherElements(piece->GetStream(m3dSTREAM_INTERLEAVED), from.interleaved, used, from.interleavedStride);
    piece->vertexCount = n;

    piece->ResizeFaces(count);
    for (int32_t f = 0; f < count; ++f)
        for (int32_t c = 0; c < 3; ++c)
            piece->SetFaceVertexIndex(f, c, newIndex[size_t(source.GetFaceVertexIndex(first + f, c))]);
    m3dGEOM_PARTS* parts = piece->NewParts();
    parts->Resize(1);
    m3dGEOM_PART& only = *parts->items[0];
    only.CopyFrom(part);
    only.firstFace = 0;
    only.faceCount = uint16_t(count);
    only.firstVertex = 0;
    only.vertexCount = uint16_t(n);
    piece->ComputeLocalBox(nullptr);
    return piece;
}

}   // namespace

bool m3dOBJECT::SplitByParts()
{
    const m3dGEOM_PARTS* parts = GetParts();
    if (!parts || parts->count < 2 || (flags & m3dOBJ_LENDS) || faceCount <= 0 || vertexCount <= 0)
        return false;
    dsVECTOR<m3dOBJECT*> pieces;
    for (int32_t p = 0; p < parts->count; ++p) {
        m3dOBJECT* piece = parts->items[p] ? ExtractPart(*this, *parts->items[p], p) : nullptr;
        if (!piece) {
            for (m3dOBJECT* made : pieces)
                m3dOBJECT::Destroy(made);
            return false;
        }
        pieces.Push(piece);
    }
    for (m3dOBJECT* piece : pieces)
        LinkToParent(piece, this);
    DestroyGeometry();
    vertexCount = 0;
    faceCount = 0;
    return true;
}

bool m3dOBJECT::NormalizeChannels() { return DropUnusedStreams() && PackStreams(); }

int objLodOrderCompare(const m3dOBJECT* a, const m3dOBJECT* b)
{
    if (a == b)
        return 0;
    if (m3dOBJECT::IsDescendantOf(b, a, false))
        return -1;
    if (m3dOBJECT::IsDescendantOf(a, b, false))
        return 1;
    const int32_t da = a->GetLodDigit();
    const int32_t db = b->GetLodDigit();
    return da < db ? -1 : (da > db ? 1 : 0);
}
