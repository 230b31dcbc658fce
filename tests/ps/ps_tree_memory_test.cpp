// A read tree keeps its keys and values in the reader's arena: values taken
// out of it, edits after the read, clones and merges must stay right after
// the tree is gone (the address sanitizer catches a stale block). A tree
// that nothing was taken from and nothing changed is freed whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/ds/ds_arena.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/support/ps_dump.h"

namespace {

const char kText[] =
    "name = \"crate \\\"big\\\"\"\n"
    "tags = \"wood\", \"heavy\", word\n"
    "size = [ 1, 2.5, 3 ]\n"
    "parts = [ { id = 1; label = \"lid\" } { id = 2 } ]\n"
    "body {\n"
    "\tmass = 40\n"
    "\tinner { colour = \"brown\"; k0 = 0; k1 = 1; k2 = 2; k3 = 3; k4 = 4; k5 = 5; k6 = 6; k7 = 7; k8 = 8 }\n"
    "}\n"
    "flag = yes\n";

const char kDump[] = "{name=s'crate \"big\"' tags=[s'wood',s'heavy',s'word'] size=[i1,f2.5,i3] "
                     "parts=[{id=i1 label=s'lid'},{id=i2}] "
                     "body={mass=i40 inner={colour=s'brown' k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8}} "
                     "flag=b1/1}";

psSECTION ReadTree(const char* text)
{
    psPARSER parser;
    psSECTION root;
    const bool ok = parser.Parse(text, text + std::strlen(text), root);
    EXPECT_TRUE(ok) << parser.GetError().CStr();
    return root;
}

std::string Dump(const psSECTION& s) { return psTestDumpSection(s); }

TEST(psTreeMemory, ReadTreeMatchesAndFreesEveryChunk)
{
    const int64_t before = dsArenaChunksInUse();
    {
        psSECTION root = ReadTree(kText);
        EXPECT_EQ(Dump(root), kDump);
        EXPECT_GT(dsArenaChunksInUse(), before);
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// A macro resolver may read another text while the reader waits for it,
// on the same thread. Each read has caches of its own: the outer read still
// shares one block between its equal string values across the inner read,
// both trees come out whole, and every chunk goes with them.
TEST(psTreeMemory, ReadInsideAReadKeepsBothTrees)
{
    const int64_t before = dsArenaChunksInUse();
    {
        auto resolver = [](const char*, dsSTRING&, void*) -> dsDATA { return ReadTree(kText).GetValue("tags"); };
        psPARSER parser;
        parser.SetMacroResolver(resolver, nullptr);
        const char text[] = "a = \"wood\"\nx = #m tags\nb = \"wood\"\nc = \"heavy\"\n";
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, root)) << parser.GetError().CStr();
        EXPECT_EQ(Dump(root), "{a=s'wood' x=[s'wood',s'heavy',s'word'] b=s'wood' c=s'heavy'}");
        dsSTRING a;
        dsSTRING b;
        ASSERT_TRUE(root.GetString("a", a));
        ASSERT_TRUE(root.GetString("b", b));
        EXPECT_EQ(a.GetBlock(), b.GetBlock());
        // A read after both finds its own values again.
        EXPECT_EQ(Dump(ReadTree(kText)), kDump);
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Values taken out of a read tree, each checked after the tree is freed.
TEST(psTreeMemory, ValuesTakenOutLiveOnAfterTheTree)
{
    const int64_t before = dsArenaChunksInUse();
    dsSTRING name;
    dsDATA tags;
    psARRAY size;
    psARRAY parts;
    psSECTION part;
    dsDATA colour;
    {
        psSECTION root = ReadTree(kText);
        ASSERT_TRUE(root.GetString("name", name));
        tags = root.GetValue("tags");
        size = root.GetArray("size");
        parts = root.GetArray("parts");
        part = parts.GetSection(0);
        colour = root.GetValue("body.inner.colour");
    }
    EXPECT_STREQ(name.CStr(), "crate \"big\"");
    EXPECT_EQ(psTestDump(tags), "[s'wood',s'heavy',s'word']");
    EXPECT_EQ(psTestDump(dsDataFromArray(size)), "[i1,f2.5,i3]");
    EXPECT_EQ(Dump(part), "{id=i1 label=s'lid'}");
    EXPECT_EQ(psTestDump(colour), "s'brown'");

    // Edits of what was taken out.
    name += " and more text than the block had room for";
    EXPECT_STREQ(name.CStr(), "crate \"big\" and more text than the block had room for");
    size.Append(dsMakeIntData(4));
    size.SetAt(0, dsDATA::FromString(dsSTRING("first")));
    EXPECT_EQ(psTestDump(dsDataFromArray(size)), "[s'first',f2.5,i3,i4]");
    part.SetValue("label", dsDATA::FromString(dsSTRING("box")), PS_SET_REPLACE);
    EXPECT_EQ(psTestDump(dsDataFromArray(parts)), "[{id=i1 label=s'box'},{id=i2}]");

    name.Release();
    tags.Clear();
    size = psARRAY();
    parts = psARRAY();
    part = psSECTION();
    colour.Clear();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Each edit runs on a freshly read tree; the tree, with the values the edit
// left in it, is then read back and checked.
TEST(psTreeMemory, EditsAfterTheReadKeepEveryValue)
{
    struct EDIT {
        const char* what;
        std::function<void(psSECTION&)> edit;
        const char* body;   // the "body" section afterwards
    };
    const auto str = [](const char* text) { return dsDATA::FromString(dsSTRING(text)); };
    const EDIT edits[] = {
        {"many keys added to a read section",
         [](psSECTION& root) {
             psSECTION body = root.GetSectionDef("body");
             for (int i = 0; i < 20; ++i) {
                 char key[16];
                 std::snprintf(key, sizeof key, "n%d", i);
                 body.SetValue(key, dsMakeIntData(i));
             }
             for (int i = 0; i < 20; ++i)
                 if (i != 19)
                     body.RemoveKey(std::string("n" + std::to_string(i)).c_str());
             body.GetSectionDef("inner").RemoveKey("colour");
         },
         "{mass=i40 inner={k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8} n19=i19}"},
        {"values replaced and removed",
         [&](psSECTION& root) {
             root.SetValue("body.mass", str("light"), PS_SET_REPLACE);
             root.SetValue("body.inner.k4", str("four"), PS_SET_REPLACE);
             root.RemoveKey("body.inner.k0");
         },
         "{inner={colour=s'brown' k1=i1 k2=i2 k3=i3 k5=i5 k6=i6 k7=i7 k8=i8 k4=s'four'} mass=s'light'}"},
        {"a string value edited in place",
         [](psSECTION& root) {
             dsDATA value = root.GetValue("body.inner.colour");
             root.RemoveKey("body.inner.colour");
             dsSTRING text = value.AsString();
             value.Clear();
             text += "ish red";
             root.SetValue("body.inner.colour", dsDATA::FromString(text));
         },
         "{mass=i40 inner={k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8 colour=s'brownish red'}}"},
        {"an array in the tree edited",
         [&](psSECTION& root) {
             psARRAY size = root.GetArray("size");
             for (int i = 0; i < 10; ++i)
                 size.Insert(1, dsMakeIntData(i));
             size.Erase(0, 9);
             root.SetValue("body.size", dsDataFromArray(size));
         },
         "{mass=i40 inner={colour=s'brown' k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8} "
         "size=[i1,i0,f2.5,i3]}"},
        {"a sub-section removed and added back elsewhere",
         [](psSECTION& root) {
             psSECTION inner = root.GetSectionDef("body.inner");
             root.RemoveKey("body.inner");
             root.RemoveKey("parts");
             inner.SetValue("extra", dsMakeIntData(1));
             root.SetValue("body.moved", dsDataFromSection(inner));
         },
         "{mass=i40 moved={colour=s'brown' k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8 extra=i1}}"},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const EDIT& e : edits) {
        SCOPED_TRACE(e.what);
        psSECTION root = ReadTree(kText);
        e.edit(root);
        EXPECT_EQ(Dump(root.GetSectionDef("body")), e.body);
        // The edited tree written and read again reads the same.
        const dsSTRING text = root.ToText();
        psSECTION again = ReadTree(text.CStr());
        EXPECT_EQ(Dump(again), Dump(root));
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// A read section's key list holds no more room than its keys where the
// reader could give the rest back (numbers only after its first key): keys
// added after the read, in either format, must land beside the read ones,
// and an old-format value taken out must outlive the tree.
TEST(psTreeMemory, FilledKeyListsTakeMoreKeysAfterTheRead)
{
    struct CASE {
        const char* text;
        const char* dump;   // after "added" went into every section
    };
    const CASE cases[] = {
        {"a { x = 1 }\nb { y = 2; z = 3.5 }\nc { }\nd { s = \"t\"; n = 1 }\n",
         "{a={x=i1 added=i9} b={y=i2 z=f3.5 added=i9} c={added=i9} d={s=s't' n=i1 added=i9}}"},
        {"[a]\r\nx = 1\r\n[b]\r\ny = 2\r\nz = 3\r\n[a]\r\nw = 4\r\n[c]\r\n",
         "{a={x=o'1' w=o'4' added=i9} b={y=o'2' z=o'3' added=i9} c={added=i9}}"},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        dsDATA taken;
        {
            psSECTION root = ReadTree(c.text);
            for (int i = 0; i < root.Count(); ++i)
                psSECTION::FromData(root.GetValueAt(i)).SetValue("added", dsMakeIntData(9));
            EXPECT_EQ(Dump(root), c.dump);
            taken = psSECTION::FromData(root.GetValueAt(0)).GetValueAt(0);
        }
        EXPECT_EQ(psTestDump(taken), c.text[0] == '[' ? "o'1'" : "i1");
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

TEST(psTreeMemory, CloneAndMergeOutliveTheTreeTheyCameFrom)
{
    const int64_t before = dsArenaChunksInUse();
    psSECTION clone;
    psSECTION merged;
    psSECTION partsOwner;
    merged.SetValue("body.mass", dsMakeIntData(1));
    merged.SetValue("own", dsDATA::FromString(dsSTRING("kept")));
    {
        psSECTION root = ReadTree(kText);
        clone = root.Clone();
        EXPECT_TRUE(merged.Merge(root));
        partsOwner.SetValue("parts", root.GetValue("parts"));
    }
    EXPECT_EQ(Dump(clone), kDump);
    EXPECT_EQ(Dump(merged),
              "{body={mass=i1 inner={colour=s'brown' k0=i0 k1=i1 k2=i2 k3=i3 k4=i4 k5=i5 k6=i6 k7=i7 k8=i8}} "
              "own=s'kept' name=s'crate \"big\"' tags=[s'wood',s'heavy',s'word'] size=[i1,f2.5,i3] "
              "parts=[{id=i1 label=s'lid'},{id=i2}] flag=b1/1}");
    EXPECT_EQ(Dump(partsOwner), "{parts=[{id=i1 label=s'lid'},{id=i2}]}");

    // Clones and merges are edited on their own.
    clone.SetValue("body.inner.colour", dsDATA::FromString(dsSTRING("grey")), PS_SET_REPLACE);
    EXPECT_EQ(psTestDump(merged.GetValue("body.inner.colour")), "s'brown'");
    clone = psSECTION();
    merged = psSECTION();
    partsOwner = psSECTION();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Reads that fail drop what they built; reads nested in one another (a
// read started while another is under way) keep their trees apart.
TEST(psTreeMemory, FailedAndNestedReadsLeaveNoChunkBehind)
{
    const int64_t before = dsArenaChunksInUse();
    const char* const bad[] = {
        "a = \"x\"\nb { c = \"y\" d = [ 1, \"two\", { e = 1 } ]\n",   // block not closed
        "a = \"x\"\na = \"again\"\n",                                 // key taken
        "list = [ { a = 1 }, { b = \"s\" } \n",                       // array not closed
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        psPARSER parser;
        psSECTION root;
        EXPECT_FALSE(parser.Parse(text, text + std::strlen(text), root));
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);

    // An array's section with a key list too large for a chunk, dropped
    // when the array is found not closed, before its tree goes: the tree is
    // then freed by the walk.
    const int64_t whole = ps_section::WholeFrees();
    std::string unclosed = "a = \"x\"\nlist = [ {";
    for (int i = 0; i < 700; ++i)
        unclosed += " k" + std::to_string(i) + " = \"v\";";
    unclosed += " }, { b = 1 }\n";
    {
        psPARSER parser;
        psSECTION root;
        EXPECT_FALSE(parser.Parse(unclosed.data(), unclosed.data() + unclosed.size(), root));
    }
    EXPECT_EQ(ps_section::WholeFrees(), whole);
    EXPECT_EQ(dsArenaChunksInUse(), before);

    psSECTION outer;
    {
        dsARENA arena;
        const dsARENA_SCOPE scope(arena);
        outer = ReadTree("a = \"outer\"\n");
        psSECTION inner = ReadTree("b = \"inner\"\n");
        outer.SetValue("nested", dsDataFromSection(inner));
    }
    EXPECT_EQ(Dump(outer), "{a=s'outer' nested={b=s'inner'}}");
    outer = psSECTION();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Text whose tree lies in the reader's arena alone: strings, numbers, flags,
// arrays of them and of sections, blocks, and lists too large for a chunk
// (a block and a root of 600 keys, an array of 700 numbers, an array's
// section of 400 keys).
std::string ArenaOnlyText()
{
    std::string text = "name = \"crate\"\ntags = \"wood\", \"heavy\"\nsize = [ 1, 2.5, [ \"x\", 3 ] ]\n"
                       "body { mass = 40; inner { colour = \"brown\"; on = yes } }\n"
                       "points = [ { x = 1; tag = \"a\" }, { y = [ { z = \"deep\" } ] } ]\nwide {\n";
    for (int i = 0; i < 600; ++i)
        text += "w" + std::to_string(i) + " = \"v" + std::to_string(i % 7) + "\"\n";
    text += "}\nlong = [";
    for (int i = 0; i < 700; ++i)
        text += (i ? ", " : " ") + std::to_string(i);
    text += " ]\nbig = [ {";
    for (int i = 0; i < 400; ++i)
        text += " b" + std::to_string(i) + " = " + std::to_string(i) + ";";
    text += " } ]\n";
    for (int i = 0; i < 600; ++i)
        text += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
}

// Freeing such a tree gives its chunks back whole; so does one that lent
// values out only for a while (each copy dropped before the tree goes).
TEST(psTreeMemory, AReadTreeNothingWasTakenFromIsFreedWhole)
{
    const std::string text = ArenaOnlyText();
    const int64_t before = dsArenaChunksInUse();
    for (const bool lend : {false, true}) {
        SCOPED_TRACE(lend ? "values lent out for a while" : "nothing taken");
        const int64_t whole = ps_section::WholeFrees();
        {
            psSECTION root = ReadTree(text.c_str());
            EXPECT_EQ(root.Count(), 608);
            if (lend) {
                dsSTRING name;
                EXPECT_TRUE(root.GetString("name", name));
                EXPECT_EQ(psTestDump(root.GetValue("size")), "[i1,f2.5,[s'x',i3]]");
                psARRAY inner = root.GetArray("size").GetArray(2);
                EXPECT_EQ(inner.GetString(0, dsSTRING()), dsSTRING("x"));
                EXPECT_EQ(psTestDump(root.GetValue("wide.w599")), "s'v4'");
                psSECTION body = root.GetSectionDef("body.inner");
                EXPECT_EQ(Dump(body), "{colour=s'brown' on=b1/1}");
                EXPECT_EQ(psTestDump(root.GetValue("points")), "[{x=i1 tag=s'a'},{y=[{z=s'deep'}]}]");
                EXPECT_EQ(root.GetArray("big").GetSection(0).GetIntDef("b399", 0), 399);
            }
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole + 1);
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

// A tree read in the older format holds its sections and value texts in
// the reader's arena and goes whole as well; a value text too large for a
// chunk lies on the heap, and that tree is freed by the walk. Both read as
// written, and every chunk goes back.
TEST(psTreeMemory, AnOlderFormatTreeGoesWholeUnlessAValueLiesOnTheHeap)
{
    std::string text = "[a]\r\nx = 1\r\ny = \"two\"\r\n[b]\r\nz = 3\r\n";
    for (int i = 0; i < 40; ++i)
        text += "[s" + std::to_string(i) + "]\r\nv = " + std::to_string(i) + "\r\n";
    const std::string big(dsARENA_CHUNK_BYTES + 100, 'q');
    const int64_t before = dsArenaChunksInUse();
    for (const bool heap : {false, true}) {
        SCOPED_TRACE(heap ? "a value on the heap" : "values in the arena");
        const std::string read = heap ? text + "[c]\r\nw = " + big + "\r\n" : text;
        int64_t whole = 0;
        {
            psSECTION root = ReadTree(read.c_str());
            whole = ps_section::WholeFrees();
            EXPECT_EQ(root.Count(), heap ? 43 : 42);
            EXPECT_EQ(Dump(root.GetSectionDef("a")), "{x=o'1' y=o'\"two\"'}");
            EXPECT_EQ(root.GetIntDef("s39.v", 0), 39);
            if (heap) {
                EXPECT_EQ(root.GetStringDef("c.w", dsSTRING()).Length(), static_cast<int>(big.size()));
            }
        }
        EXPECT_EQ(ps_section::WholeFrees(), heap ? whole : whole + 1);
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

// A long older-format text takes room for its root's sections early (once
// 4096 are read): sections read after that, repeated headers among them,
// come out in order with their last values; a text whose later part holds
// few sections takes room in proportion to what it holds, not to its length.
TEST(psTreeMemory, AnOlderFormatRootTakesRoomForTheSectionsToCome)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "[s" + std::to_string(i % 6000) + "]\r\nv = " + std::to_string(i) + "\r\n";
    {
        psSECTION root = ReadTree(text.c_str());
        ASSERT_EQ(root.Count(), 6000);
        for (int j = 0; j < 6000; j += 7) {
            EXPECT_STREQ(root.GetKeyName(j).GetStr(), ("s" + std::to_string(j)).c_str());
            EXPECT_EQ(root.GetIntDef(("s" + std::to_string(j) + ".v").c_str(), -1), j < 4000 ? j + 6000 : j);
        }
    }
    std::string sparse;
    for (int i = 0; i < 4100; ++i)
        sparse += "[s" + std::to_string(i) + "]\r\n";
    for (int i = 0; i < 100000; ++i)
        sparse += "key_" + std::to_string(i) + " = 1\r\n";
    psSECTION root = ReadTree(sparse.c_str());
    EXPECT_EQ(root.Count(), 4100);
    EXPECT_EQ(root.GetSectionDef("s4099").Count(), 100000);
    EXPECT_LE(root.GetBody()->keys.Capacity(), 8 * 4097);
}

// Arrays with and without blocks among their values, nested either way: the
// reader looks at the values of an array only when a block may be among
// them; every array reads as written and the tree still goes whole.
TEST(psTreeMemory, ArraysOfBlocksAndNumbersNestedEitherWayGoWhole)
{
    const char* text = "p = [ { a = 1 }, [ 1, 2 ] ]\n"
                       "q = [ [ { b = 2 } ], 3 ]\n"
                       "r = [ [ 4 ], { c = [ 5, { d = 6 } ] } ], [ 7 ]\n"
                       "s = [ { e = 8 }, { f = [ 9 ] } ]\n";
    const int64_t before = dsArenaChunksInUse();
    const int64_t whole = ps_section::WholeFrees();
    {
        psSECTION root = ReadTree(text);
        EXPECT_EQ(psTestDump(root.GetValue("p")), "[{a=i1},[i1,i2]]");
        EXPECT_EQ(psTestDump(root.GetValue("q")), "[[{b=i2}],i3]");
        EXPECT_EQ(psTestDump(root.GetValue("r")), "[[[i4],{c=[i5,{d=i6}]}],[i7]]");
        EXPECT_EQ(psTestDump(root.GetValue("s")), "[{e=i8},{f=[i9]}]");
    }
    EXPECT_EQ(ps_section::WholeFrees(), whole + 1);
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// Wherever a block's sub-blocks stand among its keys (first, after plain
// keys, between them, anonymous, in a block large enough for an index,
// under a dotted path that lands in a block read earlier), each is a child
// of its block with its key's name, and the tree goes whole.
TEST(psTreeMemory, SubBlocksAmongPlainKeysAreChildrenOfTheirBlock)
{
    std::string wide = "w { ";
    for (int i = 0; i < 30; ++i)
        wide += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    wide += "late { v = 1 } }\n";
    const struct {
        const char* text;
        const char* path;   // of the sub-block checked
        const char* parentPath;
        const char* dump;   // of the root
    } cases[] = {
        {"a { s { v = 1 } x = 2 }\n", "a.s", ".a", "{a={s={v=i1} x=i2}}"},
        {"a { x = 1; y = \"t\"; s { v = 1 } }\n", "a.s", ".a", "{a={x=i1 y=s't' s={v=i1}}}"},
        {"a { x = 1; s { v = 1 } y = [ 2 ]; t { u { w = 3 } } }\n", "a.t.u", ".a.t",
         "{a={x=i1 s={v=i1} y=[i2] t={u={w=i3}}}}"},
        {"a { x = 1; s = { v = 1 } }\n", "a.s", ".a", "{a={x=i1 s={v=i1}}}"},
        {"a { x = 1; p = [ { q = 1 } ]; s { v = 1 } }\n", "a.s", ".a", "{a={x=i1 p=[{q=i1}] s={v=i1}}}"},
        {wide.c_str(), "w.late", ".w", nullptr},
        {"a { x = 1 }\na.s = 2\nb { c = 1; d { e = 2 } }\n", "b.d", ".b", "{a={x=i1 s=i2} b={c=i1 d={e=i2}}}"},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int64_t whole = ps_section::WholeFrees();
        {
            psSECTION root = ReadTree(c.text);
            if (c.dump != nullptr) {
                EXPECT_EQ(Dump(root), c.dump);
            }
            psSECTION sub = root.GetSectionDef(c.path);
            ASSERT_FALSE(sub.IsNull());
            EXPECT_EQ(std::string(sub.GetParent().GetPath().CStr()), c.parentPath);
            const std::string path = c.path;
            EXPECT_EQ(std::string(sub.GetPath().CStr()), "." + path);
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole + 1);
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
    // An anonymous block among plain keys: a child of its block too.
    {
        psSECTION root = ReadTree("a {\n\tx = 1\n\t{ v = 2 }\n\ty = 3\n}\n");
        psSECTION a = root.GetSectionDef("a");
        ASSERT_EQ(a.Count(), 3);
        psSECTION anonymous = psSECTION::FromData(a.GetValueAt(1));
        ASSERT_FALSE(anonymous.IsNull());
        EXPECT_TRUE(anonymous.GetParent().IsSame(a));
        EXPECT_EQ(anonymous.GetIntDef("v", 0), 2);
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// What is still held from a tree when it goes, what changed it after the
// read, and trees holding more than the arena's blocks are freed by the
// walk: each value kept is checked after the tree is gone, and every chunk
// goes back once it is dropped.
TEST(psTreeMemory, WhatIsHeldOrChangedHasTheTreeFreedByTheWalk)
{
    struct CASE {
        const char* what;
        const char* text;
        std::function<dsDATA(psSECTION&)> take;   // the value kept past the tree
        const char* kept;
    };
    const auto none = [](psSECTION&) { return dsDATA(); };
    const std::string longText = "big = \"" + std::string(9000, 'q') + "\"\n";
    const CASE cases[] = {
        {"a string kept", "a = \"kept\"\nb = 1\n", [](psSECTION& r) { return r.GetValue("a"); }, "s'kept'"},
        {"an array kept", "a = [ \"x\", 2 ]\n", [](psSECTION& r) { return r.GetValue("a"); }, "[s'x',i2]"},
        {"a string of an array kept", "a = [ \"x\", 2 ]\n", [](psSECTION& r) { return r.GetArray("a").Get(0); },
         "s'x'"},
        {"a string kept as text alone", "b { c = \"text\" }\n",
         [](psSECTION& r) {
             dsSTRING text;
             r.GetString("b.c", text);
             return dsDATA::FromString(text);
         },
         "s'text'"},
        {"a section taken out", "b { c = \"in\"; d = [ 1 ] }\ne = 2\n",
         [](psSECTION& r) {
             psSECTION b = r.GetSectionDef("b");
             r.RemoveKey("b");
             return dsDataFromSection(b);
         },
         "{c=s'in' d=[i1]}"},
        {"a key added after the read", "a = \"x\"\n",
         [](psSECTION& r) {
             r.SetValue("b", dsDATA::FromString(dsSTRING("heap")));
             return dsDATA();
         },
         ""},
        {"a link added after the read", "a { x = \"1\" }\nb { y = 2 }\n",
         [](psSECTION& r) {
             r.GetSectionDef("b").LinkSection(r.GetSectionDef("a"));
             return dsDATA();
         },
         ""},
        {"a section of an array kept", "a = [ { x = \"1\" }, { y = 2 } ]\n",
         [](psSECTION& r) { return dsDataFromSection(r.GetArray("a").GetSection(1)); }, "{y=i2}"},
        {"a section of an array changed", "a = [ { x = \"1\" }, { y = 2 } ]\n",
         [](psSECTION& r) {
             r.GetArray("a").GetSection(0).SetValue("w", dsMakeIntData(3));
             return r.GetValue("a");
         },
         "[{x=s'1' w=i3},{y=i2}]"},
        {"a section of an array changed, nothing kept", "a = [ { x = \"1\" }, { y = 2 } ]\n",
         [](psSECTION& r) {
             r.GetArray("a").GetSection(0).SetValue("w", dsDATA::FromString(dsSTRING("heap")));
             return dsDATA();
         },
         ""},
        {"a string too long for a chunk", longText.c_str(), none, ""},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t whole = ps_section::WholeFrees();
        dsDATA kept;
        {
            psSECTION root = ReadTree(c.text);
            kept = c.take(root);
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole);
        if (*c.kept != 0) {
            EXPECT_EQ(psTestDump(kept), c.kept);
        }
        kept.Clear();
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

// The reader vouches for the values it made in its arena, and the tree then
// does not look at them one by one; whatever it did not make there, wherever
// it stands (a key of the root or of a block, an array, a section of an
// array, before or after values it made), still keeps the tree from being
// freed whole: a macro's value, a string larger than a chunk (one of 9,000
// bytes goes on the heap only when the chunk in use has no room for it), the
// "#ssl" text. The tree reads as written either way.
TEST(psTreeMemory, ValuesTheReaderDidNotMakeInItsArenaHaveTheTreeFreedByTheWalk)
{
    struct CASE {
        std::string text;
        std::string dump;   // of the key "k"
    };
    const std::string big(dsARENA_CHUNK_BYTES + 100, 'q');
    const std::string quoted = "\"" + big + "\"";
    const std::string bigDump = "s'" + big + "'";
    const CASE cases[] = {
        {"a = 1\nk = #m\nb = \"x\"\n", "s'heap'"},
        {"k { a = \"x\"; c = #m; d = 2 }\n", "{a=s'x' c=s'heap' d=i2}"},
        {"k = [ 1, #m, \"x\" ]\n", "[i1,s'heap',s'x']"},
        {"k = [ { a = 1; c = #m } ]\n", "[{a=i1 c=s'heap'}]"},
        {"a = 1\nk = " + quoted + "\nb = \"x\"\n", bigDump},
        {"k { a = \"x\"; c = " + quoted + "; d = 2 }\n", "{a=s'x' c=" + bigDump + " d=i2}"},
        {"k = [ 1, " + quoted + " ]\n", "[i1," + bigDump + "]"},
        {"k = [ { a = 1; c = " + quoted + " } ]\n", "[{a=i1 c=" + bigDump + "}]"},
        {"k = 1\n#ssl\nfunction main() {}\n", "i1"},
    };
    const auto resolver = [](const char*, dsSTRING&, void*) -> dsDATA { return dsDATA::FromString(dsSTRING("heap")); };
    const int64_t before = dsArenaChunksInUse();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const int64_t whole = ps_section::WholeFrees();
        {
            psPARSER parser;
            parser.SetMacroResolver(resolver, nullptr);
            psSECTION root;
            ASSERT_TRUE(parser.Parse(c.text.data(), c.text.data() + c.text.size(), root)) << parser.GetError().CStr();
            EXPECT_EQ(psTestDump(root.GetValue("k")), c.dump);
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole);
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

// An array of a read tree changed through a handle after the read: the
// tree is freed by the walk, whether the handle is kept past the tree (its
// elements then read right) or dropped before it (what the change put in
// is let go). Each change drops a reference the tree took during the read
// or puts in a value from elsewhere.
TEST(psTreeMemory, AnArrayChangedAfterTheReadHasTheTreeFreedByTheWalk)
{
    struct CASE {
        const char* what;
        std::function<void(psARRAY&, const psSECTION&)> change;
        const char* after;
    };
    const CASE cases[] = {
        {"another tree's section appended",
         [](psARRAY& a, const psSECTION& other) { a.Append(dsDataFromSection(other)); }, "[s'x',i2,{o=s'other'}]"},
        {"another tree's section inserted",
         [](psARRAY& a, const psSECTION& other) { a.Insert(0, dsDataFromSection(other)); }, "[{o=s'other'},s'x',i2]"},
        {"a string replaced", [](psARRAY& a, const psSECTION&) { a.SetAt(0, dsMakeIntData(5)); }, "[i5,i2]"},
        {"a string erased", [](psARRAY& a, const psSECTION&) { a.Erase(0, 1); }, "[i2]"},
        {"the last element removed",
         [](psARRAY& a, const psSECTION&) {
             a.RemoveLast();
             a.RemoveLast();
         },
         "[]"},
        {"cleared", [](psARRAY& a, const psSECTION&) { a.Clear(); }, "[]"},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const CASE& c : cases) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", handle kept" : ", handle dropped"));
            const int64_t whole = ps_section::WholeFrees();
            psSECTION other = ReadTree("o = \"other\"\n");
            psARRAY kept;
            {
                psSECTION root = ReadTree("a = [ \"x\", 2 ]\n");
                psARRAY array = root.GetArray("a");
                c.change(array, other);
                if (keep)
                    kept = array;
            }
            // The other tree is held by the array (when kept) and by `other`.
            EXPECT_EQ(ps_section::WholeFrees(), whole);
            if (keep) {
                EXPECT_EQ(psTestDump(dsDataFromArray(kept)), c.after);
            }
            kept = psARRAY();
            other = psSECTION();
            EXPECT_EQ(dsArenaChunksInUse(), before);
        }
    }
}

// A macro resolver runs while another tree is read; what it changes in a
// tree read before takes no block of the read under way that the latter
// would take back when it goes (a key index rebuilt, an element list grown).
TEST(psTreeMemory, ATreeChangedDuringAnotherReadKeepsItsBlocks)
{
    std::string text = "a = [ 1, 2 ]\n";
    for (int i = 0; i < 20; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    struct CASE {
        const char* what;
        void (*change)(psSECTION&);
        void (*check)(const psSECTION&);
    };
    const CASE cases[] = {
        {"a key removed (its index rebuilt)", [](psSECTION& t) { t.RemoveKey("k0"); },
         [](const psSECTION& t) {
             EXPECT_EQ(t.GetIntDef("k5", -1), 5);
             EXPECT_EQ(t.GetIntDef("k0", -1), -1);
         }},
        {"an element appended (its list grown)", [](psSECTION& t) { t.GetArray("a").Append(dsMakeIntData(3)); },
         [](const psSECTION& t) { EXPECT_EQ(psTestDump(t.GetValue("a")), "[i1,i2,i3]"); }},
    };
    const int64_t before = dsArenaChunksInUse();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        {
            psSECTION first = ReadTree(text.c_str());
            struct CONTEXT {
                psSECTION* tree;
                void (*change)(psSECTION&);
            } context{&first, c.change};
            psPARSER parser;
            parser.SetMacroResolver(
                [](const char*, dsSTRING&, void* data) -> dsDATA {
                    auto* context = static_cast<CONTEXT*>(data);
                    context->change(*context->tree);
                    return dsMakeIntData(7);
                },
                &context);
            const char second[] = "x = #m tags\ny = \"s\"\n";
            {
                psSECTION root;
                ASSERT_TRUE(parser.Parse(second, second + sizeof second - 1, root)) << parser.GetError().CStr();
                EXPECT_EQ(Dump(root), "{x=i7 y=s's'}");
            }
            c.check(first);
        }
        EXPECT_EQ(dsArenaChunksInUse(), before);
    }
}

// A failed read keeps the sections it named for "#parent" no longer than
// the read: the tree is still freed whole when nothing else holds a part of
// it, and by the walk when an array of it is held.
TEST(psTreeMemory, AFailedParentLinkHoldsNothingPastTheRead)
{
    const char text[] = "a = [ \"x\", 2 ]\nb { #parent nothere; c = 1 }\n";
    const int64_t before = dsArenaChunksInUse();
    psARRAY kept;
    {
        psSECTION root;
        {
            psPARSER parser;
            EXPECT_FALSE(parser.Parse(text, text + sizeof text - 1, root));
            kept = root.GetArray("a");
        }
    }
    EXPECT_EQ(psTestDump(dsDataFromArray(kept)), "[s'x',i2]");
    kept = psARRAY();
    EXPECT_EQ(dsArenaChunksInUse(), before);
}

// An array's section whose member list grows too large for a chunk with
// its last member: the list lies on the heap and goes with the tree.
TEST(psTreeMemory, AnArraySectionsLargeMemberListGoesWithTheTree)
{
    std::string text = "a = [ {";
    for (int i = 0; i < 4096; ++i)
        text += " c" + std::to_string(i) + " { }";
    text += " } ]\n";
    const int64_t chunks = dsArenaChunksInUse();
    // The first read interns the names; the second is measured.
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t heap = dsHeapGetBytesInUse();
        {
            psSECTION root = ReadTree(text.c_str());
            EXPECT_EQ(root.GetArray("a").GetSection(0).Count(), 4096);
        }
        if (pass == 1) {
            EXPECT_EQ(dsHeapGetBytesInUse(), heap);
        }
        EXPECT_EQ(dsArenaChunksInUse(), chunks);
    }
}

// A root and a sub-section of thousands of keys: their indexes pass into
// the large tables of the arena module. Every
// key is found; the tree goes whole with its tables, and after edits (a key
// added, keys removed one by one, the sub-section moved to another tree and
// cloned) by the walk; every chunk, table and heap block comes back.
TEST(psTreeMemory, SectionsWithLargeIndexesGoWithTheirTree)
{
    constexpr int kKeys = 20000;
    std::string text;
    for (int i = 0; i < kKeys; ++i)
        text += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "sub {\n";
    for (int i = 0; i < kKeys; ++i)
        text += "\ts" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "}\n";
    const auto allFound = [](const psSECTION& section, const char* prefix, int from) {
        for (int i = from; i < kKeys; ++i)
            if (section.GetIntDef((prefix + std::to_string(i)).c_str(), -1) != i)
                return false;
        return section.GetIntDef((prefix + std::to_string(kKeys)).c_str(), -1) == -1;
    };
    const int64_t chunks = dsArenaChunksInUse();
    // The first read interns the names; the heap is measured from the second.
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t heap = dsHeapGetBytesInUse();
        const int64_t whole = ps_section::WholeFrees();
        {
            psSECTION root = ReadTree(text.c_str());
            EXPECT_EQ(root.Count(), kKeys + 1);
            EXPECT_TRUE(allFound(root, "r", 0));
            EXPECT_TRUE(allFound(root.GetSectionDef("sub"), "s", 0));
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole + 1);
        EXPECT_EQ(dsArenaChunksInUse(), chunks);
        if (pass == 1) {
            EXPECT_EQ(dsHeapGetBytesInUse(), heap);
        }
    }
    const int64_t heap = dsHeapGetBytesInUse();
    {
        psSECTION root = ReadTree(text.c_str());
        EXPECT_TRUE(root.SetValue("extra", dsMakeIntData(1)));
        psSECTION sub = root.GetSectionDef("sub");
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(sub.RemoveKey(("s" + std::to_string(i)).c_str()));
        EXPECT_TRUE(allFound(sub, "s", 40));
        EXPECT_TRUE(root.RemoveKey("sub"));
        psSECTION other;
        other.Create();
        EXPECT_TRUE(other.SetValue("moved", dsDataFromSection(sub)));
        EXPECT_TRUE(allFound(other.GetSectionDef("moved"), "s", 40));
        const psSECTION copy = sub.Clone();
        EXPECT_TRUE(allFound(copy, "s", 40));
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(root.RemoveKey(("r" + std::to_string(i)).c_str()));
        EXPECT_TRUE(allFound(root, "r", 40));
        EXPECT_EQ(root.GetIntDef("extra", 0), 1);
    }
    EXPECT_EQ(dsArenaChunksInUse(), chunks);
    EXPECT_EQ(dsHeapGetBytesInUse(), heap);
}

// A root whose index passes 1 << 18 slots doubles from the records of the
// index: during the read (the tree still goes whole) and by a key added
// after it (the tree goes by the walk). Every key is found either way.
TEST(psTreeMemory, ALargeRootIndexDoublesFromItsRecords)
{
    constexpr int kKeys = 131072;   // one more key doubles an index of 1 << 18 slots
    std::string text;
    for (int i = 0; i < kKeys; ++i)
        text += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const auto allFound = [](const psSECTION& section, int count) {
        for (int i = 0; i < count; ++i)
            if (section.GetIntDef(("r" + std::to_string(i)).c_str(), -1) != i)
                return false;
        return !section.HasKey(("r" + std::to_string(count)).c_str());
    };
    const std::string longer = text + "r" + std::to_string(kKeys) + " = " + std::to_string(kKeys) + "\n";
    const int64_t chunks = dsArenaChunksInUse();
    ReadTree(longer.c_str());   // interns the names
    const int64_t heap = dsHeapGetBytesInUse();
    {
        const int64_t whole = ps_section::WholeFrees();
        {
            psSECTION root = ReadTree(longer.c_str());
            EXPECT_EQ(root.Count(), kKeys + 1);
            EXPECT_TRUE(allFound(root, kKeys + 1));
        }
        EXPECT_EQ(ps_section::WholeFrees(), whole + 1);
    }
    {
        psSECTION root = ReadTree(text.c_str());
        EXPECT_TRUE(allFound(root, kKeys));
        EXPECT_TRUE(root.SetValue(("r" + std::to_string(kKeys)).c_str(), dsMakeIntData(kKeys)));
        EXPECT_FALSE(root.SetValue("r7", dsMakeIntData(0)));
        EXPECT_TRUE(allFound(root, kKeys + 1));
    }
    EXPECT_EQ(dsArenaChunksInUse(), chunks);
    EXPECT_EQ(dsHeapGetBytesInUse(), heap);
}

}   // namespace

// String values come from the reader's cache of texts met lately: a value
// whose text was met shortly before shares its block, and every block is
// counted once for each value holding it. Texts of every length up to 70
// bytes, many alike in their first 16 or 40 bytes, a third with escapes,
// more of them than the cache holds (so that texts are dropped from it and
// made again), in pairs of equal values.
TEST(psTreeMemory, StringValuesShareBlocksCountedOnceForEachValue)
{
    const int64_t before = dsArenaChunksInUse();
    std::vector<std::string> written;
    std::vector<std::string> decoded;
    for (int i = 0; i < 1500; ++i) {
        const int length = 1 + i % 70;
        std::string w = i % 5 == 0 ? std::string(16, 'p') : i % 5 == 1 ? std::string(40, 'q') : std::string();
        std::string d = w;
        for (int k = 0; static_cast<int>(d.size()) < length; ++k) {
            if (i % 3 == 0 && k == 1) {
                w += "\\\"\\t";
                d += "\"\t";
            } else {
                const char c = static_cast<char>('a' + (i * 7 + k * 13) % 26);
                w += c;
                d += c;
            }
        }
        written.push_back(w);
        decoded.push_back(d);
    }
    std::string text;
    std::vector<int> textOf;
    for (int n = 0; n < 3000; ++n) {
        const int i = (n * 617) % 1500;
        for (const char* pair : {"a", "b"})
            text += pair + std::to_string(n) + " = \"" + written[i] + "\"\n";
        textOf.push_back(i);
    }

    std::vector<dsSTRING> held;
    {
        psSECTION root = ReadTree(text.c_str());
        std::map<const dsSTRING_BLOCK*, int> values;
        for (int n = 0; n < 3000; ++n) {
            SCOPED_TRACE(n);
            dsSTRING a;
            dsSTRING b;
            ASSERT_TRUE(root.GetString(("a" + std::to_string(n)).c_str(), a));
            ASSERT_TRUE(root.GetString(("b" + std::to_string(n)).c_str(), b));
            EXPECT_EQ(std::string(a.CStr(), a.Length()), decoded[textOf[n]]);
            EXPECT_EQ(a.GetBlock(), b.GetBlock());
            values[a.GetBlock()] += 2;
            held.push_back(a);
            held.push_back(b);
        }
        // Each value of the tree and each copy taken of it.
        for (const auto& [block, count] : values)
            EXPECT_EQ(block->count, 2 * count);
    }
    // The copies outlive the tree, counted once each.
    std::map<const dsSTRING_BLOCK*, int> copies;
    for (const dsSTRING& s : held)
        ++copies[s.GetBlock()];
    for (const auto& [block, count] : copies)
        EXPECT_EQ(block->count, count);
    held.clear();
    EXPECT_EQ(dsArenaChunksInUse(), before);

    // A read that fails after such values leaves nothing behind.
    text += "broken = [ \"" + written[3] + "\", \"" + written[3] + "\"\n";
    {
        psPARSER parser;
        psSECTION root;
        EXPECT_FALSE(parser.Parse(text.data(), text.data() + text.size(), root));
    }
    EXPECT_EQ(dsArenaChunksInUse(), before);
}
