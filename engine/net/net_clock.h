// The network layers' millisecond clock.
//
// Every timer of the transport, the handshake and the connection table reads
// this one function. It is dsGetTimeMs by default; a test or the in-memory
// transport puts a fake clock in place so that resends, time-outs and frees
// happen at chosen times. Values are 32-bit and wrap; differences are taken
// as signed values of 32 or 16 bits.
#pragma once

#include <cstdint>

namespace net {

using NET_CLOCK = uint32_t (*)(void* context);

// Puts a clock in place; null restores dsGetTimeMs.
void SetClock(NET_CLOCK clock, void* context);
uint32_t GetTimeMs();

// Puts a clock in place for its lifetime and restores the previous one.
class SCOPED_CLOCK {
public:
    SCOPED_CLOCK(NET_CLOCK clock, void* context);
    ~SCOPED_CLOCK();
    SCOPED_CLOCK(const SCOPED_CLOCK&) = delete;
    SCOPED_CLOCK& operator=(const SCOPED_CLOCK&) = delete;

private:
    NET_CLOCK m_previous;
    void* m_previousContext;
};

}   // namespace net
