// The small registries the AI system keeps beside its groups (the group
// manager holds them): a list of units, the active units of each team, and
// the test behind the flag that some unit perceives the first player.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
class aiUNIT_ENTRY;

// Weak references to units, each listed once; an entry whose unit is gone
// answers null. The AI system lists every unit from its start
// (aiSYSTEM::RegisterUnit) until its death or removal.
class aiUNIT_LIST {
public:
    // False for null or a unit already listed.
    bool Add(aiUNIT* unit);
    // The unit goes, and every entry whose unit is gone.
    void Remove(const aiUNIT* unit);
    // -1 when absent.
    int32_t IndexOf(const aiUNIT* unit) const;
    int32_t Count() const { return m_units.Count(); }
    aiUNIT* At(int32_t i) const { return i >= 0 && i < m_units.Count() ? m_units[i].Get() : nullptr; }
    void Clear() { m_units.Clear(); }

private:
    dsVECTOR<dsWEAK_REF<aiUNIT>> m_units;
};

// The number of active units of each team: an activation counts up, a
// deactivation down, never below 0. A null team is skipped.
class aiTEAM_COUNTERS {
public:
    void Increase(dsSTRID team);
    void Decrease(dsSTRID team);
    // 0 for a team never counted.
    int32_t Get(dsSTRID team) const;
    void Clear() { m_counts.Clear(); }

private:
    struct ENTRY {
        dsSTRID team;
        int32_t count = 0;
    };
    ENTRY& Entry(dsSTRID team, int32_t initial);

    dsVECTOR<ENTRY> m_counts;   // few teams: a list
};

// Whether, with at least one player, some living unit of the list (the
// first in order is enough) has the first player's entity as its enemy.
bool aiSomeUnitPerceivesFirstPlayer(const dsVECTOR<aiUNIT_ENTRY*>& units);

// The developer switch "dbg_ai_kill_enemies": each AI frame while it is on,
// every living unit of the list whose team is an enemy of "PLAYERS" dies
// with the death "RAGDOLL" (through the health property's service).
inline constexpr char aiDBG_KILL_ENEMIES[] = "dbg_ai_kill_enemies";
// Those deaths; the number of units sent to them.
int32_t aiKillPlayersEnemies(const dsVECTOR<aiUNIT_ENTRY*>& units);
