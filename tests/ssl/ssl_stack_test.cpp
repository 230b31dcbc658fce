/*
 * Drives the script stack directly, without compiling a script: entries are pushed or built by
 * hand, then read, converted or assigned through the stack, and the result code is checked. Code 0
 * is success, 1 marks an entry of a kind that cannot serve the request, and 7 a value, member or
 * index that is refused. Entries, locals, iterators and argument names are separate parts of one
 * stack, and a mark covers all four. Classes and objects come from the base fixture's system,
 * whose own stack is used only for the foreach test.
 */
#include "engine/ssl/ssl_stack.h"

#include <gtest/gtest.h>

#include "engine/ds/ds_param_list.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

class SslStackTest : public SslTest {
protected:
    // This is not the stack that system.GetStack() returns. The test framework builds a new
    // fixture for each test, so indexes start at 0 every time.
    sslSTACK stack;
};

TEST_F(SslStackTest, EmptyTopAndScalarEntries)
{
    // Top on an empty stack yields an int entry of 0 instead of failing.
    EXPECT_EQ(stack.Top().GetKind(), SE_INT);
    EXPECT_EQ(stack.Top().GetInt(), 0);
    stack.Pop();   // nothing to pop
    EXPECT_EQ(stack.Count(), 0);

    // The push order matches the order of the cases below, so entry i is checked against cases[i].
    stack.PushNew().SetInt(-4);
    stack.PushNew().SetBool(true);
    stack.PushNew().SetFloat(1.25f);
    stack.PushNew().SetStrId(dsSTRID("name"));
    struct CASE {
        // Types are compared by address, not by name or content.
        const dsDATA_TYPE* type;
        const char* text;
    };
    const CASE cases[] = {{&dsGetIntType(), "-4"},
                          {&dsGetBoolType(), "true"},
                          {&dsGetFloatType(), "1.250000"},
                          {&dsGetStringType(), "name"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        dsDATA value;
        ASSERT_EQ(stack.ReadValue(stack.At(i), value).code, 0);
        EXPECT_EQ(value.GetType(), cases[i].type);
        EXPECT_TRUE(value.AsString() == cases[i].text) << value.AsString().CStr();
    }
    float asFloat = 0;
    // An int widens to float here, while the float 1.25 is refused as an int below.
    EXPECT_EQ(stack.ToFloat(stack.At(0), asFloat).code, 0);
    EXPECT_FLOAT_EQ(asFloat, -4.0f);
    int asInt = 0;
    EXPECT_EQ(stack.ToInt(stack.At(2), asInt).code, 7);   // no float-to-int in mode 4
    // Materialising keeps the value and makes it a value entry.
    ASSERT_EQ(stack.Materialize(stack.At(0)).code, 0);
    EXPECT_EQ(stack.At(0).GetKind(), SE_VALUE);
    EXPECT_EQ(stack.At(0).Value().AsInt(), -4);
}

TEST_F(SslStackTest, ConversionFailures)
{
    stack.PushNew().SetValue(dsDATA());
    stack.PushNew().SetValue(dsDATA::FromString("abc"));
    int i = 5;
    float f = 0;
    bool b = false;
    EXPECT_EQ(stack.ToInt(stack.At(0), i).code, 7);
    EXPECT_EQ(stack.ToFloat(stack.At(0), f).code, 7);
    EXPECT_EQ(stack.ToBool(stack.At(0), b).code, 7);
    // A failed conversion leaves the output variable as it was, so i is still 5.
    EXPECT_EQ(i, 5);
    sslOBJ_REF object;
    sslCLASS_REF cls;
    int index = 0;
    stack.PushNew().SetInt(1);
    // An int is not an object or member at all, which gives 1 and not the 7 of a failed
    // conversion.
    EXPECT_EQ(stack.ToObjectRef(stack.Top(), object, cls).code, 1);
    EXPECT_EQ(stack.ToMember(stack.Top(), object, cls, index).code, 1);
    // A null-type value reads as a null object.
    dsDATA null;
    null.Reset(&dsGetNullType());
    stack.PushNew().SetValue(null);
    EXPECT_EQ(stack.ToObjectRef(stack.Top(), object, cls).code, 0);
    EXPECT_TRUE(object.IsNull());
}

TEST_F(SslStackTest, AssignThroughEntries)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    // Stored members and constants share one index range in the order they are added: v is 0 and C
    // is 1, the indexes given to SetMember below.
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("v"), &dsGetIntType(), dsDATA()).code, 0);
    ASSERT_EQ(cls->AddConst(dsSTRID("C"), dsMakeIntData(1)).code, 0);
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    dsVECTOR<dsDATA> constants;
    constants.Push(dsMakeIntData(3));
    stack.DeclareLocal(0, &dsGetIntType());
    stack.PushNew().SetInt(1);   // an argument

    const dsDATA two = dsMakeIntData(2);
    struct CASE {
        const char* what;
        // Lambdas without captures convert to this function pointer, so everything a case may need
        // is passed in as a parameter.
        void (*make)(sslSTACK&, sslSTACK_ENTRY&, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>*);
        int code;
    };
    const CASE cases[] = {
        {"argument",
         [](sslSTACK& s, sslSTACK_ENTRY& e, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>*) { e.SetStackRef(&s, 0); },
         1},
        {"constant",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>* c) { e.SetConstRef(c, 0); },
         1},
        {"plain value",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>*) { e.SetInt(4); }, 1},
        {"object",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT* o, sslCLASS* c, const dsVECTOR<dsDATA>*) { e.SetObject(o, c); },
         1},
        {"null member",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>*) {
             e.SetMember(nullptr, nullptr, -1);
         },
         1},
        {"const member",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT* o, sslCLASS* c, const dsVECTOR<dsDATA>*) { e.SetMember(o, c, 1); },
         7},
        {"member",
         [](sslSTACK&, sslSTACK_ENTRY& e, sslOBJECT* o, sslCLASS* c, const dsVECTOR<dsDATA>*) { e.SetMember(o, c, 0); },
         0},
        {"local",
         [](sslSTACK& s, sslSTACK_ENTRY& e, sslOBJECT*, sslCLASS*, const dsVECTOR<dsDATA>*) { e.SetLocalRef(&s, 0); },
         0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new entry and inherits nothing from the one before.
        sslSTACK_ENTRY entry;
        c.make(stack, entry, object.Get(), cls.Get(), &constants);
        EXPECT_EQ(stack.Assign(entry, two).code, c.code);
    }
    dsDATA value;
    // The member and the local now hold 2. The refused targets kept their values: the constant is
    // still 3 and the argument still 1.
    ASSERT_EQ(object.GetVar(0, value).code, 0);
    EXPECT_EQ(value.AsInt(), 2);
    EXPECT_EQ(stack.LocalValue(0).AsInt(), 2);
    EXPECT_EQ(constants[0].AsInt(), 3);
    dsDATA argument;
    ASSERT_EQ(stack.ReadValue(stack.At(0), argument).code, 0);
    EXPECT_EQ(argument.AsInt(), 1);

    // A member entry keeps its object alive.
    sslSTACK_ENTRY member;
    member.SetMember(object.Get(), cls.Get(), 0);
    // The count already includes the reference held by the member entry. If it is 3, the copy
    // makes it 4, the end of the block brings it back to 3, and overwriting the entry with an int
    // leaves 2.
    const int32_t held = object.GetRefCount();
    {
        sslSTACK_ENTRY copy(member);
        EXPECT_EQ(object.GetRefCount(), held + 1);
    }
    member.SetInt(0);
    EXPECT_EQ(object.GetRefCount(), held - 1);
}

TEST_F(SslStackTest, SubElementsOfValues)
{
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    list->AddInt(dsSTRID("x"), 4);
    dsDATA value;
    // The value refers to the list and does not copy it, which is why the assignment of 6 below
    // shows up through list.
    value.AssignTyped(&dsGetRefParamListType(), &list);
    sslSTACK_ENTRY entry;
    entry.SetSubElement(value, dsSTRID("x"));
    dsDATA read;
    ASSERT_EQ(stack.ReadValue(entry, read).code, 0);
    EXPECT_EQ(read.AsInt(), 4);
    EXPECT_EQ(stack.Assign(entry, dsMakeIntData(6)).code, 0);
    EXPECT_EQ(list->Find(dsSTRID("x"))->AsInt(), 6);

    sslSTACK_ENTRY onEmpty;
    onEmpty.SetSubElement(dsDATA(), dsSTRID("x"));
    EXPECT_EQ(stack.ReadValue(onEmpty, read).code, 7);
    EXPECT_EQ(stack.Assign(onEmpty, read).code, 7);
}

TEST_F(SslStackTest, LocalsAndMarks)
{
    // Declaring index 2 on an empty stack also creates locals 0 and 1, untyped and empty, so the
    // count is 3.
    stack.DeclareLocal(2, &dsGetFloatType());
    EXPECT_EQ(stack.LocalCount(), 3);
    EXPECT_TRUE(stack.LocalValue(0).IsEmpty());
    EXPECT_EQ(stack.LocalValue(2).GetType(), &dsGetFloatType());
    // Reading past the last local gives a null-type value rather than an error.
    EXPECT_EQ(stack.LocalValue(9).GetType(), &dsGetNullType());
    // The int 2 is converted to the declared type and stored as 2.0; the refused "x" below leaves
    // that value in place.
    EXPECT_EQ(stack.SetLocal(2, dsMakeIntData(2)).code, 0);
    EXPECT_EQ(stack.LocalValue(2).GetType(), &dsGetFloatType());
    EXPECT_EQ(stack.SetLocal(2, dsDATA::FromString("x")).code, 7);
    EXPECT_FLOAT_EQ(stack.LocalValue(2).AsFloat(), 2.0f);
    // With three locals, index 3 is just past the end. SetLocal refuses it and does not grow the
    // range as DeclareLocal does.
    EXPECT_EQ(stack.SetLocal(3, dsMakeIntData(1)).code, 7);
    EXPECT_EQ(stack.SetLocal(-1, dsMakeIntData(1)).code, 7);
    // An untyped local takes any value.
    EXPECT_EQ(stack.SetLocal(0, dsDATA::FromString("x")).code, 0);

    const sslSTACK_MARK mark = stack.Mark();
    stack.PushNew().SetInt(1);
    // This grows the locals from 3 to 6, and Restore has to bring them back to 3 along with the
    // other three counts.
    stack.DeclareLocal(5, nullptr);
    stack.PushIterator(sslCLASS_REF());
    stack.PushArgName(dsSTRID("a"));
    stack.Restore(mark);
    const sslSTACK_MARK after = stack.Mark();
    EXPECT_EQ(after.entries, mark.entries);
    EXPECT_EQ(after.locals, mark.locals);
    EXPECT_EQ(after.iterators, mark.iterators);
    EXPECT_EQ(after.names, mark.names);
}

TEST_F(SslStackTest, ForeachKeepsItsPlaceWhenObjectsAreRemoved)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    sslCLASS_REF derived = system.CreateClass(base);
    sslCLASS_REF other = system.CreateClass(sslCLASS_REF());
    std::vector<sslOBJ_REF> objects;
    // Objects 0, 2 and 4 are of base, 1 and 5 of derived, and 3 of the unrelated class.
    for (int i = 0; i < 6; ++i)
        objects.push_back(system.CreateObject(i == 3 ? other : i % 2 ? derived : base, nullptr, nullptr));

    // The iterator has to be on the system's own stack, because objects are removed through the
    // system while the loop runs.
    sslSTACK& s = system.GetStack();
    s.PushIterator(base);
    std::vector<sslOBJ_REF> visited;
    // The position is fetched from the iterator again at each step, since the removals below may
    // have moved it.
    for (sslOBJ_REF o = system.NextObject(s.TopIterator().position, base); o;
         o = system.NextObject(s.TopIterator().position, base)) {
        visited.push_back(o);
        if (o == objects[2]) {
            // Remove one before the current object and the current one.
            system.RemoveObject(objects[0]);
            // The handles in objects still refer to the removed objects, so comparing against them
            // afterwards remains valid.
            system.RemoveObject(objects[2]);
        }
    }
    s.PopIterator();
    // Objects of derived classes are visited; none is skipped or repeated.
    const std::vector<sslOBJ_REF> expected = {objects[0], objects[1], objects[2], objects[4], objects[5]};
    // Objects 0 and 2 are expected because they were visited before their removal; 3 is absent
    // because its class does not derive from base.
    EXPECT_EQ(visited, expected);
    // The global object is of another class.
    int position = -1;
    int all = 0;
    while (system.NextObject(position, sslCLASS_REF()))
        ++all;
    // An empty class reference matches objects of every class, so a walk from -1 has to reach as
    // many as the system counts.
    EXPECT_EQ(all, system.GetObjectCount());
}

}   // namespace
