// Camera shake descriptions: the preset library of a camera's "shakes"
// section and the pieces its presets are made of (cam_shake.h runs them).
//
// A preset is a sum of components. A component drives eight channels
// (translation x, y, z; rotation x, y, z in degrees; two aim angles) from
// one oscillating signal times a modulating one, each channel scaled by its
// own amount, under a grow / keep / reduce envelope; it adds two pad
// vibration levels. The "shakes" section holds one key per preset, named
// for it, whose section gives:
//   isAutoStop   bool (true)    stopped when the camera mode or animation
//                               that started it changes
//   nameFFPreset string ("")    force-feedback preset played with it
//   time_limits  {growTime keepTime reduceTime delayStart} (0, -1, 0, 0)
//   components   [ {signal {amplitude period offset chaos (1, 0, 0, 0)
//                           modulation {same keys; absent: the constant 1}}
//                   time_limits {...}
//                   influence {trans [x y z] rot [x y z] rec [a b]
//                              vibr [low high] shake_player cophasal}} ... ]
// A missing key keeps its default. Every number must be finite and within
// camSHAKE_MAX_NUMBER, periods and chaos not negative: a preset with any
// other number is refused when it is read (a log line names the preset and
// the key), so no shake can put a NaN or an infinity into a camera matrix.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class psSECTION;

// The largest magnitude a number of a shake description may have.
inline constexpr float camSHAKE_MAX_NUMBER = 1.0e6f;

// One oscillating signal: sin(phase) * amplitude + offset, its period
// wandering by chaos (cam_shake.h). A period of 0 flips sign every step.
struct camSHAKE_SIGNAL {
    float amplitude = 1.0f;
    float period = 0.0f;
    float offset = 0.0f;
    float chaos = 0.0f;
};

// The envelope of a shake over its time t (seconds since it started):
// 0 before delayStart, rising over growTime, 1 for keepTime (for ever when
// negative), falling to 0 over reduceTime.
struct camSHAKE_TIME_LIMITS {
    float growTime = 0.0f;
    float keepTime = -1.0f;
    float reduceTime = 0.0f;
    float delayStart = 0.0f;
    // No limits were given: a running preset takes its description's.
    bool isDefault = true;

    // "growTime", "keepTime", "reduceTime", "delayStart" of the section,
    // each keeping its value when missing, and isDefault cleared. A null
    // section changes nothing. False, with the first bad key in badKey and
    // the limits unchanged, when a number is out of range.
    bool Read(const psSECTION& section, const char** badKey = nullptr);
    float Envelope(float t) const;
    // keepTime >= 0 and t at or past the end of the reduce ramp.
    bool IsExpired(float t) const;
    // Stops with a fade-out: changes keepTime and the time so that the
    // envelope falls from where it is now (expired at once during the
    // delay; a preset already fading keeps fading).
    void Release(float& time);
};

struct camSHAKE_COMPONENT_DESC {
    camSHAKE_SIGNAL signal;
    // Absent: amplitude 0 and offset 1, the constant factor 1.
    camSHAKE_SIGNAL modulation = {0.0f, 0.0f, 1.0f, 0.0f};
    m3dV trans = {0.0f, 0.0f, 0.0f};
    // As the channels use them: the key's (-x, -y, z).
    m3dV rot = {0.0f, 0.0f, 0.0f};
    // The key's (-a, -b).
    m3dV2 rec = {0.0f, 0.0f};
    m3dV2 vibr = {0.0f, 0.0f};
    // Every channel follows channel 0's signal.
    bool cophasal = false;
    camSHAKE_TIME_LIMITS limits;
    // The rotation goes to the player shake instead of the camera shake.
    bool shakePlayer = false;

    // False, naming the bad key, for a number out of range.
    bool Read(const psSECTION& section, const char** badKey);
};

struct camSHAKE_PRESET_DESC {
    dsVECTOR<camSHAKE_COMPONENT_DESC> components;
    camSHAKE_TIME_LIMITS limits;
    dsSTRID name;
    dsSTRID nameFFPreset;
    bool isAutoStop = true;

    // The preset's section (the name is set by the library). False, naming
    // the bad key, for a number out of range.
    bool Read(const psSECTION& section, const char** badKey);
};

// The preset of plain numbers: one component of a chaotic signal (period
// 0.1, chaos 1) times a +-1 square wave, translation intensity / 30 and
// rotation intensity / 2 on every axis, vibration (0.4, 0.5) or none, the
// limits on both the component and the preset.
camSHAKE_PRESET_DESC camSimplePresetDesc(float intensity, const camSHAKE_TIME_LIMITS& limits, bool vibration);

class camSHAKE_LIBRARY {
public:
    // Replaces every preset by those of the section, in stored order (a
    // refused preset is left out and logged). A null section changes
    // nothing. Each load counts a generation.
    void Load(const psSECTION& section);
    // The index of the first preset of that name at or after start, or -1.
    int32_t Find(dsSTRID name, int32_t start = 0) const;
    int32_t Count() const { return m_presets.Count(); }
    const camSHAKE_PRESET_DESC& operator[](int32_t i) const { return m_presets[i]; }
    // Changes with every load; a manager rebinds its running presets when
    // the generation differs from the one it saw last.
    uint32_t GetGeneration() const { return m_generation; }

private:
    dsVECTOR<camSHAKE_PRESET_DESC> m_presets;
    uint32_t m_generation = 0;
};
