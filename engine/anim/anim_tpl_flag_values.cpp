/*
 * Stores a record's flag values as four lists (bool words, floats, string ids, bytes) packed into
 * one memory block. Two sets of counts matter: m_counts says how many entries are in use, while
 * the room says how many fit and alone decides where each list starts. The setters go through
 * Slot, which grows the block and fills gaps; the getters answer a default beyond the end of a
 * list. Lists can also be lent, in which case the block belongs to someone else and is copied
 * before the first change.
 */
#include "engine/anim/anim_tpl_flag_values.h"

#include <cstring>
#include <utility>

#include "engine/ds/ds_arena.h"
#include "engine/os/os_heap.h"

namespace {

// The values index kEntryBytes and drive the loops from WORDS to BYTES, so the order here and in
// that table must stay the same.
enum KIND : int32_t { WORDS, FLOATS, IDS, BYTES };

int32_t& Of(animFLAG_LIST_COUNTS& counts, int32_t kind)
{
    switch (kind) {
    case WORDS: return counts.boolWords;
    case FLOATS: return counts.floats;
    case IDS: return counts.strIds;
    default: return counts.bytes;
    }
}

int32_t Of(const animFLAG_LIST_COUNTS& counts, int32_t kind)
{
    // Casting const away is harmless here, as the other overload only picks a field and this one
    // returns its value.
    return Of(const_cast<animFLAG_LIST_COUNTS&>(counts), kind);
}

size_t OffsetIn(const animFLAG_LISTS_LAYOUT& layout, int32_t kind)
{
    switch (kind) {
    case WORDS: return layout.boolWords;
    case FLOATS: return layout.floats;
    // The ids lie at the very start of the lists; StrIds relies on this and uses the block pointer
    // without an offset.
    case IDS: return 0;
    default: return layout.bytes;
    }
}

constexpr size_t kEntryBytes[4] = {4, 4, sizeof(dsSTRID), 1};
// An own block's head: the room of its lists (a multiple of 8, so that
// the ids behind it stay aligned).
constexpr size_t kFlagValuesHeadBytes = sizeof(animFLAG_LIST_COUNTS);
static_assert(kFlagValuesHeadBytes % 8 == 0);

// A block of the values' own: the head holding the room, then the lists.
uint8_t* NewBlock(const animFLAG_LIST_COUNTS& room, size_t listBytes, dsARENA* arena)
{
    const size_t bytes = kFlagValuesHeadBytes + listBytes;
    auto* head = static_cast<uint8_t*>(arena ? arena->Alloc(bytes) : dsMalloc(bytes, __FILE__, __LINE__));
    std::memcpy(head, &room, kFlagValuesHeadBytes);
    return head + kFlagValuesHeadBytes;
}

}   // namespace

// --- owning and lending ----------------------------------------------------------------

animTPL_FLAG_VALUES::animTPL_FLAG_VALUES(const animTPL_FLAG_VALUES& other) : m_counts(other.m_counts)
{
    // The copy's room is the source's used counts: a source using 3 floats of a room of 8 gives a
    // copy with room for 3. The two layouts can therefore differ, and each side needs its own
    // offsets. The new block comes from the heap even if the source is lent or in an arena.
    if (other.m_block) {
        // A copy owns exactly the lists.
        const animFLAG_LISTS_LAYOUT layout = animFlagListsLayout(m_counts);
        m_block = layout.size ? NewBlock(m_counts, layout.size, nullptr) : nullptr;
        for (int32_t kind = WORDS; kind <= BYTES && m_block; ++kind)
            std::memcpy(m_block + OffsetIn(layout, kind), other.m_block + other.Offset(kind),
                        size_t(Of(m_counts, kind)) * kEntryBytes[kind]);
    } else {
        m_counts = animFLAG_LIST_COUNTS();
    }
}

animTPL_FLAG_VALUES::animTPL_FLAG_VALUES(animTPL_FLAG_VALUES&& other) noexcept
    : m_block(other.m_block), m_counts(other.m_counts), m_lent(other.m_lent)
{
    // The source must forget the block, or both objects would go on to treat it as theirs.
    other.m_block = nullptr;
    other.m_counts = animFLAG_LIST_COUNTS();
    other.m_lent = false;
}

animTPL_FLAG_VALUES& animTPL_FLAG_VALUES::operator=(const animTPL_FLAG_VALUES& other)
{
    // The copy is complete before the old lists are released. Assigning from lent lists gives
    // lists of the object's own.
    if (this != &other) {
        animTPL_FLAG_VALUES copy(other);
        *this = std::move(copy);
    }
    return *this;
}

animTPL_FLAG_VALUES& animTPL_FLAG_VALUES::operator=(animTPL_FLAG_VALUES&& other) noexcept
{
    if (this != &other) {
        Release();
        m_block = std::exchange(other.m_block, nullptr);
        m_counts = std::exchange(other.m_counts, animFLAG_LIST_COUNTS());
        m_lent = std::exchange(other.m_lent, false);
    }
    return *this;
}

void animTPL_FLAG_VALUES::ReleaseOwn() noexcept
{
    // m_block points behind the head, so the allocation starts that much earlier and its size is
    // the head plus the lists laid out by room. Valid only for an own block, since lent lists need
    // not have a head in front of them.
    dsArenaOrHeapFree(m_block - kFlagValuesHeadBytes, kFlagValuesHeadBytes + animFlagListsLayout(Room()).size);
}

void animTPL_FLAG_VALUES::Clear()
{
    Release();
    m_counts = animFLAG_LIST_COUNTS();
    m_lent = false;
}

// Computed from the room, not from the used counts; using the counts would shift the lists
// wherever there is spare room.
size_t animTPL_FLAG_VALUES::Offset(int32_t kind) const { return OffsetIn(animFlagListsLayout(Room()), kind); }

void animTPL_FLAG_VALUES::Regrow(const animFLAG_LIST_COUNTS& room, dsARENA* arena)
{
    animFLAG_LIST_COUNTS want = room;
    // The wanted room is raised to the used counts so that no entry is lost. Spare room is not
    // kept: with 2 floats used in a room of 8, asking for 4 leaves a room of 4.
    for (int32_t kind = WORDS; kind <= BYTES; ++kind)
        if (Of(want, kind) < Of(m_counts, kind))
            Of(want, kind) = Of(m_counts, kind);
    const animFLAG_LISTS_LAYOUT layout = animFlagListsLayout(want);
    uint8_t* block = layout.size ? NewBlock(want, layout.size, arena) : nullptr;
    for (int32_t kind = WORDS; kind <= BYTES && m_block && block; ++kind)
        std::memcpy(block + OffsetIn(layout, kind), m_block + Offset(kind),
                    size_t(Of(m_counts, kind)) * kEntryBytes[kind]);
    // Comes after the copying, which reads the old block and takes its offsets from the old room.
    // m_counts stays as it was, because only the room changes.
    Release();
    m_block = block;
    m_lent = false;
}

void animTPL_FLAG_VALUES::Reserve(const animFLAG_LIST_COUNTS& room, dsARENA* arena)
{
    // (Lent lists become the values' own here, as before a change.)
    bool grow = m_lent;
    for (int32_t kind = WORDS; kind <= BYTES; ++kind)
        grow = grow || Of(room, kind) > Of(Room(), kind);
    if (grow)
        Regrow(room, arena);
}

uint8_t* animTPL_FLAG_VALUES::Slot(int32_t kind, int32_t i, size_t entryBytes, const void* fill)
{
    // One limit serves all four kinds; for bool words the index is that of the word, not of the
    // flag.
    if (i < 0 || i >= MAX_BOOL_INDEX)
        return nullptr;
    const int32_t count = Of(m_counts, kind);
    if (m_lent || i >= Of(Room(), kind)) {
        // Starts from the present room so that the other lists keep their spare space. The grown
        // list gets exactly i + 1 entries, so filling a list upward without Reserve moves the
        // block at each step.
        animFLAG_LIST_COUNTS room = Room();
        if (i >= Of(room, kind))
            Of(room, kind) = i + 1;
        Regrow(room, nullptr);
    }
    uint8_t* list = m_block + Offset(kind);
    // Entry i is filled as well, and the caller then overwrites it. With 2 bytes in use,
    // SetByte(5, 7) fills entries 2 to 5 with 255, sets the count to 6 and writes 7 into entry 5.
    for (int32_t k = count; k <= i; ++k)
        std::memcpy(list + size_t(k) * entryBytes, fill, entryBytes);
    if (i >= count)
        Of(m_counts, kind) = i + 1;
    // The pointer holds only until the block is next regrown or released.
    return list + size_t(i) * entryBytes;
}

// --- the lists -------------------------------------------------------------------------

const uint32_t* animTPL_FLAG_VALUES::BoolWords() const
{
    return m_block ? reinterpret_cast<const uint32_t*>(m_block + Offset(WORDS)) : nullptr;
}

const float* animTPL_FLAG_VALUES::Floats() const
{
    return m_block ? reinterpret_cast<const float*>(m_block + Offset(FLOATS)) : nullptr;
}

const dsSTRID* animTPL_FLAG_VALUES::StrIds() const { return reinterpret_cast<const dsSTRID*>(m_block); }

const uint8_t* animTPL_FLAG_VALUES::Bytes() const { return m_block ? m_block + Offset(BYTES) : nullptr; }

bool animTPL_FLAG_VALUES::GetBool(int32_t i) const
{
    if (i < 0 || i / 32 >= m_counts.boolWords)
        return false;
    // Flag 37 is bit 5 of word 1.
    return (BoolWords()[i / 32] >> (i % 32) & 1u) != 0;
}

bool animTPL_FLAG_VALUES::SetBool(int32_t i, bool value)
{
    if (i < 0 || i >= MAX_BOOL_INDEX)
        return false;
    const uint32_t none = 0;
    // Needs no null test: the flag index was checked above, and the word index is never larger.
    // Clearing a flag beyond the end still lengthens the list.
    uint8_t* at = Slot(WORDS, i / 32, 4, &none);
    uint32_t word;
    std::memcpy(&word, at, 4);
    const uint32_t bit = 1u << (i % 32);
    word = value ? word | bit : word & ~bit;
    std::memcpy(at, &word, 4);
    return true;
}

float animTPL_FLAG_VALUES::GetFloat(int32_t i) const { return i >= 0 && i < m_counts.floats ? Floats()[i] : 0.0f; }

uint8_t animTPL_FLAG_VALUES::GetByte(int32_t i) const
{
    // 255 is also what SetByte fills gaps with, so an unset byte reads the same inside the list
    // and past its end.
    return i >= 0 && i < m_counts.bytes ? Bytes()[i] : uint8_t(255);
}

dsSTRID animTPL_FLAG_VALUES::GetStrId(int32_t i) const
{
    // Out of range is the null id, as an empty list gives: a string flag
    // a record does not set reads as unset, never as the value of the
    // record's first string flag.
    return i >= 0 && i < m_counts.strIds ? StrIds()[i] : dsSTRID();
}

bool animTPL_FLAG_VALUES::SetFloat(int32_t i, float value)
{
    const float none = 0.0f;
    uint8_t* at = Slot(FLOATS, i, 4, &none);
    if (at)
        std::memcpy(at, &value, 4);
    return at != nullptr;
}

bool animTPL_FLAG_VALUES::SetByte(int32_t i, uint8_t value)
{
    const uint8_t none = 255;
    uint8_t* at = Slot(BYTES, i, 1, &none);
    if (at)
        *at = value;
    return at != nullptr;
}

bool animTPL_FLAG_VALUES::SetStrId(int32_t i, dsSTRID value)
{
    // The default id matches what GetStrId answers out of range, so skipped entries read as unset.
    const dsSTRID none;
    uint8_t* at = Slot(IDS, i, sizeof(dsSTRID), &none);
    if (at)
        std::memcpy(at, &value, sizeof value);
    return at != nullptr;
}
