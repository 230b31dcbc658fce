// Class membership masks: kind-of tests as one subset test.
//
// A registry (a counter plus its members' masks) gives every member one new
// bit and copies its parent's bits, so a member's mask is the union of the
// bits of itself and of all its ancestors, and "X is a kind of Y" is "every
// bit of Y's mask is set in X's mask". Bit n is bit n mod 32 of word n / 32.
// At most 128 kinds per registry: later ones keep an unchanged mask, and
// each refused allocation writes a log line.
#pragma once

#include <cstdint>

struct dsCLASS_MASK {
    uint32_t words[4] = {0, 0, 0, 0};

    // With the counter below 128: the mask becomes a copy of the parent (when
    // given) with bit <counter> set, or bit 0 alone without a parent (the
    // registry's root); the counter then grows by one. Otherwise, and for a
    // negative counter, nothing changes. mask and parent may be one object.
    static void AllocKind(int32_t& counter, dsCLASS_MASK& mask, const dsCLASS_MASK* parent);

    // 1 when every bit of other is set in this mask (an empty other is
    // included in everything), else 0.
    int Includes(const dsCLASS_MASK& other) const
    {
        for (int i = 0; i < 4; ++i) {
            if ((other.words[i] & words[i]) != other.words[i]) {
                return 0;
            }
        }
        return 1;
    }

    // The masks as 128-bit unsigned numbers, word 3 most significant:
    // 1 when a is greater, -1 when less, 0 when equal.
    static int Compare(const dsCLASS_MASK& a, const dsCLASS_MASK& b);
    static dsCLASS_MASK Intersect(const dsCLASS_MASK& a, const dsCLASS_MASK& b);
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }

    uint32_t GetWord(int i) const { return words[i]; }
    // ORs value in at bit offset; the part above a word boundary goes into
    // the next word, and bits past bit 127 are dropped.
    void OrAt(int bitOffset, uint32_t value);
};
