/*
 * A linear congruential generator seeded in the constructor decides the fate of each datagram
 * sent, so the same seed, loss and number of sends drop the same ones.
 */
#include "engine/online/mp_lossy_physical.h"

#include <algorithm>

mpLOSSY_PHYSICAL::mpLOSSY_PHYSICAL(net::PHYSICAL* inner, int lossPercent, uint32_t seed)
    : m_inner(inner), m_loss(std::clamp(lossPercent, 0, 100)), m_random(seed * 2654435761u + 1u)
{
}

void mpLOSSY_PHYSICAL::Release()
{
    m_inner->Release();
    delete this;
}

int mpLOSSY_PHYSICAL::Send(const net::IP_PORT& to, const void* data, int length)
{
    m_random = m_random * 1103515245u + 12345u;
    // The remainder is 0 to 99: with a loss of 30, 0 to 29 drop and 30 to 99 pass.
    if (int((m_random >> 16) % 100u) < m_loss) {
        ++m_lost;
        return length;
    }
    return m_inner->Send(to, data, length);
}

void mpLOSSY_PHYSICAL::SetLoss(int lossPercent) { m_loss = std::clamp(lossPercent, 0, 100); }
