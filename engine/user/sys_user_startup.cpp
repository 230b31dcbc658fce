#include "engine/user/sys_user_startup.h"

bool sysInitUserTrophies() { return true; }

bool sysInitEvents() { return true; }

bool sysInitGameInfo() { return true; }

bool sysInitUserManager() { return true; }

bool sysInitUI() { return true; }

bool sysAddStatisticsCallback() { return true; }
