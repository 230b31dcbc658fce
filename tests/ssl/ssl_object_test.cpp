/*
 * Tests what script objects do with their members: reading and writing variables, constants and
 * properties, calling natives with named parameters, saving and loading values, and running event
 * handlers along the class chain. Each test builds a class, creates objects from it and works
 * through object references. Natives leave their traces either in two globals, which the fixture
 * resets before each test, or in an owner struct whose address is given to the object. The states
 * that change an object's behaviour, inert, dead and without an owner, are checked by whether
 * these traces moved.
 */
#include "engine/ssl/ssl_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::AddFunction;
using ssl_test::Id;
using ssl_test::MakeDesc;
using ssl_test::OP;
using ssl_test::SslTest;

// What the last native call received.
std::vector<int> gObjectArgs;
// Counted apart from the arguments, since an empty argument list does not tell a call without
// arguments from no call at all.
int gObjectCalls = 0;

// Keeps only the arguments of the latest call and returns how many there were. They are read as
// ints, so tests that check them use int parameters.
void RecordObject(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    ++gObjectCalls;
    gObjectArgs.clear();
    for (int i = 0; i < count; ++i)
        gObjectArgs.push_back(arguments[i].AsInt());
    result->AssignInt(count);
}

// Plays the native object behind a script object. The script side gets nothing but its address, so
// it has to outlive the calls made through it.
struct OWNER {
    int value = 0;
    int calls = 0;
};

// A member native: it receives the owner pointer where RecordObject gets the script object. The
// call count rises on every run, but the value changes only if an argument came.
void ObjectOwnerCall(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // The cast is unchecked. It holds because tests that use this callback pass the address of an
    // OWNER, or null, to CreateObject, and with null the callback must not be reached.
    OWNER* o = static_cast<OWNER*>(owner);
    ++o->calls;
    if (count > 0)
        o->value = arguments[0].AsInt();
}

// One callback serves both directions: on a read it fills value from the owner, otherwise it
// stores value in the owner. The default result it returns counts as success.
sslRESULT OwnerProperty(void* owner, int, int direction, dsDATA* value)
{
    OWNER* o = static_cast<OWNER*>(owner);
    if (direction == sslPROP_GET)
        value->AssignInt(o->value);
    else
        o->value = value->AsInt();
    return sslRESULT();
}

class SslObjectTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        // The globals outlive a single test, so what an earlier test left in them is cleared after
        // the base fixture has been set up.
        gObjectArgs.clear();
        gObjectCalls = 0;
    }
};

// Reads and writes each kind of member by index and then by name, with conversion to the declared
// type, and ends with what remains after the object is removed.
TEST_F(SslObjectTest, VariablesAndConstantsByIndex)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("hp"), &dsGetIntType(), dsMakeIntData(10)).code, 0);
    // A null type makes the variable untyped, so it takes any value and keeps that value's type.
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("any"), nullptr, dsDATA()).code, 0);
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("speed"), &dsGetFloatType(), dsDATA()).code, 0);
    ASSERT_EQ(cls->AddConst(dsSTRID("MAX"), dsMakeIntData(99)).code, 0);
    int func = -1;
    ASSERT_EQ(cls.AddCbFuncEx("F()", &RecordObject, "", &func).code, 0);
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    const int hp = cls.FindMember(dsSTRID("hp"));
    const int any = cls.FindMember(dsSTRID("any"));
    const int max = cls.FindMember(dsSTRID("MAX"));
    const int speed = cls.FindMember(dsSTRID("speed"));

    dsDATA value;
    ASSERT_EQ(object.GetVar(hp, value).code, 0);
    EXPECT_EQ(value.AsInt(), 10);
    ASSERT_EQ(object.GetVar(max, value).code, 0);
    EXPECT_EQ(value.AsInt(), 99);
    value = dsMakeIntData(5);
    // The member count is one past the last valid index, the smallest index that must be refused.
    EXPECT_EQ(object.GetVar(cls.GetMemberCount(), value).code, 7);
    // The 5 put in beforehand is gone: a failed read empties its out value, so old content cannot
    // pass for the variable's.
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(object.GetVar(func, value).code, 7);

    // An int converts to the float variable (mode 4); a text does not.
    EXPECT_EQ(object.SetVar(speed, dsMakeIntData(3)).code, 0);
    EXPECT_EQ(object.SetVar(speed, dsDATA::FromString("x")).code, 7);
    // The conversion goes one way only: an int fits a float variable, but 1.5 is refused by an int
    // variable instead of being cut to 1. The read of hp below still gives 10.
    EXPECT_EQ(object.SetVar(hp, dsDATA::FromFloat(1.5f)).code, 7);
    ASSERT_EQ(object.GetVar(speed, value).code, 0);
    // The variable keeps its declared type. The int 3 is stored as 3.0, and the refused text in
    // between has not changed it.
    EXPECT_EQ(value.GetType(), &dsGetFloatType());
    EXPECT_FLOAT_EQ(value.AsFloat(), 3.0f);
    ASSERT_EQ(object.GetVar(hp, value).code, 0);
    EXPECT_EQ(value.AsInt(), 10);
    // An untyped variable stores the value as given.
    ASSERT_EQ(object.SetVar(any, dsDATA::FromString("text")).code, 0);
    ASSERT_EQ(object.GetVar(any, value).code, 0);
    EXPECT_EQ(value.GetType(), &dsGetStringType());
    // Constants can be read but not written, and functions can be neither; both give the same code
    // 7.
    EXPECT_EQ(object.SetVar(max, dsMakeIntData(1)).code, 7);
    EXPECT_EQ(object.SetVar(func, dsMakeIntData(1)).code, 7);

    // By name: unknown names reset the out value.
    value = dsMakeIntData(5);
    EXPECT_EQ(object.GetVarByName(dsSTRID("missing"), value).code, 4);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(object.SetVarByName(dsSTRID("hp"), dsMakeIntData(8)).code, 0);
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), value).code, 0);
    EXPECT_EQ(value.AsInt(), 8);

    // Removing the object resets its values to their types' defaults.
    system.RemoveObject(object);
    ASSERT_EQ(object.GetVar(hp, value).code, 0);
    // Reading still works on the removed object, but gives the int type's default 0, neither the 8
    // just set nor the class's initial value 10.
    EXPECT_EQ(value.AsInt(), 0);
}

// Uses properties and natives that need an owner, first with one, then without, and then on an
// inert object, where everything succeeds but nothing reaches the owner.
TEST_F(SslObjectTest, PropertiesAndInertObjects)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls->AddCbProperty(dsSTRID("level"), &dsGetIntType(), &OwnerProperty).code, 0);
    int set = -1;
    // AddCbFunc takes the callback form with an owner pointer, AddCbFuncEx the form with the
    // object reference. Only the first kind depends on a native owner.
    ASSERT_EQ(cls.AddCbFunc("Set(v: int)", &ObjectOwnerCall, "", &set).code, 0);
    int typed = -1;
    ASSERT_EQ(cls.AddCbFuncEx("Typed(): float", &RecordObject, "", &typed).code, 0);
    const int level = cls.FindMember(dsSTRID("level"));
    OWNER owner;
    sslOBJ_REF object = system.CreateObject(cls, "o", &owner);
    sslOBJ_REF orphan = system.CreateObject(cls, "orphan", nullptr);

    ASSERT_EQ(object.SetVar(level, dsMakeIntData(4)).code, 0);
    dsDATA value;
    ASSERT_EQ(object.GetVar(level, value).code, 0);
    // The 4 has gone through OwnerProperty into owner.value and back; the object keeps no copy of
    // its own.
    EXPECT_EQ(value.AsInt(), 4);
    dsDATA arg(6);
    ASSERT_EQ(object.CallFuncByIdx(set, &arg, 1, nullptr).code, 0);
    EXPECT_EQ(owner.value, 6);
    // Without a native owner, properties and member natives fail.
    EXPECT_EQ(orphan.GetVar(level, value).code, 7);
    EXPECT_EQ(orphan.SetVar(level, dsMakeIntData(1)).code, 7);
    EXPECT_EQ(orphan.CallFuncByIdx(set, &arg, 1, nullptr).code, 7);

    // Inert: reads give the type's default, writes and calls do nothing.
    object.SetInert(true);
    ASSERT_EQ(object.GetVar(level, value).code, 0);
    // owner.value is 6 at this point, so a 0 shows that the property callback was not asked.
    EXPECT_EQ(value.AsInt(), 0);
    EXPECT_EQ(object.SetVar(level, dsMakeIntData(9)).code, 0);
    EXPECT_EQ(owner.value, 6);
    const int callsBefore = owner.calls;
    EXPECT_EQ(object.CallFuncByIdx(set, &arg, 1, nullptr).code, 0);
    EXPECT_EQ(owner.calls, callsBefore);
    dsDATA result;
    EXPECT_EQ(object.CallFuncByIdx(typed, nullptr, 0, &result).code, 0);
    // The native did not run, yet the result has the declared type float. A script that goes on
    // computing with it gets a value of the kind it expects.
    EXPECT_EQ(result.GetType(), &dsGetFloatType());
    EXPECT_EQ(gObjectCalls, 0);
}

// Calls on a removed object return 0 whether or not the native runs, so the call counter is what
// tells the two natives apart.
TEST_F(SslObjectTest, DeadObjectsRunOnlyWhatMayRunOnDead)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    int normal = -1;
    int onDead = -1;
    ASSERT_EQ(cls.AddCbFuncEx("Normal()", &RecordObject, "", &normal).code, 0);
    ASSERT_EQ(cls.AddCbFuncEx("OnDead()", &RecordObject, "", &onDead).code, 0);
    // The signature text has no place for this flag, so it is set directly on the member's
    // function record once the class has it.
    cls->GetMember(onDead)->cbFunc->flags |= sslFUNC_CALL_ON_DEAD;
    sslOBJ_REF object = system.CreateObject(cls, nullptr, nullptr);
    system.RemoveObject(object);
    EXPECT_EQ(object.CallFuncByIdx(normal, nullptr, 0, nullptr).code, 0);
    EXPECT_EQ(gObjectCalls, 0);
    EXPECT_EQ(object.CallFuncByIdx(onDead, nullptr, 0, nullptr).code, 0);
    EXPECT_EQ(gObjectCalls, 1);
}

// Arguments given by name are sorted into the declared order, completed from the defaults and
// converted before the native runs.
TEST_F(SslObjectTest, CallWithNamedParameters)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    int f = -1;
    ASSERT_EQ(cls.AddCbFuncEx("f(a: int, b: int = 2)", &RecordObject, "", &f).code, 0);
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    const dsSTRID a("a"), b("b"), c("c");

    struct CASE {
        // A vector of pairs and not a map, because the order of entries and repeated names are
        // part of what is checked.
        std::vector<std::pair<dsSTRID, dsDATA>> entries;
        int code;
        std::vector<int> passed;
    };
    // The first row takes b = 2 from the default. The second fails because a has no default. In
    // the third, entries given as b, a, c arrive as {4, 3} and the unknown c is ignored. In the
    // last two, text converts if it reads as a number, so "8" becomes 8 while "eight" stops the
    // call.
    const CASE cases[] = {
        {{{a, dsMakeIntData(1)}}, 0, {1, 2}},
        {{{b, dsMakeIntData(3)}}, 7, {}},
        {{{b, dsMakeIntData(3)}, {a, dsMakeIntData(4)}, {c, dsMakeIntData(5)}}, 0, {4, 3}},
        // Converted in mode 2; the first entry of a name wins.
        {{{a, dsDATA::FromString("8")}, {a, dsMakeIntData(1)}}, 0, {8, 2}},
        {{{a, dsDATA::FromString("eight")}}, 7, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        dsVECTOR_PARAM_LIST list;
        for (const auto& entry : cases[i].entries)
            list.Add(entry.first, entry.second);
        gObjectCalls = 0;
        gObjectArgs.clear();
        dsDATA result;
        EXPECT_EQ(object.CallFuncByNameParams(dsSTRID("f"), list, &result).code, cases[i].code);
        // A failure must come before the native is entered: no call is made with only part of the
        // parameters.
        EXPECT_EQ(gObjectCalls, cases[i].code == 0 ? 1 : 0);
        EXPECT_EQ(gObjectArgs, cases[i].passed);
    }
}

// A function whose single parameter is a parameter list gets the whole list, not an entry picked
// by name.
TEST_F(SslObjectTest, ParamListAsTheOnlyArgument)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    // The signature gives its type as the text "params", which means nothing to the run time until
    // it is registered under that name.
    system.RegisterType(dsSTRID("params"), &dsGetRefParamListType());
    int f = -1;
    ASSERT_EQ(cls.AddCbFuncEx("Take(p: params)", &RecordObject, "", &f).code, 0);
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    dsVECTOR_PARAM_LIST list;
    list.AddInt(dsSTRID("x"), 1);
    // The list holds x but no p, so matching by name would fail for a missing parameter. Code 0
    // shows that the list itself was passed as p.
    EXPECT_EQ(object.CallFuncByNameParams(dsSTRID("Take"), list, nullptr).code, 0);
    EXPECT_EQ(gObjectCalls, 1);
}

// Saves an object's variables, checks the bytes, changes the object and loads it back, then tries
// every shortened version of the data. Only the span from the first to the last changed variable
// is written.
TEST_F(SslObjectTest, StoredValuesRoundTripThroughChunks)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("a"), &dsGetIntType(), dsDATA()).code, 0);
    // The constant sits between a and b on purpose: it takes up a member index but has no stored
    // value, so the two kinds of position differ.
    ASSERT_EQ(cls->AddConst(dsSTRID("K"), dsMakeIntData(1)).code, 0);
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("b"), &dsGetFloatType(), dsDATA()).code, 0);
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("c"), &dsGetIntType(), dsDATA()).code, 0);
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("d"), &dsGetIntType(), dsDATA()).code, 0);
    sslOBJ_REF object = system.CreateObject(cls, "saved", nullptr);

    // All defaults: the two bytes 00 00.
    {
        fioFILE_MEM file;
        ASSERT_TRUE(file.OpenWrite(0, fioFLAG_WRITE));
        ASSERT_TRUE(object.SaveValues(&file));
        // A count of zero ends the data; no start index follows it.
        ASSERT_EQ(file.GetSize(), 2);
        EXPECT_EQ(file.GetBuffer()[0], 0);
        EXPECT_EQ(file.GetBuffer()[1], 0);
    }

    ASSERT_EQ(object.SetVarByName(dsSTRID("b"), dsDATA::FromFloat(2.5f)).code, 0);
    ASSERT_EQ(object.SetVarByName(dsSTRID("c"), dsMakeIntData(7)).code, 0);
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    fioCHUNK chunk;
    // The chunk puts a six-byte header in front of the values, which is why the payload is read at
    // offset 6 below.
    file.BeginChunk(240, &chunk);
    ASSERT_TRUE(object.SaveValues(&file));
    file.EndChunk(&chunk);
    file.WriteEndChunk();
    ASSERT_TRUE(file.Close());
    // Range b..c: count 2, first = b's index, then b's type name and value.
    const unsigned char* bytes = file.GetBuffer() + 6;
    // Both numbers are 16 bits, low byte first. The count covers b and c; a and d still have their
    // defaults at either end and are left out.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 2);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, cls.FindMember(dsSTRID("b")));
    // Compares six bytes, the five letters and the terminating zero, so the zero is part of the
    // format.
    EXPECT_EQ(std::memcmp(bytes + 4, "float", 6), 0);

    // Changed values come back; those outside the range become defaults.
    ASSERT_EQ(object.SetVarByName(dsSTRID("a"), dsMakeIntData(5)).code, 0);
    ASSERT_EQ(object.SetVarByName(dsSTRID("b"), dsDATA::FromFloat(0.0f)).code, 0);
    ASSERT_EQ(object.SetVarByName(dsSTRID("d"), dsMakeIntData(6)).code, 0);
    file.Reopen(fioFLAG_READ);
    // Reads the chunk header, which leaves the file at the start of the payload, where LoadValues
    // expects to begin.
    ASSERT_TRUE(file.HasMoreChunks(&chunk));
    ASSERT_EQ(chunk.id, 240);
    ASSERT_TRUE(object.LoadValues(&file));
    dsDATA value;
    const struct {
        const char* name;
        float expected;
    } expected[] = {{"a", 0}, {"b", 2.5f}, {"c", 7}, {"d", 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(object.GetVarByName(dsSTRID(e.name), value).code, 0);
        EXPECT_FLOAT_EQ(value.AsFloat(), e.expected);
    }

    // Cut files fail without reading past their end.
    const int32_t payload = file.GetChunkPayloadSize(&chunk);
    // Count, start index and the first type name take 2 + 2 + 6 = 10 bytes. More than that
    // guarantees that the loop also cuts inside the values.
    ASSERT_GT(payload, 10);
    for (int32_t size = 0; size < payload; ++size) {
        SCOPED_TRACE(size);
        fioFILE_MEM cut;
        // Opens the same payload bytes but gives a shorter size, so reading on past the end would
        // find plausible data and wrongly succeed. The loop stops one byte short of the full
        // payload.
        ASSERT_TRUE(cut.OpenBuffer(file.GetBuffer() + 6, size, fioFLAG_READ));
        EXPECT_FALSE(object.LoadValues(&cut));
    }
}

// Handlers run from the most derived class towards the base until one returns true. Each handler
// appends a digit, so the final number spells out who ran and in what order.
TEST_F(SslObjectTest, EventHandlersStopWhenHandled)
{
    // The class counts handler runs in "log"; each handler adds its digit
    // and returns `handled`.
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(base->AddStoredMember(dsSTRID("log"), &dsGetIntType(), dsDATA()).code, 0);
    // The base only declares the event. Its handler gets no code and so adds no digit to the log.
    sslEVENT_HANDLER* declared = nullptr;
    ASSERT_EQ(base->AddEvent(dsSTRID("OnUse"), 0, nullptr, &declared).code, 0);
    const int index = base.FindMember(dsSTRID("OnUse"));
    // OverrideEvent gives the class its own handler for an event declared further up, addressed by
    // the index that is shared along the chain.
    auto addHandler = [index](const sslCLASS_REF& cls, int digit, bool handled) {
        sslEVENT_HANDLER* h = nullptr;
        ASSERT_EQ(cls->OverrideEvent(index, &h).code, 0);
        // Stack code for log = log * 10 + digit, followed by returning the flag. The first push of
        // log is the target of the assignment, the second its current value.
        ssl_test::Emit(*h, {{OP_PUSH_IDENT, Id("log")},
                            {OP_PUSH_IDENT, Id("log")},
                            {OP_PUSH_INT, 10},
                            {OP_BINARY, dsOP_MUL},
                            {OP_PUSH_INT, digit},
                            {OP_BINARY, dsOP_ADD},
                            {OP_ASSIGN},
                            {OP_PUSH_BOOL, handled ? 1 : 0},
                            {OP_RETURN_VALUE}});
    };
    sslCLASS_REF child = system.CreateClass(base);
    // The handler is added before the next class is derived, as deriving finalises the class it
    // starts from.
    addHandler(child, 1, false);
    sslCLASS_REF grandchild = system.CreateClass(child);
    addHandler(grandchild, 2, false);
    sslCLASS_REF stopper = system.CreateClass(child);
    addHandler(stopper, 3, true);

    sslOBJ_REF runsAll = system.CreateObject(grandchild, nullptr, nullptr);
    sslOBJ_REF stops = system.CreateObject(stopper, nullptr, nullptr);
    dsDATA log;
    ASSERT_EQ(runsAll.HandleEvent(index, 0, nullptr).code, 0);
    ASSERT_EQ(runsAll.GetVarByName(dsSTRID("log"), log).code, 0);
    // The grandchild runs first and makes 0 * 10 + 2 = 2; it returns false, so the child follows
    // with 2 * 10 + 1 = 21.
    EXPECT_EQ(log.AsInt(), 21);
    ASSERT_EQ(stops.HandleEventByName(dsSTRID("OnUse"), 0, nullptr).code, 0);
    ASSERT_EQ(stops.GetVarByName(dsSTRID("log"), log).code, 0);
    // The stopper returned true, so the child's handler did not run; it would have turned the 3
    // into 31.
    EXPECT_EQ(log.AsInt(), 3);
    // Events throw away what their handlers return. Nothing may stay behind on the stack, whether
    // the chain ran to its end or was stopped.
    EXPECT_EQ(system.GetStack().Count(), 0);
}

// Objects that refer to each other, or to themselves, would never reach a count of zero on their
// own. Both removal and Term have to empty the variables to break such a circle.
TEST_F(SslObjectTest, RemovalAndTermBreakReferenceCycles)
{
    const int32_t before = sslGetLiveObjectCount();   // the global object among them
    {
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        ASSERT_EQ(cls->AddStoredMember(dsSTRID("peer"), &dsGetSslObjectType(), dsDATA()).code, 0);
        sslOBJ_REF a = system.CreateObject(cls, "a", nullptr);
        sslOBJ_REF b = system.CreateObject(cls, "b", nullptr);
        sslOBJ_REF c = system.CreateObject(cls, "c", nullptr);
        // Builds two circles: a and b hold each other, and c holds itself.
        ASSERT_EQ(a.SetVarByName(dsSTRID("peer"), b.ToData()).code, 0);
        ASSERT_EQ(b.SetVarByName(dsSTRID("peer"), a.ToData()).code, 0);
        ASSERT_EQ(c.SetVarByName(dsSTRID("peer"), c.ToData()).code, 0);
        dsDATA peer;
        ASSERT_EQ(a.GetVarByName(dsSTRID("peer"), peer).code, 0);
        EXPECT_EQ(dsDataToSslRef(peer), b);
        // The value read holds a reference to b of its own, so it is dropped once checked.
        peer.Clear();
        // Removal resets a's values: b is no longer held by a.
        system.RemoveObject(a);
        ASSERT_EQ(a.GetVarByName(dsSTRID("peer"), peer).code, 0);
        // a can still be read because the local reference keeps it, and its peer is back at the
        // object type's default, a null reference.
        EXPECT_TRUE(dsDataToSslRef(peer).IsNull());
    }
    // Term resets the values of the objects still listed (b and c).
    system.Term();
    // One fewer than at the start: a, b and c are all gone, and Term has also released the global
    // object that was included in the first count.
    EXPECT_EQ(sslGetLiveObjectCount(), before - 1);
}

}   // namespace
