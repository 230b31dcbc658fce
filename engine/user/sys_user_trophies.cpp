#include "engine/user/sys_user_trophies.h"

namespace {

sysUSER_TROPHIES* g_trophies = nullptr;

}   // namespace

bool sysUSER_TROPHIES::Init() { return true; }

sysUSER_TROPHIES* sysGetUserTrophies() { return g_trophies; }

void sysSetUserTrophies(sysUSER_TROPHIES* trophies) { g_trophies = trophies; }
