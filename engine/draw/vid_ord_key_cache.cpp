#include "engine/draw/vid_ord_key_cache.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_heap.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_resource_collector.h"

namespace {

constexpr uint16_t kEntryBits =
    vidRFLAG_KIND2_ONLY | vidRFLAG_NO_COLOUR | vidRFLAG_VIEW_0 | vidRFLAG_VIEW_1 | vidRFLAG_NO_FALLBACK_KIND2;

vidORD_KEY_CACHE::DESC DescOf(const txmTEXTURE* texture)
{
    vidORD_KEY_CACHE::DESC d;
    if (texture) {
        d.usage = texture->desc.usage;
        d.alphaKillRef = texture->desc.alphaKillRef;
    }
    return d;
}

// The draw record's textures in a fixed order (base 3, lightmap 2, three
// layers of 5).
constexpr int32_t kRecordTextures = 20;
void RecordTextures(const vidPASS_OBJ& record, const txmTEXTURE* (&out)[kRecordTextures])
{
    int32_t n = 0;
    out[n++] = record.mtl.base.tex.Get();
    out[n++] = record.mtl.base.texDet.Get();
    out[n++] = record.mtl.base.texRef.Get();
    out[n++] = record.mtl.lm.texDif.Get();
    out[n++] = record.mtl.lm.texDir.Get();
    for (const vidPASS_OBJ_LAYER& layer : record.mtl.layer) {
        out[n++] = layer.texDiff.Get();
        out[n++] = layer.texNM.Get();
        out[n++] = layer.texSpec.Get();
        out[n++] = layer.texDet.Get();
        out[n++] = layer.texRef.Get();
    }
}

// The record's key: its 8-byte words, the scale's bytes masked out, mixed
// in eight independent lanes (a multiply and a rotation a word, so the
// lanes' chains overlap) and folded.
constexpr size_t kScaleAt = offsetof(vidPASS_OBJ, scale);
constexpr size_t kRecordWords = sizeof(vidPASS_OBJ) / 8;
constexpr size_t kScaleWord = kScaleAt / 8;
constexpr uint64_t kScaleMask = ~(uint64_t(0xFFFFFFFFu) << (kScaleAt % 8 * 8));
constexpr size_t kKeyLanes = 8;
static_assert(std::is_standard_layout_v<vidPASS_OBJ>);
static_assert(sizeof(vidPASS_OBJ) % 8 == 0 && kScaleAt % 8 <= 4 && sizeof(float) == 4);

constexpr uint64_t kKeyMix = 0x9E3779B97F4A7C15ull;

uint64_t KeyRotl(uint64_t v, int bits) { return std::rotl(v, bits); }

uint64_t KeyLane(uint64_t lane, uint64_t word) { return KeyRotl((lane ^ word) * kKeyMix, 31); }

uint64_t RecordWord(const unsigned char* bytes, size_t index)
{
    uint64_t word;
    std::memcpy(&word, bytes + index * 8, 8);
    return index == kScaleWord ? word & kScaleMask : word;
}

// The final mix spreads every lane's bits over the whole key.
uint64_t KeyFinish(uint64_t key)
{
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    return key ^ (key >> 33);
}

uint64_t RecordKey(const vidPASS_OBJ& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    uint64_t lanes[kKeyLanes];
    for (size_t l = 0; l < kKeyLanes; ++l)
        lanes[l] = kKeyMix * (2 * l + 1);
    size_t i = 0;
    for (; i + kKeyLanes <= kRecordWords; i += kKeyLanes)
        for (size_t l = 0; l < kKeyLanes; ++l)
            lanes[l] = KeyLane(lanes[l], RecordWord(bytes, i + l));
    for (size_t l = 0; i + l < kRecordWords; ++l)
        lanes[l] = KeyLane(lanes[l], RecordWord(bytes, i + l));
    uint64_t key = 0;
    for (size_t l = 0; l < kKeyLanes; ++l)
        key ^= KeyRotl(lanes[l], int(8 * l));
    return KeyFinish(key);
}

uint8_t SlotCount(const vidMTL_VARIANT& variant)
{
    return uint8_t(variant.passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES) ? variant.passCount
                                                                            : vidMTL_VARIANT::MAX_PASSES);
}

// The flags level but for the record's key: the generation, the variant's
// slots and the kept textures' usage words (equal record bytes hold the
// same texture pointers, so only their usage needs a look).
inline bool SlotsAndTexturesCurrent(const vidORD_KEY_CACHE& cache, const vidMTL_VARIANT& variant, uint32_t generation)
{
    if (!cache.flagsValid || cache.generation != generation || cache.slotCount != SlotCount(variant))
        return false;
    for (uint8_t s = 0; s < cache.slotCount; ++s)
        if (cache.slots[s].pass != variant.slots[s].pass || cache.slots[s].data != variant.slots[s].data)
            return false;
    const int32_t count = cache.textureCount;
    const int32_t near = count < vidORD_KEY_CACHE::NEAR_TEXTURES ? count : vidORD_KEY_CACHE::NEAR_TEXTURES;
    for (int32_t i = 0; i < near; ++i)
        if (!(DescOf(cache.textures[i]) == cache.descs[i]))
            return false;
    for (int32_t i = 0; i < count - near; ++i)
        if (!(DescOf(cache.far->textures[i]) == cache.far->descs[i]))
            return false;
    return true;
}

bool FlagsCurrent(const vidORD_KEY_CACHE& cache, const vidORD_PART& part, const vidMTL_VARIANT& variant,
                  uint32_t generation)
{
    return SlotsAndTexturesCurrent(cache, variant, generation) && RecordKey(part.drawRecord) == cache.record;
}

// Keeps a texture as the cache's index-th; false when the far block is
// needed and cannot be had.
bool KeepTexture(vidORD_KEY_CACHE& cache, int32_t index, const txmTEXTURE* texture)
{
    if (index < vidORD_KEY_CACHE::NEAR_TEXTURES) {
        cache.textures[index] = texture;
        cache.descs[index] = DescOf(texture);
        return true;
    }
    if (!cache.far) {
        void* block = dsMalloc(sizeof(vidORD_KEY_CACHE::FAR_TEXTURES), __FILE__, __LINE__);
        if (!block)
            return false;
        cache.far = new (block) vidORD_KEY_CACHE::FAR_TEXTURES();
    }
    const int32_t at = index - vidORD_KEY_CACHE::NEAR_TEXTURES;
    cache.far->textures[at] = texture;
    cache.far->descs[at] = DescOf(texture);
    return true;
}

void KeepFlags(vidORD_KEY_CACHE& cache, const vidORD_PART& part, const vidMTL_VARIANT& variant)
{
    // The record changed since its key was taken: written, or filled from
    // other inputs. The build that filled it, if any, marks it again.
    cache.Lapse();
    cache.generation = vidGetRecordGeneration();
    cache.slotCount = SlotCount(variant);
    vidRESOURCE_COLLECTOR collector;
    for (uint8_t s = 0; s < cache.slotCount; ++s) {
        const vidMTL_VARIANT::SLOT& slot = variant.slots[s];
        cache.slots[s] = slot;
        cache.flags[s] = 0;
        const vidPASS* pass = slot.pass < vidPASS_COUNT ? vidGetPass(slot.pass) : nullptr;
        if (!pass)
            continue;
        const void* record = GetPassData(slot.pass, slot.data);
        pass->GetRenderFlags(cache.flags[s], part.drawRecord, record);
        if (record)
            pass->CollectResources(collector, record);
    }
    cache.record = RecordKey(part.drawRecord);
    const txmTEXTURE* recordTextures[kRecordTextures];
    RecordTextures(part.drawRecord, recordTextures);
    int32_t count = 0;
    auto keep = [&](const txmTEXTURE* texture) {
        if (!texture)
            return true;
        if (count == vidORD_KEY_CACHE::TEXTURES || !KeepTexture(cache, count, texture))
            return false;
        ++count;
        return true;
    };
    for (const txmTEXTURE* texture : recordTextures)
        if (!keep(texture))
            return;   // the flags stand for this call only
    // The pooled pass records hold their textures for the generation.
    for (int32_t i = 0; i < collector.Count(); ++i)
        if (!keep(collector.Get(i)))
            return;
    cache.textureCount = uint8_t(count);
    cache.flagsValid = true;
}

}   // namespace

vidORD_KEY_CACHE::~vidORD_KEY_CACHE() { dsFree(far); }

void vidORD_KEY_CACHE::Lapse()
{
    fillValid = false;
    flagsValid = false;
    entriesValid = false;
    textureCount = 0;
}

const uint8_t* vidOrdPassFlags(vidORD_PART& part)
{
    const vidMTL_VARIANT* variant = part.CurrentVariant();
    if (!variant) {
        part.keys.Lapse();
        return nullptr;
    }
    if (!FlagsCurrent(part.keys, part, *variant, vidGetRecordGeneration()))
        KeepFlags(part.keys, part, *variant);
    return part.keys.flags;
}

bool vidOrdPartTakesLightData(vidORD_PART& part)
{
    const uint8_t* flags = vidOrdPassFlags(part);
    if (!flags)
        return false;
    const vidMTL_VARIANT* variant = part.CurrentVariant();
    const uint32_t n = variant->passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES) ? variant->passCount
                                                                                 : uint32_t(vidMTL_VARIANT::MAX_PASSES);
    for (uint32_t s = 0; s < n; ++s)
        if (flags[s] & vidRENDER_FLAG_LIGHT_DATA)
            return true;
    return false;
}

// The context packs the platform record field by field: a field added to
// the record must be packed below too.
static_assert(sizeof(vidPASS_PLATFORM) == 7, "pack every platform field into the entry context");

vidORD_ENTRY_CONTEXT vidOrdEntryContext(const m3dOBJECT& object, uint16_t vertexFormat,
                                        const vidPASS_PLATFORM& platform, uint32_t features)
{
    vidORD_ENTRY_CONTEXT context;
    context.words[0] =
        uint64_t(features) | uint64_t(object.stateFlags & kEntryBits) << 32 | uint64_t(vertexFormat) << 48;
    context.words[1] = uint64_t(platform.id) | uint64_t(platform.vendor) << 8 | uint64_t(platform.dxn) << 16 |
                       uint64_t(platform.tess_support) << 24 | uint64_t(platform.z_sample_dot) << 32 |
                       uint64_t(platform.z_sample_float) << 40 | uint64_t(platform.fetch4) << 48 |
                       uint64_t((object.flags & vidOBJ_FALLBACK_DATA) ? 1 : 0) << 56;
    return context;
}

namespace {

bool EntriesCurrent(const vidORD_KEY_CACHE& cache, uint32_t generation, const vidORD_ENTRY_CONTEXT& context)
{
    return cache.flagsValid && cache.entriesValid && cache.generation == generation && cache.context == context;
}

}   // namespace

bool vidOrdEntriesCurrent(const vidORD_PART& part, const vidORD_ENTRY_CONTEXT& context, uint16_t& addedState)
{
    if (!EntriesCurrent(part.keys, vidGetRecordGeneration(), context))
        return false;
    addedState = part.keys.addedState;
    return true;
}

bool vidOrdPartCurrent(const vidORD_PART& part, uint32_t generation, const vidORD_ENTRY_CONTEXT& context,
                       uint16_t& addedState)
{
    const vidMTL_VARIANT* variant = part.CurrentVariant();
    // The cheap entry-level words first: the record's key last.
    if (!variant || !EntriesCurrent(part.keys, generation, context) ||
        !FlagsCurrent(part.keys, part, *variant, generation))
        return false;
    addedState = part.keys.addedState;
    return true;
}

void vidOrdEntriesBuilt(vidORD_PART& part, const vidORD_ENTRY_CONTEXT& context, uint16_t addedState)
{
    vidORD_KEY_CACHE& cache = part.keys;
    cache.entriesValid = cache.flagsValid && cache.generation == vidGetRecordGeneration();
    cache.context = context;
    cache.addedState = addedState;
}

bool vidOrdPartKept(const vidORD_PART& part, uint64_t fill, uint32_t generation, uint16_t& addedState)
{
    const vidORD_KEY_CACHE& cache = part.keys;
    // The record holds what its key was taken from: the rest of the flags
    // level and the entries level decide (the key words first, the variant
    // after).
    if (!cache.fillValid || cache.fill != fill || !cache.entriesValid)
        return false;
    const vidMTL_VARIANT* variant = part.CurrentVariant();
    if (!variant || !SlotsAndTexturesCurrent(cache, *variant, generation))
        return false;
    addedState = cache.addedState;
    return true;
}

void vidOrdFillBuilt(vidORD_PART& part, uint64_t fill)
{
    vidORD_KEY_CACHE& cache = part.keys;
    cache.fill = fill;
    cache.fillValid = cache.flagsValid && cache.entriesValid;
}

// --- the fill's inputs ------------------------------------------------------------------------

namespace {

// The words of the fill key, mixed a pair at a time into two lanes (a
// change to any one word changes its lane, and so the key) and folded.
struct FILL_KEY {
    uint64_t a = kKeyMix;
    uint64_t b = 3 * kKeyMix;

    void Add(uint64_t first, uint64_t second)
    {
        a = KeyLane(a, first);
        b = KeyLane(b, second);
    }
    uint64_t Finish() const { return KeyFinish(a ^ KeyRotl(b, 32)); }
};

uint64_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t PointerBits(const void* pointer) { return uint64_t(reinterpret_cast<uintptr_t>(pointer)); }

// A layer's fields: its kind and sets (each taken whole), its three value
// words and its four textures.
void AddLayer(FILL_KEY& key, const vidMTL_LAYER& layer)
{
    const uint64_t sets = uint64_t(layer.kind) | uint64_t(layer.setA0 & 0xF) << 2 | uint64_t(layer.setA1 & 0xF) << 6 |
                          uint64_t(layer.setB0 & 0x7) << 10 | uint64_t(layer.setB1 & 0x7) << 13 |
                          uint64_t(layer.setC0 & 0xF) << 16 | uint64_t(layer.setC1 & 0xF) << 20;
    key.Add(sets | uint64_t(uint32_t(layer.value2)) << 32, uint64_t(layer.value0) | uint64_t(layer.value1) << 32);
    key.Add(PointerBits(layer.texture[0]), PointerBits(layer.texture[1]));
    key.Add(PointerBits(layer.texture[2]), PointerBits(layer.texture[3]));
}

}   // namespace

uint64_t vidOrdFillHeadKey(const vidDRAW_RECORD_HEAD& head, const vidORD_ENTRY_CONTEXT& context)
{
    FILL_KEY key;
    key.Add(uint64_t(head.coordSpace) | uint64_t(head.skinType) << 8 | uint64_t(head.billboard) << 16 |
                uint64_t(head.decal) << 24 | uint64_t(head.geom) << 32,
            FloatBits(head.z_bias) | FloatBits(head.z_bias_ss) << 32);
    key.Add(FloatBits(head.scale), context.words[0]);
    key.Add(context.words[1], 0);
    return key.Finish();
}

uint64_t vidOrdFillKey(uint64_t headKey, const m3dGEOM_PART* part)
{
    FILL_KEY key;
    // No part: no layers and no densities, unlike any part's count.
    const int32_t count = part ? part->layers.Count() : -1;
    key.Add(headKey, uint64_t(uint32_t(count)));
    if (!part)
        return key.Finish();
    // The densities two floats a word, as they lie in memory (sets 0 and 1
    // of row 0 in the first word).
    static_assert(vidPASS_TEX_SETS == 5 && sizeof(float) == 4);
    uint64_t row0[2], row1[2];
    std::memcpy(row0, part->rangeMin, sizeof row0);
    std::memcpy(row1, part->rangeMax + 1, sizeof row1);
    key.Add(row0[0], row0[1]);
    key.Add(FloatBits(part->rangeMin[4]) | FloatBits(part->rangeMax[0]) << 32, row1[0]);
    key.Add(row1[1], 0);
    for (int32_t i = 0; i < count; ++i)
        AddLayer(key, part->layers[i]);
    return key.Finish();
}

// --- the object's own inputs -----------------------------------------------------------------

vidORD_HEAD_INPUTS vidOrdHeadInputs(const m3dOBJECT& object, const vidORD_ENTRY_CONTEXT& context, uint32_t generation)
{
    vidORD_HEAD_INPUTS in;
    const m3dOBJ_GEOM* geom = object.geom;
    const m3dGEOM_DESC* desc = geom ? geom->desc : nullptr;
    const uint64_t streams =
        desc ? 1u | uint64_t(desc->positions != nullptr) << 1 | uint64_t(desc->boneWeights != nullptr) << 2 |
                   uint64_t(desc->boneIndices != nullptr) << 3 | uint64_t(desc->interleaved != nullptr) << 4
             : 0;
    in.words[0] = uint64_t(object.flags) |
                  uint64_t((object.hideFlags & (vidMTL_OBJ_BILLBOARD | vidMTL_OBJ_BILLBOARD_AXIS_Y)) >> 29) << 32 |
                  uint64_t(geom ? geom->sortBias : 0) << 40 | streams << 48;
    if (desc) {
        in.words[1] = desc->format;
        in.words[2] = desc->elements;
        in.words[3] = desc->layoutFlags;
    }
    in.words[4] = FloatBits(vidDrawRecordScale(object, nullptr)) | uint64_t(generation) << 32;
    in.words[5] = context.words[0];
    in.words[6] = context.words[1];
    return in;
}
