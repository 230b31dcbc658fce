// The AI's condition expressions, string-id sets and lists, and strike
// situation tags.
//
// aiCONDITION: a condition text over named tags, compiled once into a
// postfix program over string ids and evaluated against a string-id set.
// The grammar nests to the right:
//
//   expression = term [ "|" expression ]
//   term       = factor [ "&" term ]
//   factor     = "!" factor | "(" expression ")" | word
//
// so "a | b | c" compiles to a, b, c, OR, OR (the state machines' parser,
// engine/fsm/fsm_cond_parser.h, with fsmCOND_RIGHT). The text is split by the shared
// tokenizer (engine/ds/tok_tokenize.h). Unlike the state machines' flag
// expressions (engine/fsm), whose empty text is true, an empty or blank text
// does not compile here. A strike's filter and its acceptVolumes are such
// programs.
//
// aiSTRIKE_TAGS: the string-id set a condition is tested against, sorted by
// the address of the interned text (which lives as long as the process),
// each id once: the situation tags of a strike ("single", "queue", "mini",
// "grenade", "melee" ...), the sides of an enemy, the immunity filters.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_cond_parser.h"

class psSECTION;

// The number of the words conditions test, given in the order the words
// are first compiled; only the first 64 get one. -1 for a word without.
int32_t aiConditionWordBit(dsSTRID word);
// How many words have numbers (it only grows).
int32_t aiConditionWordCount();

// A set of string ids.
class aiSTRIKE_TAGS {
public:
    // Adds the id unless present (null is ignored).
    void Add(dsSTRID tag);
    bool Has(dsSTRID tag) const;
    void Clear()
    {
        m_tags.Clear();
        m_maskWords = -1;
    }
    int32_t Count() const { return m_tags.Count(); }
    const dsVECTOR<dsSTRID>& GetTags() const { return m_tags.Vector(); }
    // Bit n set when the set holds the word numbered n (aiConditionWordBit);
    // made again after the set changes or more words were numbered.
    uint64_t WordMask() const
    {
        if (m_maskWords != aiConditionWordCount())
            BuildWordMask();
        return m_mask;
    }

private:
    void BuildWordMask() const;

    dsSORTED_VECTOR<dsSTRID, dsSORT_BY_ID> m_tags;
    mutable uint64_t m_mask = 0;
    mutable int32_t m_maskWords = -1;   // the word count the mask was made for
};

class aiCONDITION {
public:
    enum : uint8_t { OP_WORD = 0, OP_NOT = 1, OP_AND = 2, OP_OR = 3 };
    struct OP {
        uint8_t op;
        dsSTRID operand;   // the tested word; null for the operators
    };

    // At most this many values wait on the evaluation stack at once (its 64
    // bits hold them above the initial true); a text needing more, or whose
    // brackets and "!" nest deeper than MAX_NESTING, does not compile.
    static constexpr int MAX_PENDING = fsmCOND_MAX_PENDING;
    static constexpr int MAX_NESTING = fsmCOND_MAX_NESTING;

    // Empties the program and compiles the text. True when the whole text is
    // one expression; otherwise the program is empty and failed (false) and
    // *error (when given) holds the reason: "Unexpected end of string, token
    // expected", "'%s': unexpected symbol", "'%s': unexpected symbol, closing
    // bracket ')' expected", "Unexpected end of string, closing bracket ')'
    // expected", "'%s': word expected" (%s the offending token), or one of
    // the two limits.
    bool Parse(const char* text, dsSTRING* error = nullptr);
    // Parse, and on failure a log line "CONTEXT: condition 'TEXT' does not
    // compile (REASON); it is false".
    bool ParseOrLog(const char* text, const char* context);
    // The program of one word.
    void SetSingle(dsSTRID word);

    // The value for the set: a stack of truth values in one 64-bit word that
    // starts with one true; WORD pushes whether the set holds its operand
    // (exact id, so case-sensitive), NOT inverts the top, AND and OR replace
    // the two top values. True for the empty program; false for a program
    // whose text did not compile, so a broken filter never opens its strike.
    bool Evaluate(const aiSTRIKE_TAGS& set) const;
    // Evaluate with the set's word mask taken beforehand (for many
    // conditions against one set).
    bool Evaluate(const aiSTRIKE_TAGS& set, uint64_t mask) const
    {
        if (!m_numbered)
            return Evaluate(set);
        uint32_t row = 0;
        for (int32_t i = 0; i < m_wordCount; ++i)
            row |= uint32_t(mask >> m_wordBits[i] & 1u) << i;
        return (m_table >> row & 1u) != 0;
    }
    // The value for the set of the one tag, kept for the last tag asked
    // (until the program changes).
    bool EvaluateOne(dsSTRID tag) const
    {
        return m_hasLastOne && m_lastOne == tag ? m_lastOneValue : EvaluateOneAgain(tag);
    }

    bool IsEmpty() const { return m_program.IsEmpty() && !m_failed; }
    // The text last compiled (the word for SetSingle).
    const dsSTRING& GetText() const { return m_text; }
    bool HasFailed() const { return m_failed; }
    const dsVECTOR<OP>& GetProgram() const { return m_program; }
    // The program in postfix words: "x NOT y z OR AND" (empty for none).
    dsSTRING ToText() const;

private:
    // A program over at most this many distinct words is also kept as a
    // truth table over them: Evaluate then asks the set once per word (a
    // bit of its word mask) and reads one bit, instead of running the
    // program.
    static constexpr int TABLE_WORDS = 6;

    bool EvaluateOneAgain(dsSTRID tag) const;
    // Runs the program with present(word) telling whether the word is set.
    template <class PRESENT>
    bool Run(const PRESENT& present) const;
    // The truth table of a compiled program, when its words are few enough.
    void BuildTable();

    dsVECTOR<OP> m_program;
    uint64_t m_table = 0;
    dsSTRID m_words[TABLE_WORDS];
    int32_t m_wordCount = -1;   // -1: no table (run the program)
    // The table's words by their numbers: a set's word mask then answers
    // each word with one shift (when the text compiled and every word has
    // a number).
    uint8_t m_wordBits[TABLE_WORDS] = {};
    bool m_numbered = false;
    dsSTRING m_text;
    bool m_failed = false;
    mutable dsSTRID m_lastOne;
    mutable bool m_lastOneValue = false;
    mutable bool m_hasLastOne = false;
};

// When the section has the key: empties the set and adds each element of
// the key's array as text, each name once (an element that is no text is
// left out). A missing key keeps the set.
void aiReadIdSet(const psSECTION& section, const char* key, aiSTRIKE_TAGS& set);
// When the section has the key: replaces the list by the key's array
// elements as texts, in order, repeats kept (an element that is no text is
// left out). A missing key keeps the list.
void aiReadIdList(const psSECTION& section, const char* key, dsVECTOR<dsSTRID>& list);

// Tri-state of a strike situation field.
enum : uint8_t { aiTRI_FORBIDDEN = 0, aiTRI_ALLOWED = 1, aiTRI_REQUIRED = 2 };

// What a strike may be used for now; tags are built from it.
struct aiSTRIKE_SITUATION {
    uint8_t shotMode = aiTRI_ALLOWED;
    uint8_t grenade = aiTRI_ALLOWED;
    uint8_t melee = aiTRI_ALLOWED;
    uint8_t blind = aiTRI_FORBIDDEN;
    uint8_t covered = aiTRI_FORBIDDEN;
    uint8_t turret = aiTRI_FORBIDDEN;
    uint8_t highGravity = aiTRI_FORBIDDEN;
    uint8_t lowGravity = aiTRI_FORBIDDEN;
    uint8_t manipulation = aiTRI_FORBIDDEN;
    uint8_t extra = aiTRI_ALLOWED;
    bool locked = false;   // no tags are built
    aiSTRIKE_TAGS tags;

    // Rebuilds the tags. The required pass first: every field at 2 adds its
    // tags (shot mode: "queue" and "mini"), and when one did, that is all.
    // Otherwise every field at 1 adds its tags (shot mode 0: "single" and
    // "mini", 1: "queue", "mini" and "melee"). Nothing while locked.
    void BuildTags();
};
