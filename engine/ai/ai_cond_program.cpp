/*
 * Compiles condition texts into postfix programs and answers them against sets of string ids.
 * Parse and SetSingle fill the program, then BuildTable folds one of at most six distinct words
 * into a 64-bit truth table; Evaluate reads that table, or runs the program when there is none.
 * Conditions and sets share one process-wide numbering of words, through which a set's tags become
 * a bit mask. The last functions fill sets and lists from sections and strike situations.
 */
#include "engine/ai/ai_cond_program.h"

#include "engine/fsm/fsm_cond_parser.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Takes the parser's postfix code into the program.
class PROGRAM_SINK final : public fsmCOND_SINK {
public:
    explicit PROGRAM_SINK(dsVECTOR<aiCONDITION::OP>& program) : m_program(program) {}
    void Word(dsSTRID word) override { m_program.Push(aiCONDITION::OP{aiCONDITION::OP_WORD, word}); }
    void Operator(uint8_t op) override
    {
        const uint8_t code = op == OP_NOT   ? aiCONDITION::OP_NOT
                             : op == OP_AND ? aiCONDITION::OP_AND
                                            : aiCONDITION::OP_OR;
        m_program.Push(aiCONDITION::OP{code, dsSTRID()});
    }

private:
    dsVECTOR<aiCONDITION::OP>& m_program;
};

// The numbered words, in number order.
dsVECTOR<dsSTRID>& ConditionWords()
{
    static dsVECTOR<dsSTRID> words;
    return words;
}

// One bit a word in the uint64_t masks; a shift by 64 or more would be undefined.
constexpr int32_t kConditionWordBits = 64;

int32_t FindConditionWord(dsSTRID word)
{
    const dsVECTOR<dsSTRID>& words = ConditionWords();
    for (int32_t i = 0; i < words.Count(); ++i)
        if (words[i] == word)
            return i;
    return -1;
}

}   // namespace

// A number is the word's index in a list that only grows, so bits stored in conditions and masks
// stay valid.
int32_t aiConditionWordBit(dsSTRID word)
{
    if (!word.IsValid())
        return -1;
    const int32_t at = FindConditionWord(word);
    if (at >= 0 || ConditionWords().Count() >= kConditionWordBits)
        return at;
    return ConditionWords().Push(word);
}

int32_t aiConditionWordCount() { return ConditionWords().Count(); }

void aiSTRIKE_TAGS::Add(dsSTRID tag)
{
    if (tag.IsValid()) {
        m_tags.Insert(tag, dsSORTED_KEEP);
        m_maskWords = -1;
    }
}

// Only looks words up: numbering every tag here would spend the 64 numbers on tags no condition
// tests. A word numbered later changes the count, which makes WordMask build again.
void aiSTRIKE_TAGS::BuildWordMask() const
{
    m_mask = 0;
    for (dsSTRID tag : m_tags)
        if (const int32_t bit = FindConditionWord(tag); bit >= 0)
            m_mask |= uint64_t(1) << bit;
    m_maskWords = aiConditionWordCount();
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
    // At least 9 ids here, so base can be read throughout; 9 shrink to 5, 3, 2 and 1 in four
    // steps.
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
    // A tag above every id moves base to the end, so the end test comes before the read.
    return base != m_tags.end() && *base == tag;
}

bool aiCONDITION::Parse(const char* text, dsSTRING* error)
{
    m_hasLastOne = false;
    m_program.Clear();
    m_text = text ? text : "";
    dsSTRING message;
    PROGRAM_SINK sink(m_program);
    const bool ok = fsmParseCondition(m_text.CStr(), sink, message, fsmCOND_RIGHT);
    m_failed = !ok;
    // The sink may hold words pushed before the error.
    if (m_failed)
        m_program.Clear();
    BuildTable();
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
    BuildTable();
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

// The flag tells whether an answer is kept, since a null tag is a question too: Add ignores it and
// the empty set is evaluated. Parse and SetSingle drop the flag.
bool aiCONDITION::EvaluateOneAgain(dsSTRID tag) const
{
    aiSTRIKE_TAGS one;
    one.Add(tag);
    m_lastOneValue = Evaluate(one);
    m_lastOne = tag;
    m_hasLastOne = true;
    return m_lastOneValue;
}

template <class PRESENT>
bool aiCONDITION::Run(const PRESENT& present) const
{
    // Bit 0 is the top; the initial true stays below the values pushed (the
    // parser keeps at most 63 pending, so nothing is shifted out).
    uint64_t stack = 1;
    for (const OP& op : m_program) {
        switch (op.op) {
        case OP_WORD: stack = stack << 1 | (present(op.operand) ? 1u : 0u); break;
        case OP_NOT: stack ^= 1u; break;
        // The OR with ~1 keeps the values below; only bit 0 becomes top and second. For "a & !b"
        // with a alone set, the stack goes 1, 11, 110, 111, 11 in binary: true.
        case OP_AND: stack = stack >> 1 & (stack | ~uint64_t(1)); break;
        default:   // OP_OR
            stack = stack >> 1 | (stack & 1u);
            break;
        }
    }
    return (stack & 1u) != 0;
}

// Finds the distinct words, then runs the program once for each combination of them. "a & !b" has
// a as word 0 and b as word 1, is true only in row 1, and gives table 2; an empty program has the
// one row 0, true.
void aiCONDITION::BuildTable()
{
    m_table = 0;
    m_wordCount = 0;
    m_numbered = false;
    for (const OP& op : m_program) {
        if (op.op != OP_WORD)
            continue;
        int32_t i = 0;
        while (i < m_wordCount && m_words[i] != op.operand)
            ++i;
        if (i < m_wordCount)
            continue;
        // Six words fill the 64 rows of m_table; a seventh would need 128. m_numbered is already
        // false, so Evaluate runs the program.
        if (m_wordCount == TABLE_WORDS) {
            m_wordCount = -1;
            return;
        }
        m_words[m_wordCount++] = op.operand;
    }
    // Row r: word i is set when bit i of r is.
    for (uint32_t row = 0; row < (1u << m_wordCount); ++row) {
        const bool value = Run([&](dsSTRID word) {
            int32_t i = 0;
            while (m_words[i] != word)
                ++i;
            return (row >> i & 1u) != 0;
        });
        m_table |= uint64_t(value ? 1u : 0u) << row;
    }
    // A failed text has an empty program whose table says true; unnumbered, it goes from the mask
    // overload to Evaluate(set), which tests m_failed first.
    m_numbered = !m_failed;
    for (int32_t i = 0; i < m_wordCount; ++i) {
        const int32_t bit = aiConditionWordBit(m_words[i]);
        m_numbered = m_numbered && bit >= 0;
        m_wordBits[i] = uint8_t(bit < 0 ? 0 : bit);
    }
}

bool aiCONDITION::Evaluate(const aiSTRIKE_TAGS& set) const
{
    if (m_failed)
        return false;
    if (m_wordCount < 0)
        return Run([&set](dsSTRID word) { return set.Has(word); });
    // The mask overload calls back only when m_numbered is false, so the two never loop.
    if (m_numbered)
        return Evaluate(set, set.WordMask());
    uint32_t row = 0;
    for (int32_t i = 0; i < m_wordCount; ++i)
        row |= (set.Has(m_words[i]) ? 1u : 0u) << i;
    return (m_table >> row & 1u) != 0;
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
    // Push, unlike the set's Add, is given no null id to ignore, hence the test here.
    for (int i = 0; i < array.Count(); ++i)
        if (const dsSTRID name = array.GetStrId(i, dsSTRID()); name.IsValid())
            list.Push(name);
}

void aiSTRIKE_SITUATION::BuildTags()
{
    // Cleared before the lock test, so a locked situation holds no tags, not its former ones.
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
    // One required field silences the allowed ones: the default fields give "grenade", "melee",
    // "queue" and "mini", but with grenade at 2 the only tag is "grenade".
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
