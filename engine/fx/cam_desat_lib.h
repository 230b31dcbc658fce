// The desaturation library: named desaturation presets of the camera image
// (its colour drained towards grey and tinted over time), read once from the
// record "effect_desat_lib" and sent by name to the post-processing store
// (engine/postproc) for one camera slot or both.
//
// The record's section "effect_desat_lib" holds one section per preset,
// named by its key, with three curves:
//   "tint"           "spline" = [time a r g b ...] (five numbers a key, the
//                    times multiplied by "duration", default 1), else
//                    "constant" = [r g b a] as one key at time 0 (missing or
//                    not four numbers: white with a = 0); colours 0-255,
//                    stored divided by 255. Absent: no tint curve.
//   "tintIntensity"  "spline" = [time value ...], else "constant" (default
//                    1) as one key at time 0. Absent: no curve.
//   "factor"         the same keys as "tintIntensity".
// Trailing numbers of a spline that make no whole key are ignored.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/postproc/gsr_pp_params.h"

class psSECTION;

// Empties the library and appends one preset per key of the record's
// section "effect_desat_lib", in stored order; a record without that
// section leaves the library empty.
void DesatLibRead(const psSECTION& record);
// DesatLibRead of the record "effect_desat_lib" through the program's
// parameter loader (nothing read without one).
void DesatLibLoad();
// The presets, in file order.
const dsVECTOR<gsrPP_DESATURATION_PARAMS>& DesatLibPresets();

// Sends the first preset of that name to camera slot camIdx, or to slots 0
// and 1 for -1, and makes it the active desaturation. An unknown name or a
// slot other than -1, 0 and 1 does nothing (the active name stays).
void CameraDesaturation(const char* name, int32_t camIdx = -1);
// Stops the desaturation on camera slot camIdx, or on 0 and 1 for -1; any
// other slot is ignored.
void StopDesaturation(int32_t camIdx = -1);
// The active desaturation's name while a desaturation runs on both camera
// slots; "" otherwise.
dsSTRING GetActiveDesaturationName();
