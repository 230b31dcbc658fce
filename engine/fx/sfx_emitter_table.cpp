#include "engine/fx/sfx_emitter_table.h"

#include "engine/os/os_stand_in.h"

void sfxPARTICLE_EMITTER::Release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0)
        return;
    Teardown();
    delete this;
}

sfxPARTICLE_EMITTER* sfxEMITTER_TABLE::Get(int index) const
{
    if (index < 0 || index >= sfxEMITTER_SLOTS)
        return nullptr;
    return m_slots[index];
}

bool sfxEMITTER_TABLE::Put(int index, sfxPARTICLE_EMITTER* emitter)
{
    if (emitter == nullptr || index < 0 || index >= sfxEMITTER_SLOTS || m_slots[index] != nullptr)
        return false;
    emitter->AddRef();
    emitter->SetSlotIndex(index);
    m_slots[index] = emitter;
    return true;
}

void sfxEMITTER_TABLE::ReleaseAll()
{
    for (sfxPARTICLE_EMITTER*& slot : m_slots) {
        sfxPARTICLE_EMITTER* emitter = slot;
        slot = nullptr;
        if (emitter == nullptr)
            continue;
        emitter->SetSlotIndex(-1);
        emitter->Release();
    }
}

int sfxEMITTER_TABLE::CountUsed() const
{
    int used = 0;
    for (sfxPARTICLE_EMITTER* slot : m_slots)
        used += slot != nullptr;
    return used;
}

sfxEMITTER_TABLE& sfxGetEmitterTable()
{
    static sfxEMITTER_TABLE table;
    return table;
}

TVX_STAND_IN("sfxReleaseEmitterBufferPools", "hands the pooled emitter render buffers back to the video driver");
void sfxReleaseEmitterBufferPools() {}

void sfxReleaseAllEmitters()
{
    sfxReleaseEmitterBufferPools();
    sfxGetEmitterTable().ReleaseAll();
}
