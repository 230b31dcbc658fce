/*
 * Keeps a fade coordinate beside each point of a static streamer and scales the point's colour by
 * it while a limit is set. The setters and ChangeStrip write points, fades and limit under the
 * strip's lock, and GetColor reads them while drawing. The description supplies the key
 * pointsTranspMax.
 */
#include "game/fx/sfx_flush_streamer.h"

#include <mutex>

#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"

sfxEFFECT* droFLUSH_STREAMER_DESC::CreateEffect(dsSTRID name) { return new sfx_flush_streamer(this, name); }

void droFLUSH_STREAMER_DESC::Load(const psSECTION& section)
{
    sfxSTATIC_STREAMER_DESC::Load(section);
    if (section.IsNull())
        return;
    // A missing key keeps the value already held.
    pointsTranspMax = section.GetFloatDef("pointsTranspMax", pointsTranspMax);
}

// A description of the same class is copied whole; from another, only the base class's keys are
// taken and pointsTranspMax stays.
void droFLUSH_STREAMER_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const droFLUSH_STREAMER_DESC*>(&from))
        *this = *same;
    else
        sfxSTATIC_STREAMER_DESC::AssignKeys(from);
}

dsCLASS_MASK& droFLUSH_STREAMER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sfx_flush_streamer::sfx_flush_streamer(sfxDESC* desc, dsSTRID name) : sfx_static_streamer(desc, name) {}

void sfx_flush_streamer::SetPointCount(int32_t count)
{
    if (count < 0)
        count = 0;
    // Both lists are resized under one lock, so a drawing never meets a point without its fade.
    m_lock.Enter();
    m_points.Resize(count);
    m_fades.Resize(count, 0.0f);
    m_lock.Leave();
}

void sfx_flush_streamer::SetPointFade(int32_t i, float value)
{
    m_lock.Enter();
    if (i >= 0 && i < m_fades.Count())
        m_fades[i] = value;
    m_lock.Leave();
}

float sfx_flush_streamer::GetPointFade(int32_t i) const
{
    m_lock.Enter();
    const float fade = i >= 0 && i < m_fades.Count() ? m_fades[i] : 0.0f;
    m_lock.Leave();
    return fade;
}

void sfx_flush_streamer::SetTranspLimit(float limit)
{
    m_lock.Enter();
    m_transpLimit = limit;
    m_lock.Leave();
}

float sfx_flush_streamer::GetTranspLimit() const
{
    m_lock.Enter();
    const float limit = m_transpLimit;
    m_lock.Leave();
    return limit;
}

// Must not be called without the lock, since it takes none itself. With a limit of 0.5, a fade of
// 0.25 halves all four components, and fades from 0.5 up leave them unchanged.
void sfx_flush_streamer::GetColor(int32_t i, float out[4]) const
{
    // Called by the drawing with the strip's lock held.
    sfx_static_streamer::GetColor(i, out);
    if (m_transpLimit < 0.0f || i < 0 || i >= m_fades.Count())
        return;
    const float scale = m3dRemapClamped(0.0f, 1.0f, 0.0f, m_transpLimit, m_fades[i]);
    for (int k = 0; k < 4; ++k)
        out[k] *= scale;
}

bool droRegisterFlushStreamer()
{
    return sfxRegisterStreamer() && sfxRegisterKind<droFLUSH_STREAMER_DESC>(droSFX_FLUSH_STREAMER_CLASS, "sfx_streamer",
                                                                            &sfxSTREAMER_DESC::ClassMask());
}
