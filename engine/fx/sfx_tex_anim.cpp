#include "engine/fx/sfx_tex_anim.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/appstate/lvl_timer.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kEpsilon = 1e-6f;

}   // namespace

// --- the animators -----------------------------------------------------------------------------

sfxTEX_ANIMATOR::~sfxTEX_ANIMATOR()
{
    if (owner)
        owner->m_animator = nullptr;
}

int sfxTEX_ANIMATOR::Attach(m3dOBJECT* object)
{
    startTime = lvlTIMER::GetTime();
    return m3dOBJECT_HOOK::Attach(object);
}

bool sfxTEX_ANIMATOR::Update()
{
    if (!(controlFlags & sfxTEX_ANIM_PAUSED) && GetObject())
        Apply(lvlTIMER::GetTime());
    return true;
}

sfxTEX_FLIPBOOK::sfxTEX_FLIPBOOK(int32_t rows_, int32_t columns_, int32_t count_, float period_, float offset_)
    : rows(rows_), columns(columns_), count(count_), period(period_), offset(offset_)
{
    // A grid too large to count holds as many frames as an int32_t does.
    if (count < 0)
        count = int32_t(std::clamp<int64_t>(int64_t(rows) * int64_t(columns), 0, INT32_MAX));
}

int32_t sfxTEX_FLIPBOOK::FrameAt(float t) const
{
    if (fixedFrame >= 0)
        return fixedFrame;
    if (count <= 0 || !(period > kEpsilon))
        return 0;
    t = std::fmax(t - offset, 0.0f);
    if (controlFlags & sfxTEX_ANIM_ONE_SHOT) {
        if (t >= period)
            return count - 1;
    } else {
        t = std::fmod(t, period);
    }
    const double f = std::floor(double(count) / double(period) * double(t));
    return f >= double(count) ? count - 1 : int32_t(f);
}

void sfxTEX_FLIPBOOK::Apply(float now)
{
    m3dOBJECT* object = GetObject();
    if (!object || !object->geom || rows <= 0 || columns <= 0 || count <= 0)
        return;
    const float t = now - startTime;
    const int32_t f = FrameAt(t);
    const int32_t next = fixedFrame >= 0 ? f : (f + 1) % count;
    auto place = [&](int32_t frame) {
        return m3dV2{float(frame % columns) / float(columns), float(frame / columns) / float(rows)};
    };
    object->SetTexCoordOffset(place(f), 0);
    object->SetTexCoordOffset(place(next), 1);
    float blend = 0.0f;
    if (fixedFrame < 0 && period > kEpsilon) {
        const float local = std::fmax(t - offset, 0.0f);
        const double x = double(count) / double(period) * double(local);
        blend = float(x - std::floor(x));
        if ((controlFlags & sfxTEX_ANIM_ONE_SHOT) && local >= period)
            blend = 0.0f;
    }
    const uint32_t alpha = uint32_t(std::fmin(std::fmax(blend, 0.0f), 1.0f) * 255.0f) & 255u;
    object->geom->constantColor = (object->geom->constantColor & 0x00FFFFFFu) | (alpha << 24);
}

sfxTEX_UV_SCROLL::sfxTEX_UV_SCROLL(float uSpeed, float vSpeed, float uStart, float vStart)
    : speed{uSpeed, vSpeed}, offsetStart{uStart, vStart}
{
}

float sfxTEX_UV_SCROLL::OffsetAt(int32_t axis, float now) const
{
    return speed[axis] * (now - startTime) + offsetStart[axis];
}

void sfxTEX_UV_SCROLL::Apply(float now)
{
    if (m3dOBJECT* object = GetObject())
        object->SetTexCoordOffset(m3dV2{OffsetAt(0, now), OffsetAt(1, now)}, 0);
}

// --- the description ---------------------------------------------------------------------------

dsCLASS_MASK& sfxTEX_ANIM_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void sfxTEX_ANIM_DESC::Load(const psSECTION& section)
{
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
        m_animator->controlFlags |= sfxTEX_ANIM_PAUSED;
        m_animator->owner = nullptr;
    }
}

void sfxTEX_ANIM::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)owner;
    (void)root;
    if (m_animator) {
        sfxTEX_ANIMATOR* old = m_animator;
        old->owner = nullptr;
        m_animator = nullptr;
        old->Detach();
        delete old;
    }
    m3dOBJECT* node = GetNode();
    if (!node)
        return;
    const auto* desc = static_cast<const sfxTEX_ANIM_DESC*>(GetDesc());
    sfxTEX_ANIMATOR* animator = nullptr;
    if (desc->mode == 1) {
        auto* frame = new sfxTEX_FLIPBOOK(desc->rows, desc->columns, desc->frameCount, desc->period, desc->timeOffset);
        if (!desc->isCycle)
            frame->controlFlags |= sfxTEX_ANIM_ONE_SHOT;
        animator = frame;
    } else {
        animator = new sfxTEX_UV_SCROLL(desc->speed[0], desc->speed[1], desc->start[0], desc->start[1]);
    }
    if (!animator->Attach(node)) {
        delete animator;
        return;
    }
    animator->controlFlags |= sfxTEX_ANIM_PAUSED;
    animator->owner = this;
    m_animator = animator;
}

void sfxTEX_ANIM::OnStart()
{
    if (m_animator)
        m_animator->controlFlags &= ~sfxTEX_ANIM_PAUSED;
}

void sfxTEX_ANIM::OnStop()
{
    if (m_animator)
        m_animator->controlFlags |= sfxTEX_ANIM_PAUSED;
}

void sfxTEX_ANIM::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    (void)timeStep;
    if (m_animator)
        m_animator->Update();
}

void sfxTEX_ANIM::SetParam(const char* name, float value)
{
    if (!m_animator || !name)
        return;
    if (auto* frame = dynamic_cast<sfxTEX_FLIPBOOK*>(m_animator)) {
        const double f = std::floor(double(value) + 0.5);
        frame->fixedFrame = f < 0.0 ? 0 : f > 2147483647.0 ? 2147483647 : int32_t(f);
        return;
    }
    auto* scroll = static_cast<sfxTEX_UV_SCROLL*>(m_animator);
    const int32_t axis = std::strcmp(name, "ofs_v") == 0 || std::strcmp(name, "speed_v") == 0 ? 1 : 0;
    if (std::strcmp(name, "ofs_u") == 0 || std::strcmp(name, "ofs_v") == 0) {
        scroll->speed[axis] = 0.0f;
        scroll->offsetStart[axis] = value;
    } else if (std::strcmp(name, "speed_u") == 0 || std::strcmp(name, "speed_v") == 0) {
        // Both axes rebased before the shared start time moves, so that the
        // other axis stays where it is.
        const float now = lvlTIMER::GetTime();
        for (int32_t a = 0; a < 2; ++a)
            scroll->offsetStart[a] = scroll->OffsetAt(a, now);
        scroll->startTime = now;
        scroll->speed[axis] = value;
    }
}

bool sfxRegisterTexAnim()
{
    return sfxRegisterKind<sfxTEX_ANIM_DESC>("sfx_tex_anim", "sfx_base", &sfxDESC::ClassMask());
}
