// The game executable.
#include "apps/torvexion/entry.h"
#include "engine/os/os_crash.h"

// Installs the crash handler first, so GameMain already runs under it.
int main(int argc, char** argv)
{
    osInstallCrashHandler();
    return GameMain(argc, argv);
}
