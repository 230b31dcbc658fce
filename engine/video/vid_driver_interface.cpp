/*
 * Turns engine values into rows of four floats and hands them to the implementation's constant
 * uploads at fixed registers: vertex 10-17, 19 and from 40 up, pixel 38. Two pieces of state
 * shadow what was sent: m_identityLoaded, which lets SetTransform skip a repeated identity, and
 * the bindings GetSamplerBinding reads back. ResetState clears both, so the next identity is
 * uploaded again and every sampler reads as unbound.
 */
#include "engine/video/vid_driver_interface.h"

#include <cmath>

#include "engine/m3d/m3d_matrix.h"
#include "engine/os/os_thread.h"

namespace {

constexpr float kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr uint32_t kBoneRegister = 40;

// The alpha-reference register of every reference 0-255: {ref / 255, 0, 0,
// 0}, made by the same division the register takes at run time. A register
// read straight from here also reaches the interface's constant cache
// without waiting on stores of a row just built.
struct ALPHA_REFERENCE_ROWS {
    alignas(16) float rows[256][4] = {};
    constexpr ALPHA_REFERENCE_ROWS()
    {
        for (uint32_t ref = 0; ref < 256; ++ref)
            rows[ref][0] = float(ref) / 255.0f;
    }
};
constexpr ALPHA_REFERENCE_ROWS kAlphaReferenceRows;

}   // namespace

// Sampler 257 gives slot 16 and 260 gives 19; 16-256 and everything from 261 up give -1, which
// callers must test before indexing m_bindings.
int32_t vidDRIVER_INTERFACE::BindingSlot(uint32_t sampler)
{
    if (sampler < uint32_t(SAMPLER_COUNT))
        return int32_t(sampler);
    if (sampler >= VERTEX_SAMPLER0 && sampler < VERTEX_SAMPLER0 + uint32_t(BINDING_COUNT - SAMPLER_COUNT))
        return SAMPLER_COUNT + int32_t(sampler - VERTEX_SAMPLER0);
    return -1;
}

// A field added to the struct must be added here too, or two states that differ only in it compare
// equal. The biases compare as floats: 0.0 equals -0.0, and a NaN makes a state unequal even to
// itself.
bool vidRENDER_STATE::operator==(const vidRENDER_STATE& other) const
{
    return alphaKill == other.alphaKill && alphaRef == other.alphaRef && zWrite == other.zWrite &&
           zTest == other.zTest && zFunc == other.zFunc && depthBias == other.depthBias &&
           slopeBias == other.slopeBias && cull == other.cull && colorWrite == other.colorWrite &&
           writeRed == other.writeRed && writeGreen == other.writeGreen && writeBlue == other.writeBlue &&
           writeAlpha == other.writeAlpha && blend == other.blend && alphaBlend == other.alphaBlend &&
           platformValue0 == other.platformValue0 && platformValue1 == other.platformValue1 &&
           platformShaderFlag == other.platformShaderFlag && gammaWrite == other.gammaWrite;
}

vidDRIVER_INTERFACE::vidDRIVER_INTERFACE() = default;

void vidDRIVER_INTERFACE::ResetState()
{
    for (BINDING& binding : m_bindings)
        binding = BINDING();
    m_srgbOutput = 1;
    m_identityLoaded = false;
    ForgetSrgbWrite();
}

bool vidDRIVER_INTERFACE::GetSamplerBinding(uint32_t sampler, txmTEXTURE** texture, uint32_t* flags, int32_t* lod) const
{
    const int32_t slot = BindingSlot(sampler);
    if (slot < 0 || m_bindings[slot].texture == -1)
        return false;
    *texture = reinterpret_cast<txmTEXTURE*>(m_bindings[slot].texture);
    *flags = m_bindings[slot].flags;
    *lod = m_bindings[slot].lodOverride;
    return true;
}

void vidDRIVER_INTERFACE::UnbindThread() { m_ownerThread = -1; }

void vidDRIVER_INTERFACE::BindThread() { m_ownerThread = osGetThreadIndex(); }

void vidDRIVER_INTERFACE::SetVertexDecompression(const int16_t* scale, const int16_t* range, const float* extra)
{
    // Scale 100 over range 200 gives 32767 * 100 / 200 = 16383.5, which the default rounding mode
    // takes to the even 16384. The fourth range divides its scale like the others but goes out as
    // 0 in register 11.
    if (scale && range) {
        float scaled[4];
        float ranges[4] = {float(range[0]), float(range[1]), float(range[2]), 0.0f};
        // A zero range has nothing to scale: its component is 0 (the
        // division would give no number).
        for (int i = 0; i < 4; ++i)
            scaled[i] = range[i] ? std::nearbyint(32767.0f * float(scale[i]) / float(range[i])) : 0.0f;
        SetVSConstants(10, scaled, 1);
        SetVSConstants(11, ranges, 1);
    }
    if (extra)
        SetVSConstants(13, extra, 1);
}

void vidDRIVER_INTERFACE::SetObjectConstants(const float* objectVector, const uint16_t* record)
{
    if (!objectVector || !record)
        return;
    // The first four record values fill register 13 and the fifth is the x of 14.
    // SetVertexDecompression writes 13 as well when given `extra`, so the later of the two calls
    // decides what it holds.
    float registers[12] = {objectVector[0],
                           objectVector[1],
                           objectVector[2],
                           objectVector[3],
                           float(record[0]),
                           float(record[1]),
                           float(record[2]),
                           float(record[3]),
                           float(record[4]),
                           0.0f,
                           0.0f,
                           0.0f};
    SetVSConstants(12, registers, 3);
}

void vidDRIVER_INTERFACE::SetTransform(const float* rows)
{
    if (!rows) {
        // The flag means that registers 15-17 hold the identity, so an upload of other rows has to
        // clear it, as the path below does; otherwise the next null would keep the old transform.
        if (m_identityLoaded)
            return;
        SetVSConstants(15, kIdentityRows, 3);
        m_identityLoaded = true;
        return;
    }
    SetVSConstants(15, rows, 3);
    m_identityLoaded = false;
}

void vidDRIVER_INTERFACE::SetTransformMatrix(const m3dMATR* matrix, vidDRIVER_INTERFACE* target)
{
    if (!target)
        return;
    if (!matrix) {
        target->SetTransform(nullptr);
        return;
    }
    // The first twelve floats of the transpose are the matrix's first three columns, so m[3][0]
    // lands in the fourth float of register 15.
    m3dMATR transposed;
    m3dMATR::TransposeTo(*matrix, transposed);
    target->SetTransform(&transposed.m[0][0]);
}

void vidDRIVER_INTERFACE::SetScreenRect(const vidSCREEN_RECT& rect, int32_t origin)
{
    float x = float(rect.x), y = float(rect.y), size = float(rect.size), o = float(origin);
    // With x 100, y 50, size 20, extra 4 and origin 10 the register is {90, 20, 110, 24}: the
    // origin shifts the first three values but not the last.
    float reg[4] = {x - o, y - o - size, x + size - o, size + float(rect.extra)};
    SetVSConstants(19, reg, 1);
}

void vidDRIVER_INTERFACE::SetBonePalette(const float* palette3, const float* palette2, const vidBONE_PART& part,
                                         bool noSecondPalette)
{
    if (!palette3)
        return;
    const float* sources[4];
    uint32_t counts[4];
    uint32_t n = 0;
    // A bone takes 12 floats (three registers) in the first palette and 8 (two registers) in the
    // second, hence the different strides and counts.
    sources[n] = palette3 + size_t(part.firstBone) * 12;
    counts[n++] = uint32_t(part.boneCount) * 3;
    if (part.secondBoneCount) {
        sources[n] = palette3 + size_t(part.secondFirstBone) * 12;
        counts[n++] = uint32_t(part.secondBoneCount) * 3;
    }
    if (palette2 && !noSecondPalette) {
        sources[n] = palette2 + size_t(part.firstBone) * 8;
        counts[n++] = uint32_t(part.boneCount) * 2;
        if (part.secondBoneCount) {
            sources[n] = palette2 + size_t(part.secondFirstBone) * 8;
            counts[n++] = uint32_t(part.secondBoneCount) * 2;
        }
    }
    // The ranges are packed without gaps: 10 and 5 bones with both palettes fill 40-69, 70-84,
    // 85-104 and 105-114. Registers 40-255 hold 216 rows, so at most 43 bones fit with both
    // palettes, or 72 with the first alone.
    SetVSConstantRanges(kBoneRegister, n, sources, counts);
}

void vidDRIVER_INTERFACE::SetAlphaReference(uint32_t ref)
{
    // The table ends at 255; a larger reference is divided the same way without clamping, so 510
    // gives 2.0.
    if (ref < 256) {
        SetPSConstants(38, kAlphaReferenceRows.rows[ref], 1);
        return;
    }
    float reg[4] = {float(ref) / 255.0f, 0.0f, 0.0f, 0.0f};
    SetPSConstants(38, reg, 1);
}

void vidDRIVER_INTERFACE::UnbindTextures()
{
    // Covers the pixel samplers only; the vertex samplers 257-260 keep their textures.
    for (uint32_t sampler = 0; sampler < uint32_t(SAMPLER_COUNT); ++sampler)
        SetTexture(nullptr, sampler, 0, -1);
}

void vidDRIVER_INTERFACE::SetSrgbTarget(bool on)
{
    if (vidINTERFACE_SETTINGS* settings = GetSettings())
        settings->srgbTarget = on;
    // Forgetting comes first: -1 matches neither on nor off, so SetSrgbOutput starts with the
    // write state unknown.
    ForgetSrgbWrite();
    SetSrgbOutput(on);
}
