// Reference-counted strings: the engine's text type.
//
// A dsTSTRING is one pointer to a counted character block
//     {int32 count, int32 length, int32 capacity, characters[capacity + 1]}
// taken from the engine heap, or from an arena (AllocBuffer with an arena,
// ds_arena.h; such a block moves to the heap when an edit must grow it).
// Copying a string copies the pointer and adds
// one to the count (an arena block also tells its chunk: ds_arena.h); the
// first write to a block that more than one string holds copies it first
// (copy-on-write). Counts are plain integers: a string
// and its block belong to one thread at a time, and values that cross
// threads are converted before they do.
//
// Every empty string without spare room points at one immortal, read-only
// empty block per character type. Its count is a large constant that is
// never changed, so it always reads as shared (the first write copies) and
// strings on it cost no count traffic from any thread.
//
// dsSTRING (char) is the engine's text; dsWSTRING (char16_t) the wide text.
// printf-style formatting and case folding through the C library exist for
// char only. dsStrFormat formats into the calling thread's scratch string and
// returns a string sharing it: repeated formatting on a thread allocates
// nothing when each result is released before the next call.
//
// Null C strings count as empty text everywhere; searches for a null pattern
// answer -1.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_arena.h"

// The counted header in front of the characters.
struct dsSTRING_BLOCK {
    int32_t count;      // strings pointing at this block
    int32_t length;     // characters in use, terminator excluded
    int32_t capacity;   // characters that fit, terminator excluded
};

// The count stored in the immortal empty blocks; never written.
constexpr int32_t dsSTRING_EMPTY_COUNT = 0x40000000;

template <class CH>
struct dsSTRING_EMPTY_BLOCK {
    dsSTRING_BLOCK header;
    CH terminator;
};

template <class CH>
inline constexpr bool dsSTRING_IS_NARROW = false;
template <>
inline constexpr bool dsSTRING_IS_NARROW<char> = true;

template <class CH>
class dsTSTRING {
public:
    // --- construction and release ---------------------------------------

    // The shared empty string; constant, so global strings need no
    // dynamic initialisation.
    constexpr dsTSTRING() noexcept : m_text(const_cast<CH*>(&s_empty.terminator)) {}
    dsTSTRING(const CH* text) : dsTSTRING() { Init(text, -1, 0); }
    dsTSTRING(const CH* text, int length, int extra = 0) : dsTSTRING() { Init(text, length, extra); }
    // An empty string with room for `capacity` characters (negative: 0).
    explicit dsTSTRING(int capacity) : dsTSTRING() { Init(EmptyText(), 0, capacity); }
    dsTSTRING(const dsTSTRING& other) noexcept : m_text(other.m_text) { AddRef(); }
    dsTSTRING(dsTSTRING&& other) noexcept : m_text(other.m_text) { other.m_text = EmptyText(); }
    ~dsTSTRING() { Drop(); }
    // A copy whose block the caller knows lies in no sealed arena chunk (the
    // heap's, or an arena's still being filled, whose chunks count no
    // references yet): the count alone is raised, the chunk not told.
    static dsTSTRING ShareUnsealed(const dsTSTRING& other) noexcept
    {
        dsTSTRING copy;
        copy.m_text = other.m_text;
        if (copy.m_text != EmptyText())
            ++copy.Block()->count;
        return copy;
    }
    // For a holder that hands out many copies of one string whose block lies
    // in no sealed arena chunk (as for ShareUnsealed), without touching the
    // block for each: ReserveUnsealed adds `n` references to the block, which
    // the holder keeps beside the string's own; TakeReserved is a copy that
    // takes one of them over (the block is not read or written);
    // DropReserved gives back `n` of those still kept (the string's own
    // reference stays, so the block is never freed there). The holder keeps
    // the tally and must give back exactly what it kept. Nothing for the
    // shared empty string.
    void ReserveUnsealed(int n) noexcept
    {
        if (m_text != EmptyText())
            Block()->count += n;
    }
    static dsTSTRING TakeReserved(const dsTSTRING& holder) noexcept
    {
        dsTSTRING copy;
        copy.m_text = holder.m_text;
        return copy;
    }
    void DropReserved(int n) noexcept
    {
        if (m_text != EmptyText())
            Block()->count -= n;
    }

    dsTSTRING& operator=(const dsTSTRING& other) noexcept
    {
        Assign(other);
        return *this;
    }
    dsTSTRING& operator=(dsTSTRING&& other) noexcept
    {
        if (this != &other) {
            Drop();
            m_text = other.m_text;
            other.m_text = EmptyText();
        }
        return *this;
    }
    dsTSTRING& operator=(const CH* text);

    // Rebuilds the string from at most `length` characters of `text` (-1: up
    // to the terminator; copying always stops at the first zero) with `extra`
    // characters of spare room. Null text, or empty text with no extra room,
    // gives the shared empty block. When taken + extra overflows, the
    // capacity is the taken count alone.
    void Init(const CH* text, int length, int extra);
    // Shares the other's block (count + 1), releasing this one's first.
    void CopyConstruct(const dsTSTRING& other) noexcept { Assign(other); }
    // Replaces the block with a fresh one of count 1, the given length and
    // capacity max(capacity, length), terminated at `length`. The caller
    // fills the characters through the returned pointer.
    CH* AllocBuffer(int length, int capacity);
    // The same with capacity `length`, the block taken from `arena` (the
    // heap when null; see ds_arena.h). A later edit that needs more room
    // moves the string to the heap.
    CH* AllocBuffer(int length, dsARENA* arena);
    // Takes over `block`, whose count already includes this string. Null
    // takes the shared empty block.
    void AdoptBuffer(dsSTRING_BLOCK* block) noexcept;
    // Drops this string's reference (freeing the block at zero) and leaves
    // the string on the shared empty block.
    void Release() noexcept
    {
        Drop();
        m_text = EmptyText();
    }
    // Shares the other's block; self-assignment does nothing.
    void Assign(const dsTSTRING& other) noexcept;

    // --- access -----------------------------------------------------------

    const CH* CStr() const noexcept { return m_text; }
    int Length() const noexcept { return Block()->length; }
    int Capacity() const noexcept { return Block()->capacity; }
    bool IsEmpty() const noexcept { return Block()->length == 0; }
    // Read-only character access; index Length() is the terminator.
    CH operator[](int index) const noexcept { return m_text[index]; }
    // The block's count (dsSTRING_EMPTY_COUNT for the shared empty block).
    int GetRefCount() const noexcept { return Block()->count; }
    bool IsShared() const noexcept { return Block()->count > 1; }
    bool IsSharedEmpty() const noexcept { return m_text == EmptyText(); }
    const dsSTRING_BLOCK* GetBlock() const noexcept { return Block(); }
    static const CH* SharedEmptyText() noexcept { return &s_empty.terminator; }

    // --- comparison (unsigned characters, case-sensitive) -----------------

    bool IsEqual(const dsTSTRING& other) const noexcept;
    bool IsEqualCStr(const CH* text) const noexcept;
    // Negative, zero or positive in the C library's string order.
    int CompareCStr(const CH* text) const noexcept;
    int Compare(const dsTSTRING& other) const noexcept;
    bool Contains(const CH* pattern) const noexcept { return FindSubstring(pattern, 0, false) >= 0; }

    bool operator==(const dsTSTRING& o) const noexcept { return IsEqual(o); }
    bool operator==(const CH* t) const noexcept { return IsEqualCStr(t); }
    bool operator<(const dsTSTRING& o) const noexcept { return Compare(o) < 0; }
    bool operator<=(const dsTSTRING& o) const noexcept { return Compare(o) <= 0; }
    bool operator>(const dsTSTRING& o) const noexcept { return Compare(o) > 0; }
    bool operator>=(const dsTSTRING& o) const noexcept { return Compare(o) >= 0; }
    bool operator<(const CH* t) const noexcept { return CompareCStr(t) < 0; }
    bool operator<=(const CH* t) const noexcept { return CompareCStr(t) <= 0; }
    bool operator>(const CH* t) const noexcept { return CompareCStr(t) > 0; }
    bool operator>=(const CH* t) const noexcept { return CompareCStr(t) >= 0; }

    // --- search -----------------------------------------------------------

    // Index of the first occurrence of `pattern` at or after `start`, or -1.
    // -1 also for a null pattern and a start outside [0, length). An empty
    // pattern is found at start. ignoreCase folds both sides (char: the C
    // library's tolower; wide: ASCII letters).
    int FindSubstring(const CH* pattern, int start = 0, bool ignoreCase = false) const noexcept;
    // The same, trying positions from `start` (-1: length - 1) down to 0;
    // a position where the pattern would run past the end is skipped.
    int ReverseFind(const CH* pattern, int start = -1, bool ignoreCase = false) const noexcept;

    // --- building and editing (each write first makes the block unshared)

    // New strings: a followed by text / b / c. An empty side shares the other.
    static dsTSTRING Concat(const dsTSTRING& a, const CH* text);
    static dsTSTRING ConcatString(const dsTSTRING& a, const dsTSTRING& b);
    static dsTSTRING Concat(const dsTSTRING& a, CH c);

    void Append(const dsTSTRING& other);
    void Append(const CH* text);
    void AppendChar(CH c);
    dsTSTRING& operator+=(const dsTSTRING& other)
    {
        Append(other);
        return *this;
    }
    dsTSTRING& operator+=(const CH* text)
    {
        Append(text);
        return *this;
    }
    dsTSTRING& operator+=(CH c)
    {
        AppendChar(c);
        return *this;
    }

    // Inserts `length` characters of `text` (-1: up to its terminator; a
    // zero ends it early) at `position`, clamped to [0, length]. The text
    // may point into this string.
    void Insert(int position, const CH* text, int length = -1);
    // Opens a gap of n characters at `position` (clamped to [0, length])
    // and returns it for the caller to fill; the block grows to exactly
    // length + n when it must grow. n <= 0 does nothing and returns null.
    CH* InsertGap(int position, int n);
    // Removes n characters from `position` (-1 or more than remain: to the
    // end). A position outside [0, length) does nothing.
    void Erase(int position, int n);
    // Replaces every occurrence of `find` (case-sensitive, scanning left to
    // right and going on after each replacement, so occurrences do not
    // overlap) with `replacement`; returns the number replaced. No
    // occurrence, or a null or empty `find`, leaves the string as it was.
    int ReplaceAll(const CH* find, const CH* replacement);
    // A new string of n characters from `position` (-1: to the end); stops
    // at a zero character. n = 0 or a position outside the string: empty.
    dsTSTRING Substr(int position, int n = -1) const;
    // Unshared: length 0, capacity kept. Shared: takes the shared empty block.
    void Clear() noexcept;
    // Shrinks the capacity to the length. Length 0 takes the shared empty
    // block; a shared block is copied unless keepShared is set.
    void Compact(bool keepShared = false);
    // Ensures a capacity of at least n; a shared block is always copied
    // into one of capacity max(n, length). The length does not change.
    void Reserve(int n);
    // Makes the block unshared with room for n characters, cuts the length
    // to n when longer, terminates at index n and returns the characters.
    CH* GetBuffer(int n);
    // After writing through GetBuffer: the length becomes the index of the
    // first zero within the capacity, else the capacity (terminated there).
    // Does nothing on a shared block.
    void ReleaseBuffer() noexcept;
    // Makes the block unshared (exact-size copy when shared) and returns the
    // character at `index`, which must lie in [0, length]; else null.
    CH* WritableAt(int index);

    // --- char only ----------------------------------------------------------

    // Replaces every character with the C library's tolower of it.
    void MakeLower() requires dsSTRING_IS_NARROW<CH>;
    // printf-style formatting into this string. Output beyond 524,287
    // characters is cut. The arguments must not point into this string's
    // own characters. Returns the new length.
    __attribute__((format(printf, 2, 3))) int Format(const char* format, ...) requires dsSTRING_IS_NARROW<CH>;
    __attribute__((format(printf, 2, 0))) int FormatV(const char* format, va_list args) requires dsSTRING_IS_NARROW<CH>;

    // Replaces every occurrence of the lowest-numbered placeholder ('%' and
    // one or two digits) in `source` with `text`, filled with `fill` to
    // |fieldWidth| characters (positive: fill before, negative: after). A
    // source without placeholders comes back shared.
    static dsTSTRING Arg(const dsTSTRING& source, const dsTSTRING& text, int fieldWidth = 0, CH fill = CH(' '));

private:
    static constexpr dsSTRING_EMPTY_BLOCK<CH> s_empty = {{dsSTRING_EMPTY_COUNT, 0, 0}, CH(0)};

    static CH* EmptyText() noexcept { return const_cast<CH*>(&s_empty.terminator); }
    dsSTRING_BLOCK* Block() const noexcept
    {
        return reinterpret_cast<dsSTRING_BLOCK*>(reinterpret_cast<char*>(m_text) - sizeof(dsSTRING_BLOCK));
    }
    // A block from an arena also tells its chunk (dsArenaNoteShare), so
    // that a document freed whole knows whether a string of it is held.
    void AddRef() noexcept
    {
        if (m_text != EmptyText()) {
            ++Block()->count;
            dsArenaNoteShare(Block(), 1);
        }
    }
    // Drops the reference without resetting the pointer.
    void Drop() noexcept
    {
        if (m_text == EmptyText())
            return;
        dsArenaNoteShare(Block(), -1);
        if (--Block()->count == 0)
            FreeBlock(Block());
    }
    static void FreeBlock(dsSTRING_BLOCK* block) noexcept;
    void AppendChars(const CH* text, int n);
    void InsertChars(int position, const CH* text, int n);
    void CopyToNewBlock(int capacity);

    CH* m_text;   // the characters of the block; never null
};

using dsSTRING = dsTSTRING<char>;
using dsWSTRING = dsTSTRING<char16_t>;

extern template class dsTSTRING<char>;
extern template class dsTSTRING<char16_t>;

template <class CH>
inline dsTSTRING<CH> operator+(const dsTSTRING<CH>& a, const dsTSTRING<CH>& b)
{
    return dsTSTRING<CH>::ConcatString(a, b);
}
template <class CH>
inline dsTSTRING<CH> operator+(const dsTSTRING<CH>& a, const CH* b)
{
    return dsTSTRING<CH>::Concat(a, b);
}
template <class CH>
inline dsTSTRING<CH> operator+(const dsTSTRING<CH>& a, CH c)
{
    return dsTSTRING<CH>::Concat(a, c);
}

// A new string: `text` followed by `s`, built with one allocation. Null text
// counts as empty; both empty give the shared empty string.
dsSTRING dsStrConcat(const char* text, const dsSTRING& s);
dsWSTRING dsStrConcat(const char16_t* text, const dsWSTRING& s);
inline dsSTRING operator+(const char* text, const dsSTRING& s) { return dsStrConcat(text, s); }

// Formats into the calling thread's scratch string and returns a string
// sharing its block. A result still held at the next call stays intact (the
// next call copies); a released one lets the next call reuse the block.
dsSTRING dsStrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
dsSTRING dsStrFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The file-name part of a source-file path: the text after the last '\' or
// '/', else after the first ':', else the whole path.
dsSTRING dsStrFromSourceFile(const char* path);
// "N bytes", "N.N Kb" or "N.N Mb" (a megabyte here is 1,048,674 bytes).
dsSTRING dsStrFormatSize(int64_t bytes);
// bytesPerSecond x 8 as "N bps", "N.N kbps" or "N.N Mbps".
dsSTRING dsStrFormatBitRate(double bytesPerSecond);
// The bytes of `code` from the most significant down, up to the first zero,
// in the thread's scratch string; the result shares it.
dsSTRING dsStrFourCC(uint32_t code);
// Up to four characters folded as code = code * 256 + character.
uint32_t dsFourCCFromText(const char* text);
// `text` filled with spaces after it (Right) or before it (Left) to `width`
// characters. A longer text comes back unchanged, or with `ellipsis`
// (text longer than 2 characters, width at least 2) cut to `width`
// characters ending in "..".
dsSTRING dsStrPadRight(const dsSTRING& text, int width, bool ellipsis = false);
dsSTRING dsStrPadLeft(const dsSTRING& text, int width, bool ellipsis = false);
// The printf conversions in `format` ("%%" is a literal, not counted); with
// `conversion` -1 all of them, else those whose conversion character is it.
int dsStrCountFormatSpecs(const char* format, int conversion = -1);
// The order of a and b with ASCII letters folded to lower case (other bytes
// compare as unsigned values): below 0, 0 or above 0.
int dsStrCompareNoCase(const char* a, const char* b);
