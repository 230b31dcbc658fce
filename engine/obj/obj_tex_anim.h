// Texture animators: geometry hooks (m3dOBJECT_HOOK) that move an object's
// texture-coordinate offsets (m3dOBJ_GEOM::texOffsets) with a clock. The
// level's objects get them from their property texts
// (engine/level/gs_level_object_prep.h), effects from their ".sfx" keys
// (engine/fx/sfx_tex_anim.h); both use these classes.
//
// - texFRAME_ANIM: a flip-book over a sheet of rows x columns frames.
//   t being the seconds since attach less the time offset (not below 0),
//   the frame is f = floor(count / period x t), t wrapped into the period
//   when cycling and held at the last frame once a one-shot has run its
//   period. Set 0 shows frame f and set 1 frame (f + 1) mod count, each at
//   ((f mod columns) / columns, (f div columns) / rows); the colour's alpha
//   gets the weight of set 0, 255 - (count / period x t - f) x 255. A
//   fixed frame (not -1) shows on both sets with alpha 0. A period of 1e-6
//   or less writes nothing (a negative one never advances); so do a sheet
//   or a count of 0 or less.
// - texRANDOM_FRAME_ANIM: the same sheet on set 0 only, a frame in
//   [0, count - 1] drawn from the shared generator (m3dSharedRand) when a
//   period has passed since the last draw (each update for a period of 0
//   or less; also when the clock went back).
// - texUV_SCROLL: set 0 at speed x (now - start) + offset per axis, written
//   wrapped into [0, 1) so that its fraction keeps its precision.
// - texUV_SET: set 0 at a stored (u, v) that its owner changes (an object
//   modifier that makes a texture follow another object), as it stands.
//
// Every animator reads its clock (SetClockSource): the texture clock by
// default, which texTickAnimations advances once a frame with the game's
// time, or another, such as the level timer an effect's animators read.
// Attach takes the clock's time as the start time. A paused animator
// (texANIM_PAUSED) writes nothing; nor does one on an object without
// geometry.
//
// An animator belongs to the object it is attached to (the object deletes
// it with itself or with RemoveHooks). Whoever made it and holds a pointer
// to it (an effect) registers as its owner and is told when it goes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"

// Controller bits of an animator (texANIMATOR::controlFlags).
enum : uint32_t {
    texANIM_PAUSED = 0x1,
    texANIM_ONE_SHOT = 0x4,
    texANIM_RANDOM = 0x20,   // set by the random-frame animator
};

class texANIMATOR;

// Told when the animator it holds is deleted.
class texANIM_OWNER {
public:
    virtual void AnimatorGone(texANIMATOR* animator) = 0;

protected:
    ~texANIM_OWNER() = default;
};

class texANIMATOR : public m3dOBJECT_HOOK {
public:
    static constexpr int32_t kGroup = 2;
    static constexpr uint32_t kMask = 0x20;
    // The seconds of a clock.
    using CLOCK = float (*)();

    explicit texANIMATOR(int32_t priority);
    ~texANIMATOR() override;
    int32_t GetGroup() const override { return kGroup; }
    // Attaches and takes the clock's time as the start time.
    int Attach(m3dOBJECT* object) override;
    // Apply at the clock's time since the start, unless paused or without
    // geometry; true.
    bool Update() override;
    // Writes the offsets for t seconds after the start onto the geometry.
    virtual void Apply(float t) = 0;
    // The offset of texture set 0 at t seconds after the start, as Apply
    // writes it.
    virtual m3dV2 OffsetAt(float t) = 0;

    // Null for the texture clock.
    void SetClockSource(CLOCK clock) { m_clock = clock; }
    float Now() const;
    void SetOwner(texANIM_OWNER* owner) { m_owner = owner; }
    texANIM_OWNER* GetOwner() const { return m_owner; }

    // The texture clock, in seconds.
    static void SetClock(float seconds);
    static float GetClock();

    uint32_t controlFlags = 0;
    float startTime = 0.0f;

private:
    CLOCK m_clock = nullptr;
    texANIM_OWNER* m_owner = nullptr;
};

// The record a frame animation is set up from (texSetupFrameAnim).
struct texFRAME_RECORD {
    uint32_t flags = 0;
    int32_t rows = 1;
    int32_t columns = 1;
    float cycleTime = 1.0f;
    float startTime = 0.0f;    // the animator's time offset
    int32_t frameCount = -1;   // -1: rows x columns
};

class texFRAME_ANIM : public texANIMATOR {
public:
    static constexpr int32_t kPriority = 10;
    // An empty sheet (set it up with texSetupFrameAnim).
    texFRAME_ANIM() : texANIMATOR(kPriority) {}
    // A count below 0 is rows x columns (as many as an int32_t holds).
    texFRAME_ANIM(int32_t rows, int32_t columns, int32_t count, float period, float offset);

    void Apply(float t) override;
    m3dV2 OffsetAt(float t) override { return CellOffset(FrameAt(t)); }
    // The frame at t seconds after the start (the time offset not yet
    // taken off); the fixed frame when there is one; 0 for a period of
    // 1e-6 or less or an empty sheet.
    int32_t FrameAt(float t) const;
    // The offset of the frame's cell (frames beyond the sheet wrap into it).
    m3dV2 CellOffset(int32_t frame) const;
    // The sheet as a record (flags: the controller bits).
    texFRAME_RECORD GetRecord() const;

    int32_t rows = 0;
    int32_t columns = 0;
    int32_t count = 0;
    float period = 0.0f;
    float offset = 0.0f;        // seconds
    int32_t fixedFrame = -1;    // -1: animate
    int32_t currentFrame = 0;   // the last frame written to set 0
};

class texRANDOM_FRAME_ANIM : public texFRAME_ANIM {
public:
    // Controller bit texANIM_RANDOM, no sheet, no fixed frame, frame 0.
    texRANDOM_FRAME_ANIM();
    void Apply(float t) override;
    // Draws a new frame when it is time (see above).
    m3dV2 OffsetAt(float t) override;

private:
    float m_lastDraw = 0.0f;
    bool m_drawn = false;
};

// Takes the record: its flags or'ed into the controller bits, its start
// time as the time offset, a frame count below 1 as rows x columns, rows
// and columns at least 1.
void texSetupFrameAnim(texFRAME_ANIM& anim, const texFRAME_RECORD& record);

class texUV_SCROLL : public texANIMATOR {
public:
    static constexpr int32_t kPriority = 30;
    texUV_SCROLL(float speedU, float speedV, float offsetU, float offsetV);
    void Apply(float t) override;
    m3dV2 OffsetAt(float t) override;
    // U (axis 0) or V (1) at the clock's time now, before the wrap.
    float PositionAt(int32_t axis, float now) const;
    // Stops the axis at the offset.
    void FixOffset(int32_t axis, float value);
    // The axis moves at the speed from now on; both axes stay where they
    // are (their offsets take up the distance travelled).
    void ChangeSpeed(int32_t axis, float speed);
    m3dV2 GetSpeed() const { return {speed[0], speed[1]}; }
    // The offsets at the start time.
    m3dV2 GetInitialOffset() const { return {offsetStart[0], offsetStart[1]}; }

    float speed[2];
    float offsetStart[2];
};

class texUV_SET : public texANIMATOR {
public:
    static constexpr int32_t kPriority = 30;
    texUV_SET() : texANIMATOR(kPriority) {}
    void Apply(float t) override;
    m3dV2 OffsetAt(float) override { return value; }

    m3dV2 value{0.0f, 0.0f};
};

// Advances the texture clock by dt seconds (back to 0 after a day, or for
// a clock that is no number), then Update on every attached animator, those
// of one object in its hook order; how many animators live.
int32_t texTickAnimations(float dt);
// Animators alive.
int32_t texLiveAnimations();

// The animators of the object whose owner is owner (null: those nobody
// holds, such as the ones the object's property text made), in hook order.
int32_t texCountAnimations(const m3dOBJECT* object, const texANIM_OWNER* owner = nullptr);
// The first of them; null when none.
texANIMATOR* texFirstAnimation(const m3dOBJECT* object, const texANIM_OWNER* owner = nullptr);
