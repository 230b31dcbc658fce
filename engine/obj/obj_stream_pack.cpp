// Compact vertex streams and the interleaved vertex buffer of m3dOBJECT.
//
// Each compress step reads a stream in its plain form and writes the compact
// form in place from the first vertex on (compact elements are never larger,
// so no element is overwritten before it is read), then shrinks the buffer;
// each expand step grows the buffer first and converts from the last vertex
// down. A view of a base object (ShareVertexRange) has the base convert the
// stream it borrows and then points at the base's result at its vertex
// offset; after converting a stream, a base points its views at the new
// buffer, so that none keeps an address of a buffer that was reallocated.
#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Converts vertex streams between plain and compact forms and lays separate streams out in one
// buffer. A compress step refuses missing or already packed data, lets the base convert a borrowed
// stream, otherwise makes stream and record the node's own, rewrites the elements, sets the format
// bits and repoints the views. The bits must be right before the views are repointed, since they
// are copied along with the pointer. Normals can move into the positions only once these are in
// the 8-byte form. Interleaving copies streams in the form they have, so compression belongs
// before it.
constexpr float kTexLimit = 2000000.0f;

// The format flags that describe the stored form of a stream kind.
uint64_t FormatBitsOf(int32_t kind)
{
    switch (kind) {
    // The normal-in-position bit belongs to positions and normals alike: a view that adopts either
    // stream must learn that its normals lie inside the position elements.
    case m3dSTREAM_POSITIONS: return m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_NORMAL_IN_POSITION;
    case m3dSTREAM_NORMALS: return m3dFMT_PACKED_NORMALS | m3dFMT_NORMAL_IN_POSITION;
    case m3dSTREAM_WEIGHTS: return m3dFMT_BYTE_WEIGHTS;
    case m3dSTREAM_INDICES: return m3dFMT_BYTE_BONES;
    default: break;
    }
    // Set 2 gives the bit of set 0 shifted left by 2, so the five format bits of a family must be
    // adjacent and in set order.
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        return m3dFMT_PACKED_TEXCOORD0 << (kind - m3dSTREAM_TEXCOORD0);
    if (kind >= m3dSTREAM_VEC4_SET0 && kind < m3dSTREAM_VEC4_SET0 + 5)
        return m3dFMT_PACKED_VEC4_SET0 << (kind - m3dSTREAM_VEC4_SET0);
    // The remaining kinds have no bits here, so for them AdoptFromBase leaves the view's format as
    // it is.
    return 0;
}

// Points a view at the base's stream of a kind at its vertex offset, with
// the base's stored form. A view that shares the base's record sees it
// already.
void AdoptFromBase(m3dOBJECT* view, m3dOBJECT* base, int32_t kind)
{
    if (!view->geom || (view->borrowFlags & m3dBORROW_DESC))
        return;
    const uint64_t bit = m3dOBJECT::GetStreamBorrowBit(kind);
    const int32_t count = view->vertexCount;   // freeing positions clears it
    // A stream of the view's own goes first (it clears the fields below).
    if (!(view->borrowFlags & bit))
        view->FreeStream(kind);
    view->vertexCount = count;
    // The edits below are meant for this view alone, so it gets its own record first; d is read
    // afterwards so that it points at that record.
    view->UnshareGeomDesc();
    m3dGEOM_DESC* d = view->geom->desc;
    const m3dGEOM_DESC* s = base->GetDesc();
    const uint64_t bits = FormatBitsOf(kind);
    // Replaces the bits of this one kind and keeps the rest: a view that takes byte weights from
    // its base may still hold its normals in another form than the base does.
    d->format = (d->format & ~bits) | (s->format & bits);
    // Quantised positions can be decoded only with the box they were packed with, so the box
    // travels with the pointer. Packed texture sets need their range in the same way.
    if (kind == m3dSTREAM_POSITIONS)
        d->quant = s->quant;
    if (kind >= m3dSTREAM_TEXCOORD0 && kind < m3dSTREAM_TEXCOORD0 + 5)
        d->texRange[kind - m3dSTREAM_TEXCOORD0] = s->texRange[kind - m3dSTREAM_TEXCOORD0];
    if (kind == m3dSTREAM_INTERLEAVED) {
        d->interleavedStride = s->interleavedStride;
        d->layoutFlags = s->layoutFlags;
        // Packed texture sets inside the buffer are scaled by these ranges too, and the buffer
        // itself does not hold them.
        for (int i = 0; i < 5; ++i)
            d->texRange[i] = s->texRange[i];
    }
    char* from = static_cast<char*>(base->GetStream(kind));
    // The offset is counted in the base's present element size: a view that starts at vertex 100
    // lies at byte 800 of 8-byte positions, but at byte 1200 of plain ones. The base must
    // therefore have finished its conversion, format bits included.
    view->SetStream(kind, from ? from + size_t(view->geom->vertexOffset) * size_t(base->GetStreamElementSize(kind))
                               : nullptr);
    // The borrow bit follows the pointer: where the base has no such stream the view holds null,
    // and a bit left set would claim a loan that is gone.
    if (from)
        view->borrowFlags |= bit;
    else
        view->borrowFlags &= ~bit;
}

// The views of base that borrow any of the bits. Taken before the base
// releases a stream: the release lets the views go of it too.
dsVECTOR<m3dOBJECT*> ViewsBorrowing(m3dOBJECT* base, uint64_t bits)
{
    dsVECTOR<m3dOBJECT*> views;
    base->CollectBorrowers(views);
    int32_t kept = 0;
    // Filters in place: kept never passes i, so each entry is read before its slot can be
    // overwritten.
    for (int32_t i = 0; i < views.Count(); ++i)
        if (views[i]->borrowFlags & bits)
            views[kept++] = views[i];
    views.Truncate(kept);
    return views;
}

// After the base converted or replaced a stream: every view that borrows it
// points at the new one.
void RepointViews(m3dOBJECT* base, int32_t kind)
{
    const dsVECTOR<m3dOBJECT*> views = ViewsBorrowing(base, m3dOBJECT::GetStreamBorrowBit(kind));
    for (int32_t i = 0; i < views.Count(); ++i)
        AdoptFromBase(views[i], base, kind);
}

// A stream the node borrows from the base it views: the base converts it
// (convert(base)) and the node takes the result. False when the node does
// not borrow the stream from a base.
template <class CONVERT>
bool ViaBase(m3dOBJECT* node, int32_t kind, CONVERT convert)
{
    m3dOBJECT* base = node->GetGeometrySource();
    if (!base || !(node->borrowFlags & m3dOBJECT::GetStreamBorrowBit(kind)))
        return false;
    // The answer of the conversion is not looked at: a base that is already compact refuses, yet
    // the node still has to take over its current form. If the base has repointed this node
    // already, adopting again just sets the same values.
    convert(base);
    AdoptFromBase(node, base, kind);
    return true;
}

// Reallocates a stream buffer the node owns to bytes and stores it.
void StoreResized(m3dOBJECT* node, int32_t kind, void* buffer, size_t bytes)
{
    // The block may move when resized, so the stored pointer is replaced at once. Zero bytes frees
    // the buffer and stores null instead of asking for an empty block.
    node->SetStream(kind, bytes ? dsRealloc(buffer, bytes) : (dsFree(buffer), nullptr));
}

// A NaN fails the first comparison and becomes 0; positive infinity becomes 1.
float Clamp01(float w) { return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f; }

// Shift and tile of one texture axis from the range of its coordinates.
void AxisTiles(float minC, float maxC, int32_t& shift, int32_t& tile)
{
    // A range wider than 3 is moved by whole units to lie around 0, which keeps the tile small.
    // For 10.2 to 14.6 the floor is 10 and the ceiling 15, so -12.5 is cut to a shift of -12; the
    // moved range -1.8 to 2.6 then gives a = 2, b = 3 and a tile of 3, where the unmoved one would
    // need 15.
    shift = 0;
    if (maxC - minC > 3.0f)
        shift = int32_t(-(std::floor(minC) + std::ceil(maxC)) / 2.0f);
    const float a = std::fabs(std::floor(minC + float(shift)));
    const float b = std::fabs(std::ceil(maxC + float(shift)));
    const float t = a > b ? a : b;
    // Compared as a float before the cast, because converting a float beyond the int32_t range is
    // undefined in C++.
    tile = t < 65535.0f ? int32_t(t) : 65535;
}

}   // namespace

// --- positions -----------------------------------------------------------------------

bool m3dOBJECT::CompressPositions(const m3dBOX* box)
{
    // Only plain 12-byte positions are taken, so a second call finds the bit set, changes nothing
    // and answers false.
    if (!geom || vertexCount <= 0 || !GetStream(m3dSTREAM_POSITIONS) || HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
        return false;
    if (ViaBase(this, m3dSTREAM_POSITIONS, [box](m3dOBJECT* base) { base->CompressPositions(box); }))
        return true;
    // The rewrite happens inside the buffer itself, so buffer and record must first be this node's
    // own. d is read only after both calls.
    UnsharePositions();
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    m3dV lo = {0, 0, 0}, hi = {0, 0, 0};
    // A given box is used as it stands, which lets several objects share one quantisation;
    // CompressPositionsTree relies on that. Without a box the bounds of this object's own vertices
    // serve.
    if (box) {
        lo = box->min;
        hi = box->max;
    } else {
        m3dBOX own;
        own.Reset();
        bool any = false;
        m3dV v;
        // One NaN or infinite coordinate would spoil the box for all the other vertices, so such
        // points are left out of it, though the loop below still packs them. If no vertex is
        // finite, lo and hi stay at the origin.
        for (int32_t i = 0; i < vertexCount; ++i)
            if (GetVertex(i, v) && m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z)) {
                own.AddPoint(v);
                any = true;
            }
        if (any) {
            lo = own.min;
            hi = own.max;
        }
    }
    d->quant.Encode(lo, hi);
    char* p = static_cast<char*>(d->positions);
    for (int32_t i = 0; i < vertexCount; ++i) {
        m3dV v;
        // The element is copied out whole before anything is written, because source and target
        // can overlap: vertex 1 is read from bytes 12 to 23 and written to bytes 8 to 15.
        std::memcpy(&v, p + size_t(i) * 12, 12);
        int16_t q[4];
        d->quant.PackPoint(v, q);
        // The point needs three shorts; the fourth holds the largest short until
        // PackNormalsIntoPositions puts a normal index there.
        q[3] = 32767;
        std::memcpy(p + size_t(i) * 8, q, 8);
    }
    // Both bits together mean the 8-byte form. The first one alone marks the 6-byte form, which
    // WidenPositions accepts.
    d->format |= m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4;
    StoreResized(this, m3dSTREAM_POSITIONS, p, size_t(vertexCount) * 8);
    RepointViews(this, m3dSTREAM_POSITIONS);
    return true;
}

bool m3dOBJECT::ExpandPositions()
{
    // A view refuses here instead of asking its base. It follows when the base itself is expanded,
    // through RepointViews at the end.
    if (!geom || vertexCount <= 0 || !GetStream(m3dSTREAM_POSITIONS) || !HasAnyFlag64(m3dFMT_QUANT_POSITIONS) ||
        (borrowFlags & m3dBORROW_POSITIONS))
        return false;
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    // A normal kept in the positions would be lost: back into a stream.
    if (d->format & m3dFMT_NORMAL_IN_POSITION) {
        const dsVECTOR<m3dOBJECT*> normalViews = ViewsBorrowing(this, m3dBORROW_NORMALS);
        FreeNormals();
        // The stream built below holds plain 12-byte normals, so the packed bit must not describe
        // it.
        d->format &= ~m3dFMT_PACKED_NORMALS;
        char* normals = static_cast<char*>(dsMalloc(size_t(vertexCount) * 12));
        for (int32_t i = 0; i < vertexCount; ++i) {
            m3dV n = {0, 1, 0};
            // GetNormal has to find the normals still in the positions, so the in-position bit is
            // cleared only after this loop and the positions are expanded later still. Where it
            // writes nothing, the preset (0, 1, 0) stands.
            GetNormal(i, n);
            std::memcpy(normals + size_t(i) * 12, &n, 12);
        }
        d->format &= ~m3dFMT_NORMAL_IN_POSITION;
        d->elements &= ~m3dLAYOUT_NORMAL_IN_POSITION;
        d->layoutFlags &= ~m3dLAYOUT_NORMAL_IN_POSITION;
        SetStream(m3dSTREAM_NORMALS, normals);
        for (int32_t i = 0; i < normalViews.Count(); ++i)
            AdoptFromBase(normalViews[i], this, m3dSTREAM_NORMALS);
    }
    // Packed elements are 6 or 8 bytes wide, and in both the first 6 bytes hold the point, which
    // is why q has three shorts. The size is asked for while the format bits still describe the
    // packed form.
    const int32_t size = GetStreamElementSize(m3dSTREAM_POSITIONS);
    char* p = static_cast<char*>(dsRealloc(d->positions, size_t(vertexCount) * 12));
    for (int32_t i = vertexCount - 1; i >= 0; --i) {
        int16_t q[3];
        std::memcpy(q, p + size_t(i) * size_t(size), sizeof q);
        m3dV v;
        d->quant.UnpackPoint(q, v);
        std::memcpy(p + size_t(i) * 12, &v, 12);
    }
    // The box is reset only now, since UnpackPoint needed it for every vertex above.
    d->quant = m3dQBOX();
    d->format &= ~(m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4);
    SetStream(m3dSTREAM_POSITIONS, p);
    RepointViews(this, m3dSTREAM_POSITIONS);
    return true;
}

bool m3dOBJECT::WidenPositions()
{
    // The masked comparison lets exactly one form through: quantised, but without the fourth
    // component. Plain positions and 8-byte ones are refused.
    if (!geom || vertexCount <= 0 || !GetStream(m3dSTREAM_POSITIONS) ||
        (GetFormat() & (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4)) != m3dFMT_QUANT_POSITIONS)
        return false;
    if (ViaBase(this, m3dSTREAM_POSITIONS, [](m3dOBJECT* base) { base->WidenPositions(); }))
        return true;
    UnsharePositions();
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    // From the last vertex down: vertex i moves from 6i to 8i, past every
    // vertex below it that is still to be read.
    char* p = static_cast<char*>(dsRealloc(d->positions, size_t(vertexCount) * 8));
    for (int32_t i = vertexCount - 1; i >= 0; --i) {
        int16_t q[4];
        std::memcpy(q, p + size_t(i) * 6, 6);
        q[3] = 32767;
        std::memcpy(p + size_t(i) * 8, q, 8);
    }
    d->format |= m3dFMT_QUANT_POSITIONS4;
    SetStream(m3dSTREAM_POSITIONS, p);
    RepointViews(this, m3dSTREAM_POSITIONS);
    return true;
}

// --- normals -------------------------------------------------------------------------

bool m3dOBJECT::CompressNormals()
{
    if (!geom || vertexCount <= 0 || !GetStream(m3dSTREAM_NORMALS) || HasAnyFlag64(m3dFMT_PACKED_NORMALS))
        return false;
    if (ViaBase(this, m3dSTREAM_NORMALS, [](m3dOBJECT* base) { base->CompressNormals(); }))
        return true;
    UnshareNormals();
    UnshareGeomDesc();
    char* p = static_cast<char*>(geom->desc->normals);
    for (int32_t i = 0; i < vertexCount; ++i) {
        m3dV n;
        std::memcpy(&n, p + size_t(i) * 12, 12);
        uint8_t b[4];
        m3dPackNormal4B(n, b);
        std::memcpy(p + size_t(i) * 4, b, 4);
    }
    // Set before RepointViews, which hands the bit to the views along with the pointer. A view
    // with the new pointer and the old bit would take 4-byte normals for 12-byte ones.
    geom->desc->format |= m3dFMT_PACKED_NORMALS;
    // The buffer ends at a third of its plain size: 1000 vertices go from 12000 bytes to 4000.
    StoreResized(this, m3dSTREAM_NORMALS, p, size_t(vertexCount) * 4);
    RepointViews(this, m3dSTREAM_NORMALS);
    return true;
}

bool m3dOBJECT::ExpandNormals()
{
    if (!geom || vertexCount <= 0 || !GetStream(m3dSTREAM_NORMALS) || !HasAnyFlag64(m3dFMT_PACKED_NORMALS) ||
        (borrowFlags & m3dBORROW_NORMALS))
        return false;
    UnshareGeomDesc();
    char* p = static_cast<char*>(dsRealloc(geom->desc->normals, size_t(vertexCount) * 12));
    for (int32_t i = vertexCount - 1; i >= 0; --i) {
        uint8_t b[4];
        std::memcpy(b, p + size_t(i) * 4, 4);
        m3dV n;
        m3dUnpackNormal4B(b, n);
        std::memcpy(p + size_t(i) * 12, &n, 12);
    }
    geom->desc->format &= ~m3dFMT_PACKED_NORMALS;
    SetStream(m3dSTREAM_NORMALS, p);
    RepointViews(this, m3dSTREAM_NORMALS);
    return true;
}

bool m3dOBJECT::PackNormalsIntoPositions()
{
    const uint64_t f = GetFormat();
    const uint64_t compact4 = m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4;
    // The normal index is stored in the fourth short, so only the 8-byte positions qualify; 6-byte
    // ones have to go through WidenPositions first.
    if (!geom || vertexCount <= 0 || (f & m3dFMT_NORMAL_IN_POSITION) || (f & compact4) != compact4 ||
        !GetStream(m3dSTREAM_POSITIONS))
        return false;
    const m3dGEOM_DESC* d0 = GetDesc();
    // A normal must exist, as a stream or inside the buffer. Otherwise the loop below could store
    // its preset (0, 1, 0) as if it were real data.
    if (!d0->normals && !(d0->interleaved && (d0->layoutFlags & m3dLAYOUT_NORMAL)))
        return false;
    if (ViaBase(this, m3dSTREAM_POSITIONS, [](m3dOBJECT* base) { base->PackNormalsIntoPositions(); })) {
        // ViaBase has settled the positions only. Packing also frees the base's normal stream and
        // can rebuild its interleaved buffer, so the view takes these from the base again.
        if (m3dOBJECT* base = GetGeometrySource()) {
            AdoptFromBase(this, base, m3dSTREAM_NORMALS);
            if (borrowFlags & m3dBORROW_INTERLEAVED)
                AdoptFromBase(this, base, m3dSTREAM_INTERLEAVED);
            // Copies the masked bits from the base and keeps the view's other element bits. A view
            // that shares the base's record sees them already.
            if (!(borrowFlags & m3dBORROW_DESC))
                geom->desc->elements = (geom->desc->elements & ~0xB000ull) | (base->GetDesc()->elements & 0xB000ull);
        }
        return true;
    }
    UnsharePositions();
    UnshareGeomDesc();
    // The normal stream and the old buffer go below, and the views with them.
    const dsVECTOR<m3dOBJECT*> positionViews = ViewsBorrowing(this, m3dBORROW_POSITIONS);
    const dsVECTOR<m3dOBJECT*> normalViews = ViewsBorrowing(this, m3dBORROW_NORMALS);
    const dsVECTOR<m3dOBJECT*> bufferViews = ViewsBorrowing(this, m3dBORROW_INTERLEAVED);
    m3dGEOM_DESC* d = geom->desc;
    char* p = static_cast<char*>(d->positions);
    // GetNormal reads the normals from where they are now, so the format bit is set and the old
    // normals are freed only after this loop.
    for (int32_t i = 0; i < vertexCount; ++i) {
        m3dV n = {0, 1, 0};
        GetNormal(i, n);
        const int16_t s = m3dPackNormalIndex(n);
        // Byte 6 of each element is its fourth short: for vertex 2 the index goes to bytes 22 and
        // 23, and the point in bytes 16 to 21 stays untouched.
        std::memcpy(p + size_t(i) * 8 + 6, &s, 2);
    }
    d->format |= m3dFMT_NORMAL_IN_POSITION;
    d->elements |= m3dLAYOUT_NORMAL_IN_POSITION;
    if (d->interleaved) {
        d->layoutFlags |= m3dLAYOUT_NORMAL_IN_POSITION;
        if (d->layoutFlags & m3dLAYOUT_NORMAL) {
            // The buffer loses the normal bytes at the front of each vertex.
            const int32_t cut = (d->layoutFlags & m3dLAYOUT_NORMAL_PACKED) ? 4 : 12;
            const int32_t oldStride = d->interleavedStride;
            // The cut is taken from the front because InterleaveStreams places normals first. A
            // 24-byte vertex with a packed normal shrinks to 20 bytes; one that held nothing but
            // the normal gives 0, and the object is left without a buffer.
            const int32_t stride = oldStride - cut;
            const uint64_t layout = d->layoutFlags & ~(m3dLAYOUT_NORMAL | m3dLAYOUT_NORMAL_PACKED);
            uint8_t* buffer =
                stride > 0 ? static_cast<uint8_t*>(dsMalloc(size_t(vertexCount) * size_t(stride))) : nullptr;
            const uint8_t* old = static_cast<const uint8_t*>(d->interleaved);
            for (int32_t i = 0; buffer && i < vertexCount; ++i)
                std::memcpy(buffer + size_t(i) * size_t(stride), old + size_t(i) * size_t(oldStride) + cut,
                            size_t(stride));
            // The old buffer may go only now that its vertices are copied. Stride and layout are
            // then written from the saved locals, before the views in bufferViews read them. The
            // stride is stored in one byte, which holds here because it only shrinks.
            FreeInterleaved();
            if (buffer) {
                d->interleavedStride = uint8_t(stride);
                d->layoutFlags = layout;
                SetStream(m3dSTREAM_INTERLEAVED, buffer);
            }
        }
    }
    FreeNormals();
    // A view can borrow any mix of the three streams, so each list is served on its own, and a
    // view that stands in several is updated once for each kind.
    for (int32_t i = 0; i < positionViews.Count(); ++i)
        AdoptFromBase(positionViews[i], this, m3dSTREAM_POSITIONS);
    // There is no normal stream any more, so these views get null and lose the borrow bit, while
    // the in-position bit comes along and tells them where the normals are.
    for (int32_t i = 0; i < normalViews.Count(); ++i)
        AdoptFromBase(normalViews[i], this, m3dSTREAM_NORMALS);
    for (int32_t i = 0; i < bufferViews.Count(); ++i)
        AdoptFromBase(bufferViews[i], this, m3dSTREAM_INTERLEAVED);
    return true;
}

// --- skin weights --------------------------------------------------------------------------

bool m3dOBJECT::CompressWeights()
{
    if (!geom || vertexCount <= 0 || !(flags & m3dOBJ_SKIN) || !GetStream(m3dSTREAM_WEIGHTS) ||
        HasAnyFlag64(m3dFMT_BYTE_WEIGHTS))
        return false;
    if (ViaBase(this, m3dSTREAM_WEIGHTS, [](m3dOBJECT* base) { base->CompressWeights(); }))
        return true;
    UnshareStream(m3dSTREAM_WEIGHTS);
    UnshareGeomDesc();
    char* p = static_cast<char*>(geom->desc->boneWeights);
    for (int32_t i = 0; i < vertexCount; ++i) {
        float w[4];
        std::memcpy(w, p + size_t(i) * 16, 16);
        int32_t b[4];
        int32_t sum = 0;
        for (int s = 0; s < 4; ++s) {
            // Weights outside [0, 1] (or not numbers) would wrap the bytes.
            b[s] = int32_t(m3dRoundHalfAway(Clamp01(w[s]) * 255.0f));
            sum += b[s];
        }
        // This works out as 255 minus the other three bytes, so the first weight absorbs the
        // rounding. Weights 0.5, 0.5, 0, 0 round to 128, 128, 0, 0 with a sum of 256, and the
        // first becomes 127. The total is 255 as long as the other three add up to no more than
        // that.
        b[0] = (b[0] + 255 - sum) & 0xFF;   // the four bytes add up to 255
        uint8_t out[4] = {uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2]), uint8_t(b[3])};
        std::memcpy(p + size_t(i) * 4, out, 4);
    }
    geom->desc->format |= m3dFMT_BYTE_WEIGHTS;
    StoreResized(this, m3dSTREAM_WEIGHTS, p, size_t(vertexCount) * 4);
    RepointViews(this, m3dSTREAM_WEIGHTS);
    return true;
}

// --- texture coordinates and wide sets ------------------------------------------------------------

bool m3dOBJECT::CompressTexCoords(int32_t k)
{
    if (k < 0 || k > 4 || !geom || vertexCount <= 0 || !GetStream(m3dSTREAM_TEXCOORD0 + k) ||
        HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k))
        return false;
    const int32_t kind = m3dSTREAM_TEXCOORD0 + k;
    // ViaBase does not fit here, because the view may adopt the set only if the base really ended
    // up with a packed one. If it did not, and the base is not marked m3dOBJ_HIDDEN_STATS, the
    // view goes on below to make the set its own and pack that.
    if (m3dOBJECT* base = GetGeometrySource(); base && (borrowFlags & GetStreamBorrowBit(kind))) {
        base->CompressTexCoords(k);
        if (base->HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k)) {
            AdoptFromBase(this, base, kind);
            return true;
        }
        if (base->flags & m3dOBJ_HIDDEN_STATS)
            return false;   // the base keeps its set plain, and so do its views
    }
    UnshareTexCoordSet(k);
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    int32_t shiftS = 0, shiftT = 0, tileS = 0, tileT = 0;
    objPROP_TEXT props(properties);
    // A property block overrides the measurement: shift and tile come from it, with 0 for a
    // missing entry, and the coordinates are not examined. Only the clamp of range below then
    // bounds the tiles.
    if (props.SelectBlock("__export_uv_compr_params", false)) {
        shiftS = props.GetIntOr("shiftS", 0);
        shiftT = props.GetIntOr("shiftT", 0);
        tileS = props.GetIntOr("tileS", 0);
        tileT = props.GetIntOr("tileT", 0);
    } else {
        // The limits start crossed, so the first finite coordinate within kTexLimit replaces both
        // ends.
        float minS = kTexLimit, maxS = -kTexLimit, minT = kTexLimit, maxT = -kTexLimit;
        const float* uv = static_cast<const float*>(d->texCoords[k]);
        for (int32_t i = 0; i < vertexCount; ++i) {
            const float s = uv[2 * i], t = uv[2 * i + 1];
            // Coordinates that are not numbers would make the range meaningless.
            if (m3dIsFinite(s)) {
                minS = s < minS ? s : minS;
                maxS = s > maxS ? s : maxS;
            }
            if (m3dIsFinite(t)) {
                minT = t < minT ? t : minT;
                maxT = t > maxT ? t : maxT;
            }
        }
        // Still crossed means that the axis had no finite coordinate; it is then treated as the
        // single value 0.
        if (minS > maxS)
            minS = maxS = 0.0f;
        if (minT > maxT)
            minT = maxT = 0.0f;
        AxisTiles(minS, maxS, shiftS, tileS);
        AxisTiles(minT, maxT, shiftT, tileT);
    }
    // One range serves both axes, since the record keeps a single 16-bit value for the set: tiles
    // 3 and 7 give 7. The lower bound of 1 keeps the scale from being 0 when all coordinates are
    // 0, and the upper one makes it fit uint16_t.
    int32_t range = tileS > tileT ? tileS : tileT;
    range = range < 1 ? 1 : (range > 65535 ? 65535 : range);
    char* p = static_cast<char*>(d->texCoords[k]);
    for (int32_t i = 0; i < vertexCount; ++i) {
        m3dV2 v;
        std::memcpy(&v, p + size_t(i) * 8, 8);
        // A shift by whole units does not show on a repeating texture. It is not stored in the
        // record, so expanding gives the moved coordinates back: with a shift of -12, 14.5 is
        // packed as 2.5 and returns as about 2.5.
        v.u += float(shiftS);
        v.v += float(shiftT);
        int16_t q[2];
        m3dPack2DShorts(v, float(range), q);
        std::memcpy(p + size_t(i) * 4, q, 4);
    }
    // Range and format bit must both be in place before RepointViews, which copies them into the
    // views.
    d->texRange[k] = uint16_t(range);
    d->format |= m3dFMT_PACKED_TEXCOORD0 << k;
    StoreResized(this, kind, p, size_t(vertexCount) * 4);
    RepointViews(this, kind);
    return true;
}

bool m3dOBJECT::ExpandTexCoords(int32_t k)
{
    if (k < 0 || k > 4 || !geom || vertexCount <= 0 || !GetStream(m3dSTREAM_TEXCOORD0 + k) ||
        !HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k) || (borrowFlags & (m3dBORROW_TEXCOORD0 << k)))
        return false;
    UnshareGeomDesc();
    m3dGEOM_DESC* d = geom->desc;
    // The scale has to be read before the range is reset below. A stored 0 is taken as 1, the
    // smallest range that CompressTexCoords writes.
    const float scale = d->texRange[k] ? float(d->texRange[k]) : 1.0f;
    char* p = static_cast<char*>(dsRealloc(d->texCoords[k], size_t(vertexCount) * 8));
    for (int32_t i = vertexCount - 1; i >= 0; --i) {
        int16_t q[2];
        std::memcpy(q, p + size_t(i) * 4, 4);
        m3dV2 v;
        m3dUnpack2DShorts(q, scale, v);
        std::memcpy(p + size_t(i) * 8, &v, 8);
    }
    d->texRange[k] = 0;
    d->format &= ~(m3dFMT_PACKED_TEXCOORD0 << k);
    SetStream(m3dSTREAM_TEXCOORD0 + k, p);
    RepointViews(this, m3dSTREAM_TEXCOORD0 + k);
    return true;
}

bool m3dOBJECT::CompressWideSet(int32_t k)
{
    if (k < 0 || k > 4 || !geom || vertexCount <= 0 || !GetStream(m3dSTREAM_VEC4_SET0 + k) ||
        HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << k))
        return false;
    const int32_t kind = m3dSTREAM_VEC4_SET0 + k;
    if (ViaBase(this, kind, [k](m3dOBJECT* base) { base->CompressWideSet(k); }))
        return true;
    UnshareVec4Set(k);
    UnshareGeomDesc();
    char* p = static_cast<char*>(geom->desc->vec4Sets[k]);
    for (int32_t i = 0; i < vertexCount; ++i) {
        float v[4];
        // Sixteen bytes become four, one for each float, so a later ExpandWideSet can give back
        // only approximate values.
        std::memcpy(v, p + size_t(i) * 16, 16);
        uint8_t b[4];
        m3dPackVector4B(v, b);
        std::memcpy(p + size_t(i) * 4, b, 4);
    }
    geom->desc->format |= m3dFMT_PACKED_VEC4_SET0 << k;
    StoreResized(this, kind, p, size_t(vertexCount) * 4);
    RepointViews(this, kind);
    return true;
}

bool m3dOBJECT::ExpandWideSet(int32_t k)
{
    if (k < 0 || k > 4 || !geom || vertexCount <= 0 || !GetStream(m3dSTREAM_VEC4_SET0 + k) ||
        !HasAnyFlag64(m3dFMT_PACKED_VEC4_SET0 << k) || (borrowFlags & (m3dBORROW_VEC4_SET0 << k)))
        return false;
    UnshareGeomDesc();
    char* p = static_cast<char*>(dsRealloc(geom->desc->vec4Sets[k], size_t(vertexCount) * 16));
    // Vertex i is read at 4i and written at 16i. Vertex 1 goes to bytes 16 to 31, over the packed
    // vertices 4 to 7, which the downward loop has already read.
    for (int32_t i = vertexCount - 1; i >= 0; --i) {
        uint8_t b[4];
        std::memcpy(b, p + size_t(i) * 4, 4);
        float v[4];
        m3dUnpackVector4B(b, v);
        std::memcpy(p + size_t(i) * 16, v, 16);
    }
    geom->desc->format &= ~(m3dFMT_PACKED_VEC4_SET0 << k);
    SetStream(m3dSTREAM_VEC4_SET0 + k, p);
    RepointViews(this, m3dSTREAM_VEC4_SET0 + k);
    return true;
}

// --- whole objects -------------------------------------------------------------------------

void m3dOBJECT::CompressStreams()
{
    // The first word of geom carries hold bits: m3dHOLD_ALL stops everything, the others keep one
    // family of streams in its present form. Positions are not packed here; CompressPositionsTree
    // does that, so that objects can share a box.
    if (!geom || !geom->desc || vertexCount <= 0 || (geom->words[0] & m3dHOLD_ALL))
        return;
    const uint32_t hold = geom->words[0];
    m3dOBJECT* base = GetGeometrySource();
    if (base && base->GetDesc() && base->GetDesc()->interleaved && (borrowFlags & m3dBORROW_INTERLEAVED)) {
        // The sets live in the base's buffer: only their ranges come along.
        if (!(borrowFlags & m3dBORROW_DESC)) {
            UnshareGeomDesc();
            for (int k = 0; k < 5; ++k)
                if (geom->desc->layoutFlags & (m3dLAYOUT_TEXCOORD0 << k))
                    geom->desc->texRange[k] = base->GetDesc()->texRange[k];
        }
    } else {
        // Each call itself refuses a set that is missing or already packed, so nothing is tested
        // here.
        if (!(hold & m3dHOLD_TEXCOORDS))
            for (int32_t k = 0; k < 5; ++k)
                CompressTexCoords(k);
        if (!(hold & m3dHOLD_NORMALS))
            CompressNormals();
        if (!(hold & m3dHOLD_WIDE_SETS))
            for (int32_t k = 0; k < 5; ++k)
                CompressWideSet(k);
    }
    // These run in both cases because bone indices and weights are not among the kinds that
    // InterleaveStreams puts into the buffer.
    CompressBoneIndices();
    CompressWeights();
}

void m3dOBJECT::ExpandStreams()
{
    // Bone indices and weights are not expanded here; they keep their stored form.
    if (!geom || !geom->desc || vertexCount <= 0 || (geom->words[0] & m3dHOLD_ALL))
        return;
    const uint32_t hold = geom->words[0];
    // Positions go first, since ExpandPositions can turn normals kept inside them into a separate
    // stream. That stream is already plain, so ExpandNormals then leaves it alone.
    if (!(borrowFlags & m3dBORROW_POSITIONS) && !(hold & m3dHOLD_POSITIONS))
        ExpandPositions();
    if (!(borrowFlags & m3dBORROW_NORMALS) && !(hold & m3dHOLD_NORMALS))
        ExpandNormals();
    // The mask has five bits, and one of them set is enough to leave all five sets as they are.
    // The texture sets below follow the same rule.
    if (!(borrowFlags & 0x1F0000ull) && !(hold & m3dHOLD_WIDE_SETS))
        for (int32_t k = 0; k < 5; ++k)
            ExpandWideSet(k);
    if (!(borrowFlags & 0xF800ull) && !(hold & m3dHOLD_TEXCOORDS))
        for (int32_t k = 0; k < 5; ++k)
            ExpandTexCoords(k);
}

bool m3dOBJECT::InterleaveStreams()
{
    if (!geom || !geom->desc || vertexCount <= 0 || geom->desc->interleaved)
        return false;
    // The kinds that go into the buffer, in layout order.
    // clang-format off
    static constexpr int32_t kKinds[] = {
        m3dSTREAM_NORMALS,
        m3dSTREAM_VEC4_SET0, m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3,
        m3dSTREAM_VEC4_SET0 + 4,
        m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2,
        m3dSTREAM_TEXCOORD0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3,
        m3dSTREAM_TEXCOORD0 + 4};
    // clang-format on
    uint64_t borrowedSets = 0;
    // Collects the borrow bits of all fourteen kinds. One borrowed stream is enough to pass the
    // work to the base, because a view takes an interleaved buffer as a whole.
    for (int32_t kind : kKinds)
        borrowedSets |= GetStreamBorrowBit(kind);
    if (m3dOBJECT* base = GetGeometrySource(); base && (borrowFlags & borrowedSets)) {
        // The answer is not used, since it is also false when the base already has its buffer; the
        // test that follows looks at the buffer itself.
        base->InterleaveStreams();
        if (!base->GetDesc() || !base->GetDesc()->interleaved)
            return false;
        // A view with its own record drops its separate streams before it adopts the buffer. One
        // that shares the record sees the base's change without this.
        if (!(borrowFlags & m3dBORROW_DESC)) {
            for (int32_t kind : kKinds)
                FreeStream(kind);
            AdoptFromBase(this, base, m3dSTREAM_INTERLEAVED);
        }
        return true;
    }

    const uint64_t f = GetFormat();
    uint64_t layout = 0;
    int32_t stride = 0;
    int32_t sizes[14] = {};
    for (int32_t n = 0; n < 14; ++n) {
        const int32_t kind = kKinds[n];
        // A missing kind leaves its size at 0, and the copy loop skips it by that, so both passes
        // agree on the offsets. Packed normals and one packed texture set, 4 bytes each, give a
        // stride of 8 with the normals at 0 and the coordinates at 4.
        if (!GetStream(kind))
            continue;
        sizes[n] = GetStreamElementSize(kind);
        stride += sizes[n];
        if (kind == m3dSTREAM_NORMALS) {
            layout |= m3dLAYOUT_NORMAL | ((f & m3dFMT_PACKED_NORMALS) ? m3dLAYOUT_NORMAL_PACKED : 0);
        } else if (kind < m3dSTREAM_INT_SET0) {
            // The chain of comparisons rests on the order of the stream numbers: wide sets below
            // integer sets, and these below texture sets.
            const int i = kind - m3dSTREAM_VEC4_SET0;
            layout |=
                (m3dLAYOUT_VEC4_SET0 << i) | ((f & (m3dFMT_PACKED_VEC4_SET0 << i)) ? m3dLAYOUT_VEC4_PACKED0 << i : 0);
        } else if (kind < m3dSTREAM_TEXCOORD0) {
            layout |= m3dLAYOUT_INT_SET0 << (kind - m3dSTREAM_INT_SET0);
        } else {
            const int i = kind - m3dSTREAM_TEXCOORD0;
            layout |= (m3dLAYOUT_TEXCOORD0 << i) |
                      ((f & (m3dFMT_PACKED_TEXCOORD0 << i)) ? m3dLAYOUT_TEXCOORD_PACKED0 << i : 0);
        }
    }
    // Positions never go into the buffer, so an object that has none of the listed kinds ends here
    // unchanged.
    if (stride == 0)
        return false;
    if (f & m3dFMT_NORMAL_IN_POSITION)
        layout |= m3dLAYOUT_NORMAL_IN_POSITION;
    // If this fails, the separate streams are all still in place, as they are freed only after the
    // copy.
    if (!ResizeInterleaved(stride, layout))
        return false;
    uint8_t* out = static_cast<uint8_t*>(geom->desc->interleaved);
    int32_t offset = 0;
    for (int32_t n = 0; n < 14; ++n) {
        if (!sizes[n])
            continue;
        // Spreads one stream over all vertices, a stride apart. With a stride of 8 and an offset
        // of 4, the 4-byte element of vertex 3 moves from byte 12 to byte 28.
        const uint8_t* in = static_cast<const uint8_t*>(GetStream(kKinds[n]));
        const size_t size = size_t(sizes[n]);
        for (int32_t i = 0; i < vertexCount; ++i)
            std::memcpy(out + size_t(i) * size_t(stride) + size_t(offset), in + size_t(i) * size, size);
        offset += sizes[n];
    }
    // Freeing the separate streams lets the views go of them too.
    const dsVECTOR<m3dOBJECT*> views = ViewsBorrowing(this, borrowedSets);
    for (int32_t kind : kKinds)
        FreeStream(kind);
    for (int32_t i = 0; i < views.Count(); ++i) {
        // A view that borrowed even one of the kinds gives up all its separate sets, its own
        // included, and reads them from the shared buffer.
        m3dOBJECT* view = views[i];
        for (int32_t kind : kKinds)
            view->FreeStream(kind);
        AdoptFromBase(view, this, m3dSTREAM_INTERLEAVED);
    }
    return true;
}

// --- subtrees ------------------------------------------------------------------------------

void m3dOBJECT::CompressStreamsTree(m3dOBJECT* node)
{
    Walk(node, [](m3dOBJECT* o) {
        o->CompressStreams();
        return true;
    });
}

void m3dOBJECT::PackNormalsTree(m3dOBJECT* node)
{
    Walk(node, [](m3dOBJECT* o) {
        // PackNormalsIntoPositions also asks for the 8-byte form, so CompressPositionsTree has to
        // come before this pass.
        if (o->HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
            o->PackNormalsIntoPositions();
        return true;
    });
}

void m3dOBJECT::CompressPositionsTree(m3dOBJECT* node, const m3dBOX* box)
{
    m3dBOX all;
    if (!box) {
        // Without a given box there are two passes: the first joins the bounds of the subtree, the
        // second packs everything with them. Objects spanning 0 to 10 and 20 to 30 on an axis both
        // use 0 to 30, so equal coordinates in different objects become equal shorts and touching
        // borders still meet.
        all.Reset();
        bool any = false;
        Walk(node, [&all, &any](m3dOBJECT* o) {
            // Objects that are already quantised keep the box they were packed with and are
            // refused by the second pass, so they do not widen the shared one.
            if (o->vertexCount <= 0 || !o->GetStream(m3dSTREAM_POSITIONS) || o->HasAnyFlag64(m3dFMT_QUANT_POSITIONS))
                return true;
            m3dV v;
            for (int32_t i = 0; i < o->vertexCount; ++i)
                if (o->GetVertex(i, v) && m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z)) {
                    all.AddPoint(v);
                    any = true;
                }
            return true;
        });
        // With no finite vertex in the subtree the box becomes the origin instead of staying in
        // its reset state.
        if (!any)
            all.min = all.max = {0, 0, 0};
        // Points at the local box, which lives until the walk below has finished.
        box = &all;
    }
    Walk(node, [box](m3dOBJECT* o) {
        o->CompressPositions(box);
        return true;
    });
}
