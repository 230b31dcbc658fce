// The cover movement handle a character's mover holds while it moves along
// a cover (hoINTERACTION): whether it is valid, and its two queries, one
// for a player's body (with its state-machine property) and one for others.
// The cover system's movement objects derive from it; the base answers as
// no cover does.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/os/os_stand_in.h"

class propFSM;

TVX_STAND_IN("hoINTERACTION", "the cover movement object: valid test and the two queries only, answering no cover");
class hoINTERACTION {
public:
    virtual ~hoINTERACTION() = default;
    virtual bool IsValid() const { return false; }
    // The query of a player's body: its property and the question.
    virtual int32_t Query(propFSM*, int32_t) const { return 0; }
    // The query of another body.
    virtual int32_t Query(int32_t) const { return 0; }
};
