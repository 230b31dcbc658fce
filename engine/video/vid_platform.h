// Shader platforms: the seven-byte platform record and the platform table.
//
// vidPASS_PLATFORM describes a class of graphics hardware as the shader
// code paths see it: the family (PC or a console), the vendor class and five
// capability switches. The running device's record is the video driver's
// (vidDRIVER::GetPlatformCaps); ReadPlatformDesc reads one from a
// parameter-script section and WritePlatformDesc writes it back, with the keys "id", "vendor", "dxn",
// "tess_support", "z_sample_dot", "z_sample_float" and "fetch4".
//
// The platform table is the parameter-script file "_platforms.sd", found
// through the loader's search directories: every top-level section is one
// platform, named by the section, with the capability keys above and the
// sub-section "compiler_targets" holding the vertex ("vs") and pixel ("ps")
// shader profiles. GetShaderPlatform matches a device record against it; the
// shader caches are named after the platform and compile with its profiles.
//
// Main thread only (the table is read through the global loader).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class psSECTION;

// The shader platform record: seven bytes in this order.
struct vidPASS_PLATFORM {
    uint8_t id = 0;       // 0 "PC", 1 "XBOX360", 2 "PS3"
    uint8_t vendor = 0;   // 0 "ATI" class, 1 "NV" class
    uint8_t dxn = 0;      // one- and two-channel block formats
    uint8_t tess_support = 0;
    uint8_t z_sample_dot = 0;
    uint8_t z_sample_float = 0;
    uint8_t fetch4 = 0;
};
static_assert(sizeof(vidPASS_PLATFORM) == 7);

// Platform families and vendor classes of the record.
enum : uint8_t {
    vidPLATFORM_PC = 0,
    vidPLATFORM_XBOX360 = 1,
    vidPLATFORM_PS3 = 2,
};
enum : uint8_t {
    vidPLATFORM_VENDOR_ATI = 0,
    vidPLATFORM_VENDOR_NV = 1,
};

// The platform table's file.
inline constexpr const char* vidPLATFORM_TABLE_FILE = "_platforms.sd";
// What a device that matches no platform compiles for.
inline constexpr const char* vidPLATFORM_FALLBACK_NAME = "unknown_3_0";
inline constexpr const char* vidPLATFORM_FALLBACK_VS = "vs_3_0";
inline constexpr const char* vidPLATFORM_FALLBACK_PS = "ps_3_0";

// Fills the record from the section. "id" and "vendor" are texts compared
// without regard to case (an unknown text reads as 0); the switches are
// booleans, false when missing. False when "id" or "vendor" is missing; the
// bytes read before the missing key are then already set.
bool ReadPlatformDesc(const psSECTION& section, vidPASS_PLATFORM& out);

// Writes the record with the keys ReadPlatformDesc reads: "id" and
// "vendor" as names, the switches as booleans. False when a key could not
// be stored.
bool WritePlatformDesc(psSECTION& section, const vidPASS_PLATFORM& platform);

// True when a table entry describes the device: every field but
// tess_support is compared.
bool vidPlatformMatches(const vidPASS_PLATFORM& entry, const vidPASS_PLATFORM& device);

// Looks the device up in a loaded platform table (its top-level sections in
// file order; a section without "id" or "vendor" matches nothing). On the
// first match: the section's name and the "compiler_targets" keys "vs" and
// "ps" (empty when missing), true. No match, or a null table: the fallback
// name and profiles, false. The three strings are always written.
bool vidFindShaderPlatform(const psSECTION& table, const vidPASS_PLATFORM& device, dsSTRING& name, dsSTRING& vsProfile,
                           dsSTRING& psProfile);

// The same over "_platforms.sd", loaded through the global loader; a file
// that is missing or does not parse is an empty table.
bool GetShaderPlatform(dsSTRING& name, dsSTRING& vsProfile, dsSTRING& psProfile, const vidPASS_PLATFORM& device);
