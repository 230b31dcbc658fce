/*
 * Runs the table's message formatter and compares whole output texts. Most checks are rows of one
 * case list, each formatted by the same table, which holds a single text for the text-number
 * fields. A bad format or argument is expected as a marker inside the output, so error rows are
 * compared like the others. The second test formats texts stored in the table, reached by key and
 * by number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/level/loc_localization.h"

namespace {

// The type of each literal in args picks the kind of argument: 42 is an int, 2.5 a double, u"w" a
// wide text and "ab" a narrow one. The rows on wrong types depend on this.
struct CASE {
    const char* what;
    const char16_t* format;
    std::vector<locFORMAT_ARG> args;
    std::u16string expected;
};

std::u16string FormatCase(const locSTRING_TABLE& table, const CASE& c)
{
    // A row without arguments passes a count of 0, and data() of an empty vector may then be null.
    const dsWSTRING out = table.Format(c.format, c.args.data(), static_cast<int>(c.args.size()));
    // The text is copied into the returned string before out is destroyed.
    return out.CStr();
}

}   // namespace

TEST(MessageFormat, FieldsAndMarkers)
{
    locSTRING_TABLE table;
    const int hello = table.AddString(u"hello", "greet");
    // Numbers are padded on the left and texts on the right. In "%-d" the '-' is taken as the
    // field letter, so the marker is followed by a plain d. In "ab%5t|" two characters are already
    // out, so three fill characters reach column 5.
    const std::vector<CASE> cases = {
        {"plain text", u"no fields", {}, u"no fields"},
        {"reversed numbered string fields", u"%s2 then %s1", {u"first", u"second"}, u"second then first"},
        {"a numbered field repeated", u"%d1-%d1", {7}, u"7-7"},
        {"unnumbered after numbered", u"%s1 %s", {u"a", u"b"}, u"a <UNNUMBERED ARG>"},
        {"field 3 of two", u"%s1 %s3", {u"a", u"b"}, u"a <INVALID ARG IDX>"},
        {"a sequential field past the arguments", u"%d %d", {1}, u"1 <INVALID ARG IDX>"},
        {"digits after a sequential field are text", u"%d %d2", {1, 5}, u"1 52"},
        {"an int to a string field", u"%s", {42}, u"<INVALID ARG TYPE>"},
        {"a wide text to a narrow field", u"%S", {u"w"}, u"<INVALID ARG TYPE>"},
        {"a double to an int field", u"%d", {2.5}, u"<INVALID ARG TYPE>"},
        {"a trailing %", u"text %", {}, u"text <UNEXPECTED EOL>"},
        {"the end inside a width", u"a %05", {1}, u"a <UNEXPECTED EOL>"},
        {"the end after a precision", u"a %5.2", {1}, u"a <UNEXPECTED EOL>"},
        {"an unknown letter", u"%-d", {1}, u"<INVALID FIELD>d"},
        {"percent", u"100%% sure", {}, u"100% sure"},
        {"width 5", u"[%5d]", {42}, u"[   42]"},
        {"width 5 with zeros", u"[%05d]", {42}, u"[00042]"},
        {"a negative int", u"[%d][%5d]", {-42, -7}, u"[-42][   -7]"},
        {"the smallest int", u"%d", {INT32_MIN}, u"-2147483648"},
        {"a wide text in width 5", u"[%5s]", {u"ab"}, u"[ab   ]"},
        {"a narrow text in width 4", u"[%4S]", {"ab"}, u"[ab  ]"},
        {"narrow bytes above 127 are sign-extended", u"%S", {"\xe9"}, u"\xffe9"},
        {"null texts",
         u"%s %S",
         {static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)},
         u"(null) (null)"},
        {"f without precision", u"%f %f", {2.5, 2.0}, u"2.50 2.0"},
        {"f with precision 1 cuts digits", u"%.1f", {2.57}, u"2.5"},
        {"f with precision 0", u"%.0f", {2.5}, u"2."},
        {"f of a small negative value", u"%.2f", {-0.25}, u"-0.25"},
        {"f of a negative value", u"%.1f", {-3.5}, u"-3.5"},
        {"f beyond the 32-bit range holds its integer part", u"%.1f", {1e20}, u"2147483647.0"},
        {"f of infinity", u"%.1f", {1.0 / 0.0}, u"2147483647.0"},
        {"a text number", u"<%I>", {hello}, u"<hello>"},
        {"a text number argument", u"<%I>", {locFORMAT_ARG::TextNumber(hello)}, u"<hello>"},
        {"a text number out of range", u"<%I>", {99}, u"<>"},
        {"t fills with % to the column", u"ab%5t|", {}, u"ab%%%|"},
        {"t at a column already passed", u"abcdef%3t|", {}, u"abcdef|"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FormatCase(table, c), c.expected);
    }
}

TEST(MessageFormat, FormatsFromTheTableAndKeepsEarlierResults)
{
    locSTRING_TABLE table;
    const int n = table.AddString(u"%s2, %s1!", "greeting");
    // The key was added in small letters and is asked for in capitals. %s2 takes the second
    // argument, so {world, hello} gives "hello, world!".
    const dsWSTRING first = table.FormatKey("GREETING", {u"world", u"hello"});
    const dsWSTRING second = table.FormatText(n, {u"b", u"a"});
    // Read only after the second format has run, so a buffer shared by both results would show
    // here as "a, b!".
    EXPECT_EQ(std::u16string(first.CStr()), u"hello, world!");
    EXPECT_EQ(std::u16string(second.CStr()), u"a, b!");
    // A missing key is the empty format.
    EXPECT_EQ(std::u16string(table.FormatKey("missing", {1}).CStr()), u"");
    // Widths are held to the cap.
    EXPECT_EQ(table.Format(u"%99999999999d", {1}).Length(), locSTRING_TABLE::locFORMAT_WIDTH_MAX);
}
