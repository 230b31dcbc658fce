/*
 * Keeps a pointer to the recorder built last, which a static instance sets during start-up.
 */
#include "engine/os/net_traffic_stats.h"

#include "engine/os/os_heap.h"

namespace {

netTRAFFIC_STATS* g_current = nullptr;

}   // namespace

netTRAFFIC_STATS::netTRAFFIC_STATS() { g_current = this; }

netTRAFFIC_STATS::~netTRAFFIC_STATS()
{
    dsFree(m_samples);
    m_samples = nullptr;
    // The end of an older recorder leaves a newer current one in place.
    if (g_current == this) {
        g_current = nullptr;
    }
}

netTRAFFIC_STATS* netTRAFFIC_STATS::GetCurrent() { return g_current; }

// The process-wide recorder, built during static initialisation.
static netTRAFFIC_STATS g_trafficStats;
