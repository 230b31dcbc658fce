/*
 * Moves an object's constant colour and alpha reference over time. Load fills the shared
 * description, OnAttach records the values the object has at that moment, and each Update asks
 * Step for a sample time and writes the values belonging to it. The recorded values are the start
 * of the blend, so attaching has to come before the first update. Phase, direction and fixed time
 * belong to each effect, while the description is only read.
 */
#include "engine/fx/sfx_color.h"

#include <algorithm>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// 1 / 255, which brings a byte channel into 0..1.
constexpr float kInv255 = 0.003921569f;
// The shading bit the target material clears on the tree.
constexpr uint16_t kShadingBit = 0x100;

// Every object of the tree (the root alone unless hier) that has geometry.
template <class VISIT>
void EachWithGeometry(m3dOBJECT* root, bool hier, VISIT visit)
{
    if (!root)
        return;
    if (!hier) {
        if (root->geom)
            visit(root);
        return;
    }
    m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
        if (o->geom)
            visit(o);
        return true;
    });
}

}   // namespace

// The variant is chosen by the render orders' material tables, which do not
// name their variants yet: only the shading bit goes.
TVX_STAND_IN("sfxSelectMaterialVariant",
             "the colour effect's \"targetMaterial\": clears the shading bit; the material variant is not selected");
void sfxSelectMaterialVariant(m3dOBJECT* root, const char* material)
{
    (void)material;
    m3dOBJECT::ClearStateFlagsTree(root, kShadingBit);
}

dsCLASS_MASK& sfxCOLOR_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void sfxCOLOR_DESC::Load(const psSECTION& section)
{
    sfxDESC::Load(section);
    // The base has loaded its keys by now; a null section leaves the colour keys at their current
    // values.
    if (section.IsNull())
        return;
    if (section.HasKey("colorSpline")) {
        const psARRAY numbers = section.GetArray("colorSpline");
        const int keys = numbers.Count() / 5;
        auto* spline = new dsREF_OBJECT<m3dSPL_COLOR>();
        spline->SetKeyCount(keys);
        for (int i = 0; i < keys; ++i) {
            const int at = 5 * i;
            // The array holds time, A, R, G, B but the colour takes R, G, B, A, so element 1 of
            // the group goes last: [0, 255, 10, 20, 30] is the key at time 0 with r 10, g 20, b
            // 30, a 255.
            const m3dCOLOR c{numbers.GetFloat(at + 2, 0.0f), numbers.GetFloat(at + 3, 0.0f),
                             numbers.GetFloat(at + 4, 0.0f), numbers.GetFloat(at + 1, 0.0f)};
            spline->SetKey(i, numbers.GetFloat(at, 0.0f), c);
        }
        colorSpline = spline;
        animateColor = true;
    }
    if (section.HasKey("targetColor")) {
        // R, G, B, A in 0..1, as written (a missing element keeps its value).
        const psARRAY numbers = section.GetArray("targetColor");
        for (int i = 0; i < 4; ++i)
            targetColor[i] = numbers.GetFloat(i, targetColor[i]);
        animateColor = true;
    }
    if (section.HasKey("targetAKillValue")) {
        targetAlphaKill = uint8_t(section.GetIntDef("targetAKillValue", targetAlphaKill));
        animateAlphaKill = true;
    }
    targetMaterial = section.GetStringDef("targetMaterial", targetMaterial);
    if (targetMaterial.Length() > 127)
        targetMaterial = targetMaterial.Substr(0, 127);
    transformTime = section.GetFloatDef("transformTime", transformTime);
    period = section.GetFloatDef("periodTime", period);
    isCycled = section.GetBoolDef("isCycled", isCycled) != 0;
    isHier = section.GetBoolDef("isHier", isHier) != 0;
    isExtractTransparency = section.GetBoolDef("isExtractTransparency", isExtractTransparency) != 0;
}

void sfxCOLOR_DESC::AssignKeys(const sfxDESC& from)
{
    // From the same kind the whole description is taken over; from another kind only the base keys
    // can be.
    if (const auto* same = dynamic_cast<const sfxCOLOR_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

sfxEFFECT* sfxCOLOR_DESC::CreateEffect(dsSTRID name) { return new sfxCOLOR(this, name); }

void sfxCOLOR::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    (void)owner;
    (void)root;
    const sfxCOLOR_DESC* desc = ColorDesc();
    m3dOBJECT* node = GetNode();
    // Cleared before the geometry test, so every attach lets the material step in Update run
    // again.
    m_materialApplied = false;
    if (!node || !node->geom)
        return;
    if (desc->animateAlphaKill)
        m_startAlphaKill = node->geom->alphaRefIncrement;
    if (desc->animateColor) {
        // The unpacked channels are 0..255 and are scaled to the 0..1 of targetColor, so ColorAt
        // can blend the two. 0xFF804020 gives about 0.502, 0.251, 0.125 and 1.
        m3dCOLOR c;
        c.SetARGB(node->geom->constantColor);
        m_start[0] = c.r * kInv255;
        m_start[1] = c.g * kInv255;
        m_start[2] = c.b * kInv255;
        m_start[3] = c.a * kInv255;
    }
}

void sfxCOLOR::SetParam(const char* name, float value)
{
    // Only the upper end is held. A negative value switches the fixed time off, because Step uses
    // it only from 0 up.
    if (name && std::strcmp(name, "time") == 0)
        m_fixedTime = std::min(value, ColorDesc()->transformTime);
}

float sfxCOLOR::Step(float timeStep)
{
    const sfxCOLOR_DESC* desc = ColorDesc();
    const float step = timeStep / desc->period;
    const float top = desc->transformTime;
    if (desc->isCycled) {
        // With top 1 and step 0.25 the samples are 0, 0.25, 0.5, 0.75, 1, 1, 1, 0.75, 0.5, 0.25,
        // 0, 0.25. The phase overshoots to 1.5 before it is set back to 1 and turned. On the way
        // down a phase smaller than the step becomes 0 before it is sampled, so no sample is
        // negative.
        if (m_forward) {
            if (m_phase > top + step) {
                m_phase = top;
                m_forward = false;
            }
        } else if (step > m_phase) {
            m_forward = true;
            m_phase = 0.0f;
        }
    } else if (m_phase > top + step) {
        // The extra step in the test makes sure the end value is written. With top 1 and step 0.4
        // the phase goes 0, 0.4, 0.8, 1.2; the last is sampled as 1, and only 1.6 ends the effect.
        // The phase then stays put until a start or stop resets it.
        return -1.0f;
    }
    float s = std::min(m_phase, top);
    // Replaces the sample alone: the phase runs on, so an effect that is not cycled still ends at
    // its usual time.
    if (m_fixedTime >= 0.0f)
        s = m_fixedTime;
    m_phase += m_forward ? step : -step;
    return s;
}

uint32_t sfxCOLOR::ColorAt(float s) const
{
    const sfxCOLOR_DESC* desc = ColorDesc();
    m3dCOLOR c;
    // The spline wins when both it and a target colour are given. One with no keys, from fewer
    // than five numbers, falls through to the target.
    if (desc->colorSpline && desc->colorSpline->GetKeyCount() > 0) {
        float v[4] = {};
        desc->colorSpline->Evaluate(s, v);
        c = m3dCOLOR{std::clamp(v[0], 0.0f, 255.0f), std::clamp(v[1], 0.0f, 255.0f), std::clamp(v[2], 0.0f, 255.0f),
                     std::clamp(v[3], 0.0f, 255.0f)};
    } else {
        float v[4];
        // Start 0.2 and target 1 over a transform time of 2 give 0.4 at s = 0.5, hence a channel
        // of 102.
        for (int i = 0; i < 4; ++i)
            v[i] = m3dLerpRange(m_start[i], desc->targetColor[i], 0.0f, desc->transformTime, s) * 255.0f;
        c = m3dCOLOR{v[0], v[1], v[2], v[3]};
    }
    return c.GetARGB();
}

void sfxCOLOR::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    const sfxCOLOR_DESC* desc = ColorDesc();
    const float s = Step(timeStep);
    // A sample is never negative: a non-cycled effect past its end (or a
    // time step that is no number) writes nothing.
    if (!(s >= 0.0f))
        return;
    m3dOBJECT* node = GetNode();
    if (!node)
        return;
    if (desc->animateAlphaKill) {
        const float k =
            m3dLerpRange(float(m_startAlphaKill), float(desc->targetAlphaKill), 0.0f, desc->transformTime, s);
        // Clamped as an integer before the narrowing, so a value outside the byte range cannot
        // wrap. Start 0 and target 200 over a time of 4 give 50 at s = 1.
        const uint8_t value = uint8_t(std::clamp(int32_t(k), 0, 255));
        EachWithGeometry(node, true, [&](m3dOBJECT* o) { o->geom->alphaRefIncrement = value; });
        // Done once per attach, and only for an effect that also animates the alpha kill.
        if (!m_materialApplied && !desc->targetMaterial.IsEmpty()) {
            sfxSelectMaterialVariant(node, desc->targetMaterial.CStr());
            m_materialApplied = true;
        }
    }
    if (!desc->animateColor)
        return;
    const uint32_t packed = ColorAt(s);
    // Taken from the packed colour's top byte, so the opacity matches the alpha just written: 0x80
    // gives about 0.502. It goes to the whole tree even when the colour went to the root alone.
    const float opacity = float(packed >> 24) * kInv255;
    EachWithGeometry(node, desc->isHier, [&](m3dOBJECT* o) { o->geom->constantColor = packed; });
    if (desc->isExtractTransparency)
        EachWithGeometry(node, true, [&](m3dOBJECT* o) { o->geom->opacity = opacity; });
}

bool sfxRegisterColor() { return sfxRegisterKind<sfxCOLOR_DESC>("sfx_color", "sfx_base", &sfxDESC::ClassMask()); }
