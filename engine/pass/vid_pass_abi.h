// The shader ABI of a render pass: the constant registers it loads (stage,
// first register, count, short name) and the samplers it binds (number,
// short name), kept in code beside its define table. vidPassAbiHeader turns
// it into the "#define" header the pass's shader sources include, and the
// tests hold every SetConstants to it. vidPassDumpDefines writes a pass's
// define table as text (index, name, stages, then both masks) for review.
#pragma once

#include <cstdint>
#include <string>

#include "engine/video/vid_pass.h"

// One constant range of a pass's shader ABI.
struct vidPASS_ABI_CONSTANT {
    int32_t stage;      // vidDEFINE_VERTEX or vidDEFINE_PIXEL
    int32_t first;      // the first register
    int32_t count;      // registers
    const char* name;   // short name: the header's "C_<NAME>"
};
// One sampler of a pass's shader ABI (257 up: vertex-texture samplers).
struct vidPASS_ABI_SAMPLER {
    uint32_t sampler;
    const char* name;   // short name: the header's "S_<NAME>"
};
struct vidPASS_ABI {
    const vidPASS_ABI_CONSTANT* constants = nullptr;
    int32_t constantCount = 0;
    const vidPASS_ABI_SAMPLER* samplers = nullptr;
    int32_t samplerCount = 0;

    // Whether registers first .. first + count - 1 of the stage lie inside
    // one range of the ABI (a count of 0 lies inside).
    bool HasConstants(int32_t stage, int32_t first, int32_t count) const;
    bool HasSampler(uint32_t sampler) const;
};

// The texture unit of the first vertex sampler (257) in GLSL: the device
// binds pixel samplers 0-15 to units 0-15 and 257-260 to units 16-19.
inline constexpr uint32_t vidPASS_ABI_VERTEX_UNIT0 = 16;

// The "#define" header of a pass's ABI: "#define <PASS>_VC_<NAME> c<first>"
// per range ("VC_" for the vertex stage, "PC_" for the pixel stage), with
// "<PASS>_..._COUNT <count>" and "<PASS>_..._REG <first>" (the index into
// the device's `vc` and `pc` arrays of GLSL); "#define <PASS>_S_<NAME> s<n>"
// per sampler (vertex samplers as "s<n - 257>" under "VS_") with
// "<PASS>_S_<NAME>_UNIT <unit>" (the GLSL binding); PASS the pass's name in
// upper case; guarded by "<PASS>_ABI_H".
std::string vidPassAbiHeader(const char* passName, const vidPASS_ABI& abi);

// The pass's define table as text: a line "pass <index> <name>", a line
// per registered entry ("  <index> <name> vs|ps|vs+ps"), then the two masks
// as six hexadecimal words ("  vertex ..." and "  pixel ...").
std::string vidPassDumpDefines(int32_t index, const vidPASS& pass);
