#include <gtest/gtest.h>

#include <cstring>

#include "ds/ds_types_scalar.h"
#include "ps/ps_array.h"
#include "ps/ps_bool.h"
#include "ps/ps_getters.h"
#include "ps/ps_old.h"
#include "ps/ps_section.h"
#include "ps/ps_section_iter.h"

namespace {

psSECTION Fixture()
{
    psSECTION s;
    s.SetValue("i", dsMakeIntData(5));
    s.SetValue("f", dsDATA::FromFloat(2.75f));
    s.SetValue("sf", dsDATA::FromString("1.5"));
    s.SetValue("st", dsDATA::FromString("true"));
    s.SetValue("b", dsDataFromPsBool(psBOOL(true)));
    s.SetValue("bf", dsDataFromPsBool(psBOOL(false)));
    s.SetValue("text", dsDATA::FromString("abcdef"));
    s.SetValue("sub.k", dsMakeIntData(1));
    return s;
}

} // namespace

TEST(psGetters, ConversionModesFollowTheGetter)
{
    const psSECTION s = Fixture();
    EXPECT_EQ(s.GetFloatDef("i", -1.0f), 5.0f);
    EXPECT_STREQ(s.GetStringDef("i", dsSTRING("def")).CStr(), "def");   // int to string: explicit only
    EXPECT_EQ(s.GetIntDef("f", -1), 2);                                  // floats read in explicit mode
    EXPECT_EQ(s.GetFloatDef("sf", -1.0f), -1.0f);                        // text is not parsed
    EXPECT_EQ(s.GetIntDef("sf", -1), -1);
    EXPECT_EQ(s.GetBoolDef("st", 0), 1);
    EXPECT_EQ(s.GetBoolDef("b", 0), 1);
    EXPECT_EQ(s.GetBoolDef("bf", 1), 0);
    EXPECT_EQ(s.GetIntDef("b", -1), -1);                                 // psBOOL to int: explicit only
    EXPECT_EQ(s.GetIntDef("missing_getter_key", 42), 42);
    EXPECT_STREQ(s.GetStringDef("b", dsSTRING()).CStr(), "TRUE");
    EXPECT_STREQ(s.GetStringDef("text", dsSTRING()).CStr(), "abcdef");
    EXPECT_STREQ(s.GetStrIdDef("text", dsSTRID()).GetStr(), "abcdef");
    const dsSTRID def("default_id");
    EXPECT_EQ(s.GetStrIdDef("i", def), def);

    int out = 7;
    EXPECT_FALSE(s.GetInt("sf", out));
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(s.GetInt("i", out));
    EXPECT_EQ(out, 5);
    float f = 0;
    EXPECT_TRUE(s.GetFloat("f", f));
    EXPECT_EQ(f, 2.75f);
    EXPECT_TRUE(s.GetBool("b", out));
    EXPECT_EQ(out, 1);
    dsSTRING str("keep");
    EXPECT_FALSE(s.GetString("missing_getter_key", str));
    EXPECT_STREQ(str.CStr(), "keep");
}

TEST(psGetters, TextIsCutAndZeroFilled)
{
    const psSECTION s = Fixture();
    char buffer[4];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_TRUE(s.GetText("text", buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    char wide[10];
    std::memset(wide, 'x', sizeof(wide));
    EXPECT_TRUE(s.GetText("b", wide, 10));
    EXPECT_STREQ(wide, "TRUE");
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(wide[i], 0);
    EXPECT_FALSE(s.GetText("i", wide, 10));
    EXPECT_FALSE(s.GetText("text", wide, 0));
}

TEST(psGetters, ArraysSectionsAndRanges)
{
    psSECTION s = Fixture();
    psARRAY one = s.GetArray("i");
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.GetInt(0, 0), 5);
    EXPECT_TRUE(s.GetArray("missing_getter_key").IsNull());

    EXPECT_TRUE(s.GetSectionDef(nullptr).IsSame(s));
    EXPECT_TRUE(s.GetSectionDef("i").IsNull());
    EXPECT_EQ(s.GetSectionDef("sub").GetIntDef("k", 0), 1);

    psARRAY a9, a2;
    for (int v : {1, 4, 9})
        a9.Append(dsMakeIntData(v));
    a2.Append(dsMakeIntData(2));
    s.SetValue("r9", dsDataFromArray(a9));
    s.SetValue("r2", dsDataFromArray(a2));
    s.SetValue("r3", dsMakeIntData(3));
    struct CASE {
        const char* path;
        float low, high;
    } cases[] = {{"r9", 1, 4}, {"r2", 2, 2}, {"r3", 3, 3}, {"missing_getter_key", -1, -2}};
    for (const CASE& c : cases) {
        float low = -1, high = -2;
        s.GetFloatRange(c.path, low, high);
        EXPECT_EQ(low, c.low) << c.path;
        EXPECT_EQ(high, c.high) << c.path;
        int il = -1, ih = -2;
        s.GetIntRange(c.path, il, ih);
        EXPECT_EQ(il, static_cast<int>(c.low)) << c.path;
        EXPECT_EQ(ih, static_cast<int>(c.high)) << c.path;
    }
}

TEST(psGetters, FlagsSetClearOrKeepBits)
{
    const psSECTION s = Fixture();
    int word = 0x10;
    EXPECT_TRUE(s.GetFlag("b", &word, 0x3, -1));
    EXPECT_EQ(word, 0x13);
    EXPECT_TRUE(s.GetFlag("bf", &word, 0x1, 1));
    EXPECT_EQ(word, 0x12);
    EXPECT_FALSE(s.GetFlag("missing_getter_key", &word, 0x100, -1));
    EXPECT_EQ(word, 0x12);
    EXPECT_FALSE(s.GetFlag("missing_getter_key", &word, 0x100, 1));
    EXPECT_EQ(word, 0x112);
    EXPECT_FALSE(s.GetFlag("missing_getter_key", &word, 0x2, 0));
    EXPECT_EQ(word, 0x110);

    uint8_t byte = 0;
    EXPECT_TRUE(s.GetByteFlag("st", &byte, 0x80, -1));
    EXPECT_EQ(byte, 0x80);
    uint16_t shortWord = 0xFFFF;
    EXPECT_TRUE(s.GetShortFlag("bf", &shortWord, 0x8000, -1));
    EXPECT_EQ(shortWord, 0x7FFF);
    uint64_t wide = 0;
    EXPECT_TRUE(s.GetFlag64("b", &wide, 0x1, 0x80000000u, -1));
    EXPECT_EQ(wide, 0x8000000000000001ull);
}

TEST(psIterator, InheritedKeysComeFirstAndNearestWins)
{
    psSECTION s, l;
    s.SetValue("a.x", dsMakeIntData(1));
    l.SetValue("a.x", dsMakeIntData(2));
    l.SetValue("b.x", dsMakeIntData(3));
    l.SetValue("n", dsMakeIntData(4));
    s.LinkSection(l);

    psSECTION_ITERATOR it(s, PS_KIND_SECTION);
    ASSERT_FALSE(it.IsEnd());
    EXPECT_STREQ(it.GetKeyName().GetStr(), "b");
    EXPECT_TRUE(it.GetKeySection().IsSame(l));
    it.Next();
    EXPECT_STREQ(it.GetKeyName().GetStr(), "a");
    EXPECT_TRUE(it.GetKeySection().IsSame(s));
    EXPECT_EQ(it.GetSection().GetIntDef("x", 0), 1);
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(it.GetKeyIndex(), -1);
    EXPECT_TRUE(it.GetValue().IsEmpty());
    EXPECT_EQ(it.Next(), 2);

    psSECTION_ITERATOR own(s, -1, PS_FIND_OWN_ONLY);
    EXPECT_EQ(own.Count(), 1);
    psSECTION_ITERATOR ints(s, PS_KIND_INT);
    ASSERT_EQ(ints.Count(), 1);
    EXPECT_EQ(ints.GetInt(0), 4);

    // Inherited through the parent's links.
    psSECTION_ITERATOR sub(s.GetSectionDef("a"), -1);
    EXPECT_EQ(sub.Count(), 1);
    EXPECT_EQ(sub.GetInt(0), 1);

    psSECTION_ITERATOR none(psSECTION(), -1);
    EXPECT_TRUE(none.IsEnd());
}

TEST(psIterator, NameFilters)
{
    psSECTION s;
    s.SetValue("gun_a", dsMakeIntData(1));
    s.SetValue("gun_b", dsMakeIntData(2));
    s.SetValue("knife", dsMakeIntData(3));
    s.SetValue("", dsMakeIntData(4));
    s.SetValue("", dsMakeIntData(5));

    struct CASE {
        const char* pattern;
        int flags;
        int count;
    } cases[] = {
        {"gun_a", 0, 1}, {"gun_", 0, 0}, {"gun_", PS_FIND_PREFIX, 2},
        {"", 0, 2},      // anonymous keys only
        {"", PS_FIND_PREFIX, 3},   // every named key
    };
    for (const CASE& c : cases) {
        psSECTION_ITERATOR it(s, c.pattern, c.flags);
        EXPECT_EQ(it.Count(), c.count) << c.pattern << " " << c.flags;
    }
    psSECTION_ITERATOR both(s, PS_KIND_STRING, "gun_a", 0);
    EXPECT_TRUE(both.IsEnd());
}

TEST(psGetters, ValueKinds)
{
    psSECTION s;
    s.SetValue("x", dsMakeIntData(1));
    struct CASE {
        dsDATA value;
        int kind;
    } cases[] = {
        {dsMakeIntData(1), PS_KIND_INT},
        {dsDATA::FromFloat(1), PS_KIND_FLOAT},
        {dsDataFromPsBool(psBOOL(true)), PS_KIND_BOOL},
        {dsDATA::FromString("s"), PS_KIND_STRING},
        {dsDataFromPsOld("o"), PS_KIND_OLD},
        {dsDataFromArray(s.GetArray("x")), PS_KIND_ARRAY},
        {dsDataFromSection(s), PS_KIND_SECTION},
        {dsDATA::FromBool(true), PS_KIND_OTHER},
        {dsDATA(), PS_KIND_OTHER},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(psValueKind(c.value), c.kind) << (c.value.IsEmpty() ? "empty" : c.value.GetType()->GetTypeName());
}
