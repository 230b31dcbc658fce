/*
 * Exercises material layers at three levels: one layer read from a section and written back, lists
 * of layers with their slots and order, and the reference counts of the textures that layers hold.
 * The text tests turn string maps into sections and back, so the order of keys in a section does
 * not matter. The list tests need no textures and set slots by hand. The last test installs a
 * texture manager first, because layers give up their references only while one is set.
 */
#include "engine/video/vid_mtl_layer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

using KEYS = std::map<std::string, std::string>;

// The "name" key among the pairs gives the layer's kind; the section's own name is "material"
// whatever the kind.
psSECTION Section(const KEYS& keys)
{
    psSECTION s;
    s.Create();
    s.SetName("material");
    // Values are texts as a parser reads quoted values; the intensity is a number.
    for (const auto& [key, value] : keys)
        s.SetValue(key.c_str(), key == "maxIntensity" ? dsDATA::FromFloat(std::strtof(value.c_str(), nullptr))
                                                      : dsDATA::FromString(dsSTRING(value.c_str())));
    return s;
}

// The section's keys as text ("maxIntensity" as written by the float form).
KEYS Keys(const psSECTION& s)
{
    KEYS keys;
    for (int i = 0; i < s.Count(); ++i) {
        // Emptied for each key, so a value that GetText does not write shows as an empty text and
        // not as the previous key's.
        char text[64] = "";
        const char* key = s.GetKeyName(i).GetStr();
        s.GetText(key, text, sizeof text);
        keys[key] = text;
    }
    return keys;
}

// Calls zlib directly and not vidMtlNameCrc, so the expected checksums do not depend on the code
// under test.
uint32_t Crc(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Eight upper-case digits with leading zeros, the form in which ToSection writes checksums: 0xABCD
// becomes "0000ABCD".
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

TEST(VidMtlLayer, TextFormReadsDefaultsAndWritesOnlyWhatDiffers)
{
    struct CASE {
        const char* what;
        KEYS in;
        bool ok;
        uint32_t kind;
        KEYS out;   // ToSection of the layer read
    };
    const std::string lamp = Hex(Crc("lamp"));
    const CASE cases[] = {
        {"lm alone", {{"name", "lm"}}, true, vidMTL_LM, {{"name", "lm"}}},
        {"kind names ignore case",
         {{"name", "LM"}, {"blend", "MUL2X"}},
         true,
         vidMTL_LM,
         {{"name", "lm"}, {"blend", "mul2x"}}},
        {"unknown blend is decal",
         {{"name", "lm"}, {"blend", "smear"}},
         true,
         vidMTL_LM,
         {{"name", "lm"}, {"blend", "decal"}}},
        {"unknown alpha source keeps layer",
         {{"name", "lm"}, {"alphaSource", "moon"}, {"colorComp", "g"}},
         true,
         vidMTL_LM,
         {{"name", "lm"}, {"colorComp", "g"}}},
        {"mtlName becomes its checksum",
         {{"name", "lm"}, {"mtlName", "lamp"}},
         true,
         vidMTL_LM,
         {{"name", "lm"}, {"mtlNameCRC", lamp}}},
        {"the checksum key wins",
         {{"name", "lm"}, {"mtlName", "lamp"}, {"mtlNameCRC", "0000abcd"}},
         true,
         vidMTL_LM,
         {{"name", "lm"}, {"mtlNameCRC", "0000ABCD"}}},
        {"base always writes its type",
         {{"name", "base"}},
         true,
         vidMTL_BASE,
         {{"name", "base"}, {"mtlGlobalType", "0"}}},
        {"base names",
         {{"name", "base"}, {"mtlNameGlobal", "lamp"}, {"mtlGlobalType", "3"}},
         true,
         vidMTL_BASE,
         {{"name", "base"}, {"mtlNameGlobalCRC", lamp}, {"mtlGlobalType", "3"}}},
        {"base_layer source",
         {{"name", "base_layer"}, {"source", "VERT"}},
         true,
         vidMTL_BASE_LAYER,
         {{"name", "base_layer"}, {"source", "vert"}}},
        {"intensity within 1e-6 of 1",
         {{"name", "base_layer"}, {"maxIntensity", "1.0000005"}},
         true,
         vidMTL_BASE_LAYER,
         {{"name", "base_layer"}}},
        {"no name", {{"blend", "add"}}, false, vidMTL_UNSET, {{"name", "none"}}},
        {"unknown kind", {{"name", "glow"}}, false, vidMTL_UNSET, {{"name", "none"}}},
        {"none", {{"name", "none"}}, false, vidMTL_UNSET, {{"name", "none"}}},
    };
    for (const CASE& c : cases) {
        // A fresh layer for each case, so a failed read is seen to leave the kind unset, which
        // ToSection then writes as "none" while still returning true.
        vidMTL_LAYER layer;
        EXPECT_EQ(layer.FromSection(Section(c.in)), c.ok) << c.what;
        EXPECT_EQ(layer.kind, c.kind) << c.what;
        psSECTION out;
        out.Create();
        out.SetValue("stale", dsDATA::FromString(dsSTRING("x")));   // cleared first
        EXPECT_TRUE(layer.ToSection(out));
        EXPECT_EQ(Keys(out), c.out) << c.what;
    }
}

TEST(VidMtlLayer, DefaultsChecksumsAndIntensity)
{
    vidMTL_LAYER lm;
    ASSERT_TRUE(lm.FromSection(Section({{"name", "lm"}, {"mtlName", "lamp"}})));
    // The section has no such keys, so these are the values a layer takes when they are absent.
    EXPECT_EQ(lm.GetBlend(), uint32_t(vidMTL_BLEND_BLEND));
    EXPECT_EQ(lm.GetAlphaSource(), 4u);
    EXPECT_EQ(lm.GetColorComp(), 0u);
    EXPECT_EQ(lm.GetNameCrc(), Crc("lamp"));
    EXPECT_EQ(vidMtlNameCrc("123456789", 9), 0xCBF43926u);   // the standard check value

    // Names count with their first 15 characters only.
    vidMTL_LAYER longName;
    longName.FromSection(Section({{"name", "lm"}, {"mtlName", "abcdefghijklmnopqrstuvwxyz"}}));
    EXPECT_EQ(longName.GetNameCrc(), Crc("abcdefghijklmno"));

    vidMTL_LAYER bright;
    bright.FromSection(Section({{"name", "base_layer"}, {"maxIntensity", "1.1"}}));
    EXPECT_FLOAT_EQ(bright.GetMaxIntensity(), 1.1f);
    // Not created first, unlike in the test above; ToSection fills it all the same. 1.1 is further
    // than 1e-6 from 1, so the key is written, and the fallback 0 would show its absence.
    psSECTION out;
    bright.ToSection(out);
    EXPECT_NEAR(out.GetFloatDef("maxIntensity", 0.0f), 1.1f, 1e-6f);

    // The "BLEND_" prefix is accepted too. The second argument is the result when there is no name
    // to look up.
    EXPECT_EQ(vidMtlBlendFromName("BLEND_ADD", 0), 11u);
    EXPECT_EQ(vidMtlBlendFromName(nullptr, 5), 5u);
    EXPECT_STREQ(vidMtlBlendName(13), "invalid");
    EXPECT_STREQ(vidMtlBlendName(14), "");
}

TEST(VidMtlLayers, SlotsSortCompareAndSummary)
{
    vidMTL_LAYERS list;
    list.AddNew(vidMTL_BASE, nullptr, -1, nullptr, -1);
    list[0].setA0 = 1;
    list[0].setA1 = 2;
    // The lowest free slot of 0 to 4, passing over the argument: 1 and 2 are used and 0 is
    // excluded, which leaves 3.
    EXPECT_EQ(list.FindFreeSetA(0), 3);
    EXPECT_EQ(list.FindFreeSetA(3), 0);
    list.AddNew(vidMTL_LM, nullptr, -1, nullptr, -1);
    list[1].setA0 = 0;
    list[1].setA1 = 4;
    EXPECT_EQ(list.FindFreeSetA(3), -1);   // all but the excluded one used
    EXPECT_EQ(list.FindFreeSetA(-1), 3);
    // Slot 1 is now in both layers, while slot 2 is in the first one alone.
    list[1].setA0 = 1;
    EXPECT_TRUE(list.IsSetASharedTwice(1));
    EXPECT_FALSE(list.IsSetASharedTwice(2));
    list.ReplaceSetA(1, 3);
    EXPECT_EQ(list[0].setA0, 3);
    EXPECT_EQ(list[1].setA0, 3);
    // B slots are counted apart from A slots: just 0 is taken here, so 1 is next, although A slot
    // 0 is free by now.
    list[0].setB0 = 0;
    EXPECT_EQ(list.FindFreeSetB(-1), 1);

    // Lists of different lengths compare by length alone.
    vidMTL_LAYERS one;
    one.AddNew(vidMTL_UNSET, nullptr, -1, nullptr, -1);
    EXPECT_EQ(list.Compare(one), 1);
    EXPECT_EQ(one.Compare(list), -1);
    vidMTL_LAYERS copy = list;
    EXPECT_EQ(copy.Compare(list), 0);
    copy[1].SetNameCrc(7);
    EXPECT_GT(copy.Compare(list), 0);
    // The checksum 7 set above still stands, so a negative result also shows that this slot is
    // compared before the name.
    copy[1].setA0 = -1;   // signed: -1 sorts before 3
    EXPECT_LT(copy.Compare(list), 0);

    // Sort by kind, then the summary: base, base_layer, the first three lm.
    vidMTL_LAYERS mixed;
    for (uint32_t kind : {vidMTL_LM, vidMTL_BASE_LAYER, vidMTL_LM, vidMTL_BASE, vidMTL_LM, vidMTL_LM, vidMTL_BASE})
        mixed.AddNew(kind, nullptr, -1, nullptr, -1);
    mixed[3].SetNameCrc(1);
    mixed[6].SetNameCrc(2);
    mixed.Sort(vidMtlLayerKindOrder);
    std::string kinds;
    for (int32_t i = 0; i < mixed.Count(); ++i)
        kinds += char('0' + mixed[i].kind);
    // Two base layers (0), four lm (1) and one base_layer (2). The summary below keeps three of
    // the four lm.
    EXPECT_EQ(kinds, "0011112");
    vidMTL_LAYER_REFS refs;
    refs.Collect(&mixed);
    EXPECT_EQ(refs.lmCount, 3);
    ASSERT_NE(refs.base, nullptr);
    // The summary points into the list itself, so it must be collected again after layers are
    // moved or removed.
    EXPECT_EQ(refs.base, &mixed[1]);   // the last base wins
    EXPECT_NE(refs.baseLayer, nullptr);
    refs.Collect(nullptr);
    EXPECT_EQ(refs.lmCount, 0);

    // The first base goes to the end and the rest shift down, giving 0111120. Without the
    // base_layer that is 011110, so the search from the end finds 5 and the one from the start 0.
    mixed.Move(0, 6);
    EXPECT_EQ(mixed[6].kind, uint32_t(vidMTL_BASE));
    mixed.RemoveKind(vidMTL_BASE_LAYER);
    EXPECT_EQ(mixed.Count(), 6);
    EXPECT_EQ(mixed.FindIndexByKind(vidMTL_BASE, 0, true), 5);
    EXPECT_EQ(mixed.FindIndexByKind(vidMTL_BASE, 0, false), 0);
    // A count beyond the end is cut to what the list holds.
    mixed.RemoveRange(0, 100);
    EXPECT_EQ(mixed.Count(), 0);
}

TEST(VidMtlLayers, TexturesAreCountedWhileTheManagerLives)
{
    txmMANAGER manager;
    txmSetManager(&manager);
    // GetTexture adds no reference of its own: the counts below come from the layers alone.
    txmTEXTURE* rock = manager.GetTexture("rock", 0);
    txmTEXTURE* moss = manager.GetTexture("moss", 0);
    {
        vidMTL_LAYERS list;
        list.AddNew(vidMTL_BASE, rock, 0, moss, 1);
        list.AddNew(vidMTL_BASE, nullptr, 2, rock, 3);
        EXPECT_EQ(list[1].setA0, -1);   // no texture: no slot
        EXPECT_EQ(rock->GetRefCount(), 2);
        vidMTL_LAYERS copy = list;
        EXPECT_EQ(rock->GetRefCount(), 4);
        // The target held rock and moss and now holds rock alone: rock loses one and gains one,
        // moss falls from 2 to 1.
        copy.SetAt(0, copy[1]);   // assignment holds the new before dropping the old
        EXPECT_EQ(rock->GetRefCount(), 4);
        EXPECT_EQ(moss->GetRefCount(), 1);
        // The insertion shifts the very layer that is passed in, so its content must survive the
        // move to be copied right.
        list.InsertAt(0, list[1]);   // a layer of the list itself
        EXPECT_EQ(rock->GetRefCount(), 5);
        list.Swap(0, 2);
        EXPECT_EQ(rock->GetRefCount(), 5);
    }
    // The list held rock three times and its copy twice; leaving the block returned all five.
    EXPECT_EQ(rock->GetRefCount(), 0);
    EXPECT_EQ(moss->GetRefCount(), 0);

    // After the manager is gone, drops are skipped.
    vidMTL_LAYER* late = new vidMTL_LAYER;
    late->Init(vidMTL_LM, rock, 0, nullptr, 0);
    txmSetManager(nullptr);
    delete late;
    // The reference taken by Init is still counted, which shows that the destructor did not touch
    // the texture.
    EXPECT_EQ(rock->GetRefCount(), 1);
}

}   // namespace
