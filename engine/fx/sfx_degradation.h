// Distance degradation: how particle emitters and trails scale their size,
// intensity and alpha with the camera distance, one record near the camera
// ("degNear", running inward from radStart to radEnd) and one far from it
// ("degFar", running outward).
#pragma once

class psSECTION;

struct sfxDEGRADATION {
    float radStart = 1.0f;
    float radEnd = 0.0f;
    float scaleSize = 1.0f;
    float scaleIntensity = 1.0f;
    float scaleAlpha = 1.0f;   // 0 to 1
    // True while no key of the record has been read.
    bool isDefault = true;
};

// Radii that differ by less than this are separated by sfxDEGRADATION_GAP.
inline constexpr float sfxDEGRADATION_EPSILON = 1e-6f;
inline constexpr float sfxDEGRADATION_GAP = 0.01f;

// The values of a fresh record.
void sfxInitDegradation(sfxDEGRADATION& record);

// Reads "radStart", "radEnd", "scaleSize", "scaleIntensity" and
// "scaleAlpha" of the sub-section `name` of `section` into the record, each
// with the record's value as default (nothing without the sub-section);
// every key present clears the default flag. The alpha scale is held to
// [0, 1] and negative radii become 0. A "degFar" record whose end is not
// beyond its start ends 0.01 past it; a "degNear" record whose start is
// not beyond its end starts 0.01 past it; other names get neither fix.
void sfxReadDegradation(const psSECTION& section, const char* name, sfxDEGRADATION& record);
