// The AI's condition programs and strike situation tags.
//
// aiCOND_PROGRAM: a condition text (grammar: engine/fsm/fsm_cond_parser.h,
// the one the state machines' flag expressions use) compiled once into a
// postfix program over string ids, and evaluated against a tag set. A
// strike's filter and its acceptVolumes are such programs. The empty
// program is true; a text that does not compile gives the failed program,
// which is false, so a broken filter never allows its strike.
//
// aiSTRIKE_TAGS: the sorted set of situation tags ("single", "queue",
// "mini", "grenade", "melee" ...) that a strike situation allows or
// requires; the filters are tested against it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// A sorted set of string ids (ordered by their interned text's address,
// which lives as long as the process).
class aiSTRIKE_TAGS {
public:
    // Adds the id unless present (null is ignored).
    void Add(dsSTRID tag);
    bool Has(dsSTRID tag) const;
    void Clear() { m_tags.Clear(); }
    int32_t Count() const { return m_tags.Count(); }
    const dsVECTOR<dsSTRID>& GetTags() const { return m_tags; }

private:
    dsVECTOR<dsSTRID> m_tags;
};

class aiCOND_PROGRAM {
public:
    enum : uint8_t { OP_TEST = 0, OP_NOT = 1, OP_AND = 2, OP_OR = 3 };
    struct OP {
        uint8_t op;
        dsSTRID name;   // the tested tag; null for the operators
    };

    // Replaces the program by the text's. On failure the program is the
    // failed one (false) and *error (when given) says why; true and an
    // empty *error on success.
    bool Compile(const char* text, dsSTRING* error = nullptr);
    // Compile, and on failure a log line "CONTEXT: condition 'TEXT' does
    // not compile (REASON); it is false".
    bool CompileOrLog(const char* text, const char* context);
    // The program of one tag test.
    void SetSingle(dsSTRID name);

    // The value for the tags: true for the empty program, false for the
    // failed one.
    bool Evaluate(const aiSTRIKE_TAGS& tags) const;
    // The value for the set of the one tag, kept for the last tag asked
    // (until the program changes).
    bool EvaluateOne(dsSTRID tag) const
    {
        return m_hasLastOne && m_lastOne == tag ? m_lastOneValue : EvaluateOneAgain(tag);
    }

    bool IsEmpty() const { return m_program.IsEmpty() && !m_failed; }
    // The text last compiled (the name for SetSingle).
    const dsSTRING& GetText() const { return m_text; }
    bool HasFailed() const { return m_failed; }
    const dsVECTOR<OP>& GetProgram() const { return m_program; }

private:
    bool EvaluateOneAgain(dsSTRID tag) const;

    dsVECTOR<OP> m_program;
    dsSTRING m_text;
    bool m_failed = false;
    mutable dsSTRID m_lastOne;
    mutable bool m_lastOneValue = false;
    mutable bool m_hasLastOne = false;
};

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
