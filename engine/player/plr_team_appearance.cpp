/*
 * Collects the local team's colour and part names from event variables and the active user's
 * options, and holds the part list received for a remote player. The team queries read variables
 * and options afresh on each call, so a changed option shows at the next one. The received list is
 * shared static state that stays until it is replaced or reset.
 */
#include "engine/player/plr_team_appearance.h"

#include <cstdio>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_strid.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"

namespace {

// The variables the appearance reads.
const dsVAR_INDEX gTeamId{"HackTeamID", false};
const dsVAR_INDEX gTeamMode{"IsTeamMode", false};
const dsVAR_INDEX gIsMp{"IsMP", false};
const dsVAR_INDEX gIsCoop{"IsCoop", false};

// The list is created on first use and never deleted, so it stays valid during static destruction.
// Callers get a reference to the live list and see later changes.
dsVECTOR<dsSTRING>& ReceivedNames()
{
    static auto* names = new dsVECTOR<dsSTRING>();
    return *names;
}

// The variable's current value; empty when it cannot be read.
dsDATA TeamAppearanceReadVar(const dsVAR_INDEX& var)
{
    dsDATA value;
    if (const int32_t index = var.Get(); index >= 0)
        dsEVENT_MGR::GetVarCopy(index, value);
    return value;
}

bool TeamAppearanceReadBool(const dsVAR_INDEX& var)
{
    bool value = false;
    TeamAppearanceReadVar(var).GetBool(value, 1);
    return value;
}

int ReadInt(const dsVAR_INDEX& var)
{
    int value = 0;
    TeamAppearanceReadVar(var).GetInt(value, 1);
    return value;
}

// The active user's option of that key; empty when it does not exist.
dsDATA UserOption(const char* key)
{
    const sslUserMng* users = sslUserMng::Get();
    return cfgGetVar(users ? users->GetPrimaryUserIdx() : 0, key);
}

}   // namespace

bool plrTEAM_APPEARANCE::IsVersusMatch() { return TeamAppearanceReadBool(gIsMp) && !TeamAppearanceReadBool(gIsCoop); }

bool plrTEAM_APPEARANCE::GetTeamColor(int32_t& colour)
{
    const int team = ReadInt(gTeamId);
    if (!TeamAppearanceReadBool(gTeamMode)) {
        colour = -1;
        return false;
    }
    char key[64];
    std::snprintf(key, sizeof(key), "GameOpt.Team%d.color", team);
    const dsDATA option = UserOption(key);
    if (option.IsEmpty())
        return false;
    int value = 0;
    // The second form of the read is tried when the first fails. The caller's colour is written
    // after one succeeds, so an unreadable option leaves it unchanged.
    if (!option.GetInt(value, 1) && !option.GetInt(value, 2))
        return false;
    colour = value;
    return true;
}

void plrTEAM_APPEARANCE::GetTeamPartNames(dsVECTOR<dsSTRING>& names)
{
    if (!IsVersusMatch())
        return;
    const int team = ReadInt(gTeamId);
    // An empty name is skipped but a missing key ends the search. With p0 "a", p1 empty, p2 "b"
    // and no p3, the list gains "a" and "b"; a p4 would not be reached.
    for (int n = 0;; ++n) {
        char key[64];
        std::snprintf(key, sizeof(key), "GameOpt.Team%d.p%d", team, n);
        const dsDATA option = UserOption(key);
        if (option.IsEmpty())
            return;
        dsSTRING name;
        if (option.GetString(name, 1) && !name.IsEmpty())
            names.Push(name);
    }
}

void plrTEAM_APPEARANCE::SetReceivedPartNames(const dsVECTOR<dsSTRING>& names)
{
    dsVECTOR<dsSTRING>& received = ReceivedNames();
    received.Clear();
    for (int32_t i = 0; i < names.Count(); ++i)
        received.Push(names[i]);
}

const dsVECTOR<dsSTRING>& plrTEAM_APPEARANCE::GetReceivedPartNames() { return ReceivedNames(); }

void plrTEAM_APPEARANCE::Reset() { ReceivedNames().Clear(); }
