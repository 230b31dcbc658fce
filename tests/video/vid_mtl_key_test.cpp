/*
 * Checks how the block text of an object becomes a 64-bit material key. MaterialText and
 * OverrideText filter the blocks, OverrideHash turns the override text into the high word, and
 * FromText joins that with the CRC of the material name in the low word. Most expected values come
 * from the CRC function under test, so the fixed check value 0xCBF43926 is what ties them to real
 * CRC-32.
 */
#include "engine/video/vid_mtl_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t KeyCrc(const char* text) { return vidMtlNameCrc(dsSTRING(text)); }

// The high word a text's "vid.sdr." blocks give.
uint32_t HighWordOf(const char* text)
{
    // OverrideHash leaves its result in bits 32 to 63, so the shift brings it down to a plain
    // 32-bit value.
    return uint32_t(vidMTL_KEY::OverrideHash(vidMTL_KEY::OverrideText(dsSTRING(text))) >> 32);
}

}   // namespace

TEST(VidMtlKey, OverrideBlocksInEitherOrderGiveOneText)
{
    // A block is a name line, key and value lines, then an empty line that ends it. Both texts
    // hold the same three blocks, the second in reverse, so equal results mean the input order is
    // lost: glt comes out before shd.
    const char* ab = "vid.sdr.glt\ncolor\nred\n\nvid.sdr.shd\nbias\n2\n\nlod\ndist\n50\n\n";
    const char* ba = "lod\ndist\n50\n\nvid.sdr.shd\nbias\n2\n\nvid.sdr.glt\ncolor\nred\n\n";
    EXPECT_EQ(std::string(vidMTL_KEY::OverrideText(dsSTRING(ab)).CStr()),
              std::string(vidMTL_KEY::OverrideText(dsSTRING(ba)).CStr()));
    EXPECT_EQ(std::string(vidMTL_KEY::MaterialText(dsSTRING(ab)).CStr()),
              std::string(vidMTL_KEY::MaterialText(dsSTRING(ba)).CStr()));
    EXPECT_EQ(HighWordOf(ab), HighWordOf(ba));
    // Without this, the equality above would also hold if both hashes were 0.
    EXPECT_NE(HighWordOf(ab), 0u);
    // Only the override blocks count: another value changes the hash.
    EXPECT_NE(HighWordOf(ab), HighWordOf("vid.sdr.glt\ncolor\nblue\n\nvid.sdr.shd\nbias\n2\n\n"));
    // The "lod" block is not a material block.
    EXPECT_EQ(std::string(vidMTL_KEY::MaterialText(dsSTRING(ab)).CStr()),
              "vid.sdr.glt\ncolor\nred\n\nvid.sdr.shd\nbias\n2\n\n");
}

TEST(VidMtlKey, MaterialTextKeepsOnlyMaterialAndOverrideBlocks)
{
    struct CASE {
        const char* text;
        const char* expected;
    };
    const CASE cases[] = {
        // "vid.sdr_add" holds "vid.sdr" but neither "vid.mtl" nor "vid.sdr.".
        {"vid.sdr_add\nv\nglt:hot\n\n", ""},
        {"lod\ndist\n50\n\n", ""},
        {"", ""},
        {"vid.mtl\nmaterial_name\nrock\n\nlod\ndist\n50\n\n", "vid.mtl\nmaterial_name\nrock\n\n"},
        {"vid.sdr_add\nv\nglt:hot\n\nvid.mtl_add\nglobal_mtl_name\na b\n\n", "vid.mtl_add\nglobal_mtl_name\na b\n\n"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(vidMTL_KEY::MaterialText(dsSTRING(c.text)).CStr()), c.expected) << c.text;
    // Without "vid.sdr" there is no override text, and no hash.
    EXPECT_TRUE(vidMTL_KEY::OverrideText(dsSTRING("vid.mtl\nmaterial_name\nrock\n\n")).IsEmpty());
    EXPECT_EQ(vidMTL_KEY::OverrideHash(dsSTRING()), 0u);
    // The prefix goes first, unchanged.
    EXPECT_EQ(
        std::string(vidMTL_KEY::ObjectMaterialText(dsSTRING("P\n"), dsSTRING("vid.mtl\nm\nx\n\nlod\nd\n1\n\n")).CStr()),
        "P\nvid.mtl\nm\nx\n\n");
}

TEST(VidMtlKey, OverrideHashIsTheCrcOfTheUpperCaseHexOfTheCrc)
{
    // The standard check value of CRC-32.
    EXPECT_EQ(KeyCrc("123456789"), 0xCBF43926u);
    EXPECT_EQ(std::string(vidMTL_KEY::OverrideHashText(dsSTRING("123456789")).CStr()), "CBF43926");
    EXPECT_TRUE(vidMTL_KEY::OverrideHashText(dsSTRING()).IsEmpty());
    // Two rounds: the text gives CBF43926, then the CRC of those eight characters, not of the
    // number, fills the high word. Lower-case digits would give other keys.
    EXPECT_EQ(vidMTL_KEY::OverrideHash(dsSTRING("123456789")), uint64_t(KeyCrc("CBF43926")) << 32);
    // The limit is an upper bound: 4 of nine characters reads "1234", while 15 on a text of two
    // reads just "12".
    EXPECT_EQ(vidMtlNameCrcPrefix(dsSTRING("123456789"), 4), KeyCrc("1234"));
    EXPECT_EQ(vidMtlNameCrcPrefix(dsSTRING("12"), 15), KeyCrc("12"));
}

TEST(VidMtlKey, FromTextNamesTheLayerAndItsOverrides)
{
    const char* overrides = "vid.sdr.glt\ncolor\nred\n\n";
    // The low 32 bits are zero here, so adding a name's CRC below cannot carry into the override
    // hash.
    const uint64_t high = uint64_t(HighWordOf(overrides)) << 32;
    struct CASE {
        std::string text;
        uint64_t expected;
    };
    const CASE cases[] = {
        {"", 0},
        {"lod\ndist\n50\n\n", 0},
        // "vid.mtl" without "material_name": no key, whatever overrides.
        {std::string("vid.mtl\nshader\nglass\n\n") + overrides, 0},
        {"vid.mtl\nmaterial_name\nrock\n\n", KeyCrc("rock")},
        {std::string("vid.mtl\nmaterial_name\nrock\n\n") + overrides, high + KeyCrc("rock")},
        // The strict block never takes the override hash.
        {std::string("vid.mtl_strict\nmaterial_name\nrock\n\n") + overrides, KeyCrc("rock")},
        {std::string(overrides) + "vid.mtl_strict\nmaterial_name\nrock\n\nvid.mtl\nmaterial_name\nsand\n\n",
         KeyCrc("rock")},
        // Block names match exactly, not by prefix.
        {"vid.mtl_x\nmaterial_name\nrock\n\n", 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(vidMTL_KEY::FromText(dsSTRING(c.text.c_str())), c.expected) << c.text;
    // FromValue splits the number into its two words and Value joins them again without loss.
    const vidMTL_KEY key = vidMTL_KEY::FromValue(high + KeyCrc("rock"));
    EXPECT_EQ(key.low, KeyCrc("rock"));
    EXPECT_EQ(key.high, HighWordOf(overrides));
    EXPECT_EQ(key.Value(), high + KeyCrc("rock"));
}
