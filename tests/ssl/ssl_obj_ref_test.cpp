/*
 * Exercises object and class references of the script run time: calls, events and variables by
 * name and by index, signature parsing, reference counting, and objects carried inside generic
 * data values. A native callback stores what it was given in one global record, and the tests read
 * that record back to see whether a call ran and with what. The fixture owns a fresh run time per
 * test, resets the record on both sides of it and shuts the run time down last. Tests that check
 * error texts install a message hook and have to take it out again before they end.
 */
#include "engine/ssl/ssl_obj_ref.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_system.h"
#include "tests/ssl/ssl_test_support.h"
#include "tests/support/self_assign.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;

// What the last native callback saw.
struct SEEN {
    int calls = 0;
    // Starts at -1 so that a callback that never ran can be told from one that ran with zero
    // arguments.
    int count = -1;
    int firstArg = 0;
    bool resultWasEmpty = false;
    // These two are counted references, so while the record holds an object, that object's
    // reference count is higher by one. Tests that compare exact counts must take this into
    // account.
    sslOBJ_REF self;
    sslOBJ_REF caller;
};
SEEN g_seen;

// Copies its inputs into g_seen and answers with ten times the argument count, so a result of 20
// proves that two arguments arrived, whatever their values were.
void RecordObjRef(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    ++g_seen.calls;
    g_seen.count = count;
    // With a count of zero the arguments pointer may be null, so the first element is read only
    // when there is one.
    g_seen.firstArg = count > 0 ? arguments[0].AsInt() : 0;
    // Has to be read before the AssignInt below, which fills the result and would hide whether the
    // caller had emptied it.
    g_seen.resultWasEmpty = result->IsEmpty();
    g_seen.self = self;
    g_seen.caller = caller;
    result->AssignInt(count * 10);
}

// Gives each test its own run time. It is never initialised here, so type names written in
// signatures stay unresolved, and calls pass their arguments without converting them to the
// declared types.
class SslObjRefTest : public ::testing::Test {
protected:
    void SetUp() override { g_seen = SEEN(); }
    void TearDown() override
    {
        // Drops the recorded self and caller first, so that no reference from the global record is
        // left when Term takes the run time apart.
        g_seen = SEEN();
        system.Term();
    }

    sslSystem system;
};

// Calls on a null object or null class must return code 1 and leave their outputs as they were.
// The plain queries have no code to return, so they answer with null, false, an empty name or a
// placeholder text.
TEST_F(SslObjRefTest, NullReferencesRunNothing)
{
    sslOBJ_REF none;
    // The 5 is a marker: it is still there after the three failed calls, which shows that a
    // failure at this level neither clears nor fills the result.
    dsDATA result(5);
    EXPECT_EQ(none.CallFuncByName(dsSTRID("f"), nullptr, 0, &result).code, 1);
    EXPECT_EQ(none.CallFuncByIdx(0, nullptr, 0, &result).code, 1);
    EXPECT_EQ(none.HandleEventByName(dsSTRID("e"), 0, nullptr).code, 1);
    EXPECT_EQ(result.AsInt(), 5);
    EXPECT_EQ(none.GetNative(), nullptr);
    EXPECT_FALSE(none.HasFunc(dsSTRID("f")));
    EXPECT_TRUE(none.GetName().IsEmpty());
    EXPECT_STREQ(none.GetNameForLog(), "<<nullobj>>");
    EXPECT_TRUE(none.GetClass().IsNull());

    sslCLASS_REF noClass;
    int index = 42;
    // On failure the index is not written either, not even with -1, so a caller must look at the
    // code before using the index.
    EXPECT_EQ(noClass.AddCbFuncEx("f()", &RecordObjRef, "", &index).code, 1);
    EXPECT_EQ(noClass.AddEvent("e()", "", &index).code, 1);
    EXPECT_EQ(index, 42);
    // Creating from a null class is not an error code but a null reference, which the caller has
    // to test for.
    EXPECT_TRUE(system.CreateObject(noClass, "x", nullptr).IsNull());
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(SslObjRefTest, EveryOperationOnANullReferenceFailsWithCodeOne)
{
    gMessages.clear();
    // The hook is a plain function set outside any run time object, so it would stay active for
    // later tests if it were not reset at the end of this one.
    sslSetResultMessageHook(&KeepMessage);
    sslOBJ_REF none;
    dsDATA value(5);
    dsDATA args[1] = {dsDATA(1)};
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("a"), 1);
    const dsSTRID f("f");
    struct CASE {
        const char* message;
        // The lambdas capture the locals by reference, so they work on the same value and args
        // that the checks in the loop look at.
        std::function<sslRESULT()> call;
    };
    // One row for each operation that reports a message. Variants with plain arguments and with a
    // parameter list share the same wording, so the text alone does not tell which of the two was
    // called.
    const CASE cases[] = {
        {"Script wasn't parsed. For programmers: func idx 3, obj <null>",
         [&] { return none.CallFuncByIdx(3, args, 1, &value); }},
        {"handle event idx'3' on the <null> object", [&] { return none.HandleEvent(3, 1, args); }},
        {"handle bit-events on the <null> object", [&] { return none.HandleBitEvents(0x5); }},
        {"set var '3' on the <null> object", [&] { return none.SetVar(3, args[0]); }},
        {"calling function 'f' of the <null> object", [&] { return none.CallFuncByName(f, args, 1, &value); }},
        {"calling function 'f' of the <null> object", [&] { return none.CallFuncByNameParams(f, params, &value); }},
        {"handle event 'f' on the <null> object", [&] { return none.HandleEventByName(f, 1, args); }},
        {"handle event 'f' on the <null> object", [&] { return none.HandleEventByNameParams(f, params); }},
        {"set var 'f' on the <null> object", [&] { return none.SetVarByName(f, args[0]); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.message);
        gMessages.clear();
        EXPECT_EQ(c.call().code, 1);
        // Comparing the whole list, not searching in it, also proves that a failure is reported
        // exactly once and not again by an inner layer.
        EXPECT_EQ(gMessages, std::vector<std::string>{c.message});
        EXPECT_EQ(value.AsInt(), 5);   // results are left alone
    }
    // Reads empty their out value.
    EXPECT_EQ(none.GetVar(3, value).code, 1);
    // This is the difference from function results: a failed variable read clears its out value,
    // whereas the failed calls above kept the 5.
    EXPECT_TRUE(value.IsEmpty());
    // Filled again, because the value is already empty after GetVar and the next check would
    // otherwise pass without GetVarByName doing anything.
    value = dsDATA(5);
    gMessages.clear();
    EXPECT_EQ(none.GetVarByName(f, value).code, 1);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(gMessages, std::vector<std::string>{"get var 'f' on the <null> object"});
    EXPECT_EQ(g_seen.calls, 0);
    sslSetResultMessageHook(nullptr);
}

// Puts one member of each kind into a base class and reaches them through an object of a derived
// class. Asks first which kinds count as functions, then what a lookup by an unknown name returns
// and reports.
TEST_F(SslObjRefTest, MembersByNameAndTheirKinds)
{
    gMessages.clear();
    sslSetResultMessageHook(&KeepMessage);
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(base.AddCbFuncEx("Native()", &RecordObjRef, "", nullptr).code, 0);
    ASSERT_EQ(base.AddEvent("OnEvent()", "", nullptr).code, 0);
    ASSERT_EQ(base->AddStoredMember(dsSTRID("var"), nullptr, dsDATA(3)).code, 0);
    // The script function gets no code. It is there only to be found by HasFunc and is never
    // called.
    sslFUNC* script = nullptr;
    ASSERT_EQ(base->AddSslFunc(dsSTRID("Script"), &script).code, 0);
    // The derived class adds nothing of its own, so any member found through the object must have
    // come from the base.
    sslCLASS_REF derived = system.CreateClass(base);
    sslOBJ_REF object = system.CreateObject(derived, "o", nullptr);

    struct CASE {
        const char* name;
        bool isFunction;
    };
    // Native and script functions both count as functions. Events and variables are found by name
    // too, but HasFunc must say no to them, just as it does to a name that does not exist.
    const CASE cases[] = {{"Native", true}, {"Script", true}, {"OnEvent", false}, {"var", false}, {"none", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(object.HasFunc(dsSTRID(c.name)), c.isFunction);
    }

    // Found in the base class through the derived one.
    dsDATA value;
    ASSERT_EQ(object.GetVarByName(dsSTRID("var"), value).code, 0);
    EXPECT_EQ(value.AsInt(), 3);
    // No result is passed, yet RecordObjRef writes through its result pointer without a check. The
    // call therefore has to supply a value of its own for the native to write to.
    EXPECT_EQ(object.CallFuncByName(dsSTRID("Native"), nullptr, 0, nullptr).code, 0);
    EXPECT_EQ(g_seen.calls, 1);

    // An unknown variable empties the out value rather than leaving it.
    value = dsDATA(8);
    EXPECT_EQ(object.GetVarByName(dsSTRID("unknown"), value).code, 4);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(gMessages, std::vector<std::string>{"var 'unknown' not found in object 'o'"});
    // The failed read has left a message, which is dropped so that the list below holds just the
    // three that follow.
    gMessages.clear();
    EXPECT_EQ(object.SetVarByName(dsSTRID("unknown"), dsDATA(1)).code, 4);
    EXPECT_EQ(object.CallFuncByName(dsSTRID("unknown"), nullptr, 0, nullptr).code, 4);
    EXPECT_EQ(object.HandleEventByName(dsSTRID("unknown"), 0, nullptr).code, 4);
    // Order follows the calls. Reading and writing an unknown variable give the same text, while
    // functions and events are named by their own kind.
    EXPECT_EQ(gMessages, (std::vector<std::string>{"var 'unknown' not found in object 'o'",
                                                   "function 'unknown' not found in object 'o'",
                                                   "event 'unknown' not found in object 'o'"}));
    sslSetResultMessageHook(nullptr);
}

// Feeds signatures through AddCbFuncEx and checks the code, the parameter count and that refused
// ones leave no trace. Then covers name clashes, events and a finalised class.
TEST_F(SslObjRefTest, SignatureBinding)
{
    struct CASE {
        const char* signature;
        int code;
        // Compared only for rows that succeed; refused rows carry a 0 that is never looked at.
        int params;
    };
    // Parentheses, parameter types and the result type may be left out, and text after a complete
    // signature is ignored. In the Defaults row the escaped quote does not end the string, so the
    // comma after the closing quote still separates parameters and the count is 3. A part that was
    // begun but not finished, such as an empty default or an empty result type, gives code 3.
    const CASE cases[] = {
        {"IsPipeEmpty(pipe: string): bool", 0, 1},
        {"NoParens", 0, 0},
        {"Empty()", 0, 0},
        {"Three(a, b : int, c : * = 5)", 0, 3},
        {"Defaults(s: string = \"a \\\" b\", n := -3, f: bool = not true) : int", 0, 3},
        {"  Spaced ( x : float = 0.0015 ) : void  trailing text", 0, 1},
        {"", 3, 0},
        {"(a)", 3, 0},
        {"1Bad()", 3, 0},
        {"Unclosed(a, b", 3, 0},
        {"BadType(a: 3)", 3, 0},
        {"BadResult(a): ", 3, 0},
        {"BadDefault(a = )", 3, 0},
        {"OpenText(a = \"abc)", 3, 0},
    };
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.signature);
        // -7 can be neither a real index nor the -1 used for "not found", so any write to it on
        // failure would show.
        int index = -7;
        const sslRESULT r = cls.AddCbFuncEx(c.signature, &RecordObjRef, "", &index);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 0) {
            ASSERT_GE(index, 0);
            EXPECT_EQ(cls.GetMemberKind(index), MK_CB_FUNC);
            EXPECT_EQ(cls.GetParamCount(index), c.params);
        } else {
            EXPECT_EQ(index, -7);
        }
    }
    // Six rows above have code 0, so a count of 6 shows that none of the refused signatures added
    // a half-built member.
    EXPECT_EQ(cls.GetMemberCount(), 6);

    // A name already in use, as function or event, is refused with 4.
    EXPECT_EQ(cls.AddCbFuncEx("Empty(x)", &RecordObjRef, "", nullptr).code, 4);
    EXPECT_EQ(cls.AddEvent("NoParens", "", nullptr).code, 4);
    int eventIndex = -1;
    EXPECT_EQ(cls.AddEvent("OnDone(who: string)", "", &eventIndex).code, 0);
    EXPECT_EQ(cls.GetMemberKind(eventIndex), MK_EVENT);
    EXPECT_EQ(cls.GetParamCount(eventIndex), 1);
    // Events take no result type; what follows is ignored.
    EXPECT_EQ(cls.AddEvent("OnOther(): int", "", nullptr).code, 0);

    // Finalising closes the class: new functions and events are refused with code 1 from here on,
    // even though their names are free and their signatures valid.
    cls.Finalize();
    EXPECT_EQ(cls.AddCbFuncEx("Late()", &RecordObjRef, "", nullptr).code, 1);
    EXPECT_EQ(cls.AddEvent("OnLate()", "", nullptr).code, 1);
}

// Follows one native through calls by name and by index, with too few arguments, with wrong
// targets and finally on a removed object. The running call count in g_seen tells which of these
// reached the native.
TEST_F(SslObjRefTest, CallByNameReachesTheCallback)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    int index = -1;
    ASSERT_EQ(cls.AddCbFuncEx("Do(a: int, b: int): int", &RecordObjRef, "", &index).code, 0);
    ASSERT_EQ(cls.AddEvent("OnDo()", "", nullptr).code, 0);
    // Only the address matters; it serves as the native pointer that GetNative must hand back
    // unchanged.
    int owner = 0;
    sslOBJ_REF object = system.CreateObject(cls, "worker", &owner);
    sslOBJ_REF caller = system.CreateObject(cls, "boss", nullptr);
    EXPECT_EQ(object.GetNative(), &owner);
    EXPECT_TRUE(object.HasFunc(dsSTRID("Do")));
    EXPECT_FALSE(object.HasFunc(dsSTRID("OnDo")));
    EXPECT_FALSE(object.HasFunc(dsSTRID("Missing")));

    dsDATA args[2] = {dsDATA(7), dsDATA(8)};
    // Starts as a string so that resultWasEmpty proves the call cleared the old content before the
    // native saw it.
    dsDATA result = dsDATA::FromString("stale");
    EXPECT_EQ(object.CallFuncByName(dsSTRID("Do"), args, 2, &result, &caller).code, 0);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.count, 2);
    EXPECT_EQ(g_seen.firstArg, 7);
    EXPECT_TRUE(g_seen.resultWasEmpty);
    EXPECT_EQ(g_seen.self, object);
    EXPECT_EQ(g_seen.caller, caller);
    // Both type and value have changed: the stale string has been replaced by an int, 2 arguments
    // times 10.
    EXPECT_EQ(result.GetType(), &dsGetIntType());
    EXPECT_EQ(result.AsInt(), 20);

    // By index; without a bound object the caller is null.
    EXPECT_EQ(object.CallFuncByIdx(index, args, 2, &result).code, 0);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_TRUE(g_seen.caller.IsNull());
    // A missing argument without a default arrives as an empty value (the
    // parameter types are not resolved: this run time was never Init'ed).
    EXPECT_EQ(object.CallFuncByIdx(index, args, 1, &result).code, 0);
    EXPECT_EQ(g_seen.calls, 3);
    // One argument was passed but the native sees two, because the call fills up to the declared
    // parameter count. Natives can therefore index all their declared parameters.
    EXPECT_EQ(g_seen.count, 2);

    // Missing name, an event, a bad index: nothing runs.
    result.AssignInt(3);
    // Code 4 means that the name was not found. Code 7 means that the member exists but is no
    // function, or that the index lies outside the class, at either end.
    EXPECT_EQ(object.CallFuncByName(dsSTRID("Nope"), args, 2, &result).code, 4);
    EXPECT_EQ(object.CallFuncByName(dsSTRID("OnDo"), args, 2, &result).code, 7);
    EXPECT_EQ(object.CallFuncByIdx(99, args, 2, &result).code, 7);
    EXPECT_EQ(object.CallFuncByIdx(-1, args, 2, &result).code, 7);
    EXPECT_EQ(g_seen.calls, 3);
    // None of the four refused calls touched the result, so the 3 set before them is still there.
    EXPECT_EQ(result.AsInt(), 3);

    // Events without handlers succeed; functions are not events.
    EXPECT_EQ(object.HandleEventByName(dsSTRID("OnDo"), 0, nullptr).code, 0);
    // The event functions tell the same two cases apart: 7 for a member that is not an event, 4
    // for an unknown name.
    EXPECT_EQ(object.HandleEventByName(dsSTRID("Do"), 0, nullptr).code, 7);
    EXPECT_EQ(object.HandleEventByName(dsSTRID("OnNope"), 0, nullptr).code, 4);

    // A native on a dead object does not run, and the call succeeds.
    system.RemoveObject(object);
    // Removal does not invalidate the reference held here. The object stays in memory, marked
    // dead, and can still be asked and called.
    EXPECT_TRUE(object.IsDead());
    EXPECT_EQ(object.CallFuncByName(dsSTRID("Do"), args, 2, &result).code, 0);
    EXPECT_EQ(g_seen.calls, 3);
    // Code 0 alone does not prove that the native ran: on a dead object the call succeeds but the
    // result keeps its old content, here 3.
    EXPECT_EQ(result.AsInt(), 3);
}

// A derived class sees its base's functions, the base does not see the derived ones, and a base
// stops accepting members once something derives from it.
TEST_F(SslObjRefTest, DerivedClassesInheritMembers)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    int baseIndex = -1;
    ASSERT_EQ(base.AddCbFuncEx("Base()", &RecordObjRef, "", &baseIndex).code, 0);
    sslCLASS_REF derived = system.CreateClass(base);
    EXPECT_EQ(derived.GetSystem(), &system);
    // Deriving finalises the base.
    EXPECT_NE(base.GetFlags() & sslCLASS_FINALIZED, 0);
    EXPECT_EQ(base.AddCbFuncEx("Later()", &RecordObjRef, "", nullptr).code, 1);

    int ownIndex = -1;
    ASSERT_EQ(derived.AddCbFuncEx("Own()", &RecordObjRef, "", &ownIndex).code, 0);
    // An inherited member has the same index in both classes, and the derived class's own members
    // come after it. An index taken from the base is therefore valid for derived objects as well.
    EXPECT_EQ(derived.FindMember(dsSTRID("Base")), baseIndex);
    EXPECT_GT(ownIndex, baseIndex);
    // The names of inherited members are taken as well, so a native cannot be redeclared in the
    // derived class; it gives 4 like a clash within one class.
    EXPECT_EQ(derived.AddCbFuncEx("Base()", &RecordObjRef, "", nullptr).code, 4);
    EXPECT_EQ(base.FindMember(dsSTRID("Own")), -1);

    // Both the name and the native pointer are optional; a nameless object can still be called.
    sslOBJ_REF object = system.CreateObject(derived, nullptr, nullptr);
    EXPECT_EQ(object.CallFuncByName(dsSTRID("Base"), nullptr, 0, nullptr).code, 0);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(SslObjRefTest, ObjectLifetimeAndNames)
{
    // The live counters are not tied to this fixture's run time, so the checks compare with the
    // values at the start instead of expecting fixed numbers.
    const int32_t liveBefore = sslGetLiveObjectCount();
    const int32_t classesBefore = sslGetLiveClassCount();
    {
        // The inner block makes all local references to the class and its objects go away before
        // the class count is compared at the end.
        sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        sslOBJ_REF first = system.CreateObject(cls, "pipe", nullptr);
        const int32_t held = first.GetRefCount();   // ours and the run time's
        EXPECT_GT(held, 1);
        {
            sslOBJ_REF copy = first;
            EXPECT_EQ(first.GetRefCount(), held + 1);
            // Assigning a reference to itself must neither lose nor add a count, whatever order
            // the release and the new reference happen in.
            tvxtest::SelfAssign(copy);
            EXPECT_EQ(first.GetRefCount(), held + 1);
        }
        EXPECT_EQ(first.GetRefCount(), held);
        // Two objects may share a name. Both are listed, but lookup keeps returning the first.
        sslOBJ_REF second = system.CreateObject(cls, "pipe", nullptr);
        EXPECT_TRUE(second.GetName() == "pipe");
        EXPECT_EQ(system.FindObject("pipe"), first);   // the older one keeps the name
        EXPECT_EQ(system.GetObjectCount(), 2);

        system.RemoveObject(first);
        system.RemoveObject(first);   // already dead: nothing
        // The second object still lives and is still listed under its own name, yet the name
        // lookup does not pass on to it when the first owner goes.
        EXPECT_TRUE(system.FindObject("pipe").IsNull());
        // Only the local reference is left. If the second RemoveObject had released the run time's
        // share again, the count would be 0 here.
        EXPECT_EQ(first.GetRefCount(), 1);
        EXPECT_EQ(system.GetObjectCount(), 1);

        // Releasing the last reference to a dead object destroys it; a live,
        // listed object survives its callers' references.
        first.Release();
        // Of the two objects created, only the second is left: the first was dead and has just
        // lost its last reference.
        EXPECT_EQ(sslGetLiveObjectCount(), liveBefore + 1);
        second.Release();
        // Unchanged, because the run time still holds the second object in its list; it takes Term
        // to let it go.
        EXPECT_EQ(sslGetLiveObjectCount(), liveBefore + 1);
        // TearDown calls Term once more, so a second Term on the same run time has to be harmless.
        system.Term();
        EXPECT_EQ(sslGetLiveObjectCount(), liveBefore);
    }
    EXPECT_EQ(sslGetLiveClassCount(), classesBefore);
}

// Copies one object's reference from several threads at once. Each of the 4 threads takes and
// drops 2 references in each of its 2000 rounds, 16000 in all, so a count that is not updated
// atomically would very likely end up wrong.
TEST_F(SslObjRefTest, ReferencesCountAcrossThreads)
{
    const int32_t liveBefore = sslGetLiveObjectCount();
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF object = system.CreateObject(cls, nullptr, nullptr);
    const int32_t held = object.GetRefCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&object] {
            for (int i = 0; i < 2000; ++i) {
                sslOBJ_REF copy(object);
                // Takes the second reference through the value type, so that its copy and release
                // paths are run concurrently too.
                dsDATA value = copy.ToData();
            }
        });
    }
    // All threads must have ended before the count is read, and a std::thread that is destroyed
    // while still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(object.GetRefCount(), held);
    system.RemoveObject(object);
    object.Release();
    EXPECT_EQ(sslGetLiveObjectCount(), liveBefore);
}

// Objects created in mixed order must all be found by name, whatever order the run time keeps them
// in. The last distinct name is a two-byte UTF-8 letter, whose bytes are negative where char is
// signed; sorting and searching must treat such bytes alike or the name would be missed.
TEST_F(SslObjRefTest, NamedObjectsSortByBytes)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    const char* names[] = {"b", "a", "ab", "B", "\xc3\xa9", "a"};
    for (const char* n : names)
        system.CreateObject(cls, n, nullptr);
    for (const char* n : {"a", "ab", "b", "B", "\xc3\xa9"}) {
        SCOPED_TRACE(n);
        sslOBJ_REF found = system.FindObject(n);
        ASSERT_FALSE(found.IsNull());
        // Compares the name found, since a search that stops at a neighbour would also return a
        // non-null object. Upper and lower case are distinct: "b" and "B" are two objects.
        EXPECT_STREQ(found.GetName().CStr(), n);
    }
    // "c" falls between existing names in byte order, so the search has to end without a match and
    // not settle for the nearest one.
    EXPECT_TRUE(system.FindObject("c").IsNull());
    EXPECT_TRUE(system.FindObject("").IsNull());
    EXPECT_TRUE(system.FindObject(nullptr).IsNull());
}

// Covers the data type that carries object references: reference counting through copies,
// defaults, comparison, reading back as a reference, and members and calls that are passed on to
// the object's class.
TEST_F(SslObjRefTest, ObjectValueType)
{
    const dsDATA_TYPE& type = dsGetSslObjectType();
    EXPECT_EQ(type.GetTypeId(), 15);
    EXPECT_STREQ(type.GetTypeName(), "ssl_object");
    EXPECT_EQ(type.GetTypeIndex(), dsTYPE_INDEX_SSL_OBJECT);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_SSL_OBJECT), &type);

    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls.AddCbFuncEx("Do(a)", &RecordObjRef, "", nullptr).code, 0);
    sslOBJ_REF a = system.CreateObject(cls, "a", nullptr);
    sslOBJ_REF b = system.CreateObject(cls, "b", nullptr);

    // Baselines are taken before the first value is made, and no callback has run yet, so g_seen
    // holds nothing that would distort them.
    const int32_t heldA = a.GetRefCount();
    const int32_t heldB = b.GetRefCount();
    dsDATA va = a.ToData();
    EXPECT_EQ(va.GetType(), &type);
    EXPECT_EQ(a.GetRefCount(), heldA + 1);
    {
        dsDATA copy(va);
        EXPECT_EQ(a.GetRefCount(), heldA + 2);
        // Overwriting the copy gives back its reference to a and takes one to b; leaving the block
        // then returns b to heldB.
        copy = b.ToData();
        EXPECT_EQ(a.GetRefCount(), heldA + 1);
    }
    EXPECT_EQ(b.GetRefCount(), heldB);
    dsSTRING text;
    type.ToText(text, va.Word());
    // An object's text is "undef" even for a living, named object, so the text cannot be used to
    // tell objects or null references apart.
    EXPECT_TRUE(text == "undef");

    // Defaults and null-type values are null references, equal to each other.
    dsDATA empty;
    empty.Reset(&type);
    dsDATA null;
    null.Reset(&dsGetNullType());
    ASSERT_TRUE(null.ConvertTo(&type, dsCONV_ASSIGN));
    EXPECT_EQ(null.GetType(), &type);
    EXPECT_EQ(empty.Compare(null), 0);
    text = "stale";
    type.ToText(text, empty.Word());
    EXPECT_TRUE(text == "undef");
    EXPECT_EQ(va.Compare(a.ToData()), 0);
    // -1 comes back in both directions, so it means "different" and not "less". These values can
    // be tested for equality but not sorted.
    EXPECT_EQ(va.Compare(b.ToData()), -1);
    EXPECT_EQ(b.ToData().Compare(va), -1);
    dsDATA eq;
    // The 1 returned says that the operator was carried out; the answer itself is in eq.
    ASSERT_EQ(va.ApplyBinaryOp(dsOP_EQ, b.ToData(), eq), 1);
    EXPECT_FALSE(eq.AsBool());
    ASSERT_EQ(va.ApplyBinaryOp(dsOP_NE, b.ToData(), eq), 1);
    EXPECT_TRUE(eq.AsBool());
    ASSERT_EQ(empty.ApplyBinaryOp(dsOP_EQ, null, eq), 1);
    EXPECT_TRUE(eq.AsBool());

    // Reads as a reference.
    EXPECT_EQ(dsDataToSslRef(va), a);
    EXPECT_TRUE(dsDataToSslRef(dsDATA(5)).IsNull());
    EXPECT_TRUE(dsDataToSslRef(dsDATA()).IsNull());
    // Starts as b so that a successful read is seen to replace it.
    sslOBJ_REF out = b;
    EXPECT_TRUE(dsDataGetSslRef(va, out, dsCONV_TYPED_READ));
    EXPECT_EQ(out, a);
    EXPECT_FALSE(dsDataGetSslRef(dsDATA(5), out, dsCONV_EXPLICIT));
    // A failed read leaves the out reference alone, so it still holds a. The status version,
    // sslDataToObjRef, clears it instead.
    EXPECT_EQ(out, a);
    dsDATA nullValue;
    nullValue.Reset(&dsGetNullType());
    EXPECT_TRUE(dsDataGetSslRef(nullValue, out, dsCONV_EXPLICIT));
    EXPECT_TRUE(out.IsNull());
    // The dsDATA members read the same way.
    EXPECT_EQ(va.ToSslRef(), a);
    EXPECT_TRUE(dsDATA(5).ToSslRef().IsNull());
    sslOBJ_REF viaMember;
    EXPECT_TRUE(va.GetSslRef(viaMember, dsCONV_TYPED_READ));
    EXPECT_EQ(viaMember, a);
    EXPECT_FALSE(dsDATA(5).GetSslRef(viaMember, dsCONV_EXPLICIT));
    EXPECT_EQ(viaMember, a);
    // Nothing converts an object into other types.
    dsDATA asInt(va);
    // The conversion works in place, so it is tried on a copy and va stays usable for the checks
    // below.
    EXPECT_FALSE(asInt.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));

    // Members through the value type: the object's class answers.
    EXPECT_TRUE(type.HasMember(dsSTRID("Do"), va.Word()));
    EXPECT_FALSE(type.HasMember(dsSTRID("Nope"), va.Word()));
    // A null reference has no class to ask, so the answer is false and not a failure.
    EXPECT_FALSE(type.HasMember(dsSTRID("Do"), empty.Word()));

    // Methods through the value type.
    dsDATA arg(4);
    dsDATA result = dsDATA::FromString("stale");
    EXPECT_TRUE(type.CallFunction(dsSTRID("Do"), va.Word(), &arg, 1, &result));
    // One argument times 10, in place of the stale string.
    EXPECT_EQ(result.AsInt(), 10);
    EXPECT_EQ(g_seen.self, a);
    EXPECT_FALSE(type.CallFunction(dsSTRID("Nope"), va.Word(), &arg, 1, &result));
    EXPECT_FALSE(type.CallFunction(dsSTRID("Do"), empty.Word(), &arg, 1, &result));
    // The unknown method and the null object both return false and leave the result of the last
    // good call in place.
    EXPECT_EQ(result.AsInt(), 10);
}

// Checks the conversion that returns a code and reports a message on failure. Null is a valid
// reference, but a value with no type at all is not.
TEST_F(SslObjRefTest, ValueToReferenceWithStatus)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    sslOBJ_REF a = system.CreateObject(cls, "a", nullptr);
    sslOBJ_REF b = system.CreateObject(cls, "b", nullptr);
    dsDATA nullValue;
    nullValue.Reset(&dsGetNullType());
    // Not the same as nullValue: this one has the object type and holds a null reference, the
    // other has the null type. Both convert with code 0.
    dsDATA nullObject;
    nullObject.Reset(&dsGetSslObjectType());

    struct CASE {
        const char* name;
        dsDATA value;
        int code;
        const sslOBJ_REF* expected;   // null: the out reference is null
        const char* message;          // of a failure
    };
    // The untyped value is reported as <null>, although the null type proper is accepted. The
    // string "a" fails even though an object of that name exists, as the conversion does not look
    // names up.
    const CASE cases[] = {
        {"object", a.ToData(), 0, &a, nullptr},
        {"null object", nullObject, 0, nullptr, nullptr},
        {"null type", nullValue, 0, nullptr, nullptr},
        {"untyped", dsDATA(), 7, nullptr, "can't convert <null> data to sslOBJ_REF"},
        {"int", dsDATA(5), 7, nullptr, "can't convert <int> data to sslOBJ_REF"},
        {"string", dsDATA::FromString("a"), 7, nullptr, "can't convert <string> data to sslOBJ_REF"},
    };
    sslSetResultMessageHook(&KeepMessage);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        gMessages.clear();
        sslOBJ_REF out = b;   // cleared first, whatever happens
        const sslRESULT r = sslDataToObjRef(c.value, out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.line, 0);
        // A null expected pointer covers both the accepted null values and the failures; in either
        // case the b put into out beforehand must be gone.
        if (c.expected) {
            EXPECT_EQ(out, *c.expected);
        } else {
            EXPECT_TRUE(out.IsNull());
        }
        if (c.message) {
            EXPECT_EQ(gMessages, std::vector<std::string>{c.message});
        } else {
            // Success has to be silent, including the rows that produce a null reference.
            EXPECT_TRUE(gMessages.empty());
        }
    }
    sslSetResultMessageHook(nullptr);
    // The value read is left as it was.
    dsDATA value = a.ToData();
    sslOBJ_REF out;
    ASSERT_EQ(sslDataToObjRef(value, out).code, 0);
    // Unlike ConvertTo, which changes a value in place, this conversion only reads, so type and
    // reference are still there afterwards.
    EXPECT_EQ(value.GetType(), &dsGetSslObjectType());
    EXPECT_EQ(dsDataToSslRef(value), a);
}

}   // namespace
