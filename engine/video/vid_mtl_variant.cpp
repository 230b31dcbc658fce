#include "engine/video/vid_mtl_variant.h"

#include <cstring>
#include <utility>

#include "engine/ds/ds_str_split.h"
#include "engine/obj/obj_prop_text.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_heap.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_lib.h"

namespace {

const char* VariantLayerName(const psSECTION& layer)
{
    const char* name = layer.IsNull() ? nullptr : layer.GetName().GetStr();
    return name ? name : "";
}

// Three-way order of cache inputs: name, then text (unsigned bytes), then type.
int VariantInputOrder(const vidMTL_VARIANT_CACHE::ENTRY& entry, const dsSTRING& name, const dsSTRING& text,
                      int32_t type)
{
    if (const int byName = entry.name.Compare(name))
        return byName;
    if (const int byText = entry.text.Compare(text))
        return byText;
    return entry.type < type ? -1 : (entry.type > type ? 1 : 0);
}

// The passes of one layer: a reference per pass entry of its "shaders" whose
// pass exists, each block read from the entry with the given overrides.
void VariantLayerPasses(const psSECTION& layer, const dsSTRING& overrides, const dsSTRING& baseName,
                        vidMTL_PASS_LIST& passes)
{
    passes.Reserve(vidMTL_PASS_LIST_CAPACITY);
    const psSECTION shaders = layer.GetSectionDef("shaders", PS_FIND_OWN_ONLY);
    for (int i = 0; i < shaders.Count(); ++i) {
        const psSECTION entry = psSECTION::FromData(shaders.GetValueAt(i));
        if (entry.IsNull())
            continue;
        const int32_t index = vidFindPassByName(VariantLayerName(entry));
        vidPASS* pass = vidGetPass(index);
        if (!pass)
            continue;
        void* block = pass->NewMaterialData();
        if (!block)
            continue;
        // The list takes the block over (Push would copy it).
        vidMTL_PASS_REF& ref = passes.PushDefault();
        ref.pass = index;
        ref.data = block;
        pass->ReadMaterialData(block, entry, overrides, baseName.CStr());
    }
}

// The "pass:preset" value of the text's "vid.sdr_add" block (its first
// key's value); false without the block, its first key, or a ":" with text
// on both sides.
bool VariantAddedPass(const dsSTRING& materialText, dsSTRING& passName, dsSTRING& presetName)
{
    objPROP_TEXT text(materialText);
    if (!text.SelectBlock("vid.sdr_add", false))
        return false;
    const int block = text.GetCurrentBlock();
    if (block + 2 >= text.GetLineCount() || text.GetLine(block + 1).kind != objPROP_TEXT::KIND_KEY ||
        text.GetLine(block + 2).kind != objPROP_TEXT::KIND_VALUE)
        return false;
    dsSTRING value;
    if (!text.GetStringAt(0, value))
        return false;
    const int colon = value.FindSubstring(":");
    if (colon < 1 || colon >= value.Length() - 1)
        return false;
    passName = value.Substr(0, colon);
    presetName = value.Substr(colon + 1);
    return true;
}

}   // namespace

// --- render order tables ---------------------------------------------------

int32_t vidMtlFindVariant(const vidMTL_VARIANT* table, uint32_t count, vidMTL_KEY key)
{
    if (!table)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].Key() == key)
            return int32_t(i);
    return -1;
}

bool vidMtlPutVariant(const vidMTL_VARIANT*& table, uint32_t& count, const vidMTL_VARIANT& variant)
{
    const int32_t found = vidMtlFindVariant(table, count, variant.Key());
    if (found >= 0) {
        const_cast<vidMTL_VARIANT*>(table)[found] = variant;
        return true;
    }
    if (count >= vidMTL_VARIANT::MAX_TABLE) {
        dbgPrint("vidMtlPutVariant: table full (%u variants), variant %08X:%08X left out\n", unsigned(count),
                 unsigned(variant.keyHigh), unsigned(variant.keyLow));
        return false;
    }
    void* grown =
        dsRealloc(const_cast<vidMTL_VARIANT*>(table), sizeof(vidMTL_VARIANT) * (count + 1), __FILE__, __LINE__);
    if (!grown)
        return false;
    vidMTL_VARIANT* items = static_cast<vidMTL_VARIANT*>(grown);
    items[count] = variant;
    table = items;
    ++count;
    return true;
}

void vidMtlFreeVariants(const vidMTL_VARIANT*& table, uint32_t& count)
{
    dsFree(const_cast<vidMTL_VARIANT*>(table));
    table = nullptr;
    count = 0;
}

// --- variant sets and the cache ----------------------------------------------

void vidMTL_VARIANT_SET::Clear()
{
    passLists.Clear();
    keys.Clear();
}

void vidMTL_VARIANT_CACHE::Clear()
{
    m_entries.Clear();
    lookups = 0;
    misses = 0;
}

int32_t vidMTL_VARIANT_CACHE::LowerBound(const dsSTRING& name, const dsSTRING& text, int32_t type) const
{
    int32_t low = 0;
    int32_t high = m_entries.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (VariantInputOrder(m_entries[middle], name, text, type) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32_t vidMTL_VARIANT_CACHE::Find(const dsSTRING& name, const dsSTRING& text, int32_t type) const
{
    const int32_t at = LowerBound(name, text, type);
    if (at < m_entries.Count() && VariantInputOrder(m_entries[at], name, text, type) == 0)
        return at;
    return -1;
}

int32_t vidMTL_VARIANT_CACHE::FindOrInsert(const ENTRY& entry)
{
    const int32_t at = LowerBound(entry.name, entry.text, entry.type);
    if (at < m_entries.Count() && VariantInputOrder(m_entries[at], entry.name, entry.text, entry.type) == 0)
        return at;
    if (!m_entries.Insert(at, entry))
        return -1;
    return at;
}

int32_t vidMTL_VARIANT_CACHE::FindOrInsert(ENTRY&& entry)
{
    const int32_t at = LowerBound(entry.name, entry.text, entry.type);
    if (at < m_entries.Count() && VariantInputOrder(m_entries[at], entry.name, entry.text, entry.type) == 0)
        return at;
    if (!m_entries.Insert(at, ENTRY()))
        return -1;
    m_entries[at] = std::move(entry);
    return at;
}

// --- building ------------------------------------------------------------------

void vidMtlCollectLayers(vidMTL_LIB& lib, vidMTL_LAYER_LIST& list, const dsSTRING& baseName, int32_t type,
                         const dsSTRING& materialText)
{
    const psSECTION own = lib.GetGlobalMaterial(type == 1 ? "gmtl_terrain" : baseName.CStr());
    for (int i = 0; i < own.Count(); ++i)
        list.Push(psSECTION::FromData(own.GetValueAt(i)));

    objPROP_TEXT text(materialText);
    dsSTRING names;
    if (!text.SelectBlock("vid.mtl_add", false) || !text.GetString("global_mtl_name", names))
        return;
    dsVECTOR<dsSTRING> pieces;
    dsStrSplit(names, ", ", pieces);
    for (const dsSTRING& piece : pieces) {
        const psSECTION added = lib.GetGlobalMaterial(dsStrConcat("gmtl_", piece).CStr());
        for (int i = 0; i < added.Count(); ++i) {
            psSECTION layer = psSECTION::FromData(added.GetValueAt(i));
            if (list.Count() == 0 || std::strcmp(VariantLayerName(layer), VariantLayerName(list[0])) != 0)
                list.Push(std::move(layer));
        }
    }
}

void vidMtlBuildVariants(vidMTL_LIB& lib, vidMTL_VARIANT_SET& variants, const vidMTL_LAYER_LIST& list,
                         const dsSTRING& baseName, const dsSTRING& materialText)
{
    const int32_t first = variants.Count();
    variants.passLists.Reserve(first + 2 * list.Count());
    for (const psSECTION& layer : list) {
        VariantLayerPasses(layer, dsSTRING(), baseName, variants.passLists.PushDefault());
        variants.keys.Push(vidMTL_KEY(vidMtlNameCrc(dsSTRING(VariantLayerName(layer))), 0));
    }

    const dsSTRING overrides = vidMTL_KEY::OverrideText(materialText);
    if (!overrides.IsEmpty()) {
        const uint32_t hash = vidMtlNameCrc(vidMTL_KEY::OverrideHashText(overrides));
        for (const psSECTION& layer : list) {
            VariantLayerPasses(layer, overrides, baseName, variants.passLists.PushDefault());
            // Overridden variants key on at most 15 characters of the name.
            variants.keys.Push(
                vidMTL_KEY(vidMtlNameCrcPrefix(dsSTRING(VariantLayerName(layer)), vidMTL_OVERRIDE_NAME_MAX), hash));
        }
    }

    dsSTRING passName, presetName;
    if (!VariantAddedPass(materialText, passName, presetName))
        return;
    const int32_t index = vidFindPassByName(passName.CStr());
    vidPASS* pass = vidGetPass(index);
    if (!pass)
        return;
    const psSECTION preset = lib.GetShaderPreset(presetName.CStr(), passName.CStr());
    void* block = pass->NewMaterialData();
    if (!block)
        return;
    const vidMTL_PASS_REF added(index, block);
    pass->ReadMaterialData(block, preset, dsSTRING(), baseName.CStr());
    for (int32_t j = first; j < variants.Count(); ++j)
        variants.passLists[j].Push(added);
}

vidMTL_VARIANT vidMtlMakeVariant(vidMTL_KEY key, const vidMTL_PASS_LIST& passes)
{
    vidMTL_VARIANT variant;
    variant.keyLow = key.low;
    variant.keyHigh = key.high;
    for (const vidMTL_PASS_REF& ref : passes) {
        if (ref.IsEmpty() || !ref.data)
            continue;
        if (variant.passCount >= uint32_t(vidMTL_VARIANT::MAX_PASSES)) {
            dbgPrint("vidMtlMakeVariant: variant %08X:%08X keeps five passes, pass %d left out\n", unsigned(key.high),
                     unsigned(key.low), int(ref.pass));
            continue;
        }
        const int32_t data = FindOrAddPassData(ref.data, ref.pass);
        if (data < 0) {
            dbgPrint("vidMtlMakeVariant: no pool entry for pass %d, left out\n", int(ref.pass));
            continue;
        }
        vidMTL_VARIANT::SLOT& slot = variant.slots[variant.passCount++];
        slot.pass = uint8_t(ref.pass);
        slot.data = uint16_t(data);
    }
    return variant;
}

void vidMtlBuildTableVariants(vidMTL_LIB& lib, const dsSTRING& baseName, const dsSTRING& materialText, int32_t type,
                              const vidMTL_VARIANT*& table, uint32_t& count, vidMTL_LAYER_LIST* layers)
{
    vidMTL_VARIANT_CACHE& cache = lib.GetVariantCache();
    ++cache.lookups;
    int32_t at = cache.Find(baseName, materialText, type);
    if (at < 0) {
        ++cache.misses;
        vidMTL_VARIANT_CACHE::ENTRY entry;
        entry.name = baseName;
        entry.text = materialText;
        entry.type = type;
        vidMtlCollectLayers(lib, entry.layers, baseName, type, materialText);
        vidMtlBuildVariants(lib, entry.variants, entry.layers, baseName, materialText);
        at = cache.FindOrInsert(std::move(entry));
        if (at < 0)
            return;
    }
    const vidMTL_VARIANT_CACHE::ENTRY& entry = cache[at];
    if (layers)
        for (const psSECTION& layer : entry.layers)
            layers->Push(layer);
    for (int32_t j = 0; j < entry.variants.Count(); ++j) {
        if (!vidMtlPutVariant(table, count, vidMtlMakeVariant(entry.variants.keys[j], entry.variants.passLists[j])))
            break;
    }
}
