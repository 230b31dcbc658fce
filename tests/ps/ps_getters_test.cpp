/*
 * Exercises reads of script values through section getters and through the section iterator. The
 * getter tests mostly start from one fixture section holding a value of several kinds, then check
 * which conversions a typed read accepts and what the caller gets back when it fails. The iterator
 * tests build small sections, some linked, and check which keys are gathered, in what order, and
 * what is read at and past the end. Each test owns its sections, so the tests need no particular
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// Numeric text ("1.5") and boolean text ("true") are both present because typed reads treat them
// differently: the first never becomes a number, the second does become a bool.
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
    // The dotted path creates the section "sub" with the key "k" inside it, which later tests
    // fetch by the name "sub".
    s.SetValue("sub.k", dsMakeIntData(1));
    return s;
}

}   // namespace

TEST(psGetters, ConversionModesFollowTheGetter)
{
    const psSECTION s = Fixture();
    EXPECT_EQ(s.GetFloatDef("i", -1.0f), 5.0f);
    EXPECT_STREQ(s.GetStringDef("i", dsSTRING("def")).CStr(), "def");   // int to string: explicit only
    EXPECT_EQ(s.GetIntDef("f", -1), 2);                                 // floats read in explicit mode
    EXPECT_EQ(s.GetFloatDef("sf", -1.0f), -1.0f);                       // text is not parsed
    EXPECT_EQ(s.GetIntDef("sf", -1), -1);
    EXPECT_EQ(s.GetBoolDef("st", 0), 1);
    EXPECT_EQ(s.GetBoolDef("b", 0), 1);
    EXPECT_EQ(s.GetBoolDef("bf", 1), 0);
    EXPECT_EQ(s.GetIntDef("b", -1), -1);   // psBOOL to int: explicit only
    EXPECT_EQ(s.GetIntDef("missing_getter_key", 42), 42);
    // A psBOOL does convert to text in a typed read, unlike the int above, so the default is not
    // used.
    EXPECT_STREQ(s.GetStringDef("b", dsSTRING()).CStr(), "TRUE");
    EXPECT_STREQ(s.GetStringDef("text", dsSTRING()).CStr(), "abcdef");
    EXPECT_STREQ(s.GetStrIdDef("text", dsSTRID()).GetStr(), "abcdef");
    const dsSTRID def("default_id");
    EXPECT_EQ(s.GetStrIdDef("i", def), def);

    // The start value 7 differs from both the stored 5 and zero, so it shows that a failed read
    // does not write at all.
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

// The size passed to GetText counts the terminator: "abcdef" into 4 bytes gives "abc" and a zero.
TEST(psGetters, TextIsCutAndZeroFilled)
{
    const psSECTION s = Fixture();
    char buffer[4];
    // Filling with 'x' first means that a zero found later must have been written by GetText.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_TRUE(s.GetText("text", buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    char wide[10];
    std::memset(wide, 'x', sizeof(wide));
    EXPECT_TRUE(s.GetText("b", wide, 10));
    EXPECT_STREQ(wide, "TRUE");
    // "TRUE" takes bytes 0 to 3; bytes 4 to 9 must all be zero, not just the terminator at 4.
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(wide[i], 0);
    EXPECT_FALSE(s.GetText("i", wide, 10));
    // With size 0 there is no room even for a terminator, so the read fails although the key
    // exists.
    EXPECT_FALSE(s.GetText("text", wide, 0));
}

TEST(psGetters, ArraysSectionsAndRanges)
{
    psSECTION s = Fixture();
    // A single value reads as an array of one element, while a missing key gives a null array
    // rather than an empty one.
    psARRAY one = s.GetArray("i");
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.GetInt(0, 0), 5);
    EXPECT_TRUE(s.GetArray("missing_getter_key").IsNull());

    // A null path names the section itself. A key that exists but holds an int gives a null
    // section.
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
    // The ends come from elements 0 and 1, so {1, 4, 9} gives 1 and 4 and the 9 is ignored. One
    // element, or a plain number, serves as both ends. A missing key keeps the caller's -1 and -2.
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

// The last argument decides what happens when the key is missing: -1 keeps the bits, 0 clears
// them, 1 sets them. The return value tells only whether the key was read, so it is false even
// when the default changes the word. The word goes 0x10, 0x13, 0x12, stays 0x12, then 0x112 and
// 0x110.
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
    // Only the masked bit is cleared: 0xFFFF without 0x8000 is 0x7FFF.
    uint16_t shortWord = 0xFFFF;
    EXPECT_TRUE(s.GetShortFlag("bf", &shortWord, 0x8000, -1));
    EXPECT_EQ(shortWord, 0x7FFF);
    // The 64-bit mask is passed as two halves, low first: 0x1 sets bit 0 and 0x80000000 in the
    // high half sets bit 63.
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

    // The linked section's "a" is hidden by the one in s, and "n" is no section, so two keys
    // remain: "b" from l, then "a" from s.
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
    // Past the end the reads give -1 or an empty value, and Next stays at 2, the number of keys
    // gathered.
    EXPECT_EQ(it.GetKeyIndex(), -1);
    EXPECT_TRUE(it.GetValue().IsEmpty());
    EXPECT_EQ(it.Next(), 2);

    // Kind -1 accepts every kind; the own-only flag leaves out the linked keys, so just "a" is
    // counted.
    psSECTION_ITERATOR own(s, -1, PS_FIND_OWN_ONLY);
    EXPECT_EQ(own.Count(), 1);
    psSECTION_ITERATOR ints(s, PS_KIND_INT);
    ASSERT_EQ(ints.Count(), 1);
    EXPECT_EQ(ints.GetInt(0), 4);

    // Inherited through the parent's links.
    psSECTION_ITERATOR sub(s.GetSectionDef("a"), -1);
    // Both "a" sections hold "x", but the nearer one hides the other: one key, with value 1 and
    // not 2.
    EXPECT_EQ(sub.Count(), 1);
    EXPECT_EQ(sub.GetInt(0), 1);

    psSECTION_ITERATOR none(psSECTION(), -1);
    EXPECT_TRUE(none.IsEnd());
}

// The iterator keeps the sections it visits alive, and a key removed after
// the iterator gathered it reads as nothing rather than past the keys.
TEST(psIterator, OutlivesHandlesAndRemovedKeys)
{
    psSECTION_ITERATOR it(psSECTION(), -1);
    {
        psSECTION s;
        s.SetValue("a", dsMakeIntData(1));
        s.SetValue("b", dsMakeIntData(2));
        // The flag matters because an empty pattern without it is itself a filter, one that
        // selects anonymous keys only. The handle s ends with this block, leaving the iterator to
        // keep the section alive.
        it.Reset(s, -1, "", PS_ITER_NO_NAME_FILTER);
    }
    ASSERT_EQ(it.Count(), 2);
    EXPECT_EQ(it.GetInt(0), 1);
    psSECTION held = it.GetKeySection();
    // Removing "b" does not shrink the gathered list. Next therefore lands on a position that
    // still counts as inside the range, so IsEnd is false, but the name is invalid and the value
    // empty.
    held.RemoveKeyAt(1);
    it.Next();
    EXPECT_FALSE(it.IsEnd());
    EXPECT_FALSE(it.GetKeyName().IsValid());
    EXPECT_TRUE(it.GetValue().IsEmpty());
}

TEST(psIterator, NameFilters)
{
    psSECTION s;
    s.SetValue("gun_a", dsMakeIntData(1));
    s.SetValue("gun_b", dsMakeIntData(2));
    s.SetValue("knife", dsMakeIntData(3));
    s.SetValue("", dsMakeIntData(4));
    // An empty name never overwrites: this adds a second anonymous key beside the first, hence the
    // count of 2 below.
    s.SetValue("", dsMakeIntData(5));

    struct CASE {
        const char* pattern;
        int flags;
        int count;
    } cases[] = {
        {"gun_a", 0, 1},         {"gun_", 0, 0}, {"gun_", PS_FIND_PREFIX, 2}, {"", 0, 2},   // anonymous keys only
        {"", PS_FIND_PREFIX, 3},                                                            // every named key
    };
    for (const CASE& c : cases) {
        psSECTION_ITERATOR it(s, c.pattern, c.flags);
        EXPECT_EQ(it.Count(), c.count) << c.pattern << " " << c.flags;
    }
    // Kind and name must both match; "gun_a" fits the name but holds an int.
    psSECTION_ITERATOR both(s, PS_KIND_STRING, "gun_a", 0);
    EXPECT_TRUE(both.IsEnd());
}

TEST(psGetters, ValueKinds)
{
    psSECTION s;
    s.SetValue("x", dsMakeIntData(1));
    // A psBOOL is a script bool, while a plain bool held in dsDATA counts as another kind, just
    // like an empty value.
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

TEST(psGetters, FailedReadsLeaveTheOutUntouched)
{
    const psSECTION s = Fixture();
    const psSECTION null;
    psARRAY keepArray;
    keepArray.Append(dsMakeIntData(9));
    psSECTION keepSection = s.GetSectionDef("sub");
    // There is no terminator in this buffer, so it is compared with memcmp over exactly 4 bytes.
    char buffer[4] = {'x', 'y', 'z', 'w'};
    float f = 8.5f;
    int i = 7;

    // A missing key, a key of the wrong type and a null section all fail alike.
    for (const psSECTION* section : {&s, &null}) {
        EXPECT_FALSE(section->ReadArray("missing_getter_key", keepArray));
        EXPECT_FALSE(section->ReadSection("i", keepSection));
        EXPECT_FALSE(section->GetText("missing_getter_key", buffer, 4));
        EXPECT_FALSE(section->GetFloat("sf", f));
        EXPECT_FALSE(section->GetBool("sub", i));
    }
    EXPECT_EQ(keepArray.GetInt(0, 0), 9);
    EXPECT_EQ(keepSection.GetIntDef("k", 0), 1);
    EXPECT_EQ(std::memcmp(buffer, "xyzw", 4), 0);
    EXPECT_EQ(f, 8.5f);
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(null.GetSectionDef(nullptr).IsNull());
    EXPECT_EQ(null.GetIntDef("i", 3), 3);

    // A successful read replaces the handle with the stored section itself, not a copy.
    EXPECT_TRUE(s.ReadSection("sub", keepSection));
    EXPECT_TRUE(keepSection.IsSame(s.GetSectionDef("sub")));
    // The float arrives wrapped in a one-element array that replaces the old contents, so the
    // earlier 9 is gone.
    EXPECT_TRUE(s.ReadArray("f", keepArray));
    ASSERT_EQ(keepArray.Count(), 1);
    EXPECT_EQ(keepArray.GetFloat(0, 0), 2.75f);
}

TEST(psGetters, StrIdDefInternsNewTextAndKeepsTheDefaultId)
{
    psSECTION s;
    s.SetValue("name", dsDATA::FromString("getter_text_never_interned_before"));
    // With true as second argument the id is only looked up, not created. This must run before
    // GetStrIdDef, which interns the text and makes the same lookup succeed afterwards.
    ASSERT_FALSE(dsSTRID("getter_text_never_interned_before", true).IsValid());
    const dsSTRID id = s.GetStrIdDef("name", dsSTRID());
    EXPECT_TRUE(id.IsValid());
    EXPECT_EQ(id, dsSTRID("getter_text_never_interned_before", true));

    const dsSTRID def("getter_default_id");
    EXPECT_EQ(s.GetStrIdDef("missing_getter_key", def), def);
    EXPECT_FALSE(s.GetStrIdDef("missing_getter_key", dsSTRID()).IsValid());
}

// Inside an array, an element that does not convert yields 0 and overwrites the caller's value:
// {"x", 2.75} reads as 0 and 2.75, or 0 and 2 as ints. Text stored directly under the key is a
// failed read instead.
TEST(psGetters, RangeElementsThatDoNotConvertReadAsZero)
{
    psSECTION s;
    psARRAY mixed;
    mixed.Append(dsDATA::FromString("x"));
    mixed.Append(dsDATA::FromFloat(2.75f));
    s.SetValue("mixed", dsDataFromArray(mixed));
    s.SetValue("empty", dsDataFromArray(psARRAY()));
    s.SetValue("text", dsDATA::FromString("5"));

    float low = -1, high = -1;
    s.GetFloatRange("mixed", low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 2.75f);
    int il = -1, ih = -1;
    s.GetIntRange("mixed", il, ih);
    EXPECT_EQ(il, 0);
    EXPECT_EQ(ih, 2);
    // A string is no number in typed-read mode: both ends stay.
    s.GetFloatRange("text", low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 2.75f);
}

TEST(psIterator, TypedReadsOfTheCurrentKey)
{
    psSECTION s;
    psARRAY array;
    array.Append(dsMakeIntData(6));
    s.SetValue("i", dsMakeIntData(5));
    s.SetValue("f", dsDATA::FromFloat(2.75f));
    s.SetValue("t", dsDATA::FromString("true"));
    s.SetValue("a", dsDataFromArray(array));
    s.SetValue("sub.k", dsMakeIntData(1));

    const int NOT_CHECKED = -2;   // numbers to bool: the operator table's business
    // Each row lists what every typed read gives for one key, with -1 or "def" where the default
    // comes back. The array {6} does not read as the int 6, and the section "sub" still reads as
    // an array of one element.
    struct CASE {
        const char* name;
        int asInt;
        float asFloat;
        int asBool;
        const char* asString;
        int arrayCount;
        bool isSection;
    } cases[] = {
        {"i", 5, 5.0f, NOT_CHECKED, "def", 1, false}, {"f", 2, 2.75f, NOT_CHECKED, "def", 1, false},
        {"t", -1, -1.0f, 1, "true", 1, false},        {"a", -1, -1.0f, -1, "def", 1, false},
        {"sub", -1, -1.0f, -1, "def", 1, true},
    };
    for (const CASE& c : cases) {
        psSECTION_ITERATOR it(s, c.name, 0);
        ASSERT_EQ(it.Count(), 1) << c.name;
        EXPECT_EQ(it.GetInt(-1), c.asInt) << c.name;
        EXPECT_EQ(it.GetFloat(-1.0f), c.asFloat) << c.name;
        if (c.asBool != NOT_CHECKED) {
            EXPECT_EQ(it.GetBool(-1), c.asBool) << c.name;
        }
        EXPECT_STREQ(it.GetString(dsSTRING("def")).CStr(), c.asString) << c.name;
        EXPECT_EQ(it.GetArray().Count(), c.arrayCount) << c.name;
        EXPECT_EQ(!it.GetSection().IsNull(), c.isSection) << c.name;
        // The name matched a single key, so one step goes past the end, where typed reads give
        // their defaults and handles are null.
        it.Next();
        EXPECT_EQ(it.GetInt(-1), -1) << c.name;
        EXPECT_STREQ(it.GetString(dsSTRING("def")).CStr(), "def") << c.name;
        EXPECT_TRUE(it.GetArray().IsNull()) << c.name;
        EXPECT_TRUE(it.GetKeySection().IsNull()) << c.name;
    }
    psSECTION_ITERATOR arrays(s, PS_KIND_ARRAY);
    ASSERT_FALSE(arrays.IsEnd());
    // The iterator hands out the stored array itself, so changes made through it would show in the
    // section.
    EXPECT_TRUE(arrays.GetArray().IsSame(array));
}
