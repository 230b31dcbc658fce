#include "engine/fx/cam_shake.h"

#include <algorithm>

#include "engine/os/os_stand_in.h"

namespace {

// Seconds from the start to the end of the envelope; negative: never ends.
float EndTime(const camSHAKE_TIMES& times)
{
    if (times.keepTime < 0.0f)
        return -1.0f;
    return times.delayStart + std::max(times.growTime, 0.0f) + times.keepTime + std::max(times.reduceTime, 0.0f);
}

}   // namespace

float camShakeEnvelope(const camSHAKE_TIMES& times, float seconds)
{
    const float x = seconds - times.delayStart;
    if (x < 0.0f)
        return 0.0f;
    if (times.growTime > 0.0f && x < times.growTime)
        return x / times.growTime;
    const float grown = std::max(times.growTime, 0.0f);
    if (times.keepTime < 0.0f || x <= grown + times.keepTime)
        return 1.0f;
    const float falling = x - grown - times.keepTime;
    if (times.reduceTime <= 0.0f || falling >= times.reduceTime)
        return 0.0f;
    return 1.0f - falling / times.reduceTime;
}

void camSHAKE_CONTROLLER::AddShake(const camSHAKE_TIMES& times, float amplitude, bool oneShot)
{
    m_shakes.push_back({times, amplitude, oneShot, 0.0f});
}

void camSHAKE_CONTROLLER::Advance(float frameTime)
{
    for (SHAKE& shake : m_shakes)
        shake.age += frameTime;
    std::erase_if(m_shakes, [](const SHAKE& shake) {
        const float end = EndTime(shake.times);
        return shake.oneShot && end >= 0.0f && shake.age >= end;
    });
}

float camSHAKE_CONTROLLER::GetStrength() const
{
    float strength = 0.0f;
    for (const SHAKE& shake : m_shakes)
        if (!shake.times.disabled)
            strength = std::max(strength, shake.amplitude * camShakeEnvelope(shake.times, shake.age));
    return strength;
}

TVX_STAND_IN("camSHAKE_CONTROLLER::Apply", "moves the camera by the shake components' signal (period, per-axis)");
void camSHAKE_CONTROLLER::Apply(m3dCAMERA&) const {}
