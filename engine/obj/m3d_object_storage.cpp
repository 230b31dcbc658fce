// Geometry storage of object nodes: the holder and its record, the stream
// slots by kind with their element sizes and element flags, and per stream
// the resize, release and unshare operations. Releasing a stream a node
// lends also clears it in every node that borrows it (objLINK_MAP).
#include <algorithm>
#include <cstring>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_link_map.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/os/os_heap.h"

namespace {

// Every stream kind, in the order MakeUnique and DestroyGeometry visit them.
// clang-format off
constexpr int32_t kStorageStreamKinds[] = {
    m3dSTREAM_POSITIONS, m3dSTREAM_FACES,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_VEC4_SET0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_VEC4_SET0 + 1,
    m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_VEC4_SET0 + 3,
    m3dSTREAM_TEXCOORD0 + 4, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_NORMALS, m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2,
    m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES, m3dSTREAM_RAW, m3dSTREAM_INTERLEAVED};
// clang-format on

}   // namespace

// Creates the holder and its record together, so a holder made here has a record. A second call
// changes nothing: an existing record is kept, even a borrowed one, and writers still have to call
// UnshareGeomDesc.
bool m3dOBJECT::CreateGeometry()
{
    if (!geom) {
        geom = new m3dOBJ_GEOM();
        geom->desc = new m3dGEOM_DESC();
        borrowFlags &= ~m3dBORROW_DESC;
    }
    return true;
}

void m3dOBJECT::DestroyGeometry() { ReleaseGeometry(true); }

// Tears the geometry down in dependency order: streams and parts first, then the record they hang
// on, then the holder. With findBorrowers false the borrower list stays empty, so no other node is
// told that the buffers are gone.
void m3dOBJECT::ReleaseGeometry(bool findBorrowers)
{
    if (!geom)
        return;
    DropHooks();
    dsVECTOR<m3dOBJECT*> borrowers;
    if (findBorrowers)
        objLINK_MAP::Get().GetBorrowers(this, borrowers, true);
    // A borrowed record holds only borrowed buffers: owning one needs an
    // own record first.
    const bool ownRecord = geom->desc && !(borrowFlags & m3dBORROW_DESC);
    // ReleaseStream and ReplaceParts would give a node with a borrowed record its own copy just to
    // empty it, so such a node skips them and leaves the lender's record as it is.
    if (ownRecord) {
        for (int32_t kind : kStorageStreamKinds)
            ReleaseStream(kind, borrowers);
        ReplaceParts(nullptr, borrowers);
    }
    // The borrowers keep no address of this node's record, nor the node
    // itself as their source.
    for (m3dOBJECT* b : borrowers) {
        if (b == this || !b->geom)
            continue;
        // A borrower may still point at this very record, which is deleted below, so it takes a
        // copy now. The streams and parts were released above, so the copy carries no address of a
        // freed buffer.
        if (ownRecord && (b->borrowFlags & m3dBORROW_DESC) && b->geom->desc == geom->desc)
            b->UnshareGeomDesc();
        if (b->geom->source == this) {
            b->geom->source = nullptr;
            b->geom->vertexOffset = 0;
            b->geom->faceOffset = 0;
        }
    }
    if (ownRecord)
        delete geom->desc;
    if (geom->ord)
        geom->ord->Destroy();
    if (geom->texUsage)
        objReleaseTextureUsage(geom->texUsage);
    if (geom->lightSample)
        geom->lightSample->Release();
    delete geom;
    geom = nullptr;
    // The name is not part of the geometry, so its borrow bit survives; all the other bits
    // described buffers that the node no longer refers to.
    borrowFlags &= m3dBORROW_NAME;
}

// Gives the node its own copy of a borrowed record. Only the record's bit is cleared: the stream
// and parts bits stay, so buffers named in the copy still count as borrowed and are not freed
// through this node. Returns true only when a copy was made, which tells callers that slot
// addresses taken earlier point into the lender's record.
bool m3dOBJECT::UnshareGeomDesc()
{
    if (!geom || !(borrowFlags & m3dBORROW_DESC))
        return false;
    geom->desc = new m3dGEOM_DESC(*geom->desc);
    borrowFlags &= ~m3dBORROW_DESC;
    return true;
}

// Changes the flag word alone. No stream is converted, yet GetStreamElementSize follows the new
// flags at once, so the flags must match the bytes of the streams present. A zero mask returns
// before a holder is created.
void m3dOBJECT::SetFormatFlags(uint64_t mask)
{
    if (!mask)
        return;
    CreateGeometry();
    UnshareGeomDesc();
    geom->desc->format |= mask;
}

// Unlike SetFormatFlags, this creates no geometry: a node without any has no flags to clear. The
// record is unshared first so that the lender's flags stay as they are.
void m3dOBJECT::ClearFormatFlags(uint64_t mask)
{
    if (!geom)
        return;
    UnshareGeomDesc();
    geom->desc->format &= ~mask;
}

// Returns the address of the pointer inside the record, so it goes stale once UnshareGeomDesc
// replaces the record and must be fetched again. Null means no geometry or an unknown kind; an
// existing but empty slot gives a non-null address holding null.
void** m3dOBJECT::StreamSlot(int32_t kind) const
{
    if (!geom || !geom->desc)
        return nullptr;
    m3dGEOM_DESC* d = geom->desc;
    switch (kind) {
    case m3dSTREAM_POSITIONS: return &d->positions;
    case m3dSTREAM_WEIGHTS: return &d->boneWeights;
    case m3dSTREAM_INDICES: return &d->boneIndices;
    case m3dSTREAM_NORMALS: return &d->normals;
    case m3dSTREAM_RAW: return &d->raw;
    case m3dSTREAM_INTERLEAVED: return &d->interleaved;
    case m3dSTREAM_FACES: return &d->faces;
    default: break;
    }
    // The numbered sets are consecutive kinds, so the distance from the first is the array index:
    // m3dSTREAM_VEC4_SET0 + 2 gives vec4Sets[2].
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return &d->vec4Sets[kind - m3dSTREAM_VEC4_SET0];
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return &d->intSets[kind - m3dSTREAM_INT_SET0];
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return &d->texCoords[kind - m3dSTREAM_TEXCOORD0];
    return nullptr;
}

void* m3dOBJECT::GetStream(int32_t kind) const
{
    void** slot = StreamSlot(kind);
    return slot ? *slot : nullptr;
}

// Maps a kind to its bit in borrowFlags. The bits of the numbered sets are consecutive like their
// kinds, hence the shifts. An unknown kind gives 0, which would test as not borrowed, so callers
// establish first that the slot exists.
uint64_t m3dOBJECT::GetStreamBorrowBit(int32_t kind)
{
    switch (kind) {
    case m3dSTREAM_POSITIONS: return m3dBORROW_POSITIONS;
    case m3dSTREAM_WEIGHTS: return m3dBORROW_WEIGHTS;
    case m3dSTREAM_INDICES: return m3dBORROW_INDICES;
    case m3dSTREAM_NORMALS: return m3dBORROW_NORMALS;
    case m3dSTREAM_RAW: return m3dBORROW_RAW;
    case m3dSTREAM_INTERLEAVED: return m3dBORROW_INTERLEAVED;
    case m3dSTREAM_FACES: return m3dBORROW_FACES;
    default: break;
    }
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return m3dBORROW_VEC4_SET0 << (kind - m3dSTREAM_VEC4_SET0);
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return m3dBORROW_INT_SET0 << (kind - m3dSTREAM_INT_SET0);
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return m3dBORROW_TEXCOORD0 << (kind - m3dSTREAM_TEXCOORD0);
    return 0;
}

// Bytes per element as the current format flags describe them. Positions take 12 bytes, or 6 when
// quantized, or 8 when the second quantization flag is set as well; that second flag alone leaves
// 12. A face is one element of three indices, 6 or 12 bytes. Raw and interleaved data use the
// stride in the record, 0 without geometry.
int32_t m3dOBJECT::GetStreamElementSize(int32_t kind) const
{
    const uint64_t f = GetFormat();
    switch (kind) {
    case m3dSTREAM_POSITIONS: return (f & m3dFMT_QUANT_POSITIONS) ? ((f & m3dFMT_QUANT_POSITIONS4) ? 8 : 6) : 12;
    case m3dSTREAM_WEIGHTS: return (f & m3dFMT_BYTE_WEIGHTS) ? 4 : 16;
    case m3dSTREAM_INDICES: return (f & m3dFMT_BYTE_BONES) ? 4 : 8;
    case m3dSTREAM_NORMALS: return (f & m3dFMT_PACKED_NORMALS) ? 4 : 12;
    case m3dSTREAM_RAW: return geom && geom->desc ? geom->desc->rawStride : 0;
    case m3dSTREAM_INTERLEAVED: return geom && geom->desc ? geom->desc->interleavedStride : 0;
    case m3dSTREAM_FACES: return (f & m3dFMT_FACES32) ? 12 : 6;
    default: break;
    }
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return (f & (m3dFMT_PACKED_VEC4_SET0 << (kind - m3dSTREAM_VEC4_SET0))) ? 4 : 16;
    if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3)
        return 4;
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return (f & (m3dFMT_PACKED_TEXCOORD0 << (kind - m3dSTREAM_TEXCOORD0))) ? 4 : 8;
    return 0;
}

// Vertex streams, the interleaved one included, keep no length of their own and share vertexCount.
// The result says nothing about whether the stream exists; callers test the slot.
int32_t m3dOBJECT::GetStreamCount(int32_t kind) const
{
    if (kind == m3dSTREAM_FACES)
        return faceCount;
    if (kind == m3dSTREAM_RAW)
        return geom && geom->desc ? geom->desc->rawCount : 0;
    return vertexCount;
}

// Rewrites the bits of one stream in the elements word from its presence and the format flags.
// Needs a holder with a record that belongs to this node, since it writes to it.
void m3dOBJECT::UpdateElementFlags(int32_t kind, bool present)
{
    m3dGEOM_DESC* d = geom->desc;
    const uint64_t f = d->format;
    auto set = [d](uint64_t bits, bool on) { d->elements = on ? (d->elements | bits) : (d->elements & ~bits); };
    // The whole group is cleared before the bits are set, so that a stream whose form changed from
    // packed to plain does not keep the old form's bit.
    if (kind == m3dSTREAM_POSITIONS) {
        set(0x1 | 0x2 | 0x4 | 0x8, false);
        if (present)
            set(0x1 | ((f & m3dFMT_QUANT_POSITIONS) ? 0x8 : 0) | ((f & m3dFMT_QUANT_POSITIONS4) ? 0x2 : 0), true);
    } else if (kind == m3dSTREAM_WEIGHTS) {
        set(0x100 | 0x200, false);
        if (present)
            set(0x100 | ((f & m3dFMT_BYTE_WEIGHTS) ? 0x200 : 0), true);
    } else if (kind == m3dSTREAM_INDICES) {
        set(0x800, present);
    } else if (kind == m3dSTREAM_NORMALS) {
        set(0x1000 | 0x2000, false);
        if (present)
            set(0x1000 | ((f & m3dFMT_PACKED_NORMALS) ? 0x2000 : 0), true);
        else if (f & m3dFMT_NORMAL_IN_POSITION)
            set(0x8000, true);
    } else if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5) {
        // For set i = 2 the presence bit is 0x10000 << 2 = 0x40000 and the packed bit 0x200000 <<
        // 2 = 0x800000.
        int i = kind - m3dSTREAM_VEC4_SET0;
        set((0x10000ull << i) | (0x200000ull << i), false);
        if (present)
            set((0x10000ull << i) | ((f & (m3dFMT_PACKED_VEC4_SET0 << i)) ? (0x200000ull << i) : 0), true);
    } else if (kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3) {
        set(0x40000000ull << (kind - m3dSTREAM_INT_SET0), present);
    } else if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5) {
        // Four bits per set are cleared but at most two are set again. For i = 1, bits 37, 42, 47
        // and 52 go; a packed set then gets 37 and 42, a plain one just 37.
        int i = kind - m3dSTREAM_TEXCOORD0;
        set((1ull << (36 + i)) | (1ull << (41 + i)) | (1ull << (46 + i)) | (1ull << (51 + i)), false);
        if (present)
            set((1ull << (36 + i)) | ((f & (m3dFMT_PACKED_TEXCOORD0 << i)) ? (1ull << (41 + i)) : 0), true);
    }
}

// Stores the address and nothing more: the old buffer is not freed, and neither the borrow bit nor
// the vertex and face counts change. DropStream and ReplaceStream deal with the old buffer and the
// bit before calling it.
void m3dOBJECT::SetStream(int32_t kind, void* buffer)
{
    void** slot = StreamSlot(kind);
    if (!slot)
        return;
    // The first slot may lie in the lender's record; after the copy it has to be looked up again,
    // or the write would change the lender's stream.
    if (UnshareGeomDesc())
        slot = StreamSlot(kind);
    *slot = buffer;
    UpdateElementFlags(kind, buffer != nullptr);
    m3dGEOM_DESC* d = geom->desc;
    if (buffer)
        return;
    // Raw and interleaved data are described by fields in the record, which must not outlive the
    // buffer. This is why CreateRawBuffer and ResizeInterleaved store a new stride after releasing
    // the old stream, not before.
    if (kind == m3dSTREAM_RAW) {
        d->rawCount = 0;
        d->rawStride = 0;
        d->rawFlags = 0;
    } else if (kind == m3dSTREAM_INTERLEAVED) {
        d->interleavedStride = 0;
        d->layoutFlags = 0;
    }
}

// Computes count * size in 64 bits and refuses what exceeds INT32_MAX: 200,000,000 elements of 12
// bytes make 2,400,000,000 and fail. A count of 0 passes with 0 bytes; a negative count or a size
// of 0 or less fails. On failure bytes is left untouched.
bool m3dOBJECT::GetStreamBytes(int32_t count, int32_t size, size_t& bytes)
{
    if (count < 0 || size <= 0 || int64_t(count) * size > INT32_MAX)
        return false;
    bytes = size_t(count) * size_t(size);
    return true;
}

// Leaves the node with a buffer of its own for count elements, keeping the old ones that fit. A
// refused size returns before anything changes. A count of 0 empties the slot but, unlike
// DropStream, keeps the raw or interleaved stride.
bool m3dOBJECT::ResizeStream(int32_t kind, int32_t count)
{
    size_t bytes = 0;
    if (!geom || !StreamSlot(kind) || !GetStreamBytes(count, GetStreamElementSize(kind), bytes))
        return false;
    UnshareGeomDesc();
    void** slot = StreamSlot(kind);
    const int32_t size = GetStreamElementSize(kind);
    const uint64_t bit = GetStreamBorrowBit(kind);
    // An empty slot counts as zero old elements whatever vertexCount says, so that a newly created
    // stream is filled from its start.
    int32_t oldCount = *slot ? GetStreamCount(kind) : 0;
    if (oldCount < 0)
        oldCount = 0;
    void* buffer;
    if (borrowFlags & bit) {
        // Never reallocate the source's buffer: copy what is kept.
        buffer = count ? dsMalloc(bytes) : nullptr;
        if (buffer && *slot)
            std::memcpy(buffer, *slot, size_t(std::min(oldCount, count)) * size_t(size));
        // The node now has its own copy, so the bit goes; otherwise a later release would leave
        // the copy unfreed.
        borrowFlags &= ~bit;
    } else {
        // The buffer moves or goes: nodes that borrow it let it go first.
        if (*slot)
            DropInBorrowers(kind);
        if (count == 0) {
            dsFree(*slot);
            buffer = nullptr;
        } else {
            buffer = dsRealloc(*slot, bytes);
        }
    }
    // Only the added tail is filled: an int set growing from 10 to 15 elements gets bytes 40 to 59
    // set to 0xFF, so the new entries read as -1. Other typed streams get zeros. The content of
    // raw and interleaved data is not known here, so their tail stays unset.
    if (buffer && count > oldCount) {
        const bool intSet = kind >= m3dSTREAM_INT_SET0 && kind < m3dSTREAM_INT_SET0 + 3;
        const bool opaque = kind == m3dSTREAM_RAW || kind == m3dSTREAM_INTERLEAVED;
        if (!opaque)
            std::memset(static_cast<char*>(buffer) + size_t(oldCount) * size_t(size), intSet ? 0xFF : 0,
                        size_t(count - oldCount) * size_t(size));
    }
    *slot = buffer;
    UpdateElementFlags(kind, buffer != nullptr);
    // Resizing positions or faces also sets the node's count. Resizing any other vertex stream
    // leaves vertexCount alone, so the caller has to pass a matching count.
    if (kind == m3dSTREAM_POSITIONS)
        vertexCount = count;
    else if (kind == m3dSTREAM_FACES)
        faceCount = count;
    else if (kind == m3dSTREAM_RAW)
        geom->desc->rawCount = count;
    return true;
}

// Sets 0 to 4 are valid. A count of 0 is routed to the release function, and an index out of range
// is refused before a kind is formed that could belong to another stream.
bool m3dOBJECT::ResizeTexCoordSet(int32_t i, int32_t n)
{
    if (i < 0 || i > 4)
        return false;
    if (n == 0) {
        FreeTexCoordSet(i);
        return true;
    }
    return ResizeStream(m3dSTREAM_TEXCOORD0 + i, n);
}

bool m3dOBJECT::ResizeVec4Set(int32_t i, int32_t n)
{
    return i >= 0 && i < 5 && ResizeStream(m3dSTREAM_VEC4_SET0 + i, n);
}

bool m3dOBJECT::ResizeIntSet(int32_t j, int32_t n)
{
    return j >= 0 && j < 3 && ResizeStream(m3dSTREAM_INT_SET0 + j, n);
}

// Resizes weights and indices together. With plain formats weights take 16 bytes and indices 8, so
// 134,217,728 vertices would fit as indices but not as weights; the check up front keeps the two
// from ending up with different lengths. Nodes with m3dOBJ_SKIN_ALT have just their indices
// resized.
bool m3dOBJECT::ResizeSkinStreams(int32_t n)
{
    size_t bytes = 0;
    // Both sizes checked first, so that a refused count changes neither.
    if (!geom || !GetStreamBytes(n, GetStreamElementSize(m3dSTREAM_WEIGHTS), bytes) ||
        !GetStreamBytes(n, GetStreamElementSize(m3dSTREAM_INDICES), bytes))
        return false;
    if (!(flags & m3dOBJ_SKIN_ALT) && !ResizeStream(m3dSTREAM_WEIGHTS, n))
        return false;
    return ResizeStream(m3dSTREAM_INDICES, n);
}

// Replaces the raw data with a new, unfilled buffer. All checks come before the release, so a
// refused call keeps the old data. The stride is stored in one byte, hence the limit of 255.
bool m3dOBJECT::CreateRawBuffer(int32_t count, int32_t stride, uint64_t rawFlags)
{
    size_t bytes = 0;
    if (!geom || stride > 255 || !GetStreamBytes(count, stride, bytes))
        return false;
    FreeRawBuffer();
    // The stride must be in the record before ResizeStream runs, because that takes the element
    // size from it and refuses a size of 0.
    geom->desc->rawStride = uint8_t(stride);
    geom->desc->rawFlags = rawFlags;
    return ResizeStream(m3dSTREAM_RAW, count);
}

// The element count is the node's vertexCount, so that has to be set before the call, as
// ExtractPart does. The old data is discarded, not converted to the new layout.
bool m3dOBJECT::ResizeInterleaved(int32_t stride, uint64_t layout)
{
    size_t bytes = 0;
    if (!geom || stride > 255 || !GetStreamBytes(vertexCount, stride, bytes))
        return false;
    FreeInterleaved();
    geom->desc->interleavedStride = uint8_t(stride);
    geom->desc->layoutFlags = layout;
    return ResizeStream(m3dSTREAM_INTERLEAVED, vertexCount);
}

void m3dOBJECT::FreeStream(int32_t kind)
{
    if (!geom || !StreamSlot(kind))
        return;
    dsVECTOR<m3dOBJECT*> borrowers;
    objLINK_MAP::Get().GetBorrowers(this, borrowers, true);
    ReleaseStream(kind, borrowers);
}

// Frees the stream here and clears it in the given nodes that borrow it. The list is passed in so
// that ReleaseGeometry can look it up once for all kinds. Borrowers merely forget the address,
// because their borrow bit keeps DropStream from freeing it.
void m3dOBJECT::ReleaseStream(int32_t kind, const dsVECTOR<m3dOBJECT*>& borrowers)
{
    DropStream(kind);
    const uint64_t bit = GetStreamBorrowBit(kind);
    for (m3dOBJECT* b : borrowers)
        if (b != this && b->geom && (b->borrowFlags & bit))
            b->DropStream(kind);
}

// Makes borrowers let go of a stream whose buffer is about to move or be freed, while this node
// keeps its own slot. The link map is searched only if the node is flagged as lending. A borrower
// that loses its positions or faces also has that count set to 0.
void m3dOBJECT::DropInBorrowers(int32_t kind)
{
    if (!(flags & m3dOBJ_LENDS))
        return;
    dsVECTOR<m3dOBJECT*> borrowers;
    objLINK_MAP::Get().GetBorrowers(this, borrowers, true);
    const uint64_t bit = GetStreamBorrowBit(kind);
    for (m3dOBJECT* b : borrowers)
        if (b != this && b->geom && (b->borrowFlags & bit))
            b->DropStream(kind);
}

// Hands buffer over to the node, freeing the old one if the node owned it. The counts are not
// touched, so the caller keeps them in step with the new buffer. The node must have geometry and
// kind must be a known one, since the slot is used unchecked.
void m3dOBJECT::ReplaceStream(int32_t kind, void* buffer)
{
    UnshareGeomDesc();
    void** slot = StreamSlot(kind);
    const uint64_t bit = GetStreamBorrowBit(kind);
    if (*slot && !(borrowFlags & bit)) {
        DropInBorrowers(kind);
        dsFree(*slot);
    }
    borrowFlags &= ~bit;
    SetStream(kind, buffer);
}

// Clears the stream in this node alone, freeing the buffer only if the node owns it. The bit must
// be read before it is cleared, as it decides that. Geometry and a known kind are required.
void m3dOBJECT::DropStream(int32_t kind)
{
    UnshareGeomDesc();
    void** slot = StreamSlot(kind);
    const uint64_t bit = GetStreamBorrowBit(kind);
    if (!(borrowFlags & bit))
        dsFree(*slot);
    borrowFlags &= ~bit;
    SetStream(kind, nullptr);
    if (kind == m3dSTREAM_POSITIONS)
        vertexCount = 0;
    else if (kind == m3dSTREAM_FACES)
        faceCount = 0;
}

// Turns a borrowed stream into an owned copy; a stream already owned, or absent and not borrowed,
// is a success. The size is checked first, so a refusal leaves the stream borrowed.
bool m3dOBJECT::UnshareStream(int32_t kind)
{
    if (!geom || !StreamSlot(kind))
        return false;
    const uint64_t bit = GetStreamBorrowBit(kind);
    if (!(borrowFlags & bit))
        return true;
    size_t bytes = 0;
    if (!GetStreamBytes(std::max(GetStreamCount(kind), 0), GetStreamElementSize(kind), bytes))
        return false;
    UnshareGeomDesc();
    borrowFlags &= ~bit;
    void** slot = StreamSlot(kind);
    if (!*slot)
        return true;
    // With no elements there is nothing to own, so the slot becomes null and the element bits are
    // cleared with it, instead of keeping the lender's address without its borrow bit.
    void* copy = bytes ? dsMalloc(bytes) : nullptr;
    if (copy)
        std::memcpy(copy, *slot, bytes);
    *slot = copy;
    UpdateElementFlags(kind, copy != nullptr);
    return true;
}

bool m3dOBJECT::UnshareSkinStreams() { return UnshareStream(m3dSTREAM_WEIGHTS) && UnshareStream(m3dSTREAM_INDICES); }

// Clones the parts table so that edits such as the range updates in RemoveFaces do not reach the
// lender. A borrowed but empty table just loses its bit.
bool m3dOBJECT::UnshareFaceGroups()
{
    if (!geom)
        return false;
    if (!(borrowFlags & m3dBORROW_PARTS))
        return true;
    UnshareGeomDesc();
    borrowFlags &= ~m3dBORROW_PARTS;
    if (geom->desc->parts)
        geom->desc->parts = geom->desc->parts->Clone();
    return true;
}

void m3dOBJECT::FreeFaceGroups() { SetParts(nullptr); }

// Installs a new table that the node owns; the returned pointer is for filling it in, not for
// deleting.
m3dGEOM_PARTS* m3dOBJECT::NewParts()
{
    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    SetParts(table);
    return table;
}

// The node takes ownership of table. Null removes the current table, and on a node without
// geometry it does nothing rather than create a holder.
void m3dOBJECT::SetParts(m3dGEOM_PARTS* table)
{
    if (!geom && !table)
        return;
    CreateGeometry();
    dsVECTOR<m3dOBJECT*> borrowers;
    objLINK_MAP::Get().GetBorrowers(this, borrowers, true);
    ReplaceParts(table, borrowers);
}

void m3dOBJECT::ReplaceParts(m3dGEOM_PARTS* table, const dsVECTOR<m3dOBJECT*>& borrowers)
{
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    // The old table is deleted only if this node owned it and it is not the one being installed;
    // setting the same table again must not destroy it.
    const bool released = d->parts && d->parts != table && !(borrowFlags & m3dBORROW_PARTS);
    if (released)
        delete d->parts;
    d->parts = table;
    borrowFlags &= ~m3dBORROW_PARTS;
    if (!released)
        return;
    // The recursion ends after one level: a borrower has its parts bit set, so in its call
    // released is false and it returns once its pointer is null.
    for (m3dOBJECT* b : borrowers)
        if (b != this && b->geom && (b->borrowFlags & m3dBORROW_PARTS))
            b->ReplaceParts(nullptr, borrowers);
}

// Makes the node independent of the nodes it borrows from, and resets its params. A failure part
// way returns false with the earlier streams already copied.
bool m3dOBJECT::MakeUnique()
{
    params = psSECTION();
    if (!UnshareName())
        return false;
    if (!geom)
        return true;
    UnshareGeomDesc();
    // The four kinds left out here are handled by their own functions just below.
    for (int32_t kind : kStorageStreamKinds)
        if (kind != m3dSTREAM_WEIGHTS && kind != m3dSTREAM_INDICES && kind != m3dSTREAM_RAW &&
            kind != m3dSTREAM_INTERLEAVED && !UnshareStream(kind))
            return false;
    if (!UnshareFaceGroups() || !UnshareSkinStreams() || !UnshareRawBuffer() || !UnshareInterleaved())
        return false;
    // The source is forgotten only once every copy has succeeded; after an early return the node
    // still names it.
    geom->source = nullptr;
    geom->vertexOffset = 0;
    return true;
}

// --- parts blocks, subtrees, holder fields -------------------------------------------

m3dGEOM_PART_EXTRA* m3dOBJECT::AllocGroupBlock()
{
    // The block is aligned to 16 bytes and so has to be released through FreeGroupBlock, which
    // uses the matching aligned free. It starts zeroed.
    void* block = dsMallocAligned(sizeof(m3dGEOM_PART_EXTRA), 16);
    std::memset(block, 0, sizeof(m3dGEOM_PART_EXTRA));
    return static_cast<m3dGEOM_PART_EXTRA*>(block);
}

void m3dOBJECT::FreeGroupBlock(m3dGEOM_PART_EXTRA* block)
{
    if (block)
        dsFreeAligned(block);
}

// Nodes without geometry count as success. The result is overwritten at each visited node and also
// returned to Walk, so a failure is reported as long as no later node is visited after it. Nodes
// handled before the failure stay unshared. The other tree functions returning bool work the same
// way.
bool m3dOBJECT::UnshareFacesTree(m3dOBJECT* root)
{
    bool ok = true;
    Walk(root, [&ok](m3dOBJECT* o) {
        ok = !o->geom || o->UnshareFaces();
        return ok;
    });
    return ok;
}

bool m3dOBJECT::UnshareFaceGroupsTree(m3dOBJECT* root)
{
    bool ok = true;
    Walk(root, [&ok](m3dOBJECT* o) {
        ok = !o->geom || o->UnshareFaceGroups();
        return ok;
    });
    return ok;
}

bool m3dOBJECT::ResizeNormalsTree(m3dOBJECT* root)
{
    bool ok = true;
    Walk(root, [&ok](m3dOBJECT* o) {
        ok = !o->geom || o->ResizeNormals(o->vertexCount);
        return ok;
    });
    return ok;
}

// Each node gets the set at its own vertexCount. An index outside 0 to 4 fails at the first node
// that has geometry; a tree without any returns true.
bool m3dOBJECT::ResizeVec4SetTree(m3dOBJECT* root, int32_t i)
{
    bool ok = true;
    Walk(root, [&ok, i](m3dOBJECT* o) {
        ok = !o->geom || o->ResizeVec4Set(i, o->vertexCount);
        return ok;
    });
    return ok;
}

// Maps 0 to 255 onto 0.0 to 1.0, so 51 becomes 0.2. The value lives in the holder: a node without
// geometry ignores it, and ReleaseGeometry discards it.
void m3dOBJECT::SetOpacity(uint8_t value)
{
    if (geom)
        geom->opacity = float(value) / 255.0f;
}

void m3dOBJECT::SetOpacityTree(m3dOBJECT* root, uint8_t value)
{
    Walk(root, [value](m3dOBJECT* o) {
        o->SetOpacity(value);
        return true;
    });
}

// The holder has two offsets, index 0 and 1, although there are five texture coordinate sets.
bool m3dOBJECT::SetTexCoordOffset(const m3dV2& offset, int32_t index)
{
    if (!geom || index < 0 || index > 1)
        return false;
    geom->texOffsets[index] = offset;
    return true;
}

// Stored as given, without a range check, and ignored without geometry. ReleaseGeometry of the
// source node sets it back to 0.
void m3dOBJECT::SetVertexOffset(int32_t offset)
{
    if (geom)
        geom->vertexOffset = offset;
}

void m3dOBJECT::SetFaceOffset(int32_t offset)
{
    if (geom)
        geom->faceOffset = offset;
}
