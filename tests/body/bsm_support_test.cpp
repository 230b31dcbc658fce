// The body states' support routines: named records with parents, unit
// directions in a bit stream, choices from lists, the two lookups and the
// default hold target.
#include "engine/body/bsm_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_release.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// A record body: two values with defaults, loaded key by key.
struct BODY {
    int a = 1;
    int b = 2;
    void Load(const psSECTION& section)
    {
        // The member's current value is the fallback, so a key the section lacks keeps what the
        // body held before loading. For b with parent a (a = 5) and only b = 7 in its own section,
        // that gives 5,7.
        a = section.GetIntDef("a", a);
        b = section.GetIntDef("b", b);
    }
};
using LIST = dsVECTOR<bfsmNAMED_STATE_RECORD<BODY>>;

psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    // A failed parse is reported with its text, but the helper still returns root and the test
    // carries on.
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

std::string Describe(const LIST& list)
{
    // Records are written in list order, each followed by a space, so the expected strings check
    // order as well as values, end in a space, and are "" for an empty list.
    std::string out;
    for (const auto& record : list)
        out += std::string(record.name.GetStr()) + "=" + std::to_string(record.body.a) + "," +
               std::to_string(record.body.b) + " ";
    return out;
}

TEST(BsmSupport, NamedRecordsInheritFromEarlierParentsOnly)
{
    // A parent counts only if it is already in the list. In the second case b is read before a, so
    // b keeps the default a = 1, the same outcome as for a parent that is nowhere.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"states { a { a = 5 } b { parent = \"a\"; b = 7 } }", "a=5,2 b=5,7 "},
        {"states { b { parent = \"a\"; b = 7 } a { a = 5 } }", "b=1,7 a=5,2 "},
        {"states { b { parent = \"nowhere\"; a = 3 } }", "b=3,2 "},
        {"states { a { a = 9 } }", "a=9,2 "},
        {"states { }", ""},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, since a record left from an earlier one could be found as a
        // parent.
        LIST list;
        ReadNamedStateRecords(Parse(c.text).GetValue("states"), list);
        EXPECT_EQ(Describe(list), c.expected) << c.text;
    }
    // A value that is no section leaves the list as it was.
    LIST list;
    ReadNamedStateRecords(Parse("states { a { a = 5 } }").GetValue("states"), list);
    ReadNamedStateRecords(dsDATA(), list);
    ReadNamedStateRecords(Parse("states = 4").GetValue("states"), list);
    EXPECT_EQ(Describe(list), "a=5,2 ");
    // A name read again (the text form refuses a key twice in one section)
    // starts from defaults in its first place.
    ReadNamedStateRecords(Parse("states { c { b = 4 } a { b = 6 } }").GetValue("states"), list);
    // The earlier a = 5 is gone and a shows 1,6, yet it stays ahead of c, although c comes first
    // in the text: only new names are appended.
    EXPECT_EQ(Describe(list), "a=1,6 c=1,4 ");
}

TEST(BsmSupport, UnitDirectionsComeBackOfUnitLength)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Input without a usable direction (zero, tiny, NaN or infinite) reads back as +z; any other
    // is scaled to unit length, as 3,0,0 becomes 1,0,0.
    const struct {
        m3dV written;
        m3dV read;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},   {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, -1.0f}}, {{3.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, {{1.0f, 1.0f, 1.0f}, {0.57735f, 0.57735f, 0.57735f}},
        {{nan, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},    {{inf, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{1e-7f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        ds::BIT_STREAM out(8);
        WriteUnitDirection(out, c.written);
        // The fallback cases take the same 32 bits as the others, so a reader stays in step
        // whatever was written.
        EXPECT_EQ(out.GetBitPos(), 32u);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        const m3dV read = ReadUnitDirection(in);
        // Two 16-bit angles: within 1e-4 of the direction.
        EXPECT_NEAR(read.x, c.read.x, 1e-4f) << c.written.x << " " << c.written.y << " " << c.written.z;
        EXPECT_NEAR(read.y, c.read.y, 1e-4f);
        EXPECT_NEAR(read.z, c.read.z, 1e-4f);
        // Tighter than the per-component checks: rounding the angles may turn the vector slightly
        // but must not change its length.
        EXPECT_NEAR(read.Length(), 1.0f, 1e-5f);
    }
    // Two bytes hold 16 bits, half of what a direction needs.
    const uint8_t half[2] = {0x12, 0x34};
    ds::BIT_STREAM shortStream(half, 2);
    const m3dV read = ReadUnitDirection(shortStream);
    EXPECT_EQ(read.z, 1.0f) << "a stream too short reads straight ahead";
}

TEST(BsmSupport, PicksClampToTheListAndShufflesKeepEveryEntry)
{
    dsVECTOR<objBODY_KEY> keys;
    m3dRAND_CYCLE choice;
    // A value no pick from this test's lists could produce, so a write on the empty list would
    // show.
    int32_t index = 7;
    const objBODY_KEY none = PickFromList(choice, keys, &index);
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(none.sub, -1);
    EXPECT_EQ(index, 7) << "untouched for an empty list";
    dsVECTOR<dsSTRID> ids;
    EXPECT_TRUE(PickIdFromList(choice, ids).IsEmpty());

    for (int32_t i = 0; i < 3; ++i)
        keys.Push(objBODY_KEY{10 + i, int16_t(i)});
    choice.Init(6);   // choices 0..5 over three entries
    for (int n = 0; n < 20; ++n) {
        const objBODY_KEY key = PickFromList(choice, keys, &index);
        // Choices 3, 4 and 5 lie past the end and all give the last entry, index 2. The key check
        // below ties the reported index to the entry returned.
        EXPECT_EQ(index, std::min(choice.current, 2));
        EXPECT_EQ(key.index, 10 + index);
    }
    choice.Init(1);
    ids.Push(dsSTRID("only"));
    EXPECT_EQ(PickIdFromList(choice, ids), dsSTRID("only"));

    // With the three keys already there this makes 40 entries with the distinct indices 10 to 49.
    // Sorted after the shuffle they must read 10 + i again, so a lost or doubled entry shows; the
    // shuffled order itself is not checked.
    dsVECTOR<objBODY_KEY> shuffled = keys;
    for (int32_t i = 3; i < 40; ++i)
        shuffled.Push(objBODY_KEY{10 + i, 0});
    const dsVECTOR<objBODY_KEY> before = shuffled;
    ShuffleList(shuffled);
    ASSERT_EQ(shuffled.Count(), before.Count());
    std::vector<int32_t> seen;
    for (const objBODY_KEY& key : shuffled)
        seen.push_back(key.index);
    std::sort(seen.begin(), seen.end());
    for (int32_t i = 0; i < before.Count(); ++i)
        EXPECT_EQ(seen[size_t(i)], 10 + i);
    dsVECTOR<objBODY_KEY> nothing;
    ShuffleList(nothing);
    EXPECT_TRUE(nothing.IsEmpty());
}

TEST(BsmSupport, RangesAndPrefixesFindTheFirstMatch)
{
    dsVECTOR<bfsmRANGE_ENTRY> table;
    EXPECT_EQ(FindRange(table, 0.0f), -1);
    for (const auto& [lo, hi] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 2.0f}, std::pair{5.0f, 6.0f}}) {
        bfsmRANGE_ENTRY entry;
        entry.lo = lo;
        entry.hi = hi;
        table.Push(entry);
    }
    // Both ends belong to a range. 1.0 lies in the first two and the earlier one wins; 3.0 falls
    // in the gap between 2 and 5 and gives -1.
    const struct {
        float x;
        int32_t index;
    } ranges[] = {{0.5f, 0}, {1.0f, 0}, {1.5f, 1}, {2.0f, 1}, {3.0f, -1}, {-0.1f, -1}, {6.0f, 2}};
    for (const auto& c : ranges)
        EXPECT_EQ(FindRange(table, c.x), c.index) << c.x;

    dsVECTOR<dsSTRID> names;
    EXPECT_EQ(FindPrefixEntry(names, "walk"), -1);
    // The order matters: "walk_fast" starts with both "walk" and "wa" and must give index 1, the
    // earlier, while "wax" only fits "wa".
    for (const char* name : {"run_", "walk", "wa"})
        names.Push(dsSTRID(name));
    // Case counts, so "Run_x" finds nothing, and a text shorter than every prefix, such as "w",
    // cannot match.
    const struct {
        const char* text;
        int32_t index;
    } prefixes[] = {{"walk_fast", 1}, {"wax", 2}, {"run_", 0}, {"Run_x", -1}, {"w", -1}, {"", -1}};
    for (const auto& c : prefixes)
        EXPECT_EQ(FindPrefixEntry(names, c.text), c.index) << c.text;
    EXPECT_EQ(FindPrefixEntry(names, nullptr), -1);
}

TEST(BsmSupport, TheDefaultHoldTargetIsOneObjectUntilTheRelease)
{
    const std::shared_ptr<hoINTERACTION> first = GetDefaultHoldTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDefaultHoldTarget(), first);
    EXPECT_FALSE(first->IsValid()) << "it answers as no cover does";
    // A weak pointer watches the object without owning it, so after the release it is first that
    // keeps it alive.
    const std::weak_ptr<hoINTERACTION> watched = GetDefaultHoldTarget();
    ReleaseRegisteredGlobals();
    EXPECT_FALSE(watched.expired()) << "a holder's copy keeps it";
    const std::shared_ptr<hoINTERACTION> second = GetDefaultHoldTarget();
    // Because first still holds the old object, the new one cannot reuse its address, and
    // differing pointers prove that a new object was made.
    EXPECT_NE(second, first);
    EXPECT_EQ(GetDefaultHoldTarget(), second);
}

}   // namespace
