/*
 * Hands out class-kind bits and does the bit arithmetic on four-word masks, word 0 holding the
 * lowest bits; a parent needs its own mask before its children take theirs, since the bits are
 * copied once.
 */
#include "engine/os/ds_class_mask.h"

#include "engine/os/os_log_output.h"

void dsCLASS_MASK::AllocKind(int32_t& counter, dsCLASS_MASK& mask, const dsCLASS_MASK* parent)
{
    if (counter < 0 || counter >= 128) {
        // The mask stays as it is (empty for a new class): kind tests of the
        // class would fail in silence without this line.
        if (counter >= 128) {
            osLogOutput("class kinds: all 128 kinds are taken; a new class keeps an empty kind mask");
        }
        return;
    }
    if (parent) {
        if (parent != &mask) {
            mask = *parent;
        }
        // Counter 37 sets bit 5 of word 1.
        mask.words[counter >> 5] |= 1u << (counter & 31);
    } else {
        mask.words[0] |= 1u;
    }
    ++counter;
}

int dsCLASS_MASK::Compare(const dsCLASS_MASK& a, const dsCLASS_MASK& b)
{
    for (int i = 3; i >= 0; --i) {
        if (a.words[i] != b.words[i]) {
            return a.words[i] > b.words[i] ? 1 : -1;
        }
    }
    return 0;
}

dsCLASS_MASK dsCLASS_MASK::Intersect(const dsCLASS_MASK& a, const dsCLASS_MASK& b)
{
    dsCLASS_MASK r;
    for (int i = 0; i < 4; ++i) {
        r.words[i] = a.words[i] & b.words[i];
    }
    return r;
}

void dsCLASS_MASK::OrAt(int bitOffset, uint32_t value)
{
    if (bitOffset < 0 || bitOffset >= 128) {
        return;
    }
    const int w = bitOffset >> 5;
    const int s = bitOffset & 31;
    words[w] |= value << s;
    // With s zero the value fits in one word, and a shift by 32 would be undefined. Offset 28 with
    // 0xFF puts 0xF0000000 in word 0 and 0xF in word 1.
    if (s && w + 1 < 4) {
        words[w + 1] |= value >> (32 - s);
    }
}
