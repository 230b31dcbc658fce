// Fuzz support: the calling thread becomes the engine's main thread (index
// 0) and the data system starts, as the program's start-up does first.
#pragma once

#include "engine/ds/ds_startup.h"
#include "engine/os/os_thread.h"

namespace tvxfuzz {

inline void StartDataSystem()
{
    osSetThreadIndex(0);
    osSetMainThreadId(osGetCurrentThreadId());
    dsDataRuntimeInit();
}

}   // namespace tvxfuzz
