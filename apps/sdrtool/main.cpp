// sdrtool's entry point: brings up what the file system and the data
// system's strings need (the main thread's index and id, the platform
// start-up and the data system's run-time start-up), then runs the command
// line. No crash handler is installed.
#include <cstdio>

#include "apps/sdrtool/sdrtool.h"
#include "engine/ds/ds_startup.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"

int main(int argc, char** argv)
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    return sdrtoolRun(argc, argv, stdout, stderr);
}
