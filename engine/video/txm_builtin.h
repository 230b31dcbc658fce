// The built-in textures: the fixed set of textures shaders and render passes
// expect to exist (constant colours, the default texture bound in place of
// an unloaded one, the lookup tables computed at start-up, two small noise
// textures and two textures loaded from files), and the texel fills of the
// computed ones.
//
// txmMANAGER::CreateBuiltInTextures (txm_builtin.cpp) makes and fills them
// and stores them in the manager's built-in references; the video start
// calls it once the device exists and the window code again after applying
// changed video settings, when it finds the same textures by name and
// refills them.
//
// The texel fills are pure: they depend on the coordinates only.
#pragma once

#include <cstdint>

struct pctCOLOR;
struct pctPICTURE;

// Names of the built-in textures.
inline constexpr char txmBUILTIN_GAMMA_LOOKUP[] = "__gamma_lookup__";
inline constexpr char txmBUILTIN_WHITE[] = "__white__";
inline constexpr char txmBUILTIN_BLACK[] = "__black__";
inline constexpr char txmBUILTIN_FLAT_DIR_LM[] = "__flat_dir_LM__";
inline constexpr char txmBUILTIN_WHITE_DIF_LM[] = "__white_dif_LM__";
inline constexpr char txmBUILTIN_FLAT_NM[] = "flat_nm";
inline constexpr char txmBUILTIN_MLAA_AREA_MAP[] = "mlaa_area_map_33";
inline constexpr char txmBUILTIN_NM_Z_LOOKUP[] = "__NM_Z_LOOKUP__";
inline constexpr char txmBUILTIN_SSAO_NOISE[] = "noiseSsaoTex";
inline constexpr char txmBUILTIN_FOG_NOISE[] = "noiseFogFactorTex";

// Sides of the computed textures.
inline constexpr int32_t txmGAMMA_LOOKUP_WIDTH = 256;
inline constexpr int32_t txmNM_Z_LOOKUP_SIDE = 256;
inline constexpr int32_t txmSSAO_NOISE_SIDE = 2;
inline constexpr int32_t txmFOG_NOISE_SIDE = 4;

// The normal-map Z lookup: texel (x, y) of 256x256 is (255, t, t, t) with t
// the Z of a unit normal whose X and Y are x / 255 and y / 255 scaled to
// 0-255 (0 where X and Y alone reach length 1).
pctCOLOR txmNmZLookupTexel(int32_t x, int32_t y);

// The ambient-occlusion noise: texel (x, y) of 2x2 holds a direction in red
// and green (cosine and sine scaled to 0-255) at the angles 0, 0.5, 1 and
// 1.5 radians for (0, 0), (1, 0), (0, 1) and (1, 1); alpha and blue 0.
pctCOLOR txmSsaoNoiseTexel(int32_t x, int32_t y);

// The fog-factor noise: texel (x, y) of 4x4 holds four interleaved 4x4
// ordered-dither matrices, one per channel; each channel takes each of
// 0, 17, ..., 255 once over the texture.
pctCOLOR txmFogNoiseTexel(int32_t x, int32_t y);

// One-level pictures of the two noise textures in format 22 ("XRGB8888").
// Each texel is stored as the whole 32-bit word (alpha in the top byte), so
// the fog noise's alpha matrix reaches the device too. Null when memory
// runs out; the caller frees the picture (pctPICTURE::Delete).
pctPICTURE* txmMakeSsaoNoisePicture();
pctPICTURE* txmMakeFogNoisePicture();
