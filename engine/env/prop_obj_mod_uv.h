// The texture-scroll object modifiers (registry: prop_obj_mod_base.h).
//
// "uv_scroll" (under "base"): keys "u_offset", "u_speed", "v_offset",
// "v_speed" (floats), "isStartOnInit" (bool) and "obj" (the target's
// object name); each missing key keeps its value. Init puts a paused
// texUV_SCROLL (engine/obj/obj_tex_anim.h) with those speeds and offsets
// on the object named "obj" under the owner's root object (none: the
// modifier stays inert), started at once with "isStartOnInit". Start
// clears the pause bit, Stop sets it: a stopped scroll holds its offset
// and, started again, continues from the clock, so it jumps by speed x the
// time it stood.
//
// "uv_scroll_bound" (under "base"): keys "isStartOnInit", "obj" and
// "objSource". The targets: with a "*" in "obj", every object under the
// owner's root (the tree in order) whose name begins with the text before
// the first "*"; otherwise the object named "obj". With a target and the
// source "objSource" each target gets a paused texUV_SET. While running,
// each update brings the source's world matrix up to date (a local matrix
// is made for it when it has none) and sets every target's offset to the
// x and y of the source's local translation; Start runs one update at
// once, Stop pauses them all.
//
// A modifier owns no animator: each belongs to its object; the modifier
// holds it as its owner and forgets it when the object deletes it first.
// Release takes the animators off their objects.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/env/prop_obj_mod_base.h"
#include "engine/obj/obj_tex_anim.h"

class objMOD_UV_SCROLL_DESC : public objMOD_DESC {
public:
    void ReadParams(const psSECTION& section) override;
    objMOD_BASE* CreateModifier() const override;

    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uSpeed = 0.0f;
    float vSpeed = 0.0f;
    bool isStartOnInit = false;
    dsSTRING obj;
};

class objMOD_UV_SCROLL : public objMOD_BASE, private texANIM_OWNER {
public:
    ~objMOD_UV_SCROLL() override;
    // 1 with the animator on its target, 0 (inert) without the target.
    int32_t Init(propMODIFIER_OWNER& owner) override;
    void Release() override;
    void Start() override;
    void Stop() override;

    texUV_SCROLL* GetController() const { return m_controller; }
    m3dOBJECT* GetTarget() const { return m_target; }
    bool IsRunning() const override;

private:
    void AnimatorGone(texANIMATOR* animator) override;

    texUV_SCROLL* m_controller = nullptr;
    m3dOBJECT* m_target = nullptr;
};

class objMOD_UV_SCROLL_BOUND_DESC : public objMOD_DESC {
public:
    void ReadParams(const psSECTION& section) override;
    objMOD_BASE* CreateModifier() const override;

    dsSTRING obj;
    dsSTRING objSource;
    bool isStartOnInit = false;
};

class objMOD_UV_SCROLL_BOUND : public objMOD_BASE, private texANIM_OWNER {
public:
    ~objMOD_UV_SCROLL_BOUND() override;
    // 1 with targets and a source, 0 (inert) otherwise.
    int32_t Init(propMODIFIER_OWNER& owner) override;
    void Update(float dt) override;
    void Release() override;
    void Start() override;
    void Stop() override;
    bool IsRunning() const override;

    int32_t GetControllerCount() const { return int32_t(m_controllers.size()); }
    texUV_SET* GetController(int32_t i) const { return m_controllers[size_t(i)]; }
    m3dOBJECT* GetSource() const { return m_source; }

private:
    void AnimatorGone(texANIMATOR* animator) override;

    std::vector<texUV_SET*> m_controllers;
    m3dOBJECT* m_source = nullptr;
};

// Registers "uv_scroll" and "uv_scroll_bound" under "base"; false when the
// registry refuses either.
bool objModRegisterUvScroll();
