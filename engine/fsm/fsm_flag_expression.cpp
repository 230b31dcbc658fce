#include "engine/fsm/fsm_flag_expression.h"

#include "engine/ds/tok_tokenize.h"
#include "engine/fsm/fsm_names.h"
#include "engine/os/os_log_output.h"

namespace {

using EXPR = fsmFLAG_EXPRESSION;

// Recursive descent over the tokens, emitting postfix code as it goes. Only
// brackets and "!" recurse (bounded by MAX_NESTING); chains of one operator
// are loops.
class PARSER {
public:
    PARSER(const dsVECTOR<tokTOKEN>& tokens, dsVECTOR<EXPR::OP>& program, dsSTRING& error)
        : m_tokens(tokens), m_program(program), m_error(error)
    {
    }

    // expression = term { "|" term }
    bool Expression()
    {
        if (!Term())
            return false;
        while (IsSymbol('|')) {
            ++m_at;
            if (!Term() || !Emit(EXPR::OP_OR, 0))
                return false;
        }
        return true;
    }

    bool AtEnd() const { return m_at >= m_tokens.Count(); }
    const tokTOKEN& Current() const { return m_tokens[m_at]; }

private:
    // term = factor { "&" factor }
    bool Term()
    {
        if (!Factor())
            return false;
        while (IsSymbol('&')) {
            ++m_at;
            if (!Factor() || !Emit(EXPR::OP_AND, 0))
                return false;
        }
        return true;
    }

    // factor = "!" factor | "(" expression ")" | word
    bool Factor()
    {
        if (AtEnd()) {
            m_error = "Unexpected end of string, token expected";
            return false;
        }
        const tokTOKEN& token = Current();
        if (token.kind == tokKIND_IDENT) {
            ++m_at;
            // A flag the flag sets cannot hold is never set.
            const uint16_t index = fsmNAME_ID(token.text).index;
            return index < STRID_FLAGS::CAPACITY ? Emit(EXPR::OP_PUSH, index) : Emit(EXPR::OP_FALSE, 0);
        }
        char symbol = token.text.GetStr()[0];
        if (symbol != '!' && symbol != '(') {
            m_error.Format("'%s': unexpected symbol", token.text.GetStr());
            return false;
        }
        if (++m_nesting > EXPR::MAX_NESTING) {
            m_error.Format("Brackets and '!' nest more than %d deep", EXPR::MAX_NESTING);
            return false;
        }
        ++m_at;
        bool ok;
        if (symbol == '!')
            ok = Factor() && Emit(EXPR::OP_NOT, 0);
        else
            ok = Expression() && CloseBracket();
        --m_nesting;
        return ok;
    }

    bool CloseBracket()
    {
        if (AtEnd()) {
            m_error = "Unexpected end of string, closing bracket ')' expected";
            return false;
        }
        if (!IsSymbol(')')) {
            m_error.Format("'%s': unexpected symbol, closing bracket ')' expected", Current().text.GetStr());
            return false;
        }
        ++m_at;
        return true;
    }

    bool IsSymbol(char symbol) const
    {
        if (AtEnd() || Current().kind != tokKIND_OPERATOR)
            return false;
        const char* text = Current().text.GetStr();
        return text[0] == symbol && text[1] == 0;
    }

    // Appends the operation, folding it into a flag push right before it:
    // "!" inverts the pushed flag, "&" and "|" combine the top with it.
    bool Emit(uint8_t op, uint16_t nameIndex)
    {
        if (op == EXPR::OP_PUSH || op == EXPR::OP_FALSE) {
            if (++m_pending > EXPR::MAX_PENDING) {
                m_error.Format("Too many operands pending: an expression keeps at most %d", EXPR::MAX_PENDING);
                return false;
            }
            m_program.Push(EXPR::OP{op, 0, nameIndex});
            return true;
        }
        EXPR::OP* last = m_program.IsEmpty() ? nullptr : &m_program.Last();
        const bool afterPush = last && last->op == EXPR::OP_PUSH;
        if (op == EXPR::OP_NOT) {
            if (afterPush)
                last->negate ^= 1u;
            else
                m_program.Push(EXPR::OP{op, 0, 0});
            return true;
        }
        --m_pending;
        if (afterPush)
            last->op = op == EXPR::OP_AND ? EXPR::OP_AND_FLAG : EXPR::OP_OR_FLAG;
        else
            m_program.Push(EXPR::OP{op, 0, 0});
        return true;
    }

    const dsVECTOR<tokTOKEN>& m_tokens;
    dsVECTOR<EXPR::OP>& m_program;
    dsSTRING& m_error;
    int32_t m_at = 0;
    int m_pending = 0;
    int m_nesting = 0;
};

}   // namespace

bool fsmFLAG_EXPRESSION::Compile(const char* text, dsSTRING* error)
{
    dsSTRING message;
    dsVECTOR<tokTOKEN> tokens;
    tokTokenize(text, tokens);
    m_program.Clear();
    bool ok = true;
    if (!tokens.IsEmpty()) {
        PARSER parser(tokens, m_program, message);
        ok = parser.Expression();
        if (ok && !parser.AtEnd()) {
            message.Format("'%s': unexpected symbol", parser.Current().text.GetStr());
            ok = false;
        }
    }
    m_failed = !ok;
    if (m_failed) {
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
        if (m_tableNames == TABLE_NAMES) {
            m_tableNames = -1;
            return;
        }
        m_names[m_tableNames++] = op.nameIndex;
    }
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
