// Key iteration over a section and what it inherits: psSECTION_ITERATOR.
//
// Reset gathers, once, the keys to visit: the section itself, its linked
// sections (recursively) and its same-named counterparts in the links of
// its parent chain, as a lookup on the empty path finds them under the
// given lookup flags. The farthest inherited sections come first and the
// section's own keys last; each key name occurs once, as the key of the
// section nearest to the start that has it (anonymous keys are never
// merged). Filters: a value kind (psVALUE_KIND, -1 for every kind) and a
// name pattern: exact name, or with PS_FIND_PREFIX a name prefix (anonymous
// keys never match a prefix; an exact empty pattern matches them only).
// The top bit of the flags (PS_ITER_NO_NAME_FILTER) switches the name
// filter off.
//
// The iterator holds one counted handle on each section it visits (not one
// per key). Like the sections, it belongs to one thread at a time.
#pragma once

#include <climits>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

struct psSECTION_KEY;

inline constexpr int PS_ITER_NO_NAME_FILTER = INT_MIN;   // bit 31

class psSECTION_ITERATOR {
public:
    // Every key of the kind (no name filter).
    psSECTION_ITERATOR(const psSECTION& section, int kind, int flags = 0);
    // Keys named by the pattern, any kind.
    psSECTION_ITERATOR(const psSECTION& section, const char* pattern, int flags = 0);
    psSECTION_ITERATOR(const psSECTION& section, int kind, const char* pattern, int flags = 0);

    // Gathers the entries anew; a null section leaves the iterator at its end.
    void Reset(const psSECTION& section, int kind, const char* pattern, int flags);

    bool IsEnd() const { return position >= entries.Count(); }
    // Moves to the next entry unless at the end; the new position.
    int Next();
    int Count() const { return entries.Count(); }

    // The section holding the current key; null at the end.
    psSECTION GetKeySection() const;
    // The current key's index in that section; -1 at the end.
    int GetKeyIndex() const;
    // The current key's name; the null id at the end.
    dsSTRID GetKeyName() const;
    // A copy of the current value; empty at the end.
    dsDATA GetValue() const;

    int GetInt(int def) const;
    float GetFloat(float def) const;
    int GetBool(int def) const;
    dsSTRING GetString(const dsSTRING& def) const;
    psARRAY GetArray() const;
    psSECTION GetSection() const;

private:
    struct ENTRY {
        psSECTION_BODY* body;   // kept alive by `held`
        int index;
    };

    // The current key; null at the end.
    const psSECTION_KEY* Current() const;

    dsSTRING pattern;
    int kind = -1;
    int flags = 0;
    dsVECTOR<psSECTION> held;
    dsVECTOR<ENTRY> entries;
    int position = 0;
};
