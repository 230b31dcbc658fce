/*
 * Tests a method table that binds C++ functions to names and calls them with dsDATA arguments and
 * an optional dsDATA result. The fixture builds a new table and target for every test, and its
 * Call helper sends a name and arguments through the table to that target. The target records what
 * arrived, so the tests can check argument conversion, result types, reference counts and calls
 * that must not happen. Sentinel values in the target and the result tell an untouched value from
 * a converted one.
 */
#include "engine/ds/ds_native.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

using ds_data_call::METHOD_TABLE;

// A bound class whose methods record what they received.
class TARGET {
public:
    int calls = 0;
    // No conversion tested here yields -1, so it shows that TakeInt never ran.
    int lastInt = -1;
    bool flag = true;
    int seenCount = 0;   // the text argument's buffer count inside the call
    dsSTRID lastId;
    sslOBJ_REF lastObject;
    dsSTRING text = "abcabc";

    int Length() const { return text.Length(); }
    int Find(const dsSTRING& what, int start, int ignoreCase) const
    {
        // The method stays const so that the table can report it as const. Casting the const away
        // to record the call is legal because the fixture's target is not a const object.
        ++const_cast<TARGET*>(this)->calls;
        const_cast<TARGET*>(this)->seenCount = what.GetRefCount();
        return text.FindSubstring(what.CStr(), start, ignoreCase != 0);
    }
    int Pair(int a, int b)
    {
        ++calls;
        return a * 100 + b;
    }
    void TakeInt(int v)
    {
        ++calls;
        lastInt = v;
    }
    void Touch() { ++calls; }
    void SetId(dsSTRID id)
    {
        ++calls;
        lastId = id;
    }
    void SetFlag(const bool& b) { flag = b; }
    const bool& GetFlag() const { return flag; }
    float Half(float f) const { return f / 2.0f; }
    // Setting the top bit gives a result no signed 32-bit int can hold as a positive number, so
    // the unsigned type has to survive.
    uint32_t Mask(uint32_t bits) const { return bits | 0x80000000u; }
    dsSTRING Upper(dsSTRING s) const
    {
        // The string is edited in place, which is why it is taken by value.
        s.MakeLower();
        return s + "!";
    }
    dsSTRID Id(int n) const { return n ? dsSTRID("some_id") : dsSTRID(); }
    dsDATA Echo(const dsDATA& v) const { return v; }
    // The non-const reference lets the test see whether the caller's array element or a copy was
    // passed.
    void Fill(dsDATA& v, int n) { v.AssignInt(n); }
    bool TakeObject(sslOBJ_REF o)
    {
        // This copy keeps a reference to the object until the next TakeObject call replaces it,
        // which the reference counts in the object test include.
        lastObject = o;
        return !o.IsNull();
    }
    sslOBJ_REF Object() const { return lastObject; }

    static int Twice(int v) { return v * 2; }
};

class DsNativeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last diagnostic is kept outside the fixture, so a message from an earlier test has
        // to be cleared.
        ds_data_call::ClearLastDiagnostic();
        // The table ends up with 17 entries, a number the MethodTable test expects, so a new
        // binding here must change it there too.
        ASSERT_TRUE(methods.Bind("Length", &TARGET::Length));
        ASSERT_TRUE(methods.Bind("Find", &TARGET::Find));
        ASSERT_TRUE(methods.Bind("Pair", &TARGET::Pair));
        ASSERT_TRUE(methods.Bind("TakeInt", &TARGET::TakeInt));
        ASSERT_TRUE(methods.Bind("Touch", &TARGET::Touch));
        ASSERT_TRUE(methods.Bind("SetId", &TARGET::SetId));
        ASSERT_TRUE(methods.Bind("SetFlag", &TARGET::SetFlag));
        ASSERT_TRUE(methods.Bind("GetFlag", &TARGET::GetFlag));
        ASSERT_TRUE(methods.Bind("Half", &TARGET::Half));
        ASSERT_TRUE(methods.Bind("Mask", &TARGET::Mask));
        ASSERT_TRUE(methods.Bind("Upper", &TARGET::Upper));
        ASSERT_TRUE(methods.Bind("Id", &TARGET::Id));
        ASSERT_TRUE(methods.Bind("Echo", &TARGET::Echo));
        ASSERT_TRUE(methods.Bind("Fill", &TARGET::Fill));
        ASSERT_TRUE(methods.Bind("TakeObject", &TARGET::TakeObject));
        ASSERT_TRUE(methods.Bind("Object", &TARGET::Object));
        ASSERT_TRUE(methods.Bind("Twice", &TARGET::Twice));
    }

    // The return value tells whether the name was found, not whether the method ran: a call with
    // too few arguments still returns true.
    bool Call(const char* name, dsDATA* args, int count, dsDATA* result)
    {
        return methods.Call(dsSTRID(name), &target, args, count, result);
    }

    METHOD_TABLE<TARGET> methods;
    TARGET target;
};

TEST_F(DsNativeTest, TooFewArgumentsCallNothing)
{
    struct CASE {
        const char* method;
        int given;
        const char* diagnostic;
    };
    const CASE cases[] = {
        {"Find", 2, "Not enough arguments, 3 expected"},
        {"Find", 0, "Not enough arguments, 3 expected"},
        {"Pair", 1, "Not enough arguments, 2 expected"},
        {"TakeInt", 0, "Not enough arguments, 1 expected"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.method);
        ds_data_call::ClearLastDiagnostic();
        // Two elements are enough because no case gives more than two. The count passed to Call,
        // not the array size, decides what the method may read.
        dsDATA args[2] = {dsDATA::FromString("BC"), dsDATA(2)};
        // 99 must survive, since a refused call may not write its result.
        dsDATA result(99);
        ASSERT_TRUE(Call(c.method, args, c.given, &result));
        EXPECT_EQ(target.calls, 0);
        EXPECT_EQ(result.GetType(), &dsGetIntType());
        EXPECT_EQ(result.AsInt(), 99);
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), c.diagnostic);
    }
    // A null argument array counts as no arguments.
    dsDATA result(99);
    // A count of 2 would satisfy Pair, so it is the null array alone that has to stop this call.
    ASSERT_TRUE(Call("Pair", nullptr, 2, &result));
    EXPECT_EQ(target.calls, 0);
    EXPECT_EQ(result.AsInt(), 99);
}

TEST_F(DsNativeTest, ArgumentsAreReadInModeTwo)
{
    struct CASE {
        dsDATA argument;
        int expected;
    };
    // Text that is not a number and an empty value both read as 0, and leading blanks are skipped.
    const CASE cases[] = {
        {dsDATA::FromString("7"), 7},
        {dsDATA::FromString("seven"), 0},
        {dsDATA::FromString(" -12"), -12},
        {dsDATA(31), 31},
        {dsDATA(), 0},
    };
    for (const CASE& c : cases) {
        dsDATA arg = c.argument;
        target.lastInt = -1;
        ASSERT_TRUE(Call("TakeInt", &arg, 1, nullptr));
        EXPECT_EQ(target.lastInt, c.expected);
    }
    // The argument itself is not converted.
    dsDATA arg = dsDATA::FromString("7");
    Call("TakeInt", &arg, 1, nullptr);
    EXPECT_EQ(arg.GetType(), &dsGetStringType());

    // Extra arguments are ignored.
    dsDATA extra[3] = {dsDATA(1), dsDATA(2), dsDATA(3)};
    dsDATA result;
    ASSERT_TRUE(Call("Length", extra, 3, &result));
    EXPECT_EQ(result.AsInt(), 6);
    // Pair uses the first two values, 1 * 100 + 2 = 102, and the 3 is dropped.
    ASSERT_TRUE(Call("Pair", extra, 3, &result));
    EXPECT_EQ(result.AsInt(), 102);

    // Strings arrive as shared references, released after the call.
    dsSTRING pattern("BC");
    // The tests compare against this count instead of a fixed number, so they do not depend on how
    // many references a new string starts with.
    const int before = pattern.GetRefCount();
    // The arguments convert to "BC", 2 and 1. In "abcabc" the pattern matches at 1 and 4 when case
    // is ignored, and starting at 2 leaves 4.
    dsDATA findArgs[3] = {dsDATA(pattern), dsDATA::FromString("2"), dsDATA(true)};
    EXPECT_EQ(pattern.GetRefCount(), before + 1);
    ASSERT_TRUE(Call("Find", findArgs, 3, &result));
    EXPECT_EQ(result.AsInt(), 4);
    // A count above before + 1 inside the call means the method saw the same buffer with a further
    // reference, not a copy of the text.
    EXPECT_GT(target.seenCount, before + 1);
    EXPECT_EQ(pattern.GetRefCount(), before + 1);
    // With case respected, "BC" does not occur in "abcabc", hence -1.
    findArgs[2] = dsDATA(0);
    ASSERT_TRUE(Call("Find", findArgs, 3, &result));
    EXPECT_EQ(result.AsInt(), -1);

    // A number read as a string.
    dsDATA number(42);
    ASSERT_TRUE(Call("Upper", &number, 1, &result));
    EXPECT_STREQ(result.AsString().CStr(), "42!");
}

TEST_F(DsNativeTest, StringIdArguments)
{
    dsDATA id;
    id.AssignStrId(dsSTRID("Speed"));
    struct CASE {
        const char* what;
        dsDATA argument;
        dsSTRID expected;
    };
    const CASE cases[] = {
        {"string id", id, dsSTRID("Speed")},
        {"string", dsDATA::FromString("Speed"), dsSTRID("Speed")},
        {"empty string", dsDATA::FromString(""), dsSTRID()},
        {"int (no conversion)", dsDATA(7), dsSTRID()},
        {"empty value", dsDATA(), dsSTRID()},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        dsDATA arg = c.argument;
        // Three cases expect the null id, so the target first holds another id. Otherwise a call
        // that did nothing would pass.
        target.lastId = dsSTRID("stale");
        ASSERT_TRUE(Call("SetId", &arg, 1, nullptr));
        EXPECT_EQ(target.lastId, c.expected);
    }
    // An id read from a string leaves the argument a string.
    dsDATA text = dsDATA::FromString("Speed");
    ASSERT_TRUE(Call("SetId", &text, 1, nullptr));
    EXPECT_EQ(text.GetType(), &dsGetStringType());
}

TEST_F(DsNativeTest, ResultsTakeTheReturnType)
{
    // Starting from a string shows that a call replaces the type of the result as well as its
    // value.
    dsDATA result = dsDATA::FromString("old");

    dsDATA arg(5);
    ASSERT_TRUE(Call("Half", &arg, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetFloatType());
    EXPECT_FLOAT_EQ(result.AsFloat(), 2.5f);

    dsDATA bits(3);
    ASSERT_TRUE(Call("Mask", &bits, 1, &result));
    // ASSERT is needed here because the next line reads the raw data as uint32_t, which is valid
    // only for this type.
    ASSERT_EQ(result.GetType(), &dsGetDwordType());
    EXPECT_EQ(*static_cast<const uint32_t*>(result.GetConstData()), 0x80000003u);

    dsDATA no(false);
    // The flag starts as true, so reading false back proves that the argument reached the method.
    ASSERT_TRUE(Call("SetFlag", &no, 1, &result));
    ASSERT_TRUE(Call("GetFlag", nullptr, 0, &result));
    EXPECT_EQ(result.GetType(), &dsGetBoolType());
    EXPECT_FALSE(result.AsBool());

    // String ids are stored as string-id values, the null id included.
    for (int n : {1, 0}) {
        dsDATA which(n);
        ASSERT_TRUE(Call("Id", &which, 1, &result));
        ASSERT_EQ(result.GetType(), &dsGetStrIdType());
        EXPECT_EQ(result.AsStrId(), n ? dsSTRID("some_id") : dsSTRID());
    }

    // 1.25 has an exact binary form, so the comparison below can demand equality.
    dsDATA echoed = dsDATA::FromFloat(1.25f);
    ASSERT_TRUE(Call("Echo", &echoed, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetFloatType());
    EXPECT_EQ(result.Compare(echoed), 0);

    // A void method leaves the result as it was.
    result.AssignInt(17);
    ASSERT_TRUE(Call("Touch", nullptr, 0, &result));
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(result.AsInt(), 17);

    // dsDATA& parameters receive the array element itself.
    dsDATA fillArgs[2] = {dsDATA::FromString("x"), dsDATA(8)};
    ASSERT_TRUE(Call("Fill", fillArgs, 2, nullptr));
    EXPECT_EQ(fillArgs[0].GetType(), &dsGetIntType());
    EXPECT_EQ(fillArgs[0].AsInt(), 8);

    // Member functions need an object; static ones are called without it.
    result.AssignInt(17);
    // Both elements are ints by now, so the arguments are sufficient and only the null object
    // prevents the call. The name was found, so the return is still true and the 17 stays.
    ASSERT_TRUE(methods.Call(dsSTRID("Pair"), nullptr, fillArgs, 2, &result));
    EXPECT_EQ(result.AsInt(), 17);
    // Static functions are called without the object.
    ASSERT_TRUE(methods.Call(dsSTRID("Twice"), nullptr, &arg, 1, &result));
    EXPECT_EQ(result.AsInt(), 10);
}

TEST_F(DsNativeTest, ObjectReferenceArguments)
{
    sslSystem system;
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF object = system.CreateObject(cls, "obj", nullptr);
    // Later counts are measured from here, after the system and the local variable have taken
    // their own references.
    const int32_t held = object.GetRefCount();

    dsDATA arg = object.ToData();
    dsDATA result;
    ASSERT_TRUE(Call("TakeObject", &arg, 1, &result));
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(target.lastObject, object);
    // The call's own reference is gone; the value and the target keep theirs.
    EXPECT_EQ(object.GetRefCount(), held + 2);

    // The result now holds a reference of its own until something overwrites it.
    ASSERT_TRUE(Call("Object", nullptr, 0, &result));
    EXPECT_EQ(result.GetType(), &dsGetSslObjectType());
    EXPECT_EQ(dsDataToSslRef(result), object);

    dsDATA notAnObject(3);
    // An int arrives as a null reference. Storing it releases the target's hold, and the bool
    // written to the result releases the one from the previous call, so only arg still holds the
    // object.
    ASSERT_TRUE(Call("TakeObject", &notAnObject, 1, &result));
    EXPECT_FALSE(result.AsBool());
    EXPECT_TRUE(target.lastObject.IsNull());
    result.Clear();
    arg.Clear();
    EXPECT_EQ(object.GetRefCount(), held);
    system.Term();
}

TEST_F(DsNativeTest, MethodTable)
{
    EXPECT_TRUE(methods.Has(dsSTRID("Find")));
    EXPECT_FALSE(methods.Has(dsSTRID("find")));
    // A name already in use is refused, and so are an empty name and a null method. None of the
    // three may change the count.
    EXPECT_FALSE(methods.Bind("Find", &TARGET::Pair));
    EXPECT_FALSE(methods.Bind("", &TARGET::Pair));
    EXPECT_FALSE(methods.Add(dsSTRID("Null"), nullptr));
    EXPECT_EQ(methods.Count(), 17);
    dsDATA result(1);
    // An unknown name returns false, unlike a known method that was not run, and the result keeps
    // its 1.
    EXPECT_FALSE(Call("Missing", nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 1);

    EXPECT_TRUE(methods.Find(dsSTRID("Length"))->IsConst());
    EXPECT_TRUE(methods.Find(dsSTRID("Find"))->IsConst());
    EXPECT_FALSE(methods.Find(dsSTRID("Pair"))->IsConst());
    // A static function has no object to be const about, so it reports false.
    EXPECT_FALSE(methods.Find(dsSTRID("Twice"))->IsConst());
}

}   // namespace
