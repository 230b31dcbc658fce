/*
 * Derives 64-bit material keys from property text. The text is filtered down to its material
 * blocks, the override blocks among them are hashed into the high word, and the CRC of the chosen
 * layer name fills the low word. Because the hash covers the bytes of the filtered text, any
 * change in how blocks are selected or written changes the keys.
 */
#include "engine/video/vid_mtl_key.h"

#include <zlib.h>

#include "engine/proptext/obj_prop_block.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// The blocks of text whose names hold one of the two patterns (the second
// may be null), written sorted by name; empty when none stays.
dsSTRING KeepMaterialBlocks(const dsSTRING& text, const char* first, const char* second)
{
    objPROP_BLOCK_LIST all;
    all.Parse(text);
    objPROP_BLOCK_LIST kept;
    for (int i = 0; i < all.Count(); ++i) {
        // Names match by substring, so "vid.mtl" also keeps "vid.mtl_strict" and "vid.mtl_add". A
        // name holding both patterns is still added once.
        const dsSTRING& name = all[i].name;
        if (name.Contains(first) || (second && name.Contains(second)))
            kept.AppendBlock(all, i);
    }
    return kept.Count() > 0 ? kept.ToText() : dsSTRING();
}

}   // namespace

uint32_t vidMtlNameCrc(const char* text, int32_t n)
{
    // Past this guard n is positive, so the cast to uInt keeps its value.
    if (!text || n <= 0)
        return 0;
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(n)));
}

uint32_t vidMtlNameCrc(const dsSTRING& text) { return vidMtlNameCrc(text.CStr(), text.Length()); }

uint32_t vidMtlNameCrcPrefix(const dsSTRING& text, int32_t maxLength)
{
    // With maxLength 15, a 20-character name is hashed over its first 15 and a 10-character one
    // whole.
    const int32_t n = text.Length() < maxLength ? text.Length() : maxLength;
    return vidMtlNameCrc(text.CStr(), n);
}

dsSTRING vidMTL_KEY::MaterialText(const dsSTRING& propertyText)
{
    // A cheap test before parsing. It searches the whole text, values included, so passing it does
    // not promise that a block is kept.
    if (!propertyText.Contains("vid.mtl") && !propertyText.Contains("vid.sdr"))
        return dsSTRING();
    return KeepMaterialBlocks(propertyText, "vid.mtl", "vid.sdr.");
}

dsSTRING vidMTL_KEY::OverrideText(const dsSTRING& propertyText)
{
    if (!propertyText.Contains("vid.sdr"))
        return dsSTRING();
    return KeepMaterialBlocks(propertyText, "vid.sdr.", nullptr);
}

dsSTRING vidMTL_KEY::OverrideHashText(const dsSTRING& text)
{
    if (text.IsEmpty())
        return dsSTRING();
    dsSTRING out;
    out.Format("%08X", unsigned(vidMtlNameCrc(text)));
    return out;
}

uint64_t vidMTL_KEY::OverrideHash(const dsSTRING& text)
{
    // An empty text stays empty through OverrideHashText, and its CRC of 0 gives the hash 0.
    return uint64_t(vidMtlNameCrc(OverrideHashText(text))) << 32;
}

dsSTRING vidMTL_KEY::ObjectMaterialText(const dsSTRING& prefix, const dsSTRING& objectPropertyText)
{
    // Only the object's text is filtered and sorted; the prefix goes in front unchanged.
    return dsSTRING::ConcatString(prefix, MaterialText(objectPropertyText));
}

uint64_t vidMTL_KEY::FromText(const dsSTRING& materialText)
{
    objPROP_TEXT text(materialText);
    dsSTRING name;
    uint64_t base = 0;
    // A strict block wins even without a name: "vid.mtl" is then not tried and the key is 0.
    if (text.SelectBlock("vid.mtl_strict", false)) {
        text.GetString("material_name", name);
    } else if (text.SelectBlock("vid.mtl", false) && text.GetString("material_name", name)) {
        base = OverrideHash(OverrideText(materialText));
    }
    if (name.IsEmpty())
        return base;
    // The low word of base is 0, so the addition cannot carry into the override hash.
    return base + vidMtlNameCrc(name);
}
