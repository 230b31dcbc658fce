/*
 * Plain vectors searched from the front back the unit list and the team counts, so a lookup costs
 * one pass over the entries. The unit list holds weak references and drops the dead ones whenever
 * some unit is removed. The two free functions keep nothing between calls: they walk the caller's
 * unit entries, pass over null and dead ones, and either compare enemies or kill.
 */
#include "engine/ai/ai_group_registries.h"

#include "engine/ai/ai_services.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/online/gs_player_list.h"

bool aiUNIT_LIST::Add(aiUNIT* unit)
{
    if (!unit || IndexOf(unit) >= 0)
        return false;
    m_units.Push(dsWEAK_REF<aiUNIT>(unit));
    return true;
}

void aiUNIT_LIST::Remove(const aiUNIT* unit)
{
    // Entries of units already gone go with it.
    for (int32_t i = m_units.Count() - 1; i >= 0; --i)
        if (!m_units[i].Get() || m_units[i].Get() == unit)
            m_units.Erase(i, 1);
}

int32_t aiUNIT_LIST::IndexOf(const aiUNIT* unit) const
{
    for (int32_t i = 0; unit && i < m_units.Count(); ++i)
        if (m_units[i].Get() == unit)
            return i;
    return -1;
}

// The reference points into m_counts; use it before another call can add an entry.
aiTEAM_COUNTERS::ENTRY& aiTEAM_COUNTERS::Entry(dsSTRID team, int32_t initial)
{
    for (ENTRY& e : m_counts)
        if (e.team == team)
            return e;
    m_counts.Push(ENTRY{team, initial});
    return m_counts.Last();
}

void aiTEAM_COUNTERS::Increase(dsSTRID team)
{
    if (team.IsValid())
        ++Entry(team, 0).count;
}

void aiTEAM_COUNTERS::Decrease(dsSTRID team)
{
    if (!team.IsValid())
        return;
    // A team first seen here starts at 1, so the decrement leaves it at 1 - 1 = 0. A known team
    // already at 0 stays there.
    ENTRY& e = Entry(team, 1);
    if (e.count > 0)
        --e.count;
}

int32_t aiTEAM_COUNTERS::Get(dsSTRID team) const
{
    for (const ENTRY& e : m_counts)
        if (e.team == team)
            return e.count;
    return 0;
}

bool aiSomeUnitPerceivesFirstPlayer(const dsVECTOR<aiUNIT_ENTRY*>& units)
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const gsPLAYER* first = nullptr;
    // Null slots are passed over, so the first player may sit at an index above 0.
    for (int32_t i = 0; !first && i < players.GetCount(); ++i)
        first = players.GetPlayer(i);
    if (!first || !first->entity)
        return false;
    for (const aiUNIT_ENTRY* entry : units)
        if (entry && entry->IsAlive() && entry->GetUnit()->GetEnemy() == first->entity)
            return true;
    return false;
}

int32_t aiKillPlayersEnemies(const dsVECTOR<aiUNIT_ENTRY*>& units)
{
    const auto die = aiGetObjectServices().dieByKind;
    int32_t killed = 0;
    for (const aiUNIT_ENTRY* entry : units) {
        aiUNIT* unit = entry && entry->IsAlive() ? entry->GetUnit() : nullptr;
        if (!unit || !aiIsEnemyOfPlayers(aiGetObjectTeam(unit)))
            continue;
        if (die)
            die(*unit, "RAGDOLL");
        ++killed;
    }
    return killed;
}
