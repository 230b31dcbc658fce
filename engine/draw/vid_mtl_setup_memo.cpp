/*
 * Fingerprints what an object's material setup read and produced, then compares the fingerprints
 * with live state to decide whether the outcome can be kept. A full setup calls
 * vidMtlSetupMemoBegin, then vidMtlSetupMemoPart once a part is done, then vidMtlSetupMemoEnd; the
 * memo stays invalid in between, so a setup that stops halfway never stands. vidMtlSetupMemoStands
 * recomputes the same words, testing counters and pointers before it hashes texts, layers and
 * tables. Only after it answers true may vidMtlSetupKept run, which relies on the checks already
 * made.
 */
#include "engine/draw/vid_mtl_setup_memo.h"

#include <bit>
#include <cstring>

#include "engine/draw/vid_mtl_setup.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_ord_key_cache.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/draw/vid_tex_usage.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// Words mixed into a 64-bit key: a change to any one word changes the key
// but for a chance of one in 2^64.
struct MEMO_KEY {
    // A nonzero start makes leading zero words count: from 0, adding 0 would give 0 again.
    uint64_t value = 0x9E3779B97F4A7C15ull;

    // Xor, multiplication by an odd number and rotation can each be undone, so two different words
    // added to the same state never give the same state. The rotation brings the high bits down,
    // because a product carries only upwards.
    void Add(uint64_t word) { value = std::rotl((value ^ word) * 0x9E3779B97F4A7C15ull, 29); }
    void Add(const void* pointer) { Add(uint64_t(reinterpret_cast<uintptr_t>(pointer))); }
    uint64_t Finish() const
    {
        uint64_t key = value ^ (value >> 33);
        key *= 0xFF51AFD7ED558CCDull;
        return key ^ (key >> 33);
    }
};

void AddText(MEMO_KEY& key, const dsSTRING& text)
{
    const char* bytes = text.CStr();
    const int32_t length = text.Length();
    // The length goes in first to keep the border between texts: "ab" then "c" adds 2, ab, 1, c,
    // while "a" then "bc" adds 1, a, 2, bc.
    key.Add(uint64_t(uint32_t(length)));
    int32_t i = 0;
    // memcpy reads the words because the text need not be aligned to 8 bytes. A length of 20 gives
    // words at 0 and 8 and leaves 4 bytes for the tail.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        key.Add(word);
    }
    // The unused bytes of the tail stay zero so that the key does not depend on stray memory. A
    // length divisible by 8 adds a plain 0 here.
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size_t(length - i));
    key.Add(tail);
}

uint64_t TextKey(const dsSTRING& prefixText, const dsSTRING& properties)
{
    MEMO_KEY key;
    AddText(key, prefixText);
    AddText(key, properties);
    return key.Finish();
}

// A variant table, pointer and count with every entry's key and slots.
uint64_t TableKey(const vidORD_PART& part)
{
    MEMO_KEY key;
    key.Add(part.variants);
    key.Add(uint64_t(part.variantCount));
    // A null table adds only its pointer and count; the loop must not touch its entries.
    for (uint32_t v = 0; part.variants && v < part.variantCount; ++v) {
        const vidMTL_VARIANT& variant = part.variants[v];
        key.Add(uint64_t(variant.keyLow) | uint64_t(variant.keyHigh) << 32);
        key.Add(uint64_t(variant.passCount));
        for (const vidMTL_VARIANT::SLOT& slot : variant.slots)
            key.Add(uint64_t(slot.pass) | uint64_t(slot.data) << 8);
    }
    return key.Finish();
}

// The linked object's table of part `index` (0 without one).
uint64_t LinkedKey(const m3dOBJECT& object, int32_t index)
{
    if (!object.instance || !object.geom->source)
        return 0;
    const vidORD* linked = vidORD::Of(object.geom->source);
    const vidORD_PART* part = linked ? linked->GetPart(index) : nullptr;
    // 1 marks a linked object that has no record for this part, which keeps it apart from 0, no
    // linked object at all.
    return part ? TableKey(*part) : 1;
}

void AddParams(MEMO_KEY& key, const vidMTL_LAYER_PARAMS& params)
{
    uint32_t value;
    // The float is compared by its bits, so even the smallest change counts: 1.0 puts 0x3F800000
    // into the high half of the word, above the tint.
    std::memcpy(&value, params.value, sizeof value);
    key.Add(uint64_t(*params.tint) | uint64_t(value) << 32);
    key.Add(params.detail->Get());
    key.Add(params.cube->Get());
}

// The layer parameters the setup writes into the record.
uint64_t ParamsKey(vidPASS_OBJ& record)
{
    MEMO_KEY key;
    AddParams(key, vidMTL_LAYER_PARAMS::OfBase(record));
    for (int32_t j = 0; j < 3; ++j)
        AddParams(key, vidMTL_LAYER_PARAMS::OfExtra(record, j));
    return key.Finish();
}

uint32_t TextureGeneration()
{
    const txmMANAGER* manager = txmGetManager();
    // The top bit holds whether textures may be created, so switching that alone changes the word:
    // generation 5 gives 5 or 0x80000005.
    return txmRegistryGeneration() + (manager && manager->GetCreationAllowed() ? 0x80000000u : 0u);
}

bool Recording()
{
    const vid_sdrCACHE* cache = vidGetShaderCache();
    return cache && cache->IsRecordingSceneList();
}

bool PartStands(const m3dOBJECT& object, vidORD_PART& part, int32_t index, const m3dGEOM_PART* geometry)
{
    const vidMTL_SETUP_PART_MEMO& memo = part.setupMemo;
    if (!memo.valid || memo.geometry != geometry)
        return false;
    if (!geometry)
        return true;
    if (vidOrdFillKey(0, geometry) != memo.layers)
        return false;
    // A skipped part has no recorded table, linked table or parameters; unchanged layers are
    // enough for it.
    if (!memo.handled)
        return true;
    return TableKey(part) == memo.variants && LinkedKey(object, index) == memo.linked &&
           ParamsKey(part.drawRecord) == memo.params;
}

}   // namespace

bool vidMtlSetupMemoStands(const m3dOBJECT& object, const dsSTRING& prefixText)
{
    const vidORD* ord = vidORD::Of(&object);
    if (!ord || !object.geom->desc)
        return false;
    const vidMTL_SETUP_MEMO& memo = ord->setupMemo;
    const m3dGEOM_PARTS* parts = object.geom->desc->parts;
    // A running recording also fails the memo here, even if the memo was made before the recording
    // began.
    if (!memo.valid || memo.parts != parts || memo.partCount != ord->partCount ||
        memo.library != vidMTL_LIB::Get().GetGeneration() || memo.textures != TextureGeneration() ||
        memo.records != vidGetRecordGeneration() || memo.database != vidMaterialDbGeneration() ||
        memo.instance != object.instance || memo.linked != object.geom->source || Recording())
        return false;
    // Needed before the loop below, which indexes parts->items with the record's part count. An
    // object without geometry parts therefore runs the full setup each time.
    if (!parts || parts->count != ord->partCount)
        return false;
    if (memo.text != TextKey(prefixText, object.properties))
        return false;
    for (int32_t i = 0; i < ord->partCount; ++i)
        if (!PartStands(object, ord->Part(i), i, parts->items[i]))
            return false;
    return true;
}

void vidMtlSetupKept(m3dOBJECT& object)
{
    apKeepAliveDuringLoad(-1.0f);
    vidORD& ord = *vidORD::Of(&object);
    bool ownDrawList = false;
    for (int32_t i = 0; i < ord.partCount; ++i) {
        vidORD_PART& part = ord.Part(i);
        if (!part.setupMemo.handled)
            continue;
        part.currentVariant = part.setupMemo.selected;
        if (vidOrdPartTakesLightData(part))
            ownDrawList = true;
    }
    if (ord.setupMemo.handled)
        object.stateFlags &= uint16_t(~vidRFLAG_RECORDS);
    // The present group is passed in, so a property text without a sorting rule leaves it as it
    // is.
    object.geom->transparentGroup = vidMtlReadTransparentGroup(object.properties, object.geom->transparentGroup);
    if (ownDrawList && !ord.object)
        object.flags |= vidMTL_OBJ_OWN_DRAW_LIST;
    vidMtlKeepTextureUsage(&object);
}

void vidMtlSetupMemoBegin(m3dOBJECT& object, const dsSTRING& prefixText)
{
    vidORD* ord = vidORD::Of(&object);
    if (!ord)
        return;
    vidMTL_SETUP_MEMO& memo = ord->setupMemo;
    memo.valid = false;
    memo.handled = false;
    // The counters are read before the parts are set up. If the setup itself moves one, the stored
    // word is already old and the next check runs a full setup again, instead of keeping a result
    // built from mixed states.
    memo.library = vidMTL_LIB::Get().GetGeneration();
    memo.textures = TextureGeneration();
    memo.records = vidGetRecordGeneration();
    memo.database = vidMaterialDbGeneration();
    memo.partCount = ord->partCount;
    memo.parts = object.geom->desc ? object.geom->desc->parts : nullptr;
    memo.instance = object.instance;
    memo.linked = object.geom->source;
    memo.text = TextKey(prefixText, object.properties);
    // Cleared part memos are invalid, so a part that vidMtlSetupMemoPart is never called for makes
    // the whole object fail the check.
    for (int32_t i = 0; i < ord->partCount; ++i)
        ord->Part(i).setupMemo = vidMTL_SETUP_PART_MEMO();
}

void vidMtlSetupMemoPart(m3dOBJECT& object, int32_t index, const m3dGEOM_PART* geometry, bool handled)
{
    vidORD* ord = vidORD::Of(&object);
    vidORD_PART* part = ord ? ord->GetPart(index) : nullptr;
    if (!part)
        return;
    vidMTL_SETUP_PART_MEMO& memo = part->setupMemo;
    memo.valid = true;
    memo.handled = handled;
    memo.geometry = geometry;
    if (!geometry)
        return;
    // Taken after the part's setup, since a key from before it would differ from the layers the
    // next check sees.
    memo.layers = vidOrdFillKey(0, geometry);
    if (!handled)
        return;
    ord->setupMemo.handled = true;
    memo.selected = part->currentVariant;
    memo.variants = TableKey(*part);
    memo.linked = LinkedKey(object, index);
    memo.params = ParamsKey(part->drawRecord);
}

void vidMtlSetupMemoEnd(m3dOBJECT& object)
{
    vidORD* ord = vidORD::Of(&object);
    if (!ord)
        return;
    // Recorded setups run in full: the recorder must see every part.
    ord->setupMemo.valid = !Recording();
}

void vidMtlSetupMemoLapse(m3dOBJECT& object)
{
    if (vidORD* ord = vidORD::Of(&object))
        ord->setupMemo.valid = false;
}
