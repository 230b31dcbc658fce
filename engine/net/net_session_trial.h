// A trial of the membership protocol over the in-memory network.
//
// `members` stations each open the same session row (member ids 0 to
// members - 1, addressed as kind-2 session members that a small resolver
// turns into their loopback endpoints) and connect to every other member
// at once; every JOIN is accepted. A forger station, when asked, opens rows
// of `forged` wrong session ids and sends each a JOIN to member 0, which
// must refuse them. The network loses datagrams from a seeded generator,
// so a trial repeats exactly. It runs until every membership is joined and
// every forged JOIN is answered (or a bound of simulated time passes).
// Used by "nettool session" and the tests.
#pragma once

#include <cstdint>

namespace net {

struct SESSION_TRIAL_SETTINGS {
    int members = 3;
    int lossPercent = 0;
    uint32_t seed = 1;
    int forged = 0;
    uint32_t delayMs = 20;
    int tickMs = 33;
    uint32_t limitMs = 120000;
};

struct SESSION_TRIAL_RESULT {
    int membersJoined = 0;    // members all of whose memberships are joined
    int connections = 0;      // joined connections, counted at both ends
    int refused = 0;          // JOINs the members refused
    int forgedAnswered = 0;   // forged JOINs whose refusal reached the forger
    int joinRequests = 0;     // kind-0 messages the members saw
    uint32_t elapsedMs = 0;
    bool finished = false;
};

SESSION_TRIAL_RESULT RunSessionTrial(const SESSION_TRIAL_SETTINGS& settings);

}   // namespace net
