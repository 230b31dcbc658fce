// Motion blur and radial blur.
//
// Motion blur smears the frame by the camera's own movement since a
// lagging previous camera: per slot a history of that previous camera, the
// smoothed translation and rotation and the last frame's camera. Prepare,
// once per view while the effect is active, measures the movement (and,
// while a cinematic plays, detects a camera cut: the previous camera then
// jumps to the current one) and decides whether the frame blurs; Apply
// draws the blurred image from the half-size scene and the view's normals
// (render pass 19: mode 0 prepares, mode 1 blurs). Its constants: vertex
// 24 (k, k) the offset scale, vertex 26-29 the previous view-projection
// transposed, vertex 30 its last row, vertex 31 its first row divided by k,
// vertex 32-35 the view rays of the four corners.
//
// Radial blur smears the frame outward from a point in the world with an
// envelope of fade-in, hold and fade-out; a request weaker than what runs
// is dropped. Its draw (render pass 21: mode 0 into "RADIAL_BLUR_PREPARE"
// from the quarter image, mode 1 onto the frame) reads pixel 44 (centre u,
// v, amount, tint on), 45 the tint colour (0-1) and 46 x the tint intensity.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/postproc/gsr_pp_effect.h"
#include "engine/postproc/gsr_pp_params.h"

class txmTEXTURE;
class vidDRIVER;
struct gsrPP_VIEW;

class gsrPP_MOTION_BLUR : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    bool SawCameraCut() const override { return m_cut; }

    // Whether the frame of the slot blurs, the camera's world matrix given
    // (x, y and z axes, position) and the frame mode word (0x10 a cinematic
    // plays).
    bool Prepare(int32_t slot, const m3dMATR& world, uint32_t frameMode);
    // Draws the blurred image into `output` (nothing before the history
    // holds a camera or without the half scene).
    void Apply(vidDRIVER& driver, const gsrPP_VIEW& view, float fovDeg, txmTEXTURE* halfScene, txmTEXTURE* normals,
               txmTEXTURE* depthHalf, txmTEXTURE* output) const;
    // (1/30) / f clamped to 0.5-1.5, 1 for a frame time of 0.
    static float FrameFactor(float frameTime);

    struct HISTORY {
        bool initialised = false;
        m3dV previousPosition = {0.0f, 0.0f, 0.0f};
        m3dV previousForward = {0.0f, 0.0f, 0.0f};
        m3dV previousUp = {0.0f, 0.0f, 0.0f};
        float speed = 0.0f;
        float rotation = 0.0f;
        m3dMATR last = {};
        float frameTime = 0.0f;
    };
    const HISTORY& GetHistory(int32_t slot) const { return m_history[slot == 1 ? 1 : 0]; }

private:
    HISTORY m_history[2];
    bool m_updatePending = false;
    bool m_cut = false;
};

class gsrPP_RADIAL_BLUR : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    // Draws onto the bound target from the quarter image.
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view, txmTEXTURE* quarter) const;
    // The screen point (0-1) the blur of a world position spreads from.
    static void Centre(const m3dMATR& viewProjection, float nearDist, const float position[3], float& u, float& v);

    float GetEnvelope(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].envelope; }
    const gsrPP_RADIAL_BLUR_PARAMS& GetRecord(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].record; }

private:
    struct SLOT {
        gsrPP_RADIAL_BLUR_PARAMS record;
        float envelope = 0.0f;
        float elapsed = 0.0f;
    };
    SLOT m_slots[2];
};
