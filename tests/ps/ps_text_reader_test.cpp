// The reader's ways of reading fast must read as the plain token reader
// does: numbers to the same bits wherever they stand, keys of the root that
// go in behind the reader reported at the first fault, large blocks that
// check their names on the key stack, string values that share a block, a
// value read where it stands before a block's "}", and flag words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/support/ps_dump.h"

namespace {

struct READ_RESULT {
    bool ok = false;
    std::string tree;
    std::string error;
    int line = 0;
    int flags = 0;
};

// Parses an exact-size heap copy, so a read past its end is caught.
READ_RESULT ReadExactText(const std::string& text)
{
    std::vector<char> buffer(text.begin(), text.end());
    const char* start = buffer.empty() ? nullptr : buffer.data();
    psPARSER parser;
    psSECTION section;
    READ_RESULT r;
    r.ok = parser.Parse(start, start + buffer.size(), section);
    r.tree = psTestDumpSection(section);
    r.error = parser.GetError().CStr();
    r.line = parser.GetLine();
    r.flags = section.GetFlags();
    return r;
}

// The value a number's text reads as: the whole part accumulated in 32 bits
// (wrapping), each fraction digit added as digit * w with w starting at 0.1
// and multiplied by 0.1 in float after each digit, an "f" after a fraction
// passed over, "%" a factor of 0.01.
struct NUMBER {
    bool real;
    int32_t whole;
    float value;
};

NUMBER Reference(const std::string& text)
{
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+')
        ++i;
    uint32_t whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        whole = whole * 10u + static_cast<uint32_t>(text[i] - '0');
    NUMBER n{false, 0, 0.0f};
    float value = static_cast<float>(static_cast<int32_t>(whole));
    if (i < text.size() && text[i] == '.') {
        n.real = true;
        float w = 0.1f;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value += static_cast<float>(text[i] - '0') * w;
            w *= 0.1f;
        }
        if (i < text.size() && text[i] == 'f')
            ++i;
    }
    if (i < text.size() && text[i] == '%') {
        n.real = true;
        value *= 0.01f;
    }
    n.value = negative ? -value : value;
    n.whole = static_cast<int32_t>(negative ? 0u - whole : whole);
    return n;
}

// The value as psTestDump shows it with every digit (distinct floats show
// distinct texts).
std::string ReferenceDump(const std::string& text)
{
    const NUMBER n = Reference(text);
    if (!n.real)
        return "i" + std::to_string(n.whole);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "f%.9g", static_cast<double>(n.value));
    return buffer;
}

}   // namespace

// A number's float is the sum of its digits' products taken in order, each
// rounded to float, not the float nearest the decimal value ("3.14159265"
// reads as 3.14159226, one unit below the nearest): the bits of a table of
// numbers, wherever the number stands (alone, in arrays of numbers read
// where they stand, nested, near the text's end), and those of generated
// numbers of every shape against the digit-by-digit sum.
TEST(psTextReader, NumberBitsAreTheDigitsAddedInOrder)
{
    const struct {
        const char* text;
        uint32_t bits;
    } reals[] = {
        {"0.1", 0x3DCCCCCDu},         {"-867.874", 0xC458F7F0u},   {"4729.894", 0x4593CF26u},
        {"0.3", 0x3E99999Au},         {"-0.125", 0xBE000000u},     {"3.14159265", 0x40490FD9u},
        {"0.000000001", 0x30897061u}, {"-.5", 0xBF000000u},        {"5.", 0x40A00000u},
        {"1.5f", 0x3FC00000u},        {"50%", 0x3F000000u},        {"1.1%", 0x3C343958u},
        {"0.07f", 0x3D8F5C2Au},       {"1.00000001", 0x3F800000u}, {"12345678.87654321", 0x4B3C614Fu},
        {"-0.0", 0x80000000u},        {"16777217.5", 0x4B800000u}, {"0.123456789012345678", 0x3DFCD6EAu},
    };
    // The shapes a number stands in, and the index of the one looked at in
    // the array (-1: the value itself).
    const struct {
        const char* format;
        int index;
    } shapes[] = {{"a = %s", -1}, {"a = [ %s ]", 0}, {"a = [ 1, %s ]", 1}, {"a = [%s,%s]", 1}, {"a = %s, 2", 0}};
    for (const auto& r : reals) {
        EXPECT_EQ(ReferenceDump(r.text)[0], 'f') << r.text;
        // Short texts end within the bytes a number's first step looks at.
        for (const char* after : {"", "\nb = 1234567890123456789"}) {
            for (const auto& shape : shapes) {
                char text[128];
                std::snprintf(text, sizeof text, shape.format, r.text, r.text);
                const std::string whole = std::string(text) + after;
                SCOPED_TRACE(whole);
                psPARSER parser;
                psSECTION s;
                ASSERT_TRUE(parser.Parse(whole.data(), whole.data() + whole.size(), s)) << parser.GetError().CStr();
                const float got = (shape.index < 0 ? s.GetValue("a") : s.GetArray("a").Get(shape.index)).AsFloat();
                uint32_t bits;
                std::memcpy(&bits, &got, sizeof bits);
                EXPECT_EQ(bits, r.bits) << got;
            }
        }
    }

    std::mt19937 random(11);
    std::vector<std::string> numbers;
    for (int n = 0; n < 2000; ++n) {
        std::string text = random() % 3 == 0 ? "-" : (random() % 8 == 0 ? "+" : "");
        const int wholeDigits = static_cast<int>(random() % 12);
        for (int d = 0; d < wholeDigits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (wholeDigits == 0 || random() % 2 == 0) {
            text += '.';
            const int fractionDigits = (wholeDigits == 0 ? 1 : 0) + static_cast<int>(random() % 14);
            for (int d = 0; d < fractionDigits; ++d)
                text += static_cast<char>('0' + random() % 10);
            if (random() % 10 == 0)
                text += 'f';
        }
        if (random() % 10 == 0)
            text += '%';
        numbers.push_back(text);
    }
    for (size_t i = 0; i + 2 < numbers.size(); i += 3) {
        const std::string& x = numbers[i];
        const std::string& y = numbers[i + 1];
        const std::string& z = numbers[i + 2];
        const std::string rx = ReferenceDump(x), ry = ReferenceDump(y), rz = ReferenceDump(z);
        const struct {
            std::string text;
            std::string tree;
        } cases[] = {
            {"a = " + x, "{a=" + rx + "}"},
            {"a = " + x + "\nb = " + y + " ; c = " + z + "\n", "{a=" + rx + " b=" + ry + " c=" + rz + "}"},
            {"a = [ " + x + ", " + y + ", " + z + " ]", "{a=[" + rx + "," + ry + "," + rz + "]}"},
            {"a = [" + x + "," + y + " ,  " + z + "]\n", "{a=[" + rx + "," + ry + "," + rz + "]}"},
            {"a = [ " + x + " " + y + " ]", "{a=[" + rx + "," + ry + "]}"},
            {"a = [ [ " + x + ", " + y + " ], " + z + " ], " + x,
             "{a=[[[" + rx + "," + ry + "]," + rz + "]," + rx + "]}"},
            {"s { a = [ " + x + ", " + y + " ]\n\tb = " + z + " }", "{s={a=[" + rx + "," + ry + "] b=" + rz + "}}"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            psPARSER parser;
            psSECTION s;
            ASSERT_TRUE(parser.Parse(c.text.data(), c.text.data() + c.text.size(), s)) << parser.GetError().CStr();
            EXPECT_EQ(psTestDumpSection(s, true), c.tree);
        }
    }
}

// Numbers of every length, with and without sign, fraction and "%", at the
// end of the text and before other text: each reads to the bits of the
// digit-by-digit accumulation, however many digits are read at once.
TEST(psTextReader, NumbersReadToTheBitsOfTheirDigits)
{
    std::mt19937 random(7);
    std::vector<std::string> numbers = {
        "0",         "7",          "12345678",          "123456789",   "99999999",
        "100000000", "4294967295", "4294967296",        "-2147483648", "00000000000000000000042",
        "1.5",       "-0.125",     "12345678.87654321", "3%",          "1.1%",
        "+8"};
    // A point with no digit after it or before it, and negative zero.
    for (const char* edge : {"5.", "-0.0", "5.%", "-.5"})
        numbers.push_back(edge);
    for (int n = 0; n < 300; ++n) {
        std::string text = (random() % 3 == 0) ? "-" : "";
        const int wholeDigits = static_cast<int>(random() % 24);
        for (int d = 0; d < wholeDigits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (wholeDigits == 0 || random() % 2 == 0) {
            text += '.';
            const int fractionDigits = 1 + static_cast<int>(random() % 60);
            for (int d = 0; d < fractionDigits; ++d)
                text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 8 == 0)
            text += '%';
        numbers.push_back(text);
    }
    for (const std::string& number : numbers) {
        const NUMBER want = Reference(number);
        for (const char* after : {"", "\n", " ; b = 1", "\nb = 1234567890123", " , 5"}) {
            const std::string text = "a = " + number + after;
            SCOPED_TRACE(text);
            psPARSER parser;
            psSECTION s;
            ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), s)) << parser.GetError().CStr();
            dsDATA value = s.GetValue("a");
            if (std::strcmp(after, " , 5") == 0)
                value = s.GetArray("a").Get(0);
            if (want.real) {
                const float got = value.AsFloat();
                EXPECT_EQ(std::memcmp(&got, &want.value, sizeof got), 0) << got << " != " << want.value;
            } else {
                EXPECT_EQ(value.AsInt(), want.whole);
            }
        }
    }
}

// The keys of the root go in a few statements behind the reader: a key
// taken twice is still the first fault, on its own line, with what was read
// after it left out (its commands, its faults, its names).
TEST(psTextReader, RootKeyTakenTwiceIsTheFirstFault)
{
    static int run = 0;   // names never interned before, even when the test repeats
    const std::string fresh = "zq_reader_" + std::to_string(run++) + "_";
    const struct {
        std::string text;
        int line;
        const char* tree;
    } cases[] = {
        {"a = 1\nb = 2\na = 3\n#no_parent\nc = 4", 3, "{a=i1 b=i2}"},
        {"a = 1\na = 2\nb = \"not closed", 2, "{a=i1}"},
        {"a = 1\na = 2\ns { x = 1; x = 2 }", 2, "{a=i1}"},
        {"a = 1\na { }\nb = }", 2, "{a=i1}"},
        {"a = 1\na = 2\n" + fresh + "block { " + fresh + "inner = 1 }", 2, "{a=i1}"},
        {"a = 1\n" + fresh + "twice = 1\n" + fresh + "twice = 2\n" + fresh + "after = 1", 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const READ_RESULT r = ReadExactText(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("already exists"), std::string::npos) << r.error;
        EXPECT_EQ(r.line, c.line);
        if (c.tree != nullptr) {
            EXPECT_EQ(r.tree, c.tree);
        }
        EXPECT_EQ(r.flags & PS_SECTION_NO_PARENT_SEARCH, 0);
    }
    // Names read after the fault were never interned.
    EXPECT_FALSE(dsSTRID((fresh + "block").c_str(), true).IsValid());
    EXPECT_FALSE(dsSTRID((fresh + "inner").c_str(), true).IsValid());
    EXPECT_FALSE(dsSTRID((fresh + "after").c_str(), true).IsValid());
    EXPECT_TRUE(dsSTRID((fresh + "twice").c_str(), true).IsValid());

    // Far more keys than wait at once, the repeat far behind the first.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "k" + std::to_string(i) + (i % 3 ? " = " + std::to_string(i) : " { v = 1 }") + "\n";
    const READ_RESULT fine = ReadExactText(many);
    EXPECT_TRUE(fine.ok) << fine.error;
    EXPECT_EQ(fine.tree.rfind("{k0={v=i1} k1=i1 k2=i2 k3={v=i1}", 0), 0u) << fine.tree;
    const READ_RESULT twice = ReadExactText(many + "k5 = 5\nk100 = 1");
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.error, "key \".k5\" already exists");
    EXPECT_EQ(twice.line, 101);
    psPARSER parser;
    psSECTION s;
    ASSERT_TRUE(parser.Parse(many.data(), many.data() + many.size(), s));
    EXPECT_EQ(s.Count(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(s.HasKey(("k" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(s.GetValue("k99.v").AsInt(), 1);
}

// A block of many keys checks its names through an index over its keys
// before they go into its body; a block of a few through one bit per name.
TEST(psTextReader, BlocksOfManyKeysFindTheirNamesBeforeTheyAreComplete)
{
    for (int count : {3, 16, 17, 40, 300}) {
        SCOPED_TRACE(count);
        std::string body;
        for (int i = 0; i < count; ++i)
            body += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        const READ_RESULT fine = ReadExactText("s {\n" + body + "}\n");
        ASSERT_TRUE(fine.ok) << fine.error;
        psPARSER parser;
        psSECTION s;
        const std::string text = "s {\n" + body + "}\n";
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), s));
        EXPECT_EQ(s.GetSectionDef("s").Count(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(s.GetValue(("s.n" + std::to_string(i)).c_str()).AsInt(), i);
        for (int repeat : {0, count / 2, count - 1}) {
            const READ_RESULT r = ReadExactText("s {\n" + body + "n" + std::to_string(repeat) + " = 1\n}\n");
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, "key \".n" + std::to_string(repeat) + "\" already exists");
            EXPECT_EQ(r.line, count + 2);
        }
    }
}

// The root's keys go into its body one by one while its index doubles from
// its own records: every name stays found, a repeated one refused at its line.
TEST(psTextReader, RootKeysAreFoundAcrossIndexDoublings)
{
    const int count = 5000;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    psPARSER parser;
    psSECTION s;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), s)) << parser.GetError().CStr();
    ASSERT_EQ(s.Count(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(s.GetValue(("r" + std::to_string(i)).c_str()).AsInt(), i);
    EXPECT_FALSE(s.HasKey("r5000"));
    // A repeat given as a plain value or as a block (which is dropped with
    // everything in it), before and after the index is made.
    for (const char* value : {" = 1", " { x = 1; inner { y = 2 } }"}) {
        SCOPED_TRACE(value);
        for (int repeat : {0, 17, 33, 2047, count - 1}) {
            for (int at : {5, 18, count}) {
                if (repeat >= at)
                    continue;
                std::string first;
                for (int i = 0; i < at; ++i)
                    first += "r" + std::to_string(i) + " = " + std::to_string(i) + "\n";
                const READ_RESULT r = ReadExactText(first + "r" + std::to_string(repeat) + value + "\n");
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error, "key \".r" + std::to_string(repeat) + "\" already exists");
                EXPECT_EQ(r.line, at + 1);
            }
        }
    }
}

// Values of equal text may share one block: each stays a value of its own.
TEST(psTextReader, EqualStringValuesStayApart)
{
    const char text[] = "a = \"same\"\nb = \"same\"\nc = same\nd = \"s\\x\"\ne = \"s\\x\"\nf = [ \"same\", \"same\" ]";
    psPARSER parser;
    psSECTION s;
    ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, s)) << parser.GetError().CStr();
    dsSTRING a;
    ASSERT_TRUE(s.GetString("a", a));
    a += " and more";
    s.SetValue("b", dsDATA::FromString(dsSTRING("changed")), PS_SET_REPLACE);
    EXPECT_STREQ(a.CStr(), "same and more");
    EXPECT_EQ(psTestDumpSection(s), "{a=s'same' c=s'same' d=s's\\x' e=s's\\x' f=[s'same',s'same'] b=s'changed'}");
}

// A value alone before a block's "}" reads as it does alone on its line:
// the same tree, and the faults after it on the same lines.
TEST(psTextReader, AValueBeforeAClosingBraceReadsAsOnItsOwnLine)
{
    const char* const values[] = {"5",    "-1.25",    "1.5%",      "12345678.5", "\"x y\"",  "\"a\\\"b\"",
                                  "\"\"", "word",     "a|b*c%_\"", "yes",        "OFF",      "yesno",
                                  "1.5f", "<<<r}>>>", "1, 2",      "[ 1 ]",      "{ b = 1 }"};
    for (const char* value : values) {
        for (const char* gap : {" ", "", "\t \t"}) {
            const std::string inline_ = std::string("s { k = ") + value + gap + "}\nt { u = " + value + gap + "} t = 2";
            const std::string lines = std::string("s {\nk = ") + value + "\n}\nt {\nu = " + value + "\n}\nt = 2";
            SCOPED_TRACE(inline_);
            const READ_RESULT a = ReadExactText(inline_);
            const READ_RESULT b = ReadExactText(lines);
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.error, b.error);
            EXPECT_EQ(a.line, 2);
            EXPECT_EQ(a.tree, b.tree);
            EXPECT_EQ(ReadExactText(std::string("s { k = ") + value + gap + "}").tree,
                      ReadExactText(lines.substr(0, lines.find("\nt {"))).tree);
        }
    }
    // In the root a "}" after a value is still a fault, on the value's line.
    const READ_RESULT root = ReadExactText("a = 1\nk = 5 }\nb = 2");
    EXPECT_FALSE(root.ok);
    EXPECT_EQ(root.error, "unexpected token \"}\"");
    EXPECT_EQ(root.line, 2);
}

// The flag words in any mix of cases, and only as whole words: a word that
// begins or ends like one is a string.
TEST(psTextReader, FlagWordsAreKnownInAnyCaseAndOnlyWhole)
{
    const struct {
        const char* word;
        const char* dump;
    } cases[] = {
        {"true", "b1/0"},        {"TRUE", "b1/0"},  {"tRuE", "b1/0"},      {"false", "b0/0"},
        {"FaLsE", "b0/0"},       {"yes", "b1/1"},   {"YES", "b1/1"},       {"no", "b0/1"},
        {"No", "b0/1"},          {"on", "b1/2"},    {"ON", "b1/2"},        {"off", "b0/2"},
        {"oFF", "b0/2"},         {"tru", "s'tru'"}, {"truee", "s'truee'"}, {"yess", "s'yess'"},
        {"n", "s'n'"},           {"o", "s'o'"},     {"of", "s'of'"},       {"offf", "s'offf'"},
        {"falsey", "s'falsey'"}, {"no_", "s'no_'"}, {"on1", "s'on1'"},     {"ye", "s'ye'"},
        {"n_o", "s'n_o'"},       {"_no", "s'_no'"}, {"noo", "s'noo'"},     {"o\"n", "s'o\"n'"},
        {"yes|", "s'yes|'"},     {"o%f", "s'o%f'"}, {"ofF*", "s'ofF*'"},   {"tr\\ue", "s'tr\\ue'"},
        {"yes#", "s'yes#'"},     {"N@", ""},
    };
    for (const auto& c : cases) {
        for (const char* form : {"k = %s", "k = %s\n", "s { k = %s }", "k = [ %s, 1 ]", "k = 1, %s"}) {
            std::string text = form;
            text.replace(text.find("%s"), 2, c.word);
            SCOPED_TRACE(text);
            const READ_RESULT r = ReadExactText(text);
            if (c.dump[0] == 0) {
                EXPECT_FALSE(r.ok);
                continue;
            }
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_NE(r.tree.find(c.dump), std::string::npos) << r.tree;
        }
    }
}

// Text a user can write is read as data only: a command, a macro reference
// or a conditional directive anywhere fails the read (with its line), where
// the same text read as a script would include, link or compile; plain data
// around them reads as ever, in both formats.
TEST(psTextReader, DataOnlyRefusesCommandsMacrosAndDirectives)
{
    const struct {
        const char* text;
        const char* error;
        int line;
    } refused[] = {
        {"a = 1\n#ssl\nfunc OnInit\nend\n", "not data: a command", 2},
        {"a = 1\n#ssl_begin\nfunc OnInit\nend\n#ssl_end\n", "not data: a command", 2},
        {"base { x = 1 }\nb {\n  #parent base\n}\n", "not data: a command", 3},
        {"b { #no_parent }\n", "not data: a command", 1},
        {"a = #CONFIG.Version\n", "not data: a macro reference", 1},
        {"a = 1\n#ifdef PC\nb = 2\n#endif\n", "not data: a preprocessor directive", 2},
        {"a = 1\n#endif\n", "not data: a preprocessor directive", 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        psPARSER parser;
        parser.SetDataOnly(true);
        parser.SetMacroResolver([](const char*, dsSTRING&, void*) { return dsDATA(1); }, nullptr);
        psSECTION section;
        EXPECT_FALSE(parser.Parse(text.data(), text.data() + text.size(), section));
        EXPECT_STREQ(parser.GetError().CStr(), c.error);
        EXPECT_EQ(parser.GetLine(), c.line);
    }
    for (const char* data : {"a = 1\nb { c = \"#ssl\"; d = [1, 2] }\nr = <<<#parent x>>>\n", "[s]\nk = #v\n"}) {
        SCOPED_TRACE(data);
        const std::string text = data;
        psPARSER parser;
        parser.SetDataOnly(true);
        psSECTION section;
        EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << parser.GetError().CStr();
        EXPECT_FALSE(section.IsEmpty());
    }
}
