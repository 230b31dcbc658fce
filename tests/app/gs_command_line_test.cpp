// The command line: arguments joined into one text come back whole, spaces,
// quotes and backslashes included, and options are whole words.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/gs_command_line.h"

namespace {

TEST(GsCommandLine, JoinedArgumentsComeBackWhole)
{
    struct CASE {
        std::vector<const char*> values;   // each the word after "-o"
        const char* line;                  // the joined line of "-o VALUE" pairs
    };
    // A value is quoted when it holds a space, a tab or a quote, and a quote inside it gets a
    // backslash. The backslash in the middle of an unquoted word stays single, but one that ends a
    // quoted value is doubled, or it would escape the closing quote.
    const CASE cases[] = {
        {{"plain"}, "-o plain"},
        {{"/tmp/my shots/a.bmp"}, "-o \"/tmp/my shots/a.bmp\""},
        {{"tab\there"}, "-o \"tab\there\""},
        {{"say \"hi\""}, "-o \"say \\\"hi\\\"\""},
        {{"back\\slash"}, "-o back\\slash"},
        {{"ends with \\"}, "-o \"ends with \\\\\""},
        {{"\""}, "-o \"\\\"\""},
        {{"-o"}, "-o -o"},
    };
    for (const CASE& c : cases) {
        std::vector<const char*> argv{"torvexion"};
        for (const char* value : c.values) {
            argv.push_back("-o");
            argv.push_back(value);
        }
        const dsSTRING line = gsJoinCommandLine(int(argv.size()), argv.data());
        EXPECT_STREQ(line.CStr(), c.line);
        EXPECT_STREQ(gsCommandLineOptionWord(line, "-o").CStr(), c.values[0]) << c.line;
    }
}

TEST(GsCommandLine, ArgumentsJoinWithSingleSpacesAndNullsAreSkipped)
{
    const char* argv[] = {"torvexion", "-frames", nullptr, "5", ""};
    // The null adds neither a word nor a second space, the empty argument is kept as a pair of
    // quotes, and the program name is left out.
    EXPECT_STREQ(gsJoinCommandLine(5, argv).CStr(), "-frames 5 \"\"");
    EXPECT_STREQ(gsJoinCommandLine(1, argv).CStr(), "");
    EXPECT_STREQ(gsJoinCommandLine(0, nullptr).CStr(), "");
}

TEST(GsCommandLine, AnOptionIsAWholeWordInAnyCase)
{
    struct CASE {
        const char* line;
        const char* word;
    };
    // Quotes decide what a word is. In the fifth row "x -shot y" is one word, the value of -level,
    // so the search goes on to the later -shot and returns z. A missing value and an empty one
    // both give an empty text.
    const CASE cases[] = {
        {"-SHOT a.bmp", "a.bmp"},
        {"  -shot\t  a.bmp  -x", "a.bmp"},
        {"x-shot a.bmp", ""},
        {"\"-shot a.bmp\"", ""},
        {"-level \"x -shot y\" -shot z", "z"},
        {"-shot", ""},
        {"-shot   ", ""},
        {"-shot \"unended", "unended"},
        {"-shot \"\"", ""},
        {"-shot a -shot b", "a"},
        {"", ""},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(gsCommandLineOptionWord(dsSTRING(c.line), "-shot").CStr(), c.word) << c.line;
}

TEST(GsCommandLine, AFlagIsAWholeWordInAnyCaseAndNotAValue)
{
    struct CASE {
        const char* line;
        bool has;
    };
    // A longer word that begins or ends with the flag does not count, nor does the flag inside a
    // quoted value.
    const CASE cases[] = {
        {"-route-cache", true},   {"-frames 3 -ROUTE-CACHE", true},          {"-route-caches", false},
        {"x-route-cache", false}, {"-screenshot \"a -route-cache\"", false}, {"", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(gsCommandLineHasOption(dsSTRING(c.line), "-route-cache"), c.has) << c.line;
}

}   // namespace
