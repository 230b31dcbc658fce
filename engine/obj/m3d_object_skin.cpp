// Skin streams of a node: per-vertex bone indices and weights, the bone
// range, compression of the indices to bytes, part vertex ranges and bone
// palettes, compound membership and skin vertex copying.
#include <algorithm>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_order.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/os/os_log_output.h"

namespace {

// Bytes relative to the base reach this many values.
constexpr int32_t kByteBoneSpan = 256;
// Sources followed when a node borrows another's index stream.
constexpr int32_t kMaxSourceDepth = 16;
// Stored in a part's wordB when its bones form a single run.
constexpr uint16_t kNoSecondRange = 0xFFFF;

bool InRange(const m3dOBJECT& node, int32_t vertex, int32_t slot)
{
    return vertex >= 0 && vertex < node.vertexCount && slot >= 0 && slot < 4;
}

// Nodes with the flag use only the first slot for their bones, though the stream still holds four
// per vertex.
int32_t SlotsOf(const m3dOBJECT& node) { return (node.flags & m3dOBJ_SKIN_ALT) ? 1 : 4; }

// The first index sets base = index and span 1; later ones widen the range.
void WidenBoneRange(m3dOBJECT& node, int32_t index)
{
    // The range covers base up to base + span - 1. From base 10 and span 5, index 7 gives base 7
    // and span 8, while index 20 gives base 10 and span 11. It never shrinks here.
    const int32_t base = node.GetBoneBase(), span = node.GetBoneSpan();
    if (span == 0)
        node.SetBoneRange(uint16_t(index), 1);
    else if (index < base)
        node.SetBoneRange(uint16_t(index), uint16_t(std::min(span + base - index, 0xFFFF)));
    else if (index - base + 1 > span)
        node.SetBoneRange(uint16_t(base), uint16_t(std::min(index - base + 1, 0xFFFF)));
}

bool CompressNode(m3dOBJECT* node, int32_t depth);

// A node that borrows its index stream from its source refers to the
// source's bytes at its vertex offset. False when that cannot be done (the
// node then compresses a copy of its own).
bool CompressBorrowed(m3dOBJECT* node, int32_t depth)
{
    m3dOBJECT* source = node->geom->source;
    if (!source || source == node || depth >= kMaxSourceDepth || !source->GetStream(m3dSTREAM_INDICES))
        return false;
    const int32_t offset = node->geom->vertexOffset;
    // The borrowed vertices must lie wholly inside the source. The sum is taken in 64 bits so that
    // a large offset cannot overflow past the test.
    if (offset < 0 || int64_t(offset) + node->vertexCount > source->vertexCount)
        return false;
    // CompressNode also returns true when there was nothing to compress, so the format flag is
    // tested as well before the stream is treated as bytes.
    if (!CompressNode(source, depth + 1) || !source->HasAnyFlag64(m3dFMT_BYTE_BONES))
        return false;
    // The descriptor is detached before it is fetched, since the pointer, range and format written
    // below belong to this node alone.
    node->UnshareGeomDesc();
    m3dGEOM_DESC* d = node->GetDesc();
    // Four bytes per vertex: a vertex offset of 100 starts 400 bytes into the source's stream.
    d->boneIndices = static_cast<uint8_t*>(source->GetStream(m3dSTREAM_INDICES)) + size_t(offset) * 4;
    node->borrowFlags |= m3dBORROW_INDICES;
    // The source's base is taken even if this node's vertices use fewer bones, because the bytes
    // are offsets from that base.
    d->boneBase = source->GetBoneBase();
    d->boneCount = source->GetBoneSpan();
    d->format |= m3dFMT_BYTE_BONES;
    return true;
}

// True means the indices are bytes now or there was nothing to do. A span too wide for bytes gives
// false and leaves the stream as it was.
bool CompressNode(m3dOBJECT* node, int32_t depth)
{
    if (!node->geom || !node->GetStream(m3dSTREAM_INDICES) || node->HasAnyFlag64(m3dFMT_BYTE_BONES))
        return true;
    if ((node->borrowFlags & m3dBORROW_INDICES) && CompressBorrowed(node, depth)) {
        node->UpdatePartPalettes();
        return true;
    }
    const int32_t n = node->vertexCount;
    const uint16_t* wide = static_cast<const uint16_t*>(node->GetStream(m3dSTREAM_INDICES));
    int32_t low = 0xFFFF, high = 0;
    for (int32_t i = 0; i < n * 4; ++i) {
        low = std::min<int32_t>(low, wide[i]);
        high = std::max<int32_t>(high, wide[i]);
    }
    // Without vertices the loop leaves low at 0xFFFF and high at 0, so both are reset before they
    // are used.
    if (n == 0)
        low = high = 0;
    // Bones 40 to 295 differ by 255 and fit as bytes 0 to 255; with bone 296 the difference is 256
    // and compression is refused.
    if (high - low >= kByteBoneSpan) {
        // Bytes would wrap and name other bones: the indices stay 16-bit.
        osLogOutput("m3dOBJECT: bone indices of \"%s\" span %d values, more than 256: not compressed\n",
                    node->GetName(), high - low + 1);
        return false;
    }
    // The bytes are gathered in a separate array because wide points into the stream that is freed
    // below.
    dsVECTOR<uint8_t> bytes;
    bytes.Resize(n * 4);
    for (int32_t i = 0; i < n * 4; ++i)
        bytes[i] = uint8_t(wide[i] - low);
    // The order matters: the old stream goes while the format still says 16-bit, and the new one
    // is made once the flag says bytes.
    node->FreeStream(m3dSTREAM_INDICES);
    node->SetFormatFlags(m3dFMT_BYTE_BONES);
    if (!node->ResizeStream(m3dSTREAM_INDICES, n))
        return false;
    if (n)
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(node->GetStream(m3dSTREAM_INDICES)));
    node->SetBoneRange(uint16_t(low), uint16_t(n ? high - low + 1 : 0));
    node->UpdatePartPalettes();
    return true;
}

}   // namespace

// Does nothing on a node without geometry. The descriptor is detached first, so nodes that shared
// it keep their own range.
void m3dOBJECT::SetBoneRange(uint16_t base, uint16_t span)
{
    if (!geom)
        return;
    UnshareGeomDesc();
    geom->desc->boneBase = base;
    geom->desc->boneCount = span;
}

// The slots hold raw stream pointers, so they must be fetched again after a stream is resized,
// freed or unshared.
m3dSKIN_SLOTS m3dOBJECT::GetSkinSlots() const
{
    m3dSKIN_SLOTS slots;
    slots.indices = GetStream(m3dSTREAM_INDICES);
    slots.weights = GetStream(m3dSTREAM_WEIGHTS);
    slots.vertexCount = vertexCount;
    slots.boneBase = GetBoneBase();
    slots.byteBones = HasAnyFlag64(m3dFMT_BYTE_BONES);
    slots.byteWeights = HasAnyFlag64(m3dFMT_BYTE_WEIGHTS);
    return slots;
}

// Takes an absolute bone number; in a byte stream it is stored relative to the bone base.
bool m3dOBJECT::SetBoneIndex(int32_t vertex, int32_t slot, int32_t index)
{
    if (!GetStream(m3dSTREAM_INDICES) || !InRange(*this, vertex, slot) || index < 0 || index > 0xFFFF)
        return false;
    UnshareStream(m3dSTREAM_INDICES);
    // Fetched after the unsharing, which may put another buffer in place.
    void* stream = GetStream(m3dSTREAM_INDICES);
    const size_t at = size_t(vertex) * 4 + size_t(slot);
    if (HasAnyFlag64(m3dFMT_BYTE_BONES)) {
        // A byte holds bones base .. base + 255 only; others would wrap
        // onto a wrong bone.
        const int32_t offset = index - GetBoneBase();
        // With base 40, bones 40 to 295 can be stored and 39 or 296 are refused.
        if (offset < 0 || offset > 0xFF)
            return false;
        static_cast<uint8_t*>(stream)[at] = uint8_t(offset);
        return true;
    }
    static_cast<uint16_t*>(stream)[at] = uint16_t(index);
    WidenBoneRange(*this, index);
    return true;
}

bool m3dOBJECT::SetBoneWeight(int32_t vertex, int32_t slot, float weight)
{
    if (!GetStream(m3dSTREAM_WEIGHTS) || !InRange(*this, vertex, slot))
        return false;
    UnshareStream(m3dSTREAM_WEIGHTS);
    void* stream = GetStream(m3dSTREAM_WEIGHTS);
    const size_t at = size_t(vertex) * 4 + size_t(slot);
    // The clamp keeps the product within a byte, and the cast cuts the fraction: 0.5 becomes 127.
    // Float streams take the weight unclamped.
    if (HasAnyFlag64(m3dFMT_BYTE_WEIGHTS))
        static_cast<uint8_t*>(stream)[at] = uint8_t(std::clamp(weight * 255.0f, 0.0f, 255.0f));
    else
        static_cast<float*>(stream)[at] = weight;
    return true;
}

void m3dOBJECT::CollectBoneIndices(dsVECTOR<int32_t>& out, int32_t first, int32_t count) const
{
    out.Clear();
    if (!GetStream(m3dSTREAM_INDICES))
        return;
    // A negative first or count asks for all the node's vertices.
    if (first < 0 || count < 0) {
        first = 0;
        count = vertexCount;
    }
    // The end is clipped to the vertex count, so a range that starts beyond it yields an empty
    // list.
    const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + count, vertexCount));
    const int32_t slots = SlotsOf(*this);
    for (int32_t v = first; v < end; ++v)
        for (int32_t s = 0; s < slots; ++s)
            out.Push(GetBoneIndex(v, s));
    // Duplicates are removed only between neighbours, hence the sort first: 7, 3, 7, 5 becomes 3,
    // 5, 7.
    std::sort(out.begin(), out.end());
    out.Truncate(int32_t(std::unique(out.begin(), out.end()) - out.begin()));
}

void m3dOBJECT::UpdatePartVertexRanges()
{
    m3dGEOM_PARTS* parts = GetParts();
    if (!parts)
        return;
    // Borrowed parts are detached before they are written, and the pointer is read again because
    // it may have changed.
    if (borrowFlags & m3dBORROW_PARTS) {
        UnshareFaceGroups();
        parts = GetParts();
    }
    for (int32_t p = 0; p < parts->count; ++p) {
        m3dGEOM_PART& part = *parts->items[p];
        const int32_t end = std::min<int32_t>(part.firstFace + part.faceCount, faceCount);
        // A high of -1 survives only if the part has no faces within the node's face count; such a
        // part gets an empty range.
        int32_t low = INT32_MAX, high = -1;
        for (int32_t f = part.firstFace; f < end; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = GetFaceVertexIndex(f, c);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        if (high < 0) {
            part.firstVertex = part.vertexCount = 0;
            continue;
        }
        // The start is rounded down to a multiple of four before the count is taken, so the last
        // vertex stays covered: vertices 10 to 21 give start 8 and count 14.
        low &= ~3;
        part.firstVertex = uint16_t(std::min(low, 0xFFFF));
        part.vertexCount = uint16_t(std::min(high - low + 1, 0xFFFF));
    }
}

// Reads each part's firstVertex and vertexCount, so after a change of faces UpdatePartVertexRanges
// has to run before this.
void m3dOBJECT::UpdatePartPalettes()
{
    m3dGEOM_PARTS* parts = GetParts();
    if (!parts || !GetStream(m3dSTREAM_INDICES))
        return;
    if (borrowFlags & m3dBORROW_PARTS) {
        UnshareFaceGroups();
        parts = GetParts();
    }
    dsVECTOR<int32_t> bones;
    for (int32_t p = 0; p < parts->count; ++p) {
        m3dGEOM_PART& part = *parts->items[p];
        CollectBoneIndices(bones, part.firstVertex, part.vertexCount);
        const objBONE_PALETTE palette = objBonePalette(bones);
        // Lengths beyond a byte only occur in parts above every palette
        // limit; they are cut to 255.
        part.wordA = uint16_t(std::max(palette.firstStart, 0));
        part.byteA = uint8_t(std::min(palette.firstLength, 255));
        // A negative start means no second run. The first start is instead raised to 0, so an
        // absent first run shows only in its length.
        part.wordB = palette.secondStart < 0 ? kNoSecondRange : uint16_t(palette.secondStart);
        part.byteB = uint8_t(std::min(palette.secondLength, 255));
    }
}

bool m3dOBJECT::CompressBoneIndices() { return CompressNode(this, 0); }

void m3dOBJECT::RemapBoneIndices(const int32_t* oldToNew, int32_t count)
{
    if (!HasSkinData())
        return;
    // New numbers may lie outside the 256 bones a byte stream can reach, where SetBoneIndex would
    // refuse them.
    ExpandBoneIndices();
    // A bone outside the table, or one with a negative entry, keeps its number: with {4, -1}, 0
    // becomes 4 while 1 and 2 stay.
    auto mapped = [&](int32_t index) {
        return index >= 0 && index < count && oldToNew[index] >= 0 ? oldToNew[index] : index;
    };
    dsVECTOR<int32_t> indices;
    indices.Resize(vertexCount * 4);
    for (int32_t v = 0; v < vertexCount; ++v)
        for (int32_t s = 0; s < 4; ++s)
            indices[v * 4 + s] = mapped(GetBoneIndex(v, s));
    // Every slot is rewritten, so the range is built afresh.
    SetBoneRange(0, 0);
    // SetBoneIndex widens the emptied range with each write, so it ends up spanning exactly the
    // new numbers.
    for (int32_t v = 0; v < vertexCount; ++v)
        for (int32_t s = 0; s < 4; ++s)
            SetBoneIndex(v, s, indices[v * 4 + s]);
}

void m3dOBJECT::RemapPartCompounds(const int32_t* oldToNew, int32_t count)
{
    if (!(flags & m3dOBJ_PARTS_IN_COMPOUNDS) || !GetParts())
        return;
    UnshareFaceGroups();
    m3dGEOM_PARTS* parts = GetParts();
    for (int32_t k = 0; k < parts->count; ++k) {
        const int32_t index = parts->items[k]->index;
        // Parts with index -1 or without a valid new number keep the index they have.
        if (index >= 0 && index < count && oldToNew[index] >= 0)
            parts->items[k]->index = int16_t(oldToNew[index]);
    }
}

// The reverse of CompressNode: with base 40, byte 5 becomes bone 45. The bone range is left alone,
// as the bones named are the same.
void m3dOBJECT::ExpandBoneIndices()
{
    if (!HasAnyFlag64(m3dFMT_BYTE_BONES))
        return;
    const int32_t n = vertexCount;
    const void* stream = GetStream(m3dSTREAM_INDICES);
    dsVECTOR<uint16_t> wide;
    if (stream) {
        wide.Resize(n * 4);
        for (int32_t i = 0; i < n * 4; ++i)
            wide[i] = uint16_t(GetBoneBase() + static_cast<const uint8_t*>(stream)[i]);
    }
    FreeStream(m3dSTREAM_INDICES);
    ClearFormatFlags(m3dFMT_BYTE_BONES);
    // A node without an index stream only loses the format flag.
    if (!stream || !ResizeStream(m3dSTREAM_INDICES, n))
        return;
    if (n)
        std::copy(wide.begin(), wide.end(), static_cast<uint16_t*>(GetStream(m3dSTREAM_INDICES)));
}

// Gives 0 for a node that is not skinned. If both skin flags are set, the compound limit applies.
int32_t m3dOBJECT::GetPaletteLimit()
{
    if (!(flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)))
        return 0;
    const bool compound = (flags & m3dOBJ_SKIN_ALT) != 0;
    const m3dGEOM_PARTS* parts = GetParts();
    const m3dGEOM_PART* first = parts && parts->count ? parts->items[0] : nullptr;
    // The first part's material decides for the whole node; without parts the full limit is used.
    const bool reduced = first && objMaterialClassifier(this, first).reducedPalette;
    if (compound)
        return reduced ? objPALETTE_LIMIT_COMPOUND_REDUCED : objPALETTE_LIMIT_COMPOUND;
    return reduced ? objPALETTE_LIMIT_SKIN_REDUCED : objPALETTE_LIMIT_SKIN;
}

bool m3dOBJECT::HasPartInCompound(int32_t compound) const
{
    const m3dGEOM_PARTS* parts = GetParts();
    if (!(flags & m3dOBJ_BONE) || !geom || !parts || !parts->count)
        return false;
    // The value -1 asks whether the node belongs to a compound at all, and only the first part is
    // consulted. Other values are searched for among all parts.
    if (compound == -1)
        return parts->items[0]->index != -1;
    for (int32_t p = 0; p < parts->count; ++p)
        if (parts->items[p]->index == compound)
            return true;
    return false;
}

bool m3dOBJECT::AppendSkinVertices(m3dOBJECT* source, int32_t count, const int32_t* sourceVertices)
{
    if (!geom || !source || !source->GetStream(m3dSTREAM_INDICES) || count < 0 || (count && !sourceVertices))
        return false;
    // All source vertices are checked before anything changes, so a bad list leaves both nodes
    // untouched.
    for (int32_t i = 0; i < count; ++i)
        if (sourceVertices[i] < 0 || sourceVertices[i] >= source->vertexCount)
            return false;
    // Both nodes go to 16-bit indices, the source included. The copied bones could lie outside
    // this node's byte range, and the buffer below is written as 16-bit values.
    ExpandBoneIndices();
    source->ExpandBoneIndices();
    const int32_t n = vertexCount;
    if (!ResizeSkinStreams(n + count))
        return false;
    // The streams now hold n + count vertices while the vertex count stays
    // n: the writes go to the buffers directly.
    uint16_t* indices = static_cast<uint16_t*>(GetStream(m3dSTREAM_INDICES));
    // The pointer may be null when there is no weight stream, and it may lead to bytes;
    // byteWeights tells which way to write.
    float* weights = static_cast<float*>(GetStream(m3dSTREAM_WEIGHTS));
    const bool byteWeights = HasAnyFlag64(m3dFMT_BYTE_WEIGHTS);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const size_t at = size_t(n + i) * 4 + size_t(j);
            const int32_t bone = source->GetBoneIndex(sourceVertices[i], j);
            indices[at] = uint16_t(bone);
            // The range is widened by hand because SetBoneIndex, which normally does it, rejects
            // vertices at or past vertexCount.
            WidenBoneRange(*this, bone);
            if (weights) {
                const float w = source->GetBoneWeight(sourceVertices[i], j);
                if (byteWeights)
                    reinterpret_cast<uint8_t*>(weights)[at] = uint8_t(std::clamp(w * 255.0f, 0.0f, 255.0f));
                else
                    weights[at] = w;
            }
        }
    return true;
}
