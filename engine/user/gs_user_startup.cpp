/*
 * Starts and stops the user services by passing each call on to the service's own create or
 * destroy function. The work added here is wiring: the video settings get callbacks into the user
 * configuration, and the leaderboard file is chosen before the statistics manager is made.
 */
#include "engine/user/gs_user_startup.h"

#include <string>

#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_notify_sys.h"
#include "engine/user/gs_options_sys.h"
#include "engine/user/gs_rich_presence.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_saves_mng.h"
#include "engine/user/gs_user_stat.h"
#include "engine/user/sys_user_options.h"
#include "engine/video/vid_settings.h"
#include "platform/plt_store_leaderboard.h"

bool gsInitUserScriptManager() { return sslUserMng::Create(); }

namespace {

// Falls back to user 0 when there is no user manager, so a save of the options still names a user.
int PrimaryUser()
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetPrimaryUserIdx() : 0;
}

}   // namespace

bool gsInitUserConfig(const char* fileName, void (*resetSoundSettings)())
{
    // The built-in defaults are tested first; when they are null, the configuration manager is not
    // created at all.
    if (cfgGetDefaultUserConfig()->GetSection().IsNull() ||
        !UserConfigMng::Create(fileName, [] { vidApplyQuality(0); }))
        return false;
    vidQUALITY_SERVICES services;
    services.getUserOptions = [] { return sysUSER_OPTIONS::GetForActiveUser(); };
    services.saveUserOptions = [] { UserConfigMng::SaveUserConfig(PrimaryUser()); };
    services.resetSoundSettings = resetSoundSettings;
    vidSetQualityServices(&services);
    return true;
}

bool gsInitOptions() { return gsOptionsSysCreate(); }

void gsShutdownUserConfig()
{
    gsOptionsSysDestroy();
    // The video settings must let go of their callbacks before the manager is destroyed, because
    // saveUserOptions calls straight into it.
    vidSetQualityServices(nullptr);
    UserConfigMng::Destroy();
}

bool gsInitPresence() { return gsRICH_PRESENCE::Create(); }

void gsShutdownPresence() { gsRICH_PRESENCE::Destroy(); }

bool gsInitScoreboards()
{
    // The local leaderboards live in the save folder; without one they
    // last for the run.
    char folder[osMAX_PATH];
    if (osGetSaveFolder(folder, sizeof folder))
        pltLeaderboardSetFile(std::string(folder) + "/leaderboards.dat");
    return sslUserStat::Create();
}

void gsShutdownScoreboards() { sslUserStat::Destroy(); }

bool gsInitSavesManager() { return sslUserSavesMng::Create(); }

bool gsInitNotifications() { return ntfNotifySysCreate(); }

void gsShutdownNotifications() { ntfNotifySysDestroy(); }
