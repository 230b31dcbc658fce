// The packed vectors body states write into their multiplayer records.
//
// A packed unit vector is three bytes, x, y, z: a component c, clamped to
// [-1, 1], becomes (c + 1) x 128 truncated, at most 255 (-1 gives 0, 0
// gives 128, 1 gives 255); a byte b reads back as b / 128 - 1 (255 gives
// 0.9921875), not renormalised.
//
// A packed vector with a maximum length L (the same on both sides) is
// four bytes: its length, clamped to [0, L], as length x 256 / L truncated
// (at most 255), then its direction (NormalizeOrUp: a vector too short to
// normalise points up) as a packed unit vector. It reads back as the
// direction times length byte x L / 256, so a vector of length L comes
// back at most 255/256 as long.
//
// A vector with a component that is not finite is written as the zero
// vector, and a length that is not a number as length 0. A byte the
// stream cannot deliver reads as 128 (a component of 0), a length byte as
// 0; the stream reports the failed read.
//
// Any thread, one stream at a time.
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/m3d/m3d_vector.h"

void bfsmWritePackedUnit(ds::BIT_STREAM& stream, const m3dV& vector);
m3dV bfsmReadPackedUnit(ds::BIT_STREAM& stream);
void bfsmWritePackedVector(ds::BIT_STREAM& stream, const m3dV& vector, float maxLength);
m3dV bfsmReadPackedVector(ds::BIT_STREAM& stream, float maxLength);
