// The flush stream's strip "sfx_flush_streamer" (an effect class under
// "sfx_streamer"): a static streamer whose points the flush stream
// (dro_sfx_flush.h) sets each frame, each point's along value its age over
// the stream's life time, and which keeps one fade coordinate a point (its
// distance from the newest point along the stream over the stream's length).
//
// Key: "pointsTranspMax" (-1). While the stream emits the limit is -1 and
// the colour is the streamer's own; once the nozzle closes the limit is the
// key's value and, when not negative, the colour of each point is scaled by
// its fade coordinate mapped from [0, limit] to [0, 1] (clamped), so a
// released stream fades in from its newest end.
//
// Points and fades are changed under the strip's lock, inside the effect
// path lock (dro_fx_path_lock.h).
#pragma once

#include "engine/ds/ds_vector.h"
#include "engine/fx/sfx_static_streamer.h"

inline constexpr const char* droSFX_FLUSH_STREAMER_CLASS = "sfx_flush_streamer";

class droFLUSH_STREAMER_DESC : public sfxSTATIC_STREAMER_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    float pointsTranspMax = -1.0f;
};

class sfx_flush_streamer : public sfx_static_streamer {
public:
    sfx_flush_streamer(sfxDESC* desc, dsSTRID name);

    // The point count; the fades follow it (new ones 0).
    void SetPointCount(int32_t count);
    // Nothing for an index outside the list.
    void SetPointFade(int32_t i, float value);
    float GetPointFade(int32_t i) const;
    // Runs `change` on the point list and the fades (resized together to
    // `count`) under the strip's lock, so a drawing sees a whole strip.
    template <class FN>
    void ChangeStrip(int32_t count, FN change)
    {
        m_lock.Enter();
        m_points.Resize(count > 0 ? count : 0);
        m_fades.Resize(count > 0 ? count : 0, 0.0f);
        change(m_points, m_fades);
        m_lock.Leave();
    }
    void SetTranspLimit(float limit);
    float GetTranspLimit() const;
    // The streamer's colour, faded by the limit (see the top).
    void GetColor(int32_t i, float out[4]) const override;

private:
    float m_transpLimit = -1.0f;
    dsVECTOR<float> m_fades;
};

// Registers the class under "sfx_streamer"; false without the effect
// registry.
bool droRegisterFlushStreamer();
