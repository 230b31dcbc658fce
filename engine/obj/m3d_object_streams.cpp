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

int32_t m3dOBJECT::GetFaceVertexIndex(int32_t face, int32_t corner) const
{
    const void* faces = GetStream(m3dSTREAM_FACES);
    if (!faces || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return -1;
    const size_t at = size_t(face) * 3 + size_t(corner);
    if (HasAnyFlag64(m3dFMT_FACES32))
        return static_cast<const int32_t*>(faces)[at];
    return static_cast<const uint16_t*>(faces)[at];
}

void m3dOBJECT::SetFaceVertexIndex(int32_t face, int32_t corner, int32_t vertex)
{
    if (!GetStream(m3dSTREAM_FACES) || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return;
    UnshareFaces();
    void* faces = GetStream(m3dSTREAM_FACES);
    const size_t at = size_t(face) * 3 + size_t(corner);
    if (HasAnyFlag64(m3dFMT_FACES32))
        static_cast<int32_t*>(faces)[at] = vertex;
    else
        static_cast<uint16_t*>(faces)[at] = uint16_t(vertex);
}

bool m3dOBJECT::GetVertex(int32_t index, m3dV& out) const
{
    const m3dGEOM_DESC* d = GetDesc();
    const void* positions = GetStream(m3dSTREAM_POSITIONS);
    if (!positions || index < 0 || index >= vertexCount)
        return false;
    if (d->format & m3dFMT_QUANT_POSITIONS) {
        const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
        int16_t q[3];
        std::memcpy(q, static_cast<const char*>(positions) + size_t(index) * size_t(size), sizeof q);
        d->quant.UnpackPoint(q, out);
        return true;
    }
    std::memcpy(&out, static_cast<const char*>(positions) + size_t(index) * 12, 12);
    return true;
}

bool m3dOBJECT::SetVertex(int32_t index, const m3dV& v)
{
    if (!GetStream(m3dSTREAM_POSITIONS) || index < 0 || index >= vertexCount)
        return false;
    UnsharePositions();
    char* at = static_cast<char*>(GetStream(m3dSTREAM_POSITIONS));
    const m3dGEOM_DESC* d = GetDesc();
    if (d->format & m3dFMT_QUANT_POSITIONS) {
        const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
        int16_t q[3];
        d->quant.PackPoint(v, q);
        at += size_t(index) * size_t(size);
        std::memcpy(at, q, sizeof q);
        // A fourth component holds the normal (kept) or 32767.
        if (size == 8 && !(d->format & m3dFMT_NORMAL_IN_POSITION)) {
            const int16_t w = 32767;
            std::memcpy(at + 6, &w, 2);
        }
        return true;
    }
    std::memcpy(at + size_t(index) * 12, &v, 12);
    return true;
}

bool m3dOBJECT::GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const
{
    for (int i = 0; i < 3; ++i) {
        if (!GetVertex(GetFaceVertexIndex(face, i), corners[i]))
            return false;
        if (worldSpace)
            GetWorld().TransformPoint(corners[i]);
    }
    normal = m3dV::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    normal.NormalizeOrUp();
    return true;
}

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
