/*
 * Compiles a condition text into a postfix program and, when it names few flags, a truth table.
 * fsmParseCondition feeds FLAG_SINK, which appends to the program in place; a failed parse has
 * that partial program replaced by one that is false. BuildTable comes last because it gets each
 * bit by running the finished program.
 */
#include "engine/fsm/fsm_flag_expression.h"

#include "engine/fsm/fsm_cond_parser.h"
#include "engine/fsm/fsm_names.h"
#include "engine/os/os_log_output.h"

namespace {

using EXPR = fsmFLAG_EXPRESSION;

// Builds the flag program from the parser's postfix form, folding each
// operation into a flag push right before it: "!" inverts the pushed flag,
// "&" and "|" combine the top with it.
class FLAG_SINK : public fsmCOND_SINK {
public:
    explicit FLAG_SINK(dsVECTOR<EXPR::OP>& program) : m_program(program) {}

    void Word(dsSTRID word) override
    {
        // A flag the flag sets cannot hold is never set.
        const uint16_t index = fsmNAME_ID(word).index;
        // Keeping larger indices out of the program also keeps the evaluation inside the words of
        // the flag set.
        if (index < STRID_FLAGS::CAPACITY)
            m_program.Push(EXPR::OP{EXPR::OP_PUSH, 0, index});
        else
            m_program.Push(EXPR::OP{EXPR::OP_FALSE, 0, 0});
    }

    void Operator(uint8_t op) override
    {
        EXPR::OP* last = m_program.IsEmpty() ? nullptr : &m_program.Last();
        // "a & !b | c" arrives as a, b, !, &, c, | and becomes three operations: push a, and-flag
        // b inverted, or-flag c. In "a & (b | c)" the last operation before "&" is an or-flag, so
        // a separate OP_AND is appended.
        const bool afterPush = last && last->op == EXPR::OP_PUSH;
        if (op == OP_NOT) {
            if (afterPush)
                last->negate ^= 1u;
            else
                m_program.Push(EXPR::OP{EXPR::OP_NOT, 0, 0});
            return;
        }
        const bool isAnd = op == OP_AND;
        if (afterPush)
            last->op = isAnd ? EXPR::OP_AND_FLAG : EXPR::OP_OR_FLAG;
        else
            m_program.Push(EXPR::OP{isAnd ? EXPR::OP_AND : EXPR::OP_OR, 0, 0});
    }

private:
    dsVECTOR<EXPR::OP>& m_program;
};

}   // namespace

bool fsmFLAG_EXPRESSION::Compile(const char* text, dsSTRING* error)
{
    dsSTRING message;
    m_program.Clear();
    FLAG_SINK sink(m_program);
    const bool ok = fsmParseCondition(text, sink, message);
    m_failed = !ok;
    if (m_failed) {
        // An empty program would be true, so a failure needs an explicit OP_FALSE.
        m_program.Clear();
        m_program.Push(OP{OP_FALSE, 0, 0});
    }
    BuildTable();
    if (error)
        *error = message;
    return ok;
}

void fsmFLAG_EXPRESSION::BuildTable()
{
    m_tableNames = 0;
    m_table = 0;
    for (const OP& op : m_program) {
        if (op.op != OP_PUSH && op.op != OP_AND_FLAG && op.op != OP_OR_FLAG)
            continue;
        int at = 0;
        while (at < m_tableNames && m_names[at] != op.nameIndex)
            ++at;
        if (at < m_tableNames)
            continue;
        // A seventh different name gives up the table, and Evaluate then runs the program.
        if (m_tableNames == TABLE_NAMES) {
            m_tableNames = -1;
            return;
        }
        m_names[m_tableNames++] = op.nameIndex;
    }
    // For "a & !b" the names take bits 0 and 1; only assignment 1 (a set, b not) is true, so
    // m_table is 2. An empty program has just assignment 0 and gives 1.
    for (uint32_t assignment = 0; assignment < (1u << m_tableNames); ++assignment) {
        STRID_FLAGS flags;
        for (int i = 0; i < m_tableNames; ++i)
            if (assignment >> i & 1u)
                flags.Set(m_names[i]);
        if (RunProgram(flags))
            m_table |= uint64_t(1) << assignment;
    }
}

bool fsmFLAG_EXPRESSION::CompileOrLog(const char* text, const char* context)
{
    dsSTRING error;
    if (Compile(text, &error))
        return true;
    osLogOutput("%s: condition '%s' does not compile (%s); it is false", context ? context : "", text ? text : "",
                error.CStr());
    return false;
}
