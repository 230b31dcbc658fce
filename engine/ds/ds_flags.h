// Flag sets indexed by flag numbers.
//
// STRID_FLAGS holds 512 flags in sixteen 32-bit words; flag n is bit n mod 32
// of word n / 32. Flag numbers are 16-bit and handed out per interned flag
// name, so a number may lie beyond the set: such a flag tests false and
// setting or clearing it changes nothing.
//
// dsFLAGS64 is a 64-bit flag set held as two 32-bit masks.
#pragma once

#include <cstdint>
#include <cstring>

struct STRID_FLAGS {
    static constexpr int WORDS = 16;
    static constexpr int CAPACITY = WORDS * 32;

    uint32_t words[WORDS] = {};

    static constexpr int Capacity() { return CAPACITY; }

    bool Test(uint32_t flag) const { return flag < CAPACITY && (words[flag >> 5] >> (flag & 31) & 1u) != 0; }
    void Set(uint32_t flag)
    {
        if (flag < CAPACITY)
            words[flag >> 5] |= 1u << (flag & 31);
    }
    void Clear(uint32_t flag)
    {
        if (flag < CAPACITY)
            words[flag >> 5] &= ~(1u << (flag & 31));
    }
    void ClearAll() { std::memset(words, 0, sizeof words); }

    bool IsEmpty() const
    {
        for (uint32_t w : words)
            if (w)
                return false;
        return true;
    }

    // True when the two sets share a flag.
    bool Intersects(const STRID_FLAGS& other) const
    {
        for (int i = 0; i < WORDS; ++i)
            if (words[i] & other.words[i])
                return true;
        return false;
    }

    // True when every flag of other is in this set.
    bool Contains(const STRID_FLAGS& other) const
    {
        for (int i = 0; i < WORDS; ++i)
            if ((words[i] & other.words[i]) != other.words[i])
                return false;
        return true;
    }

    // Clears the set, then sets flags a and b.
    void MakeTwo(uint32_t a, uint32_t b)
    {
        ClearAll();
        Set(a);
        Set(b);
    }

    STRID_FLAGS& operator|=(const STRID_FLAGS& other)
    {
        for (int i = 0; i < WORDS; ++i)
            words[i] |= other.words[i];
        return *this;
    }

    bool operator==(const STRID_FLAGS& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
};

struct dsFLAGS64 {
    uint32_t low = 0;
    uint32_t high = 0;

    // True when the set shares a bit with (lowMask, highMask).
    bool TestAny(uint32_t lowMask, uint32_t highMask) const { return ((low & lowMask) | (high & highMask)) != 0; }
};
