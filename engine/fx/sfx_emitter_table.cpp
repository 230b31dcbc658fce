/*
 * Keeps one counted reference per occupied slot of a fixed array and hands out slots by a search
 * that wraps round. Both the pass over finished records and the shut-down give slots back through
 * Free, so clearing the slot, resetting the record's index and dropping the reference stay
 * together. Index arguments are range-checked, and a bad one gives an empty answer or does
 * nothing. The buffer pools that go at shut-down belong to other modules and are freed before the
 * slots are emptied.
 */
#include "engine/fx/sfx_emitter_table.h"

#include "engine/fx/part_cdt.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_lights.h"
#include "engine/fx/part_query_pool.h"

partEMITTER* sfxEMITTER_TABLE::Get(int index) const
{
    if (index < 0 || index >= sfxEMITTER_SLOTS)
        return nullptr;
    return m_slots[index].record;
}

int sfxEMITTER_TABLE::Take(partEMITTER* record)
{
    if (record == nullptr)
        return -1;
    int slot = m_search;
    // With 1800 slots and a search starting at 1799, slot 0 is tried next. When all are taken, the
    // 1800 steps bring slot back to where it began, so m_search keeps its value.
    for (int tried = 0; tried < sfxEMITTER_SLOTS; ++tried, slot = (slot + 1) % sfxEMITTER_SLOTS) {
        if (m_slots[slot].record != nullptr)
            continue;
        record->AddRef();
        record->SetSlotIndex(slot);
        m_slots[slot] = SLOT{record, 0, 0};
        m_search = (slot + 1) % sfxEMITTER_SLOTS;
        return slot;
    }
    m_search = slot;
    return -1;
}

bool sfxEMITTER_TABLE::Free(int index, partEMITTER* record)
{
    if (index < 0 || index >= sfxEMITTER_SLOTS || record == nullptr || m_slots[index].record != record)
        return false;
    m_slots[index] = SLOT{};
    record->SetSlotIndex(-1);
    // Release comes last because it may destroy the record; the slot no longer points at it by
    // then.
    record->Release();
    return true;
}

void sfxEMITTER_TABLE::ReleaseFinished()
{
    for (int i = 0; i < sfxEMITTER_SLOTS; ++i) {
        partEMITTER* record = m_slots[i].record;
        if (!record)
            continue;
        // A marked record leaves even with live particles or other holders; the table's reference
        // keeps it alive through ReleaseChildren.
        if (record->flags2 & partFLAG2_RELEASE) {
            // Its children's references go first: records that link each
            // other in a loop are freed too.
            record->ReleaseChildren();
            Free(i, record);
        } else if (!record->HasParticles() && record->GetRefCount() == 1) {
            Free(i, record);
        }
    }
}

void sfxEMITTER_TABLE::ReleaseAll()
{
    for (int i = 0; i < sfxEMITTER_SLOTS; ++i)
        if (partEMITTER* record = m_slots[i].record) {
            record->particles.Clear();
            record->ReleaseChildren();
            Free(i, record);
        }
}

int sfxEMITTER_TABLE::CountUsed() const
{
    int used = 0;
    for (const SLOT& slot : m_slots)
        used += slot.record != nullptr;
    return used;
}

uint8_t sfxEMITTER_TABLE::GetRenderPassId(int index) const
{
    return index >= 0 && index < sfxEMITTER_SLOTS ? m_slots[index].renderPassId : 0;
}

uint8_t sfxEMITTER_TABLE::GetRenderKind(int index) const
{
    return index >= 0 && index < sfxEMITTER_SLOTS ? m_slots[index].renderKind : 0;
}

void sfxEMITTER_TABLE::SetRenderPassId(int index, uint8_t id)
{
    if (index >= 0 && index < sfxEMITTER_SLOTS)
        m_slots[index].renderPassId = id;
}

void sfxEMITTER_TABLE::SetRenderKind(int index, uint8_t kind)
{
    if (index >= 0 && index < sfxEMITTER_SLOTS)
        m_slots[index].renderKind = kind;
}

int32_t sfxEMITTER_TABLE::GetMaxDrawn() const
{
    // The two loads are independent, so drawing in between may count in one view's number and not
    // the other's.
    const int32_t first = drawnParticles[0].load(std::memory_order_relaxed);
    const int32_t second = drawnParticles[1].load(std::memory_order_relaxed);
    return first > second ? first : second;
}

sfxEMITTER_TABLE& sfxGetEmitterTable()
{
    static sfxEMITTER_TABLE table;
    return table;
}

void sfxReleaseEmitterBufferPools()
{
    partFreeDrawLists();
    partFreeLightLists();
    partCdtFreeLists();
    partReleaseQueryObjects();
}

void sfxReleaseAllEmitters()
{
    sfxReleaseEmitterBufferPools();
    sfxGetEmitterTable().ReleaseAll();
}
