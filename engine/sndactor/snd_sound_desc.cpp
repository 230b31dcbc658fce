/*
 * Fills a sound description from the sound system's info and deletes it when the last reference is
 * released.
 */
#include "engine/sndactor/snd_sound_desc.h"

#include "engine/sound/snd_system.h"

bool sndSOUND_DESC::Bind()
{
    snd::SYSTEM* system = snd::GetSystem();
    snd::SOUND_INFO info;
    // On failure the 3D flag and length keep their earlier values.
    if (!system || !system->GetInfo(m_id, &info, nullptr))
        return false;
    m_is3D = info.is3D;
    m_length = info.length;
    return true;
}

void sndSOUND_DESC::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
