// vidORD: the object render data record and its part records.
#include "engine/draw/vid_ord.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/draw/vid_mtl_switch.h"
#include "engine/ds/ds_ref.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/os/ds_fixed_alloc.h"
#include "engine/os/os_heap.h"
#include "engine/video/vid_fvf_descr.h"

namespace {

// Part records start a cache line: the words a build reads of a part it
// keeps then lie in one line (vid_ord_key_cache.h). The record's block
// starts one too, so its parts can.
constexpr uint32_t kOrdLine = 64;
// The allocator is asked for kOrdLine alignment, so neither type may need a stricter one, or the
// placement new calls below would build on a misaligned address.
static_assert(alignof(vidORD_PART) <= kOrdLine && alignof(vidORD) <= kOrdLine);
// Adds the offset of `keys` in the part to that of `flags` in the cache: everything ahead of
// `flags` must end within the first 64 bytes. A field put in front of either can break this.
static_assert(offsetof(vidORD_PART, keys) + offsetof(vidORD_KEY_CACHE, flags) <= kOrdLine,
              "the words a build reads of a part it keeps fit one line");

// Makes a part in a block of its own, for indices the record's block has no room for. Null when
// the allocator has no memory. Such a part ends through FreeOrdPart, which hands back the same
// size and alignment.
vidORD_PART* NewOrdPart()
{
    void* block = dsFIXED_ALLOC::Global().Alloc(uint32_t(sizeof(vidORD_PART)), kOrdLine);
    return block ? new (block) vidORD_PART() : nullptr;
}

void FreeOrdPart(vidORD_PART* part)
{
    if (!part)
        return;
    part->~vidORD_PART();
    dsFIXED_ALLOC::Global().Free(part, uint32_t(sizeof(vidORD_PART)), kOrdLine);
}

}   // namespace

// The all-ones address serves as a tag to compare with; it must not be dereferenced. Test a slot
// with vidOrdIsChunk() before following it.
vidDEFRAG_CHUNK* vidOrdSystemMemory() { return reinterpret_cast<vidDEFRAG_CHUNK*>(~uintptr_t(0)); }

bool vidOrdIsChunk(const vidDEFRAG_CHUNK* chunk) { return chunk && chunk != vidOrdSystemMemory(); }

// --- part records ----------------------------------------------------------------------------

vidORD_PART& vidORD_PART::operator=(const vidORD_PART& other)
{
    // Without this test a self-assignment would free the variant table and then copy from it.
    if (this == &other)
        return *this;
    colourCount = other.colourCount;
    extraCount = other.extraCount;
    for (int32_t i = 0; i < MAX_COLOUR * VIEWS; ++i)
        colour[i] = other.colour[i];
    extra = other.extra;
    kind1 = other.kind1;
    kind2 = other.kind2;
    drawRecord = other.drawRecord;
    // The old table goes before the copy is tried, so what this call leaves in the two fields is
    // what stays when the source has no table or the allocation fails.
    vidMtlFreeVariants(variants, variantCount);
    if (other.variants && other.variantCount) {
        const size_t bytes = sizeof(vidMTL_VARIANT) * other.variantCount;
        if (void* copy = dsMalloc(bytes, __FILE__, __LINE__)) {
            std::memcpy(copy, other.variants, bytes);
            variants = static_cast<const vidMTL_VARIANT*>(copy);
            variantCount = other.variantCount;
        }
    }
    currentVariant = other.currentVariant;
    // The kept keys describe the fields just overwritten. Lapse() only clears validity and the
    // texture count, so a far texture block already allocated stays for reuse.
    keys.Lapse();
    setupMemo = vidMTL_SETUP_PART_MEMO();
    return *this;
}

vidORD_PART::~vidORD_PART() { vidMtlFreeVariants(variants, variantCount); }

void vidORD_PART::ResetEntries()
{
    // Only the entries level lapses: the pass flags come from the draw record and the variants,
    // which this leaves alone.
    keys.entriesValid = false;
    colourCount = 0;
    extraCount = 0;
    for (vidRENDER_ENTRY& e : colour)
        e.Clear();
    extra.Clear();
    kind1.Clear();
    kind2.Clear();
}

const vidMTL_VARIANT* vidORD_PART::CurrentVariant() const
{
    // The index is checked on each call because it is stored apart from the table: with 3
    // variants, an index of 3 gives null.
    if (!variants || currentVariant == vidMTL_VARIANT::NONE || currentVariant >= variantCount)
        return nullptr;
    return &variants[currentVariant];
}

// --- the record ------------------------------------------------------------------------------

namespace {

// Rounds up by integer division: with alignment 64, 100 bytes become 128 and 128 stay 128.
constexpr size_t OrdAlignUp(size_t bytes, size_t alignment) { return (bytes + alignment - 1) / alignment * alignment; }
constexpr uint32_t kOrdMaxSlabBytes = 16 * 1024;
constexpr size_t kOrdPointersAt = OrdAlignUp(sizeof(vidORD), alignof(vidORD_PART*));
// The distance of two parts in the block: each starts a line.
constexpr size_t kOrdPartStride = OrdAlignUp(sizeof(vidORD_PART), kOrdLine);

// Offset of the first part: header, then one pointer per slab part, then padding to the next line.
// It depends on the part count, so SlabPart() finds the right address only with the count the
// block was made with.
size_t OrdPartsAt(int32_t slabParts)
{
    return OrdAlignUp(kOrdPointersAt + size_t(slabParts) * sizeof(vidORD_PART*), kOrdLine);
}

}   // namespace

uint32_t vidORD::SlabBytes(int32_t slabParts)
{
    return uint32_t(OrdPartsAt(slabParts) + size_t(slabParts) * kOrdPartStride);
}

// The address is computed, not stored. It also serves as the mark that tells the block's own
// pointer array from a heap one, even in a record with no slab parts.
vidORD_PART** vidORD::SlabPointers() const
{
    return reinterpret_cast<vidORD_PART**>(reinterpret_cast<uintptr_t>(this) + kOrdPointersAt);
}

vidORD_PART* vidORD::SlabPart(int32_t index) const
{
    return reinterpret_cast<vidORD_PART*>(reinterpret_cast<uintptr_t>(this) + OrdPartsAt(m_slabParts) +
                                          size_t(index) * kOrdPartStride);
}

// Instances created with parameters choose among the variants of render
// data, so the first render data installs the object library's material-set
// hook (engine/obj/obj_render_hooks.h), which links below this one.
vidORD* vidORD::Create(int32_t partCount)
{
    objSetMaterialSetHook(vidApplyMaterialSet);
    if (partCount < 0)
        return nullptr;
    // A record of many parts makes them one block each: a block near the
    // allocator's page size would leave most of its page unused.
    const int32_t slabParts = SlabBytes(partCount) <= kOrdMaxSlabBytes ? partCount : 0;
    void* block = dsFIXED_ALLOC::Global().Alloc(SlabBytes(slabParts), kOrdLine);
    if (!block)
        return nullptr;
    vidORD* ord = new (block) vidORD();
    // Must be set before ResizeParts(), which decides by it where each part goes, and before
    // Destroy(), which works out the block's size from it.
    ord->m_slabParts = slabParts;
    // `parts` is still null here, so even a count of 0 goes through ChangePartCount() and leaves
    // `parts` pointing at the block's own array.
    if (!ord->ResizeParts(partCount)) {
        ord->Destroy();
        return nullptr;
    }
    return ord;
}

vidORD::~vidORD()
{
    // Slab parts only run their destructor, since their memory goes with the record's block; later
    // ones give back a block each.
    for (int32_t i = 0; i < partCount; ++i) {
        if (i < m_slabParts)
            parts[i]->~vidORD_PART();
        else
            FreeOrdPart(parts[i]);
    }
    if (parts != SlabPointers())
        dsFree(parts);
    parts = nullptr;
    partCount = 0;
}

void vidORD::Destroy()
{
    // Taken before the destructor runs, while m_slabParts may still be read. It must equal the
    // size Create() asked for.
    const uint32_t bytes = SlabBytes(m_slabParts);
    this->~vidORD();
    dsFIXED_ALLOC::Global().Free(this, bytes, kOrdLine);
}

uint32_t vidORD::GetMemSize() const
{
    size_t bytes = sizeof(vidORD) + size_t(partCount) * (sizeof(vidORD_PART) + sizeof(vidORD_PART*));
    for (int32_t i = 0; i < partCount; ++i)
        if (parts[i]->keys.far)
            bytes += sizeof(vidORD_KEY_CACHE::FAR_TEXTURES);
    return uint32_t(bytes);
}

// Fills the new array first and switches to it last. With 4 slab parts, growing from 4 to 6 takes
// a heap array, makes parts 4 and 5 in their own blocks and copies pointers 0 to 3. Cutting back
// to 3 ends parts 3 to 5, copies pointers 0 to 2 into the block's array and frees the heap one.
bool vidORD::ChangePartCount(int32_t count)
{
    if (count < 0)
        return false;
    // The pointer array: the block's own while the parts fit in it.
    vidORD_PART** array = SlabPointers();
    if (count > m_slabParts) {
        array = static_cast<vidORD_PART**>(dsMalloc(size_t(count) * sizeof(vidORD_PART*)));
        if (!array)
            return false;
    }
    // The index alone tells how a part was made, so a part must never move to another index.
    auto end = [this](int32_t index, vidORD_PART* part) {
        if (index < m_slabParts)
            part->~vidORD_PART();
        else
            FreeOrdPart(part);
    };
    // The new parts first: nothing changes when one cannot be had.
    for (int32_t i = partCount; i < count; ++i) {
        array[i] = i < m_slabParts ? new (SlabPart(i)) vidORD_PART() : NewOrdPart();
        if (!array[i]) {
            for (int32_t j = partCount; j < i; ++j)
                end(j, array[j]);
            if (array != SlabPointers())
                dsFree(array);
            return false;
        }
    }
    // Runs while `parts` is still the old array, which may be freed just below.
    for (int32_t i = count; i < partCount; ++i)
        end(i, parts[i]);
    // The arrays are the same only when both are the block's own; the kept pointers are then
    // already in place.
    if (array != parts) {
        for (int32_t i = 0; i < count && i < partCount; ++i)
            array[i] = parts[i];
        if (parts && parts != SlabPointers())
            dsFree(parts);
    }
    parts = array;
    partCount = count;
    return true;
}

void vidORD::CloneInto(m3dOBJECT* object)
{
    if (!object || !object->geom || Of(object) == this)
        return;
    vidORD* target = Of(object);
    if (!target) {
        target = Create(partCount);
        if (!target)
            return;
        object->geom->ord = target;
    } else if (!target->ResizeParts(partCount)) {
        return;
    }
    target->faceChunk = faceChunk;
    target->faceByteOffset = faceByteOffset;
    for (int32_t k = 0; k < vidORD_STREAMS; ++k) {
        target->streamChunks[k] = streamChunks[k];
        target->streamParams[k] = streamParams[k];
        target->elementSizes[k] = elementSizes[k];
    }
    // The copy owns none of the data it names.
    target->ownership = 0;
    // The reference is added before the old one is released, and equal pointers leave the counts
    // alone.
    if (this->object != target->object) {
        if (this->object)
            this->object->AddRef();
        if (target->object)
            target->object->Release();
        target->object = this->object;
    }
    if (buffer != target->buffer) {
        if (buffer)
            ++buffer->refCount;
        // Dropping the last reference deletes the data and the buffer: a count of 2 falls to 1 and
        // the buffer stays, a count of 1 falls to 0 and it goes.
        if (target->buffer && --target->buffer->refCount <= 0) {
            delete[] target->buffer->data;
            delete target->buffer;
        }
        target->buffer = buffer;
    }
    target->word = word;
    // Both records have partCount parts by now. The assignment gives each target part its own
    // variant table and lapses its caches.
    for (int32_t i = 0; i < partCount; ++i)
        *target->parts[i] = *parts[i];
    // Any non-null slot counts, the system-memory marker included. The bits are only set here,
    // never cleared.
    if (faceChunk)
        object->stateFlags |= 0x400;
    if (streamChunks[0])
        object->stateFlags |= 0x200;
}

vidORD* vidORD::Of(const m3dOBJECT* object)
{
    return object && object->geom ? static_cast<vidORD*>(object->geom->ord) : nullptr;
}

vidORD* vidORD::Ensure(m3dOBJECT* object)
{
    if (!object || !object->geom)
        return nullptr;
    if (vidORD* ord = Of(object))
        return ord;
    const m3dGEOM_PARTS* table = object->GetParts();
    vidORD* ord = Create(table ? table->count : 0);
    // When Create() fails this stores the null the holder already had, so a later call tries
    // again.
    object->geom->ord = ord;
    return ord;
}

// --- ahead of a build ------------------------------------------------------------------------

void vidOrdPrefetchForBuild(const vidORD& ord, const m3dOBJECT& object)
{
    const m3dGEOM_PARTS* geometry = object.GetParts();
    for (int32_t i = 0; i < ord.partCount; ++i) {
        const vidORD_PART& part = ord.Part(i);
        const char* head = reinterpret_cast<const char*>(&part);
        __builtin_prefetch(head);
        __builtin_prefetch(head + kOrdLine);
        // The record and the geometry may differ in part count, so the index is checked against
        // both.
        if (geometry && i < geometry->count && geometry->items[i])
            __builtin_prefetch(geometry->items[i]);
        if (part.variants && part.currentVariant < part.variantCount)
            __builtin_prefetch(&part.variants[part.currentVariant]);
    }
}

// --- vertex format ---------------------------------------------------------------------------

void vidOrdFormatMasks(const m3dOBJECT& object, uint64_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    const m3dGEOM_DESC* desc = object.GetDesc();
    if (!desc)
        return;
    uint64_t own = 0;
    if (desc->positions) {
        own |= vidFVF_POSITION;
        // Compact positions come as four shorts.
        if (desc->format & m3dFMT_QUANT_POSITIONS)
            own |= vidFVF_POSITION_16 | vidFVF_POSITION_4;
    }
    // Weights need m3dOBJ_SKIN itself, while indices are also taken with m3dOBJ_SKIN_ALT: an
    // object with only the latter gets indices and no weights.
    if ((object.flags & m3dOBJ_SKIN) && desc->boneWeights) {
        own |= vidFVF_WEIGHTS_4;
        if (desc->format & m3dFMT_BYTE_WEIGHTS)
            own |= vidFVF_WEIGHTS_BYTE;
    }
    if ((object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) && desc->boneIndices)
        own |= vidFVF_INDICES;
    // The interleaved layout's element bits are the format word's.
    const uint64_t shared = desc->interleaved ? desc->layoutFlags : 0;
    out[0] = own | shared;
    out[1] = own;
    out[2] = shared;
}
