/*
 * Keeps one process-wide trophy object behind a global pointer and hands unlocked ids to the store
 * layer, ignoring the user.
 */
#include "engine/user/sys_user_trophies.h"

#include "platform/plt_store.h"

namespace {

sysUSER_TROPHIES* gTrophies = nullptr;

}   // namespace

bool sysUSER_TROPHIES::Init() { return true; }

bool sysUSER_TROPHIES::ReportUnlocked(const sysUSER*, dsSTRID id) { return pltStoreUnlockAchievement(id.GetStr()); }

bool sysUSER_TROPHIES::CreateSingleton()
{
    if (!gTrophies)
        gTrophies = new sysUSER_TROPHIES;
    return true;
}

void sysUSER_TROPHIES::DestroySingleton()
{
    delete gTrophies;
    gTrophies = nullptr;
}

sysUSER_TROPHIES* sysGetUserTrophies() { return gTrophies; }

// The previous object is not deleted here; DestroySingleton later deletes whatever was set.
void sysSetUserTrophies(sysUSER_TROPHIES* trophies) { gTrophies = trophies; }
