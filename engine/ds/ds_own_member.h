// Whether a class has its own version of a base class's member function,
// worked out at compile time: the pointer &T::f has the type of the class
// that declares f, so it equals the base's type only where T inherits f.
// dsOwnBit(&T::f, &BASE::f, bit) answers bit for an own version, else 0,
// so a class's own hooks gather into a mask.
#pragma once

#include <cstdint>
#include <type_traits>

template <class MINE, class BASE>
constexpr uint32_t dsOwnBit(MINE, BASE, uint32_t bit)
{
    return std::is_same_v<MINE, BASE> ? 0u : bit;
}
