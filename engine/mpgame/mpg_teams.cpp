/*
 * Keeps the registered teams and their ordered relations in two vectors searched linearly, and
 * fills them from team sections. Members that change the table move the static counters, which is
 * how gsTEAM_ID and other holders of worked-out answers learn that these are out of date. A
 * section is applied in two stages, the team list and then the relations, because SetRelation
 * refuses teams that are not registered yet.
 */
#include "engine/mpgame/mpg_teams.h"

#include <algorithm>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// A "+NAME" or "-NAME" entry: its sign and the name's id (looked up only).
bool ReadEntry(const psARRAY& array, int i, char& sign, dsSTRID& team)
{
    const dsSTRING text = array.GetString(i, dsSTRING());
    // Two characters are the least that hold a sign and a name, so a lone "+" is refused here.
    if (text.Length() < 2 || (text.CStr()[0] != '+' && text.CStr()[0] != '-'))
        return false;
    sign = text.CStr()[0];
    team = dsSTRID(text.CStr() + 1, true);
    return true;
}

}   // namespace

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
    // A team already listed still answers true but moves no count, so answers kept by gsTEAM_ID
    // stay current.
    if (std::find(m_teams.begin(), m_teams.end(), team) == m_teams.end()) {
        m_teams.push_back(team);
        NoteListChange();
    }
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
    // Only this exact order is replaced. A value stored for the reversed pair stays, so A to B can
    // be 1 while B to A is 2.
    const int32_t stored = Find(from, to);
    if (stored >= 0)
        m_relations[size_t(stored)].value = value;
    else
        m_relations.push_back(RELATION{from, to, value});
    NoteStandingChange();
    return true;
}

int32_t gsTEAMS::GetRelation(dsSTRID a, dsSTRID b) const
{
    const dsSTRID neutral = gsTeamNeutralId();
    if (a == neutral || b == neutral)
        return gsTEAM_NEUTRAL;
    // The reversed pair is asked only when this order has nothing stored: an explicit 0 for (a, b)
    // wins over a 1 for (b, a).
    int32_t stored = Find(a, b);
    if (stored < 0)
        stored = Find(b, a);
    return stored >= 0 ? m_relations[size_t(stored)].value : gsTEAM_NEUTRAL;
}

void gsTEAMS::Clear()
{
    m_teams.clear();
    m_relations.clear();
    NoteListChange();
}

bool gsTEAMS::RemoveTeam(dsSTRID team)
{
    if (team == gsTeamNeutralId() || !IsKnownTeam(team))
        return false;
    // Must run before the erase, since SetRelation refuses unknown teams. The relations are
    // overwritten with zeros, not removed, so they outlive the team: registered again, it starts
    // neutral to the teams listed now.
    for (const dsSTRID other : std::vector<dsSTRID>(m_teams)) {
        SetRelation(team, other, gsTEAM_NEUTRAL);
        SetRelation(other, team, gsTEAM_NEUTRAL);
    }
    m_teams.erase(std::find(m_teams.begin(), m_teams.end(), team));
    NoteListChange();
    return true;
}

void gsTEAMS::ApplySection(const psSECTION& section)
{
    if (section.IsNull())
        return;
    const psARRAY registered = section.GetArray("RegisteredTeamIDs");
    char sign = 0;
    dsSTRID team;
    for (int i = 0; !registered.IsNull() && i < registered.Count(); ++i) {
        if (!ReadEntry(registered, i, sign, team))
            continue;
        if (sign == '+')
            AddTeam(team);
        else
            RemoveTeam(team);
    }
    const psSECTION teams = section.GetSectionDef("Teams");
    if (teams.IsNull())
        return;
    static const struct {
        const char* key;
        int32_t relation;
    } kLists[] = {{"enemy", gsTEAM_ENEMY}, {"neutral", gsTEAM_NEUTRAL}, {"friend", gsTEAM_FRIEND}};
    for (const dsSTRID self : std::vector<dsSTRID>(m_teams)) {
        const psSECTION own = teams.GetSectionDef(self.GetStr());
        if (own.IsNull())
            continue;
        // The lists apply in table order, so the last one wins: "+B" under both "enemy" and
        // "friend" leaves 2.
        for (const auto& list : kLists) {
            const psARRAY entries = own.GetArray(list.key);
            for (int i = 0; !entries.IsNull() && i < entries.Count(); ++i) {
                dsSTRID other;
                if (!ReadEntry(entries, i, sign, other) || !IsKnownTeam(other))
                    continue;
                if (sign == '+')
                    SetRelation(self, other, list.relation);
                else if (GetRelation(self, other) == list.relation)
                    SetRelation(self, other, gsTEAM_NEUTRAL);
            }
        }
    }
}

void gsTEAM_ID::Resolve() const
{
    // The change count starts at 1, so the 0 that a new or freshly set id holds in m_readAt
    // differs from it and brings the next Get here.
    m_read = gsTEAMS::Get().IsKnownTeam(m_id) ? m_id : gsTeamNeutralId();
    m_readAt = gsTEAMS::TeamChanges();
}

bool gsTEAMS::LoadDefaults()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return false;
    psSECTION root = loader->LoadPakRecord("default_teams.ps", nullptr, nullptr);
    if (root.IsNull())
        return false;
    // The defaults are laid over what the table already holds; nothing is cleared first.
    ApplySection(root);
    return true;
}
