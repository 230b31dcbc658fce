/*
 * Hands out serials from a bitmap where a set bit means taken. A delayed release parks the serial
 * in the ring with its bit still set, and the bit clears when a later release reaches that slot
 * again.
 */
#include "engine/mp/mp_entity_alloc.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint16_t kEntityAllocEmpty = 0xFFFF;

bool EntityAllocInRange(int32_t serial) { return serial >= 0 && serial < mpID_ALLOCATOR::kSerials; }

}   // namespace

int32_t mpID_ALLOCATOR::Alloc()
{
    for (int32_t word = 0; word < kWords; ++word) {
        if (m_used[word] == 0xFFFFFFFFu)
            continue;
        // The word has a zero bit, so bit is at most 31 and the shift is valid: 0x0000000B ends in
        // two ones, which gives bit 2, or serial 34 in word 1.
        const int32_t bit = std::countr_one(m_used[word]);
        m_used[word] |= 1u << bit;
        return word * 32 + bit;
    }
    return -1;
}

void mpID_ALLOCATOR::ReleaseDelayed(int32_t serial)
{
    if (!EntityAllocInRange(serial))
        return;
    // m_head is the next slot to write, so once the ring has filled it holds the oldest entry.
    const uint16_t oldest = m_ring[m_head];
    if (oldest != kEntityAllocEmpty)
        ReleaseNow(oldest);
    m_ring[m_head] = uint16_t(serial);
    m_head = (m_head + 1) & (kRingSize - 1);
}

void mpID_ALLOCATOR::ReleaseNow(int32_t serial)
{
    if (EntityAllocInRange(serial))
        m_used[serial / 32] &= ~(1u << (serial % 32));
}

void mpID_ALLOCATOR::Take(int32_t serial)
{
    if (EntityAllocInRange(serial))
        m_used[serial / 32] |= 1u << (serial % 32);
}

bool mpID_ALLOCATOR::IsUsed(int32_t serial) const
{
    return EntityAllocInRange(serial) && (m_used[serial / 32] >> (serial % 32)) & 1u;
}

void mpID_ALLOCATOR::Reset()
{
    std::memset(m_used, 0, sizeof(m_used));
    for (uint16_t& entry : m_ring)
        entry = kEntityAllocEmpty;
    m_head = 0;
}
