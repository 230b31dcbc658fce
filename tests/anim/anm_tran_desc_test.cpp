// Transition descriptions: the text of rules and groups, the name check
// and the layer a description belongs to, the list across inheritance,
// the cells the rule texts select, and the ".abd" cache of the load.
#include "engine/anim/anm_tran_desc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/anm_tran_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/anim/anm_tran_fixture.h"

using tvxtest::ParseTranText;
using tvxtest::TRAN_SETUP;

TEST(AnmTranDesc, ActionMakesTheWayBackWait)
{
    TRAN_SETUP s({{"a", "b"}});
    animTRAN_DESC_LIST list;
    animTranReadDescList(list, ParseTranText("d { transitions = { from = a; to = b; tran = action } }"), &s.sequences);
    ASSERT_EQ(list.Count(), 1);
    // `action` turns one written rule into two: a -> b, which compiles to interrupt, and an added
    // way back that waits. The added rule also gives the compile the way from b to a that it
    // needs.
    ASSERT_EQ(list[0].rules.Count(), 2);
    const animTRAN_RULE& back = list[0].rules[1];
    EXPECT_TRUE(back.from == "b" && back.to == "a");
    EXPECT_EQ(back.tran, animTRAN_WAIT);
    EXPECT_EQ(back.blend, animBLEND_LAST_BEGINNING);
    EXPECT_EQ(list[0].layer, 0);

    ASSERT_TRUE(animTranCompileAll(s.loader, list));
    s.Expect(0, "a", "b", 0.18f, "b", animTRAN_INTERRUPT, animBLEND_LAST_BEGINNING);
    s.Expect(0, "b", "a", 0.18f, "a", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
}

TEST(AnmTranDesc, RuleTextsSelectModesBlendsAndTimes)
{
    // The codes fit steps of 1/510 s, cut down and held to 0-255: 0.18 s is 91.8 and becomes 91,
    // 0.25 s is 127.5 and becomes 127, 0.9 s would be 459 and stops at 255, and a negative time
    // becomes 0. A mode that is left out means interrupt, but an unknown word means wait.
    struct CASE {
        const char* keys;
        int32_t tran;
        int32_t blend;
        uint8_t timeCode;
    };
    // clang-format off
    const CASE cases[] = {
        {"",                          animTRAN_INTERRUPT,        animBLEND_LAST_BEGINNING, 91},
        {"tran = interrupt",          animTRAN_INTERRUPT,        animBLEND_LAST_BEGINNING, 91},
        {"tran = wait; blend = none",  animTRAN_WAIT,             animBLEND_NONE,           91},
        {"tran = stop; blend = dual",  animTRAN_STOP,             animBLEND_DUAL_SYNC,      91},
        {"tran = proportional",       animTRAN_PROPORTIONAL,     animBLEND_LAST_BEGINNING, 91},
        {"tran = inverse",            animTRAN_INV_PROPORTIONAL, animBLEND_LAST_BEGINNING, 91},
        {"tran = sideways; blend = x", animTRAN_WAIT,             animBLEND_LAST_BEGINNING, 91},
        {"coef = 0.9",                animTRAN_INTERRUPT,        animBLEND_LAST_BEGINNING, 255},
        {"coef = 0.25",               animTRAN_INTERRUPT,        animBLEND_LAST_BEGINNING, 127},
        {"coef = -1.0",               animTRAN_INTERRUPT,        animBLEND_LAST_BEGINNING, 0},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        TRAN_SETUP s({{"a", "b", "c"}});
        // twoSide writes the same rule back from b to a. Without it b would have no way to a and
        // the compile would fail before a cell could be checked.
        ASSERT_TRUE(s.Compile(std::string("d { transitions = { from = a; to = b; ") + c.keys + "; twoSide = yes } }"));
        const animTRANSITION t = s.Cell(0, "a", "b");
        EXPECT_EQ(t.tran, c.tran);
        EXPECT_EQ(t.blend, c.blend);
        EXPECT_EQ(s.Raw(0, "a", "b").GetTimeCode(), c.timeCode);
        EXPECT_EQ(s.Cell(0, "b", "a").tran, c.tran);
        // A sequence no rule names keeps the default matrix; the cells the
        // default leaves empty hold time code 45.
        s.Expect(0, "c", "c", 0.18f, "c", animTRAN_WAIT, animBLEND_NONE);
        s.Expect(0, "c", "~UNDEF~", 0.18f, "~UNDEF~", animTRAN_WAIT, animBLEND_LAST_BEGINNING);
        s.Expect(0, "~UNDEF~", "c", 0.18f, "c", animTRAN_INTERRUPT, animBLEND_NONE);
        EXPECT_EQ(s.Raw(0, "c", "a").GetTimeCode(), 45);
        EXPECT_EQ(s.Cell(0, "c", "a").tran, animTRAN_DEFAULT);
        EXPECT_EQ(s.Cell(0, "c", "a").target, -1);
    }
    TRAN_SETUP s({{"a", "b"}});
    ASSERT_TRUE(s.Compile("d { transitions = { from = a; to = b; twoSide = yes } }"));
    // Decoding gives the stored step, not the written time: 91 / 510 is about 0.1784 s instead of
    // 0.18 s.
    EXPECT_NEAR(s.Cell(0, "a", "b").time, 0.178f, 0.001f);
}

TEST(AnmTranDesc, NamesOfAnotherLayerOrUnknownSkipTheirRule)
{
    TRAN_SETUP s({{"a", "b"}, {"c", "d"}});
    animTRAN_DESC_LIST list;
    // The description settles on layer 0, where a and b live. The group loses c, which is in layer
    // 1, and the unknown zz, but keeps the qualified h::x, which is not matched against the
    // sequences here; the group without members is dropped. Of the rules, the first four go: a
    // `to` in another layer, an unknown `from`, no `from` at all and a `next` in another layer.
    // The wildcard rule stays.
    animTranReadDescList(list,
                         ParseTranText("d {\n"
                                       "  groups { g = [a, c, zz, \"h::x\"]; empty = [] }\n"
                                       "  transitions = [{ from = a; to = c }, { from = zz }, { to = a },\n"
                                       "                 { from = a; next = d }, { from = \"~ANY~\"; to = b }]\n"
                                       "}\n"),
                         &s.sequences);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].layer, 0);
    ASSERT_EQ(list[0].groups.Count(), 1);
    ASSERT_EQ(list[0].groups[0].members.Count(), 2);
    EXPECT_TRUE(list[0].groups[0].members[0] == "a");
    EXPECT_TRUE(list[0].groups[0].members[1] == "h::x");
    ASSERT_EQ(list[0].rules.Count(), 1);
    EXPECT_TRUE(list[0].rules[0].from == "~ANY~");
}

TEST(AnmTranDesc, DescriptionsCompileIntoTheirLayerOrEveryLayer)
{
    TRAN_SETUP s({{"a", "b"}, {"c", "d"}});
    // The names c and d place the description in layer 1, so layer 0 keeps its defaults. Both
    // tables still have their full size, two sequences and the undefined slot.
    ASSERT_TRUE(s.Compile("upper { transitions = { from = c; to = d; twoSide = yes; tran = stop } }"));
    EXPECT_EQ(s.Cell(1, "c", "d").tran, animTRAN_STOP);
    EXPECT_EQ(s.Cell(0, "a", "b").tran, animTRAN_DEFAULT);
    EXPECT_EQ(s.set.tables[0].GetStateCount(), 3);
    EXPECT_EQ(s.set.tables[1].GetStateCount(), 3);

    TRAN_SETUP all({{"a", "b"}, {"c", "d"}});
    // With two wildcards no name ties the description to a layer, so it is compiled into both.
    ASSERT_TRUE(all.Compile("any { transitions = { from = \"~ANY~\"; to = \"~ANY~\"; tran = proportional } }"));
    EXPECT_EQ(all.Cell(0, "a", "b").tran, animTRAN_PROPORTIONAL);
    EXPECT_EQ(all.Cell(1, "d", "c").tran, animTRAN_PROPORTIONAL);
}

TEST(AnmTranDesc, LaterSectionsAppendUnlessTheParentIsDropped)
{
    TRAN_SETUP s({{"a", "b", "c"}});
    animTRAN_DESC_LIST list;
    animTranReadDescList(list, ParseTranText("d { handleUndefSeq = yes; transitions = { from = a; to = b } }"),
                         &s.sequences);
    // A section whose name is already in the list adds its rules to that entry and leaves settings
    // it does not mention, such as handleUndefSeq, as they were. A new name such as e becomes its
    // own entry.
    animTranReadDescList(list, ParseTranText("d { transitions = { from = b; to = c } }\ne { groups { g = [a] } }"),
                         &s.sequences);
    ASSERT_EQ(list.Count(), 2);
    ASSERT_EQ(list[0].rules.Count(), 2);
    EXPECT_TRUE(list[0].rules[1].from == "b");
    EXPECT_TRUE(list[0].handleUndefSeq);
    EXPECT_TRUE(list[1].name == "e");

    // inherit_parent = 0 empties the list first, so e, the two older rules of d and its
    // handleUndefSeq are gone. f has neither transitions nor groups and makes no entry.
    animTranReadDescList(list, ParseTranText("inherit_parent = 0\nd { transitions = { from = c } }\nf { x = 1 }"),
                         &s.sequences);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list[0].rules.Count(), 1);
    EXPECT_TRUE(list[0].rules[0].from == "c");
    EXPECT_FALSE(list[0].handleUndefSeq);
}

TEST(AnmTranDesc, LayersBeyondTheNextFieldAreRefused)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i)
        names.push_back("s" + std::to_string(i));
    // The pointers are taken after `names` is complete, because a push_back that moves the strings
    // would leave earlier pointers dangling.
    std::vector<const char*> big;
    for (const std::string& n : names)
        big.push_back(n.c_str());
    std::vector<const char*> fits(big.begin(), big.begin() + 1023);
    // The undefined slot counts too: 1024 names need 1025 states and are refused, while 1023 names
    // need 1024 and fit. A refused layer keeps an empty table, and the compile still succeeds for
    // the other one.
    TRAN_SETUP s({big, fits});
    ASSERT_TRUE(s.Compile("d { transitions = { from = \"~ANY~\"; to = \"~ANY~\" } }"));
    EXPECT_EQ(s.set.tables[0].GetStateCount(), 0);
    EXPECT_EQ(s.set.tables[1].GetStateCount(), 1024);
    animTRANSITION t;
    s.set.Get(3, 4, t, 0);
    EXPECT_EQ(t.tran, animTRAN_INTERRUPT);
    EXPECT_EQ(t.target, 4);
}

// --- the cache ----------------------------------------------------------------------------

namespace {

// A scratch working folder for the ".abd" files.
class AnmTranCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/anm_tran_cache_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_previous = std::filesystem::current_path();
        // Cache paths are relative ("animation/hero.abd"), so changing the working folder is what
        // keeps the files of a test inside its scratch folder.
        std::filesystem::current_path(m_root);
    }
    void TearDown() override
    {
        // The working folder is restored before the scratch folder is deleted, so that the process
        // does not stand in a folder that is gone.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_root);
    }
    // A file that cannot be opened gives an empty vector and no error, so callers check the size
    // before they index.
    static std::vector<uint8_t> ReadCache(const char* name)
    {
        std::ifstream f(std::string("animation/") + name + ".abd", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static void WriteCache(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories("animation");
        std::ofstream f(std::string("animation/") + name + ".abd", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Copies the bytes in the order of the machine, without needing an aligned offset. The caller
    // must make sure that four bytes exist at `offset`.
    static int32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
    {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }

    std::filesystem::path m_root;
    std::filesystem::path m_previous;
};

// The two texts differ in `tran` alone, so the mode of a -> b tells whether a load used the cached
// cells or compiled the text.
const char kStopText[] = "version = 3\nd { transitions = { from = a; to = b; tran = stop; twoSide = yes } }";
const char kWaitText[] = "version = 3\nd { transitions = { from = a; to = b; tran = wait; twoSide = yes } }";

}   // namespace

TEST_F(AnmTranCache, ALoadWritesTheCacheAndALaterOneReadsIt)
{
    {
        TRAN_SETUP s({{"a", "b"}, {"c"}});
        s.loader.setName = dsSTRING("hero");
        ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(kStopText)));
    }
    const std::vector<uint8_t> bytes = ReadCache("hero");
    // A 16-byte header is followed, for each layer, by a 4-byte state count n and n * n cells of 3
    // bytes. Two names give n = 3 and one name gives n = 2, so the file has 16 + 31 + 16 = 63
    // bytes.
    ASSERT_EQ(bytes.size(), size_t(16 + 4 + 9 * 3 + 4 + 4 * 3));
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[3], 0xFF);
    // After the four leading bytes the header holds the format, the version of the text and the
    // number of tables; the word at 16 is the n of the first table.
    EXPECT_EQ(Word(bytes, 4), 6);
    EXPECT_EQ(Word(bytes, 8), 3);
    EXPECT_EQ(Word(bytes, 12), 2);
    EXPECT_EQ(Word(bytes, 16), 3);

    // Versions 2 and 3 are served from the cache (the text says "wait",
    // the cache "stop"); 4 compiles the text again and rewrites it.
    struct CASE {
        int32_t version;
        int32_t tran;
    };
    // Order matters: version 4 rewrites the cache with the "wait" cells, so it has to come after
    // the two versions that expect the older "stop" cells.
    const CASE cases[] = {{2, animTRAN_STOP}, {3, animTRAN_STOP}, {4, animTRAN_WAIT}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.version);
        TRAN_SETUP s({{"a", "b"}, {"c"}});
        s.loader.setName = dsSTRING("hero");
        std::string text = kWaitText;
        // The version is the first 3 in the text, so find() hits it and not the description.
        text.replace(text.find('3'), 1, std::to_string(c.version));
        ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(text)));
        EXPECT_EQ(s.Cell(0, "a", "b").tran, c.tran);
    }
    EXPECT_EQ(Word(ReadCache("hero"), 8), 4);
}

TEST_F(AnmTranCache, NegativeVersionCompilesAndWritesVersionZero)
{
    // An empty file is a miss, so the load below compiles its text and replaces it with a cache of
    // version 3.
    WriteCache("hero", {});
    {
        TRAN_SETUP s({{"a", "b"}});
        s.loader.setName = dsSTRING("hero");
        ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(kStopText)));
    }
    TRAN_SETUP s({{"a", "b"}});
    s.loader.setName = dsSTRING("hero");
    std::string text = kWaitText;
    // A cache of version 3 serves text versions 2 and 3, but a negative version goes past it and
    // compiles. The new file then holds 0 in place of the -1.
    text.replace(text.find('3'), 1, "-1");
    ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(text)));
    EXPECT_EQ(s.Cell(0, "a", "b").tran, animTRAN_WAIT);
    EXPECT_EQ(Word(ReadCache("hero"), 8), 0);
}

TEST_F(AnmTranCache, BrokenOrMismatchedCachesAreMisses)
{
    {
        TRAN_SETUP s({{"a", "b"}, {"c"}});
        s.loader.setName = dsSTRING("hero");
        ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(kStopText)));
    }
    const std::vector<uint8_t> good = ReadCache("hero");
    // Patches one 32-bit word in a copy of the good file, so each case differs from it in a single
    // field.
    auto with = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"wrong magic", with(0, 0x12345678)},
        {"format 5", with(4, 5)},
        {"more tables than layers", with(12, 3)},
        {"n not the layer's count + 1", with(16, 2)},
        {"huge table count", with(12, 0x7FFFFFFF)},
        {"negative n", with(16, -3)},
        {"n whose cells overflow", with(16, 0x40000000)},
    };
    // Without expectations a table too large for the file is refused too.
    std::vector<uint8_t> huge = with(16, 0x40000000);
    fioFILE_MEM hugeFile;
    hugeFile.OpenBuffer(huge.data(), int32_t(huge.size()), fioFLAG_READ);
    animTRANSITION_SET any;
    EXPECT_FALSE(animTranCacheReadFile(hugeFile, 0, nullptr, any));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again in each round, because the load at the end of the previous one has
        // compiled its text and stored a good cache.
        WriteCache("hero", c.bytes);
        TRAN_SETUP s({{"a", "b"}, {"c"}});
        s.loader.setName = dsSTRING("hero");
        fioFILE_MEM file;
        ASSERT_TRUE(file.LoadFile("animation/hero.abd"));
        const dsVECTOR<int32_t> expected = animTranExpectedSizes(s.loader);
        animTRANSITION_SET read;
        EXPECT_FALSE(animTranCacheReadFile(file, 0, &expected, read));
        // A refused file leaves no tables behind, even when the first one was complete, as in the
        // truncated case, where the last byte of the second is missing.
        EXPECT_EQ(read.tables.Count(), 0);
        // The load falls back on the text.
        ASSERT_TRUE(animTranLoad(s.loader, ParseTranText(kWaitText)));
        // The text has the same version as the good file, so a cache accepted by mistake would
        // show up as "stop" here.
        EXPECT_EQ(s.Cell(0, "a", "b").tran, animTRAN_WAIT);
    }
}

TEST_F(AnmTranCache, FailedCompilesAndUnsafeNamesWriteNothing)
{
    TRAN_SETUP s({{"a", "b"}});
    s.loader.setName = dsSTRING("hero");
    // Naming a and b without a way between them fails the compile, and the loader then writes no
    // file, so a later load cannot pick up a half-connected matrix.
    EXPECT_FALSE(animTranLoad(s.loader, ParseTranText("d { transitions = [{ from = a }, { from = b }] }")));
    EXPECT_FALSE(s.loader.error.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists("animation/hero.abd"));

    // A name with a slash, a backslash or a colon could lead out of the animation folder, so it
    // gets no path at all.
    for (const char* name : {"../hero", "a/b", "a\\b", "c:x", ""})
        EXPECT_TRUE(animTranCachePath(name).IsEmpty()) << name;
    EXPECT_TRUE(animTranCachePath("hero") == "animation/hero.abd");
}
