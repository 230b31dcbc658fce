// Identifier and operator tokenizer for the engine's small expression
// parsers.
//
// tokTokenize cuts a text into identifiers (a letter or '_' followed by
// letters, digits and '_') and one-character operators. It knows no numbers,
// strings or comments: every other character is skipped. Each token carries
// the line it starts on (from 1) and its text as an interned id.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

constexpr int32_t tokKIND_IDENT = 0;
constexpr int32_t tokKIND_OPERATOR = 4;

struct tokTOKEN {
    int32_t kind;   // tokKIND_IDENT or tokKIND_OPERATOR
    int32_t line;   // line of the token's first character, from 1
    dsSTRID text;
};

// True for the 19 operator characters ! % & ( ) * + , - . / < = > [ ] ^ | ~.
bool IsOperatorChar(char c);

// Appends the tokens of text (null: none) to tokens, in text order; what is
// already in tokens stays.
void tokTokenize(const char* text, dsVECTOR<tokTOKEN>& tokens);
