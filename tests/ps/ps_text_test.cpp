#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_text_writer.h"
#include "tests/support/ps_dump.h"

namespace {

struct RESULT {
    bool ok = false;
    std::string tree;
    std::string error;
    int line = 0;
    std::string excerpt;
};

// Parses a heap copy sized exactly to the text, so a read past its end is
// caught by the address sanitizer.
RESULT ParseText(const std::string& text, const std::vector<const char*>& symbols = {},
                 psMACRO_RESOLVER resolver = nullptr)
{
    std::vector<char> buffer(text.begin(), text.end());
    const char* start = buffer.empty() ? nullptr : buffer.data();
    psPARSER parser;
    parser.SetMacroResolver(resolver, nullptr);
    psSECTION section;
    RESULT r;
    r.ok = parser.Parse(start, start + buffer.size(), section, symbols.data(), static_cast<int>(symbols.size()));
    r.tree = psTestDumpSection(section);
    r.error = parser.GetError().CStr();
    r.line = parser.GetLine();
    r.excerpt = parser.GetExcerpt().CStr();
    return r;
}

struct CASE {
    const char* text;
    const char* tree;    // expected tree when the parse succeeds, else null
    const char* error;   // expected message when it fails, else null
    int line = -1;       // the line the parser ends at; -1: not checked
};

void RunCases(const CASE* cases, size_t n, const std::vector<const char*>& symbols = {})
{
    for (size_t i = 0; i < n; ++i) {
        const CASE& c = cases[i];
        RESULT r = ParseText(c.text, symbols);
        SCOPED_TRACE(std::string("text: ") + c.text);
        if (c.tree != nullptr) {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.tree, c.tree);
        } else {
            EXPECT_FALSE(r.ok) << r.tree;
            EXPECT_EQ(r.error, c.error);
        }
        if (c.line >= 0) {
            EXPECT_EQ(r.line, c.line);
        }
    }
}

}   // namespace

// --- grammar and values ------------------------------------------------------------------------

TEST(psPARSER, BuildsTreesFromText)
{
    static const CASE cases[] = {
        {"", "{}", nullptr},
        {"  \n\t// only a comment\n", "{}", nullptr},
        {"a = 1 2 3", "{a=[i1,i2,i3]}", nullptr},
        {"a = 1, 2, 3", "{a=[i1,i2,i3]}", nullptr},
        {"a = 1,\n  2\nb = 3", "{a=[i1,i2] b=i3}", nullptr},
        {"a =\n 7", "{a=i7}", nullptr},
        {"a = 1; b = 2;", "{a=i1 b=i2}", nullptr},
        {"a.b = 1", "{a={b=i1}}", nullptr},
        {"a b = 1", "{a={b=i1}}", nullptr},
        {"a.b = 1\na.c = 2", "{a={b=i1 c=i2}}", nullptr},
        {"a { b = 1 }", "{a={b=i1}}", nullptr},
        {"a = { b = 1 } { c = 2 }", "{a=[{b=i1},{c=i2}]}", nullptr},
        {"{ a = 1 }", "{={a=i1}}", nullptr},
        {"x = [ ]", "{x=[]}", nullptr},
        {"x = [1]", "{x=[i1]}", nullptr},
        {"x = [1 2,\n3 [4]]", "{x=[i1,i2,i3,[i4]]}", nullptr},
        {"x = [1,,2]", "{x=[i1,_,i2]}", nullptr},
        {"x = yes", "{x=b1/1}", nullptr},
        {"x = FALSE y = Off", nullptr, "unexpected token \"=\""},
        {"x = FALSE\ny = Off\nz = true", "{x=b0/0 y=b0/2 z=b1/0}", nullptr},
        {"yes = 1", "{yes=i1}", nullptr},
        {"x = \"a\\tb\\\"c\\\\d\\q\"", "{x=s'a\tb\"c\\d\\q'}", nullptr},
        {"x = a\\\"b", "{x=s'a\"b'}", nullptr},
        {"x = <<<\nline \"one\"\n>>>", "{x=s'\nline \"one\"\n'}", nullptr},
        {"/* a **/ x = 1", "{x=i1}", nullptr},
        // Separators and keys in the forms the reader settles without a token.
        {"a = 1 \t\r\nb\t=\t2 ,\t3\n", "{a=i1 b=[i2,i3]}", nullptr},
        {"a = 1 , /* c\n */ 2 /* d */ , 3 // e\nb = 4", "{a=[i1,i2,i3] b=i4}", nullptr},
        {"a = [ 1 ,\t\n 2\n ,3 ]\t;b = 2", "{a=[i1,i2,i3] b=i2}", nullptr},
        {"a = 1 ,", "{a=i1}", nullptr},
        // A block or an array after "=" followed on its line by more of the
        // list, and value lists across line breaks of every kind.
        {"a = { b = 1 }, { c = 2 }\nd = 3", "{a=[{b=i1},{c=i2}] d=i3}", nullptr, 2},
        {"a = { b = 1 } ;c = 2", "{a={b=i1} c=i2}", nullptr},
        {"s { a = { b = 1 }}", "{s={a={b=i1}}}", nullptr},
        {"a = [ \"x\", \"y\" ] [ 1 ]\r\nb = 2", "{a=[[s'x',s'y'],[i1]] b=i2}", nullptr, 2},
        {"a = [\r\n\t{ b = 1 },\n\r\t{ c = 2 }\r\r\n]\nd = 3", "{a=[{b=i1},{c=i2}] d=i3}", nullptr, 6},
        {"a = [\n1\n,\n2\n]", "{a=[i1,i2]}", nullptr, 5},
        {"a = [\n\t// c\n\t1 ]", "{a=[i1]}", nullptr, 3},
        {"a\\.b = 1", "{a\\={b=i1}}", nullptr},
        {"\"a.b\" c = 1", "{a={b={c=i1}}}", nullptr},
        {"\"\" = 1", "{=i1}", nullptr},
        {"k\\\"y { } k\\\"y = 1", nullptr, "key \".k\"y\" already exists"},
        {"x = 1 /* to the end", "{x=i1}", nullptr},
        {"\"quoted key\" = 1", "{quoted key=i1}", nullptr},
    };
    RunCases(cases, std::size(cases));
}

TEST(psPARSER, ReadsNumbersAsTheLexerAccumulatesThem)
{
    static const CASE cases[] = {
        {"x = 50%", "{x=f0.5}", nullptr},
        {"x = 1.5f", "{x=f1.5}", nullptr},
        {"x = .5", "{x=f0.5}", nullptr},
        {"x = 5.", "{x=f5}", nullptr},
        {"x = -.25", "{x=f-0.25}", nullptr},
        {"x = 1e5", "{x=[i1,s'e5']}", nullptr},
        {"x = 12abc", "{x=[i12,s'abc']}", nullptr},
        {"x = 1.2.3", "{x=[f1.2,f0.3]}", nullptr},
        {"x = -5 +6", "{x=[i-5,i6]}", nullptr},
        {"x = 2147483648", "{x=i-2147483648}", nullptr},
        {"x = -2147483648", "{x=i-2147483648}", nullptr},
        {"x = 4294967297", "{x=i1}", nullptr},
        {"x = 99999999999999999999", "{x=i1661992959}", nullptr},
    };
    RunCases(cases, std::size(cases));

    // Fractions add digit * w with w multiplied by 0.1 in float each step.
    psPARSER parser;
    psSECTION s;
    const char text[] = "x = 0.123456789";
    ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, s));
    float expected = 0.0f, w = 0.1f;
    for (char c : std::string("123456789")) {
        expected += static_cast<float>(c - '0') * w;
        w *= 0.1f;
    }
    EXPECT_EQ(s.GetValue("x").AsFloat(), expected);
    const char text2[] = "x = 1.1%";
    psSECTION s2;
    ASSERT_TRUE(parser.Parse(text2, text2 + sizeof text2 - 1, s2));
    float percent = (1.0f + 1.0f * 0.1f) * 0.01f;
    EXPECT_EQ(s2.GetValue("x").AsFloat(), percent);
}

TEST(psPARSER, ReportsTheFirstFaultWithItsMessage)
{
    static const CASE cases[] = {
        {"a = 1 b = 2", nullptr, "unexpected token \"=\""},
        {"a\n= 1", nullptr, "unexpected token \"\\n\""},
        {"a = 1 }", nullptr, "unexpected token \"}\""},
        {"a = 1\na = 2", nullptr, "key \".a\" already exists"},
        // A block is named only when it is stored, after its body is read.
        {"s { a = 1\na = 2 }", nullptr, "key \".a\" already exists"},
        {"a = ", nullptr, "no values found"},
        {"a = ;", nullptr, "no values found"},
        {"a = [1", nullptr, "closing ']' not found"},
        {"a = [\n\n  @", nullptr, "unknown token \"@\"...", 3},
        {"a = [ 1,\r\n\"x\n\"]", nullptr, "control character 0x0A inside a quoted string", 2},
        {"a = { b = 1 } }", nullptr, "unexpected token \"}\""},
        {"a { b = 1", nullptr, "closing '}' not found"},
        {"x = \"a\tb\"", nullptr, "control character 0x09 inside a quoted string"},
        {"x = \"a\x1F\"", nullptr, "control character 0x1F inside a quoted string"},
        {"x = \"abc", nullptr, "quoted string not closed before the end of the text"},
        {"x = \"abc\\", nullptr, "quoted string not closed before the end of the text"},
        {"x = <<<abc", nullptr, "raw block '<<<' not closed by '>>>' before the end of the text"},
        {"x = <<<abc>>", nullptr, "raw block '<<<' not closed by '>>>' before the end of the text"},
        {"x = <abc", nullptr, "unknown token \"<abc\"..."},
        {"x = / 1", nullptr, "unknown token \"/ 1\"..."},
        {"x = \xC3\xA9", nullptr, "unknown token \"\xC3\xA9\"..."},
        // A token is shown whole and on one line: line breaks escaped, the
        // text after an unknown token cut at its line's end.
        {"x = @a\tb\ny = 1", nullptr, "unknown token \"@a\\tb\"..."},
        {"x = #m", nullptr, "unknown macro \"m\""},
        {"#foo", nullptr, "unknown command \"foo\""},
        {"# parent x", nullptr, "unexpected token \" \", waiting cmd name"},
        {"d { #parent 5 }", nullptr, "unexpected token \"5\", waiting parent section"},
        {"d { #parent nothing }", nullptr, "can't find parent \"nothing\" for section .d"},
        {"d { #parent .nothing }", nullptr, "can't find parent \"nothing\" for section .d"},
        {"#ssl_begin\nx #ssl_end", nullptr, "no #ssl_end found"},
    };
    RunCases(cases, std::size(cases));

    std::string long_token = "x = @" + std::string(100, 'z');
    RESULT r = ParseText(long_token);
    EXPECT_EQ(r.error, "unknown token \"@" + std::string(63, 'z') + "\"...");
}

TEST(psPARSER, KeepsWhatWasAddedBeforeAFaultAndReportsItsLine)
{
    RESULT r = ParseText("a = 1\nb = 2 c = 3\nd = 4");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tree, "{a=i1 b=[i2,s'c']}");
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.excerpt.rfind("b = 2 c = 3", 0), 0u) << r.excerpt;

    // A line break that is the unexpected token is on the line it ends,
    // whatever the line break.
    const struct {
        const char* lineBreak;
        const char* shown;
    } breaks[] = {{"\n", "\\n"}, {"\r\n", "\\r\\n"}, {"\r", "\\r"}};
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.shown);
        std::string text;
        for (const char* line : {"a = 1", "b = 2", "c = 3", "bad bad", "d = 4"})
            text += std::string(line) + b.lineBreak;
        RESULT broken = ParseText(text);
        EXPECT_FALSE(broken.ok);
        EXPECT_EQ(broken.error, std::string("unexpected token \"") + b.shown + "\"");
        EXPECT_EQ(broken.line, 4);
        EXPECT_EQ(broken.excerpt.rfind("bad bad", 0), 0u) << broken.excerpt;
    }

    RESULT deep = ParseText("x = " + std::string(100000, '['));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "nesting too deep");
    RESULT blocks = ParseText(std::string(100000, '{'));
    EXPECT_FALSE(blocks.ok);
    EXPECT_EQ(blocks.error, "nesting too deep");
}

// A zero byte is a fault on the line that holds it, in either format and
// whatever the line ends: the rest of the text is never dropped in silence.
TEST(psPARSER, ZeroByteIsAnErrorOnItsLine)
{
    using namespace std::string_literals;
    static const struct {
        std::string text;
        int line;
    } cases[] = {
        {"a = 1\0b = 2"s, 1},           {"a = 1\n\0\nb = 2\n"s, 2},
        {"a = 1\r\nb = 2\r\n\0"s, 3},   {"a = 1\rb = 2\rc = \0"s, 3},
        {"a = \"x\0\"\n"s, 1},          {"#ifdef X\na = 1\n#endif\n\0"s, 4},
        {"[s]\r\nx=1\r\ny=\0\r\n"s, 3}, {"\0"s, 1},
        {"ab = 1\nab\0 = 2\n"s, 2},     {"ab = 1\n\tab\0\0 = 2\n"s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RESULT r = ParseText(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "unexpected NUL byte");
        EXPECT_EQ(r.line, c.line);
    }
    psOLD_FORMAT_PARSER old;
    psSECTION s;
    const std::string text = "[s]\nx=1\n\0"s;
    EXPECT_FALSE(old.Parse(text.data(), text.data() + text.size(), s));
    EXPECT_STREQ(old.GetError().CStr(), "unexpected NUL byte");
    EXPECT_EQ(old.GetLine(), 3);
}

// The scan for zero bytes and directives before a read takes thirty-two
// bytes a step: a zero byte, a directive, and a "#" that is none (passed
// over) are found at every offset from 0 to 70, in either order, and the
// tail of the text is read without reading past it.
TEST(psPARSER, ZeroBytesAndDirectivesAreFoundAtEveryOffset)
{
    using namespace std::string_literals;
    static const struct {
        std::string after;   // after a run of k blanks at the start of the text
        const char* error;
        int line;
    } cases[] = {
        {"\0"s, "unexpected NUL byte", 1},
        {"\0\n#endif"s, "unexpected NUL byte", 1},
        {"#endif\n\0"s, "unexpected NUL byte", 2},
        {"#endif"s, "preprocessor: Unexpected #endif", 1},
        {"#endiff\n#m\n\0"s, "unexpected NUL byte", 3},
        {"x = #m\n"s, "unknown macro \"m\"", 1},
    };
    for (int k = 0; k <= 70; ++k) {
        const std::string run(static_cast<size_t>(k), ' ');
        for (const auto& c : cases) {
            SCOPED_TRACE("offset " + std::to_string(k) + ": " + c.after);
            RESULT r = ParseText(run + c.after);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.line, c.line);
        }
        const std::string text = run + "#ifdef X\n";
        const std::vector<char> exact(text.begin(), text.end());
        EXPECT_EQ(psFirstNulOrDirective(exact.data(), exact.data() + exact.size()), exact.data() + k);
        EXPECT_EQ(psFirstNulOrDirective(exact.data(), exact.data() + k), exact.data() + k);
    }
}

// A text is read once: the reader itself watches for zero bytes and
// directives in every place it passes over (comments, raw blocks, quoted
// strings, escaped characters, words, keys, scripts), and a text that holds
// one reads as the scan before the read always made it: a zero byte is the
// fault on its line, a directive has the text read through the conditional
// pass, and a "#" that is neither is text like any other.
TEST(psPARSER, ZeroBytesAndDirectivesAreFoundWhereverTheReaderPasses)
{
    using namespace std::string_literals;
    // "@" marks where the insert goes; a "#" at a token's start begins a
    // command or a macro reference instead of being text.
    static const struct {
        const char* text;
        bool plainHash;   // a "#" there that begins no directive is text
    } contexts[] = {
        {"// c @\nz = 9\n", true},
        {"/* c @ */ z = 9\n", true},
        {"a = <<<r @>>>\nz = 9\n", true},
        {"a = \"s @\"\nz = 9\n", true},
        {"a = \"s @\", 2\nz = 9\n", true},
        {"a = \"s \\@\"\nz = 9\n", true},
        {"a = [\"s \\@\"]\nz = 9\n", true},
        {"a = w@\nz = 9\n", true},
        {"a = w@, 2\nz = 9\n", true},
        {"a = [1, w@]\nz = 9\n", true},
        {"a = w\\q@\nz = 9\n", true},
        {"a = w\\@\nz = 9\n", true},
        {"k@ = 1\nz = 9\n", true},
        {"s.k@ = 1\nz = 9\n", true},
        {"s { k@ = 1 }\nz = 9\n", true},
        {"z = 9\n#ssl\nx = @\n", true},
        {"#ssl_begin\nx @\n#ssl_end\nz = 9\n", true},
        {"#ssl_begin\nx = \"#a b c\"\n@\n#ssl_end\n", true},
        {"a = 1\n@\nz = 9\n", false},
        {"a = @\nz = 9\n", false},
    };
    // Every macro name is known, so that a "#" in a value position reads.
    const psMACRO_RESOLVER anyMacro = [](const char*, dsSTRING&, void*) -> dsDATA { return dsMakeIntData(1); };
    auto with = [](const char* context, const std::string& insert) {
        std::string text = context;
        const size_t at = text.find('@');
        return text.replace(at, 1, insert);
    };
    for (const auto& c : contexts) {
        const char* context = c.text;
        SCOPED_TRACE(context);
        const std::string base = context;
        const int line = 1 + static_cast<int>(std::count(base.begin(), base.begin() + base.find('@'), '\n'));

        RESULT nul = ParseText(with(context, "\0"s));
        EXPECT_FALSE(nul.ok);
        EXPECT_EQ(nul.error, "unexpected NUL byte");
        EXPECT_EQ(nul.line, line);

        // What the conditional pass keeps, read on its own, is the result
        // (a directive of one word is one that a plain key or a single value
        // could take in; a stray "#endif" is a fault of the pass).
        for (const char* insert : {"#ifdef X", "#ifX", "#if", "#endif"}) {
            const std::string directive = with(context, insert);
            dsSTRING kept;
            dsSTRING keptError;
            RESULT expected;
            if (psRunConditionalPass(directive.data(), directive.data() + directive.size(), nullptr, 0, kept,
                                     keptError))
                expected = ParseText(kept.CStr(), {}, anyMacro);
            else
                expected.error = std::string("preprocessor: ") + keptError.CStr();
            RESULT got = ParseText(directive, {}, anyMacro);
            EXPECT_EQ(got.ok, expected.ok) << insert;
            EXPECT_EQ(got.error, expected.error) << insert;
            if (!keptError.IsEmpty())
                continue;
            EXPECT_EQ(got.tree, expected.tree) << insert;
            EXPECT_EQ(got.line, expected.line) << insert;
        }

        // A "#" that begins no directive reads as the letter in its place.
        if (!c.plainHash)
            continue;
        RESULT hash = ParseText(with(context, "#e"));
        RESULT letter = ParseText(with(context, "Xe"));
        EXPECT_TRUE(hash.ok) << hash.error;
        for (size_t at = hash.tree.find("#e"); at != std::string::npos; at = hash.tree.find("#e", at))
            hash.tree[at] = 'X';
        EXPECT_EQ(hash.tree, letter.tree);
    }
}

// CR LF, LF and CR-only line ends count the same lines, for faults of the
// parser and of the conditional pass alike.
TEST(psPARSER, EveryLineEndCountsLines)
{
    static const struct {
        const char* lines[4];
        int line;
        const char* error;
    } cases[] = {
        {{"a = 1", "b = 2", "c = }", nullptr}, 3, "no values found"},
        {{"a = 1", "/* x", "y */ b = ", nullptr}, 3, "no values found"},
        {{"a = 1", "", "#endif", nullptr}, 3, "preprocessor: Unexpected #endif"},
        {{"#ifdef X", "a = 1", "#endif", "#else"}, 4, "preprocessor: Unexpected #else"},
        {{"#ssl_begin", "f()", "#ssl_end", "b = }"}, 4, "no values found"},
        // A string that does not read is reported on the line it begins.
        {{"a = 1", "/* x", "*/ b = \"x\ty\"", nullptr}, 3, "control character 0x09 inside a quoted string"},
        {{"a = 1", "b = <<<x", "y", "z"}, 2, "raw block '<<<' not closed by '>>>' before the end of the text"},
    };
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const auto& c : cases) {
            std::string text;
            for (const char* line : c.lines)
                if (line != nullptr)
                    text += std::string(line) + lineEnd;
            SCOPED_TRACE(text);
            RESULT r = ParseText(text);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.line, c.line);
        }
    }
}

// Every prefix of these texts must parse or fail cleanly, never reading past
// the end of the buffer it was given.
TEST(psPARSER, MalformedPrefixesNeverReadPastTheText)
{
    static const char* const texts[] = {
        "a = 1, [2 3] { b = \"x\\\"y\" } <<<raw\n>>> yes 50% -1.5f\n",
        "/* c */ s { #parent .t #no_parent k = 1 } // end",
        "#ifdef A\nx = 1\n#elifdef B\ny = 2\n#else\nz = 3\n#endif\n",
        "#ssl_begin\ncode\n  #ssl_end\n#ssl rest",
        "[sec]\r\na = 1\r\n[#ssl]\r\nscript",
    };
    for (const char* t : texts) {
        std::string full = t;
        for (size_t n = 0; n <= full.size(); ++n)
            ParseText(full.substr(0, n), {"A"});
    }
}

// A quoted string is scanned sixteen bytes a step where the text allows: its
// closing quote, an escape or a control character is found wherever it
// falls in or after a step (at each offset from 0 to 40, alone as a key's
// value or inside an array), bytes from 0x7F up are text, and a string that
// runs to the end of the text is reported without reading past it.
TEST(psPARSER, QuotedStringsStopAtTheFirstQuoteEscapeOrControlCharacter)
{
    for (const char* opener : {"x = \"", "x = [ \""}) {
        // A comment after the string, so that steps of sixteen bytes reach past it.
        const std::string closer = std::string(opener[4] == '[' ? "\" ]" : "\"") + "\ny = 1\n// ..................";
        for (int k = 0; k <= 40; ++k) {
            const std::string run(static_cast<size_t>(k), 'a');
            SCOPED_TRACE(std::string(opener) + " offset " + std::to_string(k));
            static const struct {
                const char* inside;   // after the run of k letters
                const char* value;    // the value read after that run, or null
                const char* error;    // else the message
            } cases[] = {
                {"", "", nullptr},
                {"\177\200\303\251\377bc", "\177\200\303\251\377bc", nullptr},
                {"\\\"b", "\"b", nullptr},
                {"\\\\b", "\\b", nullptr},
                {"\001b", nullptr, "control character 0x01 inside a quoted string"},
                {"\x1F", nullptr, "control character 0x1F inside a quoted string"},
            };
            for (const auto& c : cases) {
                RESULT r = ParseText(opener + run + c.inside + closer);
                if (c.value == nullptr) {
                    EXPECT_FALSE(r.ok);
                    EXPECT_EQ(r.error, c.error);
                    continue;
                }
                const std::string expected = run + c.value;
                EXPECT_TRUE(r.ok) << r.error;
                const std::string dumped =
                    opener[4] == '[' ? "{x=[s'" + expected + "'] y=i1}" : "{x=s'" + expected + "' y=i1}";
                EXPECT_EQ(r.tree, dumped);
            }
            RESULT open = ParseText(opener + run);
            EXPECT_FALSE(open.ok);
            EXPECT_EQ(open.error, "quoted string not closed before the end of the text");
        }
    }
}

// --- commands and macros -------------------------------------------------------------------------

TEST(psPARSER, ParentCommandsLinkSectionsAfterTheWholeText)
{
    RESULT r = ParseText("d { #parent base\nb = 2 }\nbase { a = 1 }");
    ASSERT_TRUE(r.ok) << r.error;

    psPARSER parser;
    psSECTION s;
    const char text[] = "lib { base { a = 1 }\n d { #parent .lib.base } e { #parent base } }";
    ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, s)) << parser.GetError().CStr();
    EXPECT_EQ(s.GetValue("lib.d.a").AsInt(), 1);
    EXPECT_EQ(s.GetValue("lib.e.a").AsInt(), 1);
}

TEST(psPARSER, NoParentCommandStopsLookupsAtTheSection)
{
    psPARSER parser;
    psSECTION s;
    const char text[] = "d { #no_parent\nk = 1 }";
    ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, s));
    EXPECT_NE(s.GetSectionDef("d").GetFlags() & PS_SECTION_NO_PARENT_SEARCH, 0);
}

TEST(psPARSER, ScriptBlocksBecomeTheSslKey)
{
    static const CASE cases[] = {
        {"a = 1\n#ssl\nfoo { bar }", "{a=i1 #ssl=s'\nfoo { bar }'}", nullptr},
        {"#ssl_begin\nx = 1 #ssl_end\n  \t#ssl_end\nb = 2", "{#ssl=s'\nx = 1 #ssl_end' b=i2}", nullptr},
        {"#ssl_begin\r\ncode\r\n#ssl_end", "{#ssl=s'\r\ncode\r'}", nullptr},
    };
    RunCases(cases, std::size(cases));
}

TEST(psPARSER, MacroReferencesGoThroughTheResolver)
{
    struct CONTEXT {
        std::string asked;
    } context;
    auto resolver = [](const char* name, dsSTRING& error, void* ctx) -> dsDATA {
        static_cast<CONTEXT*>(ctx)->asked = name;
        if (std::strcmp(name, "m.size") == 0)
            return dsMakeIntData(42);
        error = "macro not defined";
        return dsDATA();
    };
    psPARSER parser;
    parser.SetMacroResolver(resolver, &context);
    psSECTION s;
    const char ok[] = "x = #m size, 1";
    ASSERT_TRUE(parser.Parse(ok, ok + sizeof ok - 1, s)) << parser.GetError().CStr();
    EXPECT_EQ(context.asked, "m.size");
    EXPECT_EQ(psTestDump(s.GetValue("x")), "[i42,i1]");
    psSECTION s2;
    const char bad[] = "x = #other";
    EXPECT_FALSE(parser.Parse(bad, bad + sizeof bad - 1, s2));
    EXPECT_STREQ(parser.GetError().CStr(), "macro not defined");
}

// --- conditional pass ----------------------------------------------------------------------------

TEST(psPARSER, ConditionalPassKeepsTheTakenBranches)
{
    static const CASE undefinedX[] = {
        {"#ifdef X\na = 1\n#else\nb = 2\n#endif\n", "{b=i2}", nullptr},
        {"#ifndef X\na = 1\n#else\nb = 2\n#endif\n", "{a=i1}", nullptr},
        {"#ifdef X\na = 1\n#elifdef Y\nb = 2\n#else\nc = 3\n#endif\n", "{b=i2}", nullptr},
        {"#ifdef Y\na = 1\n#elifdef Y\nb = 2\n#else\nc = 3\n#endif\n", "{a=i1}", nullptr},
        {"#ifdef Y\na = 1\n#elifndef Z\nb = 2\n#elifdef Y\nc = 3\n#endif\n", "{a=i1}", nullptr},
        {"#ifdef X\n#ifdef Y\na = 1\n#else\nb = 2\n#endif\n#endif\nc = 3", "{c=i3}", nullptr},
        {"#ifdef X\n#ssl\n#endif\nc = 3", "{c=i3}", nullptr},
        // A line holding a directive keeps one word after it; the rest is dropped.
        {"#ifdef Y\nd { #parent base extra words }\n#endif\nbase { }", nullptr, "closing '}' not found"},
        {"#ifdef x\na = 1\n#endif\n", "{}", nullptr},
        {"#ifdef X\na = 1\n", "{}", nullptr},
        {"#endif", nullptr, "preprocessor: Unexpected #endif"},
        {"#else\n#endif", nullptr, "preprocessor: Unexpected #else"},
        {"#ifdef Y\n#else\n#else\n#endif", nullptr, "preprocessor: Unexpected #else"},
        {"#ifdef Y\n#else\n#elifdef Z\n#endif", nullptr, "preprocessor: Unexpected #else"},
        {"#ifdef Y\n#endif\n#endif", nullptr, "preprocessor: Unexpected #endif"},
    };
    RunCases(undefinedX, std::size(undefinedX), {"Y"});

    // Whether the pass runs at all: a directive counts when no zero byte
    // stands before it.
    static const struct {
        const char* text;
        size_t length;
        bool needed;
    } passCases[] = {
        {"a = #m.x\nb = 1", 14, false},
        {"a = 1\n#ifdef X\n#endif", 21, true},
        {"#if", 3, false},
        {"#ifd\n", 5, true},
        {"#endif", 6, true},
        {"#endiff", 7, false},
        {"a = 1\0#ifdef X", 14, false},
        {"#else\0", 6, true},
        {"#else\0#ifdef X\n", 16, true},
        {"a #m \0 #endif", 14, false},
    };
    for (const auto& c : passCases)
        EXPECT_EQ(psNeedsConditionalPass(c.text, c.text + c.length), c.needed) << std::string(c.text, c.length);

    // Lines keep their numbers when no lines are dropped.
    RESULT r = ParseText("#ifdef Y\na = 1\n#endif\nb = 2 c = 3", {"Y"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 4);
}

// --- older format --------------------------------------------------------------------------------

TEST(psPARSER, ReadsTheOlderFormat)
{
    static const CASE cases[] = {
        {"[sec]\r\na = 5\r\nb=\"q\"\r\n", "{sec={a=o'5' b=o'\"q\"'}}", nullptr},
        {"[a]\r\nx=1\r\n; note\r\n\r\nx = 2\r\n[b]\r\ny=3\r\n[ a ]\r\nz=4", "{a={x=o'2' z=o'4'} b={y=o'3'}}", nullptr},
        {"[a]\r\nloose line", "{a={=o'loose line'}}", nullptr},
        // Line feeds, carriage returns and CR LF all end old-format lines.
        {"[a]\nx=1\n", "{a={x=o'1'}}", nullptr},
        {"[a]\rx=1\ry=2\r", "{a={x=o'1' y=o'2'}}", nullptr},
        {"[a]\n\rx=1\r\n\r\ny=2", "{a={x=o'1' y=o'2'}}", nullptr},
        {"[a]\r\nx=\xC3\xA9\r\ny=2", "{a={y=o'2'}}", nullptr},
        {"[a]\r\nx=1\r\n[#ssl]\r\nscript\r\n[b]", "{a={x=o'1'} #ssl=s'script\r\n[b]'}", nullptr},
        {"[a\r\nx=1", nullptr, "(old format) No right bracket at line [a"},
        {"; c\r\n[a]\r\nx=1", nullptr, "unexpected token \"\\r\\n\""},
    };
    RunCases(cases, std::size(cases));
}

// Lines of the older format: a tab, any other control byte or a byte above
// 127 makes its line empty (127 is kept); a repeated key replaces the
// earlier one at the end of the list; dotted headers and keys make nested
// sections; what follows "]" is ignored; key and value are trimmed; a line
// without "=" is an anonymous key. Faults name their line.
TEST(psPARSER, TheOlderFormatsLinesKeysAndFaults)
{
    static const CASE cases[] = {
        {"[a]\r\nx\t= 1\r\ny = 2\r\nz = \x01\r\nw = \x80", "{a={y=o'2'}}", nullptr, 5},
        {"[a]\r\nk = \x7f\r\n", "{a={k=o'\x7f'}}", nullptr, 2},
        {"[a]\r\nx = 1\r\ny = 2\r\nx = 3", "{a={y=o'2' x=o'3'}}", nullptr, 4},
        {"[a.b]\r\nx = 1\r\n[a]\r\ny = 2\r\n[a.b]\r\nz = 3", "{a={b={x=o'1' z=o'3'} y=o'2'}}", nullptr, 6},
        {"[a]\r\nb.c = 1\r\nb.d = 2.5\r\n[a]\r\ne = 3", "{a={b={c=o'1' d=o'2.5'} e=o'3'}}", nullptr, 5},
        {"  [ a ] tail ]\r\n  x  =  a = b.c  \r\n = 5\r\nloose . text", "{a={x=o'a = b.c' =o'5' =o'loose . text'}}",
         nullptr, 4},
        {"[a]\n\r[b]\n\rx=1\n\r", "{a={} b={x=o'1'}}", nullptr, 3},
        {"[a]\r\n[ #ssl ]\r\nscript\r\n[b]", "{a={} #ssl=s'script\r\n[b]'}", nullptr, 2},
        {"// note\r\n[a]", nullptr, "(old format) No left bracket at line // note", 1},
        {"[a]\r\nx=1\r\n  [b  \r\nc=1", nullptr, "(old format) No right bracket at line [b", 3},
        {"[a]\r\nb = 1\r\n\r\n[a.b]", nullptr, "(old format) can't add section \"a.b\"", 4},
        {"[ .a ]", nullptr, "(old format) can't add section \".a\"", 1},
        {"[s]\r\nok = 1\r\na..b = 1", nullptr, "(old format) can't add key \"s.a..b", 3},
    };
    RunCases(cases, std::size(cases));
    // A section line naming a key of the root that holds no section.
    psOLD_FORMAT_PARSER old;
    psSECTION root;
    root.SetValue("a", dsMakeIntData(1));
    const std::string text = "[b]\r\nx=1\r\n[a]\r\ny=2";
    EXPECT_FALSE(old.Parse(text.data(), text.data() + text.size(), root));
    EXPECT_STREQ(old.GetError().CStr(), "can't add section \"a\"");
    EXPECT_EQ(old.GetLine(), 3);
}

// The older format's lines are read sixteen bytes a step: "=", "]", ".",
// a line break and a byte that empties the line are found at every offset
// from 0 to 40, also across a step's end and in the last bytes of the text.
TEST(psPARSER, TheOlderFormatFindsItsMarksAtEveryOffset)
{
    for (int k = 0; k <= 40; ++k) {
        SCOPED_TRACE(k);
        const std::string key(static_cast<size_t>(k + 1), 'k');
        const std::string value(static_cast<size_t>(k), 'v');
        for (const char* br : {"\r\n", "\n", "\r"}) {
            const RESULT pair = ParseText("[" + key + "]" + br + key + "=" + value + br + "z=1");
            EXPECT_EQ(pair.tree, "{" + key + "={" + key + "=o'" + value + "' z=o'1'}}");
            const RESULT dotted = ParseText("[s." + key + "]" + br + "a." + key + " = 1" + br + value);
            EXPECT_EQ(dotted.tree,
                      "{s={" + key + "={a={" + key + "=o'1'}" + (k > 0 ? " =o'" + value + "'" : "") + "}}}");
            const RESULT bad = ParseText("[s]" + std::string(br) + key + "=" + value + "\x01" + value + br + "z=1");
            EXPECT_EQ(bad.tree, "{s={z=o'1'}}");
            const RESULT last = ParseText("[s]" + std::string(br) + key + "=" + value);
            EXPECT_EQ(last.tree, "{s={" + key + "=o'" + value + "'}}");
            EXPECT_EQ(last.line, 2);
        }
    }
}

// The reader looks section names up a few lines ahead; a header with an
// empty name ("[]" or "[ ]") makes a section of its own, also when it
// comes a whole lookahead's worth of lines after a header whose name was
// found, at every distance.
TEST(psPARSER, TheOlderFormatsEmptyHeaderNamesNoEarlierSection)
{
    dsSTRID_TABLE::Get().Intern("sect", 4);
    for (int keys = 0; keys <= 40; ++keys) {
        SCOPED_TRACE(keys);
        std::string text = "[sect]\n";
        std::string tree = "{sect={";
        for (int i = 0; i < keys; ++i) {
            text += "k" + std::to_string(i) + "=1\n";
            tree += (i > 0 ? " k" : "k") + std::to_string(i) + "=o'1'";
        }
        for (const char* header : {"[]", "[ ]"}) {
            const RESULT r = ParseText(text + header + "\ny=2\n");
            EXPECT_EQ(r.tree, tree + "} ={y=o'2'}}") << header;
        }
    }
}

// --- writer ----------------------------------------------------------------------------------------

namespace {

std::string Write(const psSECTION& s, int level = 0) { return psValueToText(level, dsDataFromSection(s)).CStr(); }

psSECTION Read(const std::string& text)
{
    psPARSER parser;
    psSECTION s;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), s)) << parser.GetError().CStr() << "\n" << text;
    return s;
}

}   // namespace

TEST(psValueToText, WritesALevelOneSectionInBracesWithTabIndent)
{
    psSECTION s = Read("a = 1\nb = \"x\"");
    std::string text = Write(s, 1);
    EXPECT_EQ(text, "{\n\ta    =    1\n\tb    =    \"x\"\n}");
    psSECTION back = Read("s = " + text);
    EXPECT_EQ(psTestDumpSection(back.GetSectionDef("s")), psTestDumpSection(s));
}

TEST(psValueToText, WritesTextThatReadsBackIdentically)
{
    static const char* const texts[] = {
        "a = 1 2 3\nb = [ ]\nc = [1 [2 3] { k = yes }]\nd { e { f = Off } }",
        "x = 0.5\ny = 50%\nz = -7\nw = TRUE",
        "s = \"tab\\there \\\"quoted\\\" back\\\\slash\"\nr = <<<\nraw\n>>>",
        "t = \"\\n\\\\n\"\nu = \"line one is long\\nsecond\"",
        "{ anon = 1 }\n{ other = 2 }",
        "\"1st\" = 1\n\"#hash\" = 2\n\"\\\"q\" = 3\n\"a b\" = 4\n\"back\\\\slash\" = 5\n\"x>>>\" = \"\\n>>>\"",
        "a = 1\n#ssl_begin\n\tscript { text }\n#ssl_end\n",
        "s { #ssl_begin\n  code\n  #ssl_end\n }",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        psSECTION first = Read(t);
        std::string written = Write(first);
        psSECTION second = Read(written);
        EXPECT_EQ(psTestDumpSection(second), psTestDumpSection(first)) << written;
        EXPECT_EQ(Write(second), written);
    }
}

TEST(psSECTION, ToTextWritesTheTopLevelWithoutBraces)
{
    psSECTION s = Read("a = 1\nb { c = 2 }");
    std::string text = s.ToText().CStr();
    EXPECT_EQ(text, Write(s));
    EXPECT_EQ(psTestDumpSection(Read(text)), psTestDumpSection(s));
    EXPECT_STREQ(psSECTION().ToText().CStr(), "");
}

TEST(psValueToText, ChoosesTheStringForm)
{
    struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"plain", "\"plain\""},        {"\nabc", "<<<\nabc>>>"},  {"abcd\nx", "<<<abcd\nx>>>"},
        {"abcde\nx", "\"abcde\\nx\""}, {"\n\\n", "\"\\n\\\\n\""}, {"\n>>>", "\"\\n>>>\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(psValueToText(0, dsDATA::FromString(dsSTRING(c.value))).CStr()), c.text) << c.value;
}

TEST(psValueToText, WritesKeysThatCannotReadBackAsComments)
{
    psSECTION s;
    s.SetValue("a.b", dsMakeIntData(1));
    // A key name with a "." (only reachable by building the tree in code)
    // and an empty value both become comment lines.
    psSECTION odd;
    odd.SetValue("k", dsDATA());
    EXPECT_EQ(Write(odd), "//err: k    =    \n");
    // A key with a control character that neither a raw block (the name
    // ends in ">") nor a quoted string (no backslash before it) carries.
    psSECTION control;
    control.SetValue("\x01x>", dsMakeIntData(1));
    EXPECT_EQ(Write(control), "//err:     =    \n");
    EXPECT_EQ(Write(s), "a    =    {\n\tb    =    1\n}\n");
    EXPECT_EQ(psValueToText(0, dsDataFromPsBool(psBOOL(true, PS_BOOL_STYLE_YES_NO))).CStr(), std::string("Yes"));
    EXPECT_EQ(psValueToText(0, dsDataFromPsOld(dsSTRING("\"q\""))).CStr(), std::string("q"));
    EXPECT_EQ(psValueToText(0, dsDataFromPsOld(dsSTRING("a\"b"))).CStr(), std::string("\"a\\\"b\""));
    EXPECT_EQ(psValueToText(0, dsDataFromPsOld(dsSTRING("5"))).CStr(), std::string("5"));
}

TEST(psValueToText, ScriptBlockDoesNotGrowOnEachWriteAndRead)
{
    psSECTION s = Read("\t#ssl_begin\n\tcode();\n\t#ssl_end\n");
    std::string script = s.GetValue("#ssl").AsString().CStr();
    EXPECT_EQ(script, "\n\tcode();");
    for (int i = 0; i < 3; ++i) {
        s = Read(Write(s));
        EXPECT_EQ(std::string(s.GetValue("#ssl").AsString().CStr()), script);
    }

    // A script set in code without a leading line break is written on its
    // own line and is stable from the first read on.
    psSECTION code;
    code.SetValue("#ssl", dsDATA::FromString(dsSTRING("run();")));
    psSECTION once = Read(Write(code));
    std::string after = once.GetValue("#ssl").AsString().CStr();
    EXPECT_EQ(after, "\nrun();");
    EXPECT_EQ(std::string(Read(Write(once)).GetValue("#ssl").AsString().CStr()), after);
}
