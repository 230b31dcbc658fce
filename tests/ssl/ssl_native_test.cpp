/*
 * Checks how script classes call C++ callbacks: which arguments arrive, which calls are refused
 * and what result comes back. The fixture registers a few natives on a fresh class and creates one
 * object of it with an int as native owner; the tests then call through that object, either
 * directly from C++ or through small functions built from opcodes. The callbacks leave their
 * traces in globals and a hook collects the messages, so SetUp has to reset both before a test
 * runs. The last tests use the pool of argument arrays directly.
 */
#include "engine/ssl/ssl_native.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ssl/ssl_member.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;

using ssl_test::AddFunction;
using ssl_test::Id;
using ssl_test::MakeDesc;
using ssl_test::SslTest;

// What the natives received.
std::vector<int> gNativeArgs;
int gNativeCalls = 0;

// Stores -1 for an empty argument, so a parameter left without a value shows up in the comparison.
// The answer is the number of arguments received, defaults included: Pair(8) arrives as {8, 2} and
// returns 2.
void RecordNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    ++gNativeCalls;
    gNativeArgs.clear();
    for (int i = 0; i < count; ++i)
        gNativeArgs.push_back(arguments[i].IsEmpty() ? -1 : arguments[i].AsInt());
    result->AssignInt(count);
}

// Answers a value no result type accepts: an object reference.
void AnswerObject(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    ++gNativeCalls;
    *result = self.ToData();
}

void NativeOwnerCall(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    ++gNativeCalls;
    // The cast holds only for objects created with a pointer to an int as owner, as SetUp does
    // with the fixture's own field.
    ++*static_cast<int*>(owner);
}

class SslNativeTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        gNativeArgs.clear();
        gNativeCalls = 0;
        gMessages.clear();
        sslSetResultMessageHook(&KeepMessage);
        cls = system.CreateClass(sslCLASS_REF());
        // AddCbFuncEx adds static natives, which run without an owner; AddCbFunc below adds the
        // member native, whose callback gets the owner pointer. If one of these checks fails,
        // GoogleTest skips the test body but still runs TearDown.
        ASSERT_EQ(cls.AddCbFuncEx("Pair(a: int, b: int = 2)", &RecordNative, "", &pair).code, 0);
        ASSERT_EQ(cls.AddCbFuncEx("Typed(): float", &RecordNative, "", &typed).code, 0);
        ASSERT_EQ(cls.AddCbFuncEx("Bad(): int", &AnswerObject, "", &bad).code, 0);
        ASSERT_EQ(cls.AddCbFunc("Poke()", &NativeOwnerCall, "", &poke).code, 0);
        ASSERT_EQ(cls->AddConst(dsSTRID("LIMIT"), dsMakeIntData(9)).code, 0);
        object = system.CreateObject(cls, "o", &owner);
    }
    void TearDown() override
    {
        sslSetResultMessageHook(nullptr);
        // Calls that were refused must clean up as well: a value left on the script stack by any
        // path fails the test here.
        EXPECT_EQ(system.GetStack().Count(), 0);
        object.Release();
        cls.Release();
        SslTest::TearDown();
    }

    // Compares whole messages but accepts the wanted one at any position, so further messages from
    // the same call do not matter.
    bool Said(const std::string& message) const
    {
        for (const std::string& m : gMessages)
            if (m == message)
                return true;
        return false;
    }

    sslCLASS_REF cls;
    sslOBJ_REF object;
    int owner = 0;
    int pair = -1, typed = -1, bad = -1, poke = -1;
};

TEST_F(SslNativeTest, MissingArgumentsTakeDefaultsFromArraysAndFromTheStack)
{
    // From native code: an array of one value, of three (passed as given).
    dsDATA one[1] = {dsDATA(7)};
    ASSERT_EQ(object.CallFuncByIdx(pair, one, 1, nullptr).code, 0);
    EXPECT_EQ(gNativeArgs, (std::vector<int>{7, 2}));
    // An array from C++ is handed on with its surplus value, so the native sees three arguments
    // for two parameters. The script call three() below differs: its 6 is dropped and {4, 5}
    // arrives.
    dsDATA three[3] = {dsDATA(1), dsDATA(3), dsDATA(5)};
    ASSERT_EQ(object.CallFuncByIdx(pair, three, 3, nullptr).code, 0);
    EXPECT_EQ(gNativeArgs, (std::vector<int>{1, 3, 5}));

    // From a script: the stack's surplus is dropped, defaults fill the rest.
    // one() { return Pair(8); }   three() { return Pair(4, 5, 6); }
    AddFunction(cls, MakeDesc("one", {}),
                {{OP_PUSH_IDENT, Id("Pair")}, {OP_PUSH_INT, 8}, {OP_CALL, 1}, {OP_RETURN_VALUE}});
    AddFunction(cls, MakeDesc("three", {}),
                {{OP_PUSH_IDENT, Id("Pair")},
                 {OP_PUSH_INT, 4},
                 {OP_PUSH_INT, 5},
                 {OP_PUSH_INT, 6},
                 {OP_CALL, 3},
                 {OP_RETURN_VALUE}});
    dsDATA result;
    ASSERT_EQ(object.CallFuncByName(dsSTRID("one"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(gNativeArgs, (std::vector<int>{8, 2}));
    EXPECT_EQ(result.AsInt(), 2);
    ASSERT_EQ(object.CallFuncByName(dsSTRID("three"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(gNativeArgs, (std::vector<int>{4, 5}));
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(SslNativeTest, ChecksRefuseTheCallWithTheirMessages)
{
    // bad_arg() { Pair("x"); }
    AddFunction(cls, MakeDesc("bad_arg", {}),
                {{OP_PUSH_IDENT, Id("Pair")}, {OP_PUSH_STRID, Id("x")}, {OP_CALL, 1}, {OP_POP}});
    sslOBJ_REF orphan = system.CreateObject(cls, "orphan", nullptr);
    dsDATA text[1] = {dsDATA::FromString("x")};
    // Every parameter given, one of the wrong type: the caller's own array
    // (here on the heap) is refused and left to the caller.
    std::vector<dsDATA> both{dsDATA::FromString("x"), dsDATA(2)};
    dsDATA result;
    const std::string wantedStackText =
        std::string("invalid '$o.Pair' parameter 1 type (got <") + dsGetStringType().GetTypeName() + ">, want <int>)";

    // `calls` tells a refusal before the native runs from one after it: it is 1 only for Bad,
    // whose callback runs and then has its object result rejected.
    struct CASE {
        const char* what;
        std::function<sslRESULT()> call;
        int calls;
        std::string message;
    };
    const CASE cases[] = {
        {"array value of the wrong type", [&] { return object.CallFuncByIdx(pair, text, 1, &result); }, 0,
         "invalid function '$o.Pair' parameter 1 type "},
        {"a full array with a value of the wrong type",
         [&] { return object.CallFuncByIdx(pair, both.data(), 2, &result); }, 0,
         "invalid function '$o.Pair' parameter 1 type "},
        {"stack value of the wrong type",
         [&] { return object.CallFuncByName(dsSTRID("bad_arg"), nullptr, 0, &result); }, 0, wantedStackText},
        {"member native without a native owner", [&] { return orphan.CallFuncByIdx(poke, nullptr, 0, &result); }, 0,
         "calling function 'Poke' of the dead object '$orphan'"},
        {"result of the wrong type", [&] { return object.CallFuncByIdx(bad, nullptr, 0, &result); }, 1,
         "can't convert '$o.Bad' return value from type <ssl_object> to type <int>"},
        {"write to a const by name", [&] { return object.SetVarByName(dsSTRID("LIMIT"), dsMakeIntData(1)); }, 0,
         "element 'o.LIMIT' is not a var"},
        {"write through the const's own record",
         [&] {
             const int index = cls.FindMember(dsSTRID("LIMIT"));
             return cls->GetMember(index)->var->Set(object.Get(), index, dsMakeIntData(1));
         },
         0, "Can't set value to const"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are reset for each row, or a call or message left by an earlier row could satisfy
        // or break the checks of this one.
        gNativeCalls = 0;
        gMessages.clear();
        EXPECT_EQ(c.call().code, 7);
        EXPECT_EQ(gNativeCalls, c.calls);
        EXPECT_TRUE(Said(c.message)) << (gMessages.empty() ? "(no message)" : gMessages.front());
    }
    // Both attempts to write 1 must have left the constant at 9.
    dsDATA limit;
    ASSERT_EQ(object.GetVarByName(dsSTRID("LIMIT"), limit).code, 0);
    EXPECT_EQ(limit.AsInt(), 9);

    // A static native needs no owner; a member native with one runs.
    gNativeCalls = 0;
    dsDATA one[1] = {dsDATA(1)};
    EXPECT_EQ(orphan.CallFuncByIdx(pair, one, 1, &result).code, 0);
    EXPECT_EQ(object.CallFuncByIdx(poke, nullptr, 0, &result).code, 0);
    EXPECT_EQ(gNativeCalls, 2);
    EXPECT_EQ(owner, 1);
}

TEST_F(SslNativeTest, InertObjectsAnswerTheResultTypesDefaultWithoutCalling)
{
    // viaScript() { return Typed(); }
    AddFunction(cls, MakeDesc("viaScript", {}), {{OP_PUSH_IDENT, Id("Typed")}, {OP_CALL, 0}, {OP_RETURN_VALUE}});
    object.SetInert(true);
    for (const bool fromScript : {false, true}) {
        SCOPED_TRACE(fromScript);
        // The stale string shows whether the call wrote a result at all. A value of 0 would not
        // prove that the native was skipped, since RecordNative answers 0 for no arguments too;
        // the count of native calls after the loop does.
        dsDATA result = dsDATA::FromString("stale");
        const sslRESULT r = fromScript ? object.CallFuncByName(dsSTRID("viaScript"), nullptr, 0, &result)
                                       : object.CallFuncByIdx(typed, nullptr, 0, &result);
        EXPECT_EQ(r.code, 0);
        ASSERT_EQ(result.GetType(), &dsGetFloatType());
        EXPECT_EQ(result.AsFloat(), 0.0f);
    }
    // Poke declares no result type, so the stale value has to be replaced by an empty one.
    dsDATA result = dsDATA::FromString("stale");
    EXPECT_EQ(object.CallFuncByIdx(poke, nullptr, 0, &result).code, 0);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(gNativeCalls, 0);
    EXPECT_EQ(owner, 0);
}

TEST_F(SslNativeTest, ArgumentArraysAreRecycledByCapacity)
{
    dsDATA* array = ssl::TakeArgArray(3);
    ASSERT_NE(array, nullptr);
    array[0] = dsDATA::FromString("kept?");
    array[2] = dsDATA(4);
    ssl::ReturnArgArray(array, 3);
    dsDATA* again = ssl::TakeArgArray(3);
    // The same pointer proves the reuse, and the loop below that the string and the 4 written
    // before the return are gone.
    EXPECT_EQ(again, array);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(again[i].IsEmpty());
    dsDATA* other = ssl::TakeArgArray(3);   // the pool has no second one
    EXPECT_NE(other, again);
    ssl::ReturnArgArray(again, 3);
    ssl::ReturnArgArray(other, 3);

    // Calls in a loop take their arrays from the pool.
    dsDATA one[1] = {dsDATA(1)};
    ASSERT_EQ(object.CallFuncByIdx(pair, one, 1, nullptr).code, 0);
    // Pair has two parameters, so a call with one value needs an array of two to add the default.
    // Getting `warm` again after another call shows that the call gave back what it took.
    dsDATA* warm = ssl::TakeArgArray(2);
    ssl::ReturnArgArray(warm, 2);
    ASSERT_EQ(object.CallFuncByIdx(pair, one, 1, nullptr).code, 0);
    EXPECT_EQ(ssl::TakeArgArray(2), warm);
    ssl::ReturnArgArray(warm, 2);

    // Sizes outside the pool are made and freed per call.
    EXPECT_EQ(ssl::TakeArgArray(0), nullptr);
    ssl::ReturnArgArray(nullptr, 5);
    dsDATA* big = ssl::TakeArgArray(100);
    big[99] = dsDATA::FromString("freed");
    ssl::ReturnArgArray(big, 100);
}

#ifndef NDEBUG
TEST_F(SslNativeTest, ThePoolBelongsToTheThreadThatFirstUsedIt)
{
    // In this style the child process runs the test binary afresh instead of continuing after a
    // bare fork, which matters because the statement starts a thread. Its first line ties the pool
    // to the child's main thread, so the worker's use has to abort.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ssl::ReturnArgArray(ssl::TakeArgArray(2), 2);
            std::thread worker([] { ssl::ReturnArgArray(ssl::TakeArgArray(2), 2); });
            worker.join();
        },
        "script thread only");
}
#endif

}   // namespace
