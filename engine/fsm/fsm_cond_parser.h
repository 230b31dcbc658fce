// The grammar of the state machines' flag expressions (fsmFLAG_EXPRESSION,
// over flag numbers) and of the AI's conditions (aiCONDITION, engine/ai).
//
//   expression = term { "|" term }
//   term       = factor { "&" factor }
//   factor     = "!" factor | "(" expression ")" | word
//
// The flag expressions chain to the left ("a | b | c" is a b OR c OR) and
// take a text without words as true; the AI's conditions chain to the
// right (a b c OR OR: fsmCOND_RIGHT) and refuse an empty text, as any
// expression missing its first word is refused.
//
// The text is split by the shared tokenizer (tok_tokenize.h): words are
// letters, digits and "_" starting with a letter or "_"; the characters
// ! % & ( ) * + , - . / < = > [ ] ^ | ~ are symbols; everything else is
// skipped. The parser hands the postfix form to a sink as it goes: each
// word, then the operators in the order they apply.
//
// Both forms evaluate with their values as bits of one 64-bit word, so the
// parser refuses a text that keeps more than MAX_PENDING operands pending
// at once, or whose brackets and "!" nest more than MAX_NESTING deep.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class fsmCOND_SINK {
public:
    enum : uint8_t { OP_NOT = 1, OP_AND = 2, OP_OR = 3 };

    virtual ~fsmCOND_SINK() = default;
    // A word of the text (an operand).
    virtual void Word(dsSTRID word) = 0;
    // OP_NOT applies to the last value, OP_AND and OP_OR to the last two.
    virtual void Operator(uint8_t op) = 0;
};

inline constexpr int fsmCOND_MAX_PENDING = 63;
inline constexpr int fsmCOND_MAX_NESTING = 256;

// How chains of one operator nest.
enum fsmCOND_CHAIN : uint8_t {
    fsmCOND_LEFT,    // the flag expressions'; a text without words is true
    fsmCOND_RIGHT,   // the AI conditions'; an empty text is refused
};

// Parses the text into the sink. True when it compiles (with fsmCOND_LEFT
// also for a text without words or symbols: the sink then hears nothing).
// False with the reason in `error` otherwise (the sink may have heard a
// part: the caller drops what it built).
bool fsmParseCondition(const char* text, fsmCOND_SINK& sink, dsSTRING& error, fsmCOND_CHAIN chain = fsmCOND_LEFT);
