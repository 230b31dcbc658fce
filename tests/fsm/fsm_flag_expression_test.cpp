/*
 * Compiles conditions made of names, '&', '|', '!' and brackets, and compares their answers with
 * plain C++ logic, their operations with an expected list and their errors with exact texts. A
 * name is turned into an index by a name table shared by the whole process, and a test sets the
 * flag at that index before it evaluates. Evaluation can go through a truth table or through the
 * compiled program, and both must agree. Tests that register very many names run in a child
 * process, because the table would stay filled for the tests that follow.
 */
#include "engine/fsm/fsm_flag_expression.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fsm/fsm_names.h"
#include "engine/os/os_log_output.h"

namespace {

// The flags of the names a, b and c for the three low bits of `bits`.
STRID_FLAGS AbcFlags(int bits)
{
    STRID_FLAGS flags;
    const char* names[] = {"a", "b", "c"};
    // Bit i stands for names[i]: 5, binary 101, sets a and c.
    for (int i = 0; i < 3; ++i)
        if (bits >> i & 1)
            flags.Set(fsmNAME_ID(names[i]).index);
    return flags;
}

// "name0|name1|...", `count` words joined by `op`.
std::string Chain(int count, const char* op)
{
    std::string text;
    // The operator goes before each word but the first, as a trailing one would not compile.
    // Chain(3, " | ") gives "chain0 | chain1 | chain2".
    for (int i = 0; i < count; ++i)
        text += (i ? op : "") + std::string("chain") + std::to_string(i);
    return text;
}

}   // namespace

TEST(FlagExpression, CompilesAndEvaluatesOverEveryAssignment)
{
    struct CASE {
        const char* text;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*expected)(bool a, bool b, bool c);
    };
    // The expected functions fix the precedence: '!' binds tightest, then '&', then '|'. With only
    // a set, "a|b&c" is true but "(a|b)&c" is false. A text that is empty or only white space sets
    // no condition and is true.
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
        // Filled beforehand to show that a successful compile clears the caller's error text.
        dsSTRING error("stale");
        ASSERT_TRUE(expression.Compile(c.text, &error)) << c.text << ": " << error.CStr();
        EXPECT_EQ(error.Length(), 0) << c.text;
        for (int bits = 0; bits < 8; ++bits)
            EXPECT_EQ(expression.Evaluate(AbcFlags(bits)), c.expected(bits & 1, bits & 2, bits & 4))
                << c.text << " with a,b,c = " << (bits & 1) << (bits >> 1 & 1) << (bits >> 2 & 1);
    }
}

TEST(FlagExpression, FaultyTextsFailWithTheirMessageAndAreFalse)
{
    struct CASE {
        const char* text;
        const char* error;
    };
    // The message quotes the symbol at which parsing stopped, or reports the end of the text.
    // Inside an open bracket it also says that the closing one was expected, so "a b" and "(a b)"
    // give different messages.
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
        {"!a |", "Unexpected end of string, token expected"},
    };
    STRID_FLAGS all;
    // Sets every flag, the case in which leftover parts of a condition would most easily come out
    // true.
    memset(all.words, 0xFF, sizeof all.words);
    for (const CASE& c : cases) {
        fsmFLAG_EXPRESSION expression;
        // Gives the failing compile an earlier program to displace. If "a & b" survived, the check
        // with all flags set would be true.
        ASSERT_TRUE(expression.Compile("a & b"));
        dsSTRING error;
        EXPECT_FALSE(expression.Compile(c.text, &error)) << c.text;
        EXPECT_STREQ(error.CStr(), c.error) << c.text;
        EXPECT_TRUE(expression.HasFailed()) << c.text;
        // False whatever the flags: a faulty condition never passes.
        EXPECT_FALSE(expression.Evaluate(STRID_FLAGS())) << c.text;
        EXPECT_FALSE(expression.Evaluate(all)) << c.text;
        EXPECT_FALSE(expression.Compile(c.text)) << c.text;   // no error text asked for
        ASSERT_TRUE(expression.Compile("a"));                 // a good text afterwards counts again
        EXPECT_FALSE(expression.HasFailed());
        EXPECT_TRUE(expression.Evaluate(all));
    }
}

namespace {
std::vector<std::string> gLogged;
void Record(const char* text) { gLogged.emplace_back(text ? text : ""); }
}   // namespace

TEST(FlagExpression, CompileOrLogNamesTheContextTheTextAndTheReason)
{
    gLogged.clear();
    // The hook is put back before the first ASSERT, because a failing ASSERT returns from the test
    // at once and would leave Record installed for later tests.
    const osOUTPUT_HOOK previous = osSetLogOutputHook(&Record);
    fsmFLAG_EXPRESSION expression;
    EXPECT_TRUE(expression.CompileOrLog("a | b", "door.ctrl"));
    EXPECT_FALSE(expression.CompileOrLog("a | (b", "door.ctrl"));
    osSetLogOutputHook(previous);
    // The text that compiles logs nothing, so the single line belongs to the second call.
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_EQ(gLogged[0], "door.ctrl: condition 'a | (b' does not compile (Unexpected end of string, closing "
                          "bracket ')' expected); it is false");
    // False even with a, b and c all set.
    EXPECT_FALSE(expression.Evaluate(AbcFlags(7)));
}

TEST(FlagExpression, FlagTestsFoldIntoTheOperatorsAndNotsAfterThemAndRegisterNewNames)
{
    fsmFLAG_EXPRESSION expression;
    ASSERT_TRUE(expression.Compile("expr_new_x | expr_new_y | !expr_new_z & !!expr_new_x | !(expr_new_y)"));
    uint16_t x = fsmNAME_ID("expr_new_x").index;
    uint16_t y = fsmNAME_ID("expr_new_y").index;
    uint16_t z = fsmNAME_ID("expr_new_z").index;
    EXPECT_EQ(fsmNameTable().GetName(z), dsSTRID("expr_new_z"));
    using E = fsmFLAG_EXPRESSION;
    // From the left: x, or y, then the term "!z & !!x" on its own (pushed,
    // anded), or'ed in, then "!(y)" folded into the last "or".
    const E::OP expected[] = {{E::OP_PUSH, 0, x},     {E::OP_OR_FLAG, 0, y}, {E::OP_PUSH, 1, z},
                              {E::OP_AND_FLAG, 0, x}, {E::OP_OR, 0, 0},      {E::OP_OR_FLAG, 1, y}};
    const dsVECTOR<E::OP>& program = expression.GetProgram();
    // Five flag tests for the five names in the text, plus one plain "or" that joins the finished
    // '&' term to the result so far. The double not in front of x cancels out, hence its negate of
    // 0.
    ASSERT_EQ(program.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(program[i].op, expected[i].op) << i;
        EXPECT_EQ(program[i].negate, expected[i].negate) << i;
        EXPECT_EQ(program[i].nameIndex, expected[i].nameIndex) << i;
    }
    // (x | y | (!z & x)) | !y over the eight assignments.
    for (int bits = 0; bits < 8; ++bits) {
        const bool bx = bits & 1, by = bits & 2, bz = bits & 4;
        STRID_FLAGS flags;
        if (bx)
            flags.Set(x);
        if (by)
            flags.Set(y);
        if (bz)
            flags.Set(z);
        // Both y and !y stand as alternatives, so all eight rows are true; the comparison of
        // operations above is what pins down the structure.
        EXPECT_EQ(expression.Evaluate(flags), bx || by || (!bz && bx) || !by) << bits;
    }

    fsmFLAG_EXPRESSION copy(expression);   // copying a description copies its program
    ASSERT_TRUE(expression.Compile("a"));
    STRID_FLAGS flags;
    // Neither flag set here is a, so the recompiled original would answer false. The copy answers
    // true from its own six operations.
    flags.Set(y);
    flags.Set(z);
    EXPECT_TRUE(copy.Evaluate(flags));
    EXPECT_EQ(copy.GetProgram().Count(), 6);
}

TEST(FlagExpression, TheTruthTableOfSixNamesAnswersAsTheProgramAndSevenNamesRunTheProgram)
{
    const char* names[7] = {"tt_a", "tt_b", "tt_c", "tt_d", "tt_e", "tt_f", "tt_g"};
    struct CASE {
        const char* text;
        // Whether a table is expected: up to six different names have one, which takes 64 rows,
        // and a seventh name rules it out.
        bool table;
    };
    const CASE cases[] = {
        {"tt_a & !tt_b | (tt_c & tt_d) | !tt_e & tt_f", true},
        {"!(tt_a | tt_b & !tt_c) & (tt_d | !(tt_e & tt_f)) | tt_a & tt_f", true},
        {"tt_a & tt_a | !tt_a & tt_b", true},   // a name twice counts once
        {"tt_a & !tt_b | (tt_c & tt_d) | !tt_e & tt_f | tt_g & !tt_a", false},
    };
    for (const CASE& c : cases) {
        fsmFLAG_EXPRESSION expression;
        ASSERT_TRUE(expression.Compile(c.text)) << c.text;
        EXPECT_EQ(expression.HasTable(), c.table) << c.text;
        // 128 covers all settings of seven names. For a text without tt_g, its bit is one more
        // flag that must not matter.
        for (int bits = 0; bits < 128; ++bits) {
            STRID_FLAGS flags;
            for (int i = 0; i < 7; ++i)
                if (bits >> i & 1)
                    flags.Set(fsmNAME_ID(names[i]).index);
            flags.Set(300);   // an unrelated flag changes nothing
            // RunProgram executes the operations even where Evaluate has a table, so this compares
            // the two paths for each setting.
            ASSERT_EQ(expression.Evaluate(flags), expression.RunProgram(flags)) << c.text << " with " << bits;
        }
    }
    // The empty and the failed program have tables too: true and false.
    fsmFLAG_EXPRESSION empty, failed;
    // An expression that was never compiled counts as no condition and is true.
    EXPECT_TRUE(empty.Evaluate(STRID_FLAGS()));
    ASSERT_TRUE(empty.Compile("  "));
    EXPECT_TRUE(empty.HasTable() && empty.Evaluate(STRID_FLAGS()));
    ASSERT_FALSE(failed.Compile("tt_a &"));
    EXPECT_TRUE(failed.HasTable());
    EXPECT_FALSE(failed.Evaluate(STRID_FLAGS()));
}

TEST(FlagExpression, ChainsOfOneOperatorHaveNoLengthLimit)
{
    fsmFLAG_EXPRESSION expression;
    dsSTRING error;
    // Must spell the names exactly as Chain does, or the flags would belong to other names.
    const auto flagOf = [](int i) { return fsmNAME_ID(("chain" + std::to_string(i)).c_str()).index; };
    // The counts lie around the limit of 63 pending operands. A chain that kept each word pending
    // would fail at 64 and 100.
    for (int count : {63, 64, 100}) {
        SCOPED_TRACE(count);
        // "|": false without a flag, true with any one of them.
        ASSERT_TRUE(expression.Compile(Chain(count, " | ").c_str(), &error)) << error.CStr();
        EXPECT_FALSE(expression.Evaluate(STRID_FLAGS()));
        // Samples both ends and the places around 32 and 64. With 63 words the last index is 62,
        // so 63 is skipped.
        for (int i : {0, 31, 63, count - 1}) {
            if (i >= count)
                continue;
            STRID_FLAGS one;
            one.Set(flagOf(i));
            EXPECT_TRUE(expression.Evaluate(one)) << i;
        }
        // "&": true with all of them, false without any one.
        ASSERT_TRUE(expression.Compile(Chain(count, " & ").c_str(), &error)) << error.CStr();
        STRID_FLAGS all;
        for (int i = 0; i < count; ++i)
            all.Set(flagOf(i));
        EXPECT_TRUE(expression.Evaluate(all));
        for (int i : {0, 31, 63, count - 1}) {
            if (i >= count)
                continue;
            // Starts from the full set and takes one flag away, so that a single missing word
            // decides the result.
            STRID_FLAGS missing = all;
            missing.Clear(flagOf(i));
            EXPECT_FALSE(expression.Evaluate(missing)) << i;
        }
    }
    // Brackets nested on the right keep every operand pending: 63 at most.
    std::string right = "chain0";
    // Grows outwards: after two rounds the text is "chain2 | (chain1 | (chain0))". Each left
    // operand waits until the bracket to its right is done, and 64 names pass the limit.
    for (int i = 1; i < 64; ++i)
        right = "chain" + std::to_string(i) + " | (" + right + ")";
    EXPECT_FALSE(expression.Compile(right.c_str(), &error));
    EXPECT_STREQ(error.CStr(), "Too many operands pending: an expression keeps at most 63");
    EXPECT_FALSE(expression.Evaluate(STRID_FLAGS()));

    // Brackets that close early keep few pending: 200 words are fine.
    std::string grouped = "chain0";
    // Here the bracket is on the left, as in "((chain0) | chain1) | chain2", so each group is
    // reduced before the next word. The 199 nested brackets stay under the separate nesting limit
    // of 256, and i % 63 reuses the same 63 names.
    for (int i = 1; i < 200; ++i)
        grouped = "(" + grouped + ") | chain" + std::to_string(i % 63);
    ASSERT_TRUE(expression.Compile(grouped.c_str(), &error)) << error.CStr();
    STRID_FLAGS last;
    last.Set(fsmNAME_ID("chain10").index);
    EXPECT_TRUE(expression.Evaluate(last));
}

// A chain of 20,000 names compiles without recursion (the names fill the
// process's list, so in a child process): false without a flag, true with
// the first.
bool LongChainCompiles()
{
    // Returns a bool instead of using EXPECT macros, since failures recorded in a child process do
    // not reach the parent; the exit status carries the answer.
    fsmFLAG_EXPRESSION expression;
    if (!expression.Compile(Chain(20000, "|").c_str()))
        return false;
    STRID_FLAGS none, first;
    first.Set(fsmNAME_ID("chain0").index);
    return !expression.Evaluate(none) && expression.Evaluate(first);
}

TEST(FlagExpression, AVeryLongChainCompilesWithoutRecursion)
{
    EXPECT_EXIT(exit(LongChainCompiles() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(FlagExpression, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    fsmFLAG_EXPRESSION expression;
    dsSTRING error;
    // 256 is the deepest nesting accepted, and one more '!' below is refused.
    std::string nots(256, '!');
    ASSERT_TRUE(expression.Compile((nots + "a").c_str(), &error)) << error.CStr();
    EXPECT_TRUE(expression.Evaluate(AbcFlags(1)));   // an even count of nots
    // The depth has to be checked on the way down: 100,000 levels could overflow a recursive
    // parser's stack. The bracket text also lacks its closing brackets, but the nesting error is
    // reported first.
    for (const std::string& text :
         {std::string(257, '!') + "a", std::string(100000, '(') + "a", std::string(100000, '!') + "a"}) {
        EXPECT_FALSE(expression.Compile(text.c_str(), &error));
        EXPECT_STREQ(error.CStr(), "Brackets and '!' nest more than 256 deep");
    }
}

// Fills the process's name list past the 512 flags, then tests a name beyond.
bool NameBeyondTheSetTestsFalse()
{
    // Each name contains the current count, so it is new and the count grows. A repeated name
    // would add nothing and the loop would not end.
    while (fsmNameTable().Count() < 600)
        fsmNameIndex(dsSTRID(("beyond_fill_" + std::to_string(fsmNameTable().Count())).c_str()));
    fsmFLAG_EXPRESSION beyond, negated;
    if (!beyond.Compile("beyond_name") || !negated.Compile("!beyond_name"))
        return false;
    STRID_FLAGS all;
    memset(all.words, 0xFF, sizeof all.words);
    // The index check proves that the name really lies outside the 512 flags. Even with all of
    // them set it tests false, and its negation tests true.
    return fsmNAME_ID("beyond_name").index >= 512 && !beyond.Evaluate(all) && negated.Evaluate(all);
}

TEST(FlagExpression, NamesBeyondTheFlagSetTestFalse)
{
    // In a child process, so that the filled list stays there.
    EXPECT_EXIT(exit(NameBeyondTheSetTestsFalse() ? 0 : 1), testing::ExitedWithCode(0), "");
}
