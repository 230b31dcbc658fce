// The effect kind "sfx_tex_anim": a texture animator on the effect's
// object, a flip-book over a grid of frames in the base texture or a UV
// scroll, paused until the effect starts.
//
// Keys, after the base keys: "animType" ("frame" or "scroll_uv", exactly;
// any other text keeps the mode, scroll by default); section "frame" with
// "period", "timeOfs", "isCycle" (true), "nRows", "nCols", "nFrame" (-1:
// rows x columns); section "scroll_uv" with "uSpeed", "vSpeed", "uStart",
// "vStart".
//
// The animators (sfxTEX_FLIPBOOK, sfxTEX_UV_SCROLL) are geometry hooks of the
// object (m3dOBJECT_HOOK): the object owns them. (The level objects'
// texture animations, engine/level/gs_level_tex_anims.h, are hooks of the
// same kind on their own clock, with one texture set and no pause.) Their time is the level
// time (lvlTIMER) since they were attached. The flip-book shows frame
// f = floor(count / period x t), t the time less "timeOfs" (not below 0),
// wrapped into the period when cycling and held at the last frame once a
// one-shot has run; texture set 0 goes to frame f and set 1 to f + 1 at
// ((f mod columns) / columns, (f div columns) / rows), the blend between
// them in the colour's alpha. A period of 0 or below never advances. The
// scroll offsets set 0 by speed x time + offset.
//
// SetParam: in frame mode any name fixes the frame at the integer part of
// value + 0.5; in scroll mode "ofs_u" / "ofs_v" set an offset and stop that
// axis, "speed_u" / "speed_v" change its speed from now on (both axes keep
// where they are: the offsets take up the distance travelled).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fx/sfx_entity_effects.h"
#include "engine/obj/m3d_object.h"

class sfxTEX_ANIM;

// Controller bits of an animator.
enum : uint32_t {
    sfxTEX_ANIM_PAUSED = 0x1,
    sfxTEX_ANIM_ONE_SHOT = 0x4,
};

// What both animators share: the bits, the attach time and the effect that
// made it (told when the animator goes with its object).
class sfxTEX_ANIMATOR : public m3dOBJECT_HOOK {
public:
    static constexpr int32_t kGroup = 3;
    static constexpr int32_t kPriority = 40;
    sfxTEX_ANIMATOR() : m3dOBJECT_HOOK(kPriority) {}
    ~sfxTEX_ANIMATOR() override;
    int32_t GetGroup() const override { return kGroup; }
    // Attaches and takes the level time as the start time.
    int Attach(m3dOBJECT* object) override;
    // Writes the offsets for the level time now (nothing while paused).
    bool Update() override;
    virtual void Apply(float now) = 0;

    uint32_t controlFlags = 0;
    float startTime = 0.0f;
    sfxTEX_ANIM* owner = nullptr;
};

class sfxTEX_FLIPBOOK : public sfxTEX_ANIMATOR {
public:
    sfxTEX_FLIPBOOK(int32_t rows, int32_t columns, int32_t count, float period, float offset);
    void Apply(float now) override;
    // The frame at t seconds after the start (offset not yet taken off).
    int32_t FrameAt(float t) const;

    int32_t rows;
    int32_t columns;
    int32_t count;
    float period;
    float offset;
    int32_t fixedFrame = -1;   // -1: none
};

class sfxTEX_UV_SCROLL : public sfxTEX_ANIMATOR {
public:
    sfxTEX_UV_SCROLL(float uSpeed, float vSpeed, float uStart, float vStart);
    void Apply(float now) override;
    // U (index 0) or V (1) at the time.
    float OffsetAt(int32_t axis, float now) const;

    float speed[2];
    float offsetStart[2];
};

class sfxTEX_ANIM_DESC : public sfxDESC {
public:
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    int32_t mode = 0;   // 0 scroll, 1 frame
    bool isCycle = true;
    int32_t rows = 0;
    int32_t columns = 0;
    float period = 0.0f;
    float timeOffset = 0.0f;
    int32_t frameCount = -1;
    float speed[2] = {};
    float start[2] = {};
};

class sfxTEX_ANIM : public sfxEFFECT {
public:
    sfxTEX_ANIM(sfxTEX_ANIM_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}
    ~sfxTEX_ANIM() override;

    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    void OnStart() override;
    void OnStop() override;
    void Update(entENTITY* owner, float timeStep) override;
    void SetParam(const char* name, float value) override;

    sfxTEX_ANIMATOR* GetAnimator() const { return m_animator; }

private:
    friend class sfxTEX_ANIMATOR;
    sfxTEX_ANIMATOR* m_animator = nullptr;   // the object's; cleared when it goes
};

// Registers "sfx_tex_anim" under "sfx_base"; false without the registry.
bool sfxRegisterTexAnim();
