/*
 * Checks the script evaluator by running small functions assembled by hand from opcodes, so that
 * each test fixes the exact instructions instead of relying on the script parser. A test adds
 * functions or event handlers to the fixture's class, creates an object of it, calls in from
 * native code and then reads the status, the result and the object's "hp" member. "hp" starts at
 * 10 and serves as a trace of how far a run got, since several listings assign it after the point
 * under test. Failure texts arrive through a message hook in a shared list, which has to be
 * cleared between runs whose messages must not mix.
 */
#include "engine/ssl/ssl_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;

using ssl_test::AddFunction;
using ssl_test::Id;
using ssl_test::MakeDesc;
using ssl_test::SslTest;

// Gives each test a class with one stored int, "hp", and collects the messages of failed results.
// Teardown also acts as a check on the evaluator: a test that passes its own expectations still
// fails if a call left anything on the run-time stack.
class SslEvalTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        gMessages.clear();
        // The list is emptied before the hook goes in, so messages kept by an earlier test cannot
        // satisfy a search in this one.
        sslSetResultMessageHook(&KeepMessage);
        cls = system.CreateClass(sslCLASS_REF());
        // The expected values build on this 10: an untouched member still reads 10, and the loop
        // test ends at 18.
        ASSERT_EQ(cls->AddStoredMember(dsSTRID("hp"), &dsGetIntType(), dsMakeIntData(10)).code, 0);
    }
    void TearDown() override
    {
        sslSetResultMessageHook(nullptr);
        // These counts are checked after failed calls too, so an error path must drop its operands
        // and locals just as a normal return does.
        EXPECT_EQ(system.GetStack().Count(), 0);
        EXPECT_EQ(system.GetStack().LocalCount(), 0);
        cls.Release();
        SslTest::TearDown();
    }

    sslRESULT Call(const sslOBJ_REF& object, const char* name, std::initializer_list<dsDATA> args, dsDATA* result)
    {
        // Elements of an initializer_list are const, so the values are copied into a vector that
        // can hand out a plain pointer. Callers interested only in the status pass a null result.
        std::vector<dsDATA> values(args);
        return object.CallFuncByName(dsSTRID(name), values.data(), static_cast<int>(values.size()), result);
    }

    // True when a failure on the way formed exactly this message.
    static bool Said(const std::string& message)
    {
        // The whole text must match, but it may stand anywhere in the list, because one failure
        // can add further messages on its way out.
        for (const std::string& m : gMessages)
            if (m == message)
                return true;
        return false;
    }

    sslCLASS_REF cls;
};

// Covers calls from native code with too few, too many and wrongly typed arguments. f(1) takes b
// from its default and gives 1 * 100 + 5 = 105; f(1, 2, 3) ignores the 3 and gives 102. The int
// passed to g becomes a float, while a float passed for an int is refused, even 2.0, which has no
// fraction to lose.
TEST_F(SslEvalTest, ParametersTakeDefaultsDropSurplusAndConvertInCallMode)
{
    // f(a: int, b: int = 5): int { return a * 100 + b; }   g(x: float): float { return x; }
    AddFunction(cls, MakeDesc("f", {{"a", &dsGetIntType()}, {"b", &dsGetIntType(), dsMakeIntData(5)}}),
                {{OP_PUSH_ARG, 0},
                 {OP_PUSH_INT, 100},
                 {OP_BINARY, dsOP_MUL},
                 {OP_PUSH_ARG, 1},
                 {OP_BINARY, dsOP_ADD},
                 {OP_RETURN_VALUE}});
    AddFunction(cls, MakeDesc("g", {{"x", &dsGetFloatType()}}, &dsGetFloatType()),
                {{OP_PUSH_ARG, 0}, {OP_RETURN_VALUE}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    // The expected messages take the float type's name from the type itself, so they do not depend
    // on how it is spelled.
    const std::string floatName = dsGetFloatType().GetTypeName();
    struct CASE {
        const char* function;
        std::vector<dsDATA> args;
        int code;
        dsDATA result;
        std::string message;
    };
    const CASE cases[] = {
        {"f", {dsMakeIntData(1)}, 0, dsMakeIntData(105), ""},
        {"f", {dsMakeIntData(1), dsMakeIntData(2), dsMakeIntData(3)}, 0, dsMakeIntData(102), ""},
        {"g", {dsMakeIntData(3)}, 0, dsDATA::FromFloat(3.0f), ""},
        // Call mode converts no float to an int (only explicit conversions do).
        {"f",
         {dsDATA::FromFloat(3.9f)},
         7,
         dsDATA(),
         "invalid '$o.f' parameter 1 type (got <" + floatName + ">, want <int>)"},
        {"f",
         {dsMakeIntData(1), dsDATA::FromFloat(2.0f)},
         7,
         dsDATA(),
         "invalid '$o.f' parameter 2 type (got <" + floatName + ">, want <int>)"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        gMessages.clear();
        std::vector<dsDATA> args = cases[i].args;
        dsDATA result;
        EXPECT_EQ(
            object.CallFuncByName(dsSTRID(cases[i].function), args.data(), static_cast<int>(args.size()), &result).code,
            cases[i].code);
        if (cases[i].code == 0) {
            // The type is compared as well as the value, so g(3) has to return a float 3.0 and not
            // the int it was given.
            EXPECT_EQ(result.GetType(), cases[i].result.GetType());
            EXPECT_EQ(result.Compare(cases[i].result), 0);
        } else {
            EXPECT_TRUE(Said(cases[i].message)) << (gMessages.empty() ? "(none)" : gMessages.front());
        }
    }
}

// Contrasts two kinds of failure that both end in status 7. The unknown identifier ends the run on
// the spot, so the assignment after it is not reached and "hp" stays 10. The unknown object is
// only noted, the run carries on, and "hp" becomes 2 before the status is reported.
TEST_F(SslEvalTest, UnknownIdentifierStopsAtOnceUnknownObjectAtTheEnd)
{
    // early() { nope; hp = 1; }   late() { $missing; hp = 2; }
    AddFunction(cls, MakeDesc("early", {}),
                {{OP_PUSH_IDENT, Id("nope")}, {OP_POP}, {OP_PUSH_IDENT, Id("hp")}, {OP_PUSH_INT, 1}, {OP_ASSIGN}});
    sslFUNC* late = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("late"), &late).code, 0);
    late->SetDesc(MakeDesc("late", {}), true);
    // OP_PUSH_NAMED_OBJECT names its object by an index into the constants, so this text must be
    // the first one pushed to match operand 0.
    late->constants.Push(dsDATA::FromString("missing"));
    ssl_test::Emit(*late,
                   {{OP_PUSH_NAMED_OBJECT, 0}, {OP_POP}, {OP_PUSH_IDENT, Id("hp")}, {OP_PUSH_INT, 2}, {OP_ASSIGN}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    dsDATA hp;

    EXPECT_EQ(Call(object, "early", {}, nullptr).code, 7);
    EXPECT_TRUE(Said("$o.early(): identifier 'nope' is not found"));
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
    EXPECT_EQ(hp.AsInt(), 10);

    gMessages.clear();
    EXPECT_EQ(Call(object, "late", {}, nullptr).code, 7);
    EXPECT_TRUE(Said("unknown object '$missing' accessed from function '$o.late'"));
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
    EXPECT_EQ(hp.AsInt(), 2);
}

// The int 1 given for the float b is converted, so sum(2, 1) returns 2 * 100 + 1 = 201 as a float.
// A string is refused for either parameter, even "1", whose text is a number.
TEST_F(SslEvalTest, ArgumentsTakeDefaultsAndConvert)
{
    // sum(a: int, b: float = 5): float { return a * 100 + b; }
    AddFunction(
        cls,
        MakeDesc("sum", {{"a", &dsGetIntType()}, {"b", &dsGetFloatType(), dsDATA::FromFloat(5.0f)}}, &dsGetFloatType()),
        {{OP_PUSH_ARG, 0},
         {OP_PUSH_INT, 100},
         {OP_BINARY, dsOP_MUL},
         {OP_PUSH_ARG, 1},
         {OP_BINARY, dsOP_ADD},
         {OP_RETURN_VALUE}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    struct CASE {
        std::vector<dsDATA> args;
        int code;
        float result;
    };
    const CASE cases[] = {
        {{dsMakeIntData(1)}, 0, 105.0f},
        {{dsMakeIntData(1), dsDATA::FromFloat(2.5f), dsMakeIntData(3)}, 0, 102.5f},   // the third is dropped
        {{dsMakeIntData(2), dsMakeIntData(1)}, 0, 201.0f},                            // int to float, mode 3
        {{dsDATA::FromString("many")}, 7, 0.0f},
        {{dsMakeIntData(2), dsDATA::FromString("1")}, 7, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<dsDATA> args = cases[i].args;
        dsDATA result;
        EXPECT_EQ(object.CallFuncByName(dsSTRID("sum"), args.data(), static_cast<int>(args.size()), &result).code,
                  cases[i].code);
        if (cases[i].code == 0) {
            EXPECT_EQ(result.GetType(), &dsGetFloatType());
            EXPECT_FLOAT_EQ(result.AsFloat(), cases[i].result);
        }
    }
}

// Runs a while loop with a typed local, a parameter without a type and a member updated on every
// pass.
TEST_F(SslEvalTest, ControlFlowLocalsAndMembers)
{
    // count(n): { var i: int; while (i < n) { i = i + 1; hp = hp + 2; } return i; }
    sslFUNC* f = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("count"), &f).code, 0);
    f->SetDesc(MakeDesc("count", {{"n"}}), true);
    // The local's type is chosen by its index in this list: the 0 pushed ahead of OP_DECLARE_LOCAL
    // picks the int pushed here.
    f->types.Push(&dsGetIntType());
    // Jump operands are positions in the code array, not instruction counts. An OP_PUSH_IDENT
    // fills three positions and the other instructions used here fill one, so adding or removing a
    // line means renumbering both jumps: 23 is the load of the result, 2 the start of the loop
    // test.
    ssl_test::Emit(*f, {{OP_PUSH_INT, 0},            // 0: type index of "int"
                        {OP_DECLARE_LOCAL, 0},       // 1
                        {OP_PUSH_LOCAL, 0},          // 2: loop start
                        {OP_PUSH_ARG, 0},            // 3
                        {OP_BINARY, dsOP_LT},        // 4
                        {OP_JUMP_IF_FALSE, 23},      // 5
                        {OP_PUSH_LOCAL, 0},          // 6
                        {OP_PUSH_LOCAL, 0},          // 7
                        {OP_PUSH_INT, 1},            // 8
                        {OP_BINARY, dsOP_ADD},       // 9
                        {OP_ASSIGN},                 // 10
                        {OP_PUSH_IDENT, Id("hp")},   // 11-13
                        {OP_PUSH_IDENT, Id("hp")},   // 14-16
                        {OP_PUSH_INT, 2},            // 17
                        {OP_BINARY, dsOP_ADD},       // 18
                        {OP_ASSIGN},                 // 19
                        {OP_JUMP, 2},                // 20
                        {OP_POP},                    // 21 (not reached)
                        {OP_POP},                    // 22 (not reached)
                        {OP_PUSH_LOCAL, 0},          // 23
                        {OP_RETURN_VALUE}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    dsDATA result;
    ASSERT_EQ(Call(object, "count", {dsMakeIntData(4)}, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 4);
    dsDATA hp;
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
    // Four passes add 2 each to the initial 10.
    EXPECT_EQ(hp.AsInt(), 18);
    // The identifier cache holds the class and the index.
    EXPECT_EQ(f->code[12].operand, sslPackPointer(cls.Get()));
    // The identifier at 11 keeps its class in position 12 and the member's index in position 13.
    EXPECT_EQ(f->code[13].operand, cls.FindMember(dsSTRID("hp")));
}

// Runs one function on objects of two classes, so that what its identifier remembers from one
// class must not be used for the other.
TEST_F(SslEvalTest, IdentifiersResolvePerClass)
{
    // get() { return hp; } run on objects of a class without "hp" too.
    sslCLASS_REF bare = system.CreateClass(sslCLASS_REF());
    // Gives the second class a stored member of its own, so a lookup that went by a remembered
    // index without checking the class would have something to read by mistake.
    ASSERT_EQ(bare->AddStoredMember(dsSTRID("other"), nullptr, dsDATA()).code, 0);
    sslFUNC* f = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("get"), &f).code, 0);
    f->SetDesc(MakeDesc("get", {}), true);
    ssl_test::Emit(*f, {{OP_PUSH_IDENT, Id("hp")}, {OP_RETURN_VALUE}});
    sslOBJ_REF a = system.CreateObject(cls, "a", nullptr);
    sslOBJ_REF b = system.CreateObject(bare, "b", nullptr);

    dsDATA result;
    // The function is run directly on each object, because a call by name would not find "get" in
    // the second class. The order matters: the first run fills the cache for one class, the next
    // two must fail on the other, and the last must work again.
    EXPECT_EQ(ssl::CallScriptFunction(*f, a.Get(), 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 10);
    EXPECT_EQ(ssl::CallScriptFunction(*f, b.Get(), 0, &result).code, 7);
    EXPECT_EQ(ssl::CallScriptFunction(*f, b.Get(), 0, &result).code, 7);   // through the cache
    EXPECT_EQ(ssl::CallScriptFunction(*f, a.Get(), 0, &result).code, 0);

    // Names of the global object are found after self's class.
    sslCLASS* global = system.GetGlobalObject()->GetClass();
    // The global object's class already has a fixed layout, so it is opened for the new constant
    // and fixed again before any script looks the name up.
    global->UnfixLayout();
    ASSERT_EQ(global->AddConst(dsSTRID("G"), dsMakeIntData(7)).code, 0);
    global->FixLayout();
    sslFUNC* g = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("g"), &g).code, 0);
    g->SetDesc(MakeDesc("g", {}), true);
    ssl_test::Emit(*g, {{OP_PUSH_IDENT, Id("G")}, {OP_RETURN_VALUE}});
    // The first run resolves G and the second goes through what the first one stored; both must
    // give 7.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(ssl::CallScriptFunction(*g, a.Get(), 0, &result).code, 0);
        EXPECT_EQ(result.AsInt(), 7);
    }
    // Position 2 is the identifier's index word, which also carries the flag telling that the
    // index belongs to the global object's class and not to self's.
    EXPECT_NE(g->code[2].operand & sslIDENT_IN_GLOBAL, 0);
}

// Goes further than the unknown object above: the missing object is also used, first for a member
// and then for a call with one argument. Each step has to leave a value for the next one to
// consume, so the stack stays balanced and the final assignment still runs.
TEST_F(SslEvalTest, DeferredErrorsLetTheRunFinish)
{
    // f() { $missing.x; hp = 1; } : the run goes on and reports 7 at its end.
    sslFUNC* f = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("f"), &f).code, 0);
    f->SetDesc(MakeDesc("f", {}), true);
    f->constants.Push(dsDATA::FromString("missing"));
    ssl_test::Emit(*f, {{OP_PUSH_NAMED_OBJECT, 0},
                        {OP_SUBREF, Id("x")},
                        {OP_PUSH_INT, 0},
                        {OP_CALL, 1},   // a call through the null member pushes an empty value
                        {OP_POP},
                        {OP_PUSH_IDENT, Id("hp")},
                        {OP_PUSH_INT, 1},
                        {OP_ASSIGN}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    EXPECT_EQ(Call(object, "f", {}, nullptr).code, 7);
    dsDATA hp;
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
    EXPECT_EQ(hp.AsInt(), 1);
}

// Arguments are matched to parameters by name, whatever their order. The caller passes b = 1
// before a = 2 and gets 2 * 10 + 1 = 21, where matching by position would give 12. With only a = 3
// the default of b applies and the result is 39.
TEST_F(SslEvalTest, CallsByName)
{
    // pair(a, b) { return a * 10 + b; }   caller() { return pair(b = 1, a = 2); }
    AddFunction(cls, MakeDesc("pair", {{"a"}, {"b", nullptr, dsMakeIntData(9)}}),
                {{OP_PUSH_ARG, 0},
                 {OP_PUSH_INT, 10},
                 {OP_BINARY, dsOP_MUL},
                 {OP_PUSH_ARG, 1},
                 {OP_BINARY, dsOP_ADD},
                 {OP_RETURN_VALUE}});
    // This flag is combined with the argument count in the operand of OP_CALL; each value counted
    // there is preceded by an OP_ARG_NAME.
    const intptr_t byName = sslCALL_BY_NAME;
    AddFunction(cls, MakeDesc("caller", {}),
                {{OP_PUSH_IDENT, Id("pair")},
                 {OP_ARG_NAME, Id("b")},
                 {OP_PUSH_INT, 1},
                 {OP_ARG_NAME, Id("a")},
                 {OP_PUSH_INT, 2},
                 {OP_CALL, 2 | byName},
                 {OP_RETURN_VALUE}});
    AddFunction(cls, MakeDesc("defaulted", {}),
                {{OP_PUSH_IDENT, Id("pair")},
                 {OP_ARG_NAME, Id("a")},
                 {OP_PUSH_INT, 3},
                 {OP_CALL, 1 | byName},
                 {OP_RETURN_VALUE}});
    AddFunction(cls, MakeDesc("unknown", {}),
                {{OP_PUSH_IDENT, Id("pair")},
                 {OP_ARG_NAME, Id("c")},
                 {OP_PUSH_INT, 3},
                 {OP_CALL, 1 | byName},
                 {OP_RETURN_VALUE}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    dsDATA result;
    ASSERT_EQ(Call(object, "caller", {}, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 21);
    ASSERT_EQ(Call(object, "defaulted", {}, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 39);
    EXPECT_EQ(Call(object, "unknown", {}, &result).code, 7);
    EXPECT_TRUE(Said("unknown 'pair' parameter 'c'"));
    // Argument names are kept apart from the values, so they are counted separately; the refused
    // call just above must have removed its name as well.
    EXPECT_EQ(system.GetStack().ArgNameCount(), 0);
}

// Endless recursion has to come back as an ordinary failure with status 7. Teardown then confirms
// that all the abandoned calls gave up their stack entries.
TEST_F(SslEvalTest, RunawayRecursionFails)
{
    // loop() { return loop(); }
    AddFunction(cls, MakeDesc("loop", {}), {{OP_PUSH_IDENT, Id("loop")}, {OP_CALL, 0}, {OP_RETURN_VALUE}});
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    EXPECT_EQ(Call(object, "loop", {}, nullptr).code, 7);
}

// An event handler can carry one filter value per parameter and runs only when the arguments
// match. A mismatch is not an error: the status is 0 and the handler's code is skipped.
TEST_F(SslEvalTest, HandlerFilters)
{
    // OnHit(kind: int, power: int = 1) handled only for kind 3: hp = power.
    sslEVENT_HANDLER* declared = nullptr;
    ASSERT_EQ(
        cls->AddEvent(dsSTRID("OnHit"), 0,
                      MakeDesc("OnHit", {{"kind", &dsGetIntType()}, {"power", &dsGetIntType(), dsMakeIntData(1)}}),
                      &declared)
            .code,
        0);
    // The base class declares the event and its parameters; the derived class supplies the handler
    // with the filter, and the object must be of the derived class for it to run.
    sslCLASS_REF derived = system.CreateClass(cls);
    sslEVENT_HANDLER* handler = nullptr;
    ASSERT_EQ(derived->OverrideEvent(derived.FindMember(dsSTRID("OnHit")), &handler).code, 0);
    // Filters stand in the handler's constants in parameter order: 3 for kind, then an empty
    // value, which lets any power through.
    handler->constants.Push(dsMakeIntData(3));
    handler->constants.Push(dsDATA());
    ssl_test::Emit(*handler, {{OP_PUSH_IDENT, Id("hp")}, {OP_PUSH_ARG, 1}, {OP_ASSIGN}});
    sslOBJ_REF object = system.CreateObject(derived, "o", nullptr);

    struct CASE {
        std::vector<dsDATA> values;
        int code;
        int hp;
    };
    // The cases share one object, so their order matters. The last one is refused because "three"
    // does not convert to an int, and the 1 it expects in "hp" was left by the case before it.
    const CASE cases[] = {
        {{dsMakeIntData(2), dsMakeIntData(5)}, 0, 10},   // filtered out
        {{dsMakeIntData(3), dsMakeIntData(5)}, 0, 5},
        {{dsMakeIntData(3)}, 0, 1},   // the default
        {{dsDATA::FromString("three")}, 7, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<dsDATA> values = cases[i].values;
        EXPECT_EQ(object.HandleEventByName(dsSTRID("OnHit"), static_cast<int>(values.size()), values.data()).code,
                  cases[i].code);
        dsDATA hp;
        ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
        EXPECT_EQ(hp.AsInt(), cases[i].hp);
    }

    // With a parameter list every parameter must be present.
    dsVECTOR_PARAM_LIST list;
    list.AddInt(dsSTRID("kind"), 3);
    // Here power is missing and its default of 1 does not step in, unlike in the call by position
    // above, so the same event fails with 7.
    EXPECT_EQ(object.HandleEventByNameParams(dsSTRID("OnHit"), list).code, 7);
    list.AddInt(dsSTRID("power"), 8);
    EXPECT_EQ(object.HandleEventByNameParams(dsSTRID("OnHit"), list).code, 0);
    dsDATA hp;
    ASSERT_EQ(object.GetVarByName(dsSTRID("hp"), hp).code, 0);
    // The second attempt supplies both parameters, passes the filter on kind and stores the power
    // of 8.
    EXPECT_EQ(hp.AsInt(), 8);
}

}   // namespace
