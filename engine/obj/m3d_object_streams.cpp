// Per-vertex stream accessors of m3dOBJECT in plain, compact and
// interleaved form, and views of a base object's vertices.
#include <algorithm>
#include <cstring>

#include "engine/obj/m3d_object.h"

namespace {

// The elements of the interleaved layout in buffer order; calls visit(bit,
// size, unit) for each present element until it answers false. bit names
// the element (its presence bits), size is its bytes and unit the width of
// the values that make it up when they change with the byte order (4 for
// floats and 32-bit values, 2 for 16-bit coordinates, 0 for bytes).
template <class VISIT>
void WalkLayout(uint64_t layout, VISIT visit)
{
    // The normal comes first, so a present normal always sits at offset 0 of the vertex. GetNormal
    // relies on this and reads it from the start of the vertex without asking for an offset;
    // moving it in this order would break that read.
    if (layout & m3dLAYOUT_NORMAL) {
        const bool packed = (layout & m3dLAYOUT_NORMAL_PACKED) != 0;
        if (!visit(m3dLAYOUT_NORMAL, packed ? 4 : 12, packed ? 0 : 4))
            return;
    }
    for (int i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_VEC4_SET0 << i)) {
            const bool packed = (layout & (m3dLAYOUT_VEC4_PACKED0 << i)) != 0;
            if (!visit(m3dLAYOUT_VEC4_SET0 << i, packed ? 4 : 16, packed ? 0 : 4))
                return;
        }
    for (int j = 0; j < 3; ++j)
        if (layout & (m3dLAYOUT_INT_SET0 << j))
            if (!visit(m3dLAYOUT_INT_SET0 << j, 4, 4))
                return;
    for (int i = 0; i < 5; ++i)
        if (layout & (m3dLAYOUT_TEXCOORD0 << i)) {
            // The wide bit wins over the packed bit here: 16 bytes when wide, 4 when packed, 8
            // when neither is set. Only the packed form is made of 16-bit values, so it alone gets
            // unit 2.
            const bool wide = (layout & (m3dLAYOUT_TEXCOORD_WIDE0 << i)) != 0;
            const bool packed = !wide && (layout & (m3dLAYOUT_TEXCOORD_PACKED0 << i));
            if (!visit(m3dLAYOUT_TEXCOORD0 << i, wide ? 16 : packed ? 4 : 8, packed ? 2 : 4))
                return;
        }
    // When several weight bits are set, the highest count wins. The number is the element's size
    // in bytes when packed and a quarter of it when plain: three weights take 3 bytes or 12.
    const int32_t weights = (layout & m3dLAYOUT_WEIGHTS4)   ? 4
                            : (layout & m3dLAYOUT_WEIGHTS3) ? 3
                            : (layout & m3dLAYOUT_WEIGHTS2) ? 2
                            : (layout & m3dLAYOUT_WEIGHTS1) ? 1
                                                            : 0;
    if (weights) {
        const bool packed = (layout & m3dLAYOUT_WEIGHTS_PACKED) != 0;
        // The visitor gets every weight bit that is set rather than one of them, so
        // GetLayoutOffset finds this element from any weight bit the layout carries.
        if (!visit(layout & m3dLAYOUT_WEIGHTS_ANY, packed ? weights : 4 * weights, packed ? 0 : 4))
            return;
    }
    // One index byte goes with each weight, and a layout without weights still has one byte. With
    // a packed normal (4), one packed coordinate pair (4) and three packed weights (3), the
    // indices start at byte 11 and take 3 bytes. This is the last element, so the visitor's answer
    // no longer matters.
    if (layout & m3dLAYOUT_BONE_INDICES)
        visit(m3dLAYOUT_BONE_INDICES, weights ? weights : 1, 0);
}

// A stored range of 0 counts as 1. Packing and unpacking both take their scale from here, so a
// value written by SetTexCoord is read back with the scale it was stored with.
float TexScale(const m3dGEOM_DESC* d, int32_t set) { return d->texRange[set] ? float(d->texRange[set]) : 1.0f; }

// Where element index of a set lies: in the set's own stream (4 bytes
// packed, plainBytes plain, as streamPacked says) or, without one, in the
// interleaved vertex (packed as the layout's packed bit says); null when
// neither holds it.
const uint8_t* LocateSetElement(const m3dOBJECT& node, const void* stream, bool streamPacked, int32_t plainBytes,
                                uint64_t layoutBit, uint64_t layoutPackedBit, int32_t index, bool& packed)
{
    // The set's own stream takes precedence even if the layout also has the element. index is not
    // checked on this path, so callers must have tested it against vertexCount first.
    if (stream) {
        packed = streamPacked;
        return static_cast<const uint8_t*>(stream) + size_t(index) * size_t(packed ? 4 : plainBytes);
    }
    // Both answers are needed: the offset is negative when the layout lacks the element, and the
    // vertex is null when there is no interleaved buffer or the index is out of range. packed is
    // left as it was when null is returned.
    const int32_t offset = node.GetLayoutOffset(layoutBit);
    const uint8_t* vertex = node.GetInterleavedVertex(index);
    if (offset < 0 || !vertex)
        return nullptr;
    packed = (node.GetDesc()->layoutFlags & layoutPackedBit) != 0;
    return vertex + offset;
}

}   // namespace

// Answers -1 for a missing face list or a face or corner out of range. GetVertex and GetStreamElem
// refuse negative indices, so callers can pass the result straight on. The stored index itself is
// not compared with vertexCount here.
int32_t m3dOBJECT::GetFaceVertexIndex(int32_t face, int32_t corner) const
{
    const void* faces = GetStream(m3dSTREAM_FACES);
    if (!faces || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return -1;
    // Each face takes three consecutive entries, so corner 1 of face 2 is entry 7.
    const size_t at = size_t(face) * 3 + size_t(corner);
    if (HasAnyFlag64(m3dFMT_FACES32))
        return static_cast<const int32_t*>(faces)[at];
    return static_cast<const uint16_t*>(faces)[at];
}

void m3dOBJECT::SetFaceVertexIndex(int32_t face, int32_t corner, int32_t vertex)
{
    if (!GetStream(m3dSTREAM_FACES) || face < 0 || face >= faceCount || corner < 0 || corner > 2)
        return;
    // Faces can be shared between objects, so this must come before the write or the others would
    // change too. The stream address is fetched again afterwards, since the one tested above may
    // no longer be this object's.
    UnshareFaces();
    void* faces = GetStream(m3dSTREAM_FACES);
    const size_t at = size_t(face) * 3 + size_t(corner);
    // vertex is stored without a test against vertexCount. A 16-bit list keeps only the low 16
    // bits, so indices above 65535 need the 32-bit format.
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
        // The step between quantised positions comes from the stream, because an element can hold
        // a fourth 16-bit value after x, y and z. Only the first 6 bytes are read in either case.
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
    // Unsharing comes before both the address and the descriptor are read, so the write below
    // lands in this object's own copy.
    UnsharePositions();
    char* at = static_cast<char*>(GetStream(m3dSTREAM_POSITIONS));
    const m3dGEOM_DESC* d = GetDesc();
    if (d->format & m3dFMT_QUANT_POSITIONS) {
        const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
        int16_t q[3];
        // The point is packed against the object's existing quantisation box. The box is not
        // refitted here, since that would shift the meaning of every other stored vertex.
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

bool m3dOBJECT::GetFaceCorner(int32_t face, int32_t corner, m3dV& out) const
{
    // A bad face or corner turns into index -1, which GetVertex refuses, so no test is needed
    // here.
    return GetVertex(GetFaceVertexIndex(face, corner), out);
}

bool m3dOBJECT::GetFaceTriangle(int32_t face, m3dPOLY& out) const
{
    // A failure at a later corner leaves the earlier points written. count is set only after all
    // three succeed, so out is to be used only when the result is true.
    for (int c = 0; c < 3; ++c)
        if (!GetFaceCorner(face, c, out.points[c]))
            return false;
    out.count = 3;
    return true;
}

bool m3dOBJECT::GetFaceTexCoord(int32_t face, int32_t corner, int32_t set, m3dV2& out) const
{
    return GetStreamElem(set, GetFaceVertexIndex(face, corner), out);
}

bool m3dOBJECT::GetFaceTexCoords(int32_t face, int32_t set, m3dPOLY2& out) const
{
    for (int c = 0; c < 3; ++c)
        if (!GetFaceTexCoord(face, c, set, out.points[c]))
            return false;
    out.count = 3;
    return true;
}

bool m3dOBJECT::GetFaceIntSetValue(int32_t face, int32_t corner, int32_t set, uint32_t& out) const
{
    // The range tests are made here because GetIntSetValue answers 0 both for a bad argument and
    // for a stored zero. A valid vertex of an object that lacks the set still gives true with the
    // value 0.
    const int32_t vertex = GetFaceVertexIndex(face, corner);
    if (set < 0 || set > 2 || vertex < 0 || vertex >= vertexCount)
        return false;
    out = GetIntSetValue(set, vertex);
    return true;
}

// Writes each vertex as a row of four floats with the last one 0. When an index is bad, the rows
// before it have already been written.
bool m3dOBJECT::GetTriangleByIndices(int32_t a, int32_t b, int32_t c, float out[3][4]) const
{
    const int32_t indices[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        m3dV v;
        if (!GetVertex(indices[k], v))
            return false;
        out[k][0] = v.x;
        out[k][1] = v.y;
        out[k][2] = v.z;
        out[k][3] = 0.0f;
    }
    return true;
}

// The index is tested against the count of this kind of stream, as faces and vertices differ in
// number. Nothing is unshared here, unlike in the Set methods, so a write through the address also
// reaches other objects that share the stream.
void* m3dOBJECT::GetElementAddress(int32_t kind, int32_t index) const
{
    char* stream = static_cast<char*>(GetStream(kind));
    if (!stream || index < 0 || index >= GetStreamCount(kind))
        return nullptr;
    return stream + size_t(index) * size_t(GetStreamElementSize(kind));
}

void m3dOBJECT::GetQuantBox(m3dV& offset, m3dV& scale) const
{
    // An object without a descriptor answers with the values of a default m3dQBOX, so both outputs
    // are always written.
    const m3dQBOX box = GetDesc() ? GetDesc()->quant : m3dQBOX();
    offset = {float(box.centre[0]), float(box.centre[1]), float(box.centre[2])};
    scale = {float(box.extent[0]), float(box.extent[1]), float(box.extent[2])};
}

// --- world space -----------------------------------------------------------------------

bool m3dOBJECT::SkinnedByInstance() const { return (flags & m3dOBJ_SKIN) && instance; }

bool m3dOBJECT::GetVertexWorld(int32_t index, m3dV& out) const
{
    // The local position is fetched first and then moved in place. With an instance the skinning
    // does it; otherwise the node's world matrix does, unless m3dOBJ_NO_MATRIX is set on an
    // unskinned node, whose positions are returned as stored.
    if (!GetVertex(index, out))
        return false;
    if (SkinnedByInstance())
        SkinPositions(&out, 1, index, nullptr);
    else if (!(flags & m3dOBJ_NO_MATRIX) || IsSkinned())
        GetWorld().TransformPoint(out);
    return true;
}

bool m3dOBJECT::GetNormalWorld(int32_t index, m3dV& out) const
{
    if (!GetNormal(index, out))
        return false;
    // Follows the same choice as GetVertexWorld, but through the direction versions of the calls,
    // because a position's translation must not enter a normal. The result is not normalised again
    // here.
    if (SkinnedByInstance())
        SkinNormals(&out, 1, index, nullptr);
    else if (!(flags & m3dOBJ_NO_MATRIX) || IsSkinned())
        GetWorld().RotateVector(out);
    return true;
}

bool m3dOBJECT::GetVec4World(int32_t set, int32_t index, float out[4]) const
{
    if (!GetVec4(set, index, out))
        return false;
    if (SkinnedByInstance()) {
        // Skinning writes into its own array and replaces all four components. The matrix path
        // below turns only x, y and z and leaves the fourth as it was stored.
        float skinned[1][4];
        SkinVec4Set(skinned, set, 1, index, nullptr);
        for (int k = 0; k < 4; ++k)
            out[k] = skinned[0][k];
    } else if (!(flags & m3dOBJ_NO_MATRIX) || IsSkinned()) {
        m3dV v = {out[0], out[1], out[2]};
        GetWorld().RotateVector(v);
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }
    return true;
}

bool m3dOBJECT::GetFaceCornerWorld(int32_t face, int32_t corner, m3dV& out) const
{
    return GetVertexWorld(GetFaceVertexIndex(face, corner), out);
}

bool m3dOBJECT::GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const
{
    for (int i = 0; i < 3; ++i) {
        const bool got = worldSpace ? GetFaceCornerWorld(face, i, corners[i]) : GetFaceCorner(face, i, corners[i]);
        if (!got)
            return false;
    }
    // The order of the corners decides which side the normal faces: (0,0,0), (1,0,0), (0,1,0)
    // gives (0,0,1), and swapping the last two gives (0,0,-1). Repeated or collinear corners make
    // the cross product zero, a case left to NormalizeOrUp.
    normal = m3dV::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    normal.NormalizeOrUp();
    return true;
}

bool m3dOBJECT::GetFaceNormal(int32_t face, m3dV& out) const
{
    m3dV corners[3];
    // The normal is computed from the corners after they are moved to world space, not from the
    // stored vertex normals, so it follows the skinned shape as well. The corners themselves are
    // dropped.
    return GetFaceVerts(face, corners, out, true);
}

bool m3dOBJECT::GetFaceNormalLocal(int32_t face, m3dV& out) const
{
    m3dV corners[3];
    return GetFaceVerts(face, corners, out, false);
}

// --- interleaved layout ----------------------------------------------------------

int32_t m3dOBJECT::GetLayoutOffset(uint64_t presenceBit) const
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || !(d->layoutFlags & presenceBit))
        return -1;
    int32_t offset = 0;
    int32_t found = -1;
    // Adds up the sizes of the elements that come before the wanted one and stops the walk there.
    // With a packed normal (4) and one plain four-float set (16) in front, the first integer set
    // is found at 20.
    WalkLayout(d->layoutFlags, [&](uint64_t bit, int32_t size, int32_t) {
        if (bit & presenceBit) {
            found = offset;
            return false;
        }
        offset += size;
        return true;
    });
    return found;
}

bool m3dOBJECT::SwapLayoutBytes()
{
    const m3dGEOM_DESC* d = GetDesc();
    if (!d || !d->interleaved || vertexCount <= 0)
        return false;
    int32_t total = 0;
    // The used size is measured before anything is touched. A layout larger than the stride would
    // make the swap run into the next vertex, so it is refused while the buffer is still shared
    // and unchanged.
    WalkLayout(d->layoutFlags, [&total](uint64_t, int32_t size, int32_t) {
        total += size;
        return true;
    });
    if (total > d->interleavedStride || !UnshareInterleaved())
        return false;
    // Read again after unsharing, so that the loop swaps this object's own buffer and not the one
    // seen before.
    d = GetDesc();
    for (int32_t v = 0; v < vertexCount; ++v) {
        uint8_t* at = static_cast<uint8_t*>(d->interleaved) + size_t(v) * d->interleavedStride;
        WalkLayout(d->layoutFlags, [&at](uint64_t, int32_t size, int32_t unit) {
            // Reverses each value on its own: a packed coordinate pair with bytes 1 2 3 4 becomes
            // 2 1 4 3, while a float becomes 4 3 2 1. Elements made of bytes have unit 0 and are
            // only stepped over. A second call restores the original order.
            for (int32_t k = 0; unit && k + unit <= size; k += unit)
                std::reverse(at + k, at + k + unit);
            at += size;
            return true;
        });
    }
    return true;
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
    // Here the normal is the fourth 16-bit value of an 8-byte position, which is why both
    // quantisation flags are demanded. For vertex 3 it lies at 3 * 8 + 6 = byte 30. Other places
    // for a normal are not tried when this flag is set.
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
    // The interleaved vertex is the last source, used only when the object has no normal stream of
    // its own.
    const uint8_t* v = GetInterleavedVertex(index);
    if (!v || !(d->layoutFlags & m3dLAYOUT_NORMAL))
        return false;
    if (d->layoutFlags & m3dLAYOUT_NORMAL_PACKED)
        m3dUnpackNormal4B(v, out);
    else
        std::memcpy(&out, v, 12);
    return true;
}

// Writes to the position's fourth value or to the object's own normal stream. Normals that exist
// only in the interleaved buffer are not written, and the answer is then false.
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
        // Only the two bytes after x, y and z change, so the position stays as it was. SetVertex
        // keeps these bytes in turn, and the two can be called in either order.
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
    // Checked before LocateSetElement, which uses set as an array index and does not test index
    // against the object's own stream.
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
        // Takes two floats. A wide interleaved element has 16 bytes, of which only the first 8 are
        // returned.
        std::memcpy(&out, at, 8);
    }
    return true;
}

bool m3dOBJECT::SetTexCoord(int32_t set, int32_t index, const m3dV2& uv)
{
    // Needs the set's own stream: coordinates that GetStreamElem can read from the interleaved
    // buffer cannot be set here.
    if (set < 0 || set > 4 || index < 0 || index >= vertexCount || !GetStream(m3dSTREAM_TEXCOORD0 + set))
        return false;
    UnshareTexCoordSet(set);
    // The descriptor is fetched only after unsharing, so that base points at the copy made for
    // this object.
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
    // Both forms give four floats to the caller; the packed one spreads 4 bytes over them, the
    // plain one is copied as 16 bytes.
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

// Looks in the set's own stream first and then in the interleaved vertex. A bad argument and a set
// held in neither place both give 0, so callers who must tell these from a stored zero have to
// test beforehand.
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
    // The value is copied bit for bit, with no conversion or packing, so GetIntSetValue returns
    // exactly what was stored.
    std::memcpy(static_cast<uint8_t*>(GetStream(m3dSTREAM_INT_SET0 + set)) + size_t(index) * 4, &value, 4);
    return true;
}
