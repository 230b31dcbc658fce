// Flag expressions: conditions over state-flag names.
//
// A text such as "a & !b | c" is compiled once, when a description is read
// (grammar and limits: fsm_cond_parser.h), into a short postfix program of
// flag tests, and evaluated every frame
// against a flag set (STRID_FLAGS). Names are flag names of the state-machine
// name list (a new name is registered); the operators are "!" (not), "&"
// (and) and "|" (or), with brackets. "!" binds tightest, then "&", then "|":
//
//   expression = term { "|" term }
//   term       = factor { "&" factor }
//   factor     = "!" factor | "(" expression ")" | word
//
// Words are letters, digits and "_" starting with a letter or "_"; the
// characters ! % & ( ) * + , - . / < = > [ ] ^ | ~ are symbols; everything
// else (spaces, digits outside a word, quotes, ":" ...) is skipped.
//
// A text without words or symbols compiles to the empty program, which is
// true (no condition). A text that does not compile gives the failed
// program, which is false: a faulty condition never passes.
//
// Both binary operators are associative, so a chain of one operator is
// compiled from the left, and each step combines the value so far with the
// next operand: a chain of any length keeps at most two operands pending.
// A flag test that an operator or "!" follows at once is folded into one
// operation. Evaluation keeps its values as bits of one 64-bit word, so a
// program may keep at most 63 operands pending at once (only brackets
// nested on the right, "a|(b|(c|...))", come near); a text that would keep
// more fails to compile, as does one whose brackets and "!" nest more than
// 256 deep.
//
// A program over at most TABLE_NAMES different names (most conditions) is
// also kept as its truth table, one bit per assignment of those names,
// filled by running the program once per assignment when it compiles:
// evaluating it then reads the names' flags into an index and tests one
// bit, without a branch on the flags.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_cond_parser.h"

class fsmFLAG_EXPRESSION {
public:
    enum : uint8_t {
        OP_PUSH = 0,       // push the flag of nameIndex
        OP_AND_FLAG = 1,   // the top becomes top and the flag of nameIndex
        OP_OR_FLAG = 2,    // the top becomes top or the flag of nameIndex
        OP_NOT = 3,        // invert the top
        OP_AND = 4,        // pop two, push their and
        OP_OR = 5,         // pop two, push their or
        OP_FALSE = 6,      // push false (a name beyond the flag set's capacity)
    };
    struct OP {
        uint8_t op;
        uint8_t negate;       // 1: the flag of nameIndex is taken inverted
        uint16_t nameIndex;   // the flag's number in the name list; 0 for ops without a flag
    };

    static constexpr int MAX_PENDING = fsmCOND_MAX_PENDING;
    static constexpr int MAX_NESTING = fsmCOND_MAX_NESTING;
    // The most names a truth table covers (2^6 = 64 bits, one word).
    static constexpr int TABLE_NAMES = 6;

    // Replaces the program by the text's. On failure the program is the
    // failed one (false), the answer false and *error (when given) says
    // why; on success *error is empty.
    bool Compile(const char* text, dsSTRING* error = nullptr);
    // Compile, and on failure a log line with the context, the text and the
    // reason ("%s: condition '%s' does not compile (%s); it is false").
    bool CompileOrLog(const char* text, const char* context);

    // The program's value for the flags; the empty program is true, the
    // failed one false.
    bool Evaluate(const STRID_FLAGS& flags) const
    {
        if (m_tableNames < 0)
            return RunProgram(flags);
        uint32_t index = 0;
        for (int i = 0; i < m_tableNames; ++i)
            index |= ((flags.words[m_names[i] >> 5] >> (m_names[i] & 31)) & 1u) << i;
        return (m_table >> index & 1u) != 0;
    }

    // The program run operation by operation (what Evaluate answers).
    bool RunProgram(const STRID_FLAGS& flags) const
    {
        // Bit 0 is the top; the sentinel 1 below the first value keeps the
        // word non-zero however many values were popped. Every operation
        // reads its flag (operations without one read flag 0, harmlessly):
        // one load beats a branch on the kind.
        uint64_t stack = 1;
        const OP* op = m_program.Data();
        const OP* end = op + m_program.Count();
        for (; op != end; ++op) {
            const uint64_t flag = ((flags.words[op->nameIndex >> 5] >> (op->nameIndex & 31)) & 1u) ^ op->negate;
            switch (op->op) {
            case OP_PUSH: stack = stack << 1 | flag; break;
            case OP_AND_FLAG: stack &= flag | ~uint64_t(1); break;
            case OP_OR_FLAG: stack |= flag; break;
            case OP_NOT: stack ^= 1u; break;
            case OP_AND: stack = stack >> 1 & (stack | ~uint64_t(1)); break;
            case OP_OR: stack = stack >> 1 | (stack & 1u); break;
            default:   // OP_FALSE
                stack <<= 1;
                break;
            }
        }
        return (stack & 1u) != 0;
    }

    bool IsEmpty() const { return m_program.IsEmpty(); }
    // Whether the last Compile failed.
    bool HasFailed() const { return m_failed; }
    const dsVECTOR<OP>& GetProgram() const { return m_program; }
    // Whether Evaluate reads the truth table (the program names at most
    // TABLE_NAMES different flags).
    bool HasTable() const { return m_tableNames >= 0; }

private:
    // Fills the truth table when the program names few enough flags.
    void BuildTable();

    dsVECTOR<OP> m_program;
    bool m_failed = false;
    // The table's names (flag numbers, all below the flag sets' capacity)
    // in index bit order; -1: no table.
    int m_tableNames = 0;
    uint16_t m_names[TABLE_NAMES] = {};
    // Bit i: the value for the assignment whose name j is set when bit j of i is.
    uint64_t m_table = 1;
};
