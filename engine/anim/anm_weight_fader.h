// The weight fader of a runtime layer: the weight the layer blends with,
// fading in towards its target and out towards 0 over a blend time.
//
// States: off (weight 0), on (weight = target), fading in, fading out.
// A fade with a negative blend time asks the animation manager for the
// time of the transition into the handle's sequence (out of it for a fade
// out), else takes the default blend time. The no-blend switch makes every
// blend time 0. The flags byte is the layer's to read (animFADER_PLAIN).
//
// A fader belongs to its layer and runs on the thread that updates the
// layer's instance; the no-blend switch may be set from any thread.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_part.h"

class fioFILE;
class objBODY_SET;
struct animPASS_CONTEXT;
struct m3dXFORM;

// What a fade is asked with: the manager whose transitions give a blend
// time, the sequence faded towards ({-1, -1}: none) and the blend time
// (negative: the transition's, else the default).
struct animFADE_PARAMS {
    const objBODY_SET* manager = nullptr;
    objBODY_KEY handle;
    float blendTime = -1.0f;
};

// Collects the weights of a manager's layers: AddWeight is handed each
// weight of a layer that is not off; active is set to whether the last
// layer reported is on or fading in.
class animWEIGHT_VISITOR {
public:
    virtual ~animWEIGHT_VISITOR() = default;
    virtual void AddWeight(float weight) = 0;
    int32_t active = 0;
};

// Sets or clears the switch that makes every fade instant.
void animSetNoBlend(bool on);

// Fader flag: the model-space layers blend their bones as the plain
// auxiliary layer does. Nothing sets it yet.
inline constexpr uint8_t animFADER_PLAIN = 0x4;

struct animWEIGHT_FADER {
    enum STATE : uint8_t { OFF, ON, FADING_IN, FADING_OUT };

    // Below this a blend time counts as none.
    static constexpr float kEpsilon = 1e-6f;

    float target = 1.0f;   // the weight when fully on
    float weight = 0.0f;   // the current weight
    float blendTime = 0.18f;
    float elapsed = 0.0f;
    float defaultBlendTime = 0.18f;
    STATE state = OFF;
    uint8_t flags = 0;   // animFADER_...

    // From off from weight 0, from fading out from the current weight;
    // nothing when on or fading in. On at once when no time remains.
    void FadeIn(const animFADE_PARAMS& params);
    // From on from the target weight, from fading in from the current
    // weight; nothing when off or fading out. Off at once under 1e-6 s.
    void FadeOut(const animFADE_PARAMS& params);
    // Weight 1, fading out over time (negative: the default), whatever the
    // state was.
    void StartFullFadeOut(float time);
    bool IsOff() const { return state == OFF; }
    // Moves a fade on by the step's time.
    void Advance(const objBODY_STEP& step);
    // Ends a fade whose time is up (as Advance would), without advancing.
    void CheckDone();
    void ReportWeight(animWEIGHT_VISITOR& visitor) const;
    // The current weight and the elapsed time, two 4-byte floats.
    void WriteState(fioFILE& file) const;
    bool ReadState(fioFILE& file);
    // With a source in the context: record blended towards the source's
    // transform of the current node by the larger of the context's weight
    // and the current weight, and true. Without one: false, record as it was.
    bool BlendSource(const animPASS_CONTEXT& context, m3dXFORM& record) const;
    // The layer is done: off, elapsed 0, weight 0 unless the fader has no
    // blend time.
    void OnLayerDone();

private:
    // out: the transition from the handle's sequence to none, else the
    // one from none into it.
    float ChooseTime(const animFADE_PARAMS& params, bool out) const;
    void Finish();
};

template <class COMPONENT>
class animMSG_MAP;

// The message map of the faders of every runtime layer.
animMSG_MAP<animWEIGHT_FADER>& animFaderMap();
// Registers the fader's handlers (the layer-done command); adding them
// again adds nothing.
void animRegisterFaderHandlers();
