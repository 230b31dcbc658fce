// objtool's entry point: brings up what the object readers need of the
// engine (the main thread's index and id, the platform start-up and the
// data system's run-time start-up), then runs the command line.
//
// No crash handler is installed: a developer tool should not leave a
// "minidump.dmp" in whatever directory it was run from.
#include <cstdio>

#include "apps/objtool/objtool.h"
#include "engine/ds/ds_startup.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"

int main(int argc, char** argv)
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    return objtoolRun(argc, argv, stdout, stderr);
}
