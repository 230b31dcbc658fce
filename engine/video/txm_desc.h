// Texture descriptions: what a texture is used for and how it is sampled
// and streamed (TEXTURE_DESC), read from and written to ".td" files, which
// are parameter-script sections with fixed keys:
//
//   version            float, must be 1 (another version is accepted and
//                      leaves the description as it was)
//   tags               text, written empty, not read
//   usage              usage names joined by "+"; a ":" ends the list
//   mapping { lod_bias, anisotropy, address_u, address_v }
//   rendering { akill_ref, linear_rgb, sm_hi, detail_density,
//               detail_scale, hdr_scale }
//   isUltraHiRes, strm_no_lowres   bools
//   strm_priority, strm_priority_cine   "low", "high", "highest",
//                      "not_stream"; any other text is normal
//
// A texture takes the description of the file named after it
// (NAME + ".td"); without one the default of its name's suffix (the text
// after the last "_"), read once from the default description files
// "default_texdesc.td" and "default_texdesc_SUFFIX.td".
//
// Main thread only (the default table is unlocked).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class psSECTION;

// Usage flags: bit i has the name TEXTURE_DESC::kUsageNames[i]. Those the
// description code itself reads:
inline constexpr uint32_t txmUSAGE_LIGHTMAP_DIF = 0x2000;   // "MLMDIF"
inline constexpr uint32_t txmUSAGE_LIGHTMAP_DIR = 0x4000;   // "MLMDIR"
inline constexpr uint32_t txmUSAGE_HDR = 0x20000;           // "HDR"

// Address modes.
inline constexpr int32_t txmADDRESS_WRAP = 0;
inline constexpr int32_t txmADDRESS_CLAMP = 1;
inline constexpr int32_t txmADDRESS_MIRROR = 2;

// Streaming priorities.
inline constexpr int32_t txmPRIORITY_LOW = 0;
inline constexpr int32_t txmPRIORITY_NORMAL = 1;
inline constexpr int32_t txmPRIORITY_HIGH = 2;
inline constexpr int32_t txmPRIORITY_HIGHEST = 3;
inline constexpr int32_t txmPRIORITY_NOT_STREAMED = 4;

struct TEXTURE_DESC {
    static constexpr int kUsageNameCount = 19;
    static const char* const kUsageNames[kUsageNameCount];

    uint32_t usage = 0;
    int32_t usageCount = 0;   // usage names the file gave
    float lodBias = 0.0f;
    int32_t anisotropy = 0;
    int32_t addressU = 0;
    int32_t addressV = 0;
    // lodBias as fixed point: int(lodBias * 256) toward zero, low 13 bits.
    uint16_t lodBiasFixed = 0;
    int32_t alphaKillRef = 0;
    uint8_t linearRgb = 0;
    uint8_t shadowMapHi = 0;
    float detailDensity = 0.0f;
    float detailScale = 0.0f;
    float hdrScale = 0.0f;
    int32_t streamPriority = txmPRIORITY_NORMAL;
    int32_t streamPriorityCine = 0;
    uint8_t ultraHiRes = 0;
    uint8_t noLowRes = 0;

    // Every field 0 except the normal streaming priority: the description of
    // a texture no file describes.
    static TEXTURE_DESC Fallback() { return TEXTURE_DESC{}; }
};

// A level-of-detail bias as the fixed point of the sampler field:
// int(bias * 256) toward zero, low 13 bits; 0 for a bias whose scaled value
// no int holds (NaN included).
uint16_t txmFixedLodBias(float bias);

// Reads one ".td" section into desc; false for a null section or a missing
// or bad usage text (desc then unchanged). A file of another version than 1
// answers true and leaves desc unchanged.
bool ReadTextureDesc(TEXTURE_DESC& desc, const psSECTION& section);
// Writes desc as a ".td" section into section (made when null).
void WriteTextureDesc(psSECTION& section, const TEXTURE_DESC& desc);

// Parses usage names split by "+" (a ":" ends the list; a trailing empty
// name is allowed): ORs their bits into desc.usage and counts them in
// desc.usageCount. False, desc unchanged, on a name the table lacks (names
// are case-sensitive).
bool ParseUsage(const char* text, TEXTURE_DESC& desc);
// The usage names joined by "+": up to usageCount names, lowest bit first,
// each set bit once.
dsSTRING FormatUsage(const TEXTURE_DESC& desc);

// "wrap", "clamp", "mirror" (case-insensitive); false, out unchanged,
// for other text.
bool AddressModeFromName(const char* text, int32_t& out);
// The name of a mode; "wrap" for an unknown one.
const char* AddressModeName(int32_t mode);
// "low", "high", "highest", "not_stream" (case-insensitive); normal for
// any other text.
int32_t StreamPriorityFromName(const char* text);

// Reads the default description files once (their entries fall back to
// TEXTURE_DESC::Fallback when a file is missing or bad); Reset makes the
// next request read them again.
void LoadDefaultDescriptions();
void ResetDefaultDescriptions();
// The default of a texture name's suffix: entry 0 without "_", the entry
// of one of the ten suffixes (case-insensitive), else the fallback.
TEXTURE_DESC DefaultDescriptionFor(const char* textureName);
// The description of the file textureName + ".td" when it reads, else the
// suffix default. With file, the file's section when it read (else null).
TEXTURE_DESC ReadDescriptionFor(const char* textureName, psSECTION* file = nullptr);
