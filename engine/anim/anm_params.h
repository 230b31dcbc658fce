// Start-up parameters of the animation system.
//
// Before start-up the application hands the animation system two parameter
// pairs, (128, 0) and (4, 0), in that order; the animation system keeps them
// for its start.
//
// The least the shell needs: the pairs are kept and can be read back. The
// animation subsystem gives them their use in place.
//
// Main thread only.
#pragma once

constexpr int anmPARAM_PAIR_MAX = 4;

struct anmPARAM_PAIR {
    int first;
    int second;
};

// Keeps a pair; false (nothing kept) once anmPARAM_PAIR_MAX pairs are held.
bool anmSetParamPair(int first, int second);
int anmGetParamPairCount();
// The pair at an index; {0, 0} outside [0, count).
anmPARAM_PAIR anmGetParamPair(int index);
// Forgets every pair.
void anmClearParamPairs();
