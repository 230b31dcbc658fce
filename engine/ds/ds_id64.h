// 64-bit identifiers with a "none" value and a hexadecimal text form.
//
// Two 32-bit words, low word first; all bits set means none (no
// identifier), which is also the value after construction and Reset.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

struct dsID64 {
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0xFFFFFFFFu;

    dsID64() = default;
    explicit dsID64(uint64_t value) { Set(value); }

    void Reset() { low = high = 0xFFFFFFFFu; }
    bool IsNone() const { return low == 0xFFFFFFFFu && high == 0xFFFFFFFFu; }
    uint64_t Get() const { return (uint64_t(high) << 32) | low; }
    void Set(uint64_t value)
    {
        low = uint32_t(value);
        high = uint32_t(value >> 32);
    }
    bool operator==(const dsID64& o) const { return low == o.low && high == o.high; }
    bool operator!=(const dsID64& o) const { return !(*this == o); }

    // Hexadecimal without prefix (leading blanks and a "0x" are accepted, as
    // the C scanner's "%llx" does); text that holds no hexadecimal number,
    // or one beyond 64 bits, gives none. Returns whether it parsed.
    bool Parse(const char* text);
    // Lower-case hexadecimal without prefix or leading zeros ("%llx").
    dsSTRING Format() const;
};
