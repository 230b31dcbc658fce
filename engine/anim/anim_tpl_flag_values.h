// The per-animation values of an animation template's flags.
//
// Each animation of a template carries one record of flag values addressed
// by flag index (the template's flag tables name the flags and give their
// indices): bool flags as a bit array (bit i in word i / 32), and lists of
// string ids, floats and bytes. Reads out of range give each kind's default.
//
// The four lists lie side by side in one block (ids, bool words, floats,
// bytes: animFLAG_LISTS_LAYOUT), so a record costs one allocation, not
// four, and the values take 32 bytes. The block is the values' own (from the heap, or from an arena when
// reserved so), or lent: a block someone else keeps, holding exactly the
// lists (a loaded project lends each record its part of one block for all
// of them, animPROJECT::Load). Lent lists are read where they lie; the
// first change copies them into a block of the values' own, and a copy of
// the values owns its block too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_strid.h"

class dsARENA;

// The four list lengths, in the order the record file forms keep them.
struct animFLAG_LIST_COUNTS {
    int32_t boolWords = 0;
    int32_t floats = 0;
    int32_t strIds = 0;
    int32_t bytes = 0;
};

// Where each list starts in a block holding the lists of those lengths
// (byte offsets; the ids at 0), and the block's size rounded up to 8, so
// that blocks placed one after another keep the ids aligned.
struct animFLAG_LISTS_LAYOUT {
    size_t boolWords;
    size_t floats;
    size_t bytes;
    size_t size;
};
inline animFLAG_LISTS_LAYOUT animFlagListsLayout(const animFLAG_LIST_COUNTS& counts)
{
    animFLAG_LISTS_LAYOUT layout;
    layout.boolWords = size_t(counts.strIds) * sizeof(dsSTRID);
    layout.floats = layout.boolWords + size_t(counts.boolWords) * 4;
    layout.bytes = layout.floats + size_t(counts.floats) * 4;
    layout.size = (layout.bytes + size_t(counts.bytes) + 7) & ~size_t(7);
    return layout;
}

class animTPL_FLAG_VALUES {
public:
    // Bool indices from data are refused from this one on, so a bad index
    // cannot grow the bit array without bound; the other lists' setters
    // take the same bound.
    static constexpr int32_t MAX_BOOL_INDEX = 65536;

    // (User-provided, so that a value-initialised record sets these fields
    // rather than clearing its whole block first.)
    animTPL_FLAG_VALUES() noexcept {}
    animTPL_FLAG_VALUES(const animTPL_FLAG_VALUES& other);
    animTPL_FLAG_VALUES(animTPL_FLAG_VALUES&& other) noexcept;
    animTPL_FLAG_VALUES& operator=(const animTPL_FLAG_VALUES& other);
    animTPL_FLAG_VALUES& operator=(animTPL_FLAG_VALUES&& other) noexcept;
    ~animTPL_FLAG_VALUES() { Release(); }

    // False for i < 0 or beyond the bits held.
    bool GetBool(int32_t i) const;
    // Grows the bit array to hold i (new words cleared), then sets or clears
    // bit i. False, changing nothing, for i < 0 or i >= MAX_BOOL_INDEX.
    bool SetBool(int32_t i, bool value);
    // 0 out of range.
    float GetFloat(int32_t i) const;
    // 255 out of range.
    uint8_t GetByte(int32_t i) const;
    // The null id out of range.
    dsSTRID GetStrId(int32_t i) const;

    // Each grows its list to i + 1 (new entries 0, 255, the null id), then
    // sets entry i. False, changing nothing, for i < 0 or i >= MAX_BOOL_INDEX.
    bool SetFloat(int32_t i, float value);
    bool SetByte(int32_t i, uint8_t value);
    bool SetStrId(int32_t i, dsSTRID value);

    const animFLAG_LIST_COUNTS& Counts() const { return m_counts; }
    int32_t BoolWordCount() const { return m_counts.boolWords; }
    int32_t FloatCount() const { return m_counts.floats; }
    int32_t StrIdCount() const { return m_counts.strIds; }
    int32_t ByteCount() const { return m_counts.bytes; }
    // The lists' entries (Counts() of each; null when the values hold no block).
    const uint32_t* BoolWords() const;
    const float* Floats() const;
    const dsSTRID* StrIds() const;
    const uint8_t* Bytes() const;

    // Room for lists of at least these lengths in a block of the values'
    // own (taken from the arena when given), the entries kept.
    void Reserve(const animFLAG_LIST_COUNTS& room, dsARENA* arena = nullptr);
    // The lists become those of the block (laid out by
    // animFlagListsLayout(counts), 8-byte aligned), which the caller keeps,
    // unchanged, for as long as these values or their copies read it
    // (copies own theirs: only these values read it).
    void Lend(const uint8_t* block, const animFLAG_LIST_COUNTS& counts)
    {
        Release();
        m_block = const_cast<uint8_t*>(block);
        m_counts = counts;
        m_lent = true;
    }
    bool IsLent() const { return m_lent; }
    // No lists.
    void Clear();

private:
    void Release() noexcept
    {
        if (m_block && !m_lent)
            ReleaseOwn();
        m_block = nullptr;
    }
    void ReleaseOwn() noexcept;
    // A block of the values' own holding the lists with at least this room,
    // the entries kept.
    void Regrow(const animFLAG_LIST_COUNTS& room, dsARENA* arena);
    // Entry i of a list made writable: the list grown to i + 1 with `fill`
    // when shorter, the lists made the values' own when lent.
    uint8_t* Slot(int32_t kind, int32_t i, size_t entryBytes, const void* fill);
    size_t Offset(int32_t kind) const;

    // The room of the lists: an own block keeps it in a head in front of
    // the lists; lent lists have exactly their counts.
    const animFLAG_LIST_COUNTS& Room() const
    {
        return m_lent || !m_block ? m_counts : reinterpret_cast<const animFLAG_LIST_COUNTS*>(m_block)[-1];
    }

    uint8_t* m_block = nullptr;   // the lists (an own block's head in front)
    animFLAG_LIST_COUNTS m_counts;
    bool m_lent = false;
};
