// The rule-language lexer: its tokens, its keywords and the texts it
// refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sml/sml_lex.h"

namespace {

// Kind and text are compared together, so a token with the right characters but the wrong kind
// still fails.
struct TOK {
    int kind;
    std::string text;
};

bool operator==(const TOK& a, const TOK& b) { return a.kind == b.kind && a.text == b.text; }

// gtest finds this overload through the namespace of TOK and uses it when a comparison fails, so
// the failure shows token names and texts instead of raw bytes.
void PrintTo(const TOK& t, std::ostream* os) { *os << sslLEX::TokenName(t.kind) << " '" << t.text << "'"; }

// Every token of `text` up to "EOF".
std::vector<TOK> Lex(const char* text)
{
    smlLEX lex(text);
    std::vector<TOK> out;
    // The cap of 1000 tokens ends the loop even if the lexer never reports TK_EOF; the test then
    // fails on the comparison instead of hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        lex.Next(false);
        if (lex.Is(TK_EOF))
            break;
        out.push_back({lex.Kind(), lex.Text().CStr()});
    }
    return out;
}

TEST(SmlLex, Tokens)
{
    struct CASE {
        const char* text;
        std::vector<TOK> tokens;
    };
    // Punctuation carries an empty text and a string comes without its quotes, so those kinds are
    // told apart by kind alone.
    const CASE cases[] = {
        // The six keywords, exactly and case-sensitively; other words,
        // "true" and script keywords included, are identifiers.
        {"if else end and or not",
         {{TK_IF, "if"}, {TK_ELSE, "else"}, {TK_END, "end"}, {TK_AND, "and"}, {TK_OR, "or"}, {TK_NOT, "not"}}},
        {"If End true self while",
         {{TK_IDENTIFIER, "If"},
          {TK_IDENTIFIER, "End"},
          {TK_IDENTIFIER, "true"},
          {TK_IDENTIFIER, "self"},
          {TK_IDENTIFIER, "while"}}},
        {"a|b _x9", {{TK_IDENTIFIER, "a|b"}, {TK_IDENTIFIER, "_x9"}}},
        // A leading point starts a number with any digit after it.
        {".5 .9 .09 1.25 7 7.",
         {{TK_FLOAT, ".5"}, {TK_FLOAT, ".9"}, {TK_FLOAT, ".09"}, {TK_FLOAT, "1.25"}, {TK_INT, "7"}, {TK_FLOAT, "7."}}},
        {"f(a, \"x y\",)",
         {{TK_IDENTIFIER, "f"},
          {TK_LPAREN, ""},
          {TK_IDENTIFIER, "a"},
          {TK_COMMA, ""},
          {TK_STRING, "x y"},
          {TK_COMMA, ""},
          {TK_RPAREN, ""}}},
        // Line feeds and comments are white space: no "EOL" token.
        {"a\r\n\tb // c d\n/* e\n */ c", {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "b"}, {TK_IDENTIFIER, "c"}}},
        {"", {}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(SmlLex, NumberValues)
{
    // The integer value is truncated, not rounded: .9 gives 0 where rounding would give 1, and
    // 12.5 gives 12.
    smlLEX lex(".9 12.5");
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 0);
    EXPECT_FLOAT_EQ(lex.FloatValue(), 0.9f);
    lex.Next(false);
    EXPECT_EQ(lex.IntValue(), 12);
    EXPECT_FLOAT_EQ(lex.FloatValue(), 12.5f);
}

TEST(SmlLex, LinesCountedWithoutEolTokens)
{
    smlLEX lex("a\n// x\n/* y\n\n */ b");
    lex.Next(false);
    EXPECT_EQ(lex.Line(), 1);
    lex.Next(true);   // the flag changes nothing
    EXPECT_TRUE(lex.Is(TK_IDENTIFIER));
    EXPECT_EQ(lex.Line(), 5);
}

TEST(SmlLex, RefusedTexts)
{
    struct CASE {
        const char* text;
        const char* message;
        int line;
    };
    const CASE cases[] = {
        {"a . b", "unexpected char '.'", 1},   {"a.b", "unexpected char '.'", 1},
        {"\n.", "unexpected char '.'", 2},     {"a / b", "'/' operator is not supported yet", 1},
        {"a /* b \n c", "no finishing */", 2}, {"+1", "unknown char '+'", 1},
        {"-1", "unknown char '-'", 1},         {"a\n\n#", "unknown char '#'", 3},
        {"!a", "unknown char '!'", 1},         {"a = b", "unknown char '='", 1},
        {"$a", "unknown char '$'", 1},         {"\"open", "unfinished string (mission '\"'?) open", 1},
    };
    for (const CASE& c : cases) {
        // The checks in the handler are skipped when nothing is thrown, so this flag is what makes
        // an accepted text fail.
        bool raised = false;
        try {
            Lex(c.text);
        } catch (const sslERROR& error) {
            raised = true;
            EXPECT_EQ(error.code, 3) << c.text;
            EXPECT_STREQ(error.message, c.message) << c.text;
            EXPECT_EQ(error.line, c.line) << c.text;
        }
        EXPECT_TRUE(raised) << c.text;
    }
}

}   // namespace
