/*
 * Creates and deletes the layer's shared objects through their get and set functions. A start-up
 * call that finds its object already set leaves it alone, and a shut-down call clears the pointer
 * after the delete, so either can be repeated. Statistics polling goes through one fixed frame
 * callback that reads a replaceable pointer.
 */
#include "engine/user/sys_user_startup.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/os/os_stand_in.h"
#include "engine/user/sys_events.h"
#include "engine/user/sys_ui.h"
#include "engine/user/sys_user.h"
#include "engine/user/sys_user_mng.h"
#include "engine/user/sys_user_trophies.h"

bool sysInitUserTrophies() { return sysUSER_TROPHIES::CreateSingleton(); }

bool sysInitEvents()
{
    if (!sysGetEvents())
        sysSetEvents(new sysEVENTS);
    return true;
}

TVX_STAND_IN("sysInitGameInfo", "creates and initialises the game information (game_info::SYSTEM)");
bool sysInitGameInfo() { return true; }

bool sysInitUserManager()
{
    sysGetRefUserType();
    if (sysGetUserManager())
        return true;
    auto* manager = new sysUSER_MNG_PC;
    // Set before Init, so code that Init runs can already reach the manager through
    // sysGetUserManager.
    sysSetUserManager(manager);
    return manager->Init();
}

bool sysInitUI()
{
    if (!sysGetUI())
        sysSetUI(new sysUI);
    return true;
}

void sysDestroyUI()
{
    delete sysGetUI();
    sysSetUI(nullptr);
}

void sysDestroyUserManager()
{
    // The users' deactivations are fired while the manager still answers.
    delete sysGetUserManager();
    sysSetUserManager(nullptr);
}

void sysDestroyUserTrophies() { sysUSER_TROPHIES::DestroySingleton(); }

void sysDestroyEvents()
{
    delete sysGetEvents();
    sysSetEvents(nullptr);
}

namespace {

void (*gStatisticsPoll)() = nullptr;

void RunStatisticsPoll()
{
    if (gStatisticsPoll)
        gStatisticsPoll();
}

}   // namespace

bool sysAddStatisticsCallback()
{
    // Removing first keeps the callback from being registered twice when this is called again.
    gsFRAME_STATE::RemoveFrameCallback(&RunStatisticsPoll);
    gsFRAME_STATE::AddFrameCallback(&RunStatisticsPoll);
    return true;
}

void sysSetStatisticsPoll(void (*poll)()) { gStatisticsPoll = poll; }
