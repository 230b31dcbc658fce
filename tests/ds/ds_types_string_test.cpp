/*
 * Exercises the string, wide-string and string-id types through the generic value class and
 * through direct calls on their type objects. The first part covers conversions, operators and
 * comparison of strings; the second compares the three types in identity, sharing and id handling.
 * The last part calls string methods by name through a helper that builds the argument array and
 * pre-fills the result, so that a refused call can be told from one that wrote something.
 * Conversion results depend on the mode passed in, so the same text may be accepted in one mode
 * and refused in another.
 */
#include "engine/ds/ds_types_string.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <latch>
#include <thread>
#include <vector>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "tests/support/typed_data.h"

namespace {

using tvxtest::Str;

TEST(dsStringType, Identity)
{
    const dsDATA_TYPE& t = dsGetStringType();
    EXPECT_EQ(t.GetTypeId(), 11);
    EXPECT_STREQ(t.GetTypeName(), "string");
    EXPECT_EQ(t.GetTypeIndex(), 11);
    dsSTRING out;
    dsDATA v = Str("hello");
    t.ToText(out, v.Word());
    EXPECT_STREQ(out.CStr(), "hello");
}

TEST(dsStringType, TextToInt)
{
    struct ROW {
        const char* text;
        bool ok;
        int value;
    };
    // The prefix picks the base: "0x1F" is 16 + 15 = 31, and a leading zero means octal, so "012"
    // is 8 + 2 = 10 and "08" stops at the 8 and gives 0. Parsing ends at the first unusable
    // character, but at least one digit is needed. Values out of range are clamped to the int
    // limits.
    const ROW rows[] = {
        {"0x1F", true, 31},
        {" 0x1F", true, 31},
        {"012", true, 10},
        {"08", true, 0},
        {"-12abc", true, -12},
        {"abc", false, 0},
        {"", false, 0},
        {"99999999999", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
    };
    for (const ROW& row : rows) {
        dsDATA v = Str(row.text);
        EXPECT_EQ(v.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT), row.ok) << row.text;
        if (row.ok)
            EXPECT_EQ(v.AsInt(), row.value) << row.text;
        else
            EXPECT_EQ(v.GetType(), &dsGetStringType()) << row.text;
    }
}

TEST(dsStringType, TextToBool)
{
    struct ROW {
        const char* text;
        int mode;
        bool ok;
        bool value;
    };
    // The whole text must match, in either case: " 1" fails on its leading space, although the int
    // conversion skips one. Assign mode refuses even "true". Refused rows expect false because
    // that is what the out variable starts with.
    const ROW rows[] = {
        {"TRUE", dsCONV_EXPLICIT, true, true}, {"true", dsCONV_EXPRESSION, true, true},
        {"1", dsCONV_EXPLICIT, true, true},    {"False", dsCONV_EXPLICIT, true, false},
        {"0", dsCONV_EXPLICIT, true, false},   {"yes", dsCONV_EXPLICIT, false, false},
        {" 1", dsCONV_EXPLICIT, false, false}, {"true", dsCONV_ASSIGN, false, false},
    };
    for (const ROW& row : rows) {
        bool out = false;
        EXPECT_EQ(Str(row.text).GetBool(out, row.mode), row.ok) << row.text << " mode " << row.mode;
        EXPECT_EQ(out, row.value) << row.text;
    }
}

// In explicit mode text without a number still converts and yields 0, unlike the int conversion,
// which refuses "abc". Trailing characters are dropped, so "1.25xyz" reads as 1.25.
TEST(dsStringType, TextToFloatNeverFails)
{
    EXPECT_EQ(Str("1.25xyz").AsFloat(), 1.25f);
    dsDATA v = Str("none");
    EXPECT_TRUE(v.ConvertTo(&dsGetFloatType(), dsCONV_EXPLICIT));
    EXPECT_EQ(v.AsFloat(), 0.0f);
    dsDATA w = Str("1");
    EXPECT_FALSE(w.ConvertTo(&dsGetFloatType(), dsCONV_EXPRESSION));   // text parses in mode 2 only
    EXPECT_EQ(w.GetType(), &dsGetStringType());
}

TEST(dsStringType, OperatorsAndCompare)
{
    dsDATA r;
    EXPECT_EQ(Str("ab").ApplyBinaryOp(dsOP_ADD, Str("cd"), r), 1);
    EXPECT_STREQ(r.AsString().CStr(), "abcd");
    EXPECT_EQ(Str("abc").ApplyBinaryOp(dsOP_LT, Str("abd"), r), 1);
    EXPECT_TRUE(r.AsBool());
    // As an unsigned byte E9 is 233, above 'a' at 97; compared as a signed char it would be -23
    // and sort below.
    EXPECT_EQ(Str("\xE9").ApplyBinaryOp(dsOP_GT, Str("a"), r), 1);   // unsigned bytes
    EXPECT_TRUE(r.AsBool());
    EXPECT_EQ(Str("abc").ApplyBinaryOp(dsOP_NE, Str("abc"), r), 1);
    EXPECT_FALSE(r.AsBool());
    // The result is a code, not a sign: 0 for equal, 1 for greater and 2 for less. Testing it with
    // < 0 would never find the smaller value.
    EXPECT_EQ(Str("b").Compare(Str("a")), 1);
    EXPECT_EQ(Str("a").Compare(Str("b")), 2);
    EXPECT_EQ(Str("a").Compare(Str("a")), 0);
    // Subtraction is not defined for strings and reports -1, where the supported operators above
    // return 1.
    EXPECT_EQ(Str("a").ApplyBinaryOp(dsOP_SUB, Str("a"), r), -1);

    dsDATA null;
    null.Reset(&dsGetNullType());
    EXPECT_STREQ(null.AsString().CStr(), "null");
    EXPECT_STREQ(dsDATA::FromBool(false).AsString().CStr(), "false");
}

}   // namespace

// --- the three text types ------------------------------------------------------------

namespace {

TEST(dsTextTypes, IdentityAndRegistration)
{
    struct ROW {
        const dsDATA_TYPE* type;
        int id;
        int index;
        const char* name;
        bool mtSafe;
    };
    // Type id and table index are separate numbers. 12 is the id of str_id but the index of
    // wstring, so passing an id to the index lookup would return the wrong type.
    const ROW rows[] = {
        {&dsGetStringType(), 11, 11, "string", false},
        {&dsGetWStringType(), 28, 12, "wstring", false},
        {&dsGetStrIdType(), 12, 14, "str_id", true},
    };
    for (const ROW& row : rows) {
        EXPECT_EQ(row.type->GetTypeId(), row.id) << row.name;
        EXPECT_EQ(row.type->GetTypeIndex(), row.index) << row.name;
        EXPECT_STREQ(row.type->GetTypeName(), row.name);
        EXPECT_EQ(dsGetTypeByIndex(row.index), row.type) << row.name;
        dsDATA v;
        v.Reset(row.type);
        EXPECT_EQ(v.IsMTSafe(), row.mtSafe) << row.name;
    }
}

TEST(dsTextTypes, DefaultsAndTextForms)
{
    dsDATA s;
    s.Reset(&dsGetStringType());
    // A default string points at the common empty block, so resetting a value to this type needs
    // no block of its own.
    EXPECT_TRUE(static_cast<const dsSTRING*>(s.GetConstData())->IsSharedEmpty());

    dsDATA w;
    w.Reset(&dsGetWStringType());
    EXPECT_TRUE(static_cast<const dsWSTRING*>(w.GetConstData())->IsSharedEmpty());

    dsDATA id;
    id.Reset(&dsGetStrIdType());
    EXPECT_EQ(*static_cast<const dsSTRID*>(id.GetConstData()), dsSTRID());

    // Pre-filled so that "undef" can only come from the ToText call.
    dsSTRING out("x");
    w.GetType()->ToText(out, w.Word());
    EXPECT_STREQ(out.CStr(), "undef");
    id.SetStrId(dsSTRID("name"));
    id.GetType()->ToText(out, id.Word());
    EXPECT_STREQ(out.CStr(), "undef");
}

// Wide-string values share their block and release it; they convert to
// nothing and have no analog.
TEST(dsTextTypes, WideStringValues)
{
    const char16_t text[] = u"wide";
    const dsWSTRING source(text);
    dsDATA w;
    w.AssignTyped(&dsGetWStringType(), &source);
    // One reference belongs to source and one to the value, so the text was shared and not
    // duplicated.
    EXPECT_EQ(source.GetRefCount(), 2);
    {
        dsDATA copy(w);
        EXPECT_EQ(source.GetRefCount(), 3);
        copy = w;   // the same block: no change
        EXPECT_EQ(source.GetRefCount(), 3);
        // Self-assignment must not lose the block: the count has to stay at 3 for source, w and
        // copy.
        w.GetType()->Assign(w.Word(), w.Word());
        EXPECT_EQ(source.GetRefCount(), 3);
    }
    EXPECT_EQ(source.GetRefCount(), 2);

    EXPECT_FALSE(w.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT));
    // Where no conversion exists, the As... readers fall back to an empty string or 0 instead of
    // reporting a failure.
    EXPECT_STREQ(w.AsString().CStr(), "");
    EXPECT_EQ(w.AsInt(), 0);
    EXPECT_EQ(w.GetType()->GetMTSafeAnalog(), nullptr);
    // With no analog to switch to, the call returns false and the value keeps its type.
    EXPECT_FALSE(w.MakeMTSafe());
    EXPECT_EQ(w.GetType(), &dsGetWStringType());

    w.Clear();
    EXPECT_EQ(source.GetRefCount(), 1);
}

TEST(dsTextTypes, StringIdValues)
{
    const dsSTRID a("alpha");
    dsDATA v;
    EXPECT_TRUE(v.SetStrId(a));   // an empty value takes the string-id type
    EXPECT_EQ(v.GetType(), &dsGetStrIdType());
    EXPECT_TRUE(v.IsMTSafe());
    EXPECT_EQ(v.AsStrId(), a);
    EXPECT_EQ(v.ToStrId(), a);

    // Changing the copy must not reach the value it was copied from.
    dsDATA copy(v);
    EXPECT_TRUE(copy.SetStrId(dsSTRID("beta")));
    EXPECT_EQ(copy.AsStrId(), dsSTRID("beta"));
    EXPECT_EQ(v.AsStrId(), a);

    // The value already holds an id, so no mode, from 0 to 4, may refuse the read.
    for (int mode = 0; mode <= 4; ++mode) {
        dsSTRID out;
        EXPECT_TRUE(v.GetStrId(out, mode));
        EXPECT_EQ(out, a);
    }

    // Reads of other values: the out parameter stays, As... gives the null id.
    dsSTRID out("kept");
    EXPECT_FALSE(dsDATA().GetStrId(out, dsCONV_EXPLICIT));
    EXPECT_EQ(out, dsSTRID("kept"));
    EXPECT_EQ(dsDATA().AsStrId(), dsSTRID());
    dsDATA w;
    w.Reset(&dsGetWStringType());
    EXPECT_FALSE(w.GetStrId(out, dsCONV_EXPLICIT));
    EXPECT_EQ(w.AsStrId(), dsSTRID());
    EXPECT_FALSE(w.SetStrId(a));   // a wide string keeps its type and refuses
    EXPECT_EQ(w.GetType(), &dsGetWStringType());

    // Strings and ids convert both ways in every mode.
    dsDATA s = Str("gamma");
    // The target keeps its string type and takes the text of the id, in contrast to the empty
    // value above, which became an id.
    EXPECT_TRUE(s.SetStrId(a));
    EXPECT_EQ(s.GetType(), &dsGetStringType());
    EXPECT_STREQ(s.AsString().CStr(), "alpha");
    EXPECT_EQ(Str("delta").AsStrId(), dsSTRID("delta"));
    EXPECT_TRUE(Str("delta").GetStrId(out, dsCONV_ASSIGN));
    EXPECT_EQ(out, dsSTRID("delta"));
    EXPECT_STREQ(v.AsString().CStr(), "alpha");
}

// --- string methods ----------------------------------------------------------------

dsSTRID Name(const char* text) { return dsSTRID(text); }

// Calls a method on a string value; the result starts as a float marker so
// that an untouched result shows.
struct CALL {
    bool called;
    dsDATA result;
};

// The argument array has six slots and the copy loop does not check the count, so callers must
// pass at most six. The flag tells whether the type knows the method, not whether the method did
// its work; for that, look at the result.
CALL Call(const char* self, const char* method, std::initializer_list<dsDATA> args)
{
    dsDATA value = Str(self);
    dsDATA argv[6];
    int count = 0;
    for (const dsDATA& a : args)
        argv[count++] = a;
    // The methods called here produce an int or a string, so a result that is still a float was
    // not written.
    CALL call{false, dsDATA::FromFloat(-99.0f)};
    call.called = value.GetType()->CallFunction(Name(method), value.Word(), argv, count, &call.result);
    return call;
}

TEST(dsStringMethods, HasFunction)
{
    const dsDATA_TYPE& s = dsGetStringType();
    EXPECT_TRUE(s.HasFunction(Name("Length")));
    EXPECT_TRUE(s.HasFunction(Name("Find")));
    EXPECT_TRUE(s.HasFunction(Name("ref_New")));
    // Method names are case-sensitive.
    EXPECT_FALSE(s.HasFunction(Name("length")));
    EXPECT_FALSE(s.HasFunction(dsSTRID()));
    EXPECT_FALSE(dsGetWStringType().HasFunction(Name("Length")));
    EXPECT_FALSE(dsGetStrIdType().HasFunction(Name("Length")));
}

TEST(dsStringMethods, Find)
{
    struct ROW {
        const char* self;
        dsDATA text;
        dsDATA start;
        dsDATA ignoreCase;
        int expected;
    };
    // Results count from the beginning of the text, not from the start argument. For "BC" from 2
    // with case ignored, the match at 1 lies before the start, so the answer is 4. A start at or
    // past the length gives -1 even for an empty search text, which is why "" in "" is not found
    // at 0. The text "many" reads as start 0, so the first 'c', at 2, is found.
    const ROW rows[] = {
        {"abcabc", Str("BC"), dsMakeIntData(2), dsMakeIntData(1), 4},
        {"abcabc", Str("BC"), dsMakeIntData(2), dsMakeIntData(0), -1},
        {"abcabc", Str("bc"), dsMakeIntData(0), dsMakeIntData(0), 1},
        {"abcabc", Str("bc"), dsMakeIntData(6), dsMakeIntData(0), -1},    // start at the length
        {"abcabc", Str("bc"), dsMakeIntData(-1), dsMakeIntData(0), -1},   // negative start
        {"abcabc", Str("bc"), dsMakeIntData(99), dsMakeIntData(0), -1},
        {"abcabc", Str(""), dsMakeIntData(3), dsMakeIntData(0), 3},   // empty text at start
        {"abcabc", Str("abcabcx"), dsMakeIntData(0), dsMakeIntData(0), -1},
        {"", Str(""), dsMakeIntData(0), dsMakeIntData(0), -1},
        // Arguments are read in mode 2: text from numbers, numbers from text.
        {"a1b1", dsMakeIntData(1), dsMakeIntData(2), dsMakeIntData(0), 3},
        {"abcabc", Str("c"), Str("3"), dsDATA::FromBool(false), 5},
        {"abcabc", Str("c"), Str("many"), Str("0"), 2},
    };
    for (const ROW& row : rows) {
        // The order is fixed: search text, start, ignore-case flag.
        CALL call = Call(row.self, "Find", {row.text, row.start, row.ignoreCase});
        EXPECT_TRUE(call.called);
        EXPECT_EQ(call.result.GetType(), &dsGetIntType()) << row.self;
        EXPECT_EQ(call.result.AsInt(), row.expected) << row.self << " / " << row.text.AsString().CStr();
    }
}

TEST(dsStringMethods, LengthAndRefNew)
{
    CALL empty = Call("", "Length", {});
    EXPECT_TRUE(empty.called);
    EXPECT_EQ(empty.result.GetType(), &dsGetIntType());
    EXPECT_EQ(empty.result.AsInt(), 0);
    // Surplus arguments are ignored; "four" still has length 4.
    CALL extra = Call("four", "Length", {Str("ignored"), dsMakeIntData(1)});
    EXPECT_EQ(extra.result.AsInt(), 4);

    // The result is a new empty string, whatever the string it is called on or the argument holds.
    CALL made = Call("not empty", "ref_New", {dsMakeIntData(5)});
    EXPECT_TRUE(made.called);
    EXPECT_EQ(made.result.GetType(), &dsGetStringType());
    EXPECT_TRUE(static_cast<const dsSTRING*>(made.result.GetConstData())->IsEmpty());
}

TEST(dsStringMethods, RefusedCallsLeaveTheResult)
{
    // Too few arguments: the method is found (true) but does nothing.
    CALL shortCall = Call("abcabc", "Find", {Str("b"), dsMakeIntData(0)});
    EXPECT_TRUE(shortCall.called);
    EXPECT_EQ(shortCall.result.GetType(), &dsGetFloatType());
    EXPECT_EQ(shortCall.result.AsFloat(), -99.0f);

    // An unknown method: false, result untouched.
    CALL missing = Call("abc", "Reverse", {});
    EXPECT_FALSE(missing.called);
    EXPECT_EQ(missing.result.AsFloat(), -99.0f);

    // A null argument array counts as no arguments.
    dsDATA value = Str("abc");
    dsDATA result = dsMakeIntData(7);
    // The count says 3, but the null pointer must win, or the method would read arguments that do
    // not exist.
    EXPECT_TRUE(value.GetType()->CallFunction(Name("Find"), value.Word(), nullptr, 3, &result));
    EXPECT_EQ(result.AsInt(), 7);

    // Wide strings and ids have no methods at all.
    dsDATA w;
    w.Reset(&dsGetWStringType());
    // ref_New needs no arguments on a string, so the refusal here comes from the type and not from
    // a short argument list.
    EXPECT_FALSE(w.GetType()->CallFunction(Name("ref_New"), w.Word(), nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 7);
}

TEST(dsStringMethods, NoProperties)
{
    dsDATA value = Str("abc");
    // Serves as the target of the get and the source of the set. Still being 1 shows that the get
    // wrote nothing, and the unchanged "abc" shows that the set did not either.
    dsDATA out = dsMakeIntData(1);
    const dsDATA_TYPE& s = dsGetStringType();
    EXPECT_FALSE(s.HasProperty(Name("Length")));
    EXPECT_FALSE(s.GetProperty(Name("Length"), value.Word(), &out));
    EXPECT_FALSE(s.SetProperty(Name("Length"), value.Word(), &out));
    EXPECT_EQ(out.AsInt(), 1);
    EXPECT_STREQ(value.AsString().CStr(), "abc");
}

// The method table is built by the first use of the data system; calls from
// several threads at once, on their own strings, must see it complete.
TEST(dsStringMethods, ConcurrentCalls)
{
    constexpr int kThreads = 4;
    // Holds each thread until all four have arrived, so that their calls are likely to overlap.
    std::latch start(kThreads);
    // Each thread writes only its own slot and the slots are read after the joins, so no lock is
    // needed. A failed call leaves 0, which differs from the expected 4.
    int found[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; the latch and the
        // array are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            dsDATA value = Str("xxxxyz");
            // With case ignored, "Y" matches the 'y' that follows four 'x' characters, at index 4.
            dsDATA args[3] = {Str("Y"), dsMakeIntData(0), dsMakeIntData(1)};
            dsDATA result;
            if (value.GetType()->CallFunction(dsSTRID("Find"), value.Word(), args, 3, &result))
                found[t] = result.AsInt();
            dsSTRID_TABLE::Get().DetachThread();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(found[t], 4) << t;
}

}   // namespace
