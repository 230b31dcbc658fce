// The entity class description `entity`: what every entity class's
// description holds beyond the script class of sslDESC.
//
// The least form the entity families built so far need: the class's own
// script text, kept as text (key "#ssl") so that each object of the class
// can compile it into a script class of its own, and the status of the last
// parse. A key missing from a class section keeps the value the
// description holds, so a class derived from another inherits its text
// (the registry starts a child's description as a copy of its parent's).
//
// Parsing: DeclareFields runs the sslDESC part, then ParseFields, whose
// answer becomes the parse status. Derived descriptions override
// ParseFields, call this one first and stop when it fails.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_string.h"

class entity : public sslDESC {
public:
    entity() = default;
    entity(const entity&) = default;
    entity& operator=(const entity&) = default;
    ~entity() override;

    // The sslDESC part (clears the built flag), then ParseFields; its answer
    // is kept as the parse status.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // The class's script text: "#ssl" of the last section that had it.
    const dsSTRING& GetScriptText() const { return m_scriptText; }
    bool HasScriptText() const { return !m_scriptText.IsEmpty(); }
    // False when the last parse failed; true before any parse.
    bool IsParseOk() const { return m_parseOk != 0; }

protected:
    // Reads the entity keys ("#ssl"); true. Derived descriptions add their
    // own work and answer false when it fails.
    virtual bool ParseFields(const psSECTION& section, const char* context);

private:
    dsSTRING m_scriptText;
    uint8_t m_parseOk = 1;
};
