/*
 * Holds the clock in use as a function and its context; GetTimeMs falls back to dsGetTimeMs when
 * none is set, and nested SCOPED_CLOCK objects must end in reverse order.
 */
#include "engine/net/net_clock.h"

#include "engine/os/ds_stopwatch.h"

namespace net {

namespace {

NET_CLOCK gNetClock = nullptr;
void* gNetClockContext = nullptr;

}   // namespace

void SetClock(NET_CLOCK clock, void* context)
{
    gNetClock = clock;
    gNetClockContext = context;
}

uint32_t GetTimeMs() { return gNetClock != nullptr ? gNetClock(gNetClockContext) : dsGetTimeMs(); }

SCOPED_CLOCK::SCOPED_CLOCK(NET_CLOCK clock, void* context) : m_previous(gNetClock), m_previousContext(gNetClockContext)
{
    SetClock(clock, context);
}

SCOPED_CLOCK::~SCOPED_CLOCK() { SetClock(m_previous, m_previousContext); }

}   // namespace net
