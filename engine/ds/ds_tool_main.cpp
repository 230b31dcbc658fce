/*
 * Brings the engine up on the calling thread before handing control to the tool's command line.
 */
#include "engine/ds/ds_tool_main.h"

#include "engine/ds/ds_startup.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"

int dsRunTool(int argc, char** argv, dsTOOL_RUN run)
{
    osShowOutputOnStderr();
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    osPlatformInit();
    dsDataRuntimeInit();
    const int code = run(argc, argv, stdout, stderr);
    // A nonzero code passes through unchanged, whatever was shown.
    return code == 0 && osGetShownOutputCount() > 0 ? 1 : code;
}
