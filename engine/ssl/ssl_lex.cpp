/*
 * Scans script text on demand, one character at a time, into a single current token. Next looks at
 * the current character, drops white space and comments, and either builds an operator token
 * itself or hands over to ReadWord, ReadNumber or ReadString, which leave their result in the same
 * shared token. The cursor moves only through Advance, which keeps the current character and the
 * line count in step with it. A current character of 0 means the end of the text to all the
 * readers. Text that cannot be read leaves through Fail as a thrown sslERROR, so there is no
 * status to test.
 */
#include "engine/ssl/ssl_lex.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Indexed by token kind, so the order must be that of sslTOKEN_KIND. A shifted entry would change
// the keywords as well as the error texts, since kWords takes its spellings from here.
constexpr const char* kTokenNames[TK_COUNT] = {
    "START",
    "EOF",
    "EOL",
    "end",
    "func",
    "event",
    "global",
    "override",
    "parent",
    "self",
    "SELF",
    "if",
    "else",
    "foreach",
    "and",
    "or",
    "not",
    "break",
    "continue",
    "return",
    "var",
    "for",
    "to",
    "downto",
    "while",
    "do",
    "repeat",
    "null",
    "enum",
    "delay",
    "IDENTIFIER",
    "OBJECT_IDENTIFIER",
    "CLASS_IDENTIFIER",
    "STRING",
    "INT",
    "FLOAT",
    "BOOLEAN",
    "(",
    ")",
    ",",
    ".",
    ":",
    ":=",
    "*",
    "/",
    "-",
    "+",
    "==",
    "=",
    "<>",
    ">",
    "<",
    ">=",
    "<=",
};

// The words that are not identifiers, the keywords and the two boolean
// constants, sorted for a binary search: most words of a script are
// identifiers, and each is told from them in a few comparisons.
struct WORD_KIND {
    std::string_view text;
    int kind = TK_IDENTIFIER;
};
constexpr auto kWords = [] {
    // The 27 kinds from TK_END to TK_DELAY and the two boolean words make 29 entries. A keyword
    // kind placed outside that range would not be recognised.
    std::array<WORD_KIND, TK_DELAY - TK_END + 3> words{};
    size_t n = 0;
    for (int kind = TK_END; kind <= TK_DELAY; ++kind)
        words[n++] = {kTokenNames[kind], kind};
    words[n++] = {"true", TK_BOOLEAN};
    words[n++] = {"false", TK_BOOLEAN};
    // Plain byte order: capitals sort before small letters, and "SELF" and "self" stay two words.
    // ClassifyWord has to search with the same order.
    std::sort(words.begin(), words.end(), [](const WORD_KIND& a, const WORD_KIND& b) { return a.text < b.text; });
    return words;
}();

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Bytes above 127 come in as negative numbers from the signed current character, so they are not
// letters, and Next rejects a token that starts with one.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The one "<<unknown>>" text, shared by the context texts of every lexer.
const dsSTRING& UnknownText()
{
    static const dsSTRING text("<<unknown>>");
    return text;
}

}   // namespace

sslLEX::sslLEX(const char* text, int length) : limit(length), start(text ? text : ""), cursor(start), current(0)
{
    // Null text counts as empty whatever the length: with the limit at 0, Next gives "EOF" and
    // Advance raises.
    if (length != 0 && text) {
        current = static_cast<signed char>(*cursor);
        token.kind = TK_START;
    } else {
        limit = 0;
        token.kind = TK_EOF;
    }
}

const char* sslLEX::TokenName(int kind) { return kind >= 0 && kind < TK_COUNT ? kTokenNames[kind] : "???"; }

// The line reported is where the cursor stands, which for an unclosed block comment is the end of
// the text and not the line where it opened. A message longer than the buffer is cut by vsnprintf.
void sslLEX::Fail(const char* format, ...) const
{
    sslERROR error(sslST_SYNTAX, line, "%s", "");
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.message, sizeof(error.message), format, args);
    va_end(args);
    throw error;
}

void sslLEX::ResetContext()
{
    functionContext = UnknownText();
    lineContext = UnknownText();
}

void sslLEX::Advance()
{
    // The limit is tested first: a text without a terminating NUL ends there.
    if (cursor - start >= limit || *cursor == 0)
        Fail("trying to read beneath end of script");
    const char passed = *cursor++;
    // At the limit the character becomes 0, just as at a NUL, so the readers need one test for
    // both ends. The limit is compared first, so no byte beyond it is read.
    current = cursor - start >= limit ? 0 : static_cast<signed char>(*cursor);
    // A line ends at LF, at CR LF (counted at its LF) and at a CR alone.
    if (passed == '\n' || (passed == '\r' && current != '\n')) {
        ++line;
        lineContext = UnknownText();
    }
}

char sslLEX::Peek() const
{
    // Both ends are ruled out before the next byte is read: with a limit of 3 and the cursor at
    // offset 2 the answer is 0.
    if (current == 0 || cursor - start + 1 >= limit)
        return 0;
    return cursor[1];
}

void sslLEX::Require(int kind) const
{
    if (token.kind != kind)
        Fail("invalid token '%s', expected '%s'", TokenName(token.kind), TokenName(kind));
}

void sslLEX::Expect(int kind)
{
    if (token.kind == kind) {
        Next(false);
        return;
    }
    // The token stays "EOF", so several line ends expected in a row are all satisfied at the end
    // of the text.
    if (kind == TK_EOL && token.kind == TK_EOF)
        return;
    // The kinds are known to differ here, so this raises and Expect does not return.
    Require(kind);
}

void sslLEX::Next(bool skipEol)
{
    // The flag is taken and cleared at once, so it affects only the token right after the number.
    // "1.5.2" gives FLOAT 1.5, ".", INT 2; without the flag the rest would be read as the float
    // ".2".
    const bool afterNumber = numberEndsAtPoint;
    numberEndsAtPoint = false;
    for (;;) {
        const int c = current;
        // Set again on each pass, so it names the line of the token itself and not of the white
        // space or comments skipped before it.
        tokenLine = line;
        switch (c) {
        // Nothing is stepped over, so a further Next gives "EOF" again.
        case 0:
            token.kind = TK_EOF;
            token.text.Clear();
            return;
        case '\t':
        case ' ': Advance(); continue;
        case '\r':
            // The CR of a CR LF is white space; a CR alone ends the line.
            if (Peek() == '\n') {
                Advance();
                continue;
            }
            [[fallthrough]];
        case '\n':
            if (skipEol) {
                Advance();
                continue;
            }
            token.kind = TK_EOL;
            token.text.Clear();
            Advance();
            return;
        case '!':
            Advance();
            if (current == '=') {
                token.kind = TK_NE;
                token.text.Clear();
                Advance();
            } else {
                token.kind = TK_NOT;
                token.text = "!";
            }
            return;
        case '"':
            Advance();
            ReadString();
            return;
        case '$':
        case '@':
            Advance();
            ReadWord();
            // Must follow ReadWord, which sets the kind to TK_IDENTIFIER. ClassifyWord is not
            // called, so "$end" is an object named "end" and not the keyword.
            token.kind = c == '$' ? TK_OBJECT_IDENTIFIER : TK_CLASS_IDENTIFIER;
            return;
        case '(':
        case ')':
        case ',':
            token.kind = c == '(' ? TK_LPAREN : c == ')' ? TK_RPAREN : TK_COMMA;
            token.text.Clear();
            Advance();
            return;
        case '*':
        case '+':
        // A sign is not part of a number: "-5" gives TK_MINUS and then INT 5.
        case '-': {
            token.kind = c == '*' ? TK_STAR : c == '+' ? TK_PLUS : TK_MINUS;
            const char text[2] = {static_cast<char>(c), 0};
            token.text = text;
            Advance();
            return;
        }
        case '.':
            Advance();
            if (IsDigit(current) && !afterNumber) {
                ReadNumber(true);
            } else {
                token.kind = TK_DOT;
                token.text.Clear();
            }
            return;
        case '/':
            Advance();
            // A line comment stops before its line end, so that still becomes an "EOL" token on
            // the next pass unless skipEol is set.
            if (SkipComment())
                continue;
            token.kind = TK_SLASH;
            token.text = "/";
            return;
        case ':':
            Advance();
            token.text.Clear();
            if (current == '=') {
                token.kind = TK_ASSIGN;
                Advance();
            } else {
                token.kind = TK_COLON;
            }
            return;
        case '<':
            Advance();
            token.text.Clear();
            if (current == '=') {
                token.kind = TK_LE;
                Advance();
            } else if (current == '>') {
                token.kind = TK_NE;
                Advance();
            } else {
                token.kind = TK_LT;
            }
            return;
        case '=':
            Advance();
            token.text.Clear();
            if (current == '=') {
                token.kind = TK_EQEQ;
                Advance();
            } else {
                token.kind = TK_EQ;
            }
            return;
        case '>':
            Advance();
            token.text.Clear();
            if (current == '=') {
                token.kind = TK_GE;
                Advance();
            } else {
                token.kind = TK_GT;
            }
            return;
        default: break;
        }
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

void sslLEX::ReadWord()
{
    token.kind = TK_IDENTIFIER;
    // The word is the text passed over, copied in one piece.
    const char* first = cursor;
    // After the first character digits and "|" belong to the word too, so "a|b" is one identifier.
    do {
        Advance();
    } while (IsLetter(current) || IsDigit(current) || current == '|');
    token.text = dsSTRING(first, static_cast<int>(cursor - first));
}

void sslLEX::ClassifyWord()
{
    const std::string_view word(token.text.CStr(), static_cast<size_t>(token.text.Length()));
    const auto* found =
        std::lower_bound(kWords.begin(), kWords.end(), word,
                         [](const WORD_KIND& entry, std::string_view text) { return entry.text < text; });
    // The search gives the first entry not below the word, which need not match: "en" lands on
    // "end" and stays an identifier.
    if (found == kWords.end() || found->text != word)
        return;
    // The text keeps the word as written. The number fields are written only for booleans and
    // numeric literals, so after a keyword they still hold older values.
    token.kind = found->kind;
    if (found->kind == TK_BOOLEAN) {
        const bool value = word == "true";
        token.intValue = value ? 1 : 0;
        token.floatValue = value ? 1.0f : 0.0f;
    }
}

void sslLEX::ReadNumber(bool startsWithPoint)
{
    dsSTRING digits;
    token.kind = startsWithPoint ? TK_FLOAT : TK_INT;
    if (startsWithPoint)
        digits += '.';
    while (IsDigit(current)) {
        digits += static_cast<char>(current);
        Advance();
    }
    // The point alone makes a float: "12." has the text "12.", intValue 12 and floatValue 12.0.
    // There is no exponent form, so "1e5" is INT 1 followed by the identifier "e5".
    if (!startsWithPoint && current == '.') {
        token.kind = TK_FLOAT;
        digits += '.';
        Advance();
        while (IsDigit(current)) {
            digits += static_cast<char>(current);
            Advance();
        }
    }
    token.text = digits;
    // A second point ends the number and is a "." of its own.
    numberEndsAtPoint = token.kind == TK_FLOAT && current == '.';
    // The leading digits, wrapping like a 32-bit int rather than overflowing.
    uint32_t value = 0;
    // Stops at the point, so "3.75" gives 3 and ".5" gives 0. The unsigned arithmetic wraps:
    // 4294967297 becomes 1.
    for (const char* p = digits.CStr(); IsDigit(*p); ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    token.intValue = static_cast<int>(value);
    token.floatValue = std::strtof(digits.CStr(), nullptr);
}

void sslLEX::ReadString()
{
    token.kind = TK_STRING;
    dsSTRING text;
    while (current != '"') {
        // A bare line end is an error here; only a backslash before it lets the string go on.
        if (current == 0 || current == '\n' || current == '\r')
            Fail("unfinished string (mission '\"'?) %s", text.CStr());
        if (current != '\\') {
            text += static_cast<char>(current);
            Advance();
            continue;
        }
        Advance();
        switch (current) {
        case 'n':
        case '\n':
            text += '\n';
            Advance();
            break;
        case '\r':
            // A backslash before a CR LF or a lone CR continues the string
            // on the next line, as before an LF.
            text += '\n';
            Advance();
            if (current == '\n')
                Advance();
            break;
        case 'r':
            text += '\r';
            Advance();
            break;
        case 't':
            text += '\t';
            Advance();
            break;
        case '"':
        case '%':
        case '\'':
        case '\\':
            text += static_cast<char>(current);
            Advance();
            break;
        default:
            if (IsDigit(current)) {
                int code = 0;
                // Up to three decimal digits form one byte: "\065" is "A" and "\0651" is "A1".
                // Larger codes keep their low eight bits, so 300 becomes 44, a comma.
                for (int i = 0; i < 3 && IsDigit(current); ++i) {
                    code = code * 10 + (current - '0');
                    Advance();
                }
                text += static_cast<char>(code & 0xff);
            } else {
                // An unknown escape keeps its character, read normally next.
                text += '_';
            }
            break;
        }
    }
    Advance();
    token.text = text;
}

bool sslLEX::SkipComment()
{
    if (current == '*') {
        for (;;) {
            if (current == 0)
                Fail("no finishing */");
            if (current == '*' && Peek() == '/')
                break;
            // Going through Advance keeps the line count right across a comment of several lines,
            // whose line ends produce no "EOL" tokens.
            Advance();
        }
        Advance();
        Advance();
        return true;
    }
    if (current == '/') {
        // The end of the text may close a line comment, whereas an open block comment raises
        // there.
        while (current != 0 && current != '\n' && current != '\r')
            Advance();
        return true;
    }
    return false;
}
