// A stand-alone run of the update scheduler (nettool schedule): `objects`
// update objects with random priorities (0.1 to 3.0) and update sizes (4
// to 40 bytes) over a machine of its own whose world runs with client 1
// synchronised; each frame (16 ms of a clock of its own) serves client 1
// with the per-client pass and an allowance of `budget` bytes. The same
// seed gives the same figures.
#pragma once

#include <cstdint>

struct mpSCHEDULE_TRIAL {
    int32_t objects = 1000;
    int32_t frames = 100;
    uint32_t budget = 1400;
    uint32_t seed = 1;
};

struct mpSCHEDULE_TRIAL_RESULT {
    uint64_t sent = 0;
    // The most frames an object waited between two sends (or from the start
    // to its first send, or to the end when never sent).
    int32_t longestWait = 0;
};

mpSCHEDULE_TRIAL_RESULT mpRunScheduleTrial(const mpSCHEDULE_TRIAL& trial);
