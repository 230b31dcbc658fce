// The key of an animation of a body set (objBODY_KEY): sub -1 addresses
// the template's animation table by index; sub 0 or more names a keyed
// animation outside it. Index -1 is no animation, -2 an invalid key.
#pragma once

#include <cstdint>

struct objBODY_KEY {
    int32_t index = -1;
    int16_t sub = -1;

    static objBODY_KEY FromIndex(int32_t index) { return {index, -1}; }
    bool IsValid() const { return index >= 0; }
    bool operator==(const objBODY_KEY& other) const { return index == other.index && sub == other.sub; }
};
