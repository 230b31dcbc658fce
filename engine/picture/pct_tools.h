// Picture tools: cube and volume pictures, normal-map and height-map
// processing, RGBE (HDR) handling, alpha analysis, mirroring, noise fill
// and sprite sheets from numbered frame files.
//
// The tools read and write pixels only through pctPICTURE::GetPixel and
// SetPixel, so palette and block-compressed targets are left unwritten.
// A normal is stored in a pixel's red, green and blue bytes as
// n = (byte / 255 - 0.5) * 2 per component and written back as
// byte = truncate((n + 1) * 127.5) (with a slack of 0.001 against rounding,
// so that a normal read and written back keeps its bytes); the reference
// axis is +Z. Unless said
// otherwise a tool works on image 0, every slice, every level.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/picture/pct_picture.h"

// A cube of the six faces (same size, depth and format; else null): the
// first face's header with count 6 and `levels` levelCount when every face
// has that many levels, else 1. With an average out the faces are taken as
// RGBE: the mean of their level-0 luminances goes there and every face is
// written through pctRGBEToScaled with it as the range. When a face lacked
// the levels, pctGenerateMips (sRGB) then builds levelCount of them. Null
// on allocation failure.
pctPICTURE* pctMakeCube(const pctPICTURE* const faces[6], int32_t levelCount, float* average);
// A volume of count pictures (same size and format; else null): level 0 of
// each becomes one slice, in order; a levelCount above 1 then runs
// pctGenerateMips with the identity converter.
pctPICTURE* pctMakeVolume(const pctPICTURE* const* pictures, int32_t count, int32_t levelCount);

// One normal of a pixel; false outside the picture or for a pixel that
// cannot be read (written).
bool pctGetNormal(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, m3dV& out);
// Red, green and blue from the normal; the pixel's alpha stays.
bool pctSetNormal(pctPICTURE* picture, int32_t x, int32_t y, int32_t level, const m3dV& normal);
// Every normal made unit length (a zero one becomes (0, 1, 0)).
void pctNormalizeNormals(pctPICTURE* picture);
// The detail's normals turned by the turn carrying +Z onto the base's, into
// the base. 0 (nothing changed) when the sizes differ; else 1.
int pctCombineNormals(pctPICTURE* base, const pctPICTURE* detail);
// A normal at angle t from +Z becomes +Z turned towards it by
// (1 - (1 - t / 180)^exponent) * 180 degrees, made unit length; one with t
// below 0.000001 degrees or of 180 and more comes back as it is.
m3dV pctSharpenNormal(const m3dV& normal, float exponent);
// pctSharpenNormal over every normal; pixels it leaves are not rewritten.
void pctSharpenNormals(pctPICTURE* picture, float exponent);
// A one-image copy in which level i's normals lean towards +Z by
// 1 - i / 3: level 0 stays, levels 3 and deeper are flat. Null without a
// picture or its first image.
pctPICTURE* pctFadeNormalMips(const pctPICTURE* picture);
// Sobel gradients of the height (red + green + blue) / 765 of level 0:
// a one-level "UV88" picture of (-Gx, -Gy, 1) normalised, U and V = the
// x and y times 127 (signed bytes in red and green).
pctPICTURE* pctHeightToBump(const pctPICTURE* height);
// The same gradients as a one-level "RGB888" normal map of (-Gx, 1, -Gy).
pctPICTURE* pctHeightToNormal(const pctPICTURE* height);
// A "UV88" picture as "RGB888": red U + 127, green V + 127, blue 255;
// null for any other format.
pctPICTURE* pctBumpToColour(const pctPICTURE* picture);

// The mean of 0.3 r + 0.59 g + 0.11 b of the level's pixels decoded as RGBE
// words (alpha the exponent); 0 for a picture without that level.
float pctAverageLuminanceRGBE(const pctPICTURE* picture, int32_t level);
// Level 0 of the RGBE source into level 0 of the target's image: with
// s = 1 / max(r, g, b, range), alpha = s * range * 255 and each colour
// channel s * channel * 255 (a pixel whose maximum is not above 0 gives 0).
void pctRGBEToScaled(pctPICTURE* target, int32_t image, const pctPICTURE* source, float range);

// Every row of every level of every image reversed.
void pctMirror(pctPICTURE* picture);
// For plain formats with alpha: red = green = blue = alpha.
void pctAlphaToGrey(pctPICTURE* picture);
// Level 0: grey from the global gradient noise at (x / width * 10,
// y / height * 10, z), alpha 255.
void pctFillNoise(pctPICTURE* picture, float z);

// 1 when the format has no alpha or every alpha of level 0 is 0; else 0.
int pctIsAlphaClear(const pctPICTURE* picture);
// 1 when the format has no alpha or no alpha of level 0 lies in 2..253.
int pctIsAlphaBinary(const pctPICTURE* picture);
// 0 for a format without alpha (pctFormatHasAlpha). Otherwise 1 with, over
// level 0: twoLevel 0 when an alpha lies strictly between 3 and 252;
// constant 0 when the alphas differ by more than 3 or all lie strictly
// between 3 and 252. Either out may be null.
int pctAnalyseAlpha(const pctPICTURE* picture, int* constant, int* twoLevel);
// -1 without a picture. When the analysis finds the alpha constant,
// "ARGB8888" becomes "RGB888", "ARGB4444" and "ARGB1555" "RGB565",
// "ARGB8332" "RGB332"; otherwise the format comes back.
int32_t pctSuggestOpaqueFormat(const pctPICTURE* picture, int32_t format);

// A sprite sheet of columns x rows frames. The first frame's name holds a
// dot and its number ("dir/smoke.1"); frames "BASE.N" are looked up in the
// name's folder as ".pct", ".tga", ".bmp" and ".pic" files, from that
// number on by step while N stays at or below lastFrame, a row at a time
// (a frame that does not load ends its row). Frames of another size than
// the tile (target size / columns, rows) are resized to it. The sheet,
// cleared first, is saved as "BASE_CxR.pct" in the folder. False when the
// name has no number, the header or the grid is unusable, or the save fails.
bool pctBuildSheet(const char* firstFrame, const pctHEADER& header, int32_t columns, int32_t rows, int32_t lastFrame,
                   int32_t step);
