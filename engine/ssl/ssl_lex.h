// The script lexer: turns ".ssl" text, native signature texts and rule
// texts into tokens.
//
// sslLEX reads one token ahead: the compiler looks at the current token,
// tests it and asks for the next one with Next. It knows no grammar: it
// classifies characters, words, literals and operators and counts lines.
// Text it cannot read raises sslERROR with code sslST_SYNTAX (ssl_compile_error.h).
// The lexer does not own the text; it reads up to the length limit or the
// terminating NUL, whichever comes first.
//
// Next and ClassifyWord are virtual so that the rule-language lexer can
// derive from this one and replace them.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_compile_error.h"

// Token kinds; kinds 3-29 are keywords spelled as the kind's name.
enum sslTOKEN_KIND : int {
    TK_START = 0,
    TK_EOF,
    TK_EOL,
    TK_END,
    TK_FUNC,
    TK_EVENT,
    TK_GLOBAL,
    TK_OVERRIDE,
    TK_PARENT,
    TK_SELF,
    TK_SELF_OWNER,   // "SELF"
    TK_IF,
    TK_ELSE,
    TK_FOREACH,
    TK_AND,
    TK_OR,
    TK_NOT,
    TK_BREAK,
    TK_CONTINUE,
    TK_RETURN,
    TK_VAR,
    TK_FOR,
    TK_TO,
    TK_DOWNTO,
    TK_WHILE,
    TK_DO,
    TK_REPEAT,
    TK_NULL,
    TK_ENUM,
    TK_DELAY,
    TK_IDENTIFIER,
    TK_OBJECT_IDENTIFIER,
    TK_CLASS_IDENTIFIER,
    TK_STRING,
    TK_INT,
    TK_FLOAT,
    TK_BOOLEAN,
    TK_LPAREN,
    TK_RPAREN,
    TK_COMMA,
    TK_DOT,
    TK_COLON,
    TK_ASSIGN,   // ":="
    TK_STAR,
    TK_SLASH,
    TK_MINUS,
    TK_PLUS,
    TK_EQEQ,   // "=="
    TK_EQ,     // "="
    TK_NE,     // "<>" and "!="
    TK_GT,
    TK_LT,
    TK_GE,
    TK_LE,
    TK_COUNT
};

// The length limit of texts that end at their terminating NUL.
constexpr int sslLEX_NO_LIMIT = 0x7FFFFFFF;

struct sslTOKEN {
    int kind = TK_START;
    // The word (without "$" or "@"), the decoded string, the digits as
    // written, or the operator character for "*", "/", "-", "+" and "!".
    dsSTRING text;
    int intValue = 0;
    float floatValue = 0.0f;
};

class sslLEX {
public:
    // A lexer over `length` characters of `text` (the text ends earlier at
    // a NUL). Length 0 starts at "EOF"; otherwise at "START" on the first
    // character. No token is read until the first Next.
    sslLEX(const char* text, int length);
    virtual ~sslLEX() = default;
    sslLEX(const sslLEX&) = delete;
    sslLEX& operator=(const sslLEX&) = delete;

    // Reads the next token. With `skipEol` line ends are white space,
    // otherwise a line end is an "EOL" token. LF, CR LF and a CR alone each
    // end one line.
    virtual void Next(bool skipEol);
    // Turns the plain word just read (kind "IDENTIFIER") into a keyword or
    // "BOOLEAN", or leaves it an identifier.
    virtual void ClassifyWord();

    // Raises "invalid token" when the current token is not of `kind`; does
    // not advance.
    void Require(int kind) const;
    // As Require, then Next(false). "EOF" satisfies an expected "EOL"
    // without advancing (a script may end without a final line feed).
    void Expect(int kind);
    static const char* TokenName(int kind);

    // Sets both context texts to "<<unknown>>".
    void ResetContext();

    int Kind() const { return token.kind; }
    bool Is(int kind) const { return token.kind == kind; }
    const dsSTRING& Text() const { return token.text; }
    int IntValue() const { return token.intValue; }
    float FloatValue() const { return token.floatValue; }
    int Line() const { return line; }
    // The line on which the current token starts (Line has passed the line
    // end of an "EOL" token already).
    int TokenLine() const { return tokenLine; }
    const dsSTRING& LineContext() const { return lineContext; }
    const dsSTRING& FunctionContext() const { return functionContext; }

protected:
    // Steps over the current character; raises at the end of the text.
    void Advance();
    // The character after the current one (NUL past the end).
    char Peek() const;
    [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    void ReadWord();
    // Digits, an optional point and digits; `startsWithPoint` when the point
    // was already consumed.
    void ReadNumber(bool startsWithPoint);
    void ReadString();
    // After a "/" was stepped over: skips a block comment (to the first
    // "*/"; "no finishing */" when the text ends first) or a line comment
    // (to the line end, which stays current) and returns true; returns
    // false when no comment starts here.
    bool SkipComment();

    sslTOKEN token;
    int limit;
    const char* start;
    const char* cursor;
    int line = 1;
    int tokenLine = 1;
    signed char current;
    dsSTRING lineContext;
    dsSTRING functionContext;
    // The last number was a "FLOAT" directly followed by a point: that
    // point is the "." token, not the start of another number.
    bool numberEndsAtPoint = false;
};
