#include "engine/os/ap_keep_alive.h"

#include <atomic>
#include <cstdint>

#include "engine/os/os_thread.h"

namespace {
std::atomic<apKEEP_ALIVE_HOOK> gHook{nullptr};
std::atomic<apLOAD_STOP_QUERY> gStopQuery{nullptr};
thread_local int gPauseDepth = 0;
}   // namespace

apKEEP_ALIVE_HOOK apSetKeepAliveHook(apKEEP_ALIVE_HOOK hook) { return gHook.exchange(hook); }

apKEEP_ALIVE_PAUSE::apKEEP_ALIVE_PAUSE() { ++gPauseDepth; }

apKEEP_ALIVE_PAUSE::~apKEEP_ALIVE_PAUSE() { --gPauseDepth; }

bool apKeepAlivePaused() { return gPauseDepth > 0; }

void apKeepAliveDuringLoad(float progress)
{
    if (gPauseDepth > 0)
        return;
    // Before the main thread is recorded every caller counts as the main
    // thread (tools and tests that load without a shell).
    const uint64_t mainThread = osGetMainThreadId();
    if (mainThread != 0 && osGetCurrentThreadId() != mainThread)
        return;
    if (apKEEP_ALIVE_HOOK hook = gHook.load())
        hook(progress);
}

apLOAD_STOP_QUERY apSetLoadStopQuery(apLOAD_STOP_QUERY query) { return gStopQuery.exchange(query); }

bool apLoadStopRequested()
{
    apKeepAliveDuringLoad(-1.0f);
    const apLOAD_STOP_QUERY query = gStopQuery.load();
    return query && query();
}
