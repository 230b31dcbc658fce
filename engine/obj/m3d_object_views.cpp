// Geometry views of object nodes: a node made a view of another node's
// vertices or faces, the chain of sources, the borrowers a node lends to,
// face index width conversion, face group alignment.
#include <algorithm>
#include <cstring>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_link_map.h"
#include "engine/os/os_heap.h"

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
    int32_t depth = 0;
    for (const m3dOBJECT* s = source; s && s->geom && depth < 64; s = s->geom->source, ++depth)
        if (s == this)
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

void m3dOBJECT::CollectBorrowers(dsVECTOR<m3dOBJECT*>& out)
{
    out.Clear();
    if (!(flags & m3dOBJ_LENDS))
        return;
    m3dOBJECT* root = this;
    for (int32_t depth = 0; root->parent && depth < kWalkLimit; ++depth)
        root = root->parent;
    Walk(root, [this, &out](m3dOBJECT* o) {
        if (o != this && o->geom && o->geom->source == this && o->geom->desc && !(o->borrowFlags & m3dBORROW_DESC))
            out.Push(o);
        return true;
    });
}
