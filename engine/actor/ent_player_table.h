// The program-wide table of player entities by index (0: the first player),
// which gameplay systems walk in index order (the weapon list's save builds
// its preload list from it). The level control enters each player it
// creates. Entries are weak: a destroyed player reads as null, and Add
// takes the first such place before growing the table.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"

class iaIACTOR;

class entPLAYER_TABLE {
public:
    static entPLAYER_TABLE& Get();

    // The entity's index; an entity entered already keeps its place. -1 for null.
    int32_t Add(iaIACTOR* entity);
    // Empties the entity's place (nothing when it is not entered).
    void Remove(const iaIACTOR* entity);
    void Clear() { m_players.clear(); }
    int32_t Count() const { return int32_t(m_players.size()); }
    // The player at the index; null outside the table or for an empty place.
    iaIACTOR* GetPlayer(int32_t index) const;

private:
    std::vector<dsWEAK_REF<iaIACTOR>> m_players;
};
