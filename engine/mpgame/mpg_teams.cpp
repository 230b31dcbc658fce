#include "engine/mpgame/mpg_teams.h"

#include <algorithm>

dsSTRID gsTeamNeutralId()
{
    static const dsSTRID neutral("NEUTRAL");
    return neutral;
}

gsTEAMS& gsTEAMS::Get()
{
    static gsTEAMS table;
    return table;
}

bool gsTEAMS::AddTeam(dsSTRID team)
{
    if (!team.IsValid() || team.IsEmpty() || team == gsTeamNeutralId())
        return false;
    if (std::find(m_teams.begin(), m_teams.end(), team) == m_teams.end())
        m_teams.push_back(team);
    return true;
}

bool gsTEAMS::IsKnownTeam(dsSTRID team) const
{
    if (team == gsTeamNeutralId())
        return true;
    return team.IsValid() && !team.IsEmpty() && std::find(m_teams.begin(), m_teams.end(), team) != m_teams.end();
}

int32_t gsTEAMS::Find(dsSTRID from, dsSTRID to) const
{
    for (size_t i = 0; i < m_relations.size(); ++i)
        if (m_relations[i].from == from && m_relations[i].to == to)
            return int32_t(i);
    return -1;
}

bool gsTEAMS::SetRelation(dsSTRID from, dsSTRID to, int32_t value)
{
    const dsSTRID neutral = gsTeamNeutralId();
    if (from == neutral || to == neutral || !IsKnownTeam(from) || !IsKnownTeam(to) || value < gsTEAM_NEUTRAL ||
        value > gsTEAM_FRIEND)
        return false;
    const int32_t stored = Find(from, to);
    if (stored >= 0)
        m_relations[size_t(stored)].value = value;
    else
        m_relations.push_back(RELATION{from, to, value});
    return true;
}

int32_t gsTEAMS::GetRelation(dsSTRID a, dsSTRID b) const
{
    const dsSTRID neutral = gsTeamNeutralId();
    if (a == neutral || b == neutral)
        return gsTEAM_NEUTRAL;
    int32_t stored = Find(a, b);
    if (stored < 0)
        stored = Find(b, a);
    return stored >= 0 ? m_relations[size_t(stored)].value : gsTEAM_NEUTRAL;
}

void gsTEAMS::Clear()
{
    m_teams.clear();
    m_relations.clear();
}
