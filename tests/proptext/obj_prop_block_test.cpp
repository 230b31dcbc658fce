/*
 * Checks the list of named property blocks and its text forms. In the text a block is a name line
 * followed by key and value lines in pairs, and an empty line ends it. The tests parse or build a
 * list and compare it through Dump, which shows the order of blocks and parameters.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/proptext/obj_prop_block.h"

namespace {

// "name{key=value,...};" per block, in list order.
std::string Dump(const objPROP_BLOCK_LIST& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        out += list[i].name.CStr();
        out += "{";
        for (int p = 0; p < list[i].params.Count(); ++p) {
            if (p)
                out += ",";
            out += std::string(list[i].params[p].key.CStr()) + "=" + list[i].params[p].value.CStr();
        }
        out += "};";
    }
    return out;
}

}   // namespace

TEST(PropBlockList, SameNamedBlocksMergeAndALaterValueKeepsItsPlace)
{
    objPROP_BLOCK_LIST list;
    // The second "vid.mtl" changes a from 1 to 2 in its old place and appends b. The last line has
    // no line feed and is not read, so k has no value and "trailing" stays empty.
    list.Parse(dsSTRING("vid.mtl\na\n1\n\nlod\ndist\n50\n\nvid.mtl\na\n2\nb\n3\n\nempty\n\ntrailing\nk\nv"));
    EXPECT_EQ(Dump(list), "vid.mtl{a=2,b=3};lod{dist=50};empty{};trailing{};");
    EXPECT_EQ(list.IndexOf(dsSTRING("lod")), 1);
    // Names match whole: "lo" does not find "lod".
    EXPECT_EQ(list.IndexOf(dsSTRING("lo")), -1);
}

TEST(PropBlockList, SetParamIgnoresEmptyPartsAndReplacesTheFirstKey)
{
    objPROP_BLOCK_LIST list;
    const int b = list.FindOrAdd(dsSTRING("blk"));
    EXPECT_EQ(list.FindOrAdd(dsSTRING("blk")), b);
    list.SetParam(b, dsSTRING("k"), dsSTRING("1"));
    list.SetParam(b, dsSTRING("k"), dsSTRING("2"));
    list.SetParam(b, dsSTRING(""), dsSTRING("x"));
    list.SetParam(b, dsSTRING("e"), dsSTRING(""));
    list.SetParam(5, dsSTRING("k"), dsSTRING("9"));   // no such block
    EXPECT_EQ(Dump(list), "blk{k=2};");

    objPROP_BLOCK_LIST other;
    other.AppendBlock(list, 0);
    other.AppendBlock(list, 0);   // no name check
    other.AppendBlock(list, 3);   // outside: nothing
    EXPECT_EQ(Dump(other), "blk{k=2};blk{k=2};");
}

TEST(PropBlockList, ToTextSortsByNameAndReadsBackTheSame)
{
    objPROP_BLOCK_LIST list;
    list.Parse(dsSTRING("b\nk\n1\n\na\nx\ny\nz\nw\n\n"));
    // Sorting happens in the text alone, so a list read back from it is already in name order and
    // gives the same text again.
    const dsSTRING text = list.ToText();
    EXPECT_STREQ(text.CStr(), "a\nx\ny\nz\nw\n\nb\nk\n1\n\n");
    EXPECT_EQ(Dump(list), "b{k=1};a{x=y,z=w};");   // the list itself keeps its order
    objPROP_BLOCK_LIST back;
    back.Parse(text);
    EXPECT_STREQ(back.ToText().CStr(), text.CStr());
}

TEST(PropBlockList, SortingHandlesBothSmallAndLargeLists)
{
    for (int n : {3, 100, 101, 257}) {
        objPROP_BLOCK_LIST list;
        for (int i = n - 1; i >= 0; --i) {
            char name[16];
            // 37 shares no factor with any of the four sizes, so (i * 37) % n gives each number
            // below n once, in mixed order. A repeated name would be merged by FindOrAdd and make
            // Count fall short of n.
            std::snprintf(name, sizeof name, "b%04d", (i * 37) % n);
            list.FindOrAdd(dsSTRING(name));
        }
        list.SortByName();
        ASSERT_EQ(list.Count(), n);
        for (int i = 1; i < n; ++i)
            ASSERT_LT(list[i - 1].name.Compare(list[i].name), 0) << n << " at " << i;
    }
}

TEST(PropBlockList, CompactFormKeepsTextOrder)
{
    EXPECT_STREQ(objPropTextToCompact(dsSTRING("vid.mtl\nshader\nglass\n\nlod\ndist\n50\n\n")).CStr(),
                 "vid.mtl|shader=glass,lod|dist=50");
    EXPECT_STREQ(objPropTextToCompact(dsSTRING("only\n\n")).CStr(), "only");
    EXPECT_STREQ(objPropTextToCompact(dsSTRING("")).CStr(), "");
}
