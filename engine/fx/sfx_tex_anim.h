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
// The animator (texFRAME_ANIM or texUV_SCROLL, engine/obj/obj_tex_anim.h)
// is made paused when the effect binds its object and belongs to the object;
// the effect lets it run while started and is told when it goes. Its clock
// is the level time (lvlTIMER), from when it was attached.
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
#include "engine/obj/obj_tex_anim.h"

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

class sfxTEX_ANIM : public sfxEFFECT, private texANIM_OWNER {
public:
    sfxTEX_ANIM(sfxTEX_ANIM_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}
    ~sfxTEX_ANIM() override;

    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    void OnStart() override;
    void OnStop() override;
    void Update(entENTITY* owner, float timeStep) override;
    void SetParam(const char* name, float value) override;

    texANIMATOR* GetAnimator() const { return m_animator; }

private:
    void AnimatorGone(texANIMATOR* animator) override;
    texANIMATOR* m_animator = nullptr;   // the object's; cleared when it goes
};

// Registers "sfx_tex_anim" under "sfx_base"; false without the registry.
bool sfxRegisterTexAnim();
