// The effect objects of the post-processing kinds, made at the renderer's
// start-up and installed in the store (gsrPOSTPROC), deleted at shut-down.
//
// Until the kinds' own effects are built every kind is the plain effect
// (gsrPP_EFFECT: Set, no Update, Stop), with two rules of their own: depth of
// field keeps updating while the game is paused, and the blur does when its
// record asks for it (ignorePause).
#pragma once

#include <cstdint>

#include "engine/postproc/gsr_pp_effect.h"

class gsrPOSTPROC;

// Depth of field: flagged in-pause on both slots from the start.
class gsrPP_DOF : public gsrPP_EFFECT {
public:
    uint32_t InitialFlags() const override { return gsrPP_STATE_IN_PAUSE; }
};

// The blur: each record sets or clears the in-pause flag of its slot.
class gsrPP_BLUR : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
};

// Makes the 14 objects (in the order 1, 2, 0, 3 to 13) and installs them.
void gsrPpCreateEffects(gsrPOSTPROC& store);
// Deletes the store's objects.
void gsrPpDestroyEffects(gsrPOSTPROC& store);
