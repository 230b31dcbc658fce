// Geometry editing of one node: appending faces of another node, remapping,
// compacting and un-welding vertices, tidying the vertex sets the materials
// name, point-on-face queries, the open-edge search and geometry hooks.
//
// The operations that grow or rewrite streams first make every buffer the
// node's own and plain (MakeGeometryPlain) and refuse nodes whose buffers
// other nodes borrow: reallocating those would leave the borrowers pointing
// at freed memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_segment.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_heap.h"

namespace {

// Counts the parts table's 16-bit fields and 16-bit faces can describe.
constexpr int32_t kEditMaxCount = 0xFFFF;

// Format flags of the compact stream forms.
constexpr uint64_t kEditCompactForms = m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_PACKED_NORMALS |
                                       m3dFMT_NORMAL_IN_POSITION | (0x1Full * m3dFMT_PACKED_TEXCOORD0) |
                                       (0x1Full * m3dFMT_PACKED_VEC4_SET0);

// Every stream kind a node may borrow.
// clang-format off
constexpr int32_t kEditStreamKinds[] = {
    m3dSTREAM_POSITIONS, m3dSTREAM_FACES, m3dSTREAM_NORMALS, m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_TEXCOORD0 + 4,
    m3dSTREAM_VEC4_SET0, m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2, m3dSTREAM_RAW, m3dSTREAM_INTERLEAVED};
// The per-vertex streams RemapVertices gathers, in its order: 4-byte sets,
// wide sets, texture-coordinate sets, normals, skin data, then positions
// last (resizing them sets the vertex count the others are measured by).
constexpr int32_t kRemapStreamKinds[] = {
    m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2,
    m3dSTREAM_VEC4_SET0, m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_TEXCOORD0 + 4,
    m3dSTREAM_NORMALS, m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES, m3dSTREAM_INTERLEAVED, m3dSTREAM_RAW,
    m3dSTREAM_POSITIONS};
// clang-format on

// One element of the interleaved layout: its stream kind, size in the
// buffer, and the format flag that says its stream is in the compact form.
struct EDIT_LAYOUT_ELEM {
    int32_t kind;
    int32_t size;
    uint64_t packedFormat;
    bool packed;
};

// The elements of an interleaved layout in buffer order (the order
// InterleaveStreams writes them).
std::vector<EDIT_LAYOUT_ELEM> EditLayoutElements(uint64_t layout)
{
    std::vector<EDIT_LAYOUT_ELEM> out;
    if (layout & m3dLAYOUT_NORMAL) {
        const bool packed = (layout & m3dLAYOUT_NORMAL_PACKED) != 0;
        out.push_back({m3dSTREAM_NORMALS, packed ? 4 : 12, m3dFMT_PACKED_NORMALS, packed});
    }
    for (int32_t i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_VEC4_SET0 << i)) {
            const bool packed = (layout & (m3dLAYOUT_VEC4_PACKED0 << i)) != 0;
            out.push_back({m3dSTREAM_VEC4_SET0 + i, packed ? 4 : 16, m3dFMT_PACKED_VEC4_SET0 << i, packed});
        }
    for (int32_t j = 0; j < 3; ++j)
        if (layout & (m3dLAYOUT_INT_SET0 << j))
            out.push_back({m3dSTREAM_INT_SET0 + j, 4, 0, false});
    for (int32_t i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_TEXCOORD0 << i)) {
            const bool packed = (layout & (m3dLAYOUT_TEXCOORD_PACKED0 << i)) != 0;
            out.push_back({m3dSTREAM_TEXCOORD0 + i, packed ? 4 : 8, m3dFMT_PACKED_TEXCOORD0 << i, packed});
        }
    return out;
}

// Whether the node holds an element, in its own stream or in the
// interleaved buffer.
bool EditHasNormals(const m3dOBJECT& node)
{
    m3dV n;
    return node.vertexCount > 0 && node.GetNormal(0, n);
}

bool EditHasTexSet(const m3dOBJECT& node, int32_t set)
{
    m3dV2 uv;
    return node.vertexCount > 0 && node.GetStreamElem(set, 0, uv);
}

bool EditHasWideSet(const m3dOBJECT& node, int32_t set)
{
    float value[4];
    return node.vertexCount > 0 && node.GetVec4(set, 0, value);
}

bool EditHasByteSet(const m3dOBJECT& node, int32_t set)
{
    return node.GetStream(m3dSTREAM_INT_SET0 + set) || node.GetLayoutOffset(m3dLAYOUT_INT_SET0 << set) >= 0;
}

// Every corner of faces first .. first + count - 1 names a vertex of the node.
bool EditFacesInRange(const m3dOBJECT& node, int32_t first, int32_t count)
{
    for (int32_t f = first; f < first + count; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = node.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= node.vertexCount)
                return false;
        }
    return true;
}

// The three corner vertices of a face; false for a face out of range or a
// corner naming no vertex.
bool EditFaceCorners(const m3dOBJECT& node, int32_t face, int32_t out[3])
{
    if (face < 0 || face >= node.faceCount)
        return false;
    for (int32_t c = 0; c < 3; ++c) {
        out[c] = node.GetFaceVertexIndex(face, c);
        if (out[c] < 0 || out[c] >= node.vertexCount)
            return false;
    }
    return true;
}

// The world position of a vertex.
bool EditWorldVertex(const m3dOBJECT& node, int32_t vertex, m3dV& out)
{
    if (!node.GetVertex(vertex, out))
        return false;
    node.GetWorld().TransformPoint(out);
    return true;
}

}   // namespace

objCLEAN_PARAMS& objDefaultCleanParams()
{
    static objCLEAN_PARAMS params;
    return params;
}

// --- preparing a node for writing -------------------------------------------------------

bool m3dOBJECT::CanEditGeometry() const
{
    if (flags & m3dOBJ_LENDS)
        return false;
    const m3dGEOM_DESC* d = GetDesc();
    if (!d)
        return true;
    if (d->format & m3dFMT_NOT_EDITABLE)
        return false;
    return !d->raw || d->rawCount == vertexCount;
}

bool m3dOBJECT::DeinterleaveStreams()
{
    m3dGEOM_DESC* d = GetDesc();
    if (!d || !d->interleaved)
        return true;
    const int32_t stride = d->interleavedStride;
    const int32_t count = vertexCount;
    const uint64_t layout = d->layoutFlags;
    std::vector<EDIT_LAYOUT_ELEM> elements = EditLayoutElements(layout);
    int32_t total = 0;
    for (const EDIT_LAYOUT_ELEM& e : elements)
        total += e.size;
    if (count <= 0 || stride <= 0 || total > stride) {
        // Nothing (or nothing readable) to keep.
        FreeInterleaved();
        return GetDesc()->interleaved == nullptr;
    }
    // The buffer may be borrowed and goes before the streams are made.
    std::vector<uint8_t> copy(size_t(count) * size_t(stride));
    std::memcpy(copy.data(), d->interleaved, copy.size());
    FreeInterleaved();
    int32_t offset = 0;
    for (const EDIT_LAYOUT_ELEM& e : elements) {
        const int32_t at = offset;
        offset += e.size;
        // A stream of its own wins over the buffer (readers look there first).
        if (GetStream(e.kind))
            continue;
        if (e.kind == m3dSTREAM_NORMALS && HasAnyFlag64(m3dFMT_NORMAL_IN_POSITION))
            continue;
        if (e.packedFormat) {
            if (e.packed)
                SetFormatFlags(e.packedFormat);
            else
                ClearFormatFlags(e.packedFormat);
        }
        if (!ResizeStream(e.kind, count))
            return false;
        auto* out = static_cast<uint8_t*>(GetStream(e.kind));
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(out + size_t(i) * size_t(e.size), copy.data() + size_t(i) * size_t(stride) + size_t(at),
                        size_t(e.size));
    }
    return true;
}

bool m3dOBJECT::MakeGeometryPlain()
{
    CreateGeometry();
    UnshareGeomDesc();
    for (int32_t kind : kEditStreamKinds)
        if (!UnshareStream(kind))
            return false;
    if (!UnshareFaceGroups())
        return false;
    // Every buffer is the node's own now: it is no view of another node.
    geom->source = nullptr;
    geom->vertexOffset = 0;
    if (!DeinterleaveStreams())
        return false;
    if (vertexCount <= 0) {
        ClearFormatFlags(kEditCompactForms);
        return true;
    }
    // A compact form of a stream the node does not hold describes nothing
    // (nor does a normal in positions that have no room for it).
    if (!GetStream(m3dSTREAM_POSITIONS))
        ClearFormatFlags(m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_NORMAL_IN_POSITION);
    if (!HasAnyFlag64(m3dFMT_QUANT_POSITIONS) || !HasAnyFlag64(m3dFMT_QUANT_POSITIONS4))
        ClearFormatFlags(m3dFMT_NORMAL_IN_POSITION);
    if (!GetStream(m3dSTREAM_NORMALS))
        ClearFormatFlags(m3dFMT_PACKED_NORMALS);
    for (int32_t k = 0; k < 5; ++k) {
        if (!GetStream(m3dSTREAM_TEXCOORD0 + k))
            ClearFormatFlags(m3dFMT_PACKED_TEXCOORD0 << k);
        if (!GetStream(m3dSTREAM_VEC4_SET0 + k))
            ClearFormatFlags(m3dFMT_PACKED_VEC4_SET0 << k);
    }
    if (HasAnyFlag64(m3dFMT_QUANT_POSITIONS | m3dFMT_NORMAL_IN_POSITION))
        ExpandPositions();
    if (HasAnyFlag64(m3dFMT_PACKED_NORMALS))
        ExpandNormals();
    for (int32_t k = 0; k < 5; ++k) {
        if (HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k))
            ExpandTexCoords(k);
        if (HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << k))
            ExpandWideSet(k);
    }
    return !HasAnyFlag64(kEditCompactForms);
}

bool m3dOBJECT::GetMatrixFrom(const m3dOBJECT& source, m3dMATR& out) const
{
    if (source.IsSkinned()) {
        out.SetIdentity();
        return true;
    }
    m3dMATR inverse;
    if (!GetWorld().Invert(inverse))
        return false;
    m3dMATR::Mul(source.GetWorld(), inverse, out);
    return true;
}

bool m3dOBJECT::AppendVerticesOf(m3dOBJECT& source, const int32_t* list, int32_t count, const m3dMATR& matrix)
{
    if (count <= 0)
        return true;
    const int32_t n0 = vertexCount;
    const int32_t n = n0 + count;
    const bool turn = !source.IsSkinned();
    // Every stream but the positions first, while the vertex count still
    // says how many elements each one holds.
    const bool normals = GetStream(m3dSTREAM_NORMALS) || EditHasNormals(source);
    bool texSets[5], wideSets[5], byteSets[3];
    for (int32_t k = 0; k < 5; ++k) {
        texSets[k] = GetStream(m3dSTREAM_TEXCOORD0 + k) || EditHasTexSet(source, k);
        wideSets[k] = GetStream(m3dSTREAM_VEC4_SET0 + k) || EditHasWideSet(source, k);
    }
    for (int32_t j = 0; j < 3; ++j)
        byteSets[j] = GetStream(m3dSTREAM_INT_SET0 + j) || EditHasByteSet(source, j);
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
    if (const m3dGEOM_DESC* d = GetDesc(); d->raw) {
        // One raw element per vertex (CanEditGeometry): the source's when it
        // has them in the same stride, else zeros.
        const int32_t stride = d->rawStride;
        if (!ResizeStream(m3dSTREAM_RAW, n))
            return false;
        auto* raw = static_cast<uint8_t*>(GetStream(m3dSTREAM_RAW));
        const m3dGEOM_DESC* s = source.GetDesc();
        const bool copyRaw = s && s->raw && s->rawStride == stride && s->rawCount == source.vertexCount;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* to = raw + size_t(n0 + i) * size_t(stride);
            if (copyRaw)
                std::memcpy(to, static_cast<const uint8_t*>(s->raw) + size_t(list[i]) * size_t(stride), size_t(stride));
            else
                std::memset(to, 0, size_t(stride));
        }
    }
    if (IsSkinned() && source.HasSkinData()) {
        if (!AppendSkinVertices(&source, count, list))
            return false;
    } else if ((GetStream(m3dSTREAM_INDICES) || GetStream(m3dSTREAM_WEIGHTS)) && !ResizeSkinStreams(n)) {
        return false;
    }
    if (!ResizeStream(m3dSTREAM_POSITIONS, n))
        return false;

    for (int32_t i = 0; i < count; ++i) {
        const int32_t from = list[i];
        const int32_t to = n0 + i;
        m3dV p = {0, 0, 0};
        source.GetVertex(from, p);
        matrix.TransformPoint(p);
        SetVertex(to, p);
        m3dV normal;
        if (normals && source.GetNormal(from, normal)) {
            if (turn) {
                matrix.RotateVector(normal);
                normal.NormalizeOrUp();
            }
            SetNormal(to, normal);
        }
        for (int32_t k = 0; k < 5; ++k) {
            m3dV2 uv;
            if (texSets[k] && source.GetStreamElem(k, from, uv))
                SetTexCoord(k, to, uv);
            float wide[4];
            if (wideSets[k] && source.GetVec4(k, from, wide)) {
                if (turn) {
                    // A direction and its sign: the direction turns.
                    m3dV direction = {wide[0], wide[1], wide[2]};
                    matrix.RotateVector(direction);
                    direction.NormalizeOrUp();
                    wide[0] = direction.x;
                    wide[1] = direction.y;
                    wide[2] = direction.z;
                }
                SetVec4(k, to, wide);
            }
        }
        for (int32_t j = 0; j < 3; ++j)
            if (byteSets[j] && EditHasByteSet(source, j))
                SetIntSetValue(j, to, source.GetIntSetValue(j, from));
    }
    return true;
}

void m3dOBJECT::FreeUnnamedSets(bool byteSets)
{
    const m3dGEOM_PARTS* parts = GetParts();
    if (!parts || parts->count == 0 || !GetDesc())
        return;
    for (int32_t k = 0; k < 5; ++k) {
        if (GetStream(m3dSTREAM_TEXCOORD0 + k) && !UsesTexSet(k)) {
            FreeTexCoordSet(k);
            ClearFormatFlags(m3dFMT_PACKED_TEXCOORD0 << k);
            GetDesc()->texRange[k] = 0;
        }
        if (GetStream(m3dSTREAM_VEC4_SET0 + k) && !UsesWideSet(k)) {
            FreeVec4Set(k);
            ClearFormatFlags(m3dFMT_PACKED_VEC4_SET0 << k);
        }
    }
    for (int32_t j = 0; byteSets && j < 3; ++j)
        if (GetStream(m3dSTREAM_INT_SET0 + j) && !UsesByteSet(j))
            FreeIntSet(j);
}

// --- appending faces -----------------------------------------------------------------------

bool m3dOBJECT::AppendFaces(m3dOBJECT* source, int32_t firstFace, int32_t count, bool singleBatch)
{
    if (!source || source == this || !source->geom || firstFace < 0 || count < 0 ||
        int64_t(firstFace) + count > source->faceCount)
        return false;
    if (count > 0 && !source->GetStream(m3dSTREAM_POSITIONS))
        return false;
    if (!EditFacesInRange(*source, firstFace, count))
        return false;
    const int32_t n0 = geom ? vertexCount : 0;
    const int32_t f0 = geom ? faceCount : 0;
    const m3dGEOM_PARTS* oldParts = GetParts();
    const int32_t p0 = oldParts ? oldParts->count : 0;
    const bool oneBatch = singleBatch && p0 < 2;
    if (int64_t(n0) + 3 * int64_t(count) > kEditMaxCount || int64_t(f0) + count > kEditMaxCount ||
        (!oneBatch && int64_t(p0) + count > kEditMaxCount))
        return false;
    m3dMATR matrix;
    if (!GetMatrixFrom(*source, matrix))
        return false;
    if (!CanEditGeometry())
        return false;
    if (count == 0)
        return true;
    const bool wasView = GetGeometrySource() != nullptr;
    if (!MakeGeometryPlain())
        return false;

    if (n0 == 0 && source->IsSkinned())
        flags |= m3dOBJ_SKIN;
    if (!name || !*name)
        SetName(source->name);
    if (properties.Length() == 0)
        properties = source->properties;

    // Three new vertices per face: new vertex 3 i + c is corner c of face i.
    std::vector<int32_t> corners(size_t(count) * 3);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 3; ++c)
            corners[size_t(i) * 3 + size_t(c)] = source->GetFaceVertexIndex(firstFace + i, c);
    if (!AppendVerticesOf(*source, corners.data(), count * 3, matrix))
        return false;
    if (!ResizeStream(m3dSTREAM_FACES, f0 + count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 3; ++c)
            SetFaceVertexIndex(f0 + i, c, n0 + 3 * i + c);

    const m3dGEOM_PARTS* sourceParts = source->GetParts();
    auto sourcePartOf = [source, sourceParts](int32_t face) -> const m3dGEOM_PART* {
        const int32_t p = source->PartOfFace(face);
        return sourceParts && p >= 0 && p < sourceParts->count ? sourceParts->items[p] : nullptr;
    };
    if (!GetParts())
        NewParts();
    m3dGEOM_PARTS* parts = GetParts();
    if (oneBatch) {
        if (parts->count == 0) {
            parts->Resize(1);
            if (const m3dGEOM_PART* from = sourcePartOf(firstFace))
                parts->items[0]->Assign(*from);
        }
        m3dGEOM_PART& only = *parts->items[0];
        only.firstFace = 0;
        only.faceCount = uint16_t(f0 + count);
    } else {
        parts->Resize(p0 + count);
        for (int32_t i = 0; i < count; ++i) {
            m3dGEOM_PART& part = *parts->items[p0 + i];
            if (const m3dGEOM_PART* from = sourcePartOf(firstFace + i))
                part.Assign(*from);
            part.firstFace = uint16_t(f0 + i);
            part.faceCount = 1;
        }
        MergeParts(false);
    }
    UpdatePartVertexRanges();
    if (HasSkinData())
        UpdatePartPalettes();

    if (!(flags & (m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS)) && !wasView)
        FreeUnnamedSets(false);
    ComputeLocalBox(nullptr);
    return true;
}

// --- vertex order ------------------------------------------------------------------------

bool m3dOBJECT::RemapVertices(const int32_t* list, int32_t count)
{
    if (!geom || !GetDesc() || count < 0 || (count > 0 && !list) || !CanEditGeometry())
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] < 0 || list[i] >= vertexCount)
            return false;
    if (count == 0) {
        // Every stream emptied: ResizeStream frees it (or drops the borrow).
        for (int32_t kind : kRemapStreamKinds)
            if (GetStream(kind) && !ResizeStream(kind, 0))
                return false;
        vertexCount = 0;
        return true;
    }
    UnshareGeomDesc();
    // Each stream is gathered straight into a new buffer of count elements
    // (every byte written, so nothing is cleared first); the old buffer is
    // freed after, or left to its owner when borrowed.
    for (int32_t kind : kRemapStreamKinds) {
        void** slot = StreamSlot(kind);
        if (!slot || !*slot)
            continue;
        const size_t size = size_t(GetStreamElementSize(kind));
        if (size == 0)
            return false;
        auto* to = static_cast<uint8_t*>(dsMalloc(size_t(count) * size));
        if (!to)
            return false;
        const auto* from = static_cast<const uint8_t*>(*slot);
        switch (size) {   // the common widths copied with a fixed size
        case 4:
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + size_t(i) * 4, from + size_t(list[i]) * 4, 4);
            break;
        case 8:
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + size_t(i) * 8, from + size_t(list[i]) * 8, 8);
            break;
        case 12:
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + size_t(i) * 12, from + size_t(list[i]) * 12, 12);
            break;
        case 16:
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + size_t(i) * 16, from + size_t(list[i]) * 16, 16);
            break;
        default:
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + size_t(i) * size, from + size_t(list[i]) * size, size);
            break;
        }
        const uint64_t bit = GetStreamBorrowBit(kind);
        if (borrowFlags & bit)
            borrowFlags &= ~bit;
        else
            dsFree(*slot);
        *slot = to;
        UpdateElementFlags(kind, true);
        if (kind == m3dSTREAM_RAW)
            geom->desc->rawCount = count;
    }
    vertexCount = count;
    return true;
}

bool m3dOBJECT::CompactVertices(const objCLEAN_PARAMS* params)
{
    if (!geom || faceCount <= 0 || !GetStream(m3dSTREAM_FACES) || (flags & m3dOBJ_HIDDEN_STATS) ||
        HasAnyFlag64(m3dFMT_NOT_EDITABLE))
        return false;
    const objCLEAN_PARAMS& p = params ? *params : objDefaultCleanParams();
    if (!p.compact)
        return true;
    if (!CanEditGeometry() || !EditFacesInRange(*this, 0, faceCount))
        return false;
    // Number the vertices in order of first use.
    std::vector<int32_t> newIndex(size_t(vertexCount), -1);
    std::vector<int32_t> used;   // new vertex i is old vertex used[i]
    used.reserve(size_t(vertexCount));
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = GetFaceVertexIndex(f, c);
            if (newIndex[size_t(v)] < 0) {
                newIndex[size_t(v)] = int32_t(used.size());
                used.push_back(v);
            }
        }
    // The streams follow the new numbers whenever they differ from the old
    // ones, also when every vertex is used (then only the order changes).
    bool identity = int32_t(used.size()) == vertexCount;
    for (size_t i = 0; identity && i < used.size(); ++i)
        identity = used[i] == int32_t(i);
    if (!identity && !RemapVertices(used.data(), int32_t(used.size())))
        return false;
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            SetFaceVertexIndex(f, c, newIndex[size_t(GetFaceVertexIndex(f, c))]);
    UpdatePartVertexRanges();
    return true;
}

bool m3dOBJECT::IsUnwelded() const
{
    if (int64_t(vertexCount) != 3 * int64_t(faceCount))
        return false;
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            if (GetFaceVertexIndex(f, c) != 3 * f + c)
                return false;
    return true;
}

bool m3dOBJECT::UnweldVertices(bool onlyWhenNeeded)
{
    if (!geom || vertexCount <= 0)
        return false;
    if (onlyWhenNeeded && IsUnwelded())
        return true;
    // 16-bit faces cannot name more vertices than that.
    const int64_t needed = 3 * int64_t(faceCount);
    if (needed > (HasAnyFlag64(m3dFMT_FACES32) ? int64_t(INT32_MAX) : int64_t(kEditMaxCount)))
        return false;
    if (!EditFacesInRange(*this, 0, faceCount))
        return false;
    std::vector<int32_t> corners(static_cast<size_t>(needed));
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            corners[size_t(f) * 3 + size_t(c)] = GetFaceVertexIndex(f, c);
    if (!RemapVertices(corners.data(), int32_t(needed)))
        return false;
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            SetFaceVertexIndex(f, c, 3 * f + c);
    UpdatePartVertexRanges();
    return true;
}

// --- stream tidying ------------------------------------------------------------------------

namespace {

// Whether the set tidying may change a node's streams: not a compound skin,
// kind flag 0x400, a node without geometry, a view of another node's
// vertices, non-editable geometry, or a node whose buffers others borrow.
bool EditMayTidySets(const m3dOBJECT& node)
{
    return !(node.flags & (m3dOBJ_SKIN_ALT | m3dOBJ_HIDDEN_STATS | m3dOBJ_LENDS)) && node.GetDesc() &&
           !node.GetGeometrySource() && !node.HasAnyFlag64(m3dFMT_NOT_EDITABLE);
}

}   // namespace

bool m3dOBJECT::DropUnusedStreams()
{
    if (!EditMayTidySets(*this))
        return false;
    const bool interleaved = GetDesc()->interleaved != nullptr;
    if (interleaved && !DeinterleaveStreams())
        return false;
    FreeUnnamedSets(true);
    // Back into one buffer when the node kept its sets there.
    if (interleaved)
        InterleaveStreams();
    return true;
}

bool m3dOBJECT::PackStreams()
{
    if (!EditMayTidySets(*this))
        return false;
    const bool interleaved = GetDesc()->interleaved != nullptr;
    bool moves = false;
    int32_t next = 0;
    for (int32_t j = 0; j < 3; ++j)
        if (UsesByteSet(j)) {
            if (j != next)
                moves = true;
            ++next;
        }
    if (!moves)
        return true;
    if (interleaved && !DeinterleaveStreams())
        return false;
    // Every named set moves down to the next free number; the sets below it
    // are all taken by the named sets already moved.
    next = 0;
    for (int32_t j = 0; j < 3; ++j) {
        if (!UsesByteSet(j))
            continue;
        if (j != next)
            MoveByteSet(j, next);
        ++next;
    }
    if (interleaved)
        InterleaveStreams();
    return true;
}

// --- point-on-face queries -----------------------------------------------------------------

bool m3dOBJECT::FaceBarycentric(int32_t face, const m3dV& point, float& a, float& b) const
{
    int32_t v[3];
    m3dTRI tri;
    if (!EditFaceCorners(*this, face, v))
        return false;
    for (int32_t c = 0; c < 3; ++c)
        if (!EditWorldVertex(*this, v[c], tri.p[c]))
            return false;
    tri.Barycentric(point, a, b);
    return true;
}

bool m3dOBJECT::FacePosition(int32_t face, float a, float b, m3dV& out) const
{
    int32_t v[3];
    m3dV p[3];
    if (!EditFaceCorners(*this, face, v))
        return false;
    for (int32_t c = 0; c < 3; ++c)
        if (!EditWorldVertex(*this, v[c], p[c]))
            return false;
    out = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
    return true;
}

bool m3dOBJECT::FaceTexCoord(int32_t face, int32_t set, float a, float b, m3dV2& out) const
{
    int32_t v[3];
    m3dV2 t[3];
    if (set < 0 || set > 4 || !EditFaceCorners(*this, face, v))
        return false;
    for (int32_t c = 0; c < 3; ++c)
        if (!GetStreamElem(set, v[c], t[c]))
            return false;
    out.u = t[0].u + (t[1].u - t[0].u) * a + (t[2].u - t[0].u) * b;
    out.v = t[0].v + (t[1].v - t[0].v) * a + (t[2].v - t[0].v) * b;
    return true;
}

bool m3dOBJECT::FaceColour(int32_t face, int32_t set, float a, float b, float out[4]) const
{
    int32_t v[3];
    if (set < 0 || set > 2 || !EditHasByteSet(*this, set) || !EditFaceCorners(*this, face, v))
        return false;
    uint32_t colour[3];
    for (int32_t c = 0; c < 3; ++c)
        colour[c] = GetIntSetValue(set, v[c]);
    // Bytes of an ARGB value: red, green, blue, alpha out.
    constexpr int kShifts[4] = {16, 8, 0, 24};
    for (int32_t k = 0; k < 4; ++k) {
        const float c0 = float((colour[0] >> kShifts[k]) & 0xFF);
        const float c1 = float((colour[1] >> kShifts[k]) & 0xFF);
        const float c2 = float((colour[2] >> kShifts[k]) & 0xFF);
        out[k] = std::clamp(c0 + (c1 - c0) * a + (c2 - c0) * b, 0.0f, 255.0f);
    }
    return true;
}

// --- open edges ----------------------------------------------------------------------------

void m3dOBJECT::BuildEdgeTable(m3dEDGE_TABLE& table) const
{
    table.entries.Clear();
    std::unordered_map<uint64_t, int32_t> where;
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t a = GetFaceVertexIndex(f, c);
            const int32_t b = GetFaceVertexIndex(f, (c + 1) % 3);
            if (a < 0 || b < 0)
                continue;
            const uint64_t key = (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
            auto found = where.find(key);
            if (found != where.end()) {
                ++table.entries[found->second].uses;
                continue;
            }
            where.emplace(key, table.entries.Count());
            table.entries.Push({a, b, 1});
        }
}

bool m3dOBJECT::NearestOpenEdge(const m3dEDGE_TABLE& table, const m3dV& point, float maxDistance, bool inPlane,
                                float& distance) const
{
    float best = maxDistance;
    bool found = false;
    for (const m3dEDGE_TABLE::ENTRY& e : table.entries) {
        m3dV a, b;
        if (e.uses != 1 || !EditWorldVertex(*this, e.first, a) || !EditWorldVertex(*this, e.second, b))
            continue;
        float d;
        if (inPlane) {
            float distSq;
            if (best < 0.0f || !m3dSegDistanceSqXZ(point, a, b, best * best, &distSq, nullptr))
                continue;
            d = std::sqrt(distSq);
            if (!(d < best))
                continue;
        } else if (!m3dSegClosestPoint(point, a, b, best, &d, nullptr, nullptr)) {
            continue;
        }
        best = d;
        found = true;
    }
    distance = best;
    return found;
}

bool m3dOBJECT::NearestOpenEdge(const m3dV& point, float maxDistance, bool inPlane, float& distance) const
{
    m3dEDGE_TABLE table;
    BuildEdgeTable(table);
    return NearestOpenEdge(table, point, maxDistance, inPlane, distance);
}

// --- hooks -------------------------------------------------------------------------------------

bool m3dOBJECT_HOOK::ComesBefore(const m3dOBJECT_HOOK* a, const m3dOBJECT_HOOK* b)
{
    return a->GetGroup() == b->GetGroup() && a->m_id > b->m_id;
}

m3dOBJECT_HOOK::~m3dOBJECT_HOOK() { m3dOBJECT_HOOK::Detach(); }

int m3dOBJECT_HOOK::Attach(m3dOBJECT* object)
{
    if (!object || m_object)
        return 0;
    object->CreateGeometry();
    if (!object->geom->hooks)
        object->geom->hooks = new dsVECTOR<m3dOBJECT_HOOK*>();
    dsVECTOR<m3dOBJECT_HOOK*>& hooks = *object->geom->hooks;
    int32_t at = hooks.Count();
    for (int32_t i = 0; i < hooks.Count(); ++i)
        if (ComesBefore(this, hooks[i])) {
            at = i;
            break;
        }
    hooks.Insert(at, this);
    m_object = object;
    if (object->instance)
        object->instance->SetDirty(objDIRTY_MODIFIERS);
    return 1;
}

void m3dOBJECT_HOOK::Detach()
{
    m3dOBJECT* object = m_object;
    if (!object)
        return;
    if (object->geom && object->geom->hooks) {
        dsVECTOR<m3dOBJECT_HOOK*>& hooks = *object->geom->hooks;
        for (int32_t i = 0; i < hooks.Count(); ++i)
            if (hooks[i] == this) {
                hooks.Erase(i);
                break;
            }
    }
    if (object->instance)
        object->instance->SetDirty(objDIRTY_MODIFIERS);
    m_object = nullptr;
}

void m3dOBJECT::RemoveHooks()
{
    if (!geom || !geom->hooks)
        return;
    dsVECTOR<m3dOBJECT_HOOK*>& hooks = *geom->hooks;
    while (!hooks.IsEmpty()) {
        m3dOBJECT_HOOK* hook = hooks.Last();
        hook->Detach();
        // A subclass's Detach may keep the hook listed: it goes all the same.
        if (!hooks.IsEmpty() && hooks.Last() == hook)
            hooks.Pop();
        hook->m_object = nullptr;
        delete hook;
    }
    delete geom->hooks;
    geom->hooks = nullptr;
}

bool m3dOBJECT::UpdateModifiers(uint32_t mask)
{
    // A hook's update may attach or remove hooks: the list is looked up
    // again for every entry.
    for (int32_t i = 0; geom && geom->hooks && i < geom->hooks->Count(); ++i) {
        m3dOBJECT_HOOK* hook = (*geom->hooks)[i];
        if ((hook->GetMask() & mask) && !hook->IsDisabled() && !hook->Update())
            return false;
    }
    return true;
}

void m3dOBJECT::DropHooks()
{
    if (!geom || !geom->hooks)
        return;
    for (m3dOBJECT_HOOK* hook : *geom->hooks) {
        hook->m_object = nullptr;
        delete hook;
    }
    delete geom->hooks;
    geom->hooks = nullptr;
}
