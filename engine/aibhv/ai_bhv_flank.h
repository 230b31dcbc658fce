// The flank behaviour bhvFLANK (kind 20, descriptor type "d_flank",
// base tag "undef"): the simple layer's own steps with the shoot request
// bits 0x30000 set. The groups' fight (ai_bhv_hlb.h) pushes it as "$FLANK".
// While it runs the unit is not optimisable (flag-word bit 0x10 and aim-word
// bit 0x1 cleared); its end gives the unit back the optimisation its class
// asks for ("abilOptimizable").
//
// Main thread only.
#pragma once

#include "engine/aibhv/ai_bhv_simple.h"

class bhvFLANK_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvFLANK_PARAMS() { kind = bhvFLANK_KIND; }
    // The pushing behaviour's reticle reaction; the flank does not read it.
    bool reticleEnable = false;
    float reticleTime = 0.0f;
    float reticleDistance = 0.0f;
};

class bhvFLANK : public bhvSIMPLE {
public:
    explicit bhvFLANK(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's, the request bits, the optimisation off.
    void ApplyParams(const bhvPARAMS& params) override;
    // The optimisation back as the class has it, then the base Finish.
    void Finish() override;
    const char* DescTypeName() const override { return "d_flank"; }
};
