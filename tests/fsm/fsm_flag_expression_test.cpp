#include "engine/fsm/fsm_flag_expression.h"

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_names.h"

namespace {

// The flags of the names a, b and c for the three low bits of `bits`.
STRID_FLAGS AbcFlags(int bits)
{
    STRID_FLAGS flags;
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        if (bits >> i & 1)
            flags.Set(fsmNAME_ID(names[i]).index);
    return flags;
}

// "name0|name1|...", `count` words joined by `op`.
std::string Chain(int count, const char* op)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? op : "") + std::string("chain") + std::to_string(i);
    return text;
}

}   // namespace

TEST(FlagExpression, CompilesAndEvaluatesOverEveryAssignment)
{
    struct CASE {
        const char* text;
        bool (*expected)(bool a, bool b, bool c);
    };
    const CASE cases[] = {
        {"", [](bool, bool, bool) { return true; }},
        {" \t\n", [](bool, bool, bool) { return true; }},
        {"a & !b | c", [](bool a, bool b, bool c) { return (a && !b) || c; }},
        {"!!a", [](bool a, bool, bool) { return a; }},
        {"2a", [](bool a, bool, bool) { return a; }},
        {"a|b&c", [](bool a, bool b, bool c) { return a || (b && c); }},
        {"(a|b)&c", [](bool a, bool b, bool c) { return (a || b) && c; }},
        {"!(a&b)|!c", [](bool a, bool b, bool c) { return !(a && b) || !c; }},
        {"a&b&c", [](bool a, bool b, bool c) { return a && b && c; }},
        {"!a&!b&!c", [](bool a, bool b, bool c) { return !a && !b && !c; }},
        {"((a))", [](bool a, bool, bool) { return a; }},
    };
    for (const CASE& c : cases) {
        fsmFLAG_EXPRESSION expression;
        dsSTRING error("stale");
        ASSERT_TRUE(expression.Compile(c.text, &error)) << c.text << ": " << error.CStr();
        EXPECT_EQ(error.Length(), 0) << c.text;
        for (int bits = 0; bits < 8; ++bits)
            EXPECT_EQ(expression.Evaluate(AbcFlags(bits)), c.expected(bits & 1, bits & 2, bits & 4))
                << c.text << " with a,b,c = " << (bits & 1) << (bits >> 1 & 1) << (bits >> 2 & 1);
    }
}

TEST(FlagExpression, FaultyTextsFailWithTheirMessageAndLeaveTheEmptyProgram)
{
    struct CASE {
        const char* text;
        const char* error;
    };
    const CASE cases[] = {
        {"a b", "'b': unexpected symbol"},
        {"a:b", "'b': unexpected symbol"},
        {"+a", "'+': unexpected symbol"},
        {"a.b", "'.': unexpected symbol"},
        {"a)", "')': unexpected symbol"},
        {"()", "')': unexpected symbol"},
        {"(a", "Unexpected end of string, closing bracket ')' expected"},
        {"(a]", "']': unexpected symbol, closing bracket ')' expected"},
        {"(a b)", "'b': unexpected symbol, closing bracket ')' expected"},
        {"a &", "Unexpected end of string, token expected"},
        {"a |", "Unexpected end of string, token expected"},
        {"!", "Unexpected end of string, token expected"},
        {"a & | b", "'|': unexpected symbol"},
    };
    for (const CASE& c : cases) {
        fsmFLAG_EXPRESSION expression;
        ASSERT_TRUE(expression.Compile("a & b"));
        dsSTRING error;
        EXPECT_FALSE(expression.Compile(c.text, &error)) << c.text;
        EXPECT_STREQ(error.CStr(), c.error) << c.text;
        EXPECT_TRUE(expression.IsEmpty()) << c.text;
        EXPECT_TRUE(expression.Evaluate(STRID_FLAGS())) << c.text;   // as if there were no condition
        EXPECT_FALSE(expression.Compile(c.text)) << c.text;          // no error text asked for
    }
}

TEST(FlagExpression, PostfixCodeIsRightAssociativeAndRegistersNewNames)
{
    fsmFLAG_EXPRESSION expression;
    ASSERT_TRUE(expression.Compile("expr_new_x | expr_new_y | !expr_new_z"));
    uint16_t x = fsmNAME_ID("expr_new_x").index;
    uint16_t y = fsmNAME_ID("expr_new_y").index;
    uint16_t z = fsmNAME_ID("expr_new_z").index;
    EXPECT_EQ(fsmNameTable().GetName(z), dsSTRID("expr_new_z"));
    using E = fsmFLAG_EXPRESSION;
    const E::OP expected[] = {{E::OP_PUSH, x}, {E::OP_PUSH, y}, {E::OP_PUSH, z},
                              {E::OP_NOT, 0},  {E::OP_OR, 0},   {E::OP_OR, 0}};
    const dsVECTOR<E::OP>& program = expression.GetProgram();
    ASSERT_EQ(program.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(program[i].op, expected[i].op) << i;
        if (expected[i].op == E::OP_PUSH) {
            EXPECT_EQ(program[i].nameIndex, expected[i].nameIndex) << i;
        }
    }

    fsmFLAG_EXPRESSION copy(expression);   // copying a description copies its program
    ASSERT_TRUE(expression.Compile("a"));
    STRID_FLAGS flags;
    flags.Set(z);
    EXPECT_FALSE(copy.Evaluate(flags));
    EXPECT_EQ(copy.GetProgram().Count(), 6);
}

TEST(FlagExpression, AtMostSixtyThreeOperandsPending)
{
    fsmFLAG_EXPRESSION expression;
    dsSTRING error;
    // 63 words joined by "|" keep all 63 pending before the first "or".
    ASSERT_TRUE(expression.Compile(Chain(63, " | ").c_str(), &error)) << error.CStr();
    EXPECT_FALSE(expression.Evaluate(STRID_FLAGS()));
    for (int i : {0, 31, 62}) {
        STRID_FLAGS one;
        one.Set(fsmNAME_ID(("chain" + std::to_string(i)).c_str()).index);
        EXPECT_TRUE(expression.Evaluate(one)) << i;
    }
    ASSERT_TRUE(expression.Compile(Chain(63, " & ").c_str(), &error)) << error.CStr();
    STRID_FLAGS all;
    for (int i = 0; i < 63; ++i)
        all.Set(fsmNAME_ID(("chain" + std::to_string(i)).c_str()).index);
    EXPECT_TRUE(expression.Evaluate(all));
    all.Clear(fsmNAME_ID("chain62").index);
    EXPECT_FALSE(expression.Evaluate(all));

    for (const char* op : {" | ", " & "}) {
        EXPECT_FALSE(expression.Compile(Chain(64, op).c_str(), &error)) << op;
        EXPECT_STREQ(error.CStr(), "Too many operands pending: an expression keeps at most 63");
        EXPECT_TRUE(expression.IsEmpty());
    }

    // Brackets that close early keep few pending: 200 words are fine.
    std::string grouped = "chain0";
    for (int i = 1; i < 200; ++i)
        grouped = "(" + grouped + ") | chain" + std::to_string(i % 63);
    ASSERT_TRUE(expression.Compile(grouped.c_str(), &error)) << error.CStr();
    STRID_FLAGS last;
    last.Set(fsmNAME_ID("chain10").index);
    EXPECT_TRUE(expression.Evaluate(last));
}

TEST(FlagExpression, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    fsmFLAG_EXPRESSION expression;
    dsSTRING error;
    std::string nots(256, '!');
    ASSERT_TRUE(expression.Compile((nots + "a").c_str(), &error)) << error.CStr();
    EXPECT_TRUE(expression.Evaluate(AbcFlags(1)));   // an even count of nots
    for (const std::string& text :
         {std::string(257, '!') + "a", std::string(100000, '(') + "a", std::string(100000, '!') + "a"}) {
        EXPECT_FALSE(expression.Compile(text.c_str(), &error));
        EXPECT_STREQ(error.CStr(), "Brackets and '!' nest more than 256 deep");
    }
}

// Fills the process's name list past the 512 flags, then tests a name beyond.
bool NameBeyondTheSetTestsFalse()
{
    while (fsmNameTable().Count() < 600)
        fsmNameIndex(dsSTRID(("beyond_fill_" + std::to_string(fsmNameTable().Count())).c_str()));
    fsmFLAG_EXPRESSION beyond, negated;
    if (!beyond.Compile("beyond_name") || !negated.Compile("!beyond_name"))
        return false;
    STRID_FLAGS all;
    memset(all.words, 0xFF, sizeof all.words);
    return fsmNAME_ID("beyond_name").index >= 512 && !beyond.Evaluate(all) && negated.Evaluate(all);
}

TEST(FlagExpression, NamesBeyondTheFlagSetTestFalse)
{
    // In a child process, so that the filled list stays there.
    EXPECT_EXIT(exit(NameBeyondTheSetTestsFalse() ? 0 : 1), testing::ExitedWithCode(0), "");
}
