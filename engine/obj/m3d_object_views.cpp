// Geometry views of object nodes: a node made a view of another node's
// vertices or faces, the chain of sources, the borrowers a node lends to,
// face index width conversion, face group alignment.
#include <algorithm>
#include <cstring>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_link_map.h"
#include "engine/os/os_heap.h"

namespace {

// Chains of sources are followed at most this far.
constexpr int32_t kViewChainLimit = 1024;

// Whether face number face starts off a 16-byte boundary.
bool ViewFaceUnaligned(int64_t face, int32_t faceSize) { return (face * faceSize) % 16 != 0; }

}   // namespace

// --- views of a base object ------------------------------------------------------------

void m3dOBJECT::SetGeometrySource(m3dOBJECT* source)
{
    if (!geom)
        return;
    geom->source = source;
    if (source) {
        source->flags |= m3dOBJ_LENDS;
        objLINK_MAP::Get().NoteChange();
    }
}

bool m3dOBJECT::ShareVertexRange(m3dOBJECT* source, int32_t vertexOffset)
{
    if (!geom || !source || source == this || !source->geom || !source->GetDesc() || vertexOffset < 0 ||
        int64_t(vertexOffset) + vertexCount > source->vertexCount)
        return false;
    // A chain of sources that came back here would make the passes that
    // follow it loop.
    if (source->BorrowsFrom(this))
        return false;
    UnshareGeomDesc();
    SetGeometrySource(source);
    geom->vertexOffset = vertexOffset;
    const m3dGEOM_DESC* s = source->GetDesc();
    m3dGEOM_DESC* d = geom->desc;
    const int32_t count = vertexCount;   // freeing positions clears it

    auto point = [&](int32_t kind) {
        FreeStream(kind);
        void* from = source->GetStream(kind);
        if (!from)
            return;
        *StreamSlot(kind) = static_cast<char*>(from) + size_t(vertexOffset) * source->GetStreamElementSize(kind);
        borrowFlags |= GetStreamBorrowBit(kind);
    };
    // The vertex streams take the source's forms; faces, skin streams and
    // parts stay the view's own, and so do the flags that describe them.
    const uint64_t ownFormat = m3dFMT_BYTE_BONES | m3dFMT_BYTE_WEIGHTS | m3dFMT_SECOND_PARTS | m3dFMT_FACES32;
    const uint64_t ownElements = 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x800;   // weights and bone indices
    const uint64_t viewElements = d->elements;
    d->format = (s->format & ~ownFormat) | (d->format & ownFormat);
    point(m3dSTREAM_POSITIONS);
    // A source flagged m3dOBJ_HIDDEN_STATS leaves its views their own frame.
    if (!(source->flags & m3dOBJ_HIDDEN_STATS))
        d->quant = s->quant;
    for (int i = 0; i < 5; ++i)
        d->texRange[i] = s->texRange[i];
    if (s->interleaved) {
        FreeStream(m3dSTREAM_NORMALS);
        for (int i = 0; i < 5; ++i) {
            FreeStream(m3dSTREAM_TEXCOORD0 + i);
            FreeStream(m3dSTREAM_VEC4_SET0 + i);
        }
        for (int j = 0; j < 3; ++j)
            FreeStream(m3dSTREAM_INT_SET0 + j);
        point(m3dSTREAM_INTERLEAVED);
        d->interleavedStride = s->interleavedStride;
        d->layoutFlags = s->layoutFlags;
    } else {
        FreeStream(m3dSTREAM_INTERLEAVED);
        point(m3dSTREAM_NORMALS);
        for (int i = 0; i < 5; ++i) {
            point(m3dSTREAM_TEXCOORD0 + i);
            point(m3dSTREAM_VEC4_SET0 + i);
        }
        for (int j = 0; j < 3; ++j)
            point(m3dSTREAM_INT_SET0 + j);
    }
    d->elements = (s->elements & ~ownElements) | (viewElements & ownElements);
    vertexCount = count;
    return true;
}

bool m3dOBJECT::ShareFaceRange(m3dOBJECT* source, int32_t faceOffset)
{
    if (!geom || !source || source == this || !source->GetStream(m3dSTREAM_FACES) || faceOffset < 0 ||
        int64_t(faceOffset) + faceCount > source->faceCount || source->BorrowsFrom(this))
        return false;
    const int32_t count = faceCount;   // freeing the faces clears it
    FreeFaces();
    SetGeometrySource(source);
    geom->faceOffset = faceOffset;
    // The view reads the source's faces at the source's index width.
    if (source->HasAnyFlag64(m3dFMT_FACES32))
        SetFormatFlags(m3dFMT_FACES32);
    else
        ClearFormatFlags(m3dFMT_FACES32);
    char* from = static_cast<char*>(source->GetStream(m3dSTREAM_FACES));
    SetStream(m3dSTREAM_FACES, from + size_t(faceOffset) * size_t(source->GetFaceSize()));
    borrowFlags |= m3dBORROW_FACES;
    faceCount = count;
    return true;
}

bool m3dOBJECT::BorrowsFrom(const m3dOBJECT* node) const
{
    int32_t depth = 0;
    for (const m3dOBJECT* s = GetGeometrySource(); s && depth < kViewChainLimit; s = s->GetGeometrySource(), ++depth)
        if (s == node)
            return true;
    return false;
}

void m3dOBJECT::CollectBorrowers(dsVECTOR<m3dOBJECT*>& out)
{
    objLINK_MAP::Get().GetBorrowers(this, out, false);
    int32_t kept = 0;
    for (int32_t i = 0; i < out.Count(); ++i)
        if (out[i] != this && out[i]->geom && out[i]->geom->desc && !(out[i]->borrowFlags & m3dBORROW_DESC))
            out[kept++] = out[i];
    out.Truncate(kept);
}

// --- face maintenance ----------------------------------------------------------------------

bool m3dOBJECT::WidenFaceIndices()
{
    if (!geom)
        return false;
    if (HasAnyFlag64(m3dFMT_FACES32))
        return true;
    size_t bytes = 0;
    if (!GetStreamBytes(faceCount, 12, bytes))
        return false;
    const uint16_t* narrow = static_cast<const uint16_t*>(GetStream(m3dSTREAM_FACES));
    if (narrow) {
        uint32_t* wide = static_cast<uint32_t*>(dsMalloc(bytes));
        for (size_t i = 0; i < size_t(faceCount) * 3; ++i)
            wide[i] = narrow[i];
        ReplaceStream(m3dSTREAM_FACES, wide);
    }
    SetFormatFlags(m3dFMT_FACES32);
    return true;
}

bool m3dOBJECT::NarrowFaceIndices()
{
    if (!geom)
        return false;
    if (!HasAnyFlag64(m3dFMT_FACES32))
        return true;
    const uint32_t* wide = static_cast<const uint32_t*>(GetStream(m3dSTREAM_FACES));
    const size_t n = wide ? size_t(faceCount) * 3 : 0;
    // A 16-bit index would name another vertex.
    for (size_t i = 0; i < n; ++i)
        if (wide[i] > 0xFFFF)
            return false;
    if (wide) {
        uint16_t* narrow = static_cast<uint16_t*>(dsMalloc(n ? n * 2 : 1));
        for (size_t i = 0; i < n; ++i)
            narrow[i] = uint16_t(wide[i]);
        ReplaceStream(m3dSTREAM_FACES, narrow);
    }
    ClearFormatFlags(m3dFMT_FACES32);
    return true;
}

bool m3dOBJECT::AlignFaceGroups()
{
    m3dGEOM_PARTS* parts = GetParts();
    if (!parts || parts->count == 0)
        return true;
    const int32_t faceSize = GetFaceSize();
    // Groups in face order, apart and inside the faces, or nothing moves.
    int64_t end = 0;
    int64_t fillers = 0;
    for (int32_t g = 0; g < parts->count; ++g) {
        const m3dGEOM_PART* part = parts->items[g];
        if (!part || part->firstFace < end || int64_t(part->firstFace) + part->faceCount > faceCount)
            return false;
        end = int64_t(part->firstFace) + part->faceCount;
        while (ViewFaceUnaligned(part->firstFace + fillers, faceSize))
            ++fillers;
        // The first face of a group is 16-bit.
        if (part->firstFace + fillers > 0xFFFF)
            return false;
    }
    if (fillers == 0)
        return true;
    size_t bytes = 0;
    const char* old = static_cast<const char*>(GetStream(m3dSTREAM_FACES));
    if (!old || faceCount + fillers > INT32_MAX || !GetStreamBytes(int32_t(faceCount + fillers), faceSize, bytes))
        return false;
    char* faces = static_cast<char*>(dsMalloc(bytes));
    std::memset(faces, 0, bytes);
    UnshareFaceGroups();
    parts = GetParts();
    const size_t fs = size_t(faceSize);
    int64_t written = 0;   // filler faces so far
    int64_t from = 0;      // first old face not copied yet
    for (int32_t g = 0; g < parts->count; ++g) {
        m3dGEOM_PART* part = parts->items[g];
        // Faces between groups move with the group after them.
        std::memcpy(faces + size_t(from + written) * fs, old + size_t(from) * fs, size_t(part->firstFace - from) * fs);
        for (; ViewFaceUnaligned(part->firstFace + written, faceSize); ++written) {
            char* filler = faces + size_t(part->firstFace + written) * fs;
            for (int c = 0; c < 3; ++c) {
                if (faceSize == 12) {
                    const uint32_t v = part->firstVertex;
                    std::memcpy(filler + c * 4, &v, 4);
                } else {
                    std::memcpy(filler + c * 2, &part->firstVertex, 2);
                }
            }
        }
        std::memcpy(faces + size_t(part->firstFace + written) * fs, old + size_t(part->firstFace) * fs,
                    size_t(part->faceCount) * fs);
        from = int64_t(part->firstFace) + part->faceCount;
        part->firstFace = uint16_t(part->firstFace + written);
    }
    std::memcpy(faces + size_t(from + written) * fs, old + size_t(from) * fs, size_t(faceCount - from) * fs);
    const int32_t count = int32_t(faceCount + fillers);
    ReplaceStream(m3dSTREAM_FACES, faces);
    faceCount = count;
    return true;
}
