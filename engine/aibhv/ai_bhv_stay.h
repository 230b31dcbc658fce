// The stay behaviour bhvSTAY (kind 16, descriptor type "d_stay") and the
// snipe behaviour bhvSNIPE (kind 17, "d_snipe"), both on the simple layer
// with the base tag "undef".
//
// A stay unit holds its stay point: with the hold point set and the
// modifier "KeepPosWhileStay" (aim-word bit 0x8000) on, it walks back to
// the point when it stands farther from it than the allowed squared
// distance (0.36, or 0.09 for a fixed point it has not walked back to yet),
// else it stands still. The stay point is taken again from the unit's
// position every 0.5 s (the check timer), when it comes on top, when the
// body regains control and on the stack's AnyQuery; inside a navigation
// system only while the body shows "loco_stay" and nothing asks for a later
// recompute (the recompute delay). The stay class never shoots (its shot
// gate is shut); snipe is a stay that shoots, aims by the simple layer's
// automatic choice and fires "On_undef_Init" at its start.
//
// The three flags below are set by derived classes; the SNS wait
// (ai_bhv_sns.h) gives them their meaning.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_unit.h"   // aiSTATE_INTEREST
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/m3d/m3d_vector.h"

// The check timer at construction: no check before the first OnTop.
inline constexpr float bhvSTAY_CHECK_UNSET = 888.0f;
// The seconds between two checks of the stay point.
inline constexpr float bhvSTAY_CHECK_PERIOD = 0.5f;
// The allowed squared distances from the stay point.
inline constexpr float bhvSTAY_ALLOWED_SQ = 0.36f;
inline constexpr float bhvSTAY_ALLOWED_FIXED_SQ = 0.09f;
// The path-word bit of a unit in a moving navigation system.
inline constexpr uint32_t aiPATH_MOVING_NAV_SYSTEM = 0x1000;

class bhvSTAY_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvSTAY_PARAMS() { kind = bhvSTAY_KIND; }
    bool holdPoint = true;
};

class bhvSTAY : public bhvSIMPLE {
public:
    explicit bhvSTAY(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's, then the hold point of a stay block.
    void ApplyParams(const bhvPARAMS& params) override;
    // The simple layer's step, the check of the stay point, then too-far.
    void UpdateLate() override;
    // Walks back while too far (the hold point set), its look turned half
    // way toward the point each frame; else stands still.
    void PoseStep() override;
    // Stops; a set step-back flag is cleared, else the stay point is taken
    // again.
    void OnTop() override;
    // The body regained control: stops; a paused stay takes its point again.
    void TopSignalF(float time) override;
    void ActiveSignal() override { paused = true; }
    // The stay point taken again; false.
    bool AnyQuery() override;
    // The check timer and the recompute delay count down.
    void Tick(float dt) override;
    const char* DescTypeName() const override { return "d_stay"; }
    bool ShotGate() override { return false; }

    // Too-far cleared; with the hold point the stay point becomes the unit's
    // position (valid) unless, in a navigation system, the point may not be
    // taken now (invalid). A unit whose body is the minimal controller
    // loses the hold point for good.
    void ComputeStayPoint();
    // The recompute delay 1.0, then ComputeStayPoint (with the hold point).
    void RecomputeStayPoint();
    // The squared distance the unit may stand from its stay point now.
    float AllowedDistanceSq() const;

    bool holdPoint = true;
    float checkTimer = bhvSTAY_CHECK_UNSET;
    bool paused = false;
    m3dV stayPoint = {0.0f, 0.0f, 0.0f};
    bool stayPointValid = false;
    bool fixedPoint = false;    // the first derived flag
    bool steppedBack = false;   // the second
    bool registered = false;    // the third
    bool tooFar = false;
    bool returnPrecise = false;
    float recomputeDelay = 0.0f;
};

class bhvSNIPE_PARAMS : public bhvSTAY_PARAMS {
public:
    bhvSNIPE_PARAMS() { kind = bhvSNIPE_KIND; }
};

class bhvSNIPE : public bhvSTAY {
public:
    explicit bhvSNIPE(aiUNIT* owner) : bhvSTAY(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // As stay, and the request bits 0x30000.
    void ApplyParams(const bhvPARAMS& params) override;
    // "On_undef_Init" (the answer is not used).
    void OnStart() override;
    // The stay's step, then the automatic aim.
    void PoseStep() override;
    bool ShotGate() override { return bhvSIMPLE::ShotGate(); }
    const char* DescTypeName() const override { return "d_snipe"; }
};
