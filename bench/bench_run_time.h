// The run time the benchmarks that make actors start once: thread index 0
// (the main thread), the script system, the parameter loader and the actor
// manager.
#pragma once

#include "engine/actor/ia_manager.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

inline void BenchStartRunTime()
{
    osSetThreadIndex(0);
    sslGetSystem()->Init();
    psLoaderCreate();
    iaMANAGER::Get().Init();
}
