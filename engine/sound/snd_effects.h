// Timed effects: named sound treatments of the configuration's
// "effects_list" that fade in when started and out when stopped, driving
// volume controls, their pitches and DSP parameters through curves.
//
// Each controller maps one control value ("time": ms since the start,
// "stop_time": ms since the stop, or a value the game sets with
// SetEffectControl) through its curve onto its target. An effect's fade-in
// (fade-out) length is the largest last curve input of its "time"
// ("stop_time") controllers. A stop during the fade-in, or a start during
// the fade-out, mirrors the elapsed part so that the curves go on from the
// level they reached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

namespace snd {

class SYSTEM;
struct TIMED_EFFECT;

// Maps a control value through a curve onto one target.
class EFFECT_CONTROLLER {
public:
    struct POINT {
        float input;
        float output;
    };
    EFFECT_CONTROLLER() = default;
    EFFECT_CONTROLLER(const EFFECT_CONTROLLER&) = delete;
    EFFECT_CONTROLLER& operator=(const EFFECT_CONTROLLER&) = delete;
    virtual ~EFFECT_CONTROLLER() = default;
    // "value" (a non-empty array: one constant, or output, input pairs) and
    // "control"; false when the section does not describe a controller.
    virtual bool Read(const psSECTION& section);
    virtual void Register(TIMED_EFFECT&) {}
    virtual void Apply(SYSTEM& system, float value) = 0;
    // The curve at x (the constant without points), applied.
    void Evaluate(SYSTEM& system, float x);
    float CurveAt(float x) const;

    dsSTRID control;   // null for a constant
    float constant = 0.0f;
    std::vector<POINT> points;
};

// A volume control's volume (x in dB) or pitch (x in octaves); key "name".
class VOLUME_PITCH_EFFECT_CONTROLLER : public EFFECT_CONTROLLER {
public:
    explicit VOLUME_PITCH_EFFECT_CONTROLLER(bool volume) : volumeMode(volume ? 1 : 0) {}
    bool Read(const psSECTION& section) override;
    void Apply(SYSTEM& system, float value) override;
    dsSTRID target;
    int32_t volumeMode;   // 1 volume, 0 pitch
};

// A parameter of the DSP units of a tag; keys "tag" and "param".
class DSP_PARAM_EFFECT_CONTROLLER : public EFFECT_CONTROLLER {
public:
    bool Read(const psSECTION& section) override;
    void Register(TIMED_EFFECT& effect) override;
    void Apply(SYSTEM& system, float value) override;
    dsSTRID tag;
    dsSTRID param;
};

enum : uint32_t { EFFECT_ACTIVE = 0x1, EFFECT_FADING_IN = 0x2, EFFECT_FADING_OUT = 0x4 };

struct TIMED_EFFECT {
    struct CONTROL_VALUE {
        dsSTRID id;
        float value;
    };
    dsSTRID id;
    uint32_t flags = 0;
    int32_t fadeIn = 0;    // ms
    int32_t fadeOut = 0;   // ms
    uint64_t startTime = 0;
    dsVECTOR<dsSTRID> dspTags;   // each once
    dsVECTOR<CONTROL_VALUE> values;
    std::vector<std::unique_ptr<EFFECT_CONTROLLER>> controllers;

    // The value of a control; null when the effect has no such control.
    float* Value(dsSTRID control);
};

// Builds an effect from its section; false (the effect is dropped) for an
// empty name, a subsection without "type" or of an unknown type. Controllers
// that do not read are skipped.
bool ReadEffect(dsSTRID name, const psSECTION& section, TIMED_EFFECT* effect);

}   // namespace snd
