/*
 * Exercises the value types of the ps layer mostly as script data sees them: a section, array,
 * boolean or raw old text is wrapped in a dsDATA and then read back through conversions,
 * comparisons, operators and calls by name. Compare answers with a code: 0 for equal, 1 when the
 * left side is greater, 2 when it is smaller, -1 when the two cannot be compared. Conversions take
 * a mode, and the same value may refuse one mode and accept another. The array tests rest on the
 * difference between a null handle, which has no body, and an empty array, which has one.
 */
#include <gtest/gtest.h>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_types.h"

TEST(psTypes, RegisteredAtTheirIndicesWithTheirIds)
{
    psRegisterTypes();
    // The second call must be harmless: the same type objects have to stay at the same indices.
    psRegisterTypes();
    struct CASE {
        const dsDATA_TYPE* type;
        int index, id;
        const char* name;
        bool mtSafe;
    } cases[] = {
        {&psGetSectionType(), dsTYPE_INDEX_PS_SECTION, dsTYPE_ID_PS_SECTION, "psSECTION", false},
        {&psGetArrayType(), dsTYPE_INDEX_PS_ARRAY, dsTYPE_ID_PS_ARRAY, "psARRAY", false},
        {&psGetBoolType(), dsTYPE_INDEX_PS_BOOL, dsTYPE_ID_PS_BOOL, "psBOOL", true},
        {&psGetOldType(), dsTYPE_INDEX_PS_OLD, dsTYPE_ID_PS_OLD, "psOLD", false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(dsGetTypeByIndex(c.index), c.type) << c.name;
        EXPECT_EQ(c.type->GetTypeIndex(), c.index) << c.name;
        EXPECT_EQ(c.type->GetTypeId(), c.id) << c.name;
        EXPECT_STREQ(c.type->GetTypeName(), c.name);
        EXPECT_EQ(c.type->IsMTSafe(nullptr), c.mtSafe) << c.name;
        dsSTRING text;
        // A null word stands for no value, and each of the four types has to print it without
        // reading through it.
        c.type->ToText(text, nullptr);
        EXPECT_STREQ(text.CStr(), "undef");
    }
}

TEST(psARRAY, NullArrayReadsDefaults)
{
    // A default-constructed array has no body. Reads then hand back the caller's default, Clone
    // stays null, and wrapping it gives the empty value, not an array value around nothing.
    const psARRAY a;
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Count(), 0);
    EXPECT_TRUE(a.Get(0).IsEmpty());
    EXPECT_EQ(a.GetFloat(0, 7.0f), 7.0f);
    EXPECT_EQ(a.GetInt(-1, 3), 3);
    EXPECT_TRUE(a.GetSection(0).IsNull());
    EXPECT_TRUE(a.Clone().IsNull());
    EXPECT_TRUE(dsDataFromArray(a).IsEmpty());
}

TEST(psARRAY, HandlesShareTheBodyOnceItExists)
{
    psARRAY a;
    // There is no body to share yet, so this copy stays null when the first Append gives a its
    // body. The copy named after is taken later and sees each change made through a.
    psARRAY before = a;
    a.Append(dsMakeIntData(1));
    EXPECT_EQ(a.Count(), 1);
    EXPECT_TRUE(before.IsNull());
    psARRAY after = a;
    a.Append(dsMakeIntData(3));
    a.Insert(1, dsMakeIntData(2));
    // An index past the end appends: the array holds 1, 2, 3 here, so the 4 lands at index 3.
    a.Insert(99, dsMakeIntData(4));
    EXPECT_EQ(after.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after.GetInt(i, -1), i + 1);

    a.SetAt(0, dsDATA::FromString("x"));
    a.SetAt(10, dsMakeIntData(0));   // outside: nothing
    EXPECT_STREQ(a.GetString(0, dsSTRING()).CStr(), "x");
    EXPECT_STREQ(a.GetStrId(0, dsSTRID()).GetStr(), "x");
    // The count is cut to what is there: three elements follow index 0, so asking for 100 removes
    // three.
    a.Erase(1, 100);
    EXPECT_EQ(a.Count(), 1);
    a.Erase(5, 1);
    a.RemoveLast();
    EXPECT_EQ(a.Count(), 0);
    // Removing the last element keeps the body, so the array is empty but not null, and after
    // still shares it.
    EXPECT_FALSE(a.IsNull());

    const dsDATA values[2] = {dsMakeIntData(8), dsMakeIntData(9)};
    // Assign replaces the elements inside the shared body and not the body itself, which is why
    // after reads 8 and 9.
    a.Assign(values, 2);
    EXPECT_EQ(after.Count(), 2);
    EXPECT_EQ(after.GetInt(1, 0), 9);
}

TEST(psARRAY, CloneSharesSectionsHeld)
{
    psSECTION s;
    s.SetValue("k", dsMakeIntData(1));
    psARRAY a;
    a.Append(dsDataFromSection(s));
    // The clone gets its own element list, but the copy is shallow: the section inside is the same
    // one, so a change to it would show through both arrays.
    psARRAY c = a.Clone();
    EXPECT_FALSE(c.IsSame(a));
    EXPECT_TRUE(c.GetSection(0).IsSame(s));
    c.Append(dsMakeIntData(1));
    EXPECT_EQ(a.Count(), 1);
}

// Moving values in takes them over as they are: the sources are left empty,
// a string keeps its one reference and a section its handle count, and the
// old elements are released.
TEST(psARRAY, AssignMovedTakesTheValuesOver)
{
    psSECTION s;
    s.SetValue("k", dsMakeIntData(1));
    dsSTRING text("moved text");
    dsDATA values[3] = {dsMakeIntData(7), dsDATA::FromString(dsSTRING(text.CStr())), dsDataFromSection(s)};
    const dsSTRING held = values[1].AsString();
    // The count includes held itself. It must be the same after the move: a source that kept its
    // reference would raise it, and a copy of the characters would lower it.
    const int stringRefs = held.GetRefCount();
    psARRAY a;
    // The old element refers to the same section that is about to move in, so releasing the one
    // must not disturb the other.
    a.Append(dsDataFromSection(s));
    a.AssignMoved(values, 3);
    for (const dsDATA& v : values)
        EXPECT_TRUE(v.IsEmpty());
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a.GetInt(0, 0), 7);
    EXPECT_STREQ(a.GetString(1, "").CStr(), "moved text");
    EXPECT_EQ(held.GetRefCount(), stringRefs);
    EXPECT_TRUE(a.GetSection(2).IsSame(s));
    // A count of zero empties the array but leaves its body in place.
    a.AssignMoved(values, 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_FALSE(a.IsNull());
}

TEST(psARRAY, ComparesElementByElement)
{
    auto make = [](std::initializer_list<int> values) {
        psARRAY a;
        for (int v : values)
            a.Append(dsMakeIntData(v));
        return dsDataFromArray(a);
    };
    // The first differing element decides, and length counts only when one array is a prefix of
    // the other: {1, 2} is smaller than {1, 2, 0}, yet {1, 3} is greater than it because 3 beats 2
    // at index 1.
    EXPECT_EQ(make({1, 2}).Compare(make({1, 2, 0})), 2);
    EXPECT_EQ(make({1, 2}).Compare(make({1})), 1);
    EXPECT_EQ(make({1, 2}).Compare(make({1, 2})), 0);
    EXPECT_EQ(make({1, 3}).Compare(make({1, 2, 0})), 1);

    // An array that holds itself compares without running away: a pair
    // already being compared counts as equal.
    psARRAY self;
    self.Append(dsMakeIntData(1));
    // The body now holds a handle on itself and would keep itself alive, so the test has to remove
    // this element before it ends.
    self.Append(dsDataFromArray(self));
    const dsDATA v = dsDataFromArray(self);
    psARRAY other;
    other.Append(dsMakeIntData(1));
    other.Append(dsDataFromArray(self));
    EXPECT_EQ(v.Compare(dsDataFromArray(other)), 0);
    // The first elements now differ, 1 against 0, so the answer is 1 before the nested arrays
    // matter.
    other.SetAt(0, dsMakeIntData(0));
    EXPECT_EQ(v.Compare(dsDataFromArray(other)), 1);
    // Deep nesting without a cycle answers "not comparable" quickly.
    psARRAY deepA = self, deepB = self;
    // Each pass makes two fresh wrappers, so each level is a new pair and the rule for repeated
    // pairs cannot end the comparison early.
    for (int i = 0; i < 100; ++i) {
        psARRAY wrapA, wrapB;
        wrapA.Append(dsDataFromArray(deepA));
        wrapB.Append(dsDataFromArray(deepB));
        deepA = wrapA;
        deepB = wrapB;
    }
    EXPECT_EQ(dsDataFromArray(deepA).Compare(dsDataFromArray(deepB)), -1);
    self.RemoveLast();   // break the cycle
}

TEST(psARRAY, ScriptMethods)
{
    const dsDATA_TYPE& type = psGetArrayType();
    psARRAY a;
    a.Append(dsMakeIntData(10));
    a.Append(dsMakeIntData(20));
    dsDATA value = dsDataFromArray(a);
    dsDATA result = dsMakeIntData(-1);

    EXPECT_TRUE(type.HasFunction(dsSTRID("Count")));
    EXPECT_FALSE(type.HasProperty(dsSTRID("Count")));
    EXPECT_TRUE(type.CallFunction(dsSTRID("Count"), value.Word(), nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 2);
    // The index is passed as text: the call converts "1" to 1 and returns the second element.
    dsDATA index(dsSTRING("1"));
    EXPECT_TRUE(type.CallFunction(dsSTRID("Get"), value.Word(), &index, 1, &result));
    EXPECT_EQ(result.AsInt(), 20);

    // A call with too few arguments still returns true, because the name was found. The error
    // shows only in the diagnostic and in the untouched result, so both are reset first.
    result = dsMakeIntData(-1);
    ds_data_call::ClearLastDiagnostic();
    EXPECT_TRUE(type.CallFunction(dsSTRID("Get"), value.Word(), nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), -1);
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 1 expected");

    EXPECT_TRUE(type.CallFunction(dsSTRID("ref_New"), value.Word(), nullptr, 0, &result));
    EXPECT_EQ(result.GetType(), &type);
    EXPECT_FALSE(type.CallFunction(dsSTRID("Nope"), value.Word(), nullptr, 0, &result));
    EXPECT_FALSE(type.GetProperty(dsSTRID("Count"), value.Word(), &result));
}

TEST(psBOOL, WordsFollowTheStyle)
{
    struct CASE {
        psBOOL value;
        const char* text;
    } cases[] = {
        {psBOOL(true, PS_BOOL_STYLE_TRUE_FALSE), "TRUE"}, {psBOOL(false, PS_BOOL_STYLE_TRUE_FALSE), "FALSE"},
        {psBOOL(true, PS_BOOL_STYLE_YES_NO), "Yes"},      {psBOOL(false, PS_BOOL_STYLE_YES_NO), "No"},
        {psBOOL(true, PS_BOOL_STYLE_ON_OFF), "On"},       {psBOOL(false, PS_BOOL_STYLE_ON_OFF), "Off"},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(c.value.ToText(), c.text);
        dsSTRING text;
        // The style has to survive being wrapped in a dsDATA, or the text would come back as
        // another pair of words.
        EXPECT_TRUE(dsDataFromPsBool(c.value).GetString(text, dsCONV_ASSIGN));
        EXPECT_STREQ(text.CStr(), c.text);
    }
    EXPECT_TRUE(psBOOL(true) == true);
    EXPECT_TRUE(psBOOL(false) < true);
}

TEST(psBOOL, ConversionsAndOperators)
{
    const dsDATA t = dsDataFromPsBool(psBOOL(true, PS_BOOL_STYLE_YES_NO));
    const dsDATA f = dsDataFromPsBool(psBOOL(false));
    bool b = false;
    EXPECT_TRUE(t.GetBool(b, dsCONV_ASSIGN));
    EXPECT_TRUE(b);
    int i = -1;
    EXPECT_FALSE(t.GetInt(i, dsCONV_TYPED_READ));
    EXPECT_TRUE(t.GetInt(i, dsCONV_EXPLICIT));
    EXPECT_EQ(i, 1);
    dsDATA plain = dsDATA::FromBool(true);
    // A plain bool carries no word style and is refused even in explicit mode, while old text does
    // convert to psBOOL.
    EXPECT_FALSE(plain.ConvertTo(&psGetBoolType(), dsCONV_EXPLICIT));

    EXPECT_EQ(f.Compare(t), 2);
    EXPECT_EQ(t.Compare(t), 0);
    dsDATA r;
    // ApplyBinaryOp returns 1 when it produced a result and -1 for an operator the type does not
    // take, such as addition. The result is a plain bool, not a psBOOL.
    EXPECT_EQ(t.ApplyBinaryOp(dsOP_LOG_AND, f, r), 1);
    EXPECT_EQ(r.GetType(), &dsGetBoolType());
    EXPECT_FALSE(r.AsBool());
    EXPECT_EQ(t.ApplyBinaryOp(dsOP_GT, f, r), 1);
    EXPECT_TRUE(r.AsBool());
    EXPECT_EQ(t.ApplyBinaryOp(dsOP_ADD, f, r), -1);
}

TEST(psOLD, ConversionsOfTheRawText)
{
    // The quote at each end is dropped on its own, so unbalanced text works too, and a lone quote
    // gives the empty string.
    EXPECT_STREQ(psOldUnquote("\"abc\"").CStr(), "abc");
    EXPECT_STREQ(psOldUnquote("\"abc").CStr(), "abc");
    EXPECT_STREQ(psOldUnquote("abc\"").CStr(), "abc");
    EXPECT_STREQ(psOldUnquote("\"").CStr(), "");

    // An int is read from the leading number, so " -3x" gives -3, but "\"7\"" starts with a quote
    // and has none. Text starting with "yes" in any case is true, as is a number other than 0.
    struct CASE {
        const char* text;
        bool hasInt;
        int intValue;
        bool truth;
    } cases[] = {
        {"12", true, 12, true},     {"0", true, 0, false},          {"YESTERDAY", false, 0, true},
        {"no", false, 0, false},    {"Yes please", false, 0, true}, {" -3x", true, -3, true},
        {"\"7\"", false, 0, false},
    };
    for (const CASE& c : cases) {
        const dsDATA v = dsDataFromPsOld(c.text);
        // The 99 must still be there when the conversion fails.
        int i = 99;
        EXPECT_EQ(v.GetInt(i, dsCONV_ASSIGN), c.hasInt) << c.text;
        EXPECT_EQ(i, c.hasInt ? c.intValue : 99) << c.text;
        // Starting from the opposite answer catches a read that reports success without writing.
        bool b = !c.truth;
        EXPECT_TRUE(v.GetBool(b, dsCONV_TYPED_READ)) << c.text;
        EXPECT_EQ(b, c.truth) << c.text;
        dsDATA asPsBool = v;
        // The cast below is valid only once the value really holds a psBOOL, so a failed
        // conversion has to stop the test here.
        ASSERT_TRUE(asPsBool.ConvertTo(&psGetBoolType(), dsCONV_ASSIGN)) << c.text;
        EXPECT_EQ(static_cast<bool>(*static_cast<const psBOOL*>(asPsBool.GetConstData())), c.truth) << c.text;
    }
    float f = 0;
    EXPECT_TRUE(dsDataFromPsOld("2.5").GetFloat(f, dsCONV_TYPED_READ));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(dsDataFromPsOld("abc").GetFloat(f, dsCONV_TYPED_READ));
    dsSTRING s;
    EXPECT_TRUE(dsDataFromPsOld("\"abc\"").GetString(s, dsCONV_TYPED_READ));
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(dsDataFromPsOld("a").Compare(dsDataFromPsOld("b")), 2);
}

TEST(psBOOL, ReadFromYesWritesBackYes)
{
    // The reader keeps the word's style; a key read back as text gives it.
    psSECTION s;
    s.SetValue("flag", dsDataFromPsBool(psBOOL(true, PS_BOOL_STYLE_YES_NO)));
    EXPECT_STREQ(s.GetStringDef("flag", dsSTRING()).CStr(), "Yes");
    EXPECT_EQ(s.GetBoolDef("flag", 0), 1);
}
