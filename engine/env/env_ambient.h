// The scene's ambient light as the data and the scripts give it: per view
// an indoor and an outdoor ambient cube, six sides each (+X, -X, +Y, -Y,
// +Z, -Z), each side a linear colour already scaled by its intensity and
// the intensity itself. The block is the light manager's own (objAMBIENT,
// obj/obj_ambient.h): it keeps each view's current and target block and
// blends between them; this module only fills blocks and hands them over.
//
// Parameter-script form: sub-sections "indoor" and "outdoor", each with
// the keys "Xpos", "Xneg", "Ypos", "Yneg", "Zpos", "Zneg", whose values
// are four numbers red, green, blue, alpha on a 0-255 scale. A side
// becomes (r', g', b', I) with I = 64 x alpha / 255 and each colour
// component c' = (c / 255)^2.2 x I (components outside 0-255 are held to
// it, as the sky's colours are).
//
// The default ambient comes from the package record "ambient_data" at
// start-up (all zeros without it). The global script function
// "vidSetAmbient(camIdx : int, domainID : object, psParams : psSECTION,
// useInterpolation : bool)" reads psParams over a copy of the default and
// hands the block to view camIdx (-1, or an argument that is no int: both
// views), at once, or as the target the view blends towards when
// useInterpolation is true. domainID is not used.
//
// Main thread only.
#pragma once

#include "engine/obj/obj_ambient.h"

class psSECTION;

using gsAMBIENT_BLOCK = objAMBIENT;

// The name of the package record of the default ambient.
inline constexpr const char* gsAMBIENT_RECORD = "ambient_data";

// Reads the section over the block: a cube whose sub-section is missing or
// empty, and a side whose key is missing, keep their values; so does a side
// whose value is not four numbers, which is counted. The number of such
// refused sides.
int gsReadAmbient(gsAMBIENT_BLOCK& block, const psSECTION& section);

// The default ambient.
gsAMBIENT_BLOCK& gsGetDefaultAmbient();

// Reads "ambient_data" over the default ambient (one error line naming the
// record when sides of it are refused) and registers "vidSetAmbient".
// True.
bool gsRegisterAmbient();

// "vidSetAmbient" itself: the default with `params` read over it, for view
// camera (-1: both), at once unless interpolate.
void gsSetAmbient(int camera, const psSECTION& params, bool interpolate);
