// The game executable.
#include "entry.h"
#include "os/os_crash.h"

int main(int argc, char** argv)
{
    osInstallCrashHandler();
    return GameMain(argc, argv);
}
