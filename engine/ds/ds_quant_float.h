// Quantised floats on a bit stream: a value inside a known range travels as
// a whole number of steps, and the marked form sends a value outside its
// range exactly, behind a one-bit marker.
//
// Ranged form (lo, hi, step): the bounds are ordered, the value (not a
// number: lo) is clamped into [lo, hi] and n = trunc(-lo / step) -
// trunc(-value / step) is written in the bits the range 0 .. M needs, M =
// trunc(hi / step) + (lo < 0 ? trunc(-lo / step) : 0) (capped at 32 bits).
// The reader gives (trunc(lo / step) + n) * step; an n above M is refused
// (the stream's overflow flag). All conversions truncate toward zero. A
// step that is not a positive finite number writes and reads nothing.
//
// Marked form (max, step): 0 <= value <= max gives a 1 bit and the ranged
// form over [0, max]; any other value (negative, above max, not a number)
// a 0 bit and the 32 bits of the float, byte-swapped first on a byte-swapping
// stream (33 bits).
//
// Each reader answers false (out 0) when the stream ends early or its
// overflow flag is set; nothing is read past the stream's end.
#pragma once

#include "engine/ds/ds_bit_stream.h"

void dsWriteRangedFloat(ds::BIT_STREAM& stream, float value, float lo, float hi, float step);
bool dsReadRangedFloat(ds::BIT_STREAM& stream, float& out, float lo, float hi, float step);
void dsWriteQuantFloat(ds::BIT_STREAM& stream, float value, float max, float step);
bool dsReadQuantFloat(ds::BIT_STREAM& stream, float& out, float max, float step);
