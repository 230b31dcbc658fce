#include "engine/nav/nav_name_index.h"

#include <cstring>

namespace {

uint64_t NameIndexLoad(const char* text, int32_t length)
{
    uint64_t word = 0;
    std::memcpy(&word, text, size_t(length));
    return word;
}

uint64_t NameIndexMix(uint64_t value)
{
    value ^= value >> 32;
    value *= 0xd6e8feb86659fd93ull;
    value ^= value >> 32;
    return value;
}

}   // namespace

uint32_t navNAME_INDEX::Hash(const char* text, int32_t length)
{
    // Eight bytes at a time, each word folded in by a multiply; the length
    // seeds the state, so names that differ only by trailing zero bytes of
    // the last word still differ.
    uint64_t state = 0x9e3779b97f4a7c15ull ^ uint64_t(length);
    int32_t at = 0;
    for (; at + 8 <= length; at += 8)
        state = NameIndexMix(state ^ NameIndexLoad(text + at, 8)) * 0x9e3779b97f4a7c15ull;
    if (at < length)
        state = NameIndexMix(state ^ NameIndexLoad(text + at, length - at)) * 0x9e3779b97f4a7c15ull;
    return uint32_t(NameIndexMix(state));
}

int32_t navNAME_INDEX::SlotOf(const char* text, int32_t length, uint32_t hash) const
{
    // The slot holding the name, or the free slot ending its probe run.
    const uint32_t mask = uint32_t(m_slots.Count() - 1);
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const SLOT& slot = m_slots[int32_t(i)];
        if (slot.id < 0)
            return int32_t(i);
        if (slot.hash == hash && slot.length == length &&
            (length == 0 || std::memcmp(m_text.Data() + slot.offset, text, size_t(length)) == 0))
            return int32_t(i);
    }
}

const int16_t* navNAME_INDEX::Find(const char* text, int32_t length) const
{
    if (m_count == 0)
        return nullptr;
    const SLOT& slot = m_slots[SlotOf(text, length, Hash(text, length))];
    return slot.id < 0 ? nullptr : &slot.id;
}

void navNAME_INDEX::Set(const dsSTRING& name, int16_t id)
{
    if (id < 0)
        return;
    if ((m_count + 1) * 2 > m_slots.Count())
        Grow();
    const uint32_t hash = Hash(name.CStr(), name.Length());
    SLOT& slot = m_slots[SlotOf(name.CStr(), name.Length(), hash)];
    if (slot.id < 0) {
        slot.hash = hash;
        slot.offset = m_text.Count();
        slot.length = name.Length();
        // The pool grows by doubling, so that a table filled name by name
        // copies it a few times, not once per name.
        const int32_t need = slot.offset + slot.length;
        if (need > m_text.Capacity())
            m_text.Reserve(need > 2 * m_text.Capacity() ? need : 2 * m_text.Capacity());
        m_text.Resize(need);
        if (slot.length > 0)
            std::memcpy(m_text.Data() + slot.offset, name.CStr(), size_t(slot.length));
        ++m_count;
    }
    slot.id = id;
}

void navNAME_INDEX::Remove(const dsSTRING& name)
{
    if (m_count == 0)
        return;
    const uint32_t mask = uint32_t(m_slots.Count() - 1);
    uint32_t hole = uint32_t(SlotOf(name.CStr(), name.Length(), Hash(name.CStr(), name.Length())));
    if (m_slots[int32_t(hole)].id < 0)
        return;
    m_removedText += m_slots[int32_t(hole)].length;
    // Shift back every later entry of the run whose home slot does not lie
    // (cyclically) after the hole, so every name stays reachable from its
    // home slot without a gap.
    for (uint32_t i = (hole + 1) & mask;; i = (i + 1) & mask) {
        SLOT& slot = m_slots[int32_t(i)];
        if (slot.id < 0)
            break;
        const uint32_t home = slot.hash & mask;
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays)
            continue;
        m_slots[int32_t(hole)] = slot;
        hole = i;
    }
    m_slots[int32_t(hole)] = SLOT{};
    --m_count;
    if (m_removedText > 4096 && m_removedText * 2 > m_text.Count())
        Pack();
}

void navNAME_INDEX::Pack()
{
    dsVECTOR<char> packed;
    packed.Reserve(m_text.Count() - m_removedText);
    for (SLOT& slot : m_slots) {
        if (slot.id < 0)
            continue;
        const int32_t at = packed.Count();
        packed.Resize(at + slot.length);
        if (slot.length > 0)
            std::memcpy(packed.Data() + at, m_text.Data() + slot.offset, size_t(slot.length));
        slot.offset = at;
    }
    m_text = std::move(packed);
    m_removedText = 0;
}

void navNAME_INDEX::Clear()
{
    for (SLOT& slot : m_slots)
        slot = SLOT{};
    m_text.Clear();
    m_removedText = 0;
    m_count = 0;
}

void navNAME_INDEX::Grow()
{
    dsVECTOR<SLOT> old = std::move(m_slots);
    m_slots = dsVECTOR<SLOT>();
    m_slots.Resize(old.IsEmpty() ? 64 : old.Count() * 2);
    const uint32_t mask = uint32_t(m_slots.Count() - 1);
    for (SLOT& entry : old) {
        if (entry.id < 0)
            continue;
        uint32_t i = entry.hash & mask;
        while (m_slots[int32_t(i)].id >= 0)
            i = (i + 1) & mask;
        m_slots[int32_t(i)] = std::move(entry);
    }
}
