/*
 * Stores bits in heap words and sets, clears or tests 32-bit patterns at arbitrary bit offsets.
 * Place splits a pattern between two neighbouring words, the pattern methods apply the two parts,
 * and the array-wide methods loop over those. Their bound check is w <= wordCount, so code that
 * changes the storage must keep wordCount + 1 words allocated. A span adds a window over the same
 * words, which Reverse moves along with the bits, and exchanges runs of bits with a BIT_STREAM.
 */
#include "engine/ds/ds_bit_array.h"

#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/os/os_heap.h"

dsBIT_ARRAY::dsBIT_ARRAY(const dsBIT_ARRAY& other) { *this = other; }

dsBIT_ARRAY& dsBIT_ARRAY::operator=(const dsBIT_ARRAY& other)
{
    if (this == &other) {
        return *this;
    }
    // Resize leaves the spare word at 0, and the copy below covers the counted words only.
    Resize(other.wordCount * 32);
    if (other.wordCount > 0) {
        std::memcpy(words, other.words, size_t(other.wordCount) * 4);
    }
    return *this;
}

bool dsBIT_ARRAY::Resize(int bits)
{
    if (bits <= 0) {
        Free();
        return true;
    }
    // The sum is 64-bit so that a count near the int limit cannot overflow; 33 bits give (33 + 31)
    // / 32 = 2 words, with 3 allocated.
    const int32_t count = int32_t((int64_t(bits) + 31) / 32);
    const int32_t oldCount = words ? wordCount : 0;
    words = static_cast<uint32_t*>(dsRealloc(words, (size_t(count) + 1) * 4));
    if (count > oldCount) {
        // Starts at the old spare word, which becomes a counted one: growing from 2 to 4 words
        // clears words 2 and 3, then word 4 becomes the spare.
        std::memset(words + oldCount, 0, size_t(count - oldCount) * 4);
    }
    words[count] = 0;   // the spare word starts empty
    wordCount = count;
    return true;
}

void dsBIT_ARRAY::ClearAll()
{
    if (words) {
        std::memset(words, 0, (size_t(wordCount) + 1) * 4);
    }
}

void dsBIT_ARRAY::Free()
{
    dsFree(words);
    words = nullptr;
    wordCount = 0;
}

namespace {

// The two words a pattern at offset o touches and the parts that go into
// them; a part outside the storage (the spare word included) is dropped.
struct PLACED {
    int32_t w;
    uint32_t low, high;   // bits for word w and word w + 1
};

// Needs o >= 0, which the callers check. For o = 40, s is 8 and w is 1: low is v << 8 for word 1,
// high is v >> 24 for word 2.
PLACED Place(int o, uint32_t v)
{
    const int s = o & 31;
    PLACED p;
    p.w = o >> 5;
    p.low = v << s;
    // With s = 0 the shift would be by 32, which is undefined for a 32-bit value.
    p.high = s ? v >> (32 - s) : 0;
    return p;
}

}   // namespace

void dsBIT_ARRAY::OrPattern(int o, uint32_t v)
{
    if (!words || o < 0) {
        return;
    }
    const PLACED p = Place(o, v);
    if (p.w <= wordCount) {
        words[p.w] |= p.low;
    }
    if (p.high && p.w + 1 <= wordCount) {
        words[p.w + 1] |= p.high;
    }
}

void dsBIT_ARRAY::ClearPattern(int o, uint32_t v)
{
    if (!words || o < 0) {
        return;
    }
    const PLACED p = Place(o, v);
    if (p.w <= wordCount) {
        words[p.w] &= ~p.low;
    }
    if (p.high && p.w + 1 <= wordCount) {
        words[p.w + 1] &= ~p.high;
    }
}

bool dsBIT_ARRAY::TestPattern(int o, uint32_t v) const
{
    if (!words || o < 0) {
        return false;
    }
    const PLACED p = Place(o, v);
    if (p.w <= wordCount && (words[p.w] & p.low)) {
        return true;
    }
    return p.high && p.w + 1 <= wordCount && (words[p.w + 1] & p.high);
}

void dsBIT_ARRAY::OrArray(int o, const dsBIT_ARRAY& other)
{
    for (int i = 0; i < other.wordCount; ++i) {
        // The pattern method checks bounds word by word, so arrays of different lengths can be
        // combined.
        OrPattern(o + 32 * i, other.words[i]);
    }
}

void dsBIT_ARRAY::ClearArray(int o, const dsBIT_ARRAY& other)
{
    for (int i = 0; i < other.wordCount; ++i) {
        ClearPattern(o + 32 * i, other.words[i]);
    }
}

bool dsBIT_ARRAY::Intersects(int o, const dsBIT_ARRAY& other) const
{
    for (int i = 0; i < other.wordCount; ++i) {
        if (TestPattern(o + 32 * i, other.words[i])) {
            return true;
        }
    }
    return false;
}

void dsBIT_ARRAY::CopyWords(const dsBIT_ARRAY& other)
{
    const int n = wordCount < other.wordCount ? wordCount : other.wordCount;
    // The n > 0 test keeps null storage away from memcpy, and the self test avoids overlapping
    // ranges, which memcpy does not allow.
    if (n > 0 && this != &other) {
        std::memcpy(words, other.words, size_t(n) * 4);
    }
}

int dsBIT_ARRAY::Compare(const dsBIT_ARRAY& other) const
{
    // Word 0 weighs most, so this is an ordering, not a comparison of magnitude: {1, 0} ranks
    // above {0, 5}. The spare words take no part.
    const int n = wordCount < other.wordCount ? wordCount : other.wordCount;
    for (int i = 0; i < n; ++i) {
        if (words[i] != other.words[i]) {
            return words[i] < other.words[i] ? -1 : 1;
        }
    }
    return wordCount - other.wordCount;
}

uint32_t dsReverseBits32(uint32_t& word)
{
    // Swaps neighbouring bits, then pairs, nibbles, bytes and halves: 1 becomes 2, 8, 0x80, 0x8000
    // and finally 0x80000000.
    uint32_t v = word;
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    word = v;
    return v;
}

// --- spans -----------------------------------------------------------------

void dsBIT_SPAN::Init(int bits)
{
    offset = 0;
    count = 0;
    Resize(bits);
}

dsBIT_SPAN& dsBIT_SPAN::operator=(const dsBIT_SPAN& other)
{
    // The defaulted copy constructor differs: it takes offset and count too.
    dsBIT_ARRAY::operator=(other);
    return *this;
}

bool dsBIT_SPAN::Test(int i) const
{
    const int64_t bit = int64_t(offset) + i;
    if (!words || bit < 0 || bit >= int64_t(wordCount + 1) * 32) {
        return false;
    }
    return dsBitTest(int(bit), words);
}

void dsBIT_SPAN::SetWord(int index, uint32_t value)
{
    if (words && index >= 0 && index <= wordCount) {
        words[index] = value;
    }
}

int dsBIT_SPAN::GetWordsUsed() const
{
    // Words are counted from word 0, not from the offset's word: offset 30 with count 4 ends at 34
    // and uses 2.
    const int64_t end = int64_t(offset) + count;
    if (end <= 0) {
        return 0;
    }
    return int((end - 1) / 32 + 1);
}

// Spans whose bits reach past the storage (spare word included) are left
// alone: their words are not all there to be reversed or shifted.
void dsBIT_SPAN::Reverse()
{
    const int w = GetWordsUsed();
    if (w == 0 || !words || w > wordCount + 1 || offset < 0 || count < 0) {
        return;
    }
    for (int j = 0; j < w / 2; ++j) {
        // Both words are copied first because dsReverseBits32 also overwrites its argument.
        uint32_t a = words[j];
        uint32_t b = words[w - 1 - j];
        words[j] = dsReverseBits32(b);
        words[w - 1 - j] = dsReverseBits32(a);
    }
    if (w & 1) {
        dsReverseBits32(words[w / 2]);
    }
    // Bit b has moved to 32 * w - 1 - b, so the old last bit now comes first. Offset 3, count 5,
    // one word: bits 3 to 7 land on 28 to 24, and the offset becomes 24.
    offset = 32 * w - offset - count;
}

void dsBIT_SPAN::ShiftLeft1()
{
    const int w = GetWordsUsed();
    if (w == 0 || !words || w > wordCount + 1 || offset < 0) {
        return;
    }
    // Runs from the top down: at offset 0 the carry for word 1 is bit 31, which must be read
    // before word 0 is shifted.
    for (int i = w - 1; i >= 1; --i) {
        const int from = offset + 32 * i - 1;
        const uint32_t carry = from < (wordCount + 1) * 32 ? uint32_t(dsBitTest(from, words)) : 0;
        words[i] = (words[i] << 1) | carry;
    }
    words[0] <<= 1;
}

void dsBIT_SPAN::WriteTo(ds::BIT_STREAM& stream) const
{
    if (!words || offset < 0 || count <= 0 || int64_t(offset) + count > int64_t(wordCount + 1) * 32) {
        return;
    }
    // The count itself is not written; the reading side has to know it to pass n to ReadFrom.
    stream.WriteBits(words, uint32_t(count), uint32_t(offset));
}

bool dsBIT_SPAN::ReadFrom(ds::BIT_STREAM& stream, int n)
{
    if (n < 0) {
        return false;
    }
    if (int64_t(wordCount) * 32 < n) {
        offset = 0;
        count = 0;
        Resize(n);
    }
    count = n;
    // Zero bits succeed without touching the stream, since words may be null here and ReadBits
    // refuses a null destination. On a failed read count is already n.
    return n == 0 || stream.ReadBits(words, uint32_t(n), 0);
}
