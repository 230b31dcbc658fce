/*
 * Plays a texture animation on the effect's object, as grid frames or a UV scroll chosen by the
 * description. Loading fills the description, and CreateEffect makes an effect that reads it when
 * it is attached. OnAttach builds the animator paused and hands it to the node; OnStart and OnStop
 * then only flip the pause flag. The effect keeps a plain pointer to an animator it does not own,
 * so the owner link must be cut before either side goes, and AnimatorGone clears the pointer when
 * the animator goes first.
 */
#include "engine/fx/sfx_tex_anim.h"

#include <cmath>
#include <cstring>

#include "engine/appstate/lvl_timer.h"
#include "engine/ps/ps_section.h"

// --- the description ---------------------------------------------------------------------------

dsCLASS_MASK& sfxTEX_ANIM_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void sfxTEX_ANIM_DESC::Load(const psSECTION& section)
{
    // Each key is read with the current value as its default, so a key left out keeps what the
    // description already held.
    sfxDESC::Load(section);
    if (section.IsNull())
        return;
    const dsSTRING type = section.GetStringDef("animType", dsSTRING());
    if (std::strcmp(type.CStr(), "frame") == 0)
        mode = 1;
    else if (std::strcmp(type.CStr(), "scroll_uv") == 0)
        mode = 0;
    const psSECTION frame = section.GetSectionDef("frame");
    if (!frame.IsNull()) {
        period = frame.GetFloatDef("period", period);
        timeOffset = frame.GetFloatDef("timeOfs", timeOffset);
        isCycle = frame.GetBoolDef("isCycle", isCycle) != 0;
        rows = frame.GetIntDef("nRows", rows);
        columns = frame.GetIntDef("nCols", columns);
        frameCount = frame.GetIntDef("nFrame", frameCount);
    }
    const psSECTION scroll = section.GetSectionDef("scroll_uv");
    if (!scroll.IsNull()) {
        speed[0] = scroll.GetFloatDef("uSpeed", speed[0]);
        speed[1] = scroll.GetFloatDef("vSpeed", speed[1]);
        start[0] = scroll.GetFloatDef("uStart", start[0]);
        start[1] = scroll.GetFloatDef("vStart", start[1]);
    }
}

void sfxTEX_ANIM_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxTEX_ANIM_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

sfxEFFECT* sfxTEX_ANIM_DESC::CreateEffect(dsSTRID name) { return new sfxTEX_ANIM(this, name); }

// --- the effect ------------------------------------------------------------------------------------

sfxTEX_ANIM::~sfxTEX_ANIM()
{
    // The object keeps its animator, paused and no longer told of.
    if (m_animator) {
        m_animator->controlFlags |= texANIM_PAUSED;
        m_animator->SetOwner(nullptr);
    }
}

void sfxTEX_ANIM::AnimatorGone(texANIMATOR* animator)
{
    // A notice about an animator that has since been replaced must not clear the current one.
    if (animator == m_animator)
        m_animator = nullptr;
}

void sfxTEX_ANIM::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)owner;
    (void)root;
    if (m_animator) {
        texANIMATOR* old = m_animator;
        // The link is cut before the delete, so the old animator's end is not reported back here
        // while the effect is replacing it.
        old->SetOwner(nullptr);
        m_animator = nullptr;
        old->Detach();
        delete old;
    }
    m3dOBJECT* node = GetNode();
    if (!node)
        return;
    const auto* desc = static_cast<const sfxTEX_ANIM_DESC*>(GetDesc());
    texANIMATOR* animator = nullptr;
    if (desc->mode == 1) {
        auto* frame = new texFRAME_ANIM(desc->rows, desc->columns, desc->frameCount, desc->period, desc->timeOffset);
        if (!desc->isCycle)
            frame->controlFlags |= texANIM_ONE_SHOT;
        animator = frame;
    } else {
        animator = new texUV_SCROLL(desc->speed[0], desc->speed[1], desc->start[0], desc->start[1]);
    }
    animator->SetClockSource(&lvlTIMER::GetTime);
    animator->controlFlags |= texANIM_PAUSED;
    // The node owns the animator only once Attach succeeds. On failure it is still ours to delete,
    // and m_animator stays null, which the other methods accept.
    if (!animator->Attach(node)) {
        delete animator;
        return;
    }
    animator->SetOwner(this);
    m_animator = animator;
}

void sfxTEX_ANIM::OnStart()
{
    if (m_animator)
        m_animator->controlFlags &= ~texANIM_PAUSED;
}

void sfxTEX_ANIM::OnStop()
{
    if (m_animator)
        m_animator->controlFlags |= texANIM_PAUSED;
}

void sfxTEX_ANIM::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    (void)timeStep;
    // The frame's tick moves the animator too; this shows a start at once.
    if (m_animator)
        m_animator->Update();
}

void sfxTEX_ANIM::SetParam(const char* name, float value)
{
    if (!m_animator || !name)
        return;
    if (auto* frame = dynamic_cast<texFRAME_ANIM*>(m_animator)) {
        // Rounds half up and clamps to the int32_t range: 2.5 gives 3, 2.4 gives 2, and -0.7 gives
        // -1, then 0. The comparison is done in double, where 2147483647 is exact.
        const double f = std::floor(double(value) + 0.5);
        frame->fixedFrame = f < 0.0 ? 0 : f > 2147483647.0 ? 2147483647 : int32_t(f);
        return;
    }
    // OnAttach creates just two kinds of animator, so one that is not a frame animator must be a
    // scroll.
    auto* scroll = static_cast<texUV_SCROLL*>(m_animator);
    // An unknown name also yields axis 0, but it matches neither branch below and changes nothing.
    const int32_t axis = std::strcmp(name, "ofs_v") == 0 || std::strcmp(name, "speed_v") == 0 ? 1 : 0;
    if (std::strcmp(name, "ofs_u") == 0 || std::strcmp(name, "ofs_v") == 0)
        scroll->FixOffset(axis, value);
    else if (std::strcmp(name, "speed_u") == 0 || std::strcmp(name, "speed_v") == 0)
        scroll->ChangeSpeed(axis, value);
}

bool sfxRegisterTexAnim()
{
    return sfxRegisterKind<sfxTEX_ANIM_DESC>("sfx_tex_anim", "sfx_base", &sfxDESC::ClassMask());
}
