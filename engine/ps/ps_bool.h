// Flags written as words in parameter scripts: psBOOL.
//
// A psBOOL is a truth value with the style of word it was written in, so a
// value is written back in the words it came with:
//   style 0  "TRUE" / "FALSE"
//   style 1  "Yes"  / "No"
//   style 2  "On"   / "Off"
// It travels as a value of type id 19 ("psBOOL"), kept in the value word;
// it is a plain word and thread-safe. It converts to bool (every mode), to
// int (explicit mode only) and to string (every mode, as its word); two
// psBOOL values compare with false below true and combine with logical and,
// logical or and the six comparisons, each giving a bool. A plain bool does
// not convert into psBOOL; an old-format value does (ps_old.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"

enum {
    PS_BOOL_STYLE_TRUE_FALSE = 0,
    PS_BOOL_STYLE_YES_NO = 1,
    PS_BOOL_STYLE_ON_OFF = 2,
};

struct psBOOL {
    uint8_t flag = 0;    // 0 or 1
    uint8_t style = 0;   // PS_BOOL_STYLE_...

    constexpr psBOOL() noexcept = default;
    constexpr psBOOL(bool value, int wordStyle = PS_BOOL_STYLE_TRUE_FALSE) noexcept
        : flag(value ? 1 : 0), style(static_cast<uint8_t>(wordStyle))
    {
    }

    // The truth value; compares and combines with plain bools through it.
    constexpr operator bool() const noexcept { return flag != 0; }

    // The word of the style for the flag ("TRUE" for an unknown style).
    const char* ToText() const noexcept;
};

// A value of type psBOOL holding a copy of the flag and the style.
// (Stands for dsDATA::FromPsBool, which the data system cannot declare.)
dsDATA dsDataFromPsBool(psBOOL value);

// The value type: type id 19, "psBOOL", registration index 22.
const dsDATA_TYPE& psGetBoolType();
