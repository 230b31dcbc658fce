/*
 * Compiles a flag expression into postfix calls on a sink, in one pass and without building a
 * tree. The text is tokenized whole, then a set of mutually recursive methods walks it with one
 * shared cursor. Each method returns false at the first error with the message already set, and
 * its callers just pass that on, so the cursor and counters mean nothing after a failure.
 */
#include "engine/fsm/fsm_cond_parser.h"

#include "engine/ds/ds_vector.h"
#include "engine/ds/tok_tokenize.h"

namespace {

// Recursive descent over the tokens, handing postfix code to the sink as it
// goes. Left chains are loops; right chains recurse once a link, which keeps
// each word of the chain pending, so fsmCOND_MAX_PENDING bounds them as
// fsmCOND_MAX_NESTING bounds brackets and "!".
class PARSER {
public:
    PARSER(const dsVECTOR<tokTOKEN>& tokens, fsmCOND_SINK& sink, dsSTRING& error, fsmCOND_CHAIN chain)
        : m_tokens(tokens), m_sink(sink), m_error(error), m_right(chain == fsmCOND_RIGHT)
    {
    }

    // expression = term { "|" term }
    bool Expression() { return Chain('|', fsmCOND_SINK::OP_OR, &PARSER::Term); }

    bool AtEnd() const { return m_at >= m_tokens.Count(); }
    const tokTOKEN& Current() const { return m_tokens[m_at]; }

private:
    // term = factor { "&" factor }
    bool Term() { return Chain('&', fsmCOND_SINK::OP_AND, &PARSER::Factor); }

    // item { symbol item }, nested to the left or to the right.
    bool Chain(char symbol, uint8_t op, bool (PARSER::*item)())
    {
        if (!(this->*item)())
            return false;
        // With "a | b | c" the loop below sends a b OR c OR and never has more than 2 operands
        // pending. This branch parses the rest of the chain before sending its operator, which
        // gives a b c OR OR with 3 pending.
        if (m_right) {
            if (!IsSymbol(symbol))
                return true;
            ++m_at;
            if (!Chain(symbol, op, item))
                return false;
            Binary(op);
            return true;
        }
        while (IsSymbol(symbol)) {
            ++m_at;
            if (!(this->*item)())
                return false;
            Binary(op);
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
            // Counts the values an evaluator would hold at this point: a word adds one, a binary
            // operator turns two into one, and "!" changes nothing.
            if (++m_pending > fsmCOND_MAX_PENDING) {
                m_error.Format("Too many operands pending: an expression keeps at most %d", fsmCOND_MAX_PENDING);
                return false;
            }
            m_sink.Word(token.text);
            return true;
        }
        if (token.kind != tokKIND_OPERATOR) {
            m_error.Format("'%s': word expected", token.text.GetStr());
            return false;
        }
        const char symbol = token.text.GetStr()[0];
        // A binary symbol or ")" here means that an operand is missing: "a & | b" stops at the
        // "|".
        if (symbol != '!' && symbol != '(') {
            m_error.Format("'%s': unexpected symbol", token.text.GetStr());
            return false;
        }
        // This is depth, not a total, as it is lowered again on the way out: "!(a) & !(b)" never
        // gets past 2. The error returns skip the lowering because they end the parse.
        if (++m_nesting > fsmCOND_MAX_NESTING) {
            m_error.Format("Brackets and '!' nest more than %d deep", fsmCOND_MAX_NESTING);
            return false;
        }
        ++m_at;
        bool ok;
        if (symbol == '!') {
            // Takes a single factor, so "!" binds tighter than "&": "!a & b" is sent as a NOT b
            // AND.
            ok = Factor();
            if (ok)
                m_sink.Operator(fsmCOND_SINK::OP_NOT);
        } else {
            ok = Expression() && CloseBracket();
        }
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

    void Binary(uint8_t op)
    {
        --m_pending;
        m_sink.Operator(op);
    }

    const dsVECTOR<tokTOKEN>& m_tokens;
    fsmCOND_SINK& m_sink;
    dsSTRING& m_error;
    int32_t m_at = 0;
    int m_pending = 0;
    int m_nesting = 0;
    bool m_right;
};

}   // namespace

bool fsmParseCondition(const char* text, fsmCOND_SINK& sink, dsSTRING& error, fsmCOND_CHAIN chain)
{
    error.Clear();
    dsVECTOR<tokTOKEN> tokens;
    tokTokenize(text ? text : "", tokens);
    // Under fsmCOND_RIGHT an empty text goes on to Factor, which refuses it with its end-of-string
    // message.
    if (tokens.IsEmpty() && chain == fsmCOND_LEFT)
        return true;
    PARSER parser(tokens, sink, error, chain);
    if (!parser.Expression())
        return false;
    // Expression stops at the first token that cannot continue it, so "a b" and "a)" both parse
    // "a" and are caught only here.
    if (!parser.AtEnd()) {
        error.Format("'%s': unexpected symbol", parser.Current().text.GetStr());
        return false;
    }
    return true;
}
