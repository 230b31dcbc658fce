/*
 * Turns the inputs of one render order (base name, material text, type) into entries of its
 * variant table. vidMtlBuildTableVariants drives the work: it looks the inputs up in the library's
 * cache and on a miss collects the layers, builds a pass list and key for each variant and stores
 * the result. Each cached pass list is then reduced to a fixed-size variant and put into the
 * table. Cached lists own their data blocks while table entries hold pool indices, so clearing the
 * cache leaves the tables' slots as they are. The cache must stay sorted by its inputs, because
 * every lookup bisects it.
 */
#include "engine/video/vid_mtl_variant.h"

#include <cstring>
#include <utility>

#include "engine/ds/ds_str_split.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_heap.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_lib.h"

namespace {

// A null layer and an unnamed one both give the empty name, never null, so the result can go
// straight to strcmp or a dsSTRING.
const char* VariantLayerName(const psSECTION& layer)
{
    const char* name = layer.IsNull() ? nullptr : layer.GetName().GetStr();
    return name ? name : "";
}

// The first eight bytes of a string as a big-endian number, zeros past its
// end: comparing two heads orders the strings as memcmp does on those
// bytes (strings hold no zero byte), so most steps of a search need no more.
uint64_t VariantHead(const dsSTRING& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
    const int n = text.Length() < 8 ? text.Length() : 8;
    uint64_t head = 0;
    // Short strings are padded on the right: "ab" gives 0x6162000000000000, which is below "abc"
    // with 0x6162630000000000.
    for (int i = 0; i < 8; ++i)
        head = (head << 8) | (i < n ? bytes[i] : 0u);
    return head;
}

// Byte-wise order of two strings as unsigned characters (memcmp's order),
// the shorter first on a common prefix; the heads are VariantHead's.
int VariantBytesOrder(const dsSTRING& a, uint64_t aHead, const dsSTRING& b, uint64_t bHead)
{
    if (aHead != bHead)
        return aHead < bHead ? -1 : 1;
    const int la = a.Length();
    const int lb = b.Length();
    const int common = la < lb ? la : lb;
    // Equal heads settle the first eight bytes, so only the rest is compared, and not even that
    // when both strings share one buffer. For lengths 8 and 10, common is 8, nothing more is
    // compared and the shorter string comes first.
    if (common > 8 && a.CStr() != b.CStr())
        if (const int order = std::memcmp(a.CStr() + 8, b.CStr() + 8, size_t(common - 8)))
            return order;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// The inputs a search looks for, with their heads worked out once.
struct VARIANT_QUERY {
    // Both strings are held by reference, so a query must not outlive the arguments it was made
    // from.
    const dsSTRING& name;
    const dsSTRING& text;
    int32_t type;
    uint64_t nameHead;
    uint64_t textHead;
};

// Three-way order of cache inputs: name, then text, then type.
int VariantInputOrder(const vidMTL_VARIANT_CACHE::ENTRY& entry, const VARIANT_QUERY& query)
{
    if (const int byName = VariantBytesOrder(entry.name, entry.nameHead, query.name, query.nameHead))
        return byName;
    if (const int byText = VariantBytesOrder(entry.text, entry.textHead, query.text, query.textHead))
        return byText;
    // Compared rather than subtracted, since the difference of two int32_t values can overflow.
    return entry.type < query.type ? -1 : (entry.type > query.type ? 1 : 0);
}

// The passes of one layer: a reference per pass entry of its "shaders" whose
// pass exists, each block read from the entry with the given overrides.
void VariantLayerPasses(const psSECTION& layer, const dsSTRING& overrides, const dsSTRING& baseName,
                        vidMTL_PASS_LIST& passes)
{
    passes.Reserve(vidMTL_PASS_LIST_CAPACITY);
    vidReadShaderEntries(layer.GetSectionDef("shaders", PS_FIND_OWN_ONLY), overrides, baseName.CStr(), passes);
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
    // The line after the block must be a key and the next one its value. The count is tested first
    // because both lines are then read by index.
    if (block + 2 >= text.GetLineCount() || text.GetLine(block + 1).kind != objPROP_TEXT::KIND_KEY ||
        text.GetLine(block + 2).kind != objPROP_TEXT::KIND_VALUE)
        return false;
    dsSTRING value;
    if (!text.GetStringAt(0, value))
        return false;
    const int colon = value.FindSubstring(":");
    // "glow:soft" has its colon at 4 and splits into "glow" and "soft"; ":soft" (colon at 0) and
    // "glow:" (colon at the last character) are refused.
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
    // The first match is the only one in a table filled by vidMtlPutVariant, which replaces an
    // entry with an equal key instead of appending a second.
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].Key() == key)
            return int32_t(i);
    return -1;
}

bool vidMtlPutVariant(const vidMTL_VARIANT*& table, uint32_t& count, const vidMTL_VARIANT& variant)
{
    const int32_t found = vidMtlFindVariant(table, count, variant.Key());
    // Tested before the size limit, so a full table still takes a new version of a key it holds.
    // Layers of the same name share a key, so the later one takes over the earlier one's index.
    if (found >= 0) {
        const_cast<vidMTL_VARIANT*>(table)[found] = variant;
        return true;
    }
    if (count >= vidMTL_VARIANT::MAX_TABLE) {
        dbgPrint("vidMtlPutVariant: table full (%u variants), variant %08X:%08X left out\n", unsigned(count),
                 unsigned(variant.keyHigh), unsigned(variant.keyLow));
        return false;
    }
    // The array grows by one entry per new key and may move, so pointers into the old table do not
    // survive an append. The caller's table and count are updated only once the allocation has
    // succeeded.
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
    // Both vectors go together, because a pass list and its key are matched by index alone.
    passLists.Clear();
    keys.Clear();
}

void vidMTL_VARIANT_CACHE::Clear()
{
    m_entries.Clear();
    lookups = 0;
    misses = 0;
    // Not set back like the other counters: vidMTL_LIB::GetGeneration adds it in, so each clear
    // shows up there as a change.
    ++clears;
}

int32_t vidMTL_VARIANT_CACHE::LowerBound(const dsSTRING& name, const dsSTRING& text, int32_t type, bool& found) const
{
    const VARIANT_QUERY query{name, text, type, VariantHead(name), VariantHead(text)};
    int32_t low = 0;
    int32_t high = m_entries.Count();
    found = false;
    // Entries before low are below the query and entries from high on are above it. With names a,
    // c, e and the query d, the middle is 1 (c), so low becomes 2; then the middle is 2 (e), so
    // high becomes 2, and d belongs at index 2.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int order = VariantInputOrder(m_entries[middle], query);
        if (order == 0) {
            found = true;
            return middle;   // inputs are unique: the equal entry is the lower bound
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32_t vidMTL_VARIANT_CACHE::Find(const dsSTRING& name, const dsSTRING& text, int32_t type) const
{
    bool found = false;
    const int32_t at = LowerBound(name, text, type, found);
    return found ? at : -1;
}

int32_t vidMTL_VARIANT_CACHE::FindOrInsert(const ENTRY& entry)
{
    bool found = false;
    const int32_t at = LowerBound(entry.name, entry.text, entry.type, found);
    if (found)
        return at;
    if (!m_entries.Insert(at, entry))
        return -1;
    // The heads are worked out here, so a caller may leave them at 0; with wrong heads later
    // searches would go astray.
    m_entries[at].nameHead = VariantHead(entry.name);
    m_entries[at].textHead = VariantHead(entry.text);
    return at;
}

int32_t vidMTL_VARIANT_CACHE::FindOrInsert(ENTRY&& entry)
{
    bool found = false;
    const int32_t at = LowerBound(entry.name, entry.text, entry.type, found);
    if (found)
        return at;
    // An empty entry goes in first, so a failed insertion leaves the caller's entry untouched. The
    // contents are moved only once there is a place for them.
    if (!m_entries.Insert(at, ENTRY()))
        return -1;
    m_entries[at] = std::move(entry);
    // Taken from the stored strings, as those of the argument have been moved from.
    m_entries[at].nameHead = VariantHead(m_entries[at].name);
    m_entries[at].textHead = VariantHead(m_entries[at].text);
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
    // Without the block or the key, the list keeps just the layers of the base material.
    if (!text.SelectBlock("vid.mtl_add", false) || !text.GetString("global_mtl_name", names))
        return;
    dsVECTOR<dsSTRING> pieces;
    dsStrSplit(names, ", ", pieces);
    for (const dsSTRING& piece : pieces) {
        const psSECTION added = lib.GetGlobalMaterial(dsStrConcat("gmtl_", piece).CStr());
        for (int i = 0; i < added.Count(); ++i) {
            psSECTION layer = psSECTION::FromData(added.GetValueAt(i));
            // Only the list's first layer is guarded against a namesake; other repeated names are
            // appended and meet again under one key in the table.
            if (list.Count() == 0 || std::strcmp(VariantLayerName(layer), VariantLayerName(list[0])) != 0)
                list.Push(std::move(layer));
        }
    }
}

void vidMtlBuildVariants(vidMTL_LIB& lib, vidMTL_VARIANT_SET& variants, const vidMTL_LAYER_LIST& list,
                         const dsSTRING& baseName, const dsSTRING& materialText)
{
    // The set may already hold variants; those before this index do not get the added pass below.
    const int32_t first = variants.Count();
    // Room for a plain and an overridden variant per layer. Three layers with overrides give plain
    // variants at first to first + 2 and overridden ones at first + 3 to first + 5.
    variants.passLists.Reserve(first + 2 * list.Count());
    for (const psSECTION& layer : list) {
        VariantLayerPasses(layer, dsSTRING(), baseName, variants.passLists.PushDefault());
        // Each key is pushed right after its pass list to keep the two vectors in step.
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
    void* block = pass->CreateParams();
    if (!block)
        return;
    // Owns the block from here on and frees it on return. Push copies the reference, so each
    // variant gets a block of its own.
    const vidMTL_PASS_REF added(index, block);
    pass->ReadParams(block, preset, nullptr, baseName.CStr());
    // The added pass comes last in every list, so it is the first to be dropped by
    // vidMtlMakeVariant when a layer already fills all five slots.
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
            // Goes on instead of stopping, so that every pass left out is logged.
            continue;
        }
        const int32_t data = FindOrAddPassData(ref.data, ref.pass);
        if (data < 0) {
            dbgPrint("vidMtlMakeVariant: no pool entry for pass %d, left out\n", int(ref.pass));
            continue;
        }
        // A slot is taken only once the pool index is known, so skipped passes leave no gap: if
        // the first pass gets no pool entry, the second lands in slot 0.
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
        // When the entry cannot be stored, the table and layers stay as the caller passed them.
        if (at < 0)
            return;
    }
    // Refers into the cache's own array, so nothing below may insert into the cache or clear it.
    const vidMTL_VARIANT_CACHE::ENTRY& entry = cache[at];
    if (layers)
        for (const psSECTION& layer : entry.layers)
            layers->Push(layer);
    // Runs on a hit as well as on a miss, since the cache keeps pass lists and not finished table
    // entries. It ends at the first variant the table refuses; those put before it stay.
    for (int32_t j = 0; j < entry.variants.Count(); ++j) {
        if (!vidMtlPutVariant(table, count, vidMtlMakeVariant(entry.variants.keys[j], entry.variants.passLists[j])))
            break;
    }
}
