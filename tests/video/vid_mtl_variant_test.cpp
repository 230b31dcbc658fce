#include "engine/video/vid_mtl_variant.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_lib.h"
#include "tests/support/byte_pass.h"
#include "tests/support/memory_files.h"

namespace {

// A pass whose block keeps the entry's "value", the overrides and the base
// name it was read with; blocks with equal contents are equal.
class MtlVariantPass final : public tvxtest::BYTE_PASS {
public:
    struct BLOCK {
        std::string value;
        std::string overrides;
        std::string base;
        // Pooling relies on this through CompareParams: two blocks that differ in one string only,
        // for example the override text, stay separate pool entries.
        bool operator==(const BLOCK&) const = default;
    };

    explicit MtlVariantPass(const char* name) : BYTE_PASS(name) {}
    // Raises the count that DestroyParams lowers, so a block that is leaked or destroyed twice
    // leaves live different from 0 in TearDown.
    void* CreateParams() const override
    {
        ++live;
        return new BLOCK;
    }
    // Stores exactly what the caller passed. A null overrides pointer becomes "", while the text
    // "vid.sdr.glt\ncolor\nred\n\n" arrives as "vid.sdr.glt|color=red". An entry without its own
    // "value" key stores "-".
    bool ReadParams(void* block, const psSECTION& entry, objPROP_TEXT* overrides, const char* baseName) const override
    {
        BLOCK& b = *static_cast<BLOCK*>(block);
        b.value = entry.GetStringDef("value", dsSTRING("-"), PS_FIND_OWN_ONLY).CStr();
        b.overrides = overrides ? overrides->FormatOneLine().CStr() : "";
        b.base = baseName;
        return true;
    }
    void CopyParams(void* destination, const void* source) const override
    {
        *static_cast<BLOCK*>(destination) = *static_cast<const BLOCK*>(source);
    }
    void DestroyParams(void* block) const override
    {
        --live;
        delete static_cast<BLOCK*>(block);
    }
    // Returns 1 for equal blocks and 0 for different ones; it gives no ordering as strcmp does.
    int32_t CompareParams(const void* listed, const void* given) const override
    {
        return *static_cast<const BLOCK*>(listed) == *static_cast<const BLOCK*>(given);
    }

    // Mutable because the create and destroy hooks are const.
    mutable int live = 0;
};

class VidMtlVariant : public ::testing::Test {
protected:
    // The loader has to exist before its preprocessor can be swapped, and the passes are
    // registered before the library is initialised. Clearing passes and draw data first removes
    // what an earlier test may have left, so pool indices start at 0.
    void SetUp() override
    {
        psLoaderCreate();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        vidClearPasses();
        ClearDrawData();
        for (int i = 0; i < kPasses; ++i)
            vidSetPass(i, &m_passes[i]);
        m_lib.Reset();
        m_lib.Init();
    }
    // The cache, the library and the draw data are emptied before the live counts are read,
    // because pooled blocks still count as live. The passes stay registered until then, and the
    // earlier preprocessor goes back while the loader still exists.
    void TearDown() override
    {
        m_lib.GetVariantCache().Clear();
        m_lib.Reset();
        ClearDrawData();
        for (int i = 0; i < kPasses; ++i)
            EXPECT_EQ(m_passes[i].live, 0) << "pass " << i;
        vidClearPasses();
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }

    // A layer section named `name` with one pass entry per name of passes,
    // each with "value" = its pass name and the layer name.
    static psSECTION Layer(const char* name, const std::vector<std::string>& passes)
    {
        // Layer("a", {"shd"}) builds a "shaders" group holding the entry shd { value = "shd@a" },
        // so a block's value tells both the pass and the layer it came from.
        std::string text = "shaders {\n";
        for (const std::string& pass : passes)
            text += "  " + pass + " { value = \"" + pass + "@" + name + "\" }\n";
        text += "}\n";
        psSECTION layer = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), name, "", "layer");
        // The name is set explicitly because the low word of a variant's key is computed from it.
        layer.SetName(name);
        return layer;
    }

    // Follows a slot to its block: pass selects the pool and data is the index inside that pool.
    // The slot must be a filled one.
    const MtlVariantPass::BLOCK& Pooled(const vidMTL_VARIANT& variant, int slot) const
    {
        return *static_cast<const MtlVariantPass::BLOCK*>(
            GetPassData(variant.slots[slot].pass, variant.slots[slot].data));
    }

    // Two more than the five passes a variant can hold, so that the cut can be seen.
    static constexpr int kPasses = 7;
    tvxtest::MEMORY_FILES m_records;
    // The preprocessor that was installed before SetUp, put back by TearDown.
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    // The position in this array is the pass index: "glt" is 0, "shd" is 1, and a slot's pass
    // value refers to it.
    MtlVariantPass m_passes[kPasses] = {MtlVariantPass("glt"), MtlVariantPass("shd"), MtlVariantPass("p2"),
                                        MtlVariantPass("p3"),  MtlVariantPass("p4"),  MtlVariantPass("p5"),
                                        MtlVariantPass("p6")};
    vidMTL_LIB m_lib;
};

// Gives the low key word expected for a layer name.
uint32_t VariantCrc(const char* text) { return vidMtlNameCrc(dsSTRING(text)); }

}   // namespace

TEST_F(VidMtlVariant, LongNamesKeyPlainVariantsWholeAndOverriddenOnesOnFifteenCharacters)
{
    const char* overrides = "vid.sdr.glt\ncolor\nred\n\n";
    const dsSTRING text(overrides);
    // The high word depends on the override text alone, so all four overridden variants share this
    // one value.
    const uint32_t high = vidMtlNameCrc(vidMTL_KEY::OverrideHashText(vidMTL_KEY::OverrideText(text)));

    // The lengths are 14, 15, 16 and 21, on both sides of the 15-character limit.
    const char* names[] = {"abcdefghijklmn", "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnopqrstu"};
    vidMTL_LAYER_LIST layers;
    for (const char* name : names)
        layers.Push(Layer(name, {"glt"}));
    vidMTL_VARIANT_SET set;
    vidMtlBuildVariants(m_lib, set, layers, dsSTRING("rock"), text);

    // Four layers give eight variants: the plain ones at 0 to 3 in layer order, then the
    // overridden ones at 4 to 7 in the same order.
    ASSERT_EQ(set.Count(), 8);
    ASSERT_EQ(set.keys.Count(), 8);
    for (int i = 0; i < 4; ++i) {
        const std::string name = names[i];
        EXPECT_EQ(set.keys[i], vidMTL_KEY(VariantCrc(name.c_str()), 0)) << name;
        // Cutting to 15 characters changes nothing for the first two names; the third loses its
        // "p" and therefore gets another low word.
        EXPECT_EQ(set.keys[4 + i], vidMTL_KEY(VariantCrc(name.substr(0, 15).c_str()), high)) << name;
        // Plain passes read no overrides, overridden ones the override text.
        ASSERT_EQ(set.passLists[i].Count(), 1);
        ASSERT_EQ(set.passLists[4 + i].Count(), 1);
        const auto* plain = static_cast<const MtlVariantPass::BLOCK*>(set.passLists[i][0].data);
        const auto* overridden = static_cast<const MtlVariantPass::BLOCK*>(set.passLists[4 + i][0].data);
        EXPECT_EQ(plain->overrides, "");
        EXPECT_EQ(overridden->overrides, "vid.sdr.glt|color=red");
        EXPECT_EQ(plain->value, "glt@" + name);
        EXPECT_EQ(plain->base, "rock");
    }
    // 16 or more characters: the two variants key on different names.
    EXPECT_NE(set.keys[2].low, set.keys[6].low);
    // With 15 characters both variants have the same low word, so the high word alone tells them
    // apart.
    EXPECT_EQ(set.keys[1].low, set.keys[5].low);
}

// A value "glt:hot" names a registered pass and a preset, whose settings come from the record
// glt_sdr_preset_hot.sd.
TEST_F(VidMtlVariant, AddedPassNeedsTextOnBothSidesOfTheColon)
{
    m_records.files["glt_sdr_preset_default.sd"] = "value = \"default\"\n";
    m_records.files["glt_sdr_preset_hot.sd"] = "value = \"hot\"\n";
    vidMTL_LAYER_LIST layers;
    layers.Push(Layer("a", {"shd"}));

    // In order: no pass, no preset, no colon, and a pass that is not registered. "glt:" is refused
    // although a record for a preset called "default" exists.
    const char* refused[] = {":hot", "glt:", "glthot", "nopass:hot"};
    for (const char* value : refused) {
        vidMTL_VARIANT_SET set;
        const std::string text = std::string("vid.sdr_add\nadd\n") + value + "\n\n";
        vidMtlBuildVariants(m_lib, set, layers, dsSTRING(), dsSTRING(text.c_str()));
        // The count stays 1 because a "vid.sdr_add" group by itself makes no overridden variant.
        ASSERT_EQ(set.Count(), 1) << value;
        EXPECT_EQ(set.passLists[0].Count(), 1) << value;
    }

    // Added to every variant, plain and overridden, with the preset's settings.
    vidMTL_VARIANT_SET set;
    vidMtlBuildVariants(m_lib, set, layers, dsSTRING("base"),
                        dsSTRING("vid.sdr_add\nadd\nglt:hot\n\nvid.sdr.x\nk\nv\n\n"));
    // Here the "vid.sdr.x" group brings the second variant, even though no entry of the layer is
    // called x.
    ASSERT_EQ(set.Count(), 2);
    for (int j = 0; j < 2; ++j) {
        // Entry 0 is the layer's own "shd" and entry 1 the added "glt", so added passes follow the
        // layer's.
        ASSERT_EQ(set.passLists[j].Count(), 2);
        EXPECT_EQ(set.passLists[j][1].pass, 0);
        const auto* added = static_cast<const MtlVariantPass::BLOCK*>(set.passLists[j][1].data);
        EXPECT_EQ(added->value, "hot");
        // Empty in the overridden variant too: a preset is read without the override text.
        EXPECT_EQ(added->overrides, "");
        EXPECT_EQ(added->base, "base");
    }
    // Each list owns its own block.
    EXPECT_NE(set.passLists[0][1].data, set.passLists[1][1].data);
    // One "glt" block for each of the two lists; the refused values left none behind.
    EXPECT_EQ(m_passes[0].live, 2);
}

TEST_F(VidMtlVariant, AVariantKeepsItsFirstFivePasses)
{
    vidMTL_PASS_LIST passes;
    vidMTL_LAYER_LIST layers;
    layers.Push(Layer("many", {"glt", "shd", "p2", "p3", "p4", "p5", "p6"}));
    vidMTL_VARIANT_SET set;
    vidMtlBuildVariants(m_lib, set, layers, dsSTRING(), dsSTRING());
    ASSERT_EQ(set.Count(), 1);
    // The built list still holds all seven passes. The cut to five happens when vidMtlMakeVariant
    // turns the list into slots.
    ASSERT_EQ(set.passLists[0].Count(), 7);

    const vidMTL_VARIANT variant = vidMtlMakeVariant(set.keys[0], set.passLists[0]);
    EXPECT_EQ(variant.Key(), vidMTL_KEY(VariantCrc("many"), 0));
    ASSERT_EQ(variant.passCount, 5u);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(variant.slots[s].pass, s);
        // Each pass has its own pool with its own numbering, so the first block of each of the
        // five gets index 0.
        EXPECT_EQ(variant.slots[s].data, 0);
        EXPECT_EQ(Pooled(variant, s).value, std::string(m_passes[s].GetName()) + "@many");
    }
    // The passes past the cut were never pooled, so dropping them leaves nothing in their pools.
    EXPECT_EQ(GetPassDataCount(5), 0);
    EXPECT_EQ(GetPassDataCount(6), 0);

    // Equal blocks share one pool entry; an empty slot carries nothing.
    const vidMTL_VARIANT again = vidMtlMakeVariant(set.keys[0], set.passLists[0]);
    EXPECT_EQ(again.slots[0].data, 0);
    EXPECT_EQ(GetPassDataCount(0), 1);
    // An empty pass list still makes a variant, with no passes and its slots marked as unused.
    const vidMTL_VARIANT none = vidMtlMakeVariant(vidMTL_KEY(1, 2), vidMTL_PASS_LIST());
    EXPECT_EQ(none.passCount, 0u);
    EXPECT_EQ(none.slots[0].pass, vidPASS_NONE);
    EXPECT_EQ(none.slots[0].data, 0xFFFF);
}

TEST_F(VidMtlVariant, AddedMaterialsSplitAlikeAndSkipOnlyTheFirstLayersName)
{
    m_records.files["rock.td"] = "materials {\n first { }\n second { }\n}\n";
    m_records.files["gmtl_a.td"] = "materials {\n first { }\n second { }\n third { }\n}\n";
    m_records.files["gmtl_b.td"] = "materials {\n extra { }\n}\n";
    m_records.files["gmtl_terrain.td"] = "materials {\n ground { }\n}\n";

    // A layer without a name is listed as "", since a std::string cannot be built from a null
    // pointer.
    auto names = [](const vidMTL_LAYER_LIST& list) {
        std::vector<std::string> out;
        for (const psSECTION& layer : list)
            out.push_back(layer.GetName().GetStr() ? layer.GetName().GetStr() : "");
        return out;
    };
    // "first" and "second" come from rock. Of gmtl_a, "first" is skipped because it equals the
    // first layer's name, while "second" is kept although rock already has one. "third" and
    // gmtl_b's "extra" follow.
    const std::vector<std::string> expected = {"first", "second", "second", "third", "extra"};
    // Commas and spaces both separate names, and runs of them or separators at either end add no
    // empty name.
    const char* lists[] = {"a, b", "a,b", "a b", "a,,b", ", a  b ,"};
    for (const char* list : lists) {
        vidMTL_LAYER_LIST layers;
        const std::string text = std::string("vid.mtl_add\nglobal_mtl_name\n") + list + "\n\n";
        vidMtlCollectLayers(m_lib, layers, dsSTRING("rock"), 0, dsSTRING(text.c_str()));
        EXPECT_EQ(names(layers), expected) << list;
    }
    // Type 1 reads the terrain material whatever the base name.
    vidMTL_LAYER_LIST terrain;
    vidMtlCollectLayers(m_lib, terrain, dsSTRING("rock"), 1, dsSTRING());
    EXPECT_EQ(names(terrain), std::vector<std::string>{"ground"});
    // Every record was read once.
    EXPECT_EQ(m_records.reads["gmtl_a.td"], 1);
}

TEST_F(VidMtlVariant, ARebuildReplacesTheEntryOfItsKeyInPlace)
{
    auto variant = [](uint32_t low, uint32_t high, uint8_t pass) {
        vidMTL_VARIANT v;
        v.keyLow = low;
        v.keyHigh = high;
        v.passCount = 1;
        v.slots[0].pass = pass;
        v.slots[0].data = 0;
        return v;
    };
    // A null table with count 0 is a valid empty table; each successful put updates both
    // variables.
    const vidMTL_VARIANT* table = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(vidMtlPutVariant(table, count, variant(1, 0, 3)));
    ASSERT_TRUE(vidMtlPutVariant(table, count, variant(2, 0, 4)));
    ASSERT_TRUE(vidMtlPutVariant(table, count, variant(1, 9, 5)));   // same low word, other key
    // Key (2, 0) is already at index 1, so that entry is overwritten and the count stays 3.
    ASSERT_TRUE(vidMtlPutVariant(table, count, variant(2, 0, 6)));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(table[1].slots[0].pass, 6);
    EXPECT_EQ(table[0].slots[0].pass, 3);
    // Both key words are compared: (1, 0) at index 0 shares the low word but is passed over.
    EXPECT_EQ(vidMtlFindVariant(table, count, vidMTL_KEY(1, 9)), 2);
    EXPECT_EQ(vidMtlFindVariant(table, count, vidMTL_KEY(3, 0)), -1);

    // At most 255 entries: a new key beyond that is refused, a known one
    // still replaces.
    for (uint32_t k = 100; count < vidMTL_VARIANT::MAX_TABLE; ++k)
        ASSERT_TRUE(vidMtlPutVariant(table, count, variant(k, 0, 1)));
    // The loop added keys from 100 upwards, so 99 is a new key for the full table. The highest
    // index is 254, which leaves byte 255 free to mean none.
    EXPECT_FALSE(vidMtlPutVariant(table, count, variant(99, 0, 1)));
    EXPECT_TRUE(vidMtlPutVariant(table, count, variant(2, 0, 7)));
    EXPECT_EQ(count, 255u);
    EXPECT_EQ(table[1].slots[0].pass, 7);
    vidMtlFreeVariants(table, count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(VidMtlVariantIndex, NoneIsMinusOneAndEveryOtherIndexItself)
{
    // 128, 200 and 254 would turn negative if the byte were read as signed; only 255 may give -1.
    const std::pair<uint8_t, int32_t> bytes[] = {{255, -1}, {0, 0}, {127, 127}, {128, 128}, {200, 200}, {254, 254}};
    for (const auto& [byte, index] : bytes) {
        EXPECT_EQ(vidMtlVariantIndex(byte), index) << int(byte);
        EXPECT_EQ(vidMtlVariantByte(index), byte) << index;
    }
    // Indices that do not fit become NONE instead of wrapping: cut to eight bits, -2 would be 254
    // and 1000 would be 232, both valid indices.
    EXPECT_EQ(vidMtlVariantByte(255), vidMTL_VARIANT::NONE);
    EXPECT_EQ(vidMtlVariantByte(-2), vidMTL_VARIANT::NONE);
    EXPECT_EQ(vidMtlVariantByte(1000), vidMTL_VARIANT::NONE);
}

TEST_F(VidMtlVariant, TheCacheKeepsInputsSortedAndCountsLookups)
{
    // Separate from the library's own cache, so these inserts do not disturb the counters checked
    // further down.
    vidMTL_VARIANT_CACHE cache;
    auto entry = [](const char* name, const char* text, int32_t type) {
        vidMTL_VARIANT_CACHE::ENTRY e;
        e.name = name;
        e.text = text;
        e.type = type;
        return e;
    };
    // Inserted out of order; bytes compare unsigned, types by value.
    const vidMTL_VARIANT_CACHE::ENTRY entries[] = {entry("b", "", 0), entry("\xE9", "", 0), entry("a", "t", 5),
                                                   entry("a", "t", -3), entry("a", "", 0)};
    for (const auto& e : entries)
        ASSERT_GE(cache.FindOrInsert(e), 0);
    ASSERT_EQ(cache.Count(), 5);
    // The result is the index in sorted order. Inserting an earlier entry shifts later ones, so an
    // index holds only until the next insertion.
    EXPECT_EQ(cache.FindOrInsert(entry("a", "t", 5)), 2);   // present: not added
    EXPECT_EQ(cache.Count(), 5);
    // The sorted order is by name, then text, then type: ("a", "", 0), ("a", "t", -3), ("a", "t",
    // 5), ("b", "", 0), and last 0xE9, which as a signed char would come before "a".
    EXPECT_EQ(cache.Find(dsSTRING("a"), dsSTRING(""), 0), 0);
    EXPECT_EQ(cache.Find(dsSTRING("a"), dsSTRING("t"), -3), 1);
    EXPECT_EQ(cache.Find(dsSTRING("a"), dsSTRING("t"), 5), 2);
    EXPECT_EQ(cache.Find(dsSTRING("b"), dsSTRING(""), 0), 3);
    EXPECT_EQ(cache.Find(dsSTRING("\xE9"), dsSTRING(""), 0), 4);
    // Type 4 lies between the stored -3 and 5; only an exact match counts.
    EXPECT_EQ(cache.Find(dsSTRING("a"), dsSTRING("t"), 4), -1);

    // Building a table: the second build of the same inputs hits the cache
    // and yields the same variants.
    m_records.files["rock.td"] = "materials {\n first { shaders { glt { value = 1 } } }\n}\n";
    const vidMTL_VARIANT* first = nullptr;
    const vidMTL_VARIANT* second = nullptr;
    uint32_t firstCount = 0, secondCount = 0;
    const dsSTRING text("vid.sdr.glt\nk\nv\n\n");
    // The layer list is optional, and null is passed when the caller does not want it.
    vidMtlBuildTableVariants(m_lib, dsSTRING("rock"), text, 0, first, firstCount, nullptr);
    vidMTL_LAYER_LIST layers;
    vidMtlBuildTableVariants(m_lib, dsSTRING("rock"), text, 0, second, secondCount, &layers);
    EXPECT_EQ(m_lib.GetVariantCache().lookups, 2u);
    EXPECT_EQ(m_lib.GetVariantCache().misses, 1u);
    EXPECT_EQ(m_lib.GetVariantCache().Count(), 1);
    ASSERT_EQ(firstCount, 2u);
    ASSERT_EQ(secondCount, 2u);
    // The layers are handed out on a cache hit as well.
    EXPECT_EQ(layers.Count(), 1);
    for (uint32_t j = 0; j < 2; ++j) {
        EXPECT_EQ(first[j].Key(), second[j].Key());
        // Equal pool indices show that both tables refer to the same blocks.
        EXPECT_EQ(first[j].slots[0].data, second[j].slots[0].data);
    }
    EXPECT_EQ(first[0].Key(), vidMTL_KEY(VariantCrc("first"), 0));
    // "first" has fewer than 15 characters, so the overridden variant keeps the low word of the
    // plain one and differs in the high word.
    EXPECT_EQ(first[1].Key().low, VariantCrc("first"));
    EXPECT_NE(first[1].Key().high, 0u);
    // Clearing forgets entries and counters.
    m_lib.GetVariantCache().Clear();
    EXPECT_EQ(m_lib.GetVariantCache().Count(), 0);
    EXPECT_EQ(m_lib.GetVariantCache().lookups, 0u);
    // The tables belong to the caller and outlive the cleared cache, so each is freed separately.
    vidMtlFreeVariants(first, firstCount);
    vidMtlFreeVariants(second, secondCount);
}
