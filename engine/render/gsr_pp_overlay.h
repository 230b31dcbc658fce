// The screen overlays and colour effects of post-processing.
//
// Overlays the frame pass draws (render pass 23 over the full-screen quad,
// the mode naming the overlay; pixel 44 holds its values, vertex 23 its
// second texture-coordinate rectangle, vertex 24 xy an offset of the first):
// the scope distortion (mode 3, its strength; the "distort" texture and
// the blurred quarter image; mode 2 when drawn into another target),
// stripes (mode 0, the opacity; the "noise" texture and the quarter image),
// film grain (mode 1, the opacity; the "film_grain" texture and the quarter
// image) and the colour-channel separation (mode 8, the amount and both
// noise samples; the half image). The textures come from the record
// "scope_effects"; without its texture an overlay draws nothing and stays
// active. The fade is drawn last with render pass 0 (mode 2 for a white
// fade, else 1; pixel 44 its colour and opacity) over the built-in white
// texture; it may pause the game while it runs.
//
// Colour effects publish values for the tone-mapping pass: thermal vision
// its factor, and the two desaturations (the camera's, kind 7, and the
// player's, kind 8), which blend instead of overriding each other: the
// kind-7 object is the lead and updates both while both run.
//
// The noise of the scope distortion and the colour separation is the
// engine's gradient noise at the game time.
#pragma once

#include <cstdint>

#include "engine/postproc/gsr_pp_effect.h"
#include "engine/postproc/gsr_pp_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"

class gsrPOSTPROC;
class vidDRIVER;
struct gsrPP_VIEW;

// The noise sample n mapped through the (minT, maxT) window: (n - lo) /
// max(max(lo, hi) - lo, 1e-6) with lo = max(minT, -1), hi = min(maxT, 1).
float gsrPpNoiseWindow(float n, float minT, float maxT);
// The gradient noise at (animFreq t + pi, y, z); 0 without the engine's
// noise.
float gsrPpNoise(float animFreq, float t, float y, float z);
// The game time the overlays animate with, in seconds.
float gsrPpOverlayTime();
// The texture of sub-section `name`'s key "texture" (loaded with flags
// 128); null when the key or the texture is missing.
txmTEXTURE* gsrPpLoadOverlayTexture(const psSECTION& record, const char* name);

class gsrPP_SCOPE_DISTORT : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* blurredQuarter) const;
    // Into the bound target of w x h, without the tiling.
    void DrawInto(vidDRIVER& driver, int32_t slot, int32_t w, int32_t h) const;
    // The horizontal margin D of a w x h frame.
    static float Margin(int32_t w, int32_t h);
    float GetStrength(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].strength; }
    void SetTexture(txmTEXTURE* texture) { m_texture.Assign(texture); }

private:
    txmTEXTURE_REF m_texture;
    struct SLOT {
        gsrPP_SCOPE_DISTORT_PARAMS record;
        float strength = 0.0f;
    };
    SLOT m_slots[2];
};

class gsrPP_STRIPES : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const;
    void SetTexture(txmTEXTURE* texture) { m_texture.Assign(texture); }

private:
    txmTEXTURE_REF m_texture;
    float m_opacity[2] = {};
};

class gsrPP_FILM_GRAIN : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const;
    // The grain's offsets at time t, in steps of 1/16.
    static void Offsets(float t, float& ox, float& oy);
    void SetTexture(txmTEXTURE* texture) { m_texture.Assign(texture); }

private:
    txmTEXTURE_REF m_texture;
    gsrPP_FILM_GRAIN_PARAMS m_slots[2];
};

class gsrPP_RGB_SEPARATION : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* half) const;

private:
    gsrPP_RGB_SEPARATION_PARAMS m_slots[2];
};

class gsrPP_THERMO_VISION : public gsrPP_EFFECT {
public:
    explicit gsrPP_THERMO_VISION(gsrPOSTPROC& store) : m_store(store) {}
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;

private:
    gsrPOSTPROC& m_store;
    float m_factor[2] = {};
};

class gsrPP_FADE : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    // Nothing for a record without its opacity curve.
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view) const;
    float GetElapsed(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].elapsed; }

private:
    // Gives up the slot's hold on the game pause; the pause ends when
    // neither slot's fade holds it.
    void ReleasePause(int32_t slot);
    struct SLOT {
        gsrPP_FADE_PARAMS record;
        float elapsed = 0.0f;
        bool holdsPause = false;
    };
    SLOT m_slots[2];
};

class gsrPP_DESATURATION : public gsrPP_EFFECT {
public:
    // `kind` is PP_DESATURATION (the lead) or PP_UI_DESATURATION.
    gsrPP_DESATURATION(gsrPOSTPROC& store, gsrPP_KIND kind);
    void Link(gsrPP_DESATURATION* partner) { m_partner = partner; }
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    float GetElapsed(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].elapsed; }

    struct VALUES {
        float factor = 0.0f;
        float colour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        float intensity = 0.0f;
        float duration = 0.0f;
    };
    VALUES Evaluate(int32_t slot) const;

private:
    // Advances the slot's timer, or stops the object once its factor is 0
    // past its duration.
    void Advance(int32_t slot, const VALUES& values, float frameTime, uint32_t& flags);

    gsrPOSTPROC& m_store;
    gsrPP_KIND m_kind;
    gsrPP_DESATURATION* m_partner = nullptr;
    struct SLOT {
        gsrPP_DESATURATION_PARAMS record;
        float elapsed = 0.0f;
    };
    SLOT m_slots[2];
};

// The scope distortion of the slot into the bound target of w x h, when it
// is active there; under the store's lock.
void gsrPpRenderScopeDistortInto(gsrPOSTPROC& store, vidDRIVER& driver, int32_t slot, int32_t w, int32_t h);
// Whether the scope distortion of the slot is active (it then draws into
// the distortion map).
bool gsrPpScopeDistortActive(gsrPOSTPROC& store, int32_t slot);
