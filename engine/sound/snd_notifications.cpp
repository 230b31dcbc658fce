// The start and stop notifications of the kit-backed sounds: queued by the
// sounds (kit callbacks, Stop, Play) and delivered once a frame by Update to
// the listeners the play parameters gave.
#include <algorithm>
#include <cstring>

#include "engine/sound/snd_system_kit.h"

namespace snd {

void SYSTEM_KIT::QueueNotification(BUFFER_KIT* sound, int32_t kind, const char* name, int32_t length)
{
    if (!sound || sound->m_listenerCount <= 0)
        return;
    NOTIFICATION entry;
    entry.kind = kind;
    entry.sound = sound;
    // The name is cut to what the entry holds, terminator included.
    const size_t n = name ? std::min(std::strlen(name), sizeof(entry.soundDefName) - 1) : 0;
    std::memcpy(entry.soundDefName, name ? name : "", n);
    entry.soundDefName[n] = 0;
    entry.length = kind == 0 ? length : 0;
    dsLOCK_GUARD guard(&m_notificationLock);
    // The queued entry holds the sound until it is delivered.
    sound->AddBufferRef();
    m_notifications.Push(entry);
}

void SYSTEM_KIT::DeliverNotifications()
{
    // The queue is taken whole under the lock and delivered outside it: a
    // listener may stop a sound, which queues its notice for the next frame.
    dsVECTOR<NOTIFICATION> queue;
    {
        dsLOCK_GUARD guard(&m_notificationLock);
        if (m_notifications.Count() == 0)
            return;
        std::swap(queue, m_notifications);
    }
    for (const NOTIFICATION& entry : queue) {
        auto* sound = static_cast<BUFFER_KIT*>(entry.sound);
        for (int i = 0; i < sound->m_listenerCount; ++i)
            if (sound->m_listeners[i].callback)
                sound->m_listeners[i].callback(&entry, sound->m_listeners[i].user);
        sound->ReleaseBufferRef();
    }
}

int32_t SYSTEM_KIT::GetQueuedNotifications()
{
    dsLOCK_GUARD guard(&m_notificationLock);
    return m_notifications.Count();
}

}   // namespace snd
