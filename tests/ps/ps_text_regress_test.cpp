// Inputs found by fuzzing the parameter-script reader and writer, kept as
// named regression cases. Each parses, and the text the writer makes of the
// tree must read back into the same tree and then write again unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/support/ps_dump.h"

namespace {

// Parses `text` (a heap copy of exactly its bytes) into `section`.
bool Parse(const std::string& text, psSECTION& section, std::string& error)
{
    std::vector<char> bytes(text.begin(), text.end());
    const char* start = bytes.empty() ? nullptr : bytes.data();
    psPARSER parser;
    const bool ok = parser.Parse(start, start + bytes.size(), section);
    error = std::string(parser.GetError().CStr()) + " at line " + std::to_string(parser.GetLine());
    return ok;
}

// `input` parses; its written text reads back into the same tree, and that
// tree writes the same text again.
void ExpectWrittenTextReadsBack(const std::string& input)
{
    SCOPED_TRACE("input: " + input);
    psSECTION first;
    std::string error;
    ASSERT_TRUE(Parse(input, first, error)) << error;
    const std::string written = first.ToText().CStr();
    psSECTION second;
    ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
    EXPECT_EQ(psTestDumpSection(second, true), psTestDumpSection(first, true)) << "written:\n" << written;
    EXPECT_EQ(std::string(second.ToText().CStr()), written);
}

}   // namespace

// A string holding a control character other than tab, line feed and
// carriage return (only a raw block can carry one in) is written as a quoted
// string, where such a character ends the token with a failure.
TEST(psTextRegression, StringWithAControlCharacter)
{
    ExpectWrittenTextReadsBack("t=<<<\x10>>>");
    ExpectWrittenTextReadsBack("<<<\x01>>>=1");
}

// A "#" that the writer puts on a line with blanks around it: when the
// written text contains "#if", the conditional pass runs over it and cuts
// such a line after the word following the "#". The original text had no
// blank after its "#" word, so the pass left it whole.
TEST(psTextRegression, HashInAKeyWhenTheWrittenTextNeedsTheConditionalPass) { ExpectWrittenTextReadsBack("d#if=p"); }

// A script from "#ssl" that holds a "#" directive word after other text on
// its line: written after "#ssl_begin" the "#" starts a directive of its own.
// (A script that does not begin with a line break gains one in front when
// it is first written, by design; the rest must stay.)
TEST(psTextRegression, ScriptWithADirectiveWordInsideALine)
{
    psSECTION first;
    std::string error;
    ASSERT_TRUE(Parse("#ssl<#else", first, error)) << error;
    const std::string written = first.ToText().CStr();
    psSECTION second;
    ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
    EXPECT_EQ(std::string(second.GetValue("#ssl").AsString().CStr()), "\n<#else");
}

// An empty element at the end of an array is written as an empty line, and
// the reader drops the empty element that ends a list.
TEST(psTextRegression, ArrayEndingInAnEmptyElement)
{
    ExpectWrittenTextReadsBack("a = [ , ]");
    ExpectWrittenTextReadsBack("a = 1,,");
}

// A key with the empty name (from a quoted "" key, or an old-format
// "[]" section line or key line without a name) holding anything but a
// section is written as its bare value, which does not read back as a key.
TEST(psTextRegression, EmptyKeyNameWithAPlainValue)
{
    ExpectWrittenTextReadsBack("\"\" = 1");

    // An old-format value reads back as a string, not as old-format text.
    psSECTION first;
    std::string error;
    ASSERT_TRUE(Parse("[]\raa", first, error)) << error;
    const std::string written = first.ToText().CStr();
    psSECTION second;
    ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
    // (A carriage return alone ends an old-format line; the next line
    // keeps its first character.)
    EXPECT_EQ(psTestDumpSection(second, true), "{={=s'aa'}}") << written;
}

// A real that rounds to 2^31 is written as "2147483648.000000"; the reader
// accumulates the digits as a 32-bit integer, which wraps, and reads
// -2147483648.
TEST(psTextRegression, RealOfTwoToTheThirtyFirst) { ExpectWrittenTextReadsBack("x = 2147483647.9"); }

// Old-format values are kept as their raw text, which the writer puts out
// unchanged unless it holds a double quote; text that is not a value in the
// newer format ("/", "x=y") then does not read back.
TEST(psTextRegression, OldFormatValueThatIsNoNewFormatValue)
{
    for (const char* text : {"[s]\r\nk=/", "[s]\r\nk=x=y"}) {
        SCOPED_TRACE(text);
        psSECTION first;
        std::string error;
        ASSERT_TRUE(Parse(text, first, error)) << error;
        const std::string written = first.ToText().CStr();
        psSECTION second;
        ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
        EXPECT_EQ(std::string(second.GetStringDef("s.k", dsSTRING("<none>")).CStr()),
                  std::string(first.GetStringDef("s.k", dsSTRING("<none>")).CStr()));
    }
}

// A script from "#ssl" runs to the end of the text and may hold a line
// that begins with "#ssl_end"; written as a "#ssl_begin" block, that line
// ends the block early.
TEST(psTextRegression, ScriptHoldingAnEndLine)
{
    psSECTION first;
    std::string error;
    ASSERT_TRUE(Parse("#ssl\n#ssl_end", first, error)) << error;
    const std::string written = first.ToText().CStr();
    psSECTION second;
    ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
    EXPECT_EQ(std::string(second.GetValue("#ssl").AsString().CStr()),
              std::string(first.GetValue("#ssl").AsString().CStr()));
}

// A key named "#ssl" (reachable as a quoted key or a path component) that
// holds a number keeps it: it is written as a quoted key with its value.
TEST(psTextRegression, SslKeyHoldingANumber)
{
    ExpectWrittenTextReadsBack("\"#ssl\" = 8");
    ExpectWrittenTextReadsBack("o.#ssl=8");
}

// An older-format section may hold a key "#ssl" whose value is unconverted
// text. It is written as a script, which reads back as the script string,
// and that writes the same text again. As a quoted string value it read back
// as a script and was written in another form (or, where the conditional
// pass runs, as an error comment) the next time.
TEST(psTextRegression, OlderFormatSslKeyIsWrittenAsAScript)
{
    static const struct {
        const char* input;
        const char* script;
    } cases[] = {
        {"[s]\r\n#ssl=run()", "\nrun()"},
        {"[s]\r\n#ssl=say \"hi\"; x = 1", "\nsay \"hi\"; x = 1"},
        // "#if" in the text makes the reader run the conditional pass, so
        // the script cannot stand on a line of its own.
        {"[s]\r\n#ssl=#ifdef %.2", "\n#ifdef %.2"},
        {"[]\r\n#ssl=#ifdef %.2\r\nbn=a\\", "\n#ifdef %.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        psSECTION first;
        std::string error;
        ASSERT_TRUE(Parse(c.input, first, error)) << error;
        const std::string written = first.ToText().CStr();
        EXPECT_EQ(written.find("//err:"), std::string::npos) << written;
        psSECTION second;
        ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
        ASSERT_EQ(psValueKind(second.GetValueAt(0)), PS_KIND_SECTION) << written;
        const psSECTION inner = psSECTION::FromData(second.GetValueAt(0));
        EXPECT_EQ(psValueKind(inner.GetValue("#ssl")), PS_KIND_STRING) << written;
        EXPECT_EQ(std::string(inner.GetValue("#ssl").AsString().CStr()), c.script) << written;
        EXPECT_EQ(std::string(second.ToText().CStr()), written);
    }
}

// The reader adds fraction digits in 32-bit float steps, so "44.4" reads as
// 44.400002; the writer's six decimals "44.400002" then read as 44.400005: a
// real changes on its first write and read.
TEST(psTextRegression, RealThatDriftsOnWriteAndRead) { ExpectWrittenTextReadsBack("s = 44.4"); }

// Neighbours of the cases above: a raw block whose text ends in ">", a
// control character beside ">>>" (carried by the backslash before it), a
// "#" value that the conditional pass would cut once another entry brings
// "#if" into the text, and reals at the ends of what the reader can hold.
TEST(psTextRegression, WrittenFormsThatTheReaderTakesWhole)
{
    for (const char* input : {
             "a = \"\\n>\"",
             "a = \"\\\x01>>>\"",
             "a = <<<\x02\\>>>",
             "a = \"#x y\"\nb = \"c#if\"",
             "a = [\"#x\", \"#ifx\"]",
             "x = -2147483647.9",
             "x = -0.0",
             "x = 0.1 0.3 1.17 16777217.5 99.99%",
             "x = 2.7% -2.9f% 0.5%",
         }) {
        ExpectWrittenTextReadsBack(input);
    }
}

// A percent is its number times 0.01 in float; some of them ("2.7%") lie
// between the values that fraction digits can reach, and are written as a
// percent again rather than left out.
TEST(psTextRegression, PercentsOfTenthsReadBack)
{
    std::string input;
    for (int i = 0; i < 3000; ++i)
        input += "k" + std::to_string(i) + " = " + (i % 2 ? "-" : "") + std::to_string(i / 10) + "." +
                 std::to_string(i % 10) + "%\n";
    ExpectWrittenTextReadsBack(input);
}

// A script that neither the block form (the conditional pass would cut it)
// nor the quoted form (a bare control character beside ">>>") can carry is
// left out as an error comment; the text still reads back.
TEST(psTextRegression, ScriptNoFormCanCarry)
{
    const std::string input("#ssl<<>>><\xff\xff<<<\xff\x02[\xff\xff"
                            "50%lse\xff#elifdef \xff. paa");
    psSECTION first;
    std::string error;
    ASSERT_TRUE(Parse(input, first, error)) << error;
    const std::string written = first.ToText().CStr();
    psSECTION second;
    ASSERT_TRUE(Parse(written, second, error)) << error << "\nwritten:\n" << written;
    EXPECT_NE(written.find("//err:"), std::string::npos) << written;
}

// Sections nested through "key {" up to the reader's depth bound are written
// as "key = {"; both forms count one level, so the written text reads back
// (it once counted two, and a tree over a hundred levels deep printed as
// text the reader refused). Past the bound either form is refused on the
// line that goes too deep.
TEST(psTextRegression, SectionsNestedToTheDepthBoundReadBack)
{
    const auto nested = [](int levels, const char* opener) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "k" + std::to_string(i) + opener + "\n";
        text += "x = 1\n";
        for (int i = 0; i < levels; ++i)
            text += "}\n";
        return text;
    };
    for (const int levels : {101, 150, psPARSE_MAX_DEPTH - 1}) {
        SCOPED_TRACE(levels);
        ExpectWrittenTextReadsBack(nested(levels, " {"));
    }
    for (const char* opener : {" {", " = {"}) {
        SCOPED_TRACE(opener);
        psSECTION section;
        std::string error;
        EXPECT_FALSE(Parse(nested(psPARSE_MAX_DEPTH, opener), section, error));
        EXPECT_EQ(error, "nesting too deep at line " + std::to_string(psPARSE_MAX_DEPTH + 1));
    }
}
