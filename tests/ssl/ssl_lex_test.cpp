// The script lexer: token kinds, texts and values, line counting and the
// texts it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ssl/ssl_lex.h"

namespace {

struct TOK {
    int kind;
    std::string text;
};

// Every token of `text` up to "EOF" (line ends as tokens).
std::vector<TOK> Lex(const char* text, bool skipEol = false)
{
    sslLEX lex(text, sslLEX_NO_LIMIT);
    std::vector<TOK> out;
    // The cap keeps a lexer that never reaches TK_EOF from hanging the run; the list cut at 1000
    // tokens then fails the caller's size check.
    for (int guard = 0; guard < 1000; ++guard) {
        lex.Next(skipEol);
        if (lex.Is(TK_EOF))
            break;
        out.push_back({lex.Kind(), lex.Text().CStr()});
    }
    return out;
}

// The error a text raises; code 0 when it lexes to the end.
sslERROR LexError(const char* text)
{
    try {
        Lex(text);
    } catch (const sslERROR& error) {
        return error;
    }
    // The expected errors have code 3 and count lines from 1, so a text that unexpectedly lexes to
    // the end fails the comparison through these zeros.
    return sslERROR(0, 0, "%s", "");
}

struct TABLE_CASE {
    const char* text;
    std::vector<TOK> tokens;
};

TEST(SslLex, TokenTable)
{
    // Some rows pin choices that are easy to break. In 1.2.3 the second dot ends the float and
    // gives TK_DOT and TK_INT, although .5 at the start of a text is a float. A | belongs to the
    // identifier. After $ the word end is a name, not the keyword, and keywords match by exact
    // case. A numeric escape takes three decimal digits: \065 is 'A', \0651 is 'A' then '1', and
    // \321 keeps its low byte, 321 - 256 = 65, again 'A'. The unknown escape \x becomes an
    // underscore and the letter.
    const TABLE_CASE cases[] = {
        {"a != b", {{TK_IDENTIFIER, "a"}, {TK_NE, ""}, {TK_IDENTIFIER, "b"}}},
        {"a <> b", {{TK_IDENTIFIER, "a"}, {TK_NE, ""}, {TK_IDENTIFIER, "b"}}},
        {"!x", {{TK_NOT, "!"}, {TK_IDENTIFIER, "x"}}},
        {"not x", {{TK_NOT, "not"}, {TK_IDENTIFIER, "x"}}},
        {".5", {{TK_FLOAT, ".5"}}},
        {"1.2.3", {{TK_FLOAT, "1.2"}, {TK_DOT, ""}, {TK_INT, "3"}}},
        {"7.", {{TK_FLOAT, "7."}}},
        {"12ab", {{TK_INT, "12"}, {TK_IDENTIFIER, "ab"}}},
        {"a.b", {{TK_IDENTIFIER, "a"}, {TK_DOT, ""}, {TK_IDENTIFIER, "b"}}},
        {"$end @Cls", {{TK_OBJECT_IDENTIFIER, "end"}, {TK_CLASS_IDENTIFIER, "Cls"}}},
        {"a|b", {{TK_IDENTIFIER, "a|b"}}},
        {"x := y = z == w",
         {{TK_IDENTIFIER, "x"},
          {TK_ASSIGN, ""},
          {TK_IDENTIFIER, "y"},
          {TK_EQ, ""},
          {TK_IDENTIFIER, "z"},
          {TK_EQEQ, ""},
          {TK_IDENTIFIER, "w"}}},
        {": < <= > >=", {{TK_COLON, ""}, {TK_LT, ""}, {TK_LE, ""}, {TK_GT, ""}, {TK_GE, ""}}},
        {"(),*/-+",
         {{TK_LPAREN, ""},
          {TK_RPAREN, ""},
          {TK_COMMA, ""},
          {TK_STAR, "*"},
          {TK_SLASH, "/"},
          {TK_MINUS, "-"},
          {TK_PLUS, "+"}}},
        {"self SELF End end", {{TK_SELF, "self"}, {TK_SELF_OWNER, "SELF"}, {TK_IDENTIFIER, "End"}, {TK_END, "end"}}},
        {"true True false", {{TK_BOOLEAN, "true"}, {TK_IDENTIFIER, "True"}, {TK_BOOLEAN, "false"}}},
        {"delay enum null repeat downto",
         {{TK_DELAY, "delay"}, {TK_ENUM, "enum"}, {TK_NULL, "null"}, {TK_REPEAT, "repeat"}, {TK_DOWNTO, "downto"}}},
        {"a /* x ** y **/ b", {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "b"}}},
        {"a // rest\nb", {{TK_IDENTIFIER, "a"}, {TK_EOL, ""}, {TK_IDENTIFIER, "b"}}},
        {"\"\\065\\x\"", {{TK_STRING, "A_x"}}},
        {"\"a\\n\\t\\\"\\\\\\%\\'\"", {{TK_STRING, "a\n\t\"\\%'"}}},
        {"\"\\0651\"", {{TK_STRING, "A1"}}},
        {"\"\\321\"", {{TK_STRING, std::string(1, static_cast<char>(321 & 0xff))}}},
    };
    for (const TABLE_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TOK> got = Lex(c.text);
        // This check is fatal because the loop below uses the size of one list to index both; a
        // mismatch also ends the test before the remaining rows.
        ASSERT_EQ(got.size(), c.tokens.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.tokens[i].kind) << "token " << i;
            EXPECT_EQ(got[i].text, c.tokens[i].text) << "token " << i;
        }
    }
}

TEST(SslLex, LiteralValues)
{
    // One literal fills both values: 12.75 reads as 12 and 12.75f, .5 as 0 and 0.5f, true as 1 and
    // 1.0f.
    sslLEX lex("12.75 .5 true false 42", sslLEX_NO_LIMIT);
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 12);
    EXPECT_FLOAT_EQ(lex.FloatValue(), 12.75f);
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 0);
    EXPECT_FLOAT_EQ(lex.FloatValue(), 0.5f);
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 1);
    EXPECT_FLOAT_EQ(lex.FloatValue(), 1.0f);
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 0);
    lex.Next(false);
    EXPECT_EQ(lex.Kind(), TK_INT);
    EXPECT_EQ(lex.IntValue(), 42);
    // A huge literal wraps instead of overflowing.
    sslLEX big("99999999999999999999", sslLEX_NO_LIMIT);
    big.Next(false);
    EXPECT_EQ(big.Kind(), TK_INT);
}

TEST(SslLex, LineEndsAreTokensOrWhiteSpace)
{
    const std::vector<TOK> asTokens = Lex("a\n\nb");
    ASSERT_EQ(asTokens.size(), 4u);
    EXPECT_EQ(asTokens[1].kind, TK_EOL);
    EXPECT_EQ(asTokens[2].kind, TK_EOL);
    EXPECT_EQ(Lex("a\n\nb", true).size(), 2u);
    // A line comment leaves its line feed to be skipped too.
    EXPECT_EQ(Lex("a // c\nb", true).size(), 2u);
}

TEST(SslLex, LinesCountInsideCommentsAndStrings)
{
    sslLEX lex("a /* 1\n2\n */ \"x\\\ny\" // z\n\nb", sslLEX_NO_LIMIT);
    lex.Next(false);
    EXPECT_EQ(lex.Line(), 1);
    lex.Next(false);
    EXPECT_EQ(lex.Kind(), TK_STRING);
    EXPECT_STREQ(lex.Text().CStr(), "x\ny");
    EXPECT_EQ(lex.Line(), 4);
    lex.Next(true);
    EXPECT_EQ(lex.Kind(), TK_IDENTIFIER);
    EXPECT_EQ(lex.Line(), 6);
}

// LF, CR LF and a CR alone each end one line: as tokens, in the line count
// of later tokens and errors, after line comments and inside strings.
TEST(SslLex, EveryLineEndStyleCountsLines)
{
    struct STYLE {
        const char* name;
        const char* end;
    };
    const STYLE styles[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
    for (const STYLE& style : styles) {
        SCOPED_TRACE(style.name);
        const std::string n = style.end;
        // Line 1: a; 2: comment; 3: string continued onto 4; 5: empty; 6: b.
        const std::string text = "a" + n + "// c" + n + "\"x\\" + n + "y\"" + n + n + "b";
        sslLEX lex(text.c_str(), sslLEX_NO_LIMIT);
        std::vector<std::pair<int, int>> seen;   // kind, line
        for (int guard = 0; guard < 20; ++guard) {
            lex.Next(false);
            if (lex.Is(TK_EOF))
                break;
            seen.emplace_back(lex.Kind(), lex.Line());
            if (lex.Is(TK_STRING)) {
                // The continued line end is stored as a single \n in all three styles, so the
                // string's value does not depend on how the text was saved.
                EXPECT_STREQ(lex.Text().CStr(), "x\ny");
            }
        }
        const std::vector<std::pair<int, int>> expected = {
            {TK_IDENTIFIER, 1}, {TK_EOL, 2}, {TK_EOL, 3}, {TK_STRING, 4}, {TK_EOL, 5}, {TK_EOL, 6}, {TK_IDENTIFIER, 6},
        };
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(Lex(text.c_str(), true).size(), 3u);

        const std::string bad = "a" + n + n + "b #";
        EXPECT_EQ(LexError(bad.c_str()).line, 3);
        const std::string open = "a" + n + "\"abc" + n + "d\"";
        const sslERROR error = LexError(open.c_str());
        EXPECT_STREQ(error.message, "unfinished string (mission '\"'?) abc");
        EXPECT_EQ(error.line, 2);
    }
}

TEST(SslLex, EmptyTextAndExpect)
{
    // With a limit of 0 the kind is TK_EOF before the first Next, while the non-empty text below
    // begins at TK_START. Calling Next at the end stays at TK_EOF.
    sslLEX lex("", 0);
    EXPECT_EQ(lex.Kind(), TK_EOF);
    lex.Next(false);
    EXPECT_EQ(lex.Kind(), TK_EOF);
    lex.Expect(TK_EOL);   // the end of text satisfies a line end
    EXPECT_EQ(lex.Kind(), TK_EOF);

    sslLEX start("x", sslLEX_NO_LIMIT);
    EXPECT_EQ(start.Kind(), TK_START);
    start.Next(false);
    start.Expect(TK_IDENTIFIER);
    EXPECT_EQ(start.Kind(), TK_EOF);
}

TEST(SslLex, LengthLimitEndsTheText)
{
    sslLEX lex("ab cd", 2);
    lex.Next(false);
    EXPECT_STREQ(lex.Text().CStr(), "ab");
    lex.Next(false);
    EXPECT_EQ(lex.Kind(), TK_EOF);
}

// A text bounded by its length needs no terminating NUL: nothing past the
// limit is read, not even at an error.
TEST(SslLex, TextWithoutTerminatorIsNotReadPastItsLength)
{
    // These endings stop where one more character would decide what comes next: after $, inside an
    // open string, after a star that may close a comment and after a slash that may open one.
    const char* endings[] = {"a $", "x \"ab", "/* c *", "b /"};
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        // The buffer is exactly as long as the text, so a read one byte further leaves the
        // allocation, where a memory checker can report it.
        const std::vector<char> bytes(ending, ending + std::strlen(ending));   // no NUL
        sslLEX lex(bytes.data(), static_cast<int>(bytes.size()));
        try {
            for (int i = 0; i < 10 && !lex.Is(TK_EOF); ++i)
                lex.Next(false);
        } catch (const sslERROR& error) {
            EXPECT_EQ(error.code, 3);
        }
    }
}

TEST(SslLex, Errors)
{
    struct ERROR_CASE {
        const char* text;
        const char* message;
        int line;
    };
    const ERROR_CASE cases[] = {
        {"a $", "trying to read beneath end of script", 1},
        {"\n@", "trying to read beneath end of script", 2},
        {"\"abc\ndef\"", "unfinished string (mission '\"'?) abc", 1},
        {"\"abc", "unfinished string (mission '\"'?) abc", 1},
        {"\"abc\\", "unfinished string (mission '\"'?) abc_", 1},
        {"a /* b\n", "no finishing */", 2},
        {"a # b", "unknown char '#'", 1},
        {"a ; b", "unknown char ';'", 1},
        {"\n\n[", "unknown char '['", 3},
    };
    for (const ERROR_CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const sslERROR error = LexError(c.text);
        EXPECT_EQ(error.code, 3);
        EXPECT_STREQ(error.message, c.message);
        EXPECT_EQ(error.line, c.line);
    }
    EXPECT_EQ(LexError("\x80").code, 3);
}

TEST(SslLex, RequireAndExpectName)
{
    sslLEX lex("( x", sslLEX_NO_LIMIT);
    lex.Next(false);
    try {
        lex.Expect(TK_RPAREN);
        FAIL() << "no error";
    } catch (const sslERROR& error) {
        EXPECT_EQ(error.code, 3);
        // The message spells out the punctuation although a TK_LPAREN token has an empty text, so
        // the spelling cannot come from Text().
        EXPECT_STREQ(error.message, "invalid token '(', expected ')'");
    }
    EXPECT_EQ(lex.Kind(), TK_LPAREN);   // Require and Expect do not advance on failure
}

TEST(SslLex, ContextTexts)
{
    sslLEX lex("a\nb", sslLEX_NO_LIMIT);
    EXPECT_STREQ(lex.LineContext().CStr(), "");
    lex.Next(false);
    lex.Next(false);   // passes the line feed
    EXPECT_STREQ(lex.LineContext().CStr(), "<<unknown>>");
    lex.ResetContext();
    EXPECT_STREQ(lex.FunctionContext().CStr(), "<<unknown>>");
    // This compares the blocks, not the characters: a copy with equal content would fail.
    EXPECT_EQ(lex.FunctionContext().GetBlock(), lex.LineContext().GetBlock());   // one shared text
}

}   // namespace
