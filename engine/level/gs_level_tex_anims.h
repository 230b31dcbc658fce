// The texture animations of level objects: hooks on an object's geometry
// that move its first texture-coordinate set (m3dOBJ_GEOM::texOffsets[0])
// with the clock.
//
// - texFRAME_ANIM: a sheet of rows x columns frames played over the cycle
//   time, from the start time, frame count frames (-1: rows x columns);
//   the frame's cell gives the offset (column / columns, row / rows).
// - texRANDOM_FRAME_ANIM: the same sheet, a frame drawn at random each
//   cycle time (controller flag 0x20; the fixed frame -1, the frame 0 to
//   begin with).
// - texUV_SCROLL: the offsets move by their speeds per second, kept in
//   [0, 1).
//
// Update applies the animation at the clock (gsTEX_ANIM::SetClock, in
// seconds); gsTickTextureAnims, once a frame, advances the clock and
// updates every live animation. A hook on an object without geometry
// applies nothing.
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"

// The record a frame animation is set up from.
struct texFRAME_RECORD {
    uint32_t flags = 0;
    int32_t rows = 1;
    int32_t columns = 1;
    float cycleTime = 1.0f;
    float startTime = 0.0f;
    int32_t frameCount = -1;   // -1: rows x columns
};

class gsTEX_ANIM : public m3dOBJECT_HOOK {
public:
    static constexpr int32_t kPriority = 10;
    static constexpr uint32_t kMask = 0x20;
    static constexpr int32_t kGroup = 2;

    gsTEX_ANIM();
    ~gsTEX_ANIM() override;
    int32_t GetGroup() const override { return kGroup; }
    // The offset at the clock onto the object's geometry; true.
    bool Update() override;
    // The offset at time t (seconds).
    virtual m3dV2 OffsetAt(float t) = 0;

    static void SetClock(float seconds) { s_clock.store(seconds, std::memory_order_relaxed); }
    static float GetClock() { return s_clock.load(std::memory_order_relaxed); }

private:
    static std::atomic<float> s_clock;
};

class texFRAME_ANIM : public gsTEX_ANIM {
public:
    // The frame at time t: the whole cycles since the start time dropped.
    int32_t FrameAt(float t) const;
    m3dV2 OffsetAt(float t) override;
    // The offset of the frame's cell.
    m3dV2 CellOffset(int32_t frame) const;
    const texFRAME_RECORD& GetRecord() const { return m_record; }

protected:
    friend void texSetupFrameAnim(texFRAME_ANIM& anim, const texFRAME_RECORD& record);
    texFRAME_RECORD m_record;
};

class texRANDOM_FRAME_ANIM : public texFRAME_ANIM {
public:
    texRANDOM_FRAME_ANIM();
    // A new frame drawn at random when a cycle has passed since the last
    // draw (the fixed frame when it is not -1).
    m3dV2 OffsetAt(float t) override;
    int32_t GetCurrentFrame() const { return m_current; }

    uint32_t controllerFlags = 0;
    int32_t fixedFrame = -1;

private:
    int32_t m_current = 0;
    float m_lastDraw = 0.0f;
    bool m_drawn = false;
    m3dRAND m_random;
};

// Takes the record: a frame count of -1 (or any below 1) becomes rows x
// columns, rows and columns at least 1, a cycle time of 1e-6 at least.
void texSetupFrameAnim(texFRAME_ANIM& anim, const texFRAME_RECORD& record);

class texUV_SCROLL : public gsTEX_ANIM {
public:
    texUV_SCROLL(float speedU, float speedV, float offsetU, float offsetV)
        : m_speed{speedU, speedV}, m_offset{offsetU, offsetV}
    {
    }
    m3dV2 OffsetAt(float t) override;
    m3dV2 GetSpeed() const { return m_speed; }
    m3dV2 GetInitialOffset() const { return m_offset; }

private:
    m3dV2 m_speed;
    m3dV2 m_offset;
};

// The clock advanced by dt seconds, then Update on every live animation;
// how many.
int32_t gsTickTextureAnims(float dt);
// Texture animations alive.
int32_t gsLiveTextureAnims();

// The texture animations attached to the object's geometry, in hook order.
int32_t gsCountTextureAnims(const m3dOBJECT* object);
// The first texture animation of the object; null when none.
gsTEX_ANIM* gsFirstTextureAnim(const m3dOBJECT* object);
