/*
 * Computes the CRC one byte at a time through a 256-entry table worked out during compilation.
 */
#include "engine/os/ds_crc64.h"

#include <array>

namespace {

constexpr uint64_t kPolynomial = 0xD800000000000000ull;

constexpr std::array<uint64_t, 256> MakeTable()
{
    std::array<uint64_t, 256> table{};
    for (uint64_t b = 0; b < 256; ++b) {
        uint64_t v = b;
        for (int i = 0; i < 8; ++i) {
            // For byte 1 the first step gives the polynomial, and seven shifts then leave
            // 0x01B0000000000000.
            v = (v & 1) ? (v >> 1) ^ kPolynomial : v >> 1;
        }
        table[b] = v;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = MakeTable();

}   // namespace

uint64_t dsCrc64(const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // The low byte picks the entry, which stands for eight one-bit steps.
        crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint64_t dsCrc64TableEntry(uint8_t b) { return kTable[b]; }
