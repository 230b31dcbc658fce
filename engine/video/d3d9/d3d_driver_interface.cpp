/*
 * Stands between the renderer and the Direct3D 9 device and leaves out calls that would set what
 * the device already holds. States, shaders, streams, indices and texture bindings are compared
 * with a record of what was last sent. Small shader constant writes collect in a shadow copy with
 * dirty bits until FlushConstants, which DrawIndexed calls just before it draws; large vertex
 * uploads go out at once. The records are right only while device changes pass through here;
 * ResetState and ResetCache forget them so that later calls are sent again. SetVertexFormat must
 * come before SetStream, which takes its stride from the format.
 */
#include "engine/video/d3d9/d3d_driver_interface.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/video/d3d9/d3d_dyn_geom.h"
#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// Driver state flags read here.
constexpr uint32_t kTwoSidedStencil = 0x40;
constexpr uint32_t kSeparateAlphaBlend = 0x400;

// Uploads of more than this many vertex registers go to the device at once.
constexpr uint32_t kDirectUpload = 20;

// One blend mode: the operation, then the source and destination factors. SetBlend uses the mode
// as the row number, so rows must keep their order, and the bound of 14 there must match the
// table.
struct BLEND_ROW {
    uint32_t op, src, dst;
};

// clang-format off
const BLEND_ROW kBlendModes[14] = {
    {D3DBLENDOP_ADD,         D3DBLEND_ZERO,         D3DBLEND_ONE},
    {D3DBLENDOP_ADD,         D3DBLEND_ZERO,         D3DBLEND_ZERO},
    {D3DBLENDOP_ADD,         D3DBLEND_ONE,          D3DBLEND_ZERO},
    {D3DBLENDOP_ADD,         D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA},
    {D3DBLENDOP_ADD,         D3DBLEND_SRCALPHA,     D3DBLEND_ONE},
    {D3DBLENDOP_ADD,         D3DBLEND_ONE,          D3DBLEND_ONE},
    {D3DBLENDOP_ADD,         D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},
    {D3DBLENDOP_ADD,         D3DBLEND_ONE,          D3DBLEND_INVSRCALPHA},
    {D3DBLENDOP_ADD,         D3DBLEND_ZERO,         D3DBLEND_SRCCOLOR},
    {D3DBLENDOP_ADD,         D3DBLEND_INVSRCALPHA,  D3DBLEND_SRCALPHA},
    {D3DBLENDOP_MAX,         D3DBLEND_SRCALPHA,     D3DBLEND_ONE},
    {D3DBLENDOP_MIN,         D3DBLEND_SRCALPHA,     D3DBLEND_ONE},
    {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA,     D3DBLEND_ONE},
    {D3DBLENDOP_ADD,         D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
};

// Source and destination alpha factors of the alpha modes 0-8.
const uint32_t kAlphaModes[9][2] = {
    {D3DBLEND_ZERO, D3DBLEND_ONE},     {D3DBLEND_ZERO, D3DBLEND_ZERO},        {D3DBLEND_ONE, D3DBLEND_ZERO},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}, {D3DBLEND_ONE, D3DBLEND_ONE},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ZERO, D3DBLEND_SRCALPHA}, {D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO},
};
// clang-format on

const uint32_t kCullModes[3] = {D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW};
const uint32_t kDepthFuncs[5] = {D3DCMP_LESSEQUAL, D3DCMP_EQUAL, D3DCMP_LESS, D3DCMP_GREATEREQUAL, D3DCMP_GREATER};

// Pairs a flag bit with the device value it selects. The three stencil tables use separate bits,
// so one word can carry a function, a pass operation and a depth-fail operation: 0x444 gives
// ALWAYS, REPLACE and REPLACE.
struct FLAG_CHOICE {
    uint32_t flag;
    uint32_t value;
};
const FLAG_CHOICE kStencilFuncs[] = {
    {0x4, D3DCMP_ALWAYS}, {0x8, D3DCMP_LESSEQUAL}, {0x10, D3DCMP_EQUAL}, {0x20, D3DCMP_NOTEQUAL}};
const FLAG_CHOICE kStencilPass[] = {{0x40, D3DSTENCILOP_REPLACE},
                                    {0x80, D3DSTENCILOP_KEEP},
                                    {0x4000, D3DSTENCILOP_ZERO},
                                    {0x100, D3DSTENCILOP_INCR},
                                    {0x200, D3DSTENCILOP_DECR}};
const FLAG_CHOICE kStencilZFail[] = {{0x400, D3DSTENCILOP_REPLACE},
                                     {0x800, D3DSTENCILOP_KEEP},
                                     {0x8000, D3DSTENCILOP_ZERO},
                                     {0x1000, D3DSTENCILOP_INCR},
                                     {0x2000, D3DSTENCILOP_DECR}};

// The value of the first listed flag set in `flags`; UNSET when none is.
template <size_t N>
uint32_t Choose(const FLAG_CHOICE (&choices)[N], uint32_t flags)
{
    // Table order decides when several bits of one table are set: 0xC0 holds both 0x40 and 0x80 of
    // the pass table, and the earlier 0x40 row gives REPLACE.
    for (const FLAG_CHOICE& choice : choices)
        if (flags & choice.flag)
            return choice.value;
    return d3dDRIVER_INTERFACE::UNSET;
}

// The device sampler number of a binding slot.
uint32_t SamplerOfSlot(int32_t slot)
{
    // Slots count the pixel samplers first and the vertex samplers right after them, while the
    // device numbers vertex samplers in a range of their own. Slot SAMPLER_COUNT therefore becomes
    // VERTEX_SAMPLER0, and the next slot the sampler after that.
    return slot < vidDRIVER_INTERFACE::SAMPLER_COUNT
               ? uint32_t(slot)
               : vidDRIVER_INTERFACE::VERTEX_SAMPLER0 + uint32_t(slot - vidDRIVER_INTERFACE::SAMPLER_COUNT);
}

}   // namespace

d3dDRIVER_INTERFACE::d3dDRIVER_INTERFACE(d3d9DEVICE* device, vidINTERFACE_HOST* host) : m_device(device), m_host(host)
{
    // With the records at UNSET, the first real value for a state differs from its record and
    // reaches the device.
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), UNSET);
    for (auto& sampler : m_samplerStates)
        std::fill(std::begin(sampler), std::end(sampler), UNSET);
    ResetState();
}

uint32_t d3dDRIVER_INTERFACE::CachedRenderState(D3DRENDERSTATETYPE state) const
{
    return state < d3d9RENDER_STATE_COUNT ? m_renderStates[state] : UNSET;
}

uint32_t d3dDRIVER_INTERFACE::CachedSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const
{
    int32_t slot = BindingSlot(sampler);
    return slot >= 0 && type < d3d9SAMPLER_STATE_COUNT ? m_samplerStates[slot][type] : UNSET;
}

void d3dDRIVER_INTERFACE::SetRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value)
{
    // A state number beyond the cache is dropped, not passed on to the device.
    if (state >= d3d9RENDER_STATE_COUNT || m_renderStates[state] == value)
        return;
    m_renderStates[state] = value;
    m_device->SetRenderState(state, value);
}

void d3dDRIVER_INTERFACE::SetSamplerStateCached(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    // The record is kept by slot, but the device call below needs the caller's sampler number. A
    // sampler without a slot is ignored.
    int32_t slot = BindingSlot(sampler);
    if (slot < 0 || type >= d3d9SAMPLER_STATE_COUNT || m_samplerStates[slot][type] == value)
        return;
    m_samplerStates[slot][type] = value;
    m_device->SetSamplerState(sampler, type, value);
}

void d3dDRIVER_INTERFACE::ResetCache()
{
    // Forgetting has to come before the defaults below: each default then differs from its record
    // and is sent even if the same value was sent earlier.
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), UNSET);
    for (auto& sampler : m_samplerStates)
        std::fill(std::begin(sampler), std::end(sampler), UNSET);
    m_requestedDepthWrite = UNSET;
    // clang-format off
    static const uint32_t kDefaults[][2] = {
        {D3DRS_ZENABLE, 1}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ALPHAREF, 0}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_CLIPPING, 1},
    };
    // clang-format on
    for (const auto& entry : kDefaults)
        SetRenderStateCached(D3DRENDERSTATETYPE(entry[0]), entry[1]);
    for (uint32_t sampler = 0; sampler < uint32_t(SAMPLER_COUNT); ++sampler)
        SetSamplerStateCached(sampler, D3DSAMP_SRGBTEXTURE, 0);
    // The bindings' records follow the samplers just set, so that binding a
    // texture again that its sampler reads decoded sets the decode again.
    for (BINDING& binding : m_bindings)
        binding.srgbRead = 0;
}

d3dDRIVER_INTERFACE::~d3dDRIVER_INTERFACE() { delete m_dynGeom; }

void d3dDRIVER_INTERFACE::Reset()
{
    ResetState();
    // Kept over repeated calls. ReleaseDeviceObjects clears the pointer, so the next Reset makes a
    // new one.
    if (!m_dynGeom)
        m_dynGeom = new d3dDRIVER_DYNGEOM_BUFFER(this);
}

// Null before the first Reset, and again between ReleaseDeviceObjects and the next Reset.
vidDRIVER_DYNGEOM_BUFFER* d3dDRIVER_INTERFACE::GetDynGeom() { return m_dynGeom; }

void d3dDRIVER_INTERFACE::ReleaseDeviceObjects()
{
    m_queryPool.Release();
    delete m_dynGeom;
    // Null tells Reset to make a new buffer and keeps the destructor from deleting this one a
    // second time.
    m_dynGeom = nullptr;
    // The device holds a reference to a texture while it is bound, so the samplers have to let go
    // of theirs as well.
    for (int32_t slot = 0; slot < BINDING_COUNT; ++slot)
        SetTexture(nullptr, SamplerOfSlot(slot), 0, -1);
}

// Constants.

void d3dDRIVER_INTERFACE::MarkVS(uint32_t reg)
{
    // One bit per register in 64-bit words: register 70 is bit 6 of word 1. The bits say what is
    // pending, while min and max just bound the search in FlushConstants. The register is not
    // checked here, so callers must have done that.
    m_vsDirty[reg / 64] |= uint64_t(1) << (reg % 64);
    m_vsDirtyMin = std::min(m_vsDirtyMin, reg);
    m_vsDirtyMax = std::max(m_vsDirtyMax, reg);
}

void d3dDRIVER_INTERFACE::MarkPS(uint32_t reg)
{
    m_psDirty[reg / 64] |= uint64_t(1) << (reg % 64);
    m_psDirtyMin = std::min(m_psDirtyMin, reg);
    m_psDirtyMax = std::max(m_psDirtyMax, reg);
}

void d3dDRIVER_INTERFACE::PoisonConstants()
{
    // New data then differs from the shadow copy and gets marked by the setters. The dirty bits
    // are left alone here: with some still set, the next flush would upload the pattern itself,
    // which is why ResetState flushes before this and clears the bits after it.
    uint32_t poison[4] = {POISON, POISON, POISON, POISON};
    for (auto& reg : m_vsConstants)
        std::memcpy(reg, poison, 16);
    for (auto& reg : m_psConstants)
        std::memcpy(reg, poison, 16);
}

void d3dDRIVER_INTERFACE::SetVSConstants(uint32_t start, const float* data, uint32_t count)
{
    // Comparing count with the room left after start avoids a sum that could wrap, and the test of
    // start before it keeps the subtraction from going below zero. A range that does not fit is
    // refused whole, not cut short.
    if (!data || count == 0 || start >= VS_REGISTERS || count > VS_REGISTERS - start)
        return;
    if (count > kDirectUpload) {
        m_device->SetVertexShaderConstantF(start, data, count);
        // The registers sent are no longer pending, and their shadow copy
        // is stale, so that the next small write of any of them is sent
        // again: a few bits, not a copy of the whole range.
        for (uint32_t reg = start; reg < start + count;) {
            // Works through the range one 64-bit word at a time. For start 60 and count 30, the
            // first run is 4 registers (bits 60 to 63 of word 0) and the second is 26 (bits 0 to
            // 25 of word 1).
            const uint32_t bit = reg % 64;
            const uint32_t run = std::min(64 - bit, start + count - reg);
            // A full word is handled apart because shifting a 64-bit value by 64 is undefined in
            // C++.
            const uint64_t bits = run == 64 ? ~uint64_t(0) : ((uint64_t(1) << run) - 1) << bit;
            // If these bits stayed set, the next flush would write older shadow values over the
            // data just sent. Min and max are not narrowed, which costs a longer search but sends
            // nothing extra.
            m_vsDirty[reg / 64] &= ~bits;
            m_vsStale[reg / 64] |= bits;
            reg += run;
        }
        return;
    }
    // Three registers are compared as one block of 48 bytes, and a difference in one of them marks
    // all three. A stale register must take the loop below instead, since its shadow copy no
    // longer tells what the device holds.
    if (count == 3 && !IsStaleVS(start) && !IsStaleVS(start + 1) && !IsStaleVS(start + 2)) {
        if (std::memcmp(m_vsConstants[start], data, 48) != 0) {
            std::memcpy(m_vsConstants[start], data, 48);
            MarkVS(start);
            MarkVS(start + 1);
            MarkVS(start + 2);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t reg = start + i;
        // A stale register is sent even when the data equals its shadow copy, because a direct
        // upload has put other values on the device since. Once copied and marked, it can be
        // trusted for comparison again.
        if (IsStaleVS(reg) || std::memcmp(m_vsConstants[reg], data + 4 * i, 16) != 0) {
            std::memcpy(m_vsConstants[reg], data + 4 * i, 16);
            m_vsStale[reg / 64] &= ~(uint64_t(1) << (reg % 64));
            MarkVS(reg);
        }
    }
}

void d3dDRIVER_INTERFACE::SetPSConstants(uint32_t start, const float* data, uint32_t count)
{
    if (!data || count == 0 || start >= PS_REGISTERS || count > PS_REGISTERS - start)
        return;
    // The comparison is on bits, not on float values: 0.0 and -0.0 count as different, and a NaN
    // with the same bits counts as unchanged. Pixel constants have no direct upload, so there are
    // no stale bits to look at.
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(m_psConstants[start + i], data + 4 * i, 16) != 0) {
            std::memcpy(m_psConstants[start + i], data + 4 * i, 16);
            MarkPS(start + i);
        }
}

void d3dDRIVER_INTERFACE::SetVSConstantRanges(uint32_t start, uint32_t rangeCount, const float* const* sources,
                                              const uint32_t* counts)
{
    if (!sources || !counts)
        return;
    // The sum is 64 bits wide so that large counts do not wrap, and it is checked before the first
    // range is set, so a list that is too long changes nothing.
    uint64_t end = start;
    for (uint32_t i = 0; i < rangeCount; ++i)
        end += counts[i];
    if (end > VS_REGISTERS)
        return;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        SetVSConstants(start, sources[i], counts[i]);
        // Ranges lie back to back in the registers: start 10 with counts 4 and 2 fills 10 to 13,
        // then 14 and 15. A null source sets nothing, but its registers are still stepped over.
        start += counts[i];
    }
}

namespace {

// Opens a constant block of count registers from start: null when the
// block's scratch area or the register file cannot hold it.
template <class BLOCK>
float* OpenBlock(BLOCK& block, uint32_t start, uint32_t count, uint32_t registers, uint32_t scratch)
{
    // A refusal leaves the block as it was, so after a completed commit its count is still 0 and a
    // further commit sends nothing. Callers must test for null before they write.
    if (count == 0 || count > scratch || start >= registers || count > registers - start)
        return nullptr;
    block.start = start;
    block.count = count;
    return &block.scratch[0][0];
}

}   // namespace

float* d3dDRIVER_INTERFACE::BeginVSBlock(uint32_t start, uint32_t count)
{
    return OpenBlock(m_vsBlock, start, count, VS_REGISTERS, BLOCK_REGISTERS);
}

void d3dDRIVER_INTERFACE::CommitVSBlock()
{
    // Goes through the ordinary setter, so unchanged registers are filtered out and a block of
    // more than 20 registers is uploaded at once instead of waiting for the flush.
    if (m_vsBlock.count)
        SetVSConstants(m_vsBlock.start, &m_vsBlock.scratch[0][0], m_vsBlock.count);
    // Closes the block; a second commit without a new begin does nothing.
    m_vsBlock.count = 0;
}

float* d3dDRIVER_INTERFACE::BeginPSBlock(uint32_t start, uint32_t count)
{
    return OpenBlock(m_psBlock, start, count, PS_REGISTERS, BLOCK_REGISTERS);
}

void d3dDRIVER_INTERFACE::CommitPSBlock()
{
    if (m_psBlock.count)
        SetPSConstants(m_psBlock.start, &m_psBlock.scratch[0][0], m_psBlock.count);
    m_psBlock.count = 0;
}

void d3dDRIVER_INTERFACE::FlushConstants()
{
    // One upload per run of consecutive dirty registers in the dirty range.
    for (uint32_t reg = m_vsDirtyMin; reg <= m_vsDirtyMax && reg < VS_REGISTERS;) {
        // Clean registers inside the range are stepped over and split the uploads. With 5, 6 and 9
        // dirty, the range is 5 to 9 and two calls go out: two registers from 5, then one from 9.
        if (!(m_vsDirty[reg / 64] & (uint64_t(1) << (reg % 64)))) {
            ++reg;
            continue;
        }
        uint32_t first = reg;
        while (reg <= m_vsDirtyMax && (m_vsDirty[reg / 64] & (uint64_t(1) << (reg % 64))))
            ++reg;
        m_device->SetVertexShaderConstantF(first, m_vsConstants[first], reg - first);
    }
    // The same walk for the pixel registers, with their own bits and range.
    for (uint32_t reg = m_psDirtyMin; reg <= m_psDirtyMax && reg < PS_REGISTERS;) {
        if (!(m_psDirty[reg / 64] & (uint64_t(1) << (reg % 64)))) {
            ++reg;
            continue;
        }
        uint32_t first = reg;
        while (reg <= m_psDirtyMax && (m_psDirty[reg / 64] & (uint64_t(1) << (reg % 64))))
            ++reg;
        m_device->SetPixelShaderConstantF(first, m_psConstants[first], reg - first);
    }
    std::fill(std::begin(m_vsDirty), std::end(m_vsDirty), 0);
    std::fill(std::begin(m_psDirty), std::end(m_psDirty), 0);
    // Min above max stands for an empty range: a flush with nothing pending leaves its loops at
    // once, and the next mark sets both ends to its own register.
    m_vsDirtyMin = VS_REGISTERS;
    m_vsDirtyMax = 0;
    m_psDirtyMin = PS_REGISTERS;
    m_psDirtyMax = 0;
}

// Render states.

void d3dDRIVER_INTERFACE::SetBlend(uint32_t mode, uint32_t alphaMode)
{
    mode &= 0xFF;
    alphaMode &= 0xFF;
    // A mode outside the table turns blending off and leaves the factors as they were.
    if (mode >= 14) {
        SetRenderStateCached(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        return;
    }
    const BLEND_ROW& row = kBlendModes[mode];
    SetRenderStateCached(D3DRS_BLENDOP, row.op);
    SetRenderStateCached(D3DRS_SRCBLEND, row.src);
    SetRenderStateCached(D3DRS_DESTBLEND, row.dst);
    // Mode 2 is source times one plus destination times zero, which simply overwrites, so it can
    // run with blending off.
    uint32_t blending = mode != 2;
    uint32_t stateFlags = m_host ? m_host->GetStateFlags() : 0;
    if (!(stateFlags & kSeparateAlphaBlend)) {
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, blending);
        return;
    }
    // Alpha factors take effect only while blending is enabled, so it may be off just when alpha
    // mode 2 overwrites too. Mode 2 with alpha mode 3 keeps it on: colour is still replaced
    // through ONE and ZERO, while alpha is blended by source alpha.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, alphaMode == 2 ? blending : 1);
    SetRenderStateCached(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    // A larger alpha mode keeps the alpha factors set before.
    if (alphaMode < 9) {
        SetRenderStateCached(D3DRS_SRCBLENDALPHA, kAlphaModes[alphaMode][0]);
        SetRenderStateCached(D3DRS_DESTBLENDALPHA, kAlphaModes[alphaMode][1]);
    }
}

void d3dDRIVER_INTERFACE::SetCull(uint32_t index)
{
    // Another index leaves the culling as it is.
    if (index < 3)
        SetRenderStateCached(D3DRS_CULLMODE, kCullModes[index]);
}

void d3dDRIVER_INTERFACE::SetColorWrite(bool red, bool green, bool blue, bool alpha)
{
    // The bits match the device's channel mask: red 1, green 2, blue 4, alpha 8. Red and alpha
    // give 9; with colour targets 0x5, targets 0 and 2 then get 9, and targets 1 and 3 get 0.
    m_colorChannels = uint32_t(red) | uint32_t(green) << 1 | uint32_t(blue) << 2 | uint32_t(alpha) << 3;
    const D3DRENDERSTATETYPE states[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                          D3DRS_COLORWRITEENABLE3};
    for (uint32_t slot = 0; slot < 4; ++slot)
        SetRenderStateCached(states[slot], (m_colorTargets >> slot & 1) ? m_colorChannels : 0u);
}

void d3dDRIVER_INTERFACE::SetColorTargets(uint32_t targets)
{
    m_colorTargets = targets & 0xF;
    // The channel mask is remembered, so a change of targets can write it out again without the
    // caller repeating the channels.
    SetColorWrite((m_colorChannels & 1) != 0, (m_colorChannels & 2) != 0, (m_colorChannels & 4) != 0,
                  (m_colorChannels & 8) != 0);
}

void d3dDRIVER_INTERFACE::SetDepth(bool write, bool test, uint32_t funcIndex)
{
    // A test function outside the table changes nothing.
    if (test && funcIndex >= 5)
        return;
    SetRenderStateCached(D3DRS_ZWRITEENABLE, write);
    m_requestedDepthWrite = write;
    if (test) {
        SetRenderStateCached(D3DRS_ZENABLE, 1);
        SetRenderStateCached(D3DRS_ZFUNC, kDepthFuncs[funcIndex]);
    } else if (write) {
        // Direct3D 9 writes depth only while its depth stage is enabled. Writing without testing
        // therefore keeps the stage on with a comparison that always passes.
        SetRenderStateCached(D3DRS_ZENABLE, 1);
        SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    } else
        SetRenderStateCached(D3DRS_ZENABLE, 0);
}

void d3dDRIVER_INTERFACE::SetDepthBias(float bias, float slopeScale)
{
    // Render states are 32-bit integers, and these two expect the bit pattern of a float: 1.0f
    // goes in as 0x3F800000. A plain conversion would send 1 instead.
    SetRenderStateCached(D3DRS_DEPTHBIAS, std::bit_cast<uint32_t>(bias));
    SetRenderStateCached(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32_t>(slopeScale));
}

void d3dDRIVER_INTERFACE::SetWireframe(bool on)
{
    SetRenderStateCached(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

bool d3dDRIVER_INTERFACE::StencilAllowed() const { return m_host && m_host->IsStencilRequested(); }

void d3dDRIVER_INTERFACE::SetStencil(bool on, uint32_t flags, uint32_t ref, uint32_t mask, uint32_t writeMask)
{
    if (!StencilAllowed())
        return;
    if (!on) {
        SetRenderStateCached(D3DRS_STENCILENABLE, 0);
        return;
    }
    SetRenderStateCached(D3DRS_STENCILENABLE, 1);
    SetRenderStateCached(D3DRS_STENCILREF, ref);
    // A 16-bit mask of all ones is widened to all 32 bits; other masks go through unchanged.
    SetRenderStateCached(D3DRS_STENCILMASK, mask == 0xFFFF ? 0xFFFFFFFFu : mask);
    SetRenderStateCached(D3DRS_STENCILWRITEMASK, writeMask == 0xFFFF ? 0xFFFFFFFFu : writeMask);
    // Without a matching bit, Choose gives UNSET and the state keeps its earlier value. The same
    // holds for the two operations below.
    if (uint32_t func = Choose(kStencilFuncs, flags); func != UNSET)
        SetRenderStateCached(D3DRS_STENCILFUNC, func);
    if (uint32_t pass = Choose(kStencilPass, flags); pass != UNSET)
        SetRenderStateCached(D3DRS_STENCILPASS, pass);
    if (uint32_t zfail = Choose(kStencilZFail, flags); zfail != UNSET)
        SetRenderStateCached(D3DRS_STENCILZFAIL, zfail);
}

void d3dDRIVER_INTERFACE::SetBackStencil(bool on, uint32_t flags)
{
    // StencilAllowed is true only with a host, so m_host can be used right after it. The stencil
    // reference and masks are not touched here; SetStencil sets them.
    if (!StencilAllowed() || !(m_host->GetStateFlags() & kTwoSidedStencil))
        return;
    SetRenderStateCached(D3DRS_TWOSIDEDSTENCILMODE, on);
    if (!on)
        return;
    if (uint32_t func = Choose(kStencilFuncs, flags); func != UNSET)
        SetRenderStateCached(D3DRS_CCW_STENCILFUNC, func);
    if (uint32_t pass = Choose(kStencilPass, flags); pass != UNSET)
        SetRenderStateCached(D3DRS_CCW_STENCILPASS, pass);
    if (uint32_t zfail = Choose(kStencilZFail, flags); zfail != UNSET)
        SetRenderStateCached(D3DRS_CCW_STENCILZFAIL, zfail);
}

// sRGB.

void d3dDRIVER_INTERFACE::SetSrgbOutput(bool on)
{
    m_srgbOutput = on;
    ApplySrgb();
}

void d3dDRIVER_INTERFACE::ForgetSrgbWrite()
{
    // ApplySrgb wants 0 or 1, and neither equals -1, so its next call sets the write state again
    // whatever was set before.
    m_srgbWriteState = -1;
    SetRenderStateCached(D3DRS_SRGBWRITEENABLE, 0xFFFFFFFFu);
}

void d3dDRIVER_INTERFACE::ApplySrgb()
{
    // The write follows the output and the target; the reads follow the
    // output alone, whatever the target (a target without sRGB writes
    // still has its draws read decoded where they ask for it).
    const int32_t wanted = m_srgbOutput && m_settings.srgbTarget ? 1 : 0;
    if (wanted != m_srgbWriteState) {
        m_srgbWriteState = wanted;
        SetRenderStateCached(D3DRS_SRGBWRITEENABLE, uint32_t(wanted));
    }
    // Rebinding is needed only when the output setting has changed. A change of target alone ends
    // here, after the write state has been dealt with.
    if (m_srgbOutput == m_readsOutput)
        return;
    m_readsOutput = m_srgbOutput;
    for (int32_t slot = 0; slot < BINDING_COUNT; ++slot) {
        const BINDING binding = m_bindings[slot];
        // SetTexture works out the decode bit afresh under the new output setting. The record
        // holds the lod number already resolved, so that number is passed on rather than -1.
        if (binding.texture > 0)
            SetTexture(reinterpret_cast<txmTEXTURE*>(binding.texture), SamplerOfSlot(slot), binding.flags,
                       binding.lodOverride);
    }
}

// Shaders, textures, streams.

bool d3dDRIVER_INTERFACE::SetVertexShader(d3d9VERTEX_SHADER* shader)
{
    // The known flag is needed because null is a shader value that can really be set: after
    // ResetState the pointer alone could not tell "null was set" from "nothing is known". The
    // result says whether the device was called.
    if (m_vertexShaderKnown && m_vertexShader == shader)
        return false;
    m_device->SetVertexShader(shader);
    m_vertexShader = shader;
    m_vertexShaderKnown = true;
    return true;
}

bool d3dDRIVER_INTERFACE::SetPixelShader(d3d9PIXEL_SHADER* shader)
{
    if (m_pixelShaderKnown && m_pixelShader == shader)
        return false;
    m_device->SetPixelShader(shader);
    m_pixelShader = shader;
    m_pixelShaderKnown = true;
    return true;
}

void d3dDRIVER_INTERFACE::ResetSampler(uint32_t sampler)
{
    const int32_t slot = BindingSlot(sampler);
    if (slot < 0)
        return;
    const txmMANAGER* manager = txmGetManager();
    const txmTEXTURE* fallback = manager ? manager->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP) : nullptr;
    m_device->SetTexture(sampler, fallback ? fallback->deviceTexture : nullptr);
    SetSamplerStateCached(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    SetSamplerStateCached(sampler, D3DSAMP_SRGBTEXTURE, 0);
    // The record does not name the fallback texture, as it was bound on the device directly and
    // not through SetTexture.
    m_bindings[slot] = BINDING();
}

void d3dDRIVER_INTERFACE::SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t flags, int32_t lodOverride)
{
    int32_t slot = BindingSlot(sampler);
    if (slot < 0)
        return;
    int32_t lod = 0;
    if (lodOverride != -1)
        lod = lodOverride & 0xFFFF;
    else if (texture)
        lod = txmFixedLodBias(texture->desc.lodBias);
    const uint8_t srgb = SrgbRead(texture, flags);
    BINDING& binding = m_bindings[slot];
    intptr_t key = reinterpret_cast<intptr_t>(texture);
    // The decode bit belongs in the comparison because it also depends on the sRGB output setting:
    // the same texture with the same flags may need another decode state than last time.
    if (binding.texture == key && binding.flags == flags && binding.lodOverride == lod && binding.srgbRead == srgb)
        return;
    binding = {key, flags, lod, srgb};
    if (!texture) {
        m_device->SetTexture(sampler, nullptr);
        return;
    }
    SetSamplerStateCached(sampler, D3DSAMP_SRGBTEXTURE, srgb);
    m_device->SetTexture(sampler, texture->deviceTexture);

    auto address = [](int32_t mode) {
        return mode == 1 ? D3DTADDRESS_CLAMP : mode == 2 ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP;
    };
    SetSamplerStateCached(sampler, D3DSAMP_ADDRESSU, address(texture->desc.addressU));
    SetSamplerStateCached(sampler, D3DSAMP_ADDRESSV, address(texture->desc.addressV));

    // The texture's own anisotropy of 1 or more wins. Otherwise usage bits 0x9 take the host's
    // level, where level 3 gives 8. A level outside 0 to 4, or neither usage bit, leaves 1.
    uint32_t anisotropy = 1;
    if (texture->desc.anisotropy >= 1)
        anisotropy = uint32_t(texture->desc.anisotropy);
    else if (texture->desc.usage & 0x9) {
        static const uint32_t kLevels[5] = {1, 2, 4, 8, 16};
        int32_t level = m_host ? m_host->GetAnisotropyLevel() : 0;
        anisotropy = level >= 0 && level <= 4 ? kLevels[level] : 1;
    }
    uint32_t mip = texture->mipLevels < 2                  ? D3DTEXF_NONE
                   : (texture->flags & txmFLAG_NOISE) != 0 ? D3DTEXF_POINT
                                                           : D3DTEXF_LINEAR;
    if (flags & 0x2)
        mip = D3DTEXF_POINT;
    // Must come before the filter is chosen below: with anisotropy at 1, the filter becomes
    // linear, or point when flag 0x4 is set.
    if (flags & 0x1)
        anisotropy = 1;
    uint32_t filter = (flags & 0x4) ? D3DTEXF_POINT : anisotropy > 1 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    uint32_t minFilter = filter, magFilter = filter;
    uint32_t own = texture->filterFlags;
    // The texture's own bits come last and override the binding's flags, separately for mip, min
    // and mag; within a group the lowest bit wins. With 0x48, min and mag become point, while mip
    // stays as chosen above.
    if (own & 0xFF) {
        if (own & 0x1)
            mip = D3DTEXF_NONE;
        else if (own & 0x2)
            mip = D3DTEXF_POINT;
        else if (own & 0x4)
            mip = D3DTEXF_LINEAR;
        if (own & 0x8)
            minFilter = D3DTEXF_POINT;
        else if (own & 0x10)
            minFilter = D3DTEXF_LINEAR;
        else if (own & 0x20) {
            minFilter = D3DTEXF_ANISOTROPIC;
            // Replaces the anisotropy chosen above, including the 1 forced by binding flag 0x1,
            // and keeps it at least 1.
            anisotropy = uint32_t(std::max(texture->desc.anisotropy, 1));
        }
        if (own & 0x40)
            magFilter = D3DTEXF_POINT;
        else if (own & 0x80)
            magFilter = D3DTEXF_LINEAR;
    }
    SetSamplerStateCached(sampler, D3DSAMP_MAGFILTER, magFilter);
    SetSamplerStateCached(sampler, D3DSAMP_MINFILTER, minFilter);
    SetSamplerStateCached(sampler, D3DSAMP_MIPFILTER, mip);
    SetSamplerStateCached(sampler, D3DSAMP_MAXANISOTROPY, anisotropy);
    // With own bit 0x100, the state carries a four-character code that drivers read as a request,
    // not as a number, so no mip bias is applied. Otherwise the global and texture biases are
    // added and sent as float bits.
    uint32_t bias = (own & 0x100) ? d3d9FourCC('G', 'E', 'T', '4')
                                  : std::bit_cast<uint32_t>(m_settings.mipBias + texture->desc.lodBias);
    SetSamplerStateCached(sampler, D3DSAMP_MIPMAPLODBIAS, bias);
}

void d3dDRIVER_INTERFACE::UnbindTextureEverywhere(const txmTEXTURE* texture)
{
    if (!texture)
        return;
    // One texture can sit in several slots, so the search goes on after a match. Records hold just
    // the address; if one were left behind, a later texture at the same address could be taken for
    // the one already bound.
    for (int32_t slot = 0; slot < BINDING_COUNT; ++slot)
        if (m_bindings[slot].texture == reinterpret_cast<intptr_t>(texture))
            SetTexture(nullptr, SamplerOfSlot(slot), 0, -1);
}

uint8_t d3dDRIVER_INTERFACE::SrgbRead(const txmTEXTURE* texture, uint32_t flags) const
{
    // Decoding needs a texture flagged sRGB, and then either the sRGB output or the binding's
    // vidSAMPLER_DECODE. vidSAMPLER_RAW overrules both.
    return (m_srgbOutput || (flags & vidSAMPLER_DECODE)) && texture && (texture->flags & txmFLAG_SRGB) &&
                   !(flags & vidSAMPLER_RAW)
               ? 1
               : 0;
}

void d3dDRIVER_INTERFACE::RefreshSrgbOfTexture(const txmTEXTURE* texture)
{
    if (!texture)
        return;
    // Corrects the decode state in place for a texture whose sRGB flag changed while it was bound;
    // the texture and its filters are not sent again.
    for (int32_t slot = 0; slot < BINDING_COUNT; ++slot) {
        BINDING& binding = m_bindings[slot];
        if (binding.texture != reinterpret_cast<intptr_t>(texture))
            continue;
        // The binding's record follows the sampler, so that binding the
        // texture again compares with what the device holds.
        binding.srgbRead = SrgbRead(texture, binding.flags);
        SetSamplerStateCached(SamplerOfSlot(slot), D3DSAMP_SRGBTEXTURE, binding.srgbRead);
    }
}

void d3dDRIVER_INTERFACE::BindStereoTexture(uint32_t sampler)
{
    int32_t slot = BindingSlot(sampler);
    if (slot < 0)
        return;
    SetSamplerStateCached(sampler, D3DSAMP_SRGBTEXTURE, 0);
    SetSamplerStateCached(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_device->SetTexture(sampler, m_host ? m_host->GetStereoTexture() : nullptr);
    // The record reads as no texture, so a later SetTexture with a real one differs from it and is
    // sent. ApplySrgb also passes over the slot.
    m_bindings[slot] = {0, 0, 0, 0};
}

void d3dDRIVER_INTERFACE::SetStereoConstants(uint32_t reg)
{
    float constants[2] = {0.0f, 0.0f};
    if (m_host)
        m_host->GetStereoConstants(constants);
    // The two host values fill the first half of one four-float register; without a host, the
    // whole register is zero.
    float value[4] = {constants[0], constants[1], 0.0f, 0.0f};
    SetPSConstants(reg, value, 1);
}

void d3dDRIVER_INTERFACE::SetVertexFormat(const vidFVF_DESCR* format, uint32_t ignored, uint32_t instanceCount)
{
    (void)ignored;
    m_vertexFormat = format;
    if (format && format->IsInstanced()) {
        // Geometry streams get the instance count at each call, since it can differ between draws.
        // The last stream is left out of the loop: it holds the instance data, moves on by one
        // element per instance, and needs setting only when instancing starts.
        for (uint32_t stream = 0; stream < d3d9STREAM_COUNT - 1; ++stream)
            if (format->streamMask & (1u << stream))
                m_device->SetStreamSourceFreq(stream, D3DSTREAMSOURCE_INDEXEDDATA | instanceCount);
        if (!m_instancing) {
            m_device->SetStreamSourceFreq(d3d9STREAM_COUNT - 1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
            m_instancing = true;
        }
    } else if (m_instancing) {
        // Frequencies stay on the device until changed, so the first plain format after an
        // instanced one puts them all back to 1.
        for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
            m_device->SetStreamSourceFreq(stream, 1);
        m_instancing = false;
    }
    m_device->SetVertexDeclaration(format ? static_cast<const d3dFVF_DESCR*>(format)->declaration : nullptr);
}

void d3dDRIVER_INTERFACE::SetStream(int32_t stream, const vidSTREAM_SOURCE* source)
{
    if (stream < 0 || stream >= int32_t(d3d9STREAM_COUNT))
        return;
    STREAM& cached = m_streams[stream];
    if (source && source->buffer) {
        // The stride comes from the format set last, or is 0 without one. It is part of the
        // comparison, so the same buffer and offset are sent again after a format with another
        // stride.
        uint32_t stride = m_vertexFormat ? m_vertexFormat->streamStride[stream] : 0;
        if (cached.known && cached.buffer == source->buffer && cached.offset == source->offset &&
            cached.stride == stride)
            return;
        m_device->SetStreamSource(uint32_t(stream), source->buffer, source->offset, stride);
        cached = {source->buffer, source->offset, stride, true};
        return;
    }
    m_device->SetStreamSource(uint32_t(stream), nullptr, 0, 0);
    cached = {nullptr, 0, 0, true};
}

void d3dDRIVER_INTERFACE::SetStreams(const vidSTREAM_LIST& list)
{
    // The list ends at the entry 255, or after five streams.
    for (int i = 0; i < 5 && list.streams[i] != 255; ++i)
        SetStream(list.streams[i], &list.sources[i]);
}

// State reset, draws, material state.

void d3dDRIVER_INTERFACE::SetIndicesCached(d3d9INDEX_BUFFER* buffer)
{
    if (!m_indexBufferKnown || m_indexBuffer != buffer) {
        m_device->SetIndices(buffer);
        m_indexBuffer = buffer;
        m_indexBufferKnown = true;
    }
}

void d3dDRIVER_INTERFACE::ResetState()
{
    // Must come first: the steps below overwrite the shadow copy and clear the dirty bits, so
    // constants still pending would be lost.
    FlushConstants();
    vidDRIVER_INTERFACE::ResetState();
    // The device keeps its stream frequencies: end instancing on it too, so
    // that the next plain format does not draw with instanced streams.
    if (m_instancing)
        for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
            m_device->SetStreamSourceFreq(stream, 1);
    m_instancing = false;
    m_indexBuffer = nullptr;
    m_indexBufferKnown = false;
    m_vertexShaderKnown = false;
    m_pixelShaderKnown = false;
    m_vertexFormat = nullptr;
    // With known false, the next SetStream is sent even if it repeats the last buffer, offset and
    // stride.
    for (STREAM& stream : m_streams)
        stream = {nullptr, 0, 0, false};
    PoisonConstants();
    std::fill(std::begin(m_vsDirty), std::end(m_vsDirty), 0);
    std::fill(std::begin(m_psDirty), std::end(m_psDirty), 0);
    m_vsDirtyMin = VS_REGISTERS;
    m_vsDirtyMax = 0;
    m_psDirtyMin = PS_REGISTERS;
    m_psDirtyMax = 0;
    m_vsBlock.count = 0;
    m_psBlock.count = 0;
}

void d3dDRIVER_INTERFACE::BindThread()
{
    vidDRIVER_INTERFACE::BindThread();
    m_device->MakeCurrent(true);
}

void d3dDRIVER_INTERFACE::UnbindThread()
{
    // Reverse order of BindThread: the device is given up before the base class lets go of the
    // thread.
    m_device->MakeCurrent(false);
    vidDRIVER_INTERFACE::UnbindThread();
}

void d3dDRIVER_INTERFACE::DrawIndexed(const vidDRAW_RECORD& record)
{
    if (m_host)
        m_host->CountDraw(record.primitiveCount);
    SetIndicesCached(record.indexBuffer);
    // Has to follow the last constant write and come before the draw, which would otherwise run
    // with old constants.
    FlushConstants();
    // The device counts the start in indices, and these are 16 bits wide: byte offset 12 is index
    // 6.
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, record.baseVertex, record.minIndex, record.vertexCount,
                                   record.indexByteOffset / 2, record.primitiveCount);
}

void d3dDRIVER_INTERFACE::ApplyMaterialState(const vidRENDER_STATE& state)
{
    SetBlend(state.blend, state.alphaBlend);
    SetCull(state.cull);
    bool red = state.colorWrite && state.writeRed;
    bool green = state.colorWrite && state.writeGreen;
    bool blue = state.colorWrite && state.writeBlue;
    // Alpha does not depend on colorWrite: with colorWrite off and writeAlpha set, the mask is 8.
    bool alpha = state.writeAlpha != 0;
    SetColorWrite(red, green, blue, alpha);
    // The pass settings can take a depth write or test away from the material but cannot add one.
    // With both gone, SetDepth turns the depth stage off.
    SetDepth(state.zWrite && m_settings.depthWriteAllowed, state.zTest && m_settings.depthTestAllowed, state.zFunc);
    SetDepthBias(state.depthBias + m_settings.passDepthBias, state.slopeBias + m_settings.passSlopeBias);
    if (state.alphaKill)
        SetAlphaReference(state.alphaRef & 0xFF);
    // With no channel written, the output encoding has no effect, so the earlier setting stays and
    // the textures need not be bound again for it.
    if (red || green || blue || alpha)
        SetSrgbOutput(state.gammaWrite != 0);
}
