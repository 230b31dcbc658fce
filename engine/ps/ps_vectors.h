// Vectors, colours and curves from parameter-script values.
//
// Scripts write compound values as arrays of numbers ("pos = [1 2 3]"),
// and old-format sections as comma-separated text ("pos=1,2,3", a psOLD
// value). These converters turn such a value into a vector, quaternion or
// colour record, or an array of numbers into the keys of a curve. Each
// returns true on success and leaves its output untouched on failure. The
// section getters (psSECTION::GetVector, GetColor, GetSpline and the
// others, ps_section_vectors.cpp) find a key by path and pass its value
// through one of these.
//
// Numbers in arrays: a float element is taken as it is, any other element
// is converted to float in typed-read mode (an int converts, a string does
// not). The vector and colour converters fail when an element they use
// does not convert; the curve converters read each element with
// psARRAY::GetFloat and 0 as default, so such an element counts as 0.
//
//   psDataToVector2     array of >= 2, or old text "x,y"      -> {e0, e1}
//   psDataToVector      array of >= 3, or old text "x,y,z"    -> {e0, e1, e2}
//   psDataToIntVector   array of >= 3, each as psDataToInt   -> {e0, e1, e2}
//   psDataToQuat        array of >= 4 written x, y, z, w      -> {w, x, y, z}
//   psDataToColor       array or old text of 3 (r, g, b; alpha 255) or of
//                       4 or more (a, r, g, b)                -> {r, g, b, a}
//
// Curves (each sets the key count, then stores the keys in order):
//   psDataToSpline      array of pairs (time, value), or a text with ';'
//                       read as "x;y|x;y|..." (m3dSplineFromText); any
//                       other value becomes one key at time 0 holding it
//                       as a float (0 when it does not convert)
//   psDataToSpline3     array of groups (time, x, y, z); any other value
//                       becomes one key at time 0 read by psDataToVector
//                       (the zero vector when it does not convert)
//   psDataToQuatSpline  array of groups (time, x, y, z, w), not
//                       normalised; any other value becomes one key at
//                       time 0 holding the identity
//   psDataToColorSpline array of 3 or 4 numbers: one key at time 0 read as
//                       by psDataToColor; array of groups (time, a, r, g,
//                       b); anything else fails
// An array whose length is not a whole number of groups fails. Texts such
// as "0;0|4;50" are the 3D math library's own curve format
// (m3dSplineFromText), not read here.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_spline.h"

bool psDataToVector2(const dsDATA& value, m3dV2& out);
bool psDataToVector(const dsDATA& value, m3dV& out);
bool psDataToIntVector(const dsDATA& value, m3dVI& out);
bool psDataToQuat(const dsDATA& value, m3dQUAT& out);
bool psDataToColor(const dsDATA& value, m3dCOLOR& out);

bool psDataToSpline(const dsDATA& value, m3dSPL_LINEAR1D& spline);
bool psDataToSpline3(const dsDATA& value, m3dSPL_LINEAR3D& spline);
bool psDataToQuatSpline(const dsDATA& value, m3dSPL_QUAT& spline);
bool psDataToColorSpline(const dsDATA& value, m3dSPL_COLOR& spline);

// Readers of old-format text: numbers read as by "%f", the first from the
// start of the text and each further one from after the next ",". Every
// read must succeed (fewer numbers, or another separator, fail; a null
// text fails). The output is untouched on failure.
bool psOldToVector2(const char* text, m3dV2& out);
bool psOldToVector(const char* text, m3dV& out);
// Three numbers are r, g, b with alpha 255; when another "," follows the
// third, a fourth number must follow it and the four are a, r, g, b.
bool psOldToColor(const char* text, m3dCOLOR& out);
