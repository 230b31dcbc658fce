// The per-animation values of an animation template's flags.
//
// Each animation of a template carries one record of flag values addressed
// by flag index (the template's flag tables name the flags and give their
// indices): bool flags as a bit array (bit i in word i / 32), and lists of
// string ids, floats and bytes. Reads out of range give each kind's default.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class animTPL_FLAG_VALUES {
public:
    // Bool indices from data are refused from this one on, so a bad index
    // cannot grow the bit array without bound.
    static constexpr int32_t MAX_BOOL_INDEX = 65536;

    // False for i < 0 or beyond the bits held.
    bool GetBool(int32_t i) const;
    // Grows the bit array to hold i (new words cleared), then sets or clears
    // bit i. False, changing nothing, for i < 0 or i >= MAX_BOOL_INDEX.
    bool SetBool(int32_t i, bool value);
    // 0 out of range.
    float GetFloat(int32_t i) const;
    // 255 out of range.
    uint8_t GetByte(int32_t i) const;
    // Entry 0 out of range; the null id for an empty list.
    dsSTRID GetStrId(int32_t i) const;

    dsVECTOR<uint32_t> boolWords;
    dsVECTOR<dsSTRID> strIds;
    dsVECTOR<float> floats;
    dsVECTOR<uint8_t> bytes;
};
