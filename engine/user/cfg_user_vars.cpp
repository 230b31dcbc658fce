#include "engine/user/cfg_user_vars.h"

#include <cstring>
#include <memory>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_bool.h"
#include "engine/user/gs_user_mng.h"

namespace {
// The users of the list while the user manager does not exist: the login
// of the operating system.
constexpr int kUserCount = 1;
constexpr char kUserConfigName[] = "user.cfg";

// A user configuration over the built-in user defaults, which it answers
// for their name; it stores nothing.
class USER_CONFIG final : public apCONFIG {
public:
    bool Load(const char* name, psSECTION& out) override
    {
        if (!name || std::strcmp(name, apBUILTIN_USER_CONFIG_NAME) != 0)
            return false;
        out = apGetBuiltinUserConfig();
        return !out.IsNull();
    }
};

std::unique_ptr<apCONFIG> gUserConfig;
std::unique_ptr<apCONFIG> gDefaultConfig;
const dsEVENT_INDEX gChangedEvent("gsCfgVarChanged");

// The configuration, made over the built-in defaults on first use; one
// made before the parameter-script loader existed (and so without a
// section) takes them as soon as they parse.
apCONFIG& Kept(std::unique_ptr<apCONFIG>& config)
{
    if (!config)
        config = std::make_unique<USER_CONFIG>();
    if (config->GetSection().IsNull())
        config->LoadBase(apBUILTIN_USER_CONFIG_NAME, kUserConfigName);
    return *config;
}
}   // namespace

int cfgGetUserCount()
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetUserCount() : kUserCount;
}

bool cfgIsUserSignedIn(int userID) { return userID >= 0 && userID < cfgGetUserCount(); }

TVX_STAND_IN("cfgGetUserConfig", "the users' configurations: user 0's and the shared default one in memory over "
                                 "the built-in user defaults, neither loaded from nor saved to \"user.cfg\"");
apCONFIG* cfgGetUserConfig(int userID)
{
    if (userID == -1)
        return apConfigGetGlobal();
    if (userID == 0)
        return &Kept(gUserConfig);
    return cfgGetDefaultUserConfig();
}

apCONFIG* cfgGetDefaultUserConfig() { return &Kept(gDefaultConfig); }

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
    const int32_t event = gChangedEvent.Get();
    if (event < 0)
        return true;
    const char* dot = std::strchr(key, '.');
    dsFIXED_PARAM_LIST<4> params;
    params.Add(dsSTRID("userID"), dsDATA(userID));
    params.Add(dsSTRID("section"), dsDATA::FromString(dot ? dsSTRING(key, int(dot - key)) : dsSTRING()));
    params.Add(dsSTRID("fullName"), dsDATA::FromString(dsSTRING(key)));
    params.Add(dsSTRID("value"), value);
    dsEVENT_MGR::FireEvent(event, &params);
    return true;
}

void cfgResetUserConfigs()
{
    gUserConfig.reset();
    gDefaultConfig.reset();
}
