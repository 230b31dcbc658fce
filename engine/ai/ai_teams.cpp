/*
 * Works out how teams stand to each other by reading each object's team from its game-info
 * property and looking the pair up in the table behind gsTEAMS::Get(). A relation has a direction:
 * (a, b) and (b, a) are separate look-ups, so argument order matters. The two unit commands check
 * their guard and pick a centre, then leave the counting to aiCountNeutralsAround. A team change
 * is written to the property first and then reported to the AI system.
 */
#include "engine/ai/ai_teams.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpgame/mpg_teams.h"

namespace {

propGAME_INFO_IFACE* GameInfo(const iaIACTOR* object) { return object ? propGetGameInfo(object) : nullptr; }

// A team the table does not know counts as "NEUTRAL".
dsSTRID KnownOrNeutral(dsSTRID team) { return gsTEAMS::Get().IsKnownTeam(team) ? team : gsTeamNeutralId(); }

}   // namespace

dsSTRID aiTeamPlayersId()
{
    static const dsSTRID players("PLAYERS");
    return players;
}

uint32_t aiTeamKey(dsSTRID team)
{
    if (!team.IsValid())
        return 0;
    // Teams are few and ids live for the process: a list, numbered from 1.
    static dsVECTOR<dsSTRID> keyed;
    // Nothing is removed from the list, so a team keeps its index and its number. The first team
    // asked for lands at index 0 and gets 1, the next gets 2; the added 1 keeps 0 free for the
    // null team.
    const int32_t at = keyed.FindFrom(team);
    return uint32_t(at >= 0 ? at : keyed.Push(team)) + 1;
}

dsSTRID aiGetObjectTeam(const iaIACTOR* object)
{
    const propGAME_INFO_IFACE* info = GameInfo(object);
    return info ? info->GetTeam() : gsTeamNeutralId();
}

bool aiIsEnemyOfPlayers(dsSTRID team) { return gsTEAMS::Get().GetRelation(team, aiTeamPlayersId()) == gsTEAM_ENEMY; }

bool aiSetTeamsRelation(const char* from, const char* to, int32_t relation)
{
    const dsSTRID a(from), b(to);
    gsTEAMS& teams = gsTEAMS::Get();
    if (!teams.IsKnownTeam(a) || !teams.IsKnownTeam(b))
        return false;
    return teams.SetRelation(a, b, relation);
}

bool aiIsFriendly(const iaIACTOR* a, const iaIACTOR* b)
{
    if (!dynamic_cast<const entENTITY*>(a) || !dynamic_cast<const entENTITY*>(b))
        return false;
    // Tested before the teams, so an entity is friendly to itself whatever the table holds.
    if (a == b)
        return true;
    const dsSTRID ta = aiGetObjectTeam(a), tb = aiGetObjectTeam(b);
    const gsTEAMS& teams = gsTEAMS::Get();
    // One neutral direction is not enough: if a's team is neutral to b's but b's is an enemy of
    // a's, the answer is false.
    return teams.GetRelation(ta, tb) == gsTEAM_NEUTRAL && teams.GetRelation(tb, ta) == gsTEAM_NEUTRAL;
}

int32_t aiCountNeutralsAround(const aiUNIT& caller, const m3dV& centre, float radius)
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return 0;
    const dsSTRID mine = aiGetObjectTeam(&caller);
    // Squared lengths are compared, which needs no square root: with radius 5 the limit is 25, and
    // an offset of (3, 4, 0) gives 25 and still counts.
    const float limit = radius * radius;
    int32_t count = 0;
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        const aiUNIT* unit = entry ? entry->GetUnit() : nullptr;
        if (!unit)
            continue;
        const m3dV d = unit->GetPosition() - centre;
        if (d.x * d.x + d.y * d.y + d.z * d.z > limit)
            continue;
        if (gsTEAMS::Get().GetRelation(KnownOrNeutral(aiGetObjectTeam(unit)), mine) == gsTEAM_NEUTRAL)
            ++count;
    }
    return count;
}

int32_t aiCountMyNeutralsAroundMe(const aiUNIT& unit, float radius)
{
    if (unit.IsBlocked("CountMyNeutralsAroundMe()", 0) || !aiGetSystem())
        return 0;
    return aiCountNeutralsAround(unit, unit.GetPosition(), radius);
}

int32_t aiCountMyNeutralsAroundEnemy(const aiUNIT& unit, float radius)
{
    if (unit.IsBlocked("CountMyNeutralsAroundEnemy()", 0) || !aiGetSystem())
        return 0;
    const aiENEMY_TRK* enemy = unit.GetSubsystems().enemy.Get();
    const iaIACTOR* target = enemy ? enemy->GetEnemy() : nullptr;
    const auto* entity = dynamic_cast<const entENTITY*>(target);
    if (!entity)
        return 0;
    m3dV centre, direction;
    const_cast<entENTITY*>(entity)->GetPosDir(centre, direction);
    // The unit stays the caller although the centre is the enemy's, so neutrality is judged
    // against the unit's own team.
    return aiCountNeutralsAround(unit, centre, radius);
}

bool aiLoadDefaultTeams() { return gsTEAMS::Get().LoadDefaults(); }

const char* aiGetTeamName(const aiUNIT& unit)
{
    const propGAME_INFO_IFACE* info = GameInfo(&unit);
    return info ? info->GetTeam().GetStr() : "";
}

void aiSetTeamName(aiUNIT& unit, const char* name)
{
    propGAME_INFO_IFACE* info = GameInfo(&unit);
    const dsSTRID team(name);
    if (!info || team.IsEmpty() || !gsTEAMS::Get().IsKnownTeam(team))
        return;
    info->SetTeam(team);
    // The AI system's entry and team counters follow the change.
    if (aiSYSTEM* system = aiGetSystem())
        system->UnitTeamChanged(&unit);
}
