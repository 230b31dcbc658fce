// The listeners of the kit-backed system: their placements go to the kit,
// their positions are kept for the audibility of the sounds.
#include <cmath>

#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

bool Valid(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

pltVEC3 ListenerVec(const float* v) { return pltVEC3{v[0], v[1], v[2]}; }

// A null target is skipped, so callers of GetListener can leave out the vectors they do not need.
void Copy(const pltVEC3& from, float* to)
{
    if (to) {
        to[0] = from.x;
        to[1] = from.y;
        to[2] = from.z;
    }
}

}   // namespace

// Before initialisation this answers true and stores nothing, so an early call does not count as a
// failure.
bool SYSTEM_KIT::SetListener(LISTENER listener)
{
    if (!(m_flags & SYSTEM_INITIALISED))
        return true;
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::SetListener"))
        return false;
    // The index is also held against the vector's size, because the next step writes into it.
    if (listener.index < 0 || listener.index >= m_listenerCount ||
        listener.index >= int32_t(m_listenerPositions.size()))
        return false;
    m_listenerPositions[size_t(listener.index)] = ListenerVec(listener.position);
    if (!Valid(listener.position) || !Valid(listener.up) || !Valid(listener.velocity))
        return false;
    // Slow drifts are still (no Doppler shift); fast moves are held to the
    // fastest speed the configuration allows.
    float* v = listener.velocity;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (speed <= m_minListenerSpeed) {
        v[0] = v[1] = v[2] = 0.0f;
    } else if (speed > m_maxListenerSpeed) {
        // Scales all three parts alike, which keeps the direction: with a limit of 50, (60, 0, 80)
        // has speed 100 and becomes (30, 0, 40).
        const float scale = m_maxListenerSpeed / speed;
        v[0] *= scale;
        v[1] *= scale;
        v[2] *= scale;
    }
    pltAUDIO_LISTENER placement;
    placement.position = ListenerVec(listener.position);
    placement.velocity = ListenerVec(v);
    placement.forward = ListenerVec(listener.forward);
    placement.up = ListenerVec(listener.up);
    return m_eventSystem->GetSystemObject()->Set3DListenerAttributes(listener.index, placement) == pltAUDIO_OK;
}

// Asks the kit and not m_listenerPositions, which holds positions only. Unlike the setters it
// answers false before initialisation, and on any failure the targets stay untouched.
bool SYSTEM_KIT::GetListener(int32_t index, float* position, float* velocity, float* forward, float* up)
{
    if (!(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::GetListener"))
        return false;
    if (index < 0 || index >= m_listenerCount)
        return false;
    pltAUDIO_LISTENER placement;
    if (m_eventSystem->GetSystemObject()->Get3DListenerAttributes(index, &placement) != pltAUDIO_OK)
        return false;
    Copy(placement.position, position);
    Copy(placement.velocity, velocity);
    Copy(placement.forward, forward);
    Copy(placement.up, up);
    return true;
}

// At least one listener must remain; a count of 0 or less is refused before anything changes.
bool SYSTEM_KIT::UpdateListenersCount(int32_t count)
{
    if (!(m_flags & SYSTEM_INITIALISED))
        return true;
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::UpdateListenersCount") || count < 1)
        return false;
    // SetListener checks its index against this size, so the vector has to follow the count given
    // to the kit.
    m_listenerPositions.resize(size_t(count));
    return m_eventSystem->GetSystemObject()->SetNumListeners(count) == pltAUDIO_OK;
}

}   // namespace snd
