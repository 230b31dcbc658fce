#include "engine/ai/ai_cond_program.h"

#include <algorithm>
#include <functional>

#include "engine/fsm/fsm_cond_parser.h"
#include "engine/os/os_log_output.h"

namespace {

bool Before(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

class PROGRAM_SINK : public fsmCOND_SINK {
public:
    explicit PROGRAM_SINK(dsVECTOR<aiCOND_PROGRAM::OP>& program) : m_program(program) {}
    void Word(dsSTRID word) override { m_program.Push(aiCOND_PROGRAM::OP{aiCOND_PROGRAM::OP_TEST, word}); }
    void Operator(uint8_t op) override
    {
        const uint8_t mine = op == OP_NOT   ? aiCOND_PROGRAM::OP_NOT
                             : op == OP_AND ? aiCOND_PROGRAM::OP_AND
                                            : aiCOND_PROGRAM::OP_OR;
        m_program.Push(aiCOND_PROGRAM::OP{mine, dsSTRID()});
    }

private:
    dsVECTOR<aiCOND_PROGRAM::OP>& m_program;
};

}   // namespace

void aiSTRIKE_TAGS::Add(dsSTRID tag)
{
    if (!tag.IsValid())
        return;
    dsSTRID* begin = m_tags.Data();
    dsSTRID* end = begin + m_tags.Count();
    dsSTRID* at = std::lower_bound(begin, end, tag, Before);
    if (at != end && *at == tag)
        return;
    m_tags.Insert(static_cast<int32_t>(at - begin), tag);
}

bool aiSTRIKE_TAGS::Has(dsSTRID tag) const
{
    const dsSTRID* begin = m_tags.Data();
    const dsSTRID* end = begin + m_tags.Count();
    // A few tags: a scan beats the search.
    if (m_tags.Count() <= 8) {
        for (const dsSTRID* at = begin; at != end; ++at)
            if (*at == tag)
                return true;
        return false;
    }
    const dsSTRID* at = std::lower_bound(begin, end, tag, Before);
    return at != end && *at == tag;
}

bool aiCOND_PROGRAM::Compile(const char* text, dsSTRING* error)
{
    m_hasLastOne = false;
    dsSTRING message;
    m_program.Clear();
    m_text = text ? text : "";
    PROGRAM_SINK sink(m_program);
    const bool ok = fsmParseCondition(text, sink, message);
    m_failed = !ok;
    if (m_failed)
        m_program.Clear();
    if (error)
        *error = message;
    return ok;
}

bool aiCOND_PROGRAM::CompileOrLog(const char* text, const char* context)
{
    dsSTRING error;
    if (Compile(text, &error))
        return true;
    osLogOutput("%s: condition '%s' does not compile (%s); it is false", context ? context : "", text ? text : "",
                error.CStr());
    return false;
}

void aiCOND_PROGRAM::SetSingle(dsSTRID name)
{
    m_hasLastOne = false;
    m_program.Clear();
    m_text = name.GetStr();
    m_failed = false;
    m_program.Push(OP{OP_TEST, name});
}

bool aiCOND_PROGRAM::EvaluateOneAgain(dsSTRID tag) const
{
    aiSTRIKE_TAGS one;
    one.Add(tag);
    m_lastOneValue = Evaluate(one);
    m_lastOne = tag;
    m_hasLastOne = true;
    return m_lastOneValue;
}

bool aiCOND_PROGRAM::Evaluate(const aiSTRIKE_TAGS& tags) const
{
    if (m_failed)
        return false;
    // Bit 0 is the top; the sentinel 1 below the first value keeps the word
    // non-zero (the parser keeps at most 63 values pending).
    uint64_t stack = 1;
    for (const OP& op : m_program) {
        switch (op.op) {
        case OP_TEST: stack = stack << 1 | (tags.Has(op.name) ? 1u : 0u); break;
        case OP_NOT: stack ^= 1u; break;
        case OP_AND: stack = stack >> 1 & (stack | ~uint64_t(1)); break;
        default:   // OP_OR
            stack = stack >> 1 | (stack & 1u);
            break;
        }
    }
    return (stack & 1u) != 0;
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
