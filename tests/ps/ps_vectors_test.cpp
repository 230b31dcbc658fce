/*
 * Checks how section values become vectors, colours, quaternions and key curves, first through the
 * converters on single values and then through the section getters that look a value up by path.
 * Test text is either parsed into a section or wrapped unparsed as old text, and results are
 * flattened into lists of floats so that a table row can state the whole outcome. Targets are
 * usually filled with marker values beforehand, because a failed conversion must leave its target
 * as it was. The last tests cover ownership: curves the caller passes in, curves the caller must
 * delete, and curves held by counted pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_vectors.h"

namespace {

// A parse error is reported with the parser's own message but does not stop the test, which goes
// on with whatever the section holds.
psSECTION ParseValues(const std::string& text)
{
    psPARSER parser;
    psSECTION s;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), s)) << parser.GetError().CStr();
    return s;
}

// The value of "v = <text>" as the parser reads it: "[1 2 3]" is an array.
dsDATA Val(const char* text) { return ParseValues(std::string("v = ") + text).GetValue("v"); }

// Skips the parser, so the converters get the text exactly as written, with its spaces, trailing
// commas or nothing at all.
dsDATA Old(const char* text) { return dsDataFromPsOld(dsSTRING(text)); }

// What a converter gave: nothing when it failed, else the record's fields
// in declaration order.
using FIELDS = std::vector<float>;
// An empty list cannot be mistaken for a success, since even the smallest record stores two
// fields.
const FIELDS FAIL = {};

// Every record converter on one value; a failure must leave the sentinel.
struct RECORDS {
    FIELDS v2, v3, vi, quat, color;
};

RECORDS ConvertAll(const dsDATA& value)
{
    // No table row expects -99, so a field that still holds it was not written.
    constexpr float S = -99.0f;
    RECORDS r;
    m3dV2 v2 = {S, S};
    if (psDataToVector2(value, v2))
        r.v2 = {v2.u, v2.v};
    else
        EXPECT_TRUE(v2.u == S && v2.v == S);
    m3dV v3 = {S, S, S};
    if (psDataToVector(value, v3))
        r.v3 = {v3.x, v3.y, v3.z};
    else
        EXPECT_TRUE(v3.x == S && v3.y == S && v3.z == S);
    m3dVI vi = {-99, -99, -99};
    if (psDataToIntVector(value, vi))
        r.vi = {float(vi.x), float(vi.y), float(vi.z)};
    else
        EXPECT_TRUE(vi.x == -99 && vi.y == -99 && vi.z == -99);
    m3dQUAT q = {S, S, S, S};
    // Text gives a quaternion as x y z w, while the record and this list put w first: [128 255 0
    // 0] becomes {0, 128, 255, 0}.
    if (psDataToQuat(value, q))
        r.quat = {q.w, q.x, q.y, q.z};
    else
        EXPECT_TRUE(q.w == S && q.x == S && q.y == S && q.z == S);
    m3dCOLOR c = {S, S, S, S};
    // Four numbers are written alpha first but listed here with alpha last: [128 255 0 0] becomes
    // {255, 0, 0, 128}. Three numbers are r g b and get alpha 255.
    if (psDataToColor(value, c))
        r.color = {c.r, c.g, c.b, c.a};
    else
        EXPECT_TRUE(c.r == S && c.g == S && c.b == S && c.a == S);
    return r;
}

// Keys of a curve, each flattened as {time, components...}.
std::vector<FIELDS> Keys(const m3dSPL& spline)
{
    std::vector<FIELDS> keys;
    for (int i = 0; i < spline.GetKeyCount(); ++i) {
        // GetKey writes the time ahead of the components, so the buffer needs one float more than
        // the component count.
        FIELDS key(spline.GetComponentCount() + 1);
        spline.GetKey(i, key.data());
        keys.push_back(key);
    }
    return keys;
}

// A curve holding two recognisable keys, to show that a failed conversion
// leaves it as it was (its key count included).
template <class T>
void Mark(T& spline)
{
    // The count has to be set first, so that keys 0 and 1 exist when they are written.
    spline.SetKeyCount(2);
    // Five floats cover the widest key used here, a time with four components; curves with fewer
    // components need only the front of the array.
    const float first[5] = {98.0f, 98.0f, 98.0f, 98.0f, 98.0f};
    const float second[5] = {99.0f, 99.0f, 99.0f, 99.0f, 99.0f};
    spline.SetKeyRaw(0, first);
    spline.SetKeyRaw(1, second);
}

// One row of a curve table. A failing row leaves keys empty, because the expected keys are then
// the ones the curve was marked with.
struct CURVE_CASE {
    const char* name;
    dsDATA value;
    bool ok;
    std::vector<FIELDS> keys;   // when ok
};

// The converter is a template argument whose signature names T, so a table cannot be run with a
// converter for another kind of curve.
template <class T, bool (*CONVERT)(const dsDATA&, T&)>
void RunCurveCases(const std::vector<CURVE_CASE>& cases)
{
    for (const CURVE_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        T spline;
        Mark(spline);
        // Read back from the curve and not written out by hand, so the snapshot has the right
        // width for each T.
        const std::vector<FIELDS> before = Keys(spline);
        EXPECT_EQ(CONVERT(c.value, spline), c.ok);
        // A success must also clear the two marker keys: an empty array that converts leaves a
        // curve with no keys, not with two.
        EXPECT_EQ(Keys(spline), c.ok ? c.keys : before);
    }
}

}   // namespace

// --- records -----------------------------------------------------------------------------------

TEST(psVectors, RecordConvertersByValueShape)
{
    // The braces in want follow the order of RECORDS: two floats, three floats, three ints,
    // quaternion, colour. Each row therefore shows which records accept the same value and which
    // refuse it.
    struct CASE {
        const char* name;
        dsDATA value;
        RECORDS want;
    };
    // An array needs enough elements for the record, and only those used must be numbers: [1 2
    // "x"] still gives a two-float vector. Old text must be separated by commas and never gives an
    // int vector or a quaternion in these rows. "1,2,3," is a good three-float vector but no
    // colour, since its last comma announces a fourth number that is not there.
    const CASE cases[] = {
        {"two numbers", Val("[1 2]"), {{1, 2}, FAIL, FAIL, FAIL, FAIL}},
        {"three numbers, a float first",
         Val("[1.5 2 3]"),
         {{1.5f, 2}, {1.5f, 2, 3}, {1, 2, 3}, FAIL, {1.5f, 2, 3, 255}}},
        {"rgb", Val("[255 128 0]"), {{255, 128}, {255, 128, 0}, {255, 128, 0}, FAIL, {255, 128, 0, 255}}},
        {"argb; quaternion written x y z w",
         Val("[128 255 0 0]"),
         {{128, 255}, {128, 255, 0}, {128, 255, 0}, {0, 128, 255, 0}, {255, 0, 0, 128}}},
        {"extra elements are ignored", Val("[1 2 3 4 5]"), {{1, 2}, {1, 2, 3}, {1, 2, 3}, {4, 1, 2, 3}, {2, 3, 4, 1}}},
        {"an element that does not convert", Val("[1 \"2\" 3 4]"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"a bad element beyond those used", Val("[1 2 \"x\"]"), {{1, 2}, FAIL, FAIL, FAIL, FAIL}},
        {"floats to ints truncate toward zero",
         Val("[-1.5 2.5 0]"),
         {{-1.5f, 2.5f}, {-1.5f, 2.5f, 0}, {-1, 2, 0}, FAIL, {-1.5f, 2.5f, 0, 255}}},
        {"old text, three numbers", Old("1.5,2,3"), {{1.5f, 2}, {1.5f, 2, 3}, FAIL, FAIL, {1.5f, 2, 3, 255}}},
        {"old text, spaces after commas", Old("1, 2, 3"), {{1, 2}, {1, 2, 3}, FAIL, FAIL, {1, 2, 3, 255}}},
        {"old text, four numbers", Old("10,20,30,40"), {{10, 20}, {10, 20, 30}, FAIL, FAIL, {20, 30, 40, 10}}},
        {"old text, separated by spaces", Old("1.5 2 3"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"old text, other separator", Old("1;2;3"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"old text, two numbers", Old("1,2"), {{1, 2}, FAIL, FAIL, FAIL, FAIL}},
        {"old text, fourth promised but missing", Old("1,2,3,"), {{1, 2}, {1, 2, 3}, FAIL, FAIL, FAIL}},
        {"old text, not a number", Old("a,2,3"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"old text, empty", Old(""), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"a plain string is not parsed", Val("\"1,2,3\""), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"a single number", Val("7"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"an empty array", Val("[ ]"), {FAIL, FAIL, FAIL, FAIL, FAIL}},
        {"the empty value", dsDATA(), {FAIL, FAIL, FAIL, FAIL, FAIL}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const RECORDS got = ConvertAll(c.value);
        EXPECT_EQ(got.v2, c.want.v2);
        EXPECT_EQ(got.v3, c.want.v3);
        EXPECT_EQ(got.vi, c.want.vi);
        EXPECT_EQ(got.quat, c.want.quat);
        EXPECT_EQ(got.color, c.want.color);
    }
}

TEST(psVectors, OldTextReadersRejectNullText)
{
    m3dV2 v2 = {1, 2};
    m3dV v3 = {1, 2, 3};
    m3dCOLOR c = {1, 2, 3, 4};
    // A null text has to be refused before the record is touched, so the starting values must
    // survive.
    EXPECT_FALSE(psOldToVector2(nullptr, v2));
    EXPECT_FALSE(psOldToVector(nullptr, v3));
    EXPECT_FALSE(psOldToColor(nullptr, c));
    EXPECT_EQ(v2.u, 1.0f);
    EXPECT_EQ(v3.z, 3.0f);
    EXPECT_EQ(c.a, 4.0f);
}

// --- curves ------------------------------------------------------------------------------------

TEST(psVectors, LinearCurveFromPairsOrASingleValue)
{
    // An array is read as time and value pairs, so its length must be even; no elements means no
    // keys. Any other value becomes one key at time 0, with 0 standing in when it does not
    // convert, so the string "3" gives (0, 0). Elements are treated as leniently, unlike in the
    // record converters, where a bad one fails the whole record.
    RunCurveCases<m3dSPL_LINEAR1D, psDataToSpline>({
        {"pairs", Val("[0 0 4 50 5 100]"), true, {{0, 0}, {4, 50}, {5, 100}}},
        {"odd length", Val("[0 0 4]"), false, {}},
        {"empty array", Val("[ ]"), true, {}},
        {"a number", Val("7"), true, {{0, 7}}},
        {"a float", Val("2.5"), true, {{0, 2.5f}}},
        {"old text", Old("3.5"), true, {{0, 3.5f}}},
        {"a string does not convert", Val("\"3\""), true, {{0, 0}}},
        {"the empty value", dsDATA(), true, {{0, 0}}},
        {"an element that does not convert counts as 0", Val("[1 \"x\"]"), true, {{1, 0}}},
    });
}

TEST(psVectors, VectorCurveFromGroupsOfFour)
{
    // Groups are time, x, y, z. A value that is not an array gives one key at time 0, and the zero
    // vector if it cannot be read as three numbers.
    RunCurveCases<m3dSPL_LINEAR3D, psDataToSpline3>({
        {"two keys", Val("[0 1 2 3 10 4 5 6]"), true, {{0, 1, 2, 3}, {10, 4, 5, 6}}},
        {"not a multiple of 4", Val("[0 1 2]"), false, {}},
        {"empty array", Val("[ ]"), true, {}},
        {"old text", Old("1,2,3"), true, {{0, 1, 2, 3}}},
        {"a number gives the zero vector", Val("5"), true, {{0, 0, 0, 0}}},
    });
}

TEST(psVectors, QuaternionCurveFromGroupsOfFive)
{
    // Groups are time, x, y, z, w, but the stored key has w right after the time: [0 1 0 0 1]
    // becomes {0, 1, 1, 0, 0}. Components are kept at their written length. A value that is not an
    // array falls back to the identity, w = 1, since a zero quaternion is no rotation.
    RunCurveCases<m3dSPL_QUAT, psDataToQuatSpline>({
        {"one key, x written first", Val("[0 1 0 0 1]"), true, {{0, 1, 1, 0, 0}}},
        {"two keys, not normalised", Val("[0 1 2 3 4 5 6 7 8 9]"), true, {{0, 4, 1, 2, 3}, {5, 9, 6, 7, 8}}},
        {"not a multiple of 5", Val("[0 1 0 0]"), false, {}},
        {"a number gives the identity", Val("3"), true, {{0, 1, 0, 0, 0}}},
        {"the empty value gives the identity", dsDATA(), true, {{0, 1, 0, 0, 0}}},
    });
}

TEST(psVectors, ColourCurveFromOneColourOrGroupsOfFive)
{
    // Three or four elements are one colour at time 0; longer arrays are groups of time, a, r, g,
    // b. The two forms differ on bad elements: a group counts them as 0, while a single colour
    // fails. Unlike the other curves there is no fallback key, so a number, old text, an empty
    // array or the empty value fails.
    RunCurveCases<m3dSPL_COLOR, psDataToColorSpline>({
        {"rgb", Val("[255 128 0]"), true, {{0, 255, 128, 0, 255}}},
        {"argb", Val("[128 255 0 0]"), true, {{0, 255, 0, 0, 128}}},
        {"red to green", Val("[0 255 255 0 0 10 255 0 255 0]"), true, {{0, 255, 0, 0, 255}, {10, 0, 255, 0, 255}}},
        {"a bad element in a group counts as 0", Val("[0 255 \"x\" 0 0]"), true, {{0, 0, 0, 0, 255}}},
        {"a single colour that does not convert", Val("[255 \"x\" 0]"), false, {}},
        {"too short", Val("[1 2]"), false, {}},
        {"not a multiple of 5", Val("[1 2 3 4 5 6]"), false, {}},
        {"empty array", Val("[ ]"), false, {}},
        {"a number", Val("7"), false, {}},
        {"old text", Old("255,0,0"), false, {}},
        {"the empty value", dsDATA(), false, {}},
    });
}

// --- section getters ----------------------------------------------------------------------------

namespace {

// Several keys also serve as bad input, so their lengths matter: flat is too short for a
// three-float vector, rgb has an odd length for pairs, and num is no array.
const char* const kFixture = "pos = [1 2 3]\n"
                             "flat = [4 5]\n"
                             "cell = [1.5 -2 3]\n"
                             "rot = [0 0 0 1]\n"
                             "rgb = [255 128 0]\n"
                             "argb = [128 255 0 0]\n"
                             "curve = [0 0 4 50 5 100]\n"
                             "fade = [0 255 255 0 0 10 255 0 255 0]\n"
                             "path = [0 1 2 3 1 4 5 6]\n"
                             "turn = [0 1 0 0 1]\n"
                             "num = 7\n"
                             "sub { pos = [7 8 9] }\n";

}   // namespace

TEST(psVectors, RecordGettersReadByPathAndKeepDefaults)
{
    const psSECTION s = ParseValues(kFixture);

    m3dV v = {-1, -1, -1};
    // The top level has a pos of its own holding 1 2 3, so 7 8 9 proves that the path was followed
    // into sub.
    EXPECT_TRUE(s.GetVector("sub.pos", v));
    EXPECT_TRUE(v.x == 7 && v.y == 8 && v.z == 9);
    EXPECT_FALSE(s.GetVector("flat", v));   // two numbers are no 3-float vector
    EXPECT_TRUE(v.x == 7 && v.y == 8 && v.z == 9);

    const m3dV def = {-1, -2, -3};
    // The default comes back whole, never mixed with the 4 and 5 that could be read from flat.
    const m3dV flat = s.GetVectorDef("flat", def);
    EXPECT_TRUE(flat.x == -1 && flat.y == -2 && flat.z == -3);
    const m3dV pos = s.GetVectorDef("pos", def);
    EXPECT_TRUE(pos.x == 1 && pos.y == 2 && pos.z == 3);

    const m3dV2 v2 = s.GetVector2Def("flat", {0, 0});
    EXPECT_TRUE(v2.u == 4 && v2.v == 5);
    const m3dV2 v2def = s.GetVector2Def("missing_vector_key", {6, 7});
    EXPECT_TRUE(v2def.u == 6 && v2def.v == 7);
    m3dV2 v2out = {0, 0};
    // Two floats are taken from the front of a longer array, so the 3 in pos is ignored.
    EXPECT_TRUE(s.GetVector2("pos", v2out));
    EXPECT_TRUE(v2out.u == 1 && v2out.v == 2);

    // 1.5 is cut to 1 on the way to an int.
    const m3dVI vi = s.GetIntVectorDef("cell", {0, 0, 0});
    EXPECT_TRUE(vi.x == 1 && vi.y == -2 && vi.z == 3);
    m3dVI viout = {5, 5, 5};
    EXPECT_FALSE(s.GetIntVector("num", viout));
    EXPECT_TRUE(viout.x == 5 && viout.y == 5 && viout.z == 5);

    m3dQUAT q = {0, 0, 0, 0};
    // The 1 is written last, which is where w stands, so this is the identity.
    EXPECT_TRUE(s.GetQuat("rot", q));
    EXPECT_TRUE(q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0);

    m3dCOLOR c = {0, 0, 0, 0};
    EXPECT_TRUE(s.GetColor("rgb", c));
    EXPECT_TRUE(c.r == 255 && c.g == 128 && c.b == 0 && c.a == 255);

    // A four-component value: the first written component is stored last.
    const m3dCOLOR zero = {0, 0, 0, 0};
    const m3dCOLOR argb = s.GetVector4Def("argb", zero);
    EXPECT_TRUE(argb.r == 255 && argb.g == 0 && argb.b == 0 && argb.a == 128);
    const m3dCOLOR missing = s.GetVector4Def("missing_vector_key", {1, 2, 3, 4});
    EXPECT_TRUE(missing.r == 1 && missing.g == 2 && missing.b == 3 && missing.a == 4);
    // The writers' four-component value reads back the components it was
    // given: its array lists the fourth first.
    psSECTION out;
    ASSERT_TRUE(out.SetValue("written", dsDataFromVector4(0.25f, 0.5f, 0.75f, 1.0f)));
    const m3dCOLOR written = out.GetVector4Def("written", zero);
    EXPECT_TRUE(written.r == 0.25f && written.g == 0.5f && written.b == 0.75f && written.a == 1.0f);
    psARRAY elements;
    ASSERT_TRUE(out.ReadArray("written", elements));
    EXPECT_EQ(elements.Count(), 4);
    // The stored array is [1 0.25 0.5 0.75]: the fourth argument comes first, the order in which a
    // colour is read.
    EXPECT_EQ(elements.GetFloat(0, 0.0f), 1.0f);

    // A null section gives every default.
    const m3dV fromNull = psSECTION().GetVectorDef("pos", def);
    EXPECT_TRUE(fromNull.x == -1 && fromNull.y == -2 && fromNull.z == -3);
}

TEST(psVectors, RecordGettersReadOldFormatSections)
{
    // The bracketed header opens a section in the old format, whose values stay raw text. They go
    // through the comma-separated reader, so the spaces in bad make it fail.
    const psSECTION s = ParseValues("[old]\r\npos=1.5,2,3\r\ntint=128,255,0,0\r\nbad=1.5 2 3\r\n");
    const m3dV pos = s.GetVectorDef("old.pos", {0, 0, 0});
    EXPECT_TRUE(pos.x == 1.5f && pos.y == 2 && pos.z == 3);
    const m3dCOLOR tint = s.GetVector4Def("old.tint", {0, 0, 0, 0});
    EXPECT_TRUE(tint.r == 255 && tint.g == 0 && tint.b == 0 && tint.a == 128);
    m3dV bad = {9, 9, 9};
    EXPECT_FALSE(s.GetVector("old.bad", bad));
    EXPECT_EQ(bad.x, 9.0f);
}

TEST(psVectors, CurvesTheCallerOwns)
{
    const psSECTION s = ParseValues(kFixture);

    m3dSPL_LINEAR1D line;
    EXPECT_TRUE(s.ReadSpline("curve", line));
    // The extra parentheses keep the preprocessor from splitting the braces into several macro
    // arguments at their commas.
    EXPECT_EQ(Keys(line), (std::vector<FIELDS>{{0, 0}, {4, 50}, {5, 100}}));
    // A missing key reads as the empty value: one key (0, 0).
    EXPECT_TRUE(s.ReadSpline("missing_curve_key", line));
    // The curve still had three keys from the read above, so a successful read replaces them all.
    EXPECT_EQ(Keys(line), (std::vector<FIELDS>{{0, 0}}));

    m3dSPL_COLOR colour;
    Mark(colour);
    // A colour curve has no fallback, so here a missing key fails.
    EXPECT_FALSE(s.ReadColorSpline("missing_curve_key", colour));
    EXPECT_EQ(colour.GetKeyCount(), 2);
    // The marked curve and fade both have two keys, so the count alone would not tell them apart;
    // the time 99 does.
    EXPECT_EQ(colour.GetKeyTime(1), 99.0f);
    EXPECT_TRUE(s.ReadColorSpline("fade", colour));
    EXPECT_EQ(colour.GetKeyCount(), 2);

    // The caller owns the returned curve and must delete it. A failed conversion returns null,
    // which leaves nothing to free.
    m3dSPL_LINEAR1D* made = s.NewSpline("curve");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKeyCount(), 3);
    delete made;
    EXPECT_EQ(s.NewSpline("rgb"), nullptr);   // odd length

    m3dSPL_COLOR* fade = s.NewColorSpline("fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(Keys(*fade), (std::vector<FIELDS>{{0, 255, 0, 0, 255}, {10, 0, 255, 0, 255}}));
    delete fade;
    EXPECT_EQ(s.NewColorSpline("num"), nullptr);
}

TEST(psVectors, SharedCurveReplacesTheHeldCurveOnlyOnSuccess)
{
    const psSECTION s = ParseValues(kFixture);

    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> holder;
    // This differs from ReadSpline, which accepts the same missing key and gives one key (0, 0).
    EXPECT_FALSE(s.GetSpline("missing_curve_key", holder));   // missing: fails before making a curve
    EXPECT_FALSE(holder);

    ASSERT_TRUE(s.GetSpline("curve", holder));
    ASSERT_TRUE(holder);
    // The holder must be the only owner; a reference left over from making the curve would show as
    // 2 and leak it.
    EXPECT_EQ(holder.Get()->GetRefCount(), 1);
    EXPECT_EQ(holder->GetKeyCount(), 3);

    // A second holder shares the first curve; a new read releases the
    // holder's reference on it and holds a fresh curve of its own.
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> first = holder;
    EXPECT_EQ(first.Get()->GetRefCount(), 2);
    // The pointer is replaced and the old curve is not rewritten, otherwise first would change
    // under its owner. The number 7 gives the single key (0, 7).
    ASSERT_TRUE(s.GetSpline("num", holder));
    EXPECT_NE(holder.Get(), first.Get());
    EXPECT_EQ(first.Get()->GetRefCount(), 1);
    EXPECT_EQ(holder.Get()->GetRefCount(), 1);
    EXPECT_EQ(Keys(*holder), (std::vector<FIELDS>{{0, 7}}));

    // Failures leave the holder and its curve alone (the discarded new
    // curve is freed; the leak checker would report it otherwise).
    auto* held = holder.Get();
    EXPECT_FALSE(s.GetSpline("rgb", holder));   // odd length
    EXPECT_FALSE(s.GetSpline("missing_curve_key", holder));
    ASSERT_EQ(holder.Get(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(Keys(*holder), (std::vector<FIELDS>{{0, 7}}));

    dsREF_COUNT_PTR<m3dSPL_COLOR> colour;
    EXPECT_FALSE(s.GetColorSpline("num", colour));
    EXPECT_FALSE(colour);
    ASSERT_TRUE(s.GetColorSpline("fade", colour));
    EXPECT_EQ(colour->GetKeyCount(), 2);

    dsREF_COUNT_PTR<m3dSPL_LINEAR3D> path;
    ASSERT_TRUE(s.GetSpline3("path", path));
    EXPECT_EQ(Keys(*path), (std::vector<FIELDS>{{0, 1, 2, 3}, {1, 4, 5, 6}}));
    // Two numbers are no group of four, so the two keys read from path must remain.
    EXPECT_FALSE(s.GetSpline3("flat", path));
    EXPECT_EQ(path->GetKeyCount(), 2);

    dsREF_COUNT_PTR<m3dSPL_QUAT> turn;
    ASSERT_TRUE(s.GetQuatSpline("turn", turn));
    EXPECT_EQ(Keys(*turn), (std::vector<FIELDS>{{0, 1, 1, 0, 0}}));
    // The converter alone would turn the empty value into an identity key, but the shared getter
    // refuses a missing key, so the held curve stays.
    EXPECT_FALSE(s.GetQuatSpline("missing_curve_key", turn));
    EXPECT_EQ(turn->GetKeyCount(), 1);
}
