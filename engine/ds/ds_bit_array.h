// Growable arrays of bits, and spans of bits within them.
//
// dsBIT_ARRAY keeps its bits in 32-bit words (bit b in word b / 32 at bit
// b mod 32) from the engine heap. The storage always holds one spare word
// past the counted ones: operations at a bit offset spill the bits shifted
// past the last word into it. Bits that would land beyond the spare word are
// dropped, and tests there read 0. Visibility and membership sets of
// objects, geometry and physics are built on it.
//
// dsBIT_SPAN is an array with a bit offset and a bit count: the span's bit i
// is array bit offset + i. The multiplayer packers carry runs of bits
// between bit streams with it.
#pragma once

#include <cstdint>

namespace ds {
class BIT_STREAM;
}

class dsBIT_ARRAY {
public:
    dsBIT_ARRAY() = default;
    explicit dsBIT_ARRAY(int bits) { Resize(bits); }
    dsBIT_ARRAY(const dsBIT_ARRAY& other);
    dsBIT_ARRAY& operator=(const dsBIT_ARRAY& other);
    ~dsBIT_ARRAY() { Free(); }

    // Word count = (bits + 31) / 32; the words added, the spare included,
    // start at 0. A count of 0 or less frees the storage.
    bool Resize(int bits);
    void ClearAll();
    void Free();

    int GetWordCount() const { return wordCount; }
    uint32_t* GetWord(int index) { return words + index; }
    const uint32_t* GetWord(int index) const { return words + index; }
    const uint32_t* GetWords() const { return words; }

    void SetBit(int bit) { OrPattern(bit, 1); }
    void ClearBit(int bit) { ClearPattern(bit, 1); }
    bool TestBit(int bit) const { return TestPattern(bit, 1); }

    // The 32-bit pattern v placed at bit offset o (it may straddle two words).
    void OrPattern(int o, uint32_t v);
    void ClearPattern(int o, uint32_t v);
    bool TestPattern(int o, uint32_t v) const;   // any of the bits set

    // The pattern operations with each word i of other at offset o + 32 i.
    void OrArray(int o, const dsBIT_ARRAY& other);
    void ClearArray(int o, const dsBIT_ARRAY& other);
    bool Intersects(int o, const dsBIT_ARRAY& other) const;

    // Copies the other's words (as many as both arrays hold).
    void CopyWords(const dsBIT_ARRAY& other);
    // The first differing word among the common ones decides (-1 when this
    // word is smaller, unsigned, 1 when larger); else this count - other's.
    int Compare(const dsBIT_ARRAY& other) const;

protected:
    int32_t wordCount = 0;
    uint32_t* words = nullptr;   // wordCount + 1 words, or null
};

// Bit (bit mod 32) of word (bit / 32).
inline bool dsBitTest(int bit, const uint32_t* words) { return (words[bit >> 5] >> (bit & 31)) & 1; }

// Reverses the order of the 32 bits of word in place; returns the result.
uint32_t dsReverseBits32(uint32_t& word);

class dsBIT_SPAN : public dsBIT_ARRAY {
public:
    dsBIT_SPAN() = default;
    dsBIT_SPAN(const dsBIT_SPAN& other) = default;
    // Offset 0, count 0, room for bits.
    void Init(int bits);
    // Copies the array part only; offset and count stay.
    dsBIT_SPAN& operator=(const dsBIT_SPAN& other);

    bool Test(int i) const;
    void SetWord(int index, uint32_t value);
    int GetOffset() const { return offset; }
    int GetCount() const { return count; }
    void SetOffset(int o) { offset = o; }
    void SetCount(int n) { count = n; }

    // Words that hold bits of the span: (offset + count - 1) / 32 + 1, or 0.
    int GetWordsUsed() const;
    // Reverses the order of the span's bits (the first becomes the last):
    // the used words are reversed and bit-reversed, and the offset becomes
    // 32 * words used - offset - count.
    void Reverse();
    // Shifts the used words left by one bit, each word taking the array bit
    // at offset + 32 i - 1 as its lowest bit; word 0 takes a zero.
    void ShiftLeft1();

    // count bits from the offset on, to the stream.
    void WriteTo(ds::BIT_STREAM& stream) const;
    // n bits from the stream into the array from bit 0; count = n. When the
    // array holds fewer than n bits it is resized and the offset becomes 0.
    bool ReadFrom(ds::BIT_STREAM& stream, int n);

private:
    int32_t offset = 0;
    int32_t count = 0;
};
