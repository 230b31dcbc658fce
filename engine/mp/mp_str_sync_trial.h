// A trial of the string dictionaries: machines of one in-process session
// (mp_loopback.h) write random strings to each other through their
// mpSTR_SYNC objects and read them back at the receiver.
//
// A fifth of the pool (at least one string) is the static dictionary of
// every machine; the rest are random texts of 1-24 letters. Every write goes
// from a random machine to another, is read at once by the receiver and
// compared; every 16 writes each machine runs its update and the session is
// pumped, with a share of the announcements and confirmations lost. A
// seeded generator makes a trial repeat exactly. Used by "nettool strsync"
// and the tests.
//
// Main thread only.
#pragma once

#include <cstdint>

struct mpSTR_SYNC_TRIAL_SETTINGS {
    int peers = 3;      // 2-32 machines
    int strings = 50;   // pool size, 1 or more
    int writes = 2000;
    int lossPercent = 0;   // 0-100 of the announcements and confirmations
    uint32_t seed = 1;
};

struct mpSTR_SYNC_TRIAL_RESULT {
    int64_t writes = 0;
    int64_t staticForms = 0;
    int64_t dynamicForms = 0;
    int64_t inlineForms = 0;
    int64_t wrong = 0;   // read back different or not at all
    uint64_t bits = 0;
    uint64_t inlineBits = 0;   // the same writes all inline (marker, length, bytes)
    int64_t overMarker = 0;    // writes that took more than the inline form and its marker
    bool joined = false;
};

mpSTR_SYNC_TRIAL_RESULT mpRunStrSyncTrial(const mpSTR_SYNC_TRIAL_SETTINGS& settings);
