/*
 * Holds one process-wide callback in an atomic and calls it with the load progress; while none is
 * set, a call does nothing.
 */
#include "app/ap_keep_alive.h"

#include <atomic>

namespace {
std::atomic<apKEEP_ALIVE_HOOK> gHook{nullptr};
}

apKEEP_ALIVE_HOOK apSetKeepAliveHook(apKEEP_ALIVE_HOOK hook)
{
    return gHook.exchange(hook);
}

void apKeepAliveDuringLoad(float progress)
{
    if (apKEEP_ALIVE_HOOK hook = gHook.load())
        hook(progress);
}
