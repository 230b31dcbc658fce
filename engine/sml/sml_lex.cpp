/*
 * Reads a rule text one token at a time: Next loops over white space and comments, then sets the
 * token's kind and returns. The inherited readers take strings, numbers and words, and a finished
 * word goes through ClassifyWord, which tells keywords from identifiers.
 */
#include "engine/sml/sml_lex.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

struct KEYWORD {
    const char* text;
    int kind;
};

const KEYWORD kKeywords[] = {
    {"if", TK_IF}, {"else", TK_ELSE}, {"end", TK_END}, {"and", TK_AND}, {"or", TK_OR}, {"not", TK_NOT},
};

}   // namespace

void smlLEX::Next(bool /*skipEol*/)
{
    for (;;) {
        const int c = current;
        switch (c) {
        case 0:
            token.kind = TK_EOF;
            token.text.Clear();
            return;
        case '\t':
        case '\n':
        case '\r':
        case ' ': Advance(); continue;
        case '"':
            Advance();
            ReadString();
            return;
        case '(':
        case ')':
        case ',':
            token.kind = c == '(' ? TK_LPAREN : c == ')' ? TK_RPAREN : TK_COMMA;
            token.text.Clear();
            Advance();
            return;
        case '.':
            Advance();
            // The point is already consumed, so ReadNumber(true) is told that the digits after it
            // are a fraction, as in ".5".
            if (!IsDigit(current))
                Fail("unexpected char '.'");
            ReadNumber(true);
            return;
        case '/':
            Advance();
            if (SkipComment())
                continue;
            Fail("'/' operator is not supported yet");
        default: break;
        }
        // The break above leaves just the switch. Nothing has been consumed on this path, so c is
        // still the first character of the number or word.
        if (IsDigit(c)) {
            ReadNumber(false);
            return;
        }
        if (IsLetter(c)) {
            ReadWord();
            ClassifyWord();
            return;
        }
        Fail("unknown char '%c'", static_cast<char>(c));
    }
}

void smlLEX::ClassifyWord()
{
    for (const KEYWORD& keyword : kKeywords) {
        // The comparison is on the exact text, so "If" or "END" becomes an identifier.
        if (token.text == keyword.text) {
            token.kind = keyword.kind;
            return;
        }
    }
    token.kind = TK_IDENTIFIER;
}
