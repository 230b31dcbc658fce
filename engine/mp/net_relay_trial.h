// A trial of the relay over the in-memory network.
//
// `members` stations each run a communication manager and a relay of one
// session (member m holds slot m; member 0 hosts) and link to every other
// member. Once every link is up, each member sends `messages` numbered
// kind 0 messages; the network loses, reorders and duplicates datagrams
// from a seeded generator, so a trial repeats exactly. It runs until every
// member has executed every other member's messages and nothing is left to
// resend (or a bound of simulated time passes), and counts, per receiver
// and origin, what arrived in order, twice or with a gap. Used by
// "nettool relay" and the tests.
#pragma once

#include <cstdint>

namespace net {

struct RELAY_TRIAL_SETTINGS {
    int members = 3;
    int messages = 1000;
    int lossPercent = 0;
    int reorderPercent = 0;
    int duplicatePercent = 0;
    uint32_t seed = 1;
    uint32_t delayMs = 10;
    int tickMs = 20;
    uint32_t limitMs = 600000;
    // Half-way through (three members or more), the link between the first
    // and the last member is lost: the managers time it out, and the relays
    // route those two through the others.
    bool cutLink = false;
};

struct RELAY_TRIAL_RESULT {
    int linked = 0;           // members linked to every other member
    int64_t delivered = 0;    // messages every member executed, in order
    int64_t duplicates = 0;   // a message executed again
    int64_t gaps = 0;         // a message that came before one it follows
    uint64_t dropped = 0;     // hostile or stray input the relays dropped
    uint32_t elapsedMs = 0;
    bool finished = false;
    bool routed = false;   // the cut link's members reached each other through a neighbour
};

RELAY_TRIAL_RESULT RunRelayTrial(const RELAY_TRIAL_SETTINGS& settings);

}   // namespace net
