// ssl's entry point: brings up what the script run time needs of the engine
// (the main thread's index and id, the platform start-up and the data
// system's run-time start-up), then runs the command line.
#include <cstdio>

#include "apps/ssl/ssl_tool.h"
#include "engine/ds/ds_startup.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"

int main(int argc, char** argv)
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    return sslToolRun(argc, argv, stdout, stderr);
}
