// 64-bit CRC over byte strings, as the network code uses it.
//
// The reflected (least significant bit first) CRC with the polynomial
// x^64 + x^4 + x^3 + x + 1 (reflected constant 0xD800000000000000), initial
// value 0 and no final complement: an empty string, and any string of zero
// bytes, give 0. The table is built at compile time, so the first call from
// any thread is safe.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t dsCrc64(const void* bytes, size_t length);
// The table entry for byte value b (the CRC of the single byte b).
uint64_t dsCrc64TableEntry(uint8_t b);
