/*
 * One pass over the text with one byte of look-ahead cuts out identifiers and operators, and
 * PushToken appends each as soon as its last character is read.
 */
#include "engine/ds/tok_tokenize.h"

#include <cstring>
#include <string>

namespace {

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

void PushToken(dsVECTOR<tokTOKEN>& tokens, int32_t kind, int32_t line, const char* text)
{
    tokTOKEN& token = tokens.PushDefault();
    token.kind = kind;
    token.line = line;
    token.text = dsSTRID(text);
}

}   // namespace

// strchr also finds the string's terminating zero, so without the c != 0 test a zero character
// would count as an operator.
bool IsOperatorChar(char c) { return c != 0 && std::strchr("!%&()*+,-./<=>[]^|~", c) != nullptr; }

void tokTokenize(const char* text, dsVECTOR<tokTOKEN>& tokens)
{
    if (!text)
        return;
    int32_t line = 1;
    int32_t identLine = 1;
    bool inIdent = false;
    std::string ident;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const unsigned char n = static_cast<unsigned char>(p[1]);   // 0 at the end
        if (inIdent) {
            ident += static_cast<char>(c);
            // The look-ahead closes an identifier on its own last character, so a text that ends
            // in one needs no flush after the loop. In "ab+1" the b sees '+' and pushes "ab", then
            // '+' is pushed and the 1 is skipped.
            if (!IsIdentChar(n)) {
                PushToken(tokens, tokKIND_IDENT, identLine, ident.c_str());
                inIdent = false;
            }
            continue;
        }
        if (c <= ' ') {
            if (c == '\n')
                ++line;
        } else if (IsOperatorChar(static_cast<char>(c))) {
            const char op[2] = {static_cast<char>(c), 0};
            PushToken(tokens, tokKIND_OPERATOR, line, op);
        } else if (IsIdentStart(c)) {
            ident.assign(1, static_cast<char>(c));
            identLine = line;
            if (IsIdentChar(n))
                inIdent = true;
            else
                PushToken(tokens, tokKIND_IDENT, line, ident.c_str());
        }
        // Digits, quotes, braces, ';' and every other character: skipped.
    }
}
