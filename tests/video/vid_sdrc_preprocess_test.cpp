/*
 * Runs short shader sources through Preprocess and compares the text or the error that comes back.
 * PpRun wraps the call under the fixed file name "t.vsh", which is why that name opens most of the
 * expected errors, and PpLines strips blank lines where line positions don't matter. Includes come
 * from an in-memory handler whose counters show that each opened file is closed, on failed runs
 * too. The later tests push sizes, nesting and include counts past their bounds and expect an
 * error.
 */
#include "engine/video/vid_sdrc_preprocess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/os/ap_keep_alive.h"

namespace {

using vid_sdrc::MACRO;

// Includes from a name -> text table; counts what it hands out and takes back.
class PpMemoryIncludes final : public vid_sdrc::INCLUDE_HANDLER {
public:
    explicit PpMemoryIncludes(std::map<std::string, std::string> files) : m_files(std::move(files)) {}

    bool Open(int32_t, const char* name, const void*, const void*& data, int32_t& size) override
    {
        auto found = m_files.find(name);
        if (found == m_files.end())
            return false;
        // The pointer refers to a string inside m_files, which nothing changes after construction,
        // so it stays valid while the handler lives. A name not found returns false uncounted and
        // owes no Close.
        data = found->second.data();
        size = int32_t(found->second.size());
        ++opened;
        return true;
    }
    void Close(const void*) override { ++closed; }

    int opened = 0, closed = 0;

private:
    std::map<std::string, std::string> m_files;
};

struct PpResult {
    bool ok;
    std::string out, error;
};

PpResult PpRun(const std::string& text, const MACRO* macros = nullptr, vid_sdrc::INCLUDE_HANDLER* includes = nullptr)
{
    PpResult r;
    r.ok = vid_sdrc::Preprocess(text.data(), int32_t(text.size()), "t.vsh", macros, includes, r.out, r.error);
    return r;
}

// The output's non-empty lines, each ended by '\n'.
std::string PpLines(const std::string& out)
{
    // Text after the last '\n' is not returned, so comparisons rely on Preprocess ending its
    // output with a newline.
    std::string lines, line;
    for (char c : out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines += line + "\n";
        line.clear();
    }
    return lines;
}

TEST(SdrcPreprocess, ConditionsMacrosAndComments)
{
    const MACRO given[] = {{"SKIN", "1"}, {"LIGHTS", "3"}, {nullptr, nullptr}};
    // Macros are replaced as text: TOTAL becomes (3 * 2 + 1) with no brackets added around COUNT.
    // Operands of ## are pasted unexpanded, so CAT( N , N ) gives NN and not 44. A letter inside a
    // number belongs to that number, so 1.5f and 1e5 stay whole while a lone f becomes 2.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"#ifdef SKIN\nskin\n#else\nrigid\n#endif\n", "skin\n"},
        {"#ifndef SKIN\nrigid\n#endif\nend\n", "end\n"},
        {"#undef SKIN\n#ifdef SKIN\nskin\n#else\nrigid\n#endif\n", "rigid\n"},
        {"#if LIGHTS > 2 && defined(SKIN)\nmany\n#elif LIGHTS\nsome\n#else\nnone\n#endif\n", "many\n"},
        {"#if LIGHTS > 5\nmany\n#elif LIGHTS == 3\nthree\n#elif 1\nlate\n#else\nnone\n#endif\n", "three\n"},
        {"#if 1 + 2 * 3 == 7 && (1 << 4) == 16 && -1 < 0 && 7 / 2 == 3 && 7 % 4 == 3\nyes\n#endif\n", "yes\n"},
        {"#if 0x10 == 16 && 010 == 8 && 5u == 5 && ~0 == -1 && (1 ? 2 : 3) == 2 && !NOT_A_MACRO\nyes\n#endif\n",
         "yes\n"},
        {"#if defined SKIN && !defined(FOG) || 1 / 0\nyes\n#endif\n", "yes\n"},   // short circuit: no division
        {"#if 0 && 1 / 0\nno\n#else\nyes\n#endif\n", "yes\n"},
        {"#if 0\n#if 1\ninner\n#else\ninner2\n#endif\n#bogus directive\n#error not read\n#else\nouter\n#endif\n",
         "outer\n"},
        {"#define COUNT LIGHTS * 2\n#define TOTAL (COUNT + 1)\nfloat4 l[TOTAL];\n", "float4 l[(3 * 2 + 1)];\n"},
        {"#define X X + 1\n#define A B\n#define B A\nX A\n", "X + 1 A\n"},   // no macro expands inside itself
        {"#define f 2\n#define e 3\nx = 1.5f + 1e5 + f + \"f e\";\n", "x = 1.5f + 1e5 + 2 + \"f e\";\n"},
        {"#define EMPTY\na EMPTY b\n", "a  b\n"},
        {"a /* one\n #define SKIN 0\n two */ b // tail \\\n still the comment\nc\n", "a   b \nc\n"},
        {"/* c */ # /* c */ define /**/ N 4\nN\n", "4\n"},
        {"lon\\\ng \\\n  line\n", "long   line\n"},
        {"#pragma pack_matrix(row_major)\n#line 40\n#\nx\n", "#pragma pack_matrix(row_major)\nx\n"},
        {"a\r\n#ifdef SKIN\r\nb\r#endif\rc", "a\nb\nc\n"},
        // Function-like macros: arguments expanded first, # quotes, ## pastes.
        {"#define MUL(a, b) ((a) * (b))\nMUL(LIGHTS + 1, x) MUL\n", "((3 + 1) * (x)) MUL\n"},
        {"#define SAMPLE(s, uv) tex2D(s, uv)\nc = SAMPLE(map, f(i.uv, 2.0f));\n", "c = tex2D(map, f(i.uv, 2.0f));\n"},
        {"#define ONE(a) [a]\nONE((1, 2)) ONE(\"x, ) y\") ONE()\n", "[(1, 2)] [\"x, ) y\"] []\n"},
        {"#define CAT(a, b) a ## b\n#define N 4\nCAT(tex, 2D) CAT( N , N )\n", "tex2D NN\n"},
        {"#define STR(a) #a\nSTR( say \"hi\"\\n )\n", "\"say \\\"hi\\\"\\\\n\"\n"},
        {"#define NONE() 7\nNONE() NONE ( ) NONE\n", "7 7 NONE\n"},
        {"#define REC(a) REC(a + 1)\nREC(2)\n", "REC(2 + 1)\n"},
        {"#define TWICE(x) (x + x)\n#if TWICE(LIGHTS) == 6\nsix\n#endif\n", "six\n"},
    };
    for (const auto& c : cases) {
        PpResult r = PpRun(c.source, given);
        ASSERT_TRUE(r.ok) << c.source << "\n" << r.error;
        EXPECT_EQ(PpLines(r.out), c.expected) << c.source;
    }
}

TEST(SdrcPreprocess, LinesKeepTheirNumbers)
{
    const std::string source = "a\n#define X 1\n/* two\nlines */ b\n#if 0\nc\n#endif\nd\\\ne\nf";
    PpResult r = PpRun(source);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "a\n\n  b\n\n\n\n\nde\n\nf\n");
}

TEST(SdrcPreprocess, FaultsEndTheRunWithFileAndLine)
{
    // The length of 6 is needed, as a plain literal would end at the NUL. The table below holds
    // std::string for the same reason.
    std::string nul("a\nb\0c\n", 6);
    const struct {
        std::string source;
        const char* error;
    } cases[] = {
        {"a\n#if 1\nb\n", "t.vsh(2): #if without #endif"},
        {"#ifdef A\n#if 1\n#endif\n", "t.vsh(1): #if without #endif"},
        {"#endif\n", "t.vsh(1): #endif without #if"},
        {"#else\n", "t.vsh(1): #else without #if"},
        {"#elif 1\n", "t.vsh(1): #elif without #if"},
        {"#if 1\n#else\n#else\n#endif\n", "t.vsh(3): #else after #else"},
        {"#if 1\n#else\n#elif 1\n#endif\n", "t.vsh(3): #elif after #else"},
        {"\n#error stop  here \n", "t.vsh(2): #error stop  here"},
        {"#bogus\n", "t.vsh(1): unknown directive #bogus"},
        {"#ifdef\n#endif\n", "t.vsh(1): #ifdef needs one name"},
        {"#define\n", "t.vsh(1): #define needs a name"},
        {"#define F(a, a) a\n", "t.vsh(1): parameter a named twice in macro F"},
        {"#define F(...) a\n", "t.vsh(1): variadic macro F is not supported"},
        {"#define F(a b) a\n", "t.vsh(1): bad parameter list of macro F"},
        {"#define F(a) #b\nF(1)\n", "t.vsh(2): '#' is not followed by a parameter in macro F"},
        {"#define F(a, b) a\nF(1)\n", "t.vsh(2): macro F takes 2 arguments, not 1"},
        {"#define F(a) a\nF(1\n", "t.vsh(2): unterminated call of macro F"},
        {"#define F(a) a\nF(\"1)\n", "t.vsh(2): unterminated call of macro F"},
        {"#if\n#endif\n", "t.vsh(1): #if with no expression"},
        {"#if (1\n#endif\n", "t.vsh(1): ')' expected in #if"},
        {"#if 1 +\n#endif\n", "t.vsh(1): #if expression ends early"},
        {"#if 1 2\n#endif\n", "t.vsh(1): unexpected '2' in #if"},
        {"#if 1 / 0\n#endif\n", "t.vsh(1): division by zero in #if"},
        {"#if 09\n#endif\n", "t.vsh(1): bad number in #if"},
        {"#if defined(\n#endif\n", "t.vsh(1): defined needs a name"},
        {"a\n/* open\n\n", "t.vsh(2): unterminated comment"},
        {nul, "t.vsh(2): NUL byte in the source"},
        {"#include nothing\n", "t.vsh(1): #include expects \"FILE\" or <FILE>"},
        {"\n#include \"x.fxh\"\n", "t.vsh(2): cannot open include file \"x.fxh\""},
    };
    for (const auto& c : cases) {
        PpResult r = PpRun(c.source);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.error) << c.source;
    }
}

TEST(SdrcPreprocess, HostileSizesFailOrPassWithoutCrashing)
{
    // Deep parentheses and unary chains in #if.
    PpResult parens = PpRun("#if " + std::string(100000, '(') + "1\n#endif\n");
    // If each level were a recursive call, 100000 of them could exhaust the stack, so a depth
    // bound has to end the run first.
    EXPECT_EQ(parens.error, "t.vsh(1): #if expression nested too deeply");
    PpResult nots = PpRun("#if " + std::string(100000, '!') + "1\n#endif\n");
    EXPECT_EQ(nots.error, "t.vsh(1): #if expression nested too deeply");

    // A long chain of macros, each naming the next.
    std::string chain;
    for (int i = 0; i < 5000; ++i)
        chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    PpResult deep = PpRun(chain + "M0\n");
    EXPECT_EQ(deep.error, "t.vsh(5001): macros nested deeper than 200 at M200");

    // Doubling macros would make gigabytes; empty ones would take forever.
    std::string doubling = "#define A0 " + std::string(65536, 'x') + "\n";
    // Each macro doubles the one before: A8 would already hold 256 copies of 65536 characters,
    // which is 16777216, plus the spaces between them, and A39 would need 2^39 copies. The bound
    // therefore has to act during expansion, not on finished text.
    for (int i = 1; i < 40; ++i)
        doubling +=
            "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    PpResult big = PpRun(doubling + "A39\n");
    EXPECT_EQ(big.error, "t.vsh(41): preprocessed text larger than 16777216 bytes");
    std::string empty = "#define E0\n";
    // Each macro names the previous one ten times, so E11 leads to 10^11 uses of E0, which itself
    // yields no text. The number of expansions needs its own bound, apart from the one on output
    // size.
    for (int i = 1; i < 12; ++i)
        empty += "#define E" + std::to_string(i) + " " + std::string(10, ' ') + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += " E" + std::to_string(i - 1);
            return s;
        }() + "\n";
    PpResult busy = PpRun(empty + "E11\n");
    EXPECT_EQ(busy.error, "t.vsh(13): too many macro expansions");

    // Calls nested in arguments multiply the text read and made.
    PpResult nested = PpRun("#define A(x) x x\n#define B(x) A(A(A(A(x))))\n#define C(x) B(B(B(B(x))))\n"
                            "C(C(C(y)))\n");
    // A doubles its argument, B makes 16 copies, C makes 16^4 = 65536, and three nested calls of C
    // ask for 2^48 copies of y.
    EXPECT_EQ(nested.error, "t.vsh(4): macro expansion too large");

    // One line of four megabytes, an identifier, then a number.
    std::string huge(size_t(4) << 20, 'a');
    PpResult line = PpRun(huge + " " + std::string(size_t(1) << 20, '7'));
    ASSERT_TRUE(line.ok) << line.error;
    // The extra 2 are the space between the two tokens and the newline added after the last line.
    EXPECT_EQ(line.out.size(), huge.size() + (size_t(1) << 20) + 2);
}

TEST(SdrcPreprocess, IncludesAreReadThroughTheHandlerAndBalanced)
{
    PpMemoryIncludes files({
        {"common.fxh", "#ifndef COMMON\n#define COMMON\n#define N 4\ncommon\n#endif\n"},
        {"sys.fxh", "sys N\n"},
        {"loop_a.fxh", "#include \"loop_b.fxh\"\n"},
        {"loop_b.fxh", "\n#include \"loop_a.fxh\"\n"},
        {"bad.fxh", "#if 1\n"},
    });
    PpResult r =
        PpRun("#include \"common.fxh\"\n#include \"common.fxh\"\n#include <sys.fxh>\nmain N\n", nullptr, &files);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(PpLines(r.out), "common\nsys 4\nmain 4\n");
    // common.fxh is opened a second time although its guard then skips the text; with sys.fxh that
    // makes three opens.
    EXPECT_EQ(files.opened, 3);
    EXPECT_EQ(files.closed, 3);

    PpResult loop = PpRun("#include \"loop_a.fxh\"\n", nullptr, &files);
    EXPECT_FALSE(loop.ok);
    // Counting t.vsh as level 1, loop_a.fxh falls on the even levels, so the copy at level 32 is
    // the one whose request for loop_b.fxh is refused.
    EXPECT_EQ(loop.error, "loop_a.fxh(1): includes nested deeper than 32 at \"loop_b.fxh\" (an include loop?)");
    EXPECT_EQ(files.opened, files.closed);

    // An unbalanced #if inside an include is that file's fault.
    PpResult bad = PpRun("#if 1\n#include \"bad.fxh\"\n#endif\n", nullptr, &files);
    EXPECT_EQ(bad.error, "bad.fxh(1): #if without #endif");
    EXPECT_EQ(files.opened, files.closed);
}

// Files included many times over end the run at the bound on includes or on
// their bytes, whichever comes first, with every file handed back.
TEST(SdrcPreprocess, FilesIncludedManyTimesOverEndAtTheBounds)
{
    // A chain of 30 files, each including the next one twice.
    std::map<std::string, std::string> chain;
    // The opens double at each level, so a full run would need 2^31 - 1 of them. The nesting
    // itself stays within the depth bound, which leaves the include count to end the run.
    for (int i = 0; i < 30; ++i) {
        const std::string next = "#include \"d" + std::to_string(i + 1) + ".fxh\"\n";
        chain["d" + std::to_string(i) + ".fxh"] = next + next;
    }
    chain["d30.fxh"] = "x\n";
    PpMemoryIncludes diamond(chain);
    PpResult r = PpRun("#include \"d0.fxh\"\n", nullptr, &diamond);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("): more than 4096 includes in all at \"d"), std::string::npos) << r.error;
    EXPECT_TRUE(r.error.ends_with("\" (files included many times over?)")) << r.error;
    EXPECT_EQ(diamond.opened, vid_sdrc::vidSDRC_MAX_INCLUDES);
    EXPECT_EQ(diamond.opened, diamond.closed);

    // The bytes of all the files count, as each is opened: the one that
    // passes the bound is not read.
    PpMemoryIncludes big({{"small.fxh", std::string(1023, ' ') + "\n"},
                          {"big.fxh", std::string(vid_sdrc::vidSDRC_MAX_INCLUDED_BYTES - 512, ' ')}});
    PpResult sum = PpRun("a\n#include \"small.fxh\"\n#include \"big.fxh\"\n", nullptr, &big);
    EXPECT_EQ(sum.error, "t.vsh(3): included files larger than 16777216 bytes in all at \"big.fxh\" (files "
                         "included many times over?)");
    // 1024 bytes and the bound less 512 come to 512 too many, though neither file passes the bound
    // alone. The size is known only once a file is open, so the refused one counts as opened and
    // must be closed too.
    EXPECT_EQ(big.opened, 2);
    EXPECT_EQ(big.opened, big.closed);
}

bool gStopRequested = false;
bool StopQuery() { return gStopRequested; }

TEST(SdrcPreprocess, ALongRunStopsWhenTheProgramShutsDown)
{
    PpMemoryIncludes files(std::map<std::string, std::string>{{"a.fxh", ""}});
    std::string top;
    for (int i = 0; i < vid_sdrc::vidSDRC_INCLUDE_STOP_CHECK + 10; ++i)
        top += "#include \"a.fxh\"\n";
    const apLOAD_STOP_QUERY previous = apSetLoadStopQuery(StopQuery);
    gStopRequested = false;
    EXPECT_TRUE(PpRun(top, nullptr, &files).ok);
    gStopRequested = true;
    PpResult stopped = PpRun(top, nullptr, &files);
    EXPECT_EQ(stopped.error, "t.vsh(256): includes stopped at \"a.fxh\": the program is shutting down");
    // Puts the former query back so that later tests don't run under this one. The checks above
    // are EXPECT_ macros, which go on after a failure, so a failed check still gets here.
    apSetLoadStopQuery(previous);
    gStopRequested = false;
}

}   // namespace
