/*
 * Finds textures by name through an array of slots, each holding a texture pointer and the full
 * hash of its name. Find, Insert and Remove all go through Probe, which walks from the hash's home
 * slot to the match or to the first empty slot. That walk ends only because Insert grows the array
 * before it can fill up.
 */
#include "engine/video/txm_name_index.h"

#include <strings.h>

#include "engine/os/os_heap.h"
#include "engine/video/txm_texture.h"

namespace {

constexpr uint32_t kFirstCapacity = 64;

// The subtraction is unsigned, so one comparison covers both ends: 'A' gives 0 and becomes 'a',
// while '@' wraps to a huge value and stays.
inline uint32_t Fold(uint32_t c) { return c - 'A' < 26u ? c | 0x20u : c; }

}   // namespace

txmNAME_INDEX::~txmNAME_INDEX() { dsFree(m_slots); }

uint32_t txmNAME_INDEX::Hash(const char* name)
{
    // FNV-1a over the folded bytes.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ Fold(*p)) * 16777619u;
    return h;
}

uint32_t txmNAME_INDEX::Probe(const char* name, uint32_t h) const
{
    uint32_t i = h & m_mask;
    while (const txmTEXTURE* texture = m_slots[i].texture) {
        // Comparing the stored hash first saves a text comparison on slots passed along the way.
        if (m_slots[i].hash == h && strcasecmp(texture->GetName().CStr(), name) == 0)
            break;
        i = (i + 1) & m_mask;
    }
    return i;
}

txmTEXTURE* txmNAME_INDEX::Find(const char* name) const
{
    if (!m_slots || !name)
        return nullptr;
    return m_slots[Probe(name, Hash(name))].texture;
}

bool txmNAME_INDEX::Insert(txmTEXTURE* texture)
{
    if (!texture)
        return false;
    // With 64 slots the 32nd entry still fits (64 is not above 64); the 33rd doubles the array
    // first.
    if (uint32_t(m_count + 1) * 2 > m_mask + 1 || !m_slots)
        Grow();
    const char* name = texture->GetName().CStr();
    const uint32_t h = Hash(name);
    SLOT& slot = m_slots[Probe(name, h)];
    if (slot.texture)
        return false;
    slot = {h, texture};
    ++m_count;
    return true;
}

bool txmNAME_INDEX::Remove(const txmTEXTURE* texture)
{
    if (!m_slots || !texture)
        return false;
    uint32_t i = Probe(texture->GetName().CStr(), Hash(texture->GetName().CStr()));
    // The probe goes by name, so a different texture indexed under the same name is left alone.
    if (m_slots[i].texture != texture)
        return false;
    // Backward shift: move each following entry of the run into the hole
    // when its home slot does not lie between the hole and itself.
    for (uint32_t j = (i + 1) & m_mask; m_slots[j].texture; j = (j + 1) & m_mask) {
        const uint32_t home = m_slots[j].hash & m_mask;
        // With the hole at 5 and an entry at 7, home 4 gives 3 >= 2 and the entry moves; home 6
        // gives 1 >= 2 and it stays. The mask keeps both distances right when a run wraps round
        // the array's end.
        if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = {0, nullptr};
    --m_count;
    return true;
}

void txmNAME_INDEX::Clear()
{
    dsFree(m_slots);
    m_slots = nullptr;
    m_mask = 0;
    m_count = 0;
}

void txmNAME_INDEX::Grow()
{
    const uint32_t capacity = m_slots ? (m_mask + 1) * 2 : kFirstCapacity;
    SLOT* old = m_slots;
    const uint32_t oldCapacity = old ? m_mask + 1 : 0;
    m_slots = static_cast<SLOT*>(dsCalloc(capacity, sizeof(SLOT)));
    m_mask = capacity - 1;
    for (uint32_t k = 0; k < oldCapacity; ++k) {
        if (!old[k].texture)
            continue;
        // The stored hash gives the new home without reading the name: hash 65 moves from slot 1
        // of 64 to slot 65 of 128. Names are already distinct, so an empty slot is enough.
        uint32_t i = old[k].hash & m_mask;
        while (m_slots[i].texture)
            i = (i + 1) & m_mask;
        m_slots[i] = old[k];
    }
    dsFree(old);
}
