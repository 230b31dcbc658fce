#include "engine/anim/anm_animation.h"

#include <cstring>

#include "engine/anim/anm_channel_bind.h"

animANIMATION::~animANIMATION()
{
    animDropBindings(this);
    for (animTRACK_ENTRY& entry : m_tracks)
        delete entry.track;
}

animCHANNEL& animANIMATION::AddChannel(const char* name)
{
    const char* text = name ? name : "";
    int32_t at = m_channels.Count();
    while (at > 0 && std::strcmp(m_channels[at - 1].name.CStr(), text) > 0)
        --at;
    animCHANNEL channel;
    channel.name = text;
    m_channels.Insert(at, channel);
    return m_channels[at];
}

const animCHANNEL* animANIMATION::GetChannel(int32_t i) const
{
    return i >= 0 && i < m_channels.Count() ? &m_channels[i] : nullptr;
}

objTRACK* animANIMATION::AddTrack(const char* name)
{
    animTRACK_ENTRY entry;
    entry.name = name ? name : "";
    entry.track = new objTRACK();
    m_tracks.Push(entry);
    return entry.track;
}

objTRACK* animANIMATION::GetTrackAt(uint16_t index) const
{
    if (index & 0x8000u)
        return nullptr;
    return index < m_tracks.Count() ? m_tracks[index].track : nullptr;
}
