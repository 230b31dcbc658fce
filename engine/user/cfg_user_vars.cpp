#include "engine/user/cfg_user_vars.h"

#include <cstring>
#include <memory>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_bool.h"

namespace {
constexpr int kUserCount = 1;

std::unique_ptr<apCONFIG> gUserConfig;
std::unique_ptr<apCONFIG> gFallbackConfig;
int32_t gChangedEvent = -1;

apCONFIG& Kept(std::unique_ptr<apCONFIG>& config)
{
    if (!config)
        config = std::make_unique<apCONFIG>();
    return *config;
}
}   // namespace

int cfgGetUserCount() { return kUserCount; }

bool cfgIsUserSignedIn(int userID) { return userID >= 0 && userID < kUserCount; }

TVX_STAND_IN("cfgGetUserConfig", "the users' configurations: user 0's and the fallback one in memory, neither "
                                 "loaded nor saved");
apCONFIG* cfgGetUserConfig(int userID)
{
    if (userID == -1)
        return apConfigGetGlobal();
    if (userID >= 0 && userID < kUserCount)
        return &Kept(gUserConfig);
    return &Kept(gFallbackConfig);
}

dsDATA cfgGetVar(int userID, const char* key)
{
    const apCONFIG* config = cfgGetUserConfig(userID);
    if (!config || !key)
        return dsDATA();
    dsDATA value = config->Get(key);
    if (value.GetType() == &psGetBoolType())
        return dsDATA::FromBool(value.AsBool());
    return value;
}

bool cfgSetVar(int userID, const char* key, const dsDATA& value)
{
    apCONFIG* config = cfgGetUserConfig(userID);
    if (!config || !key || !config->Set(key, value, false))
        return false;
    if (!dsEVENT_MGR::IsCreated())
        return true;
    if (gChangedEvent < 0)
        gChangedEvent = dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged");
    if (gChangedEvent < 0)
        return true;
    const char* dot = std::strchr(key, '.');
    dsFIXED_PARAM_LIST<4> params;
    params.Add(dsSTRID("userID"), dsDATA(userID));
    params.Add(dsSTRID("section"), dsDATA::FromString(dot ? dsSTRING(key, int(dot - key)) : dsSTRING()));
    params.Add(dsSTRID("fullName"), dsDATA::FromString(dsSTRING(key)));
    params.Add(dsSTRID("value"), value);
    dsEVENT_MGR::FireEvent(gChangedEvent, &params);
    return true;
}

void cfgResetUserConfigs()
{
    gUserConfig.reset();
    gFallbackConfig.reset();
}
