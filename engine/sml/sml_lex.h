// The rule-language lexer: the script lexer with rule-text tokens.
//
// smlLEX reads a rule text (sml_compile.h) with the machinery of sslLEX and
// replaces its two virtual operations. Line feeds are always white space
// (there is no "EOL" token, though lines are still counted); the only
// operators are "(", ")" and ","; a point must start a number (".5"); a
// slash must start a comment; the keywords are exactly "if", "else", "end",
// "and", "or" and "not", and every other word, "true" and "false" included,
// is an identifier. Errors raise sslERROR with code 3, like the script
// lexer's.
#pragma once

#include "engine/ssl/ssl_lex.h"

class smlLEX : public sslLEX {
public:
    // A lexer over a NUL-terminated text, before its first token.
    explicit smlLEX(const char* text) : sslLEX(text, sslLEX_NO_LIMIT) {}

    // Reads the next token; `skipEol` is ignored (line feeds are skipped).
    void Next(bool skipEol) override;
    // Makes the six rule keywords their tokens; other words stay identifiers.
    void ClassifyWord() override;
};
