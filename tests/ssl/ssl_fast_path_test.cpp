// The evaluator's scalar fast paths beside the operator table. Every binary
// and unary operator on ints, floats, bools and other values gives what the
// table gives (result type and value, or the refusal's status and message)
// in each shape of code that the evaluator runs differently: a plain
// instruction, a fused operand pair, a fused expression assigned to a local
// or tested by a jump; script-to-script calls give what native calls give,
// and warm script calls allocate nothing; a loop of one int assignment run
// in one go gives what it gives step by step. (Typed locals, loops and results in
// script text: tests/ssl/scripts/conversions.ssl.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/os/os_heap.h"
#include "engine/ssl/ssl_eval.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::gMessages;
using ssl_test::KeepMessage;

using ssl_test::AddFunction;
using ssl_test::Id;
using ssl_test::MakeDesc;
using ssl_test::OP;
using ssl_test::SslTest;

dsDATA Float(float value) { return dsDATA::FromFloat(value); }
dsDATA Bool(bool value) { return dsDATA::FromBool(value); }

// Operands: ints at the edges of wrapping and division, floats with both
// zeros, NaN and infinity, bools, and values the fast paths leave to the
// table (a string, a char, an empty value).
std::vector<dsDATA> Operands()
{
    std::vector<dsDATA> values;
    for (int v : {0, 1, -1, 7, -7, INT32_MIN, INT32_MAX})
        values.push_back(dsMakeIntData(v));
    for (float v :
         {0.0f, -0.0f, 2.5f, -1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        values.push_back(Float(v));
    values.push_back(Bool(true));
    values.push_back(Bool(false));
    values.push_back(dsDATA::FromString(dsSTRING("12")));
    dsDATA c;
    c.AssignChar('A');
    values.push_back(c);
    values.push_back(dsDATA());
    return values;
}

std::string Describe(const dsDATA& value)
{
    if (value.IsEmpty())
        return "(empty)";
    return std::string(value.GetType()->GetTypeName()) + " " + value.AsString().CStr();
}

// What a run gave: its status and its result.
struct OUTCOME {
    int code = 0;
    dsDATA value;
};

// The same value: one type and, for the plain-word types, the same bits
// (so NaNs and signed zeros count); others by the table's compare.
::testing::AssertionResult Same(const OUTCOME& expected, const OUTCOME& got)
{
    if (expected.code != got.code)
        return ::testing::AssertionFailure() << "status " << got.code << ", expected " << expected.code;
    if (expected.code != 0)
        return ::testing::AssertionSuccess();
    if (expected.value.GetType() != got.value.GetType())
        return ::testing::AssertionFailure() << Describe(got.value) << ", expected " << Describe(expected.value);
    const bool plain = sslIsPlainWordType(expected.value.GetType());
    const bool equal =
        plain ? expected.value.PlainWord() == got.value.PlainWord() : expected.value.Compare(got.value) == 0;
    if (!equal)
        return ::testing::AssertionFailure() << Describe(got.value) << ", expected " << Describe(expected.value);
    return ::testing::AssertionSuccess();
}

class SslFastPathTest : public SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        gMessages.clear();
        sslSetResultMessageHook(&KeepMessage);
        cls = system.CreateClass(sslCLASS_REF());
    }
    void TearDown() override
    {
        sslSetResultMessageHook(nullptr);
        EXPECT_EQ(system.GetStack().Count(), 0);
        EXPECT_EQ(system.GetStack().LocalCount(), 0);
        cls.Release();
        SslTest::TearDown();
    }

    OUTCOME Call(const char* name, std::vector<dsDATA> args)
    {
        OUTCOME out;
        out.code = object.CallFuncByName(dsSTRID(name), args.data(), static_cast<int>(args.size()), &out.value).code;
        return out;
    }

    sslCLASS_REF cls;
    sslOBJ_REF object;
};

TEST_F(SslFastPathTest, BinaryOperatorsAgreeWithTheTableInEveryShapeOfCode)
{
    // Each shape computes a OP b from two untyped arguments and returns it;
    // "jump" returns 1 or 0 by testing it. {name, listing with the operator
    // at its BINARY}; the operator is patched in per function below.
    struct SHAPE {
        const char* name;
        std::vector<OP> code;
        bool tested;   // the value goes through a conditional jump
    };
    const SHAPE shapes[] = {
        {"pair", {{OP_PUSH_ARG, 0}, {OP_PUSH_ARG, 1}, {OP_BINARY}, {OP_RETURN_VALUE}}, false},
        {"plain", {{OP_PUSH_ARG, 0}, {OP_DUP, 0}, {OP_POP}, {OP_PUSH_ARG, 1}, {OP_BINARY}, {OP_RETURN_VALUE}}, false},
        {"expression",
         {{OP_PUSH_INT, -1},
          {OP_DECLARE_LOCAL, 0},
          {OP_PUSH_LOCAL, 0},
          {OP_PUSH_ARG, 0},
          {OP_PUSH_ARG, 1},
          {OP_BINARY},
          {OP_ASSIGN},
          {OP_PUSH_LOCAL, 0},
          {OP_RETURN_VALUE}},
         false},
        {"assign",
         {{OP_PUSH_INT, -1},
          {OP_DECLARE_LOCAL, 0},
          {OP_PUSH_LOCAL, 0},
          {OP_PUSH_ARG, 0},
          {OP_DUP, 0},
          {OP_POP},
          {OP_PUSH_ARG, 1},
          {OP_BINARY},
          {OP_ASSIGN},
          {OP_PUSH_LOCAL, 0},
          {OP_RETURN_VALUE}},
         false},
        {"jump",
         {{OP_PUSH_ARG, 0},
          {OP_PUSH_ARG, 1},
          {OP_BINARY},
          {OP_JUMP_IF_TRUE, 6},
          {OP_PUSH_INT, 0},
          {OP_RETURN_VALUE},
          {OP_PUSH_INT, 1},
          {OP_RETURN_VALUE}},
         true},
    };
    char name[64];
    for (const SHAPE& shape : shapes) {
        for (int op = dsOP_ADD; op <= dsOP_NE; ++op) {
            std::snprintf(name, sizeof name, "%s_%d", shape.name, op);
            sslFUNC_DESC* desc = MakeDesc(name, {{"a"}, {"b"}});
            sslFUNC* f = nullptr;
            ASSERT_EQ(cls->AddSslFunc(desc->name, &f).code, 0);
            f->SetDesc(desc, true);
            for (const OP& in : shape.code)
                f->Emit(in.opcode, in.opcode == OP_BINARY ? op : in.operand);
        }
    }
    object = system.CreateObject(cls, "o", nullptr);

    const std::vector<dsDATA> operands = Operands();
    for (const SHAPE& shape : shapes) {
        for (int op = dsOP_ADD; op <= dsOP_NE; ++op) {
            std::snprintf(name, sizeof name, "%s_%d", shape.name, op);
            for (const dsDATA& a : operands) {
                for (const dsDATA& b : operands) {
                    SCOPED_TRACE(std::string(name) + ": " + Describe(a) + " " + sslGetBinaryOpName(op) + " " +
                                 Describe(b));
                    OUTCOME expected;
                    dsDATA result;
                    if (a.IsEmpty() || b.IsEmpty() || a.ApplyBinaryOp(op, b, result) != 1) {
                        expected.code = 1;
                    } else if (!shape.tested) {
                        expected.value = result;
                    } else {
                        // The jump reads the value as a bool in expression mode.
                        dsDATA truth(result);
                        if (result.GetType() != &dsGetBoolType() &&
                            !truth.ConvertTo(&dsGetBoolType(), dsCONV_EXPRESSION))
                            expected.code = 7;
                        else
                            expected.value = dsMakeIntData(truth.AsBool() ? 1 : 0);
                    }
                    gMessages.clear();
                    const OUTCOME got = Call(name, {a, b});
                    EXPECT_TRUE(Same(expected, got));
                    if (expected.code == 1) {
                        const std::string message = std::string("can't perform math operation '") +
                                                    sslGetBinaryOpName(op) + "' '" + sslTypeName(a) + "' '" +
                                                    sslTypeName(b) + "' in '$o." + name + "'";
                        ASSERT_EQ(gMessages.size(), 1u);
                        EXPECT_EQ(gMessages[0], message);
                    }
                }
            }
        }
    }
}

// Expressions that the evaluator reads as fused items (operators with the
// locals, arguments, ints and members they take, in the short forms or the
// item loop) give what the same instructions give one by one: the second
// listing of each case breaks every fusion with an OP_DUP 0, OP_POP after
// each push. Each expression is returned, assigned to a local, assigned to a
// member, tested by a jump and passed to a script function, with every
// operator (the same one at each of its operators) on ints at the edges,
// floats, bools, a string and an empty value; the status, the result and
// the first message agree.
TEST_F(SslFastPathTest, FusedExpressionsAgreeWithThePlainInstructions)
{
    // Postfix, over a, b (the arguments), l, k (locals holding them), m (a
    // member holding a), 7 and o (the operator).
    const char* const expressions[] = {"lko",     "l7o",     "a7o",   "7ao",   "abo7o",   "mbo",      "m7o",
                                       "abo7loo", "lboa7oo", "abobo", "ab7oo", "abolkoo", "aboabooao"};
    enum CONTEXT { RETURN, LOCAL, MEMBER, JUMP, ARGUMENT, CONTEXT_COUNT };
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("m"), nullptr, dsDATA()).code, 0);
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("n"), nullptr, dsDATA()).code, 0);
    sslFUNC* callee = nullptr;
    ASSERT_EQ(cls->AddSslFunc(dsSTRID("callee"), &callee).code, 0);
    callee->SetDesc(MakeDesc("callee", {{"v"}}), true);
    ssl_test::Emit(*callee, {{OP_PUSH_ARG, 0}, {OP_RETURN_VALUE}});

    auto build = [&](const std::string& name, const char* expression, int context, int op, bool fused) {
        sslFUNC* f = nullptr;
        ASSERT_EQ(cls->AddSslFunc(dsSTRID(name.c_str()), &f).code, 0);
        f->SetDesc(MakeDesc(name.c_str(), {{"a"}, {"b"}}), true);
        auto push = [&](OP in) {
            ssl_test::Emit(*f, {in});
            if (!fused)
                ssl_test::Emit(*f, {{OP_DUP, 0}, {OP_POP}});
        };
        ssl_test::Emit(*f, {{OP_PUSH_INT, -1},
                            {OP_DECLARE_LOCAL, 0},
                            {OP_PUSH_LOCAL, 0},
                            {OP_PUSH_ARG, 0},
                            {OP_ASSIGN},
                            {OP_PUSH_INT, -1},
                            {OP_DECLARE_LOCAL, 1},
                            {OP_PUSH_LOCAL, 1},
                            {OP_PUSH_ARG, 1},
                            {OP_ASSIGN},
                            {OP_PUSH_INT, -1},
                            {OP_DECLARE_LOCAL, 2},
                            {OP_PUSH_IDENT, Id("m")},
                            {OP_PUSH_ARG, 0},
                            {OP_ASSIGN}});
        if (context == LOCAL)
            push({OP_PUSH_LOCAL, 2});
        if (context == MEMBER)
            push({OP_PUSH_IDENT, Id("n")});
        if (context == ARGUMENT)
            push({OP_PUSH_IDENT, Id("callee")});
        for (const char* c = expression; *c; ++c) {
            switch (*c) {
            case 'a': push({OP_PUSH_ARG, 0}); break;
            case 'b': push({OP_PUSH_ARG, 1}); break;
            case 'l': push({OP_PUSH_LOCAL, 0}); break;
            case 'k': push({OP_PUSH_LOCAL, 1}); break;
            case 'm': push({OP_PUSH_IDENT, Id("m")}); break;
            case '7': push({OP_PUSH_INT, 7}); break;
            default: ssl_test::Emit(*f, {{OP_BINARY, op}}); break;
            }
        }
        switch (context) {
        case RETURN: ssl_test::Emit(*f, {{OP_RETURN_VALUE}}); break;
        case LOCAL: ssl_test::Emit(*f, {{OP_ASSIGN}, {OP_PUSH_LOCAL, 2}, {OP_RETURN_VALUE}}); break;
        case MEMBER: ssl_test::Emit(*f, {{OP_ASSIGN}, {OP_PUSH_IDENT, Id("n")}, {OP_RETURN_VALUE}}); break;
        case JUMP: {
            const int jump = f->Emit(OP_JUMP_IF_TRUE, 0);
            ssl_test::Emit(*f, {{OP_PUSH_INT, 0}, {OP_RETURN_VALUE}});
            f->code[jump].operand = f->code.Count();
            ssl_test::Emit(*f, {{OP_PUSH_INT, 1}, {OP_RETURN_VALUE}});
            break;
        }
        default: ssl_test::Emit(*f, {{OP_CALL, 1}, {OP_RETURN_VALUE}}); break;
        }
    };
    auto nameOf = [](size_t e, int context, int op, bool fused) {
        return "e" + std::to_string(e) + "_" + std::to_string(context) + "_" + std::to_string(op) + (fused ? "f" : "p");
    };
    for (size_t e = 0; e < std::size(expressions); ++e)
        for (int context = 0; context < CONTEXT_COUNT; ++context)
            for (int op = dsOP_ADD; op <= dsOP_NE; ++op)
                for (bool fused : {true, false})
                    build(nameOf(e, context, op, fused), expressions[e], context, op, fused);
    object = system.CreateObject(cls, "o", nullptr);

    std::vector<dsDATA> operands;
    for (int v : {0, -1, 7, INT32_MIN})
        operands.push_back(dsMakeIntData(v));
    operands.push_back(Float(2.5f));
    operands.push_back(Bool(true));
    operands.push_back(dsDATA::FromString(dsSTRING("12")));
    operands.push_back(dsDATA());
    // A message names its function: the two of a case are named alike here.
    auto firstMessage = [](const std::string& name) {
        if (gMessages.empty())
            return std::string();
        std::string message = gMessages[0];
        for (size_t at; (at = message.find(name)) != std::string::npos;)
            message.replace(at, name.size(), "f");
        return message;
    };
    for (size_t e = 0; e < std::size(expressions); ++e) {
        for (int context = 0; context < CONTEXT_COUNT; ++context) {
            for (int op = dsOP_ADD; op <= dsOP_NE; ++op) {
                const std::string fused = nameOf(e, context, op, true);
                const std::string plain = nameOf(e, context, op, false);
                for (const dsDATA& a : operands) {
                    for (const dsDATA& b : operands) {
                        SCOPED_TRACE(fused + " (" + expressions[e] + "): a " + Describe(a) + ", b " + Describe(b));
                        gMessages.clear();
                        const OUTCOME expected = Call(plain.c_str(), {a, b});
                        const std::string expectedMessage = firstMessage(plain);
                        gMessages.clear();
                        EXPECT_TRUE(Same(expected, Call(fused.c_str(), {a, b})));
                        EXPECT_EQ(firstMessage(fused), expectedMessage);
                    }
                }
            }
        }
    }
}

// Expressions of locals and arguments declared float, assigned to a local
// declared float, which the evaluator runs as floats: each gives what the
// same instructions give one by one (an OP_DUP 0, OP_POP after each push),
// with every operator on floats at the edges (zeros, NaN, infinity), on
// ints the parameters convert and on values they refuse. A local that holds
// no float (never assigned, or declared again as an int at the same index)
// is read as the plain instructions read it.
TEST_F(SslFastPathTest, FloatExpressionsAgreeWithThePlainInstructions)
{
    // Postfix, over a, b (the float arguments), l, k (float locals holding
    // them), u (a float local never assigned), o (the operator).
    const char* const expressions[] = {"lko",     "abo",       "lkolo", "alo",     "lkobo",      "abolkoo",
                                       "lkoaboo", "aboabooao", "uao",   "llkoo",   "lakoo",      "uakoo",
                                       "l",       "a",         "alkoo", "lalkooo", "abablkooooo"};
    enum TARGET { FLOAT_LOCAL, INT_AGAIN, TARGET_COUNT };
    const dsDATA_TYPE* const floatType = &dsGetFloatType();
    auto build = [&](const std::string& name, const char* expression, int target, int op, bool fused) {
        sslFUNC* f = nullptr;
        ASSERT_EQ(cls->AddSslFunc(dsSTRID(name.c_str()), &f).code, 0);
        f->SetDesc(MakeDesc(name.c_str(), {{"a", floatType}, {"b", floatType}}), true);
        f->types.Push(floatType);
        f->types.Push(&dsGetIntType());
        auto push = [&](OP in) {
            ssl_test::Emit(*f, {in});
            if (!fused)
                ssl_test::Emit(*f, {{OP_DUP, 0}, {OP_POP}});
        };
        ssl_test::Emit(*f, {{OP_PUSH_INT, 0},
                            {OP_DECLARE_LOCAL, 0},
                            {OP_PUSH_LOCAL, 0},
                            {OP_PUSH_ARG, 0},
                            {OP_ASSIGN},
                            {OP_PUSH_INT, 0},
                            {OP_DECLARE_LOCAL, 1},
                            {OP_PUSH_LOCAL, 1},
                            {OP_PUSH_ARG, 1},
                            {OP_ASSIGN},
                            {OP_PUSH_INT, 0},
                            {OP_DECLARE_LOCAL, 2},
                            {OP_PUSH_INT, 0},
                            {OP_DECLARE_LOCAL, 3}});
        // The target, local 2: a float, or declared again as an int.
        if (target == INT_AGAIN)
            ssl_test::Emit(*f, {{OP_PUSH_INT, 1}, {OP_DECLARE_LOCAL, 2}});
        push({OP_PUSH_LOCAL, 2});
        for (const char* c = expression; *c; ++c) {
            switch (*c) {
            case 'a': push({OP_PUSH_ARG, 0}); break;
            case 'b': push({OP_PUSH_ARG, 1}); break;
            case 'l': push({OP_PUSH_LOCAL, 0}); break;
            case 'k': push({OP_PUSH_LOCAL, 1}); break;
            case 'u': push({OP_PUSH_LOCAL, 3}); break;
            default: ssl_test::Emit(*f, {{OP_BINARY, op}}); break;
            }
        }
        ssl_test::Emit(*f, {{OP_ASSIGN}, {OP_PUSH_LOCAL, 2}, {OP_RETURN_VALUE}});
    };
    auto nameOf = [](size_t e, int target, int op, bool fused) {
        return "f" + std::to_string(e) + "_" + std::to_string(target) + "_" + std::to_string(op) + (fused ? "f" : "p");
    };
    for (size_t e = 0; e < std::size(expressions); ++e)
        for (int target = 0; target < TARGET_COUNT; ++target)
            for (int op = dsOP_ADD; op <= dsOP_NE; ++op)
                for (bool fused : {true, false})
                    build(nameOf(e, target, op, fused), expressions[e], target, op, fused);
    object = system.CreateObject(cls, "o", nullptr);

    std::vector<dsDATA> operands;
    for (float v : {0.0f, -0.0f, 2.5f, -1.5f, 3e38f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
        operands.push_back(Float(v));
    operands.push_back(dsMakeIntData(7));
    operands.push_back(Bool(true));
    operands.push_back(dsDATA::FromString(dsSTRING("12")));
    auto firstMessage = [](const std::string& name) {
        if (gMessages.empty())
            return std::string();
        std::string message = gMessages[0];
        for (size_t at; (at = message.find(name)) != std::string::npos;)
            message.replace(at, name.size(), "f");
        return message;
    };
    for (size_t e = 0; e < std::size(expressions); ++e) {
        for (int target = 0; target < TARGET_COUNT; ++target) {
            for (int op = dsOP_ADD; op <= dsOP_NE; ++op) {
                const std::string fused = nameOf(e, target, op, true);
                const std::string plain = nameOf(e, target, op, false);
                for (const dsDATA& a : operands) {
                    for (const dsDATA& b : operands) {
                        SCOPED_TRACE(fused + " (" + expressions[e] + "): a " + Describe(a) + ", b " + Describe(b));
                        gMessages.clear();
                        const OUTCOME expected = Call(plain.c_str(), {a, b});
                        const std::string expectedMessage = firstMessage(plain);
                        gMessages.clear();
                        EXPECT_TRUE(Same(expected, Call(fused.c_str(), {a, b})));
                        EXPECT_EQ(firstMessage(fused), expectedMessage);
                    }
                }
            }
        }
    }
}

// A chain of constants added to a value (s + "x" + "yz" ...), which the
// evaluator joins at once, gives what the same instructions give one by
// one: for strings, for values a string does not add to, with a constant
// that is no string, and with the joined text longer than the string
// operators allow (the error at the + that passes the limit).
TEST_F(SslFastPathTest, ChainsOfConstantsAgreeWithThePlainInstructions)
{
    struct CHAIN {
        const char* name;
        std::vector<dsDATA> constants;
    };
    const CHAIN chains[] = {
        {"one", {dsDATA::FromString(dsSTRING("x"))}},
        {"three",
         {dsDATA::FromString(dsSTRING("x")), dsDATA::FromString(dsSTRING("yz")), dsDATA::FromString(dsSTRING(""))}},
        {"int", {dsDATA::FromString(dsSTRING("x")), dsMakeIntData(5), dsDATA::FromString(dsSTRING("w"))}},
    };
    for (const CHAIN& chain : chains) {
        for (bool fused : {true, false}) {
            const std::string name = std::string(chain.name) + (fused ? "_f" : "_p");
            sslFUNC* f = nullptr;
            ASSERT_EQ(cls->AddSslFunc(dsSTRID(name.c_str()), &f).code, 0);
            f->SetDesc(MakeDesc(name.c_str(), {{"a"}}), true);
            ssl_test::Emit(*f, {{OP_PUSH_ARG, 0}});
            for (const dsDATA& constant : chain.constants) {
                f->constants.Push(constant);
                ssl_test::Emit(*f, {{OP_PUSH_CONST, f->constants.Count() - 1}});
                if (!fused)
                    ssl_test::Emit(*f, {{OP_DUP, 0}, {OP_POP}});
                ssl_test::Emit(*f, {{OP_BINARY, dsOP_ADD}});
            }
            ssl_test::Emit(*f, {{OP_RETURN_VALUE}});
        }
    }
    object = system.CreateObject(cls, "o", nullptr);
    const dsDATA operands[] = {dsDATA::FromString(dsSTRING("")),
                               dsDATA::FromString(dsSTRING("ab")),
                               dsDATA::FromString(dsSTRING("abcdef")),
                               dsMakeIntData(3),
                               Float(1.5f),
                               dsDATA()};
    for (int limit : {dsSTRING_OP_LIMIT_DEFAULT, 4}) {
        const int before = dsSetStringOpLimit(limit);
        for (const CHAIN& chain : chains) {
            for (const dsDATA& a : operands) {
                SCOPED_TRACE(std::string(chain.name) + ": " + Describe(a) + ", limit " + std::to_string(limit));
                gMessages.clear();
                const OUTCOME expected = Call((std::string(chain.name) + "_p").c_str(), {a});
                const std::vector<std::string> expectedMessages = gMessages;
                gMessages.clear();
                EXPECT_TRUE(Same(expected, Call((std::string(chain.name) + "_f").c_str(), {a})));
                ASSERT_EQ(gMessages.size(), expectedMessages.size());
                for (size_t i = 0; i < gMessages.size(); ++i) {
                    std::string message = gMessages[i];
                    const size_t at = message.find("_f'");
                    if (at != std::string::npos)
                        message.replace(at, 2, "_p");
                    EXPECT_EQ(message, expectedMessages[i]);
                }
            }
        }
        dsSetStringOpLimit(before);
    }
}

TEST_F(SslFastPathTest, UnaryOperatorsAgreeWithTheTable)
{
    const std::vector<std::vector<OP>> shapes = {
        {{OP_PUSH_ARG, 0}, {OP_UNARY}, {OP_RETURN_VALUE}},
        {{OP_PUSH_INT, -1},
         {OP_DECLARE_LOCAL, 0},
         {OP_PUSH_LOCAL, 0},
         {OP_PUSH_ARG, 0},
         {OP_UNARY},
         {OP_ASSIGN},
         {OP_PUSH_LOCAL, 0},
         {OP_RETURN_VALUE}},
    };
    char name[64];
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (int op = dsOP_NEGATE; op <= dsOP_LOG_NOT; ++op) {
            std::snprintf(name, sizeof name, "u%zu_%d", s, op);
            sslFUNC_DESC* desc = MakeDesc(name, {{"a"}});
            sslFUNC* f = nullptr;
            ASSERT_EQ(cls->AddSslFunc(desc->name, &f).code, 0);
            f->SetDesc(desc, true);
            for (const OP& in : shapes[s])
                f->Emit(in.opcode, in.opcode == OP_UNARY ? op : in.operand);
        }
    }
    object = system.CreateObject(cls, "o", nullptr);
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (int op = dsOP_NEGATE; op <= dsOP_LOG_NOT; ++op) {
            std::snprintf(name, sizeof name, "u%zu_%d", s, op);
            for (const dsDATA& a : Operands()) {
                SCOPED_TRACE(std::string(name) + ": " + Describe(a));
                OUTCOME expected;
                dsDATA result;
                if (a.IsEmpty() || a.GetType()->UnaryOp(op, a.Word(), &result) != 1)
                    expected.code = 7;
                else
                    expected.value = result;
                EXPECT_TRUE(Same(expected, Call(name, {a})));
            }
        }
    }
}

// A script function called from script code gives what the same call made
// from native code gives (status, result, first message): arguments that
// need no conversion, converted ones, refused ones, defaults, results
// converted to the declared type or refused, errors inside the callee, and
// calls on another object of the class.
TEST_F(SslFastPathTest, ScriptCallsAgreeWithNativeCalls)
{
    struct CASE {
        const char* callee;
        const char* scriptArgs;
        std::vector<dsDATA> args;
    };
    const CASE cases[] = {
        {"twice", "3", {dsMakeIntData(3)}},
        {"twice", "2.5", {Float(2.5f)}},
        {"twice", "true", {Bool(true)}},
        {"twice", "\"4\"", {dsDATA::FromString(dsSTRING("4"))}},
        {"half", "2", {dsMakeIntData(2)}},
        {"half", "3.0", {Float(3.0f)}},
        {"both", "true, 1.5", {Bool(true), Float(1.5f)}},
        {"both", "1, 1.5", {dsMakeIntData(1), Float(1.5f)}},
        {"any", "7", {dsMakeIntData(7)}},
        {"any", "\"x\"", {dsDATA::FromString(dsSTRING("x"))}},
        {"sum", "1", {dsMakeIntData(1)}},
        {"sum", "1, 2", {dsMakeIntData(1), dsMakeIntData(2)}},
        {"asFloat", "", {}},
        {"badResult", "", {}},
        {"divides", "0", {dsMakeIntData(0)}},
        {"divides", "5", {dsMakeIntData(5)}},
        {"$p.twice", "6", {dsMakeIntData(6)}},
    };
    std::string script = "func twice(k : int) : int\n"
                         "  return k * 2\n"
                         "end\n"
                         "func half(x : float) : float\n"
                         "  return x / 2\n"
                         "end\n"
                         "func both(b : bool, x : float) : float\n"
                         "  if b\n"
                         "    return x\n"
                         "  end\n"
                         "  return 0.0\n"
                         "end\n"
                         "func any(v : *) : *\n"
                         "  return v\n"
                         "end\n"
                         "func sum(a : int, b : int = 40) : int\n"
                         "  return a + b\n"
                         "end\n"
                         "func asFloat() : float\n"
                         "  return 2\n"
                         "end\n"
                         "func badResult() : int\n"
                         "  return \"x\"\n"
                         "end\n"
                         "func divides(k : int) : int\n"
                         "  return 10 / k\n"
                         "end\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "func case" + std::to_string(i) + "() : *\n  return " + cases[i].callee + "(" + cases[i].scriptArgs +
                  ")\nend\n";
    ASSERT_TRUE(cls.ParseScript(script.c_str(), nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    const sslOBJ_REF other = system.CreateObject(cls, "p", nullptr);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(std::string(c.callee) + "(" + c.scriptArgs + ")");
        gMessages.clear();
        const char* name = c.callee[0] == '$' ? c.callee + 3 : c.callee;
        OUTCOME expected = Call(name, c.args);
        const std::vector<std::string> expectedMessages = gMessages;
        gMessages.clear();
        const OUTCOME got = Call(("case" + std::to_string(i)).c_str(), {});
        EXPECT_TRUE(Same(expected, got));
        if (expected.code != 0) {
            ASSERT_FALSE(expectedMessages.empty());
            ASSERT_FALSE(gMessages.empty());
            EXPECT_EQ(gMessages[0], expectedMessages[0]);
        }
    }
}

// Every kind of argument entry that a script call passes gives the same
// result, status and first message on the direct frame as on the general
// call: a literal, a local, an argument of the caller, a member of self, an
// expression, a member reached through a reference, a string and an object,
// each to parameters that take it as it is, convert it or refuse it, and to
// one that tries to assign to its argument (which is read-only); alone and
// beside a member or an argument in a call of two ints.
TEST_F(SslFastPathTest, DirectFrameAgreesWithTheGeneralCallForEveryArgumentKind)
{
    const char* const arguments[] = {
        "3",     "2.5",     "true",   "l",    "lf",   "ls",    "lo",    "k",    "m",    "mf", "ms",    "mo",
        "k + l", "m * 2.0", "lf - k", "$p.m", "lo.m", "$p.ms", "\"x\"", "\"\"", "self", "$p", "k - 1", "k + 2",
    };
    // Each call with `@` standing for the argument.
    const char* const callees[] = {"takeInt(@)",    "takeFloat(@)", "takeBool(@)", "takeString(@)",  "takeAny(@)",
                                   "takeObject(@)", "takeTwo(@)",   "setArg(@)",   "takeInts(@, m)", "takeInts(k, @)"};
    std::string script = "var m : int = 5\n"
                         "var mf : float = 1.5\n"
                         "var ms : string = \"7\"\n"
                         "var mo : object\n"
                         "func takeInt(v : int) : int\n  return v * 2\nend\n"
                         "func takeFloat(v : float) : float\n  return v * 2\nend\n"
                         "func takeBool(v : bool) : bool\n  return v\nend\n"
                         "func takeString(v : string) : string\n  return v + \"!\"\nend\n"
                         "func takeAny(v : *) : *\n  return v\nend\n"
                         "func takeObject(v : object) : object\n  return v\nend\n"
                         "func takeTwo(v : int, w : float = 0.5) : float\n  return v + w\nend\n"
                         "func setArg(v : int) : int\n  v := 1\n  return v\nend\n"
                         "func takeInts(v : int, w : int) : int\n  return v * 10 + w\nend\n";
    for (size_t c = 0; c < std::size(callees); ++c) {
        for (size_t a = 0; a < std::size(arguments); ++a) {
            std::string call = callees[c];
            call.replace(call.find('@'), 1, arguments[a]);
            script += "func c" + std::to_string(c) + "_" + std::to_string(a) +
                      "(k : int) : *\n"
                      "  var l : int = 4\n"
                      "  var lf : float = 2.5\n"
                      "  var ls : string = \"s\"\n"
                      "  var lo : object\n"
                      "  lo := $p\n"
                      "  mo := $p\n"
                      "  return " +
                      call + "\nend\n";
        }
    }
    ASSERT_TRUE(cls.ParseScript(script.c_str(), nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    const sslOBJ_REF other = system.CreateObject(cls, "p", nullptr);

    int failures = 0;
    for (size_t c = 0; c < std::size(callees); ++c) {
        for (size_t a = 0; a < std::size(arguments); ++a) {
            SCOPED_TRACE(std::string(callees[c]) + " with " + arguments[a]);
            const std::string name = "c" + std::to_string(c) + "_" + std::to_string(a);
            // Twice each way: the second direct call runs with what its call
            // site resolved on the first.
            OUTCOME general[2];
            std::vector<std::string> generalMessages[2];
            ssl::SetDirectCalls(false);
            for (int i = 0; i < 2; ++i) {
                gMessages.clear();
                general[i] = Call(name.c_str(), {dsMakeIntData(6)});
                generalMessages[i] = gMessages;
            }
            ssl::SetDirectCalls(true);
            for (int i = 0; i < 2; ++i) {
                gMessages.clear();
                const OUTCOME direct = Call(name.c_str(), {dsMakeIntData(6)});
                EXPECT_TRUE(Same(general[i], direct));
                EXPECT_EQ(gMessages.empty(), generalMessages[i].empty());
                if (!gMessages.empty() && !generalMessages[i].empty()) {
                    EXPECT_EQ(gMessages[0], generalMessages[i][0]);
                }
            }
            failures += general[0].code != 0;
        }
    }
    // The table holds refusals as well as calls that pass.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, static_cast<int>(std::size(callees) * std::size(arguments)));
}

// A call of self's function assigned to a local gives the same local, status
// and first message on the direct frame as on the general call: results
// stored as they are, results the local's type converts or refuses, results
// that are no scalar, callees that fail, calls the direct frame does not
// take, and a local that the arguments read; each in a loop too, so that the
// stack is left as it was after every call.
TEST_F(SslFastPathTest, CallsAssignedToALocalAgreeWithTheGeneralCall)
{
    const char* const calls[] = {
        "takeInt(k)",
        "takeInt(3)",
        "takeFloat(k)",
        "takeBool(true)",
        "takeString(\"s\")",
        "takeAny(2.5)",
        "takeAny(r)",
        "bare(k)",
        "three(k, m, 1)",
        "three(r, k, 1)",
        "divides(k - 6)",
        "divides(2)",
        "withDefault(k)",
        "takeObject($p)",
        "self.takeInt(k)",
        // Callees that only return an expression of their arguments and ints.
        "less(k, m)",
        "lessAsInt(k, m)",
        "pairs(k, m)",
        "seven(k)",
        "three(k, 2147483647, 0)",
        "untyped(k, m)",
    };
    const char* const targets[] = {"int", "float", "bool", "string", "object"};
    std::string script = "var m : int = 5\n"
                         "func takeInt(v : int) : int\n  return v * 2\nend\n"
                         "func takeFloat(v : float) : float\n  return v * 2\nend\n"
                         "func takeBool(v : bool) : bool\n  return v\nend\n"
                         "func takeString(v : string) : string\n  return v + \"!\"\nend\n"
                         "func takeAny(v : *) : *\n  return v\nend\n"
                         "func takeObject(v : object) : object\n  return v\nend\n"
                         "func bare(v : int)\n  m := v\nend\n"
                         "func three(a : int, b : int, c : int) : int\n  return a + b - c\nend\n"
                         "func divides(v : int) : int\n  return 10 / v\nend\n"
                         "func withDefault(v : int, w : int = 40) : int\n  return v + w\nend\n"
                         "func less(a : int, b : int) : bool\n  return a < b\nend\n"
                         "func lessAsInt(a : int, b : int) : int\n  return a < b\nend\n"
                         "func pairs(a : int, b : int) : int\n  return (a + b) * (a - b)\nend\n"
                         "func seven(a : int) : int\n  return 7\nend\n"
                         "func untyped(a, b) : *\n  return b - a\nend\n";
    for (size_t t = 0; t < std::size(targets); ++t) {
        for (size_t c = 0; c < std::size(calls); ++c) {
            const std::string name = std::to_string(t) + "_" + std::to_string(c);
            const std::string declare = std::string("  var r : ") + targets[t] + "\n";
            script += "func once" + name + "(k : int) : *\n" + declare + "  r := " + calls[c] + "\n  return r\nend\n";
            script += "func loop" + name + "(k : int) : *\n" + declare +
                      "  var i : int = 0\n"
                      "  while i < 3\n"
                      "    r := " +
                      calls[c] +
                      "\n"
                      "    i := i + 1\n"
                      "  end\n"
                      "  return r\nend\n";
        }
    }
    ASSERT_TRUE(cls.ParseScript(script.c_str(), nullptr).IsOk()) << (gMessages.empty() ? "" : gMessages[0]);
    object = system.CreateObject(cls, "o", nullptr);
    const sslOBJ_REF other = system.CreateObject(cls, "p", nullptr);

    int failures = 0;
    for (size_t t = 0; t < std::size(targets); ++t) {
        for (size_t c = 0; c < std::size(calls); ++c) {
            for (const char* shape : {"once", "loop"}) {
                SCOPED_TRACE(std::string(shape) + ": " + targets[t] + " r := " + calls[c]);
                const std::string name = shape + std::to_string(t) + "_" + std::to_string(c);
                OUTCOME general[2];
                std::vector<std::string> generalMessages[2];
                ssl::SetDirectCalls(false);
                for (int i = 0; i < 2; ++i) {
                    gMessages.clear();
                    general[i] = Call(name.c_str(), {dsMakeIntData(6)});
                    generalMessages[i] = gMessages;
                }
                ssl::SetDirectCalls(true);
                for (int i = 0; i < 2; ++i) {
                    gMessages.clear();
                    const OUTCOME direct = Call(name.c_str(), {dsMakeIntData(6)});
                    EXPECT_TRUE(Same(general[i], direct));
                    EXPECT_EQ(gMessages.empty(), generalMessages[i].empty());
                    if (!gMessages.empty() && !generalMessages[i].empty()) {
                        EXPECT_EQ(gMessages[0], generalMessages[i][0]);
                    }
                }
                failures += general[0].code != 0;
            }
        }
    }
    // The table holds refusals as well as calls that pass.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, static_cast<int>(2 * std::size(targets) * std::size(calls)));
}

// Script calls nest up to the limit and fail past it, wherever the nesting
// happens, with the run time's stack left clean.
// The iterators open on the stack of the calling object's run time.
void OpenIterators(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    *result = dsMakeIntData(self.Get()->GetClass()->system->GetStack().IteratorCount());
}

// The shapes of a recursive function that the direct frame reads from the
// step alone (an argument tested against an int, passed on plus or minus an
// int, returned alone, two results added) give on it what the general call
// gives for every kind of argument: those the shapes take and those they
// leave to the general way, in the middle of the recursion too. A direct
// callee that leaves a "foreach" early, from inside the loop, ends with the
// stack as it found it.
TEST_F(SslFastPathTest, RecursiveCallsAgreeWithTheGeneralCallForEveryArgumentKind)
{
    const char* script = "var total : int\n"
                         "func down(n : *) : *\n"
                         "  if n < 2\n"
                         "    return n\n"
                         "  end\n"
                         "  return down(n - 1) + down(n - 2)\n"
                         "end\n"
                         "func typed(n : int) : int\n"
                         "  if n <= 1\n"
                         "    return n\n"
                         "  end\n"
                         "  return typed(n + 1 - 2) + typed(n - 2)\n"
                         "end\n"
                         "func toFloat(n : float) : float\n"
                         "  if n < 2\n"
                         "    return n\n"
                         "  end\n"
                         "  return toFloat(n - 1) + toFloat(n - 2)\n"
                         "end\n"
                         "func early(n : int) : int\n"
                         "  foreach it : @Probe\n"
                         "    return n\n"
                         "  end\n"
                         "  return n - 1\n"
                         "end\n"
                         "func nested(n : int) : int\n"
                         "  if n < 1\n"
                         "    return 0\n"
                         "  end\n"
                         "  total := total + early(n)\n"
                         "  return nested(n - 1) + early(n - 1)\n"
                         "end\n"
                         "func leaks(n : int) : int\n"
                         "  return early(n) * 0 + openIterators()\n"
                         "end\n";
    sslCLASS_REF probe = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(system.NameClass(dsSTRID("Probe"), probe).code, 0);
    const sslOBJ_REF probed = system.CreateObject(probe, "probed", nullptr);
    ASSERT_TRUE(cls.AddCbFuncEx("openIterators() : int", &OpenIterators, "", nullptr).IsOk());
    ASSERT_TRUE(cls.ParseScript(script, nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    const std::vector<std::pair<const char*, dsDATA>> cases = {
        {"down", dsMakeIntData(10)},
        {"down", dsMakeIntData(-3)},
        {"down", Float(6.5f)},
        {"down", Bool(true)},
        {"down", dsDATA::FromString(dsSTRING("9"))},
        {"down", dsDATA()},
        {"typed", dsMakeIntData(12)},
        {"typed", Float(7.0f)},
        {"typed", dsMakeIntData(INT32_MIN)},
        {"toFloat", dsMakeIntData(8)},
        {"toFloat", Float(5.5f)},
        {"early", dsMakeIntData(4)},
        {"nested", dsMakeIntData(20)},
        {"leaks", dsMakeIntData(2)},
    };
    for (const auto& [name, argument] : cases) {
        SCOPED_TRACE(std::string(name) + " of " + Describe(argument));
        OUTCOME general[2];
        std::vector<std::string> generalMessages[2];
        ssl::SetDirectCalls(false);
        for (int i = 0; i < 2; ++i) {
            gMessages.clear();
            general[i] = Call(name, {argument});
            generalMessages[i] = gMessages;
        }
        ssl::SetDirectCalls(true);
        for (int i = 0; i < 2; ++i) {
            gMessages.clear();
            const OUTCOME direct = Call(name, {argument});
            EXPECT_TRUE(Same(general[i], direct));
            EXPECT_EQ(gMessages, generalMessages[i]);
            EXPECT_EQ(system.GetStack().Count(), 0);
            EXPECT_EQ(system.GetStack().IteratorCount(), 0);
        }
    }
    // The plain results themselves.
    EXPECT_EQ(Call("down", {dsMakeIntData(10)}).value.AsInt(), 55);
    EXPECT_EQ(Call("typed", {dsMakeIntData(12)}).value.AsInt(), 144);
    EXPECT_EQ(Call("nested", {dsMakeIntData(3)}).value.AsInt(), 3);
    EXPECT_EQ(Call("leaks", {dsMakeIntData(3)}).value.AsInt(), 0);
    system.RemoveObject(probed);
}

// A counted loop whose body is one assignment of an int expression runs its
// passes in one go: each loop gives the value, status and message of the same
// loop with a second statement in its body (run step by step), over every
// shape of expression (one operand, a pair, two pairs, a pair and an
// operand), halving by shifts and dividing by locals that reach 0 and -1,
// ints at the edges of wrapping, and loops up, down and up to an argument.
TEST_F(SslFastPathTest, LoopsOfOneAssignmentAgreeWithTheStepByStepLoop)
{
    // Over i (the variable), s (the target, from a), k (a local, from b),
    // the arguments a and b, and ints.
    const char* const expressions[] = {"i",         "a",         "s + i",          "s - 7",     "a * 7 + i", "s * k",
                                       "s / 2",     "s / 4 - i", "s + i - s / 2",  "i * 3 + b", "k / s",     "7 / k",
                                       "s / k + i", "i - s / 8", "s * 3 - s / 16", "s + i < k", "s + k * i", "i * i"};
    const char* const loops[] = {"1 to 6", "6 downto 1", "1 to c"};
    std::string script;
    auto nameOf = [](size_t e, size_t l, bool whole) {
        return std::string(whole ? "w" : "p") + std::to_string(e) + "_" + std::to_string(l);
    };
    for (size_t e = 0; e < std::size(expressions); ++e) {
        for (size_t l = 0; l < std::size(loops); ++l) {
            for (bool whole : {true, false}) {
                script += "func " + nameOf(e, l, whole) + "(a : int, b : int, c : int) : int\n";
                script += "  var i : int\n  var s : int = a\n  var k : int = b\n";
                script += std::string("  for i := ") + loops[l] + "\n    s := " + expressions[e] + "\n";
                if (!whole)
                    script += "    k := k\n";
                script += "  end\n  return s - i * 7\nend\n";
            }
        }
    }
    ASSERT_TRUE(cls.ParseScript(script.c_str(), nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    // A message names its function: the two of a case are named alike here.
    auto firstMessage = [](const std::string& name) {
        if (gMessages.empty())
            return std::string();
        std::string message = gMessages[0];
        for (size_t at; (at = message.find(name)) != std::string::npos;)
            message.replace(at, name.size(), "f");
        return message;
    };
    const int values[] = {0, 1, -1, 7, -1000, INT32_MIN, INT32_MAX};
    for (size_t e = 0; e < std::size(expressions); ++e) {
        for (size_t l = 0; l < std::size(loops); ++l) {
            const std::string whole = nameOf(e, l, true);
            const std::string plain = nameOf(e, l, false);
            for (int a : values) {
                for (int b : values) {
                    SCOPED_TRACE(std::string(expressions[e]) + ", " + loops[l] + ": a " + std::to_string(a) + ", b " +
                                 std::to_string(b));
                    const std::vector<dsDATA> args = {dsMakeIntData(a), dsMakeIntData(b), dsMakeIntData(5)};
                    gMessages.clear();
                    const OUTCOME expected = Call(plain.c_str(), args);
                    const std::string expectedMessage = firstMessage(plain);
                    gMessages.clear();
                    EXPECT_TRUE(Same(expected, Call(whole.c_str(), args)));
                    EXPECT_EQ(firstMessage(whole), expectedMessage);
                }
            }
        }
    }
}

TEST_F(SslFastPathTest, NestedScriptCallsStopAtTheDepthLimit)
{
    const char* script = "func deep(n : int) : int\n"
                         "  if n = 0\n"
                         "    return 0\n"
                         "  end\n"
                         "  return deep(n - 1) + 1\n"
                         "end\n";
    ASSERT_TRUE(cls.ParseScript(script, nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    const OUTCOME within = Call("deep", {dsMakeIntData(ssl::kMaxCallDepth - 1)});
    EXPECT_EQ(within.code, 0);
    EXPECT_EQ(within.value.AsInt(), ssl::kMaxCallDepth - 1);
    gMessages.clear();
    EXPECT_EQ(Call("deep", {dsMakeIntData(ssl::kMaxCallDepth)}).code, 7);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages[0], "$o.deep(): script calls nested too deep");
    // Still usable afterwards.
    EXPECT_EQ(Call("deep", {dsMakeIntData(3)}).value.AsInt(), 3);
}

TEST_F(SslFastPathTest, WarmScriptCallsAllocateNothing)
{
    const char* script = "var count : int\n"
                         "func add(k : int) : int\n"
                         "  count := count + k\n"
                         "  return count\n"
                         "end\n"
                         "func twice(k : int) : int\n"
                         "  return add(k) + self.add(k)\n"
                         "end\n"
                         "func calls(n : int) : int\n"
                         "  var i : int\n"
                         "  var s : int = 0\n"
                         "  for i := 1 to n\n"
                         "    s := twice(i) - s\n"
                         "  end\n"
                         "  return s\n"
                         "end\n";
    ASSERT_TRUE(cls.ParseScript(script, nullptr).IsOk());
    object = system.CreateObject(cls, "o", nullptr);
    ASSERT_EQ(Call("calls", {dsMakeIntData(10)}).code, 0);   // warm

    auto allocationsOf = [&](int n) {
        const int64_t before = dsHeapGetAllocationCount();
        EXPECT_EQ(Call("calls", {dsMakeIntData(n)}).code, 0);
        return dsHeapGetAllocationCount() - before;
    };
    const int64_t few = allocationsOf(1);
    // 333,334 loop steps of three script calls each: 1,000,002 calls.
    const int64_t many = allocationsOf(333334);
    EXPECT_EQ(many, few);
}

}   // namespace
