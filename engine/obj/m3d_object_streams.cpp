// Per-vertex stream accessors of m3dOBJECT in plain, compact and
// interleaved form, and views of a base object's vertices.
#include <cstring>

#include "engine/obj/m3d_object.h"

namespace {

// Bytes of one element of the interleaved layout, walked in layout order;
// calls visit(bit, size) for each present element until it answers false.
template <class VISIT>
void WalkLayout(uint64_t layout, VISIT visit)
{
    if (layout & m3dLAYOUT_NORMAL)
        if (!visit(m3dLAYOUT_NORMAL, (layout & m3dLAYOUT_NORMAL_PACKED) ? 4 : 12))
            return;
    for (int i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_VEC4_SET0 << i))
            if (!visit(m3dLAYOUT_VEC4_SET0 << i, (layout & (m3dLAYOUT_VEC4_PACKED0 << i)) ? 4 : 16))
                return;
    for (int j = 0; j < 3; ++j)
        if (layout & (m3dLAYOUT_INT_SET0 << j))
            if (!visit(m3dLAYOUT_INT_SET0 << j, 4))
                return;
    for (int i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_TEXCOORD0 << i))
            if (!visit(m3dLAYOUT_TEXCOORD0 << i, (layout & (m3dLAYOUT_TEXCOORD_PACKED0 << i)) ? 4 : 8))
                return;
}

float TexScale(const m3dGEOM_DESC* d, int32_t set) { return d->texRange[set] ? float(d->texRange[set]) : 1.0f; }

// Where element index of a set lies: in the set's own stream (4 bytes
// packed, plainBytes plain, as streamPacked says) or, without one, in the
// interleaved vertex (packed as the layout's packed bit says); null when
// neither holds it.
const uint8_t* LocateSetElement(const m3dOBJECT& node, const void* stream, bool streamPacked, int32_t plainBytes,
                                uint64_t layoutBit, uint64_t layoutPackedBit, int32_t index, bool& packed)
{
    if (stream) {
        packed = streamPacked;
        return static_cast<const uint8_t*>(stream) + size_t(index) * size_t(packed ? 4 : plainBytes);
    }
    const int32_t offset = node.GetLayoutOffset(layoutBit);
    const uint8_t* vertex = node.GetInterleavedVertex(index);
    if (offset < 0 || !vertex)
        return nullptr;
    packed = (node.GetDesc()->layoutFlags & layoutPackedBit) != 0;
    return vertex + offset;
}

}   // namespace

// --- interleaved layout ----------------------------------------------------------

int32_t m3dOBJECT::GetLayoutOffset(uint64_t presenceBit) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || !(d->layoutFlags & presenceBit))
        return -1;
    int32_t offset = 0;
    int32_t found = -1;
    WalkLayout(d->layoutFlags, [&](uint64_t bit, int32_t size) {
        if (bit == presenceBit) {
            found = offset;
            return false;
        }
        offset += size;
        return true;
    });
    return found;
}

uint8_t* m3dOBJECT::GetInterleavedVertex(int32_t index) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || !d->interleaved || index < 0 || index >= vertexCount)
        return nullptr;
    return static_cast<uint8_t*>(d->interleaved) + size_t(index) * d->interleavedStride;
}

// --- normals -------------------------------------------------------------------------

bool m3dOBJECT::GetNormal(int32_t index, m3dV& out) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || index < 0 || index >= vertexCount)
        return false;
    if (d->format & m3dFMT_NORMAL_IN_POSITION) {
        if (!d->positions || (d->format & (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4)) !=
                                 (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4))
            return false;
        int16_t s;
        std::memcpy(&s, static_cast<const char*>(d->positions) + size_t(index) * 8 + 6, 2);
        m3dUnpackNormalIndex(s, out);
        return true;
    }
    if (d->normals) {
        const char* at = static_cast<const char*>(d->normals);
        if (d->format & m3dFMT_PACKED_NORMALS) {
            uint8_t b[4];
            std::memcpy(b, at + size_t(index) * 4, 4);
            m3dUnpackNormal4B(b, out);
        } else {
            std::memcpy(&out, at + size_t(index) * 12, 12);
        }
        return true;
    }
    const uint8_t* v = GetInterleavedVertex(index);
    if (!v || !(d->layoutFlags & m3dLAYOUT_NORMAL))
        return false;
    if (d->layoutFlags & m3dLAYOUT_NORMAL_PACKED)
        m3dUnpackNormal4B(v, out);
    else
        std::memcpy(&out, v, 12);
    return true;
}

bool m3dOBJECT::SetNormal(int32_t index, const m3dV& normal)
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || index < 0 || index >= vertexCount)
        return false;
    if (d->format & m3dFMT_NORMAL_IN_POSITION) {
        if (!d->positions || (d->format & (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4)) !=
                                 (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4))
            return false;
        UnsharePositions();
        const int16_t s = m3dPackNormalIndex(normal);
        std::memcpy(static_cast<char*>(GetStream(m3dSTREAM_POSITIONS)) + size_t(index) * 8 + 6, &s, 2);
        return true;
    }
    if (!d->normals)
        return false;
    UnshareNormals();
    char* at = static_cast<char*>(GetStream(m3dSTREAM_NORMALS));
    if (GetFormat() & m3dFMT_PACKED_NORMALS) {
        uint8_t b[4];
        m3dPackNormal4B(normal, b);
        std::memcpy(at + size_t(index) * 4, b, 4);
    } else {
        std::memcpy(at + size_t(index) * 12, &normal, 12);
    }
    return true;
}

// --- sets ----------------------------------------------------------------------------

bool m3dOBJECT::GetStreamElem(int32_t set, int32_t index, m3dV2& out) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || set < 0 || set > 4 || index < 0 || index >= vertexCount)
        return false;
    bool packed = false;
    const uint8_t* at =
        LocateSetElement(*this, d->texCoords[set], (d->format & (m3dFMT_PACKED_TEXCOORD0 << set)) != 0, 8,
                         m3dLAYOUT_TEXCOORD0 << set, m3dLAYOUT_TEXCOORD_PACKED0 << set, index, packed);
    if (!at)
        return false;
    if (packed) {
        int16_t q[2];
        std::memcpy(q, at, 4);
        m3dUnpack2DShorts(q, TexScale(d, set), out);
    } else {
        std::memcpy(&out, at, 8);
    }
    return true;
}

bool m3dOBJECT::SetTexCoord(int32_t set, int32_t index, const m3dV2& uv)
{
    if (set < 0 || set > 4 || index < 0 || index >= vertexCount || !GetStream(m3dSTREAM_TEXCOORD0 + set))
        return false;
    UnshareTexCoordSet(set);
    const m3dGEOM_DESC* d = GetDesc();
    uint8_t* base = static_cast<uint8_t*>(d->texCoords[set]);
    if (d->format & (m3dFMT_PACKED_TEXCOORD0 << set)) {
        int16_t q[2];
        m3dPack2DShorts(uv, TexScale(d, set), q);
        std::memcpy(base + size_t(index) * 4, q, 4);
    } else {
        std::memcpy(base + size_t(index) * 8, &uv, 8);
    }
    return true;
}

bool m3dOBJECT::GetVec4(int32_t set, int32_t index, float out[4]) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || set < 0 || set > 4 || index < 0 || index >= vertexCount)
        return false;
    bool packed = false;
    const uint8_t* at = LocateSetElement(*this, d->vec4Sets[set], (d->format & (m3dFMT_PACKED_VEC4_SET0 << set)) != 0,
                                         16, m3dLAYOUT_VEC4_SET0 << set, m3dLAYOUT_VEC4_PACKED0 << set, index, packed);
    if (!at)
        return false;
    if (packed)
        m3dUnpackVector4B(at, out);
    else
        std::memcpy(out, at, 16);
    return true;
}

bool m3dOBJECT::SetVec4(int32_t set, int32_t index, const float value[4])
{
    if (set < 0 || set > 4 || index < 0 || index >= vertexCount || !GetStream(m3dSTREAM_VEC4_SET0 + set))
        return false;
    UnshareVec4Set(set);
    const m3dGEOM_DESC* d = GetDesc();
    uint8_t* base = static_cast<uint8_t*>(d->vec4Sets[set]);
    if (d->format & (m3dFMT_PACKED_VEC4_SET0 << set))
        m3dPackVector4B(value, base + size_t(index) * 4);
    else
        std::memcpy(base + size_t(index) * 16, value, 16);
    return true;
}

uint32_t m3dOBJECT::GetIntSetValue(int32_t set, int32_t index) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || set < 0 || set > 2 || index < 0 || index >= vertexCount)
        return 0;
    uint32_t value = 0;
    if (d->intSets[set]) {
        std::memcpy(&value, static_cast<const uint8_t*>(d->intSets[set]) + size_t(index) * 4, 4);
        return value;
    }
    const int32_t offset = GetLayoutOffset(m3dLAYOUT_INT_SET0 << set);
    const uint8_t* v = GetInterleavedVertex(index);
    if (offset >= 0 && v)
        std::memcpy(&value, v + offset, 4);
    return value;
}

bool m3dOBJECT::SetIntSetValue(int32_t set, int32_t index, uint32_t value)
{
    if (set < 0 || set > 2 || index < 0 || index >= vertexCount || !GetStream(m3dSTREAM_INT_SET0 + set))
        return false;
    UnshareIntSet(set);
    std::memcpy(static_cast<uint8_t*>(GetStream(m3dSTREAM_INT_SET0 + set)) + size_t(index) * 4, &value, 4);
    return true;
}

// --- views of a base object ------------------------------------------------------------

void m3dOBJECT::SetGeometrySource(m3dOBJECT* source)
{
    if (!geom)
        return;
    geom->source = source;
    if (source)
        source->flags |= m3dOBJ_LENDS;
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
