/*
 * Resolves the active user's configuration at each call, falling back to user index 0.
 */
#include "engine/user/sys_user_options.h"

#include "engine/user/gs_user_mng.h"

apCONFIG* sysUSER_OPTIONS::GetForActiveUser()
{
    const sslUserMng* users = sslUserMng::Get();
    return sslUserMng::GetUserConfig(users ? users->GetPrimaryUserIdx() : 0);
}
