// The effect object of one post-processing kind, as the store drives it.
//
// The store keeps one flag word per kind and camera slot and hands it to
// the object's operations: Set takes a stored record (the slot becomes
// active, the record no longer pending), Update advances a running effect
// by the frame time, Stop ends it (active and stopping cleared). The kinds'
// own objects (engine/render) override what they need.
#pragma once

#include <cstdint>

#include "engine/postproc/gsr_pp_params.h"

// Bits of a flag word.
enum : uint32_t {
    gsrPP_STATE_PENDING = 0x1,    // a record was stored and not yet applied
    gsrPP_STATE_ACTIVE = 0x2,     // the effect runs on the slot
    gsrPP_STATE_STOPPING = 0x4,   // a stop was requested
    gsrPP_STATE_IN_PAUSE = 0x8,   // the effect keeps updating while the game is paused
};

class gsrPP_EFFECT {
public:
    virtual ~gsrPP_EFFECT() = default;
    virtual void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags);
    virtual void Update(int32_t slot, float frameTime, uint32_t& flags);
    virtual void Stop(int32_t slot, uint32_t& flags);
    // The bits both slots' flag words receive when the object is installed.
    virtual uint32_t InitialFlags() const { return 0; }
    // True when the effect saw a camera cut this frame (motion blur).
    virtual bool SawCameraCut() const { return false; }
};
