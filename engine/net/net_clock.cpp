#include "engine/net/net_clock.h"

#include "engine/os/ds_stopwatch.h"

namespace net {

namespace {

NET_CLOCK g_netClock = nullptr;
void* g_netClockContext = nullptr;

}   // namespace

void SetClock(NET_CLOCK clock, void* context)
{
    g_netClock = clock;
    g_netClockContext = context;
}

uint32_t GetTimeMs() { return g_netClock != nullptr ? g_netClock(g_netClockContext) : dsGetTimeMs(); }

SCOPED_CLOCK::SCOPED_CLOCK(NET_CLOCK clock, void* context) : previous(g_netClock), previousContext(g_netClockContext)
{
    SetClock(clock, context);
}

SCOPED_CLOCK::~SCOPED_CLOCK() { SetClock(previous, previousContext); }

}   // namespace net
