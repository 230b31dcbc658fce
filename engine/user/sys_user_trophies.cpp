#include "engine/user/sys_user_trophies.h"

#include "engine/os/os_stand_in.h"

namespace {

sysUSER_TROPHIES* g_trophies = nullptr;

}   // namespace

TVX_STAND_IN("sysUSER_TROPHIES::Init", "initialises the per-user trophy storage once the user manager exists");
bool sysUSER_TROPHIES::Init() { return true; }

TVX_STAND_IN("sysUSER_TROPHIES", "the per-user trophy storage: the class with an Init answering true; none is made");
sysUSER_TROPHIES* sysGetUserTrophies() { return g_trophies; }

void sysSetUserTrophies(sysUSER_TROPHIES* trophies) { g_trophies = trophies; }
