// passtool's entry point: brings up what the file system, the data
// system's strings and the render passes need (the main thread's index and
// id, the platform start-up and the data system's run-time start-up), then
// runs the command line. No crash handler is installed.
#include <cstdio>

#include "apps/passtool/passtool.h"
#include "engine/ds/ds_startup.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"

int main(int argc, char** argv)
{
    // The engine's log and error lines reach stderr; one of them means that
    // part of the input was refused or left out, so the run did not succeed.
    osShowOutputOnStderr();
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    const int code = passtoolRun(argc, argv, stdout, stderr);
    return code == 0 && osGetShownOutputCount() > 0 ? 1 : code;
}
