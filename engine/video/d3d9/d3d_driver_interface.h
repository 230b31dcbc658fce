// The render-state interface on one Direct3D 9 device: a shadow of every
// render state, sampler state, texture binding, shader, stream and index
// buffer it sets, so that the device is called only when a requested value
// differs; shader constants are kept in shadows and sent in runs of dirty
// registers just before each draw (uploads of more than 20 vertex
// registers go at once and poison their shadows).
//
// The Direct3D driver makes it on the first open of the device, runs
// ResetCache after every open, Reset after it, ReleaseDeviceObjects when
// it closes, and deletes it when it stops. Video-lock thread only.
#pragma once

#include <cstdint>

#include "engine/video/d3d9/d3d_visibility.h"
#include "engine/video/vid_driver_interface.h"
#include "platform/d3d9/d3d9_types.h"

class d3d9DEVICE;
class d3dDRIVER_DYNGEOM_BUFFER;
class d3d9VERTEX_DECLARATION;

class d3dDRIVER_INTERFACE : public vidDRIVER_INTERFACE {
public:
    // Unset: differs from every real state value.
    static constexpr uint32_t UNSET = 0x7FFFFFFF;
    // A poisoned shadow register (all four words) never equals an upload.
    static constexpr uint32_t POISON = 0xD9329431u;
    static constexpr uint32_t VS_REGISTERS = 256;
    static constexpr uint32_t PS_REGISTERS = 128;
    static constexpr uint32_t BLOCK_REGISTERS = 8;

    // The device is borrowed (the driver owns it); the host may be null.
    d3dDRIVER_INTERFACE(d3d9DEVICE* device, vidINTERFACE_HOST* host);
    // Deletes the dynamic geometry buffer.
    ~d3dDRIVER_INTERFACE() override;

    // Also makes the dynamic geometry buffer when missing.
    void Reset() override;
    // Also releases the pooled queries and deletes the dynamic geometry
    // buffer.
    void ReleaseDeviceObjects() override;

    void SetVSConstants(uint32_t start, const float* data, uint32_t count) override;
    float* BeginVSBlock(uint32_t start, uint32_t count) override;
    void CommitVSBlock() override;
    void SetVSConstantRanges(uint32_t start, uint32_t rangeCount, const float* const* sources,
                             const uint32_t* counts) override;
    void SetPSConstants(uint32_t start, const float* data, uint32_t count) override;
    float* BeginPSBlock(uint32_t start, uint32_t count) override;
    void CommitPSBlock() override;

    void SetBlend(uint32_t mode, uint32_t alphaMode) override;
    void SetCull(uint32_t index) override;
    void SetColorWrite(bool red, bool green, bool blue, bool alpha) override;
    void SetColorTargets(uint32_t targets) override;
    void SetDepth(bool write, bool test, uint32_t funcIndex) override;
    void SetDepthBias(float bias, float slopeScale) override;
    void SetWireframe(bool on) override;
    void SetStencil(bool on, uint32_t flags, uint32_t ref, uint32_t mask, uint32_t writeMask) override;
    void SetBackStencil(bool on, uint32_t flags) override;
    void SetSrgbOutput(bool on) override;
    bool SetVertexShader(d3d9VERTEX_SHADER* shader) override;
    bool SetPixelShader(d3d9PIXEL_SHADER* shader) override;
    void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t flags, int32_t lodOverride) override;
    void ResetSampler(uint32_t sampler) override;
    void SetVertexFormat(const vidFVF_DESCR* format, uint32_t ignored, uint32_t instanceCount) override;
    void SetStream(int32_t stream, const vidSTREAM_SOURCE* source) override;

    vidDRIVER_DYNGEOM_BUFFER* GetDynGeom() override;
    d3d9DEVICE* GetDevice() const { return m_device; }
    // Binds the index buffer unless it is the one bound.
    void SetIndicesCached(d3d9INDEX_BUFFER* buffer);

    // The occlusion-query pool (d3d_visibility.cpp).
    int32_t BeginQuery() override;
    void EndQuery(uint32_t ignored, uint64_t key, uint32_t subIndex) override;
    void CollectQueries(vidVISIBILITY_TABLE* table) override;
    void ResetQueries() override;

    void ResetState() override;
    // Also make the device current on the calling thread and release it.
    void BindThread() override;
    void UnbindThread() override;
    void DrawIndexed(const vidDRAW_RECORD& record) override;
    void ApplyMaterialState(const vidRENDER_STATE& state) override;
    void SetStreams(const vidSTREAM_LIST& list) override;

    vidINTERFACE_SETTINGS* GetSettings() override { return &m_settings; }
    void ForgetSrgbWrite() override;
    bool GetSrgbTarget() override { return m_settings.srgbTarget != 0; }
    void ApplySrgb() override;

    void SetFieldOfView(float degrees) override { m_fieldOfView = degrees; }
    void BindStereoTexture(uint32_t sampler) override;
    void SetStereoConstants(uint32_t reg) override;

    // Every cached render and sampler state becomes unset, then the reset
    // defaults are written and sRGB reads are switched off on samplers 0-15
    // (run by the driver after every open).
    void ResetCache();
    // Every sampler holding the texture gets none.
    void UnbindTextureEverywhere(const txmTEXTURE* texture);
    // Every sampler holding the texture reads sRGB as SetTexture would bind
    // it now (its flag 0x20, the output and the binding's flags).
    void RefreshSrgbOfTexture(const txmTEXTURE* texture);
    // Sends the dirty constant registers, one call per run.
    void FlushConstants();
    float GetFieldOfView() const { return m_fieldOfView; }

    // Cached values (UNSET when unknown), for the driver and for tests.
    uint32_t CachedRenderState(D3DRENDERSTATETYPE state) const;
    uint32_t CachedSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const;

    // Cached setters: call the device only when the value differs.
    void SetRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value);
    void SetSamplerStateCached(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value);

private:
    // Whether a sampler holding the texture with SetTexture's flags decodes
    // sRGB.
    uint8_t SrgbRead(const txmTEXTURE* texture, uint32_t flags) const;
    // The output the bindings' sRGB reads were last made for.
    uint8_t m_readsOutput = 1;
    struct STREAM {
        d3d9VERTEX_BUFFER* buffer;
        uint32_t offset;
        uint32_t stride;
        bool known;
    };
    struct BLOCK {
        uint32_t start;
        uint32_t count;
        alignas(16) float scratch[BLOCK_REGISTERS][4];
    };
    bool StencilAllowed() const;
    void MarkVS(uint32_t reg);
    bool IsStaleVS(uint32_t reg) const { return (m_vsStale[reg / 64] >> (reg % 64)) & 1; }
    void MarkPS(uint32_t reg);
    void PoisonConstants();

    d3d9DEVICE* m_device;
    vidINTERFACE_HOST* m_host;
    d3d9VERTEX_SHADER* m_vertexShader = nullptr;
    d3d9PIXEL_SHADER* m_pixelShader = nullptr;
    bool m_vertexShaderKnown = false;
    bool m_pixelShaderKnown = false;
    const vidFVF_DESCR* m_vertexFormat = nullptr;
    STREAM m_streams[d3d9STREAM_COUNT] = {};
    bool m_instancing = false;
    uint32_t m_renderStates[d3d9RENDER_STATE_COUNT];
    uint32_t m_requestedDepthWrite = UNSET;
    // SetColorWrite's channel bits and SetColorTargets' slots.
    uint32_t m_colorChannels = 0xF;
    uint32_t m_colorTargets = 0xF;
    // Samplers 0-15 and the vertex samplers 257-260 (binding slots).
    uint32_t m_samplerStates[BINDING_COUNT][d3d9SAMPLER_STATE_COUNT];
    // Constant shadows (16-byte aligned) with their dirty sets and ranges.
    alignas(16) float m_vsConstants[VS_REGISTERS][4];
    alignas(16) float m_psConstants[PS_REGISTERS][4];
    uint64_t m_vsDirty[VS_REGISTERS / 64] = {};
    // Vertex registers a large upload sent straight to the device: their
    // shadow copy is out of date, so the next small write of each is sent
    // whatever it holds.
    uint64_t m_vsStale[VS_REGISTERS / 64] = {};
    uint64_t m_psDirty[PS_REGISTERS / 64] = {};
    uint32_t m_vsDirtyMin = VS_REGISTERS, m_vsDirtyMax = 0;
    uint32_t m_psDirtyMin = PS_REGISTERS, m_psDirtyMax = 0;
    BLOCK m_vsBlock = {};
    BLOCK m_psBlock = {};
    d3d9INDEX_BUFFER* m_indexBuffer = nullptr;
    bool m_indexBufferKnown = false;
    vidINTERFACE_SETTINGS m_settings;
    float m_fieldOfView = 0.0f;
    d3dQUERY_POOL m_queryPool;
    d3dDRIVER_DYNGEOM_BUFFER* m_dynGeom = nullptr;
};
