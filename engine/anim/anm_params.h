// Start-up parameters of the animation system.
//
// A parameter is a pair {key, value}. Before start-up the application sets
// two of them, (128, 0) and (4, 0), in that order. The table holds each key
// once, in the order keys were first set: setting a key that is held
// replaces its value.
//
// Main thread only.
#pragma once

constexpr int anmPARAM_PAIR_MAX = 4;

struct anmPARAM_PAIR {
    int first;    // the key
    int second;   // its value
};

// Sets the value of a key: replaces it when the key is held, else appends
// the pair; false (nothing changed) for a new key once anmPARAM_PAIR_MAX
// keys are held.
bool anmSetParamPair(int first, int second);
int anmGetParamPairCount();
// The pair at an index; {0, 0} outside [0, count).
anmPARAM_PAIR anmGetParamPair(int index);
// The value of a key; fallback when the key was never set.
int anmGetParam(int key, int fallback);
// Forgets every pair.
void anmClearParamPairs();
