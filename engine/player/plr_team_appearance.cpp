#include "engine/player/plr_team_appearance.h"

#include <cstdio>
#include <initializer_list>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"

namespace {

// A variable's index, registered on first use; -1 until then or without
// the event manager.
struct TEAM_VAR {
    const char* name;
    int32_t index = -1;
};

TEAM_VAR gTeamId{"HackTeamID"};
TEAM_VAR gTeamMode{"IsTeamMode"};
TEAM_VAR gIsMp{"IsMP"};
TEAM_VAR gIsCoop{"IsCoop"};

dsVECTOR<dsSTRING>& ReceivedNames()
{
    static auto* names = new dsVECTOR<dsSTRING>();
    return *names;
}

// The variable's current value; empty when it cannot be read.
dsDATA ReadVar(TEAM_VAR& var)
{
    dsDATA value;
    if (!dsEVENT_MGR::IsCreated())
        return value;
    if (var.index < 0)
        var.index = dsEVENT_MGR::RegisterVar(dsSTRID(var.name), false);
    if (var.index >= 0)
        dsEVENT_MGR::GetVarCopy(var.index, value);
    return value;
}

bool ReadBool(TEAM_VAR& var)
{
    bool value = false;
    ReadVar(var).GetBool(value, 1);
    return value;
}

int ReadInt(TEAM_VAR& var)
{
    int value = 0;
    ReadVar(var).GetInt(value, 1);
    return value;
}

// The active user's option of that key; empty when it does not exist.
dsDATA UserOption(const char* key)
{
    const sslUserMng* users = sslUserMng::Get();
    return cfgGetVar(users ? users->GetPrimaryUserIdx() : 0, key);
}

}   // namespace

bool plrTEAM_APPEARANCE::IsVersusMatch() { return ReadBool(gIsMp) && !ReadBool(gIsCoop); }

bool plrTEAM_APPEARANCE::GetTeamColor(int32_t& colour)
{
    const int team = ReadInt(gTeamId);
    if (!ReadBool(gTeamMode)) {
        colour = -1;
        return false;
    }
    char key[64];
    std::snprintf(key, sizeof(key), "GameOpt.Team%d.color", team);
    const dsDATA option = UserOption(key);
    if (option.IsEmpty())
        return false;
    int value = 0;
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

void plrTEAM_APPEARANCE::Reset()
{
    ReceivedNames().Clear();
    for (TEAM_VAR* var : {&gTeamId, &gTeamMode, &gIsMp, &gIsCoop})
        var->index = -1;
}
