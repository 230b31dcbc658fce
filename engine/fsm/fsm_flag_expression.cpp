#include "engine/fsm/fsm_flag_expression.h"

#include "engine/ds/tok_tokenize.h"
#include "engine/fsm/fsm_names.h"

namespace {

// Recursive descent over the tokens, emitting postfix code as it goes.
class PARSER {
public:
    PARSER(const dsVECTOR<tokTOKEN>& tokens, dsVECTOR<fsmFLAG_EXPRESSION::OP>& program, dsSTRING& error)
        : m_tokens(tokens), m_program(program), m_error(error)
    {
    }

    // expression = term [ "|" expression ]
    bool Expression()
    {
        if (!Term())
            return false;
        if (!IsSymbol('|'))
            return true;
        ++m_at;
        if (!Expression())
            return false;
        return Emit(fsmFLAG_EXPRESSION::OP_OR, 0);
    }

    bool AtEnd() const { return m_at >= m_tokens.Count(); }
    const tokTOKEN& Current() const { return m_tokens[m_at]; }

private:
    // term = factor [ "&" term ]
    bool Term()
    {
        if (!Factor())
            return false;
        if (!IsSymbol('&'))
            return true;
        ++m_at;
        if (!Term())
            return false;
        return Emit(fsmFLAG_EXPRESSION::OP_AND, 0);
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
            return Emit(fsmFLAG_EXPRESSION::OP_PUSH, fsmNAME_ID(token.text).index);
        }
        char symbol = token.text.GetStr()[0];
        if (symbol != '!' && symbol != '(') {
            m_error.Format("'%s': unexpected symbol", token.text.GetStr());
            return false;
        }
        if (++m_nesting > fsmFLAG_EXPRESSION::MAX_NESTING) {
            m_error.Format("Brackets and '!' nest more than %d deep", fsmFLAG_EXPRESSION::MAX_NESTING);
            return false;
        }
        ++m_at;
        bool ok;
        if (symbol == '!')
            ok = Factor() && Emit(fsmFLAG_EXPRESSION::OP_NOT, 0);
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

    bool Emit(uint8_t op, uint16_t nameIndex)
    {
        if (op == fsmFLAG_EXPRESSION::OP_PUSH) {
            if (++m_pending > fsmFLAG_EXPRESSION::MAX_PENDING) {
                m_error.Format("Too many operands pending: an expression keeps at most %d",
                               fsmFLAG_EXPRESSION::MAX_PENDING);
                return false;
            }
        } else if (op != fsmFLAG_EXPRESSION::OP_NOT)
            --m_pending;
        m_program.Push(fsmFLAG_EXPRESSION::OP{op, nameIndex});
        return true;
    }

    const dsVECTOR<tokTOKEN>& m_tokens;
    dsVECTOR<fsmFLAG_EXPRESSION::OP>& m_program;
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
    if (!ok)
        m_program.Clear();
    if (error)
        *error = message;
    return ok;
}
