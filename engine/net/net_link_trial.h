// A trial of two linked packet streams over the in-memory network.
//
// Station A sends `datagrams` numbered datagrams to B at the rate its
// bandwidth controller allows; B measures what arrives and reports its
// incoming rate and latency back in the TRAFFIC channel, which A's
// controller adapts to; A also queues a small voice frame every tick,
// which B takes out of its voice driver. The network loses and reorders datagrams from a
// seeded generator, so a trial repeats exactly. The trial runs until A
// knows the fate of every datagram (or a bound of simulated time passes).
// Used by "nettool link" and the tests.
#pragma once

#include <cstdint>

namespace net {

struct LINK_TRIAL_SETTINGS {
    int datagrams = 500;
    int lossPercent = 0;
    int reorderPercent = 0;
    uint32_t seed = 1;
    uint32_t delayMs = 20;
    int maxRate = 25000;
    int tickMs = 33;
};

struct LINK_TRIAL_RESULT {
    int sent = 0;
    int delivered = 0;
    int lost = 0;
    int outOfOrder = 0;    // fates reported out of send order
    int finalRate = 0;     // A's rate to B at the end, B/s
    int reports = 0;       // rate reports B sent that reached A
    int voiceFrames = 0;   // voice frames A queued that B took out
    uint32_t elapsedMs = 0;
    bool finished = false;   // every fate became known
};

LINK_TRIAL_RESULT RunLinkTrial(const LINK_TRIAL_SETTINGS& settings);

}   // namespace net
