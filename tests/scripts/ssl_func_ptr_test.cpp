/*
 * Exercises function pointers that scripts hold as "refFUNC_PTR" values: a target value plus a
 * member name, looked up on the target's type or class. The fixture brings up a script system, and
 * the tests make pointers through the script function CreateFuncPtr, through sslMakeFuncPtr or by
 * building sslFUNC_PTR directly. They separate validity from the outcome of a call, since an
 * invalid sslFUNC_PTR still reports success. The remaining tests cover reference counts and a
 * pointer released during its own call.
 */
#include <gtest/gtest.h>

#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/scripts/ssl_func_ptr.h"
#include "tests/scripts/scripts_test_support.h"

using namespace scripts_test;

namespace {

// The script counts its runs in `calls`, so a test can tell a real call from one that succeeds
// without running anything.
const char kTarget[] = "var calls : int\n"
                       "func add(a : int, b : int) : int\n"
                       "  calls := calls + 1\n"
                       "  return a + b\n"
                       "end\n";

// The pointer a "refFUNC_PTR" value holds; valid while the value holds it.
dsFUNC_PTR_BASE& Pointer(const dsDATA& value)
{
    // The local handle ends with this function; the returned reference stays usable only because
    // `value` keeps its own handle.
    const dsFUNC_PTR_BASE::REF handle = dsDataToFuncPtr(value);
    EXPECT_FALSE(handle.IsEmpty());
    return *handle.Get();
}

int Calls(const sslOBJ_REF& object)
{
    dsDATA calls;
    object.GetVarByName(dsSTRID("calls"), calls);
    return calls.AsInt();
}

}   // namespace

using FuncPtrTest = GlobalsTest;

TEST_F(FuncPtrTest, APointerToAScriptFunctionCallsIt)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    const dsDATA value = Call("CreateFuncPtr", {target.ToData(), Str("add")});
    ASSERT_EQ(value.GetType(), &dsGetRefFuncPtrType());
    dsFUNC_PTR_BASE& pointer = Pointer(value);
    EXPECT_TRUE(pointer.IsValid());
    EXPECT_STREQ(pointer.GetName().CStr(), "add");

    dsDATA arguments[2] = {Int(2), Int(3)};
    dsDATA result;
    EXPECT_TRUE(pointer.Call(arguments, 2, &result));
    EXPECT_EQ(result.AsInt(), 5);
    EXPECT_EQ(Calls(target), 1);
}

// A true result from Call does not prove that anything ran: here the result value stays empty and
// the counter stays 0.
TEST_F(FuncPtrTest, APointerToAMissingNameCallsNothingAndSucceeds)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    const dsDATA value = Call("CreateFuncPtr", {target.ToData(), Str("missing")});
    dsFUNC_PTR_BASE& pointer = Pointer(value);
    EXPECT_FALSE(pointer.IsValid());
    EXPECT_STREQ(pointer.GetName().CStr(), "<invalid ssl>");
    dsDATA result;
    EXPECT_TRUE(pointer.Call(nullptr, 0, &result));
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(Calls(target), 0);
}

TEST_F(FuncPtrTest, TargetsThatCannotBeCalledAreNotValid)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    struct CASE {
        const char* what;
        dsDATA target;
        dsSTRID name;
    };
    const CASE cases[] = {
        {"empty target", dsDATA(), dsSTRID("add")},
        {"null object", sslOBJ_REF().ToData(), dsSTRID("add")},
        {"null name", target.ToData(), dsSTRID()},
        {"an int", Int(4), dsSTRID("add")},
    };
    for (const CASE& c : cases) {
        sslFUNC_PTR pointer(c.target, c.name);
        EXPECT_FALSE(pointer.IsValid()) << c.what;
        EXPECT_TRUE(pointer.Call(nullptr, 0, nullptr)) << c.what;
    }
}

// Validity asks only whether the name is a member. `calls` is a variable, so the pointer is valid
// and the mismatch appears only when Call returns false.
TEST_F(FuncPtrTest, AMemberThatIsNoFunctionIsValidButTheCallFails)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    sslFUNC_PTR pointer(target.ToData(), dsSTRID("calls"));
    EXPECT_TRUE(pointer.IsValid());
    dsDATA result;
    EXPECT_FALSE(pointer.Call(nullptr, 0, &result));
}

TEST_F(FuncPtrTest, ResetLeavesAnInvalidPointer)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    sslFUNC_PTR pointer(target.ToData(), dsSTRID("add"));
    ASSERT_TRUE(pointer.IsValid());
    // Read after construction, so the count includes the reference held by the pointer; the
    // temporary from ToData is already gone.
    const int32_t held = target.GetRefCount();
    pointer.Reset();
    EXPECT_FALSE(pointer.IsValid());
    EXPECT_TRUE(pointer.GetTarget().IsEmpty());
    EXPECT_FALSE(pointer.GetFuncName().IsValid());
    EXPECT_EQ(target.GetRefCount(), held - 1);   // the target's reference is gone
}

TEST_F(FuncPtrTest, ValidityFollowsTheClassAfterTheObjectIsRemoved)
{
    const sslOBJ_REF target = MakeObject(kTarget, "target");
    sslFUNC_PTR pointer(target.ToData(), dsSTRID("add"));
    system.RemoveObject(target);
    EXPECT_TRUE(pointer.IsValid());
    EXPECT_STREQ(pointer.GetName().CStr(), "add");
    dsDATA arguments[2] = {Int(1), Int(1)};
    dsDATA result;
    pointer.Call(arguments, 2, &result);   // whatever a dead object answers; it must not fault
}

// The target need not be a script object: "Count" is found among the methods of the vector type,
// and two appended items give 2.
TEST_F(FuncPtrTest, AnyValueTypeWithMethodsCanBeTheTarget)
{
    dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
    vector->Append(Int(1));
    vector->Append(Int(2));
    sslFUNC_PTR pointer(dsMakeRefVectorData(vector), dsSTRID("Count"));
    ASSERT_TRUE(pointer.IsValid());
    dsDATA result;
    EXPECT_TRUE(pointer.Call(nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 2);
}

namespace {

// Lets the native callback reach the value owned by the running test; it is null outside that
// test.
dsDATA* g_onlyHandle = nullptr;

// Drops the last handle of the pointer being called.
void DropPointer(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // Clearing comes first, so the pointer object is gone while its own Call is still on the
    // stack, and the result is written after that.
    g_onlyHandle->Clear();
    result->AssignInt(1);
}

}   // namespace

TEST_F(FuncPtrTest, TheCalledFunctionMayReleaseThePointer)
{
    const sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls.AddCbFuncEx("drop() : int", DropPointer, nullptr, nullptr).code, 0);
    const sslOBJ_REF target = system.CreateObject(cls, "dropper", nullptr);
    dsDATA value = sslMakeFuncPtr(target.ToData(), "drop");
    g_onlyHandle = &value;
    // A raw pointer is taken on purpose. A handle kept here would hold a second reference, and the
    // callback's Clear would no longer free the object.
    dsFUNC_PTR_BASE* pointer = dsDataToFuncPtr(value).Get();
    dsDATA result;
    EXPECT_TRUE(pointer->Call(nullptr, 0, &result));   // reads nothing of the freed pointer
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(result.AsInt(), 1);
    // `value` is a local of this test, so the global must not keep its address.
    g_onlyHandle = nullptr;
}

TEST_F(FuncPtrTest, TheBaseInterfaceAndTheDefaultValueCallNothing)
{
    // The base class answers false to Call, unlike an sslFUNC_PTR without a usable target, which
    // answers true.
    dsFUNC_PTR_BASE base;
    EXPECT_FALSE(base.IsValid());
    EXPECT_FALSE(base.Call(nullptr, 0, nullptr));
    EXPECT_TRUE(base.GetName().IsEmpty());
    base.Reset();

    dsDATA fresh;
    // A value reset to the type holds a real but invalid pointer object, whereas a value of
    // another type, such as an int, converts to an empty handle.
    fresh.Reset(&dsGetRefFuncPtrType());
    const dsFUNC_PTR_BASE::REF handle = dsDataToFuncPtr(fresh);
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_FALSE(handle->IsValid());
    EXPECT_TRUE(dsDataToFuncPtr(Int(1)).IsEmpty());
}

TEST_F(FuncPtrTest, TheValueTypeHasItsReservedIndex)
{
    EXPECT_EQ(dsGetRefFuncPtrType().GetTypeIndex(), dsTYPE_INDEX_REF_FUNC_PTR);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_FUNC_PTR), &dsGetRefFuncPtrType());
    // The lookup by name works because the fixture registers the type under this name in SetUp.
    EXPECT_EQ(system.FindType("refFUNC_PTR"), &dsGetRefFuncPtrType());
}
