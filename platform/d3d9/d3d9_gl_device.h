// The OpenGL device: the second backend of the graphics device interface
// (d3d9_device.h), over an OpenGL 4.5 core context (d3d9_gl_system.h). The
// same calls as the null device, drawing real pixels.
//
// The back buffer is a framebuffer texture of the mode's size; Present
// copies it to the window and swaps on a desktop. The clip space is the
// layer's: depth from 0 to 1 and the origin in the upper left
// (glClipControl), so that row 0 of every target and texture is its top
// row, pixel centres where the layer puts them (a vertex at -1 lies on the
// centre of the first pixel: the vertex stage moves every position by half
// a pixel), and clockwise triangles face the viewer.
//
// States are kept as the layer's values and sent to OpenGL at the next
// draw or clear, each group of them only when one of its states changed
// (d3d9_gl_state.cpp). Declarations become vertex formats with the fixed
// attribute locations of d3d9_gl_shader.h, streams vertex buffer bindings
// (their frequencies divisors), the constant registers two uniform blocks
// the shaders read, and shader pairs programs (d3d9_gl_system.h). A draw whose shaders
// did not compile or link is skipped (the reason was reported once).
//
// A draw is held back: the draws after it that change nothing but the
// vertex registers and where in the same buffers they read (index range,
// base vertex, stream offsets a whole number of vertices apart) join it, up
// to d3d9GL_REGISTER_SETS, and go to OpenGL as one multi-draw in their
// order, each reading its own set of vertex registers, so the pixels are
// those of the draws one by one. Any other call that reaches OpenGL, a
// deletion and giving up the context send it first
// (d3d9GL_CONTEXT::HoldWork).
//
// A GL device is never lost: TestCooperativeLevel always answers D3D_OK.
// One thread at a time, the one that made the context current (MakeCurrent).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl_context.h"
#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/d3d9/d3d9_gl_system.h"

class d3d9GL_SURFACE;

class d3d9GL_DEVICE : public d3d9DEVICE {
public:
    d3d9GL_DEVICE(d3d9GL_SYSTEM* system, pltWINDOW* window);
    // Makes the OpenGL objects of the device and the swap chain.
    HRESULT Init(const D3DPRESENT_PARAMETERS& params);

    HRESULT MakeCurrent(bool current) override;
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, pltWINDOW* window, const void* dirtyRegion) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT GetRenderTarget(uint32_t index, d3d9SURFACE** surface) override;
    HRESULT SetRenderTarget(uint32_t index, d3d9SURFACE* surface) override;
    HRESULT GetDepthStencilSurface(d3d9SURFACE** surface) override;
    HRESULT SetDepthStencilSurface(d3d9SURFACE* surface) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               uint32_t quality, int32_t lockable, d3d9SURFACE** surface) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                      d3d9SURFACE** surface) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        d3d9SURFACE** surface) override;
    HRESULT GetRenderTargetData(d3d9SURFACE* renderTarget, d3d9SURFACE* dest) override;
    HRESULT StretchRect(d3d9SURFACE* source, const RECT* sourceRect, d3d9SURFACE* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT SetTexture(uint32_t sampler, d3d9BASE_TEXTURE* texture) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, d3d9TEXTURE** texture) override;
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              d3d9CUBE_TEXTURE** texture) override;
    HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                D3DFORMAT format, D3DPOOL pool, d3d9VOLUME_TEXTURE** texture) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               d3d9VERTEX_BUFFER** buffer) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              d3d9INDEX_BUFFER** buffer) override;
    HRESULT SetStreamSource(uint32_t stream, d3d9VERTEX_BUFFER* buffer, uint32_t offset, uint32_t stride) override;
    HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t setting) override;
    HRESULT SetIndices(d3d9INDEX_BUFFER* buffer) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, d3d9VERTEX_DECLARATION** decl) override;
    HRESULT SetVertexDeclaration(d3d9VERTEX_DECLARATION* decl) override;
    HRESULT CreateVertexShader(const void* blob, size_t size, d3d9VERTEX_SHADER** shader) override;
    HRESULT CreatePixelShader(const void* blob, size_t size, d3d9PIXEL_SHADER** shader) override;
    HRESULT SetVertexShader(d3d9VERTEX_SHADER* shader) override;
    HRESULT SetPixelShader(d3d9PIXEL_SHADER* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, d3d9QUERY** query) override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
    uint64_t SubmittedWork() override { return m_system->Work(); }

    // Draws skipped because their shaders did not compile or link.
    uint32_t SkippedDraws() const { return m_skippedDraws; }
    // Whether a draw may join the draw held back (on; off, each draw goes
    // to OpenGL alone).
    void SetJoinDraws(bool join) { m_joinDraws = join; }

protected:
    void OnFinalRelease() override;

private:
    enum DIRTY : uint32_t {
        DIRTY_BLEND = 1u << 0,
        DIRTY_DEPTH = 1u << 1,
        DIRTY_STENCIL = 1u << 2,
        DIRTY_RASTER = 1u << 3,   // cull, fill, depth bias
        DIRTY_MASKS = 1u << 4,
        DIRTY_SCISSOR = 1u << 5,
        DIRTY_SRGB = 1u << 6,
        DIRTY_UNIFORMS = 1u << 7,   // alpha reference, pixel centres
        DIRTY_TARGETS = 1u << 8,
        DIRTY_VIEWPORT = 1u << 9,
        DIRTY_FORMAT = 1u << 10,   // declaration or streams
        DIRTY_ALL = 0x7FF,
    };
    struct STREAM {
        d3d9VERTEX_BUFFER* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
        uint32_t frequency = 1;
    };

    // Whether the call's scope has the context; what objects left to delete
    // goes first.
    bool Usable(const d3d9GL_CONTEXT::CALL_SCOPE& scope);
    HRESULT MakeSwapChain(const D3DPRESENT_PARAMETERS& params);
    void DefaultStates();
    void DropBindings();
    void MarkState(D3DRENDERSTATETYPE state);
    // Sends every changed group of states (d3d9_gl_state.cpp).
    void ApplyStates();
    void ApplyBlend();
    void ApplyDepthStencil();
    void ApplyRaster();
    void ApplyMasks();
    void ApplyScissor();
    void ApplySamplers();
    // The texture a sampler slot binds for the store (d3d9GL_STORE::SampleName).
    uint32_t SampledName(const d3d9GL_STORE& store, uint32_t slot) const;
    void ApplyUniforms();
    void ApplyTargets();
    void ApplyVertexFormat();
    bool PrepareDraw();
    d3d9GL_SYSTEM::PROGRAM CurrentProgram();
    // The bound targets were written; by a draw, with the sRGB write state
    // it had.
    void MarkTargetsDrawn(bool byDraw);
    // Whether the area holds every pixel of each colour target bound.
    bool CoversTargets(const RECT& area) const;
    // Whether the last draw into the first sRGB colour target bound had sRGB
    // writes on (false without one).
    bool TargetsDrawnSrgb() const;
    // What locks wrote into the bound targets goes to OpenGL first.
    void SendTargetsPending();
    void SendConstants();
    HRESULT Draw(D3DPRIMITIVETYPE type, uint32_t primitiveCount, bool indexed, int32_t baseVertex, uint32_t start);
    // Whether a draw of the mode may join the held draw: nothing but the
    // vertex registers and the streams' offsets changed since it.
    bool JoinsHeld(uint32_t mode, bool indexed, uint32_t indexType);
    // Copies the vertices the held draw `i` reads, from the streams at
    // `offsets`, into m_heldVertices; false (nothing copied) when a stream
    // has no bytes here or the draw reads outside its buffers.
    bool CopyHeldVertices(uint32_t i, const uint32_t* offsets);
    // Sends the held draws (nothing when none is held).
    void SendHeld();
    static void SendHeldOf(void* device);

    d3d9GL_SYSTEM* m_system;
    pltWINDOW* m_window;
    D3DPRESENT_PARAMETERS m_params = {};
    d3d9SURFACE* m_backBuffer = nullptr;
    d3d9SURFACE* m_autoDepth = nullptr;
    d3d9SURFACE* m_renderTargets[4] = {};
    d3d9SURFACE* m_depth = nullptr;
    d3d9BASE_TEXTURE* m_textures[d3d9SAMPLER_SLOT_COUNT] = {};
    STREAM m_streams[d3d9STREAM_COUNT];
    d3d9INDEX_BUFFER* m_indices = nullptr;
    d3d9VERTEX_DECLARATION* m_decl = nullptr;
    d3d9VERTEX_SHADER* m_vs = nullptr;
    d3d9PIXEL_SHADER* m_ps = nullptr;
    uint32_t m_renderStates[d3d9RENDER_STATE_COUNT] = {};
    uint32_t m_samplerStates[d3d9SAMPLER_SLOT_COUNT][d3d9SAMPLER_STATE_COUNT] = {};
    uint32_t m_samplerDirty = 0;   // bit per sampler slot
    alignas(16) float m_vsConstants[256][4] = {};
    alignas(16) float m_psConstants[256][4] = {};
    uint32_t m_vsDirtyFirst = 256, m_vsDirtyEnd = 0;
    uint32_t m_psDirtyFirst = 256, m_psDirtyEnd = 0;
    D3DVIEWPORT9 m_viewport = {};
    RECT m_scissor = {};
    uint32_t m_dirty = DIRTY_ALL;
    bool m_inScene = false;
    uint32_t m_skippedDraws = 0;

    // The held draws (SendHeld): the first one's OpenGL state is OpenGL's.
    // Joined draws read copies of their vertices (from the streams' bytes,
    // one run a stream with each draw's vertices in turn), so each may read
    // anywhere in the same buffers.
    struct HELD_DRAWS {
        uint32_t count = 0;
        uint32_t mode = 0, indexType = 0;          // indexType 0: not indexed
        uint32_t names[d3d9STREAM_COUNT] = {};     // each stream's buffer, 0 for none
        uint32_t offsets[d3d9STREAM_COUNT] = {};   // the first draw's
        int32_t counts[d3d9GL_REGISTER_SETS] = {};
        uintptr_t starts[d3d9GL_REGISTER_SETS] = {};   // first index's byte offset or first vertex
        int32_t baseVertices[d3d9GL_REGISTER_SETS] = {};
        // Where each draw reads the copies: its base vertex (indexed) or
        // first vertex.
        int32_t copyBases[d3d9GL_REGISTER_SETS] = {};
        uint32_t copiedVertices = 0;
    };
    HELD_DRAWS m_held;
    bool m_joinDraws = true;
    std::vector<uint8_t> m_heldVertices[d3d9STREAM_COUNT];
    uint32_t m_heldBuffer = 0;   // the copies' OpenGL buffer
    alignas(16) float m_heldRegisters[d3d9GL_REGISTER_SETS][256][4] = {};

    // OpenGL objects of the device.
    uint32_t m_vertexArray = 0;
    uint32_t m_drawFramebuffer = 0;
    uint32_t m_readFramebuffer = 0;
    uint32_t m_uniformBuffers[3] = {};   // vertex registers, pixel registers, device state
    uint32_t m_userVertices = 0;         // DrawPrimitiveUP's stream
    uint32_t m_userVerticesSize = 0;
    uint32_t m_samplers[d3d9SAMPLER_SLOT_COUNT] = {};
    uint32_t m_enabledAttributes = 0;   // bit per attribute location
    // What the vertex array was last given (ApplyVertexFormat, Draw): the
    // declaration's elements and the streams that fed them, each stream's
    // binding and divisor, the index buffer; what did not change is not
    // sent again. Stale once a buffer was deleted since (its name may be
    // another buffer's).
    struct STREAM_BINDING {
        uint32_t name = 0, offset = 0, stride = 0, divisor = 0;
        bool operator==(const STREAM_BINDING&) const = default;
    };
    std::vector<D3DVERTEXELEMENT9> m_formatElements;
    uint32_t m_formatStreams = 0;   // bit per stream with a buffer (or the drawn vertices)
    uint32_t m_formatUsedStreams = 0;
    STREAM_BINDING m_streamBindings[d3d9STREAM_COUNT];
    uint32_t m_elementBuffer = 0, m_elementGeneration = 0;
    bool m_formatKnown = false;
    uint32_t m_formatGeneration = 0;
    d3d9GL_SYSTEM::PROGRAM m_boundProgram;
    uint32_t m_boundGeneration = 0;
    // What the draw framebuffer's attachments and each unit's texture and
    // sampler object were last given (ApplyTargets, ApplySamplers): only
    // what differs is sent, as OpenGL revalidates a framebuffer or a
    // sampler's state on every change, even back to the same value. Stale
    // once a texture was deleted since (OpenGL took it off the units and
    // the framebuffer, and its name may be another texture's).
    struct ATTACHMENT {
        uint32_t name = 0, level = 0, layer = 0;
        bool layered = false;
        bool operator==(const ATTACHMENT&) const = default;
    };
    struct SAMPLER_SENT {
        int32_t wrap[3] = {}, mag = 0, min = 0, srgbDecode = 0, compare = 0;
        float border[4] = {}, anisotropy = 0.0f, lodBias = 0.0f, minLod = 0.0f;
    };
    ATTACHMENT m_colourAttached[4];
    ATTACHMENT m_depthAttached;
    uint32_t m_depthPoint = 0;    // GL_DEPTH_ATTACHMENT or GL_DEPTH_STENCIL_ATTACHMENT, 0 for none
    uint32_t m_drawBuffers = 0;   // bit per colour attachment drawn
    bool m_targetsKnown = false;
    uint32_t m_targetsGeneration = 0;
    uint32_t m_unitTextures[d3d9SAMPLER_SLOT_COUNT] = {};
    SAMPLER_SENT m_samplerSent[d3d9SAMPLER_SLOT_COUNT];
    uint32_t m_samplerKnown = 0;   // bit per slot whose sampler object holds m_samplerSent
    bool m_unitsKnown = false;
    uint32_t m_unitsGeneration = 0;
};
