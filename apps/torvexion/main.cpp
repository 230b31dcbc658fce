// The game executable. Until the application shell lands it brings up the
// platform layer (main thread, processor count, crash handler), prints its
// version line and ends.
#include <cstdio>

#include "ds/ds_string.h"
#include "os/os_crash.h"
#include "os/os_sysinfo.h"
#include "os/os_thread.h"

int main()
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    osInstallCrashHandler();

    dsSTRING version = dsStrFormat("%d.%d.%d", TVX_VERSION_MAJOR, TVX_VERSION_MINOR, TVX_VERSION_BUILD);
    std::printf("%s\n", version.CStr());
    return 0;
}
