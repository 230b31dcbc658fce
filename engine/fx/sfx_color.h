// The effect kind "sfx_color": moves the constant colour of the effect's
// object (and optionally its alpha-kill reference and material variant)
// from the colour it had to a target, along a time line or a colour
// spline, once or back and forth.
//
// Keys, after the base keys: "colorSpline" (numbers in groups of five:
// time, A, R, G, B in 0..255; count / 5 keys, a shorter remainder
// ignored), "targetColor" (R, G, B, A in 0..1), "targetAKillValue" (int),
// "targetMaterial" (text), "transformTime", "periodTime" (default 1),
// "isCycled", "isHier", "isExtractTransparency". A colour is animated when
// "colorSpline" or "targetColor" is given, the alpha kill when
// "targetAKillValue" is.
//
// Each update of a running effect: step = dt / period; cycled, the phase
// runs up to the transform time and back (the top held for three updates,
// the bottom for one); not cycled, the effect writes nothing once the phase
// is past the transform time + step, until it starts again. The sample s is
// min(phase, transform time), or the time SetParam("time", x) fixed (x held
// to the transform time; SetIntensity fixes it unheld). The alpha kill goes
// to the object's alpha-reference byte (with its descendants); the colour
// (the spline at s, clamped to 0..255, else start and target lerped over
// [0, transform time]) to the object's constant colour, or with "isHier" to
// every object below it with geometry too; "isExtractTransparency" also
// sets their opacity to A / 255. A transform time under 1e-6 keeps the
// start values. Start and stop set the phase to 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/m3d_spline.h"

class sfxCOLOR_DESC : public sfxDESC {
public:
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    bool animateColor = false;
    dsREF_COUNT_PTR<m3dSPL_COLOR> colorSpline;
    float targetColor[4] = {};   // R, G, B, A in 0..1
    bool animateAlphaKill = false;
    uint8_t targetAlphaKill = 0;
    dsSTRING targetMaterial;
    float period = 1.0f;
    float transformTime = 0.0f;
    bool isCycled = false;
    bool isHier = false;
    bool isExtractTransparency = false;
};

class sfxCOLOR : public sfxEFFECT {
public:
    sfxCOLOR(sfxCOLOR_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name) {}

    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    void OnStart() override { m_phase = 0.0f; }
    void OnStop() override { m_phase = 0.0f; }
    void Update(entENTITY* owner, float timeStep) override;
    void SetParam(const char* name, float value) override;
    void SetIntensity(float intensity) override { m_fixedTime = intensity; }

    // One update's sample, or a negative value when this update writes
    // nothing; the phase and direction advance (what Update does before it
    // writes).
    float Step(float timeStep);
    // The packed colour (ARGB) at the sample.
    uint32_t ColorAt(float s) const;
    float GetPhase() const { return m_phase; }
    bool IsForward() const { return m_forward; }

private:
    const sfxCOLOR_DESC* ColorDesc() const { return static_cast<const sfxCOLOR_DESC*>(GetDesc()); }

    float m_fixedTime = -1.0f;
    float m_phase = 0.0f;
    bool m_forward = true;
    float m_start[4] = {};   // R, G, B, A in 0..1
    uint8_t m_startAlphaKill = 0;
    bool m_materialApplied = false;
};

// Registers "sfx_color" under "sfx_base"; false without the registry.
bool sfxRegisterColor();
