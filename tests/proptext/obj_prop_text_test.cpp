/*
 * Checks the reader of property texts, which keeps a current block as its cursor. SelectBlock,
 * NextBlock and HasKey move that cursor, and the getters look for keys in the block it stands on.
 * With no block selected the cursor is -1 and reads fail.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/proptext/obj_prop_text.h"

namespace {

// The name comes as a pointer with a length, so it is copied by length. With no block selected the
// pointer is null and the answer is an empty string.
std::string Name(const objPROP_TEXT& t)
{
    return t.GetBlockName() ? std::string(t.GetBlockName(), static_cast<size_t>(t.GetBlockNameLength())) : "";
}

const char* const SAMPLE = "vid.mtl\n"
                           "shader\nglass\n"
                           "count\n12abc\n"
                           "flag\ntrue\n"
                           "one\n1\n"
                           "ratio\n0.25 rest\n"
                           "\n"
                           "visibility_hidden\n"
                           "\n"
                           "vid.mtl\n"
                           "shader\nsecond\n"
                           "\n"
                           "lod\n"
                           "dist\n50\n"
                           "tail\nnot seen";   // no final line feed

}   // namespace

TEST(PropText, SelectBlockByExactNameOrPrefix)
{
    objPROP_TEXT t{dsSTRING(SAMPLE)};
    EXPECT_TRUE(t.SelectBlock("vid", true));
    EXPECT_EQ(Name(t), "vid.mtl");
    // "vid" is only a prefix of "vid.mtl", so the exact search fails. A failed search also drops
    // the block selected before it.
    EXPECT_FALSE(t.SelectBlock("vid", false));
    EXPECT_EQ(t.GetCurrentBlock(), -1);
    EXPECT_EQ(t.GetBlockName(), nullptr);
    EXPECT_TRUE(t.SelectBlock("vid.mtl", false));
    EXPECT_FALSE(t.SelectBlock("vid.mtl.x", true));   // longer than every name
    EXPECT_FALSE(t.SelectBlock("shader", false));     // keys are not blocks
}

TEST(PropText, ValuesReadAsTheCLibraryReadsThem)
{
    objPROP_TEXT t{dsSTRING(SAMPLE)};
    ASSERT_TRUE(t.SelectBlock("vid.mtl", false));
    int i = 0;
    EXPECT_TRUE(t.GetInt("count", i));
    EXPECT_EQ(i, 12);   // "12abc"
    bool b = true;
    EXPECT_TRUE(t.GetBool("flag", b));
    EXPECT_FALSE(b);   // "true" is not a number: false (stored data relies on it)
    EXPECT_TRUE(t.GetBoolOr("one", false));
    EXPECT_FLOAT_EQ(t.GetFloatOr("ratio", -1.0f), 0.25f);
    // The fallback 7 is for a missing key. Here the key exists and its value "glass" has no
    // digits, so the answer is 0.
    EXPECT_EQ(t.GetIntOr("shader", 7), 0);   // no number reads as 0
    EXPECT_EQ(t.GetIntOr("missing", 7), 7);
    dsSTRING s;
    EXPECT_TRUE(t.GetString("shader", s));
    EXPECT_STREQ(s.CStr(), "glass");   // the first of two same-named blocks
    EXPECT_TRUE(t.IsValue("shader", "glass"));
    EXPECT_FALSE(t.IsValue("shader", "glas"));

    // By position: the index-th value from the block's first key.
    EXPECT_TRUE(t.GetIntAt(1, i));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(t.GetStringAt(0, s));
    EXPECT_STREQ(s.CStr(), "glass");
    // The name is at the block's index, its first key one line later and that key's value two
    // lines later.
    EXPECT_EQ(t.ValueIndex(0), t.GetCurrentBlock() + 2);
    EXPECT_EQ(t.ValueIndex(-1), -1);
    EXPECT_EQ(t.ValueIndex(1000), -1);
}

TEST(PropText, LastLineWithoutLineFeedIsNotSeen)
{
    objPROP_TEXT t{dsSTRING(SAMPLE)};
    ASSERT_TRUE(t.SelectBlock("lod", false));
    EXPECT_EQ(t.GetIntOr("dist", 0), 50);
    // "tail" is kept as a key but its value line has no line feed: missing.
    EXPECT_FALSE(t.IsValue("tail", "not seen"));
    dsSTRING s;
    // Finding the key is not enough: with no value line both the read by key and the read by
    // position fail.
    EXPECT_FALSE(t.GetString("tail", s));
    EXPECT_FALSE(t.GetStringAt(1, s));
}

TEST(PropText, NextBlockVisitsEveryBlockAndKeylessBlocksHaveNoKeys)
{
    objPROP_TEXT t{dsSTRING(SAMPLE)};
    std::string names;
    while (t.NextBlock())
        names += Name(t) + ";";
    // Blocks of the same name are not merged here: "vid.mtl" is visited twice. After the last
    // block NextBlock answers false and leaves nothing selected, so another loop could start from
    // the top.
    EXPECT_EQ(names, "vid.mtl;visibility_hidden;vid.mtl;lod;");
    EXPECT_EQ(t.GetCurrentBlock(), -1);

    // HasKey selects the block first and then looks for the key, so the caller's selection changes
    // whatever the answer is.
    EXPECT_FALSE(t.HasKey("visibility_hidden", "shader"));
    EXPECT_EQ(Name(t), "visibility_hidden");   // selected even though the key is absent
    EXPECT_TRUE(t.HasKey("lod", "dist"));
    EXPECT_FALSE(t.HasKey("nope", "dist"));
    EXPECT_EQ(t.GetCurrentBlock(), -1);
    int i = 0;
    EXPECT_FALSE(t.GetInt("dist", i));   // nothing selected
    EXPECT_FALSE(t.GetIntAt(0, i));
}

TEST(PropText, CarriageReturnStaysInItsLine)
{
    objPROP_TEXT t{dsSTRING("blk\r\nkey\r\nvalue\r\n")};
    // Only the line feed ends a line, so the block is named "blk\r": the exact name misses and the
    // prefix finds it.
    EXPECT_FALSE(t.SelectBlock("blk", false));
    ASSERT_TRUE(t.SelectBlock("blk", true));
    EXPECT_FALSE(t.HasKey("blk\r", "key"));
    EXPECT_TRUE(t.HasKey("blk\r", "key\r"));
}

TEST(PropText, LongTextsKeepOnlyTheFirstSixtyFourLines)
{
    std::string text = "b\n";
    for (int i = 0; i < 100; ++i)
        text += "k" + std::to_string(i) + "\n" + std::to_string(i) + "\n";
    objPROP_TEXT t{dsSTRING(text.c_str())};
    EXPECT_EQ(t.GetLineCount(), objPROP_TEXT::MAX_LINES);
    ASSERT_TRUE(t.SelectBlock("b", false));
    EXPECT_EQ(t.GetIntOr("k30", -1), 30);
    EXPECT_EQ(t.GetIntOr("k31", -1), -1);   // its key is line 64: no value line kept
    EXPECT_EQ(t.GetIntOr("k40", -1), -1);
}

TEST(PropText, TestNameAgainstStringLooksForMarkerBlocks)
{
    // A marker is a block with a name and no keys. The last argument chooses a prefix match, as in
    // SelectBlock.
    const dsSTRING marked("visibility_hidden\n\n");
    EXPECT_TRUE(dsTestNameAgainstString(marked, "visibility_hidden", false));
    EXPECT_FALSE(dsTestNameAgainstString(marked, "visibility", false));
    EXPECT_TRUE(dsTestNameAgainstString(marked, "visibility", true));
    for (const char* name : {"", "domain", "visibility_hidden"})
        EXPECT_FALSE(dsTestNameAgainstString(dsSTRING(), name, false)) << name;
    // The parser's share of the text is released.
    EXPECT_EQ(marked.GetRefCount(), 1);
}
