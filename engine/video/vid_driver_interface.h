// The render-state interface of the video driver.
//
// Every pass, material and drawing routine sets blending, depth, stencil,
// culling, colour writes, textures, shaders, vertex streams and shader
// constants through it instead of calling the device. The Direct3D 9
// implementation (video/d3d9/d3d_driver_interface.h) keeps a shadow of each
// device state and calls the device only on change. One interface exists
// per device; the driver makes it with the device and deletes it when it
// stops.
//
// The base class holds the sampler bindings, the sRGB state and the thread
// binding, and builds the constant services (vertex decompression, object
// constants, transforms, screen rectangles, bone palettes, alpha reference)
// on the constant uploads of the implementation.
//
// Used only by the thread that holds the video lock; nothing here locks.
#pragma once

#include <cstdint>

class txmTEXTURE;
class d3d9VERTEX_SHADER;
class d3d9PIXEL_SHADER;
class d3d9VERTEX_BUFFER;
class d3d9INDEX_BUFFER;
class d3d9BASE_TEXTURE;
class vidFVF_DESCR;
struct vidVISIBILITY_TABLE;
class vidDRIVER_DYNGEOM_BUFFER;
struct m3dMATR;

// What the interface reads of its driver: the driver implements it (the
// Direct3D driver hands itself over when it makes the interface). Without
// a host the interface answers as an adapter without separate alpha
// blending, two-sided stencil or stencil request, at anisotropy level 0.
class vidINTERFACE_HOST {
public:
    // The driver's state flags (0x40 two-sided stencil, 0x400 separate
    // alpha blending).
    virtual uint32_t GetStateFlags() const = 0;
    // Whether the current mode asked for a depth buffer with a stencil.
    virtual bool IsStencilRequested() const = 0;
    // The video settings' anisotropy level, 0-4 (1, 2, 4, 8, 16 samples).
    virtual int32_t GetAnisotropyLevel() const = 0;
    // One indexed draw of `primitives` primitives into the frame statistics.
    virtual void CountDraw(uint32_t primitives) = 0;
    // The frames the driver ended with a fence so far: a query ended before
    // the count last grew belongs to a frame the device is held to finish,
    // so reading it waits for its answer (vidDRIVER::GetFencedFrames).
    virtual uint32_t GetFencedFrames() const { return 0; }
    // The stereo parameter texture and the two stereo constants (stereo
    // output is never active here: null and zeros).
    virtual d3d9BASE_TEXTURE* GetStereoTexture() const { return nullptr; }
    virtual void GetStereoConstants(float constants[2]) const { constants[0] = constants[1] = 0.0f; }

protected:
    ~vidINTERFACE_HOST() = default;
};

// The settings block shared with the driver (copied by its CopySettingsTo):
// 22 words and the sRGB-target byte. Besides the switches it is the shared
// render-target block the passes read: the scene's depth texture and the
// light buffer of the current view (its direction and colour textures and
// four rows of its constants), which the scene pipeline sets once the light
// buffer is drawn (null and zero until then).
struct vidINTERFACE_SETTINGS {
    uint32_t depthWriteAllowed = 0;      // word 0: bit 6 of the mode's requestFlags2
    uint32_t depthTestAllowed = 0;       // word 1: bit 7
    txmTEXTURE* floatTarget = nullptr;   // word 2 (pointer-sized): the scene depth texture
    // Words 3-20 (pointers pointer-sized): "LBUF_DIR", "LBUF_COL" and the
    // four float4 rows after them.
    txmTEXTURE* lightBufferDir = nullptr;
    txmTEXTURE* lightBufferCol = nullptr;
    float lightBufferRows[4][4] = {};
    float mipBias = 0.0f;   // word 21: the global mip-level bias
    uint8_t srgbTarget = 0;
    // The current pass's depth bias, added to every draw's own (the shadow
    // maps set it while a map is drawn).
    float passDepthBias = 0.0f;
    float passSlopeBias = 0.0f;
};

// A stream's data: the device buffer and the offset of the data in it (the
// video buffers' chunk record).
struct vidSTREAM_SOURCE {
    d3d9VERTEX_BUFFER* buffer = nullptr;
    uint32_t offset = 0;
};

// Up to five streams: their indices (255 ends the list) and their sources.
struct vidSTREAM_LIST {
    uint8_t streams[5] = {255, 255, 255, 255, 255};
    vidSTREAM_SOURCE sources[5];
};

// What an indexed draw reads of a draw record.
struct vidDRAW_RECORD {
    uint32_t indexByteOffset = 0;
    d3d9INDEX_BUFFER* indexBuffer = nullptr;
    int32_t baseVertex = 0;
    uint16_t primitiveCount = 0;
    uint16_t vertexCount = 0;
    uint16_t minIndex = 0;
};

// SetTexture's flag: the sampler reads the stored values as they are, with
// no sRGB decode, whatever the texture and the draw's output (a shader that
// filters the stored values and decodes once after the filter).
inline constexpr uint32_t vidSAMPLER_RAW = 0x8;
// SetTexture's flag: the sampler decodes an sRGB texture whatever the
// draw's output (a draw that writes encoded values itself, with sRGB writes
// off, and reads its sRGB sources decoded); vidSAMPLER_RAW wins over it.
inline constexpr uint32_t vidSAMPLER_DECODE = 0x10;

// A draw's fixed-function render state: a pass writes it (BuildShaderKey,
// after the driver set these defaults), the driver interns it
// (vid_draw_data.h) and ApplyMaterialState applies it.
struct vidRENDER_STATE {
    uint8_t alphaKill = 0;   // clip in the pixel shader; the reference goes to pixel register 38
    uint32_t alphaRef = 0;   // 0-255 (the low byte)
    uint8_t zWrite = 1;      // also needs the driver's own depth-write switch
    uint8_t zTest = 1;       // likewise; test off with write on is a test that always passes
    uint8_t zFunc = 0;       // 0 less or equal, 1 equal, 2 less, 3 greater or equal, 4 greater
    float depthBias = 0.0f;
    float slopeBias = 0.0f;
    uint8_t cull = 2;         // 0 none, 1 counter-clockwise faces, 2 clockwise faces
    uint8_t colorWrite = 1;   // master switch of red, green and blue
    uint8_t writeRed = 1, writeGreen = 1, writeBlue = 1;
    uint8_t writeAlpha = 1;
    uint8_t blend = 2;        // colour blend code (2 opaque: blending off)
    uint8_t alphaBlend = 2;   // alpha blend code where the driver blends alpha separately
    // Carried and compared; Direct3D 9 does nothing with them.
    int8_t platformValue0 = 27;
    int8_t platformValue1 = 0;
    uint8_t platformShaderFlag = 0;   // handed over with the pixel shader
    uint8_t gammaWrite = 1;           // sRGB writes and reads (but vidSAMPLER_RAW), when some channel is written

    // Every field equal.
    bool operator==(const vidRENDER_STATE& other) const;
};

// The rectangle of SetScreenRect.
struct vidSCREEN_RECT {
    int16_t x = 0, y = 0;
    uint8_t size = 0, extra = 0;
};

// The bones of one part (SetBonePalette).
struct vidBONE_PART {
    uint16_t firstBone = 0;
    uint16_t secondFirstBone = 0;
    uint8_t boneCount = 0;
    uint8_t secondBoneCount = 0;
};

class vidDRIVER_INTERFACE {
public:
    // Pixel samplers 0-15 and the vertex samplers 257-260, each with a
    // binding of its own (slots 16-19).
    static constexpr int32_t SAMPLER_COUNT = 16;
    static constexpr int32_t BINDING_COUNT = 20;
    static constexpr uint32_t VERTEX_SAMPLER0 = 257;
    // The binding slot of a sampler number; -1 for one that names none.
    static int32_t BindingSlot(uint32_t sampler);

    vidDRIVER_INTERFACE();
    vidDRIVER_INTERFACE(const vidDRIVER_INTERFACE&) = delete;
    vidDRIVER_INTERFACE& operator=(const vidDRIVER_INTERFACE&) = delete;
    virtual ~vidDRIVER_INTERFACE() = default;

    // Device life: after every open of the device / before it closes.
    virtual void Reset() {}
    virtual void ReleaseDeviceObjects() {}

    // Shader constants: four floats a register. Vertex registers 0-255,
    // pixel registers 0-127; a range past them is refused whole.
    virtual void SetVSConstants(uint32_t start, const float* data, uint32_t count) = 0;
    // A pending block of at most 8 registers the caller fills, uploaded by
    // the commit; null for more than 8.
    virtual float* BeginVSBlock(uint32_t start, uint32_t count) = 0;
    virtual void CommitVSBlock() {}
    // SetVSConstants for each range in turn from `start`, each range
    // following the last; refused whole when the ranges run past 255.
    virtual void SetVSConstantRanges(uint32_t start, uint32_t rangeCount, const float* const* sources,
                                     const uint32_t* counts) = 0;
    virtual void SetPSConstants(uint32_t start, const float* data, uint32_t count) = 0;
    virtual float* BeginPSBlock(uint32_t start, uint32_t count) = 0;
    virtual void CommitPSBlock() {}

    virtual void SetBlend(uint32_t mode, uint32_t alphaMode) = 0;
    // 0 none, 1 counter-clockwise, 2 clockwise; other indices change nothing.
    virtual void SetCull(uint32_t index) = 0;
    virtual void SetColorWrite(bool red, bool green, bool blue, bool alpha) = 0;
    // The colour targets the draws write from here on (bit i: slot i; all
    // four by default and again at each binding of targets): SetColorWrite's
    // channels apply to them, and the others keep what they hold. A draw
    // into one of several bound targets leaves the others alone so.
    virtual void SetColorTargets(uint32_t targets) = 0;
    // Function 0 less-equal, 1 equal, 2 less, 3 greater-equal, 4 greater;
    // other functions change nothing.
    virtual void SetDepth(bool write, bool test, uint32_t funcIndex) = 0;
    virtual void SetDepthBias(float bias, float slopeScale) = 0;
    virtual void SetWireframe(bool on) = 0;
    virtual void SetStencil(bool on, uint32_t flags, uint32_t ref, uint32_t mask, uint32_t writeMask) = 0;
    virtual void SetBackStencil(bool on, uint32_t flags) = 0;
    virtual void SetSrgbOutput(bool on) = 0;
    // Each answers whether the bound shader changed.
    virtual bool SetVertexShader(d3d9VERTEX_SHADER* shader) = 0;
    virtual bool SetPixelShader(d3d9PIXEL_SHADER* shader) = 0;
    // Binds a texture (null: none) to a sampler with the caller's flags (bit
    // 0 anisotropy 1, bit 1 point mip filter, bit 2 point filters, bit 3
    // vidSAMPLER_RAW) and a level-of-detail override (-1: the texture's
    // own). A sampler decodes sRGB where the texture is sRGB (its 0x20), the
    // draw's output is (SetSrgbOutput) and the flags do not say raw; the
    // target's sRGB write is set apart from it (ApplySrgb).
    virtual void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t flags, int32_t lodOverride) = 0;
    // Binds the texture manager's default texture (none without a
    // manager) with point filtering, no mip filtering and no sRGB reads,
    // and forgets the sampler's binding.
    virtual void ResetSampler(uint32_t sampler) = 0;
    // What SetTexture last bound to a sampler: the texture (null: none),
    // its flags and its level-of-detail value, as SetTexture takes them
    // back. False (outputs untouched) for a sampler that names no binding
    // or one not bound since the last reset.
    bool GetSamplerBinding(uint32_t sampler, txmTEXTURE** texture, uint32_t* flags, int32_t* lod) const;
    virtual void SetVertexFormat(const vidFVF_DESCR* format, uint32_t ignored, uint32_t instanceCount) = 0;
    virtual void SetStream(int32_t stream, const vidSTREAM_SOURCE* source) = 0;

    // The occlusion-query pool of the visibility system (vid_visibility.h):
    // BeginQuery starts the frame's next pool query (0; -1 when it cannot be
    // made or begun; past the pool's 4,096 queries 0 without a query);
    // EndQuery ends it, tagged with the object's key and the sub-index 0-3
    // (vidVisibilityKey); CollectQueries records the answered ones into the
    // table; ResetQueries starts the pool over. The base pools nothing.
    virtual int32_t BeginQuery() { return -1; }
    virtual void EndQuery(uint32_t ignored, uint64_t key, uint32_t subIndex)
    {
        (void)ignored, (void)key, (void)subIndex;
    }
    virtual void CollectQueries(vidVISIBILITY_TABLE* table) { (void)table; }
    virtual void ResetQueries() {}
    // The dynamic geometry buffer (vid_dyn_geom.h); null without one.
    virtual vidDRIVER_DYNGEOM_BUFFER* GetDynGeom() { return nullptr; }

    // Forgets what the device holds: sampler bindings, sRGB write, and in
    // the implementation shaders, streams, index buffer and constants.
    virtual void ResetState();
    // The thread that holds the video lock: recorded here, and the device
    // made current on it in the implementation.
    virtual void UnbindThread();
    virtual void BindThread();
    virtual bool IsReady() { return true; }

    virtual void DrawIndexed(const vidDRAW_RECORD& record) = 0;
    // The state's blend, cull, colour writes, depth (with the settings'
    // switches), biases, alpha reference (when alphaKill is on) and sRGB
    // output (when a channel is written).
    virtual void ApplyMaterialState(const vidRENDER_STATE& state) = 0;
    virtual void SetStreams(const vidSTREAM_LIST& list) = 0;

    // Vertex registers 10 and 11 from the scale and range (four signed
    // 16-bit numbers each; both or neither), 13 from `extra`.
    virtual void SetVertexDecompression(const int16_t* scale, const int16_t* range, const float* extra);
    // Vertex registers 12-14: the object's vector and the record's five
    // 16-bit values.
    virtual void SetObjectConstants(const float* objectVector, const uint16_t* record);
    // Vertex registers 15-17: three rows, or the identity for null.
    virtual void SetTransform(const float* rows);
    virtual void SetScreenRect(const vidSCREEN_RECT& rect, int32_t origin);
    // Vertex registers from 40: the part's bones of the three-register
    // palette, then of the two-register palette.
    virtual void SetBonePalette(const float* palette3, const float* palette2, const vidBONE_PART& part,
                                bool noSecondPalette);
    virtual void SetAlphaReference(uint32_t ref);
    virtual void UnbindTextures();

    virtual vidINTERFACE_SETTINGS* GetSettings() = 0;
    virtual vidINTERFACE_SETTINGS* GetSettings2() { return GetSettings(); }
    virtual void ForgetSrgbWrite() { m_srgbWriteState = -1; }
    virtual void SetSrgbTarget(bool on);
    virtual bool GetSrgbTarget() = 0;
    virtual void ApplySrgb() = 0;

    virtual void SetFieldOfView(float degrees) { (void)degrees; }
    virtual void BindStereoTexture(uint32_t sampler) { (void)sampler; }
    virtual void SetStereoConstants(uint32_t reg) { (void)reg; }

    bool GetSrgbOutput() const { return m_srgbOutput != 0; }
    int32_t GetOwnerThread() const { return m_ownerThread; }
    // Vertex registers 15-17 from the first three rows of the matrix's
    // transpose, or the identity rows for null unless already loaded.
    static void SetTransformMatrix(const m3dMATR* matrix, vidDRIVER_INTERFACE* target);

protected:
    // A sampler binding; texture -1 (unset) differs from every real one.
    struct BINDING {
        intptr_t texture = -1;   // the txmTEXTURE, 0 none, -1 unset
        uint32_t flags = 0;
        int32_t lodOverride = 0;
        uint8_t srgbRead = 0;
    };
    BINDING m_bindings[BINDING_COUNT];
    int32_t m_srgbWriteState = -1;
    int32_t m_ownerThread = -1;
    uint8_t m_srgbOutput = 1;
    bool m_identityLoaded = false;
};
