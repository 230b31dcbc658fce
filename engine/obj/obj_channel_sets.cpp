// The per-vertex channel sets that material layers name: texture-coordinate
// sets (layer fields setA0/setA1), wide sets (setC0/setC1) and 4-byte sets
// (setB0/setB1); queries over the parts' layers, and moving, copying and
// scaling sets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"

namespace {

// Whether some part's layer list answers the test.
template <class TEST>
bool AnyPart(const m3dOBJECT& object, TEST test)
{
    // An object without a parts table, or with empty entries in it, uses no set through them, so
    // the answer falls to false.
    const m3dGEOM_PARTS* parts = object.GetParts();
    for (int32_t p = 0; parts && p < parts->count; ++p)
        if (parts->items[p] && test(parts->items[p]->layers))
            return true;
    return false;
}

// The first of sets 0 .. sets - 1, other than except, that no part uses.
template <class USES>
int32_t FirstFree(int32_t sets, int32_t except, USES uses)
{
    // Free means that no layer names the set. It may still hold a stream, which callers release
    // before they reuse the number.
    for (int32_t s = 0; s < sets; ++s)
        if (s != except && !uses(s))
            return s;
    return -1;
}

// Calls rename(layers) on every part's layer list (the table made the
// object's own first).
template <class RENAME>
void RenameInLayers(m3dOBJECT& object, RENAME rename)
{
    // The table is fetched after the unsharing, so the renaming reaches the one the object now
    // owns and not one that other objects read.
    object.UnshareFaceGroups();
    m3dGEOM_PARTS* parts = object.GetParts();
    for (int32_t p = 0; parts && p < parts->count; ++p)
        if (parts->items[p])
            rename(parts->items[p]->layers);
}

// Moves the stream of kind first + k to first + to with its sharing bit
// and (when given) its compact flag; to's old stream is freed.
bool MoveStream(m3dOBJECT& object, int32_t first, int32_t k, int32_t to, uint64_t compactFlag0)
{
    if (!object.geom || !object.GetDesc())
        return false;
    // The count is put back at the end, so the move leaves it alone whatever the stream calls in
    // between do to it.
    const int32_t count = object.vertexCount;
    const uint64_t fromBit = m3dOBJECT::GetStreamBorrowBit(first + k);
    const uint64_t toBit = m3dOBJECT::GetStreamBorrowBit(first + to);
    // Buffer, sharing bit and compact state of the source are all taken before the calls below
    // clear them.
    void* buffer = object.GetStream(first + k);
    const bool borrowed = (object.borrowFlags & fromBit) != 0;
    const bool compact = compactFlag0 && object.HasAnyFlag64(compactFlag0 << k);
    object.FreeStream(first + to);
    object.UnshareGeomDesc();
    // The source slot lets go of the buffer before the target slot takes it; two slots holding one
    // owned buffer would lead to it being freed twice.
    object.SetStream(first + k, nullptr);
    object.borrowFlags &= ~fromBit;
    // The compact flag must travel with the data, and the target's old flag must go, or the moved
    // bytes would be decoded in the wrong format. Byte sets pass 0, as they have no such flag.
    if (compactFlag0) {
        object.ClearFormatFlags(compactFlag0 << k);
        object.ClearFormatFlags(compactFlag0 << to);
        if (compact)
            object.SetFormatFlags(compactFlag0 << to);
    }
    object.SetStream(first + to, buffer);
    if (buffer && borrowed)
        object.borrowFlags |= toBit;
    object.vertexCount = count;
    return true;
}

bool InInterleavedBuffer(const m3dOBJECT& object, uint64_t presenceBit)
{
    // The layout bit counts only together with an interleaved buffer. A set found there is refused
    // by the Move methods, which work by passing on a separate stream's pointer.
    const m3dGEOM_DESC* d = object.GetDesc();
    return d && d->interleaved && (d->layoutFlags & presenceBit);
}

}   // namespace

// --- queries ---------------------------------------------------------------------------

bool m3dOBJECT::UsesTexSet(int32_t k) const
{
    return AnyPart(*this, [k](const vidMTL_LAYERS& l) { return l.IsSetAUsed(k); });
}

bool m3dOBJECT::UsesWideSet(int32_t k) const
{
    return AnyPart(*this, [k](const vidMTL_LAYERS& l) { return l.IsSetCUsed(k); });
}

bool m3dOBJECT::UsesByteSet(int32_t k) const
{
    return AnyPart(*this, [k](const vidMTL_LAYERS& l) { return l.IsSetBUsed(k); });
}

bool m3dOBJECT::SharesTexSet(int32_t k) const
{
    // The test looks at one part's layers at a time, so two parts that each name the set once do
    // not make it shared.
    return AnyPart(*this, [k](const vidMTL_LAYERS& l) { return l.IsSetASharedTwice(k); });
}

bool m3dOBJECT::SharesByteSet(int32_t k) const
{
    return AnyPart(*this, [k](const vidMTL_LAYERS& l) { return l.IsSetBSharedTwice(k); });
}

int32_t m3dOBJECT::FreeTexSet(int32_t except) const
{
    // Passing -1 as except bars none of the five sets.
    return FirstFree(5, except, [this](int32_t s) { return UsesTexSet(s); });
}

int32_t m3dOBJECT::FreeByteSet(int32_t except) const
{
    return FirstFree(3, except, [this](int32_t s) { return UsesByteSet(s); });
}

vidMTL_LAYER* m3dOBJECT::FindLayer(uint32_t kind) const
{
    const m3dGEOM_PARTS* parts = GetParts();
    for (int32_t p = 0; parts && p < parts->count; ++p)
        if (parts->items[p])
            if (vidMTL_LAYER* layer = parts->items[p]->layers.FindByKind(kind))
                return layer;
    return nullptr;
}

int m3dOBJECT::CompareParts(int32_t i, int32_t j) const
{
    const m3dGEOM_PARTS* parts = GetParts();
    // Bad indices and empty entries also compare as 0, so 0 does not prove that two parts have
    // equal layers.
    if (!parts || i < 0 || j < 0 || i >= parts->count || j >= parts->count || !parts->items[i] || !parts->items[j])
        return 0;
    return parts->items[i]->layers.Compare(parts->items[j]->layers);
}

void m3dOBJECT::SortPartsByMaterial(dsVECTOR<int32_t>& indices) const
{
    int32_t* first = indices.Data();
    int32_t* last = first + indices.Count();
    auto less = [this](int32_t a, int32_t b) { return CompareParts(a, b) < 0; };
    // The heap sort is not stable; leaving a sorted list alone keeps parts with equal layers in
    // their present order.
    if (std::is_sorted(first, last, less))
        return;
    std::make_heap(first, last, less);
    std::sort_heap(first, last, less);
}

int32_t m3dOBJECT::PartOfFace(int32_t face) const
{
    if (flags & m3dOBJ_PARTS_PER_FACE)
        return face;
    const m3dGEOM_PARTS* parts = GetParts();
    // Searching from the end finds the last part that starts at or before the face, which relies
    // on parts being in ascending firstFace order. With starts 0, 10 and 25, face 12 belongs to
    // part 1. The parts' face counts are not consulted.
    for (int32_t p = parts ? parts->count - 1 : -1; p >= 0; --p)
        if (parts->items[p] && parts->items[p]->firstFace <= face)
            return p;
    return -1;
}

// --- making and moving sets ----------------------------------------------------------------

int32_t m3dOBJECT::MakeByteSetPrivate(int32_t k)
{
    // The answer is the set the caller must write to, or -1 on failure. When it differs from k,
    // the layers still name k and the caller has to redirect them.
    if (k < 0 || k > 2 || !geom || vertexCount <= 0)
        return -1;
    const bool exists = GetStream(m3dSTREAM_INT_SET0 + k) || InInterleavedBuffer(*this, m3dLAYOUT_INT_SET0 << k);
    if (!SharesByteSet(k)) {
        if (exists)
            return k;
        return ResizeIntSet(k, vertexCount) ? k : -1;
    }
    const int32_t free = FreeByteSet(k);
    // With no other set free, k comes back still shared, so writes to it show in each layer that
    // names it.
    if (free < 0)
        return k;
    FreeIntSet(free);
    if (!ResizeIntSet(free, vertexCount))
        return -1;
    // Values are copied only if k had data; otherwise the new set holds what ResizeIntSet left in
    // it.
    for (int32_t i = 0; exists && i < vertexCount; ++i)
        SetIntSetValue(free, i, GetIntSetValue(k, i));
    return free;
}

bool m3dOBJECT::MoveTexSet(int32_t k, int32_t to)
{
    // A move onto itself must be refused, because MoveStream frees the target's stream first and
    // that would be the one being moved.
    if (k < 0 || k > 4 || to < 0 || to > 4 || k == to || InInterleavedBuffer(*this, m3dLAYOUT_TEXCOORD0 << k))
        return false;
    const uint16_t range = GetDesc() ? GetDesc()->texRange[k] : 0;
    if (!MoveStream(*this, m3dSTREAM_TEXCOORD0, k, to, m3dFMT_PACKED_TEXCOORD0))
        return false;
    // MoveStream has already made the descriptor the object's own, so these writes do not reach
    // objects that shared it. The range must follow the data, since a compact set is decoded with
    // it.
    geom->desc->texRange[to] = range;
    geom->desc->texRange[k] = 0;
    RenameInLayers(*this, [k, to](vidMTL_LAYERS& l) { l.ReplaceSetA(k, to); });
    return true;
}

bool m3dOBJECT::MoveWideSet(int32_t k, int32_t to)
{
    // MoveStream stands last in the condition because it changes the object; the checks before it
    // must all have passed.
    if (k < 0 || k > 4 || to < 0 || to > 4 || k == to || InInterleavedBuffer(*this, m3dLAYOUT_VEC4_SET0 << k) ||
        !MoveStream(*this, m3dSTREAM_VEC4_SET0, k, to, m3dFMT_PACKED_VEC4_SET0))
        return false;
    RenameInLayers(*this, [k, to](vidMTL_LAYERS& l) { l.ReplaceSetC(k, to); });
    return true;
}

bool m3dOBJECT::MoveByteSet(int32_t k, int32_t to)
{
    if (k < 0 || k > 2 || to < 0 || to > 2 || k == to || InInterleavedBuffer(*this, m3dLAYOUT_INT_SET0 << k) ||
        !MoveStream(*this, m3dSTREAM_INT_SET0, k, to, 0))
        return false;
    RenameInLayers(*this, [k, to](vidMTL_LAYERS& l) { l.ReplaceSetB(k, to); });
    return true;
}

// --- scaling ---------------------------------------------------------------------------------

namespace {

// Coordinates of a compact set are held to [-R, R]: before the vertices are
// multiplied, the range grows to hold every result (the values re-encoded).
void WidenRangeFor(m3dOBJECT& object, int32_t k, float a, float b)
{
    const float grow = std::max(std::fabs(a), std::fabs(b));
    if (!object.HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k) || grow <= 1.0f)
        return;
    m3dGEOM_DESC* d = object.GetDesc();
    // A stored range of 0 counts as 1. With range 2 and factors 3 and 0.5 the new range is 6; from
    // 1 with factor 1.5 it is rounded up to 2. The field has 16 bits, hence the cap.
    const float old = d->texRange[k] ? float(d->texRange[k]) : 1.0f;
    const float wanted = std::min(std::ceil(old * grow), 65535.0f);
    if (wanted <= old)
        return;
    // The values are decoded while the old range still stands. Changing the range first would
    // rescale every stored coordinate.
    std::vector<m3dV2> values(size_t(object.vertexCount));
    for (int32_t i = 0; i < object.vertexCount; ++i)
        object.GetStreamElem(k, i, values[size_t(i)]);
    object.UnshareTexCoordSet(k);
    object.UnshareGeomDesc();
    object.GetDesc()->texRange[k] = uint16_t(wanted);
    for (int32_t i = 0; i < object.vertexCount; ++i)
        object.SetTexCoord(k, i, values[size_t(i)]);
}

}   // namespace

int32_t m3dOBJECT::ScaleTexSet(int32_t k, float a, float b)
{
    // Returns the set that holds the scaled coordinates, which may differ from k; the layers are
    // not renamed here, so the caller has to point its layer at the result.
    if (k < 0 || k > 4 || !geom || vertexCount <= 0 || !GetStream(m3dSTREAM_TEXCOORD0 + k))
        return -1;
    int32_t set = k;
    if (SharesTexSet(k)) {
        // A shared set is scaled in a copy so that its other users keep their coordinates. If no
        // set is free, the scaling happens in place and reaches them all.
        const int32_t free = FreeTexSet(k);
        if (free >= 0) {
            const size_t bytes = size_t(vertexCount) * size_t(GetStreamElementSize(m3dSTREAM_TEXCOORD0 + k));
            void* copy = dsMalloc(bytes);
            // These are raw bytes, so the compact flag and range are carried over below; without
            // them the copy would be decoded differently from its source.
            std::memcpy(copy, GetStream(m3dSTREAM_TEXCOORD0 + k), bytes);
            FreeTexCoordSet(free);
            UnshareGeomDesc();
            ClearFormatFlags(m3dFMT_PACKED_TEXCOORD0 << free);
            if (HasAnyFlag64(m3dFMT_PACKED_TEXCOORD0 << k))
                SetFormatFlags(m3dFMT_PACKED_TEXCOORD0 << free);
            geom->desc->texRange[free] = geom->desc->texRange[k];
            SetStream(m3dSTREAM_TEXCOORD0 + free, copy);
            set = free;
        }
    }
    // Factors within 1e-6 of 1 change nothing, but a copy made above stays and its number is still
    // the answer.
    if (std::fabs(1.0f - a) < 1e-6f && std::fabs(1.0f - b) < 1e-6f)
        return set;
    WidenRangeFor(*this, set, a, b);
    for (int32_t i = 0; i < vertexCount; ++i) {
        m3dV2 uv;
        if (GetStreamElem(set, i, uv))
            SetTexCoord(set, i, {uv.u * a, uv.v * b});
    }
    return set;
}

void m3dGEOM_PART::ScaleTexSet(m3dOBJECT& object, int32_t k, float a, float b) const
{
    if (k < 0 || k > 4 || object.vertexCount <= 0 || !object.GetStream(m3dSTREAM_TEXCOORD0 + k))
        return;
    // Faces share vertices, and each vertex must be scaled once: one met by three faces would
    // otherwise be multiplied by 8 for a factor of 2. Other parts using the same vertices see the
    // change too.
    std::vector<bool> met(size_t(object.vertexCount), false);
    const int32_t end = std::min(int32_t(firstFace) + int32_t(faceCount), object.faceCount);
    for (int32_t f = firstFace; f < end; ++f)
        for (int c = 0; c < 3; ++c) {
            const int32_t v = object.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= object.vertexCount || met[size_t(v)])
                continue;
            met[size_t(v)] = true;
            m3dV2 uv;
            if (object.GetStreamElem(k, v, uv))
                object.SetTexCoord(k, v, {uv.u * a, uv.v * b});
        }
}
