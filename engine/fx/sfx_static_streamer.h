// The streamer kind "sfx_streamer" (under "sfx_base", keys for its children,
// no effects of its own) and the static streamer effect
// "sfx_static_streamer" (under "sfx_streamer" in the effect registry): a strip of points drawn as one ribbon, each
// point a position and a fourth value, the texture coordinate along the strip, scaled by the effect's factor when
// drawn: its share of the strip's length once committed (0 at the first point, 1 at the last), or what the filler gives
// (a beam gives its curve parameter). The strip's length is kept with it (Commit measures it; a filler may give its
// own).
//
// The point list is changed and read under the strip's lock, so that the
// renderer may read it while the game changes it; Points gives a copy.
// Render (per view) draws nothing in a view whose bit the hidden-in-view
// mask holds; the drawing itself belongs to the renderer's streamer pass,
// which reads Points; Update (once per rendered frame, from Render) scrolls
// nothing here.
//
// A class description that derives from sfxSTATIC_STREAMER_DESC makes its
// effects through CreateEffect, so an entity's inline effect of such a
// class is a streamer (or a class of its own, such as the edge highlight's).
//
// Main thread, except the point list (under the lock).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"

class entENTITY;

struct sfxSTREAMER_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float along = 0.0f;
};

class sfxSTREAMER_DESC : public sfxDESC {
public:
    // None: the kind carries keys for its children.
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();
};

class sfxSTATIC_STREAMER_DESC : public sfxSTREAMER_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();
};

class sfx_static_streamer : public sfxEFFECT {
public:
    sfx_static_streamer(sfxDESC* desc, dsSTRID name);
    ~sfx_static_streamer() override;

    // Draws in the view unless its hidden bit is set; Update first.
    virtual void Render(int32_t view);
    // The per-draw update (the per-frame one is the effect's).
    using sfxEFFECT::Update;
    virtual void Update();

    int32_t PointCount() const;
    void Resize(int32_t count);
    // Nothing for an index outside the list.
    void SetPosition(int32_t i, const m3dV& position);
    void SetAlong(int32_t i, float along);
    sfxSTREAMER_POINT GetPoint(int32_t i) const;
    // Each point's share of the strip's length (see the top); a strip of
    // no length gives the last point 1, a single point 0.
    void Commit();
    // The length, under the lock.
    void SetLength(float length);
    float GetLength() const;
    // Runs `change` on the point list under the lock.
    template <class FN>
    void ChangePoints(FN change)
    {
        m_lock.Enter();
        change(m_points);
        m_lock.Leave();
    }
    dsVECTOR<sfxSTREAMER_POINT> Points() const;

    void SetFactor(float factor) { m_factor = factor; }
    float GetFactor() const { return m_factor; }
    uint16_t hiddenInViews = 0;
    // The views Render drew in, one bit each (the renderer's record).
    uint32_t drawnViews = 0;

protected:
    mutable osCRITICAL_SECTION m_lock;
    dsVECTOR<sfxSTREAMER_POINT> m_points;

private:
    float m_factor = 1.0f;
    float m_length = 0.0f;
};

// Registers "sfx_streamer" under "sfx_base"; false without the effect
// registry.
bool sfxRegisterStreamer();
// Registers "sfx_static_streamer" under "sfx_streamer" (made first when
// missing); false without the effect registry.
bool sfxRegisterStaticStreamer();
// The entity's effect of that name; null when it has none (or no effect
// list of the effect registry's kind).
sfxEFFECT* sfxFindByName(const entENTITY* entity, const char* name);
