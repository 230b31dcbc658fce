/*
 * Implements a reference-counted, copy-on-write string for char and char16_t, plus free helpers
 * for formatting, padding and four-character codes. A string holds only a pointer to its text;
 * count, length and capacity sit in a header directly before it. Assignment shares a block, and an
 * edit first looks at the count: a block with one holder is changed or resized in place, a shared
 * one is replaced by a new block. Edits that need a new block build it before dropping the old
 * one, so text taken from the old block stays readable. The formatting helpers work in one scratch
 * string per thread.
 */
#include "engine/ds/ds_string.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/ds/ds_arena.h"
#include "engine/os/os_fatal.h"
#include "engine/os/os_heap.h"

static_assert(sizeof(dsSTRING_BLOCK) == 12, "the block header is three 32-bit words");
// Chars() finds the text by stepping one header past the block. The static empty block must keep
// its terminator at that same offset, or an empty string's text pointer would not lead back to its
// header.
static_assert(offsetof(dsSTRING_EMPTY_BLOCK<char>, terminator) == sizeof(dsSTRING_BLOCK));
static_assert(offsetof(dsSTRING_EMPTY_BLOCK<char16_t>, terminator) == sizeof(dsSTRING_BLOCK));

namespace {

// Longest length or capacity a block may have; keeps every size sum in range.
constexpr int kMaxCapacity = 0x7FFFFFFF - 64;

// Formatting tries buffers of these sizes (bytes, terminator included).
constexpr int kFormatFirstSize = 256;
constexpr int kFormatLastSize = 524288;

// Header, terminator and padding take 16 bytes: a char block of capacity c
// is c + 16 bytes.
template <class CH>
size_t BlockBytes(int capacity)
{
    // The 4 extra bytes hold the terminator, one byte for char and two for char16_t, and bring the
    // fixed part to 16. A char16_t block of capacity 10 takes 12 + 4 + 20 = 36 bytes.
    return sizeof(dsSTRING_BLOCK) + 4 + size_t(capacity) * sizeof(CH);
}

template <class CH>
CH* Chars(dsSTRING_BLOCK* block)
{
    return reinterpret_cast<CH*>(block + 1);
}

// A fresh block of count 1 with the terminator at `length`.
template <class CH>
dsSTRING_BLOCK* NewBlock(int length, int capacity, dsARENA* arena = nullptr)
{
    // The length must not exceed the capacity, since the terminator is written at that index. The
    // characters before it are left unset for the caller to fill.
    const size_t bytes = BlockBytes<CH>(capacity);
    auto* block = static_cast<dsSTRING_BLOCK*>(arena != nullptr ? arena->Alloc(bytes) : dsMalloc(bytes));
    block->count = 1;
    block->length = length;
    block->capacity = capacity;
    Chars<CH>(block)[length] = 0;
    return block;
}

// The block with room for `capacity` characters, its contents kept (up to
// the new size). A block of an arena moves to the heap: strings are edited
// there, not in the arena they were built in.
template <class CH>
dsSTRING_BLOCK* ResizeBlock(dsSTRING_BLOCK* block, int capacity)
{
    // The arena call needs the old size as well, and it is worked out from block->capacity.
    // Callers therefore store the new capacity only after this returns, and must take their text
    // pointer again from the returned block because it may have moved.
    if (dsArenaOwns(block))
        return static_cast<dsSTRING_BLOCK*>(
            dsArenaResize(block, BlockBytes<CH>(block->capacity), BlockBytes<CH>(capacity)));
    return static_cast<dsSTRING_BLOCK*>(dsRealloc(block, BlockBytes<CH>(capacity)));
}

int CheckedSum(int length, int n)
{
    // The test subtracts instead of adding, so it cannot overflow: length is at most kMaxCapacity,
    // and the sum is formed only once it is known to fit.
    if (n > kMaxCapacity - length)
        osFatal("string too long");
    return length + n;
}

template <class CH>
size_t StrLen(const CH* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Length of `text`, counting no further than `limit` + 1 characters.
template <class CH>
size_t StrLenUpTo(const CH* text, size_t limit)
{
    // The one character beyond the limit tells "too long" from "just fits". With limit 2, "ab"
    // gives 2 and "abcdef" gives 3, without walking the rest of a long text.
    size_t n = 0;
    while (n <= limit && text[n])
        ++n;
    return n;
}

template <class CH>
int CheckedLen(const CH* text)
{
    size_t n = StrLen(text);
    if (n > size_t(kMaxCapacity))
        osFatal("string too long");
    return int(n);
}

// Characters of `text` taken for a length argument: up to `length` (-1: no
// limit), always stopping at the first zero.
template <class CH>
int TakenLength(const CH* text, int length)
{
    // Any negative length means no limit. Otherwise at most `length` characters are read, so the
    // text needs no terminator within that range: "abc" gives 2 for length 2 and 3 for length 5.
    if (length < 0)
        return CheckedLen(text);
    int n = 0;
    while (n < length && text[n])
        ++n;
    return n;
}

unsigned Fold(char c, bool ignoreCase)
{
    // tolower is defined only for unsigned char values and EOF, so a char above 127 must not reach
    // it as a negative number.
    unsigned char u = static_cast<unsigned char>(c);
    return ignoreCase ? unsigned(tolower(u)) : u;
}

// Wide text folds ASCII letters only: the C library's tolower is for bytes.
unsigned Fold(char16_t c, bool ignoreCase)
{
    return (ignoreCase && c >= u'A' && c <= u'Z') ? unsigned(c) + 32u : unsigned(c);
}

template <class CH>
bool MatchAt(const CH* text, const CH* pattern, size_t n, bool ignoreCase)
{
    // The caller must make sure that n characters can be read at both pointers. memcmp serves here
    // because only equality matters; on char16_t its byte order would not give a usable sort
    // order.
    if (!ignoreCase)
        return memcmp(text, pattern, n * sizeof(CH)) == 0;
    for (size_t i = 0; i < n; ++i)
        if (Fold(text[i], true) != Fold(pattern[i], true))
            return false;
    return true;
}

// Comparing as unsigned sorts bytes above 127 after ASCII, whether or not plain char is signed.
unsigned Unsigned(char c) { return static_cast<unsigned char>(c); }
unsigned Unsigned(char16_t c) { return c; }

template <class CH>
bool IsDigit(CH c)
{
    return c >= CH('0') && c <= CH('9');
}

}   // namespace

// --- construction and release -----------------------------------------------

template <class CH>
dsTSTRING<CH>& dsTSTRING<CH>::operator=(const CH* text)
{
    // Length -1 takes the text up to its zero, and extra 0 asks for no spare room.
    Init(text, -1, 0);
    return *this;
}

template <class CH>
void dsTSTRING<CH>::Init(const CH* text, int length, int extra)
{
    // The new block is built before the old one is dropped: text may point
    // into this string.
    int taken = text ? TakenLength(text, length) : 0;
    if (extra < 0)
        extra = 0;
    // The empty text is the default result: null text, or empty text with no extra room, allocates
    // nothing.
    CH* chars = EmptyText();
    if (text && (taken > 0 || extra > 0)) {
        // Spare room is only a wish. If it would push the capacity past the limit it is dropped
        // and the block gets exactly the text's size, without a fatal error.
        int capacity = extra > kMaxCapacity - taken ? taken : taken + extra;
        chars = Chars<CH>(NewBlock<CH>(taken, capacity));
        memcpy(chars, text, size_t(taken) * sizeof(CH));
    }
    Drop();
    m_text = chars;
}

template <class CH>
CH* dsTSTRING<CH>::AllocBuffer(int length, int capacity)
{
    // The old text is not carried over: the caller gets a buffer with only the terminator set and
    // has to fill `length` characters. A capacity below the length is raised to it, so passing 0
    // means "exact fit".
    if (length < 0)
        length = 0;
    if (capacity < length)
        capacity = length;
    if (capacity > kMaxCapacity)
        osFatal("string too long");
    dsSTRING_BLOCK* block = NewBlock<CH>(length, capacity);
    Drop();
    m_text = Chars<CH>(block);
    return m_text;
}

template <class CH>
CH* dsTSTRING<CH>::AllocBuffer(int length, dsARENA* arena)
{
    if (length < 0)
        length = 0;
    if (length > kMaxCapacity)
        osFatal("string too long");
    // A null arena makes NewBlock take the memory from the heap.
    dsSTRING_BLOCK* block = NewBlock<CH>(length, length, arena);
    Drop();
    m_text = Chars<CH>(block);
    return m_text;
}

template <class CH>
void dsTSTRING<CH>::AdoptBuffer(dsSTRING_BLOCK* block) noexcept
{
    // Takes over the reference the caller holds, so the count is not raised. The caller must not
    // release the block afterwards; null leaves an empty string.
    Drop();
    m_text = block ? Chars<CH>(block) : EmptyText();
}

template <class CH>
void dsTSTRING<CH>::Assign(const dsTSTRING& other) noexcept
{
    // Equal pointers mean the same block, or both strings empty, so there is nothing to count.
    if (m_text == other.m_text)
        return;
    CH* text = other.m_text;
    // The static empty block is not reference counted here, so only real blocks get their count
    // raised.
    if (text != EmptyText()) {
        ++other.Block()->count;
        dsArenaNoteShare(other.Block(), 1);
    }
    Drop();
    m_text = text;
}

template <class CH>
void dsTSTRING<CH>::FreeBlock(dsSTRING_BLOCK* block) noexcept
{
    // The size handed back is computed from the capacity, so block->capacity must always match
    // what was really allocated for the block.
    dsArenaOrHeapFree(block, BlockBytes<CH>(block->capacity));
}

// --- comparison ---------------------------------------------------------------

template <class CH>
bool dsTSTRING<CH>::IsEqual(const dsTSTRING& other) const noexcept
{
    // Strings sharing a block are equal without looking at the text. Otherwise the lengths are
    // compared first, and memcmp then covers the full length, including any zero characters inside
    // it.
    if (m_text == other.m_text)
        return true;
    int length = Length();
    if (length != other.Length())
        return false;
    return memcmp(m_text, other.m_text, size_t(length) * sizeof(CH)) == 0;
}

template <class CH>
bool dsTSTRING<CH>::IsEqualCStr(const CH* text) const noexcept
{
    return CompareCStr(text) == 0;
}

template <class CH>
int dsTSTRING<CH>::CompareCStr(const CH* text) const noexcept
{
    static const CH empty[1] = {0};
    // Null compares like an empty string: equal to an empty one and before any other.
    if (!text)
        text = empty;
    // No length is needed: a shorter text meets its zero first, and zero is below every other
    // unsigned value, so "ab" sorts before "abc". Equal zeros on both sides end the loop.
    for (int i = 0;; ++i) {
        unsigned a = Unsigned(m_text[i]);
        unsigned b = Unsigned(text[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}

template <class CH>
int dsTSTRING<CH>::Compare(const dsTSTRING& other) const noexcept
{
    if (m_text == other.m_text)
        return 0;
    // The order is decided up to the first zero character, unlike IsEqual, which goes by the
    // stored lengths.
    return CompareCStr(other.m_text);
}

// --- search -------------------------------------------------------------------

template <class CH>
int dsTSTRING<CH>::FindSubstring(const CH* pattern, int start, bool ignoreCase) const noexcept
{
    int length = Length();
    // A start at or past the end finds nothing, even for an empty pattern. Within the text an
    // empty pattern matches at `start` itself.
    if (!pattern || start < 0 || start >= length)
        return -1;
    // Only length - start characters remain, so a longer pattern cannot match. This check also
    // keeps `last` below from falling under `start`.
    size_t n = StrLenUpTo(pattern, size_t(length - start));
    if (n > size_t(length - start))
        return -1;
    if (!ignoreCase) {
        // The library's search looks for the first character with a block
        // scan and compares only there: property texts of thousands of
        // characters are searched this way several times an object a frame.
        const size_t at = std::basic_string_view<CH>(m_text, size_t(length))
                              .find(std::basic_string_view<CH>(pattern, n), size_t(start));
        return at == std::basic_string_view<CH>::npos ? -1 : int(at);
    }
    int last = length - int(n);
    for (int i = start; i <= last; ++i)
        if (MatchAt(m_text + i, pattern, n, ignoreCase))
            return i;
    return -1;
}

template <class CH>
int dsTSTRING<CH>::ReverseFind(const CH* pattern, int start, bool ignoreCase) const noexcept
{
    int length = Length();
    // -1 means search from the end. On an empty string it stays -1 after this step, and the range
    // check below rejects it.
    if (start == -1)
        start = length - 1;
    if (!pattern || start < 0 || start >= length)
        return -1;
    size_t n = StrLenUpTo(pattern, size_t(length));
    if (n > size_t(length))
        return -1;
    // `start` is the highest index at which a match may begin, lowered so the pattern stays inside
    // the text. Searching "abcabc" for "bc" from the end starts at min(5, 6 - 2) = 4 and matches
    // there.
    int i = start < length - int(n) ? start : length - int(n);
    for (; i >= 0; --i)
        if (MatchAt(m_text + i, pattern, n, ignoreCase))
            return i;
    return -1;
}

// --- building -------------------------------------------------------------------

template <class CH>
dsTSTRING<CH> dsTSTRING<CH>::Concat(const dsTSTRING& a, const CH* text)
{
    int n = text ? CheckedLen(text) : 0;
    if (n == 0)
        return a;
    int length = a.Length();
    dsTSTRING result;
    // The 0 is an int and so selects the capacity overload, not the arena one; the capacity is
    // then raised to the length. NewBlock has already placed the terminator, so the two copies
    // below complete the text.
    CH* chars = result.AllocBuffer(CheckedSum(length, n), 0);
    memcpy(chars, a.m_text, size_t(length) * sizeof(CH));
    memcpy(chars + length, text, size_t(n) * sizeof(CH));
    return result;
}

template <class CH>
dsTSTRING<CH> dsTSTRING<CH>::ConcatString(const dsTSTRING& a, const dsTSTRING& b)
{
    if (b.IsEmpty())
        return a;
    if (a.IsEmpty())
        return b;
    // The second text is passed on as a C string, so it is measured again and taken only up to its
    // first zero.
    return Concat(a, b.m_text);
}

template <class CH>
dsTSTRING<CH> dsTSTRING<CH>::Concat(const dsTSTRING& a, CH c)
{
    // A zero character makes this an empty C string, and Concat then returns `a` unchanged.
    const CH text[2] = {c, 0};
    return Concat(a, text);
}

template <class CH>
void dsTSTRING<CH>::InsertChars(int position, const CH* text, int n)
{
    if (n <= 0)
        return;
    // When the text lies in this string's block, holding a second reference
    // keeps it alive and makes InsertGap build a new block around it.
    dsTSTRING keep;
    // The addresses are compared as integers because ordering pointers into unrelated objects is
    // not defined. The range runs to the full capacity, terminator position included, not just to
    // the current length.
    auto at = reinterpret_cast<uintptr_t>(text);
    auto begin = reinterpret_cast<uintptr_t>(m_text);
    if (at >= begin && at <= begin + size_t(Capacity()) * sizeof(CH))
        keep = *this;
    CH* gap = InsertGap(position, n);
    memcpy(gap, text, size_t(n) * sizeof(CH));
}

template <class CH>
void dsTSTRING<CH>::AppendChars(const CH* text, int n)
{
    InsertChars(Length(), text, n);
}

template <class CH>
void dsTSTRING<CH>::Append(const dsTSTRING& other)
{
    AppendChars(other.m_text, other.Length());
}

template <class CH>
void dsTSTRING<CH>::Append(const CH* text)
{
    AppendChars(text, text ? CheckedLen(text) : 0);
}

template <class CH>
void dsTSTRING<CH>::AppendChar(CH c)
{
    // A zero character would end the text early; it appends nothing.
    if (c != 0)
        AppendChars(&c, 1);
}

template <class CH>
void dsTSTRING<CH>::Insert(int position, const CH* text, int length)
{
    InsertChars(position, text, text ? TakenLength(text, length) : 0);
}

template <class CH>
CH* dsTSTRING<CH>::InsertGap(int position, int n)
{
    // Opens room for n characters at the position, which is clamped to 0..length, and returns a
    // pointer to it. Length and terminator are already final, but the gap holds leftover or unset
    // characters until the caller fills it.
    if (n <= 0)
        return nullptr;
    dsSTRING_BLOCK* block = Block();
    int length = block->length;
    if (position < 0)
        position = 0;
    if (position > length)
        position = length;
    int grown = CheckedSum(length, n);
    size_t tail = size_t(length - position) * sizeof(CH);
    if (block->count == 1) {
        // Growth is exact, with no spare room: a string built by many small appends may resize
        // each time unless Reserve was called first.
        if (block->capacity < grown) {
            block = ResizeBlock<CH>(block, grown);
            block->capacity = grown;
            m_text = Chars<CH>(block);
        }
        // The tail and its new place can overlap, so this has to be memmove. Inserting 2
        // characters at 1 in "abcd" moves "bcd" from index 1 to index 3.
        memmove(m_text + position + n, m_text + position, tail);
        block->length = grown;
        m_text[grown] = 0;
    } else {
        CH* chars = Chars<CH>(NewBlock<CH>(grown, grown));
        memcpy(chars, m_text, size_t(position) * sizeof(CH));
        memcpy(chars + position + n, m_text + position, tail);
        Drop();
        m_text = chars;
    }
    return m_text + position;
}

template <class CH>
int dsTSTRING<CH>::ReplaceAll(const CH* find, const CH* replacement)
{
    // An empty or null search text replaces nothing, since it would match everywhere without
    // moving the search on. A null replacement simply removes the matches.
    const int findLength = find ? TakenLength(find, -1) : 0;
    if (findLength == 0)
        return 0;
    int at = FindSubstring(find);
    if (at < 0)
        return 0;
    const int replacementLength = replacement ? TakenLength(replacement, -1) : 0;
    // Built aside: the replacement may point into this string.
    dsTSTRING result;
    int count = 0;
    int from = 0;
    while (at >= 0) {
        result.AppendChars(m_text + from, at - from);
        result.AppendChars(replacement, replacementLength);
        ++count;
        // The search goes on behind the match in the old text, so matches do not overlap and
        // inserted text is not searched again. Replacing "aa" by "b" in "aaa" gives "ba" and a
        // count of 1.
        from = at + findLength;
        at = from < Length() ? FindSubstring(find, from) : -1;
    }
    result.AppendChars(m_text + from, Length() - from);
    *this = result;
    return count;
}

template <class CH>
void dsTSTRING<CH>::Erase(int position, int n)
{
    int length = Length();
    if (position < 0 || position >= length || n == 0)
        return;
    // A negative n means "to the end", and so does one that is too large. Comparing with length -
    // position avoids the overflow that position + n could cause.
    if (n < 0 || n > length - position)
        n = length - position;
    if (position == 0 && n == length) {
        Clear();
        return;
    }
    int remaining = length - n;
    size_t tail = size_t(length - position - n) * sizeof(CH);
    // Sole holder: the tail slides down in the same block and the capacity stays for later growth.
    // A shared block is left untouched for its other holders, and the remaining text gets a block
    // of its own.
    if (!IsShared()) {
        memmove(m_text + position, m_text + position + n, tail);
        Block()->length = remaining;
        m_text[remaining] = 0;
    } else {
        CH* chars = Chars<CH>(NewBlock<CH>(remaining, remaining));
        memcpy(chars, m_text, size_t(position) * sizeof(CH));
        memcpy(chars + position, m_text + position + n, tail);
        Drop();
        m_text = chars;
    }
}

template <class CH>
dsTSTRING<CH> dsTSTRING<CH>::Substr(int position, int n) const
{
    int length = Length();
    // A position out of range gives an empty string, not an error; a negative n takes everything
    // from the position on. Substr(2, -1) of "abcde" is "cde".
    if (n == 0 || position < 0 || position >= length)
        return dsTSTRING();
    if (n < 0 || n > length - position)
        n = length - position;
    if (position == 0 && n == length)
        return *this;
    return dsTSTRING(m_text + position, n, 0);
}

template <class CH>
void dsTSTRING<CH>::Clear() noexcept
{
    // Other holders still need a shared block, so this string only lets go of it. An unshared
    // block is kept with its capacity, which makes clearing and refilling cheap.
    if (IsShared()) {
        Release();
        return;
    }
    Block()->length = 0;
    m_text[0] = 0;
}

template <class CH>
void dsTSTRING<CH>::CopyToNewBlock(int capacity)
{
    // The capacity must be at least the current length, because the whole text is copied.
    // Afterwards this string is the only holder of its block.
    int length = Length();
    CH* chars = Chars<CH>(NewBlock<CH>(length, capacity));
    memcpy(chars, m_text, size_t(length) * sizeof(CH));
    Drop();
    m_text = chars;
}

template <class CH>
void dsTSTRING<CH>::Compact(bool keepShared)
{
    dsSTRING_BLOCK* block = Block();
    int length = block->length;
    if (length == block->capacity)
        return;
    // Empty strings give their block up entirely. A sole holder shrinks its block, while a shared
    // one is left alone if keepShared is set, as a private copy would add memory while the others
    // keep the large block.
    if (length == 0) {
        Release();
    } else if (block->count == 1) {
        block = ResizeBlock<CH>(block, length);
        block->capacity = length;
        m_text = Chars<CH>(block);
    } else if (!keepShared) {
        CopyToNewBlock(length);
    }
}

template <class CH>
void dsTSTRING<CH>::Reserve(int n)
{
    if (n < 0)
        n = 0;
    if (n > kMaxCapacity)
        osFatal("string too long");
    dsSTRING_BLOCK* block = Block();
    // A shared block is copied even when it has enough room, so the string is the sole holder
    // after this call. An unshared block only ever grows here.
    if (block->count > 1) {
        CopyToNewBlock(n > block->length ? n : block->length);
    } else if (block->capacity < n) {
        block = ResizeBlock<CH>(block, n);
        block->capacity = n;
        m_text = Chars<CH>(block);
    }
}

template <class CH>
CH* dsTSTRING<CH>::GetBuffer(int n)
{
    if (n < 0)
        n = 0;
    if (n > kMaxCapacity)
        osFatal("string too long");
    dsSTRING_BLOCK* block = Block();
    int length = block->length;
    if (block->count > 1) {
        // Only the first n characters survive, but the new block keeps room for the longer of the
        // old text and n.
        int kept = length < n ? length : n;
        block = NewBlock<CH>(kept, length > n ? length : n);
        memcpy(Chars<CH>(block), m_text, size_t(kept) * sizeof(CH));
        Drop();
        m_text = Chars<CH>(block);
    } else if (block->capacity < n) {
        block = ResizeBlock<CH>(block, n);
        block->capacity = n;
        m_text = Chars<CH>(block);
    }
    // The buffer is handed out with at most n characters and a zero at index n. The caller may
    // write up to n characters and should then call ReleaseBuffer, because until then the stored
    // length does not follow what was written.
    if (block->length > n)
        block->length = n;
    m_text[n] = 0;
    return m_text;
}

template <class CH>
void dsTSTRING<CH>::ReleaseBuffer() noexcept
{
    dsSTRING_BLOCK* block = Block();
    // A shared block was not handed out for writing, so its length already stands and must not be
    // touched.
    if (block->count > 1)
        return;
    int capacity = block->capacity;
    int length = 0;
    // The first zero sets the new length. The capacity bounds the scan, so a buffer filled to the
    // last character still ends inside the block, where the terminator is put back.
    while (length < capacity && m_text[length])
        ++length;
    block->length = length;
    m_text[length] = 0;
}

template <class CH>
CH* dsTSTRING<CH>::WritableAt(int index)
{
    int length = Length();
    // index == length is allowed and points at the terminator. The copy for a shared block comes
    // before the pointer is formed, so a write cannot show up in other strings.
    if (index < 0 || index > length)
        return nullptr;
    if (IsShared())
        CopyToNewBlock(length);
    return m_text + index;
}

// --- char only ------------------------------------------------------------------

template <class CH>
void dsTSTRING<CH>::MakeLower() requires dsSTRING_IS_NARROW<CH>
{
    int length = Length();
    // An empty string returns before the loop or a copy, so no block is created just to hold
    // nothing.
    if (length == 0)
        return;
    if (IsShared())
        CopyToNewBlock(length);
    for (int i = 0; i < length; ++i)
        m_text[i] = char(tolower(static_cast<unsigned char>(m_text[i])));
}

template <class CH>
int dsTSTRING<CH>::Format(const char* format, ...) requires dsSTRING_IS_NARROW<CH>
{
    va_list args;
    va_start(args, format);
    int length = FormatV(format, args);
    va_end(args);
    return length;
}

// Buffer sizes run 256, 512, ... 524,288 bytes. The first attempt uses the
// largest of them that an unshared block already holds (256 otherwise); when
// the output needs more, the formatter's answer picks the first size that
// fits and the text is formatted once more. Beyond the last size the output
// is cut at 524,287 characters.
template <class CH>
int dsTSTRING<CH>::FormatV(const char* format, va_list args) requires dsSTRING_IS_NARROW<CH>
{
    if (!format) {
        Clear();
        return 0;
    }
    // The old text is overwritten: a shared block is let go, not copied.
    if (IsShared())
        Release();
    int size = kFormatFirstSize;
    // A buffer of `size` bytes needs capacity size - 1. With capacity 1023 the size goes 256, 512,
    // 1024 and stops, as 2047 would not fit.
    while (size < kFormatLastSize && size * 2 - 1 <= Capacity())
        size *= 2;

    // vsnprintf uses up the argument list, so the first attempt runs on a copy and `args` stays
    // fresh for a second one.
    va_list attempt;
    va_copy(attempt, args);
    char* buffer = GetBuffer(size - 1);
    int needed = vsnprintf(buffer, size_t(size), format, attempt);
    va_end(attempt);

    // vsnprintf returns the length without the terminator, so 255 fits into 256 bytes but 256 does
    // not. An answer of 600 needs 601 bytes and raises the size from 256 to 1024.
    if (needed >= size && size < kFormatLastSize) {
        while (size < kFormatLastSize && size < needed + 1)
            size *= 2;
        buffer = GetBuffer(size - 1);
        vsnprintf(buffer, size_t(size), format, args);
    } else if (needed < 0) {
        buffer[0] = 0;   // an encoding error leaves no usable output
    }
    ReleaseBuffer();
    return Length();
}

// Replaces each occurrence of the lowest-numbered placeholder, %0 to %99, so repeated calls fill
// them in ascending order. With "%1 of %2" and "3" the result is "3 of %2". A positive field width
// pads on the left, a negative one on the right; a source without placeholders is returned as it
// is.
template <class CH>
dsTSTRING<CH> dsTSTRING<CH>::Arg(const dsTSTRING& source, const dsTSTRING& text, int fieldWidth, CH fill)
{
    const CH* s = source.m_text;
    int length = source.Length();

    // Find the lowest placeholder number and count its occurrences.
    int lowest = 100;
    int occurrences = 0;
    int placeholderLength = 0;
    for (int i = 0; i < length; ++i) {
        // Reading s[i + 1] at the last character meets the terminator, which is not a digit. At
        // most two digits are taken: "%123" is placeholder 12 followed by the character 3.
        if (s[i] != CH('%') || !IsDigit(s[i + 1]))
            continue;
        int number = int(s[i + 1] - CH('0'));
        int end = i + 2;
        if (IsDigit(s[end]))
            number = number * 10 + int(s[end++] - CH('0'));
        // A lower number makes the earlier counts worthless, so they start over. "%2 %1 %1" ends
        // with lowest 1, two occurrences and a placeholder length of 4.
        if (number < lowest) {
            lowest = number;
            occurrences = 0;
            placeholderLength = 0;
        }
        if (number == lowest) {
            ++occurrences;
            placeholderLength += end - i;
        }
        i = end - 1;
    }
    if (occurrences == 0)
        return source;

    // Widening before the sign change matters, as negating the smallest int would overflow. The
    // total is 64-bit too, so many wide fields reach the limit check instead of wrapping.
    int64_t width = fieldWidth < 0 ? -int64_t(fieldWidth) : int64_t(fieldWidth);
    int textLength = text.Length();
    int64_t pad = width > textLength ? width - textLength : 0;
    int64_t replacement = textLength + pad;
    int64_t total = int64_t(length) - placeholderLength + replacement * occurrences;
    if (total > kMaxCapacity)
        osFatal("string too long");

    dsTSTRING result;
    // The buffer has exactly the computed size, so the loop below must parse placeholders just as
    // the first pass did; any difference would write past the end or leave unset characters.
    CH* out = result.AllocBuffer(int(total), 0);
    for (int i = 0; i < length;) {
        if (s[i] == CH('%') && IsDigit(s[i + 1])) {
            int number = int(s[i + 1] - CH('0'));
            int end = i + 2;
            if (IsDigit(s[end]))
                number = number * 10 + int(s[end++] - CH('0'));
            if (number == lowest) {
                if (fieldWidth > 0)
                    for (int64_t k = 0; k < pad; ++k)
                        *out++ = fill;
                memcpy(out, text.m_text, size_t(textLength) * sizeof(CH));
                out += textLength;
                if (fieldWidth < 0)
                    for (int64_t k = 0; k < pad; ++k)
                        *out++ = fill;
            } else {
                memcpy(out, s + i, size_t(end - i) * sizeof(CH));
                out += end - i;
            }
            i = end;
        } else {
            *out++ = s[i++];
        }
    }
    return result;
}

// The member bodies are defined in this source file, so other sources can link only against these
// two instantiations. The members constrained to narrow text are left out for char16_t.
template class dsTSTRING<char>;
template class dsTSTRING<char16_t>;

// --- free functions ---------------------------------------------------------------

namespace {

template <class CH>
dsTSTRING<CH> ConcatCStrFirst(const CH* text, const dsTSTRING<CH>& s)
{
    int n = text ? CheckedLen(text) : 0;
    if (n == 0)
        return s;
    if (s.IsEmpty())
        return dsTSTRING<CH>(text, n, 0);
    // One allocation: the C string with room for the string behind it.
    dsTSTRING<CH> result(text, n, s.Length());
    result.Append(s);
    return result;
}

// The calling thread's scratch string, created on its first use and deleted
// when the thread ends.
thread_local dsSTRING* t_scratch = nullptr;

struct dsSCRATCH_OWNER {
    ~dsSCRATCH_OWNER()
    {
        delete t_scratch;
        t_scratch = nullptr;
    }
};

dsSTRING& Scratch()
{
    // The owner comes into being along with the scratch string, and its destructor runs at thread
    // end. Threads that never ask for the scratch string allocate nothing.
    if (!t_scratch) {
        static thread_local dsSCRATCH_OWNER owner;
        (void)owner;
        t_scratch = new dsSTRING;
    }
    return *t_scratch;
}

// Pads with spaces to `width`, on the left or on the right. A text longer than the width comes
// back whole unless ellipsis is set: "abcdef" at width 4 becomes "ab..". Below width 2 there is no
// room for the dots, so it stays uncut.
dsSTRING PadTo(const dsSTRING& text, int width, bool ellipsis, bool left)
{
    int length = text.Length();
    if (length >= width) {
        // Only a text that does not fit is cut.
        if (ellipsis && length > width && length > 2 && width >= 2) {
            dsSTRING cut;
            char* out = cut.AllocBuffer(width, width);
            memcpy(out, text.CStr(), size_t(width - 2));
            out[width - 2] = '.';
            out[width - 1] = '.';
            return cut;
        }
        return text;
    }
    dsSTRING padded;
    char* out = padded.AllocBuffer(width, width);
    int spaces = width - length;
    if (left) {
        memset(out, ' ', size_t(spaces));
        memcpy(out + spaces, text.CStr(), size_t(length));
    } else {
        memcpy(out, text.CStr(), size_t(length));
        memset(out + length, ' ', size_t(spaces));
    }
    return padded;
}

}   // namespace

dsSTRING dsStrConcat(const char* text, const dsSTRING& s) { return ConcatCStrFirst(text, s); }

dsWSTRING dsStrConcat(const char16_t* text, const dsWSTRING& s) { return ConcatCStrFirst(text, s); }

dsSTRING dsStrFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // If an earlier result still shares the scratch block, FormatV lets that block go before
    // writing, so the result keeps its text. Otherwise the grown buffer is used again.
    dsSTRING& scratch = Scratch();
    scratch.FormatV(format, args);
    va_end(args);
    return scratch;
}

dsSTRING dsStrFormatV(const char* format, va_list args)
{
    dsSTRING& scratch = Scratch();
    scratch.FormatV(format, args);
    return scratch;
}

dsSTRING dsStrFromSourceFile(const char* path)
{
    if (!path)
        return dsSTRING();
    const char* name = path;
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            slash = p;
    // The text after the last slash of either kind is the name. A colon counts only when there is
    // no slash, as in "c:main.cpp", which gives "main.cpp". A path ending in a slash gives an
    // empty string.
    if (slash) {
        name = slash + 1;
    } else if (const char* colon = strchr(path, ':')) {
        name = colon + 1;
    }
    return dsSTRING(name);
}

dsSTRING dsStrFormatSize(int64_t bytes)
{
    double value = double(bytes);
    if (bytes < 1024)
        return dsStrFormat("%.0f bytes", value);
    if (bytes < 1048674)
        return dsStrFormat("%.1f Kb", value / 1024.0);
    return dsStrFormat("%.1f Mb", value / 1048674.0);
}

dsSTRING dsStrFormatBitRate(double bytesPerSecond)
{
    // Steps are powers of 1000, applied to bits: 16000 bytes per second are 128000 bits and print
    // as "128.0 kbps".
    double bits = bytesPerSecond * 8.0;
    if (bits < 1000.0)
        return dsStrFormat("%.0f bps", bits);
    if (bits < 1000000.0)
        return dsStrFormat("%.1f kbps", bits / 1000.0);
    return dsStrFormat("%.1f Mbps", bits / 1000000.0);
}

dsSTRING dsStrFourCC(uint32_t code)
{
    dsSTRING& scratch = Scratch();
    // Letting a shared block go first saves GetBuffer from copying old text that is about to be
    // overwritten.
    if (scratch.IsShared())
        scratch.Release();
    char* out = scratch.GetBuffer(4);
    int n = 0;
    // The highest byte comes first and the first zero byte ends the text: 0x41424344 gives "ABCD"
    // and 0x41420000 gives "AB".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((code >> shift) & 0xFF);
        if (c == 0)
            break;
        out[n++] = c;
    }
    out[n] = 0;
    scratch.ReleaseBuffer();
    return scratch;
}

uint32_t dsFourCCFromText(const char* text)
{
    uint32_t code = 0;
    if (!text)
        return 0;
    // Earlier characters end up in higher bytes, so "ABCD" gives 0x41424344. A text of fewer than
    // four characters is not padded: "AB" gives 0x4142. The unsigned cast keeps bytes above 127
    // from being sign-extended into the sum.
    for (int i = 0; i < 4 && text[i]; ++i)
        code = code * 256u + static_cast<unsigned char>(text[i]);
    return code;
}

dsSTRING dsStrPadRight(const dsSTRING& text, int width, bool ellipsis) { return PadTo(text, width, ellipsis, false); }

dsSTRING dsStrPadLeft(const dsSTRING& text, int width, bool ellipsis) { return PadTo(text, width, ellipsis, true); }

// Counts the conversions of one type in a printf format, or all of them for -1. "%5.2f %% %d"
// gives 2 for -1 and 1 for 'd'. A '*' for width or precision is skipped and not counted, although
// printf takes an argument for it.
int dsStrCountFormatSpecs(const char* format, int conversion)
{
    if (!format)
        return 0;
    int count = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;   // a literal percent sign
        // Skip flags, width, precision and length to the conversion character.
        while (*p && strchr("-+ #0'", *p))
            ++p;
        while (*p == '*' || isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            while (*p == '*' || isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        // strchr also finds the terminating zero of its set, so without the *p test this loop
        // would run past the end of the format.
        while (*p && strchr("hlLqjzt", *p))
            ++p;
        // A format that ends inside a specification must stop here, because the outer loop's ++p
        // would step over the terminator.
        if (!*p)
            break;
        if (conversion == -1 || static_cast<unsigned char>(*p) == conversion)
            ++count;
    }
    return count;
}

// Folds only A to Z, so the result does not depend on the C locale. It is the difference of the
// first unequal folded bytes, so callers should test its sign: "a" against "C" gives 97 - 99 = -2.
// Neither pointer may be null.
int dsStrCompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}
