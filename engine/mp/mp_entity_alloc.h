// mpID_ALLOCATOR: the serials of world entity ids, one bit per serial
// (65,536), and a ring of the last 256 released serials.
//
// `Alloc` takes the lowest free serial, scanning 2,048 words and skipping
// full ones. `ReleaseDelayed` keeps a serial taken until 256 further
// serials were released, so an id just given up is not handed to a new
// entity while messages naming the old one may still be on their way.
// `ReleaseNow` frees a serial at once, `Take` marks one used (an id another
// machine assigned).
//
// Main thread only.
#pragma once

#include <cstdint>

class mpID_ALLOCATOR {
public:
    static constexpr int32_t kWords = 2048;
    static constexpr int32_t kSerials = kWords * 32;
    static constexpr int32_t kRingSize = 256;

    mpID_ALLOCATOR() { Reset(); }

    // The lowest free serial, now used; -1 when all are used.
    int32_t Alloc();
    // Frees the serial released 256 releases ago and keeps this one in its
    // place. Serials outside 0..65535 are ignored.
    void ReleaseDelayed(int32_t serial);
    void ReleaseNow(int32_t serial);
    void Take(int32_t serial);
    bool IsUsed(int32_t serial) const;
    // Every serial free, the ring empty.
    void Reset();

private:
    uint32_t m_used[kWords];
    uint16_t m_ring[kRingSize];
    uint32_t m_head = 0;
};
