// The high-dynamic-range parameter block: exposure curve, eye adaptation,
// white point, blue shift, gamma, the bloom pyramid's radii and weights and
// the streak values (read and kept, drawn by no pass).
//
// A block is read from one parameter section with the sub-sections "hdr",
// "bloom" and "streak"; a missing key or sub-section keeps the default
// (gamma 1, everything else 0, no exposure curve). Copies of a block share
// its exposure curve through a counted reference, so a copy stays valid
// when the block it came from is released.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_spline.h"

class psSECTION;

struct gsrHDR_PARAMS {
    // Adapted luminance to exposure key; null when the section has none.
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> exposureCurve;
    float adaptationSpeed = 0.0f;   // time constant of the adaptation, seconds
    float whitePoint = 0.0f;
    float blueShiftPoint = 0.0f;
    float blueShiftAmount = 0.0f;
    float gamma[4] = {1.0f, 1.0f, 1.0f, 0.0f};   // red, green, blue; the fourth always 0

    float bloomPoint = 0.0f;    // bright-pass threshold
    float bloomOffset = 0.0f;   // bright-pass offset
    float bloomRadius0 = 0.0f;
    float bloomRadius1 = 0.0f;
    float bloomRadius1Dscl = 0.0f;
    float bloomRadius2 = 0.0f;
    float bloomRadius2Dscl = 0.0f;
    float bloomRadius3 = 0.0f;
    float bloomIntensity0 = 0.0f;
    float bloomIntensity1 = 0.0f;
    float bloomIntensity2 = 0.0f;
    float bloomIntensity3 = 0.0f;
    float bloomIntensity0Bl = 0.0f;
    float bloomIntensity1Bl = 0.0f;
    float bloomIntensity2Bl = 0.0f;

    float streakPoint = 0.0f;
    float streakOffset = 0.0f;
    float streakRadius = 0.0f;
    float streakAngle = 0.0f;
    float streakIntensity = 0.0f;

    // The exposure key for an adapted luminance: the curve's value, or 1
    // without a curve.
    float ExposureKey(float adapted) const;
};

// Resets the block to its defaults (dropping its curve reference) and reads
// the section's keys into it. A null section leaves the defaults.
void gsrHdrReadParams(const psSECTION& section, gsrHDR_PARAMS& block);
