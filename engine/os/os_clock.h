// The high-resolution tick counter and small local-time queries.
//
// Ticks come from the monotonic clock in nanoseconds. osGetTickFrequency is
// read every frame, so it serves a cached value and asks the clock again
// only once per 1001 calls (the first call always asks).
#pragma once

#include <cstdint>

uint64_t osGetTicks();                // monotonic ticks
int64_t osGetTickFrequency();         // ticks per second, queried once per 1001 calls
int osGetTickFrequencyQueryCount();   // how often osGetTickFrequency has queried the clock

void osGetLocalTime(int* year, int* month, int* day, int* hour, int* minute, int* second);
double osGetDoubleClickTime();   // seconds
