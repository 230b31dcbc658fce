#include "engine/ai/ai_cond_program.h"

#include "engine/ds/tok_tokenize.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Recursive descent over the tokens with a shared index, emitting postfix
// code as it goes. The recursion is bounded: a chain keeps each of its words
// pending (at most MAX_PENDING), and "!" and brackets count their depth.
class PARSER {
public:
    PARSER(const dsVECTOR<tokTOKEN>& tokens, dsVECTOR<aiCONDITION::OP>& program, dsSTRING& error)
        : m_tokens(tokens), m_program(program), m_error(error)
    {
    }

    // The whole text as one expression.
    bool Run()
    {
        if (!Expression())
            return false;
        if (!AtEnd()) {
            m_error.Format("'%s': unexpected symbol", Current().text.GetStr());
            return false;
        }
        return true;
    }

private:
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
        Binary(aiCONDITION::OP_OR);
        return true;
    }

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
        Binary(aiCONDITION::OP_AND);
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
            if (++m_pending > aiCONDITION::MAX_PENDING) {
                m_error.Format("Too many operands pending: an expression keeps at most %d", aiCONDITION::MAX_PENDING);
                return false;
            }
            m_program.Push(aiCONDITION::OP{aiCONDITION::OP_WORD, token.text});
            ++m_at;
            return true;
        }
        if (token.kind != tokKIND_OPERATOR) {
            m_error.Format("'%s': word expected", token.text.GetStr());
            return false;
        }
        const char symbol = token.text.GetStr()[0];
        if (symbol != '!' && symbol != '(') {
            m_error.Format("'%s': unexpected symbol", token.text.GetStr());
            return false;
        }
        if (++m_nesting > aiCONDITION::MAX_NESTING) {
            m_error.Format("Brackets and '!' nest more than %d deep", aiCONDITION::MAX_NESTING);
            return false;
        }
        ++m_at;
        bool ok;
        if (symbol == '!') {
            ok = Factor();
            if (ok)
                m_program.Push(aiCONDITION::OP{aiCONDITION::OP_NOT, dsSTRID()});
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

    bool AtEnd() const { return m_at >= m_tokens.Count(); }
    const tokTOKEN& Current() const { return m_tokens[m_at]; }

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
        m_program.Push(aiCONDITION::OP{op, dsSTRID()});
    }

    const dsVECTOR<tokTOKEN>& m_tokens;
    dsVECTOR<aiCONDITION::OP>& m_program;
    dsSTRING& m_error;
    int32_t m_at = 0;
    int m_pending = 0;
    int m_nesting = 0;
};

}   // namespace

void aiSTRIKE_TAGS::Add(dsSTRID tag)
{
    if (tag.IsValid())
        m_tags.Insert(tag, dsSORTED_KEEP);
}

bool aiSTRIKE_TAGS::Has(dsSTRID tag) const
{
    // A few tags: a scan beats the search.
    if (m_tags.Count() <= 8) {
        for (dsSTRID at : m_tags)
            if (at == tag)
                return true;
        return false;
    }
    // Branch-free halving over the addresses (one comparison a step).
    const std::less<const char*> less;
    const dsSTRID* base = m_tags.begin();
    int32_t n = m_tags.Count();
    while (n > 1) {
        const int32_t half = n / 2;
        base = less(base[half].GetStr(), tag.GetStr()) ? base + half : base;
        n -= half;
    }
    // base is the last id below the tag, or the first: the tag is it or next.
    if (less(base->GetStr(), tag.GetStr()))
        ++base;
    return base != m_tags.end() && *base == tag;
}

bool aiCONDITION::Parse(const char* text, dsSTRING* error)
{
    m_hasLastOne = false;
    m_program.Clear();
    m_text = text ? text : "";
    dsVECTOR<tokTOKEN> tokens;
    tokTokenize(m_text.CStr(), tokens);
    dsSTRING message;
    PARSER parser(tokens, m_program, message);
    const bool ok = parser.Run();
    m_failed = !ok;
    if (m_failed)
        m_program.Clear();
    if (error)
        *error = message;
    return ok;
}

bool aiCONDITION::ParseOrLog(const char* text, const char* context)
{
    dsSTRING error;
    if (Parse(text, &error))
        return true;
    osLogOutput("%s: condition '%s' does not compile (%s); it is false", context ? context : "", text ? text : "",
                error.CStr());
    return false;
}

void aiCONDITION::SetSingle(dsSTRID word)
{
    m_hasLastOne = false;
    m_program.Clear();
    m_text = word.GetStr();
    m_failed = false;
    m_program.Push(OP{OP_WORD, word});
}

dsSTRING aiCONDITION::ToText() const
{
    dsSTRING out;
    for (const OP& op : m_program) {
        if (!out.IsEmpty())
            out += " ";
        out += op.op == OP_WORD ? op.operand.GetStr() : op.op == OP_NOT ? "NOT" : op.op == OP_AND ? "AND" : "OR";
    }
    return out;
}

bool aiCONDITION::EvaluateOneAgain(dsSTRID tag) const
{
    aiSTRIKE_TAGS one;
    one.Add(tag);
    m_lastOneValue = Evaluate(one);
    m_lastOne = tag;
    m_hasLastOne = true;
    return m_lastOneValue;
}

bool aiCONDITION::Evaluate(const aiSTRIKE_TAGS& set) const
{
    if (m_failed)
        return false;
    // Bit 0 is the top; the initial true stays below the values pushed (the
    // parser keeps at most 63 pending, so nothing is shifted out).
    uint64_t stack = 1;
    for (const OP& op : m_program) {
        switch (op.op) {
        case OP_WORD: stack = stack << 1 | (set.Has(op.operand) ? 1u : 0u); break;
        case OP_NOT: stack ^= 1u; break;
        case OP_AND: stack = stack >> 1 & (stack | ~uint64_t(1)); break;
        default:   // OP_OR
            stack = stack >> 1 | (stack & 1u);
            break;
        }
    }
    return (stack & 1u) != 0;
}

void aiReadIdSet(const psSECTION& section, const char* key, aiSTRIKE_TAGS& set)
{
    if (!section.HasKey(key))
        return;
    set.Clear();
    const psARRAY array = section.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        set.Add(array.GetStrId(i, dsSTRID()));
}

void aiReadIdList(const psSECTION& section, const char* key, dsVECTOR<dsSTRID>& list)
{
    if (!section.HasKey(key))
        return;
    list.Clear();
    const psARRAY array = section.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        if (const dsSTRID name = array.GetStrId(i, dsSTRID()); name.IsValid())
            list.Push(name);
}

void aiSTRIKE_SITUATION::BuildTags()
{
    tags.Clear();
    if (locked)
        return;
    static const dsSTRID grenadeTag("grenade"), queueTag("queue"), miniTag("mini"), singleTag("single"),
        blindTag("blind"), coveredTag("covered"), meleeTag("melee"), turretTag("turret"), hiGravTag("hi_grav"),
        lowGravTag("low_grav"), manipTag("manip");
    bool required = false;
    auto need = [&](uint8_t field, dsSTRID tag) {
        if (field == aiTRI_REQUIRED) {
            tags.Add(tag);
            required = true;
        }
    };
    need(grenade, grenadeTag);
    if (shotMode == aiTRI_REQUIRED) {
        tags.Add(queueTag);
        tags.Add(miniTag);
        required = true;
    }
    need(blind, blindTag);
    need(covered, coveredTag);
    need(melee, meleeTag);
    need(turret, turretTag);
    need(highGravity, hiGravTag);
    need(lowGravity, lowGravTag);
    need(manipulation, manipTag);
    if (required)
        return;
    auto allow = [&](uint8_t field, dsSTRID tag) {
        if (field == aiTRI_ALLOWED)
            tags.Add(tag);
    };
    allow(grenade, grenadeTag);
    allow(blind, blindTag);
    allow(covered, coveredTag);
    allow(melee, meleeTag);
    if (shotMode == aiTRI_FORBIDDEN) {
        tags.Add(singleTag);
        tags.Add(miniTag);
    } else if (shotMode == aiTRI_ALLOWED) {
        tags.Add(queueTag);
        tags.Add(miniTag);
        tags.Add(meleeTag);
    }
    allow(highGravity, hiGravTag);
    allow(lowGravity, lowGravTag);
    allow(manipulation, manipTag);
}
