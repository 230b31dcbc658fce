// Flag expressions: conditions over state-flag names.
//
// A text such as "a & !b | c" is compiled once, when a description is read,
// into a short postfix program of flag tests, and evaluated every frame
// against a flag set (STRID_FLAGS). Names are flag names of the state-machine
// name list (a new name is registered); the operators are "!" (not), "&"
// (and) and "|" (or), with brackets. "!" binds tightest, then "&", then "|";
// both binary operators associate to the right:
//
//   expression = term [ "|" expression ]
//   term       = factor [ "&" term ]
//   factor     = "!" factor | "(" expression ")" | word
//
// Words are letters, digits and "_" starting with a letter or "_"; the
// characters ! % & ( ) * + , - . / < = > [ ] ^ | ~ are symbols; everything
// else (spaces, digits outside a word, quotes, ":" ...) is skipped.
//
// A text without words or symbols compiles to the empty program, which is
// true. A text that does not compile leaves the empty program as well, so a
// description whose condition is faulty behaves as if it had none.
//
// Evaluation keeps its values as bits of one 64-bit word, so a program may
// keep at most 63 operands pending at once ("a|b|c|..." keeps every operand
// pending until the first "or"); a text that would keep more fails to
// compile, as does one whose brackets and "!" nest more than 256 deep.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fsmFLAG_EXPRESSION {
public:
    enum : uint8_t {
        OP_PUSH = 0,   // push the flag of nameIndex
        OP_NOT = 1,    // invert the top
        OP_AND = 2,    // pop two, push their and
        OP_OR = 3,     // pop two, push their or
    };
    struct OP {
        uint8_t op;
        uint16_t nameIndex;   // OP_PUSH only: the flag's number in the name list
    };

    static constexpr int MAX_PENDING = 63;
    static constexpr int MAX_NESTING = 256;

    // Replaces the program by the text's. On failure the program is empty,
    // the answer false and *error (when given) says why; on success *error
    // is empty.
    bool Compile(const char* text, dsSTRING* error = nullptr);

    // The program's value for the flags; the empty program is true.
    bool Evaluate(const STRID_FLAGS& flags) const
    {
        // Bit 0 is the top; the sentinel 1 below the first value keeps the
        // word non-zero however many values were popped.
        uint64_t stack = 1;
        const OP* op = m_program.Data();
        const OP* end = op + m_program.Count();
        for (; op != end; ++op) {
            switch (op->op) {
            case OP_PUSH: stack = stack << 1 | static_cast<uint64_t>(flags.Test(op->nameIndex)); break;
            case OP_NOT: stack ^= 1u; break;
            case OP_AND: stack = stack >> 1 & (stack | ~uint64_t(1)); break;
            default:   // OP_OR
                stack = stack >> 1 | (stack & 1u);
                break;
            }
        }
        return (stack & 1u) != 0;
    }

    bool IsEmpty() const { return m_program.IsEmpty(); }
    const dsVECTOR<OP>& GetProgram() const { return m_program; }

private:
    dsVECTOR<OP> m_program;
};
