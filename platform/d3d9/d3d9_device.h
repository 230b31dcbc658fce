// The graphics device interface of the video driver: the system object
// (adapters, their modes, capabilities and format checks, device creation),
// the device (presentation, render targets, states, textures, shaders,
// constants, streams, declarations, draws, queries) and the objects it
// makes (surfaces, textures, buffers with their locks, declarations,
// shaders, queries).
//
// Shaped like the Direct3D 9 subset the video driver calls, with the same
// operation names and values (platform/d3d9/d3d9_types.h), so that the
// driver reads as its design describes it. Every object is one of ours:
// no handle of a backend leaves this layer, and shaders come from our own
// compiled blob (d3d9_shader_blob.h). Two backends: the recording null
// device (d3d9_null.h) and the OpenGL 4.5 device (d3d9_gl_system.h), which
// d3d9CreateSystem chooses between.
//
// Objects are reference counted: a creation hands out one reference,
// AddRef adds one, Release drops one and destroys the object at zero. A
// device keeps a reference to each object bound to it and to its system.
// Every call returns a result (D3D_OK or a failure code); out parameters
// are left untouched on failure. One thread at a time (the video lock):
// the device is made current on the thread that takes the lock
// (MakeCurrent).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

class d3d9OBJECT {
public:
    d3d9OBJECT(const d3d9OBJECT&) = delete;
    d3d9OBJECT& operator=(const d3d9OBJECT&) = delete;

    uint32_t AddRef() { return ++m_refCount; }
    // Drops one reference; destroys the object when it was the last.
    uint32_t Release();
    // A number unique among the objects of one system (never 0), for logs
    // and tests.
    uint32_t GetId() const { return m_id; }

protected:
    explicit d3d9OBJECT(uint32_t id) : m_id(id) {}
    virtual ~d3d9OBJECT() = default;
    // Run when the last reference goes, before the object is deleted.
    virtual void OnFinalRelease() {}

private:
    uint32_t m_refCount = 1;
    uint32_t m_id;
};

// Points a binding slot at the object: a reference taken to it, the old
// object's dropped (a backend's bindings hold their objects this way).
template <class T>
void d3d9Rebind(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// A device's states after creation and Reset, as Direct3D 9 sets them: the
// render states and the states of every sampler (wrap addressing, point
// filtering, no mip filter, anisotropy 1). Shared by the backends.
void d3d9DefaultStates(uint32_t (&renderStates)[d3d9RENDER_STATE_COUNT],
                       uint32_t (&samplerStates)[d3d9SAMPLER_SLOT_COUNT][d3d9SAMPLER_STATE_COUNT]);

class d3d9SURFACE : public d3d9OBJECT {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Locks the rectangle (the whole surface for null); D3DLOCK_READONLY,
    // D3DLOCK_DISCARD and D3DLOCK_NOSYSLOCK are honoured.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    // Sets every texel to one colour (0xAARRGGBB) in the surface's format,
    // of any pool; D3DERR_INVALIDCALL for a format without a solid texel
    // (d3d9SolidUnit) or while the surface is locked.
    virtual HRESULT FillColour(uint32_t argb) = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9BASE_TEXTURE : public d3d9OBJECT {
public:
    virtual D3DRESOURCETYPE GetType() = 0;
    virtual uint32_t GetLevelCount() = 0;
    // The most detailed level the device samples (managed textures): set
    // (held below the level count) answering the old one, and read.
    uint32_t SetLOD(uint32_t lod);
    uint32_t GetLOD() const { return m_lod; }

protected:
    using d3d9OBJECT::d3d9OBJECT;

private:
    uint32_t m_lod = 0;
};

class d3d9TEXTURE : public d3d9BASE_TEXTURE {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    // The surface of one level; the caller releases it.
    virtual HRESULT GetSurfaceLevel(uint32_t level, d3d9SURFACE** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;

protected:
    using d3d9BASE_TEXTURE::d3d9BASE_TEXTURE;
};

class d3d9CUBE_TEXTURE : public d3d9BASE_TEXTURE {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, d3d9SURFACE** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) = 0;

protected:
    using d3d9BASE_TEXTURE::d3d9BASE_TEXTURE;
};

class d3d9VOLUME_TEXTURE : public d3d9BASE_TEXTURE {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, uint32_t flags) = 0;
    virtual HRESULT UnlockBox(uint32_t level) = 0;

protected:
    using d3d9BASE_TEXTURE::d3d9BASE_TEXTURE;
};

class d3d9VERTEX_BUFFER : public d3d9OBJECT {
public:
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
    // Locks `size` bytes from `offset` (size 0: to the end). D3DLOCK_DISCARD
    // (dynamic buffers: fresh contents) and D3DLOCK_NOOVERWRITE (the caller
    // writes only where no pending draw reads) are recorded and honoured.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9INDEX_BUFFER : public d3d9OBJECT {
public:
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9VERTEX_DECLARATION : public d3d9OBJECT {
public:
    // Copies the elements, end element included, into `elements` (when not
    // null) and their count into `count`.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9VERTEX_SHADER : public d3d9OBJECT {
protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9PIXEL_SHADER : public d3d9OBJECT {
protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9QUERY : public d3d9OBJECT {
public:
    virtual D3DQUERYTYPE GetType() = 0;
    // Bytes of the answer: occlusion 4 (pixels), timestamp and frequency 8,
    // event and disjoint 4.
    virtual uint32_t GetDataSize() = 0;
    // D3DISSUE_BEGIN (occlusion only) or D3DISSUE_END.
    virtual HRESULT Issue(uint32_t flags) = 0;
    // S_OK with the answer, S_FALSE while the device has not answered yet,
    // D3DERR_DEVICELOST on a lost device. Data may be null with size 0.
    virtual HRESULT GetData(void* data, uint32_t size, uint32_t flags) = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

class d3d9DEVICE : public d3d9OBJECT {
public:
    // Makes the device current on the calling thread (true), so that the
    // thread's calls reach it, or releases it from that thread (false).
    // Fails when another thread has it.
    virtual HRESULT MakeCurrent(bool current) = 0;
    // D3D_OK, D3DERR_DEVICELOST (lost, cannot reset yet) or
    // D3DERR_DEVICENOTRESET (lost, Reset may now succeed).
    virtual HRESULT TestCooperativeLevel() = 0;
    // Recreates the swap chain with new parameters; every state returns to
    // its default and every binding is dropped. Fails while objects of
    // D3DPOOL_DEFAULT are still alive (other than the swap chain's own).
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, pltWINDOW* window, const void* dirtyRegion) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the listed rectangles (count 0: the viewport) of the colour
    // targets, depth and stencil (with d3d9CLEAR_KEEP_TARGET0 << i, of the
    // colour targets but target i).
    virtual HRESULT Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;

    // Render targets and the depth surface (the caller releases what a Get
    // hands out).
    virtual HRESULT GetRenderTarget(uint32_t index, d3d9SURFACE** surface) = 0;
    virtual HRESULT SetRenderTarget(uint32_t index, d3d9SURFACE* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(d3d9SURFACE** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(d3d9SURFACE* surface) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                       d3d9SURFACE** surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                              d3d9SURFACE** surface) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                d3d9SURFACE** surface) = 0;
    // Copies a render target into a system-memory surface of the same size
    // and format.
    virtual HRESULT GetRenderTargetData(d3d9SURFACE* renderTarget, d3d9SURFACE* dest) = 0;
    // Copies a rectangle (null: whole) between default-pool surfaces,
    // scaling as needed.
    virtual HRESULT StretchRect(d3d9SURFACE* source, const RECT* sourceRect, d3d9SURFACE* dest, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    // Sampler 0-15, D3DDMAPSAMPLER or D3DVERTEXTEXTURESAMPLER0-3.
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT SetTexture(uint32_t sampler, d3d9BASE_TEXTURE* texture) = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, d3d9TEXTURE** texture) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      d3d9CUBE_TEXTURE** texture) = 0;
    virtual HRESULT CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        d3d9VOLUME_TEXTURE** texture) = 0;

    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       d3d9VERTEX_BUFFER** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      d3d9INDEX_BUFFER** buffer) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, d3d9VERTEX_BUFFER* buffer, uint32_t offset, uint32_t stride) = 0;
    // D3DSTREAMSOURCE_INDEXEDDATA | count or D3DSTREAMSOURCE_INSTANCEDATA | 1;
    // plain 1 ends instancing.
    virtual HRESULT SetStreamSourceFreq(uint32_t stream, uint32_t setting) = 0;
    virtual HRESULT SetIndices(d3d9INDEX_BUFFER* buffer) = 0;
    // Elements up to the end element (d3d9DECL_END).
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, d3d9VERTEX_DECLARATION** decl) = 0;
    virtual HRESULT SetVertexDeclaration(d3d9VERTEX_DECLARATION* decl) = 0;

    // From our compiled blob (d3d9_shader_blob.h) of the right kind.
    virtual HRESULT CreateVertexShader(const void* blob, size_t size, d3d9VERTEX_SHADER** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* blob, size_t size, d3d9PIXEL_SHADER** shader) = 0;
    virtual HRESULT SetVertexShader(d3d9VERTEX_SHADER* shader) = 0;
    virtual HRESULT SetPixelShader(d3d9PIXEL_SHADER* shader) = 0;
    // Four floats a register; vertex registers 0-255, pixel registers 0-255.
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Vertices from caller memory (stream 0 is unbound afterwards).
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;

    virtual HRESULT CreateQuery(D3DQUERYTYPE type, d3d9QUERY** query) = 0;
    virtual HRESULT EvictManagedResources() = 0;

    // Commands that set the device working since it was made, one for each
    // draw that ran, clear, copy between surfaces, read-back of a render
    // target and present that succeeded (state changes, uploads and queries
    // not). A caller that marks its progress tells by it whether the device
    // did anything between two marks.
    virtual uint64_t SubmittedWork() = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

// The adapters and the device factory (one per program).
class d3d9SYSTEM : public d3d9OBJECT {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed) = 0;
    // D3D_OK when a resource of the type, format and usage can be made on
    // the adapter in the display format.
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                                 D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device) = 0;
    // The adapter's video memory in megabytes as the backend knows it; 0
    // when it has no figure (or no such adapter).
    virtual uint32_t GetAdapterVideoMemory(uint32_t adapter) = 0;
    // The adapter's graphics rating as the backend knows it, on the scale of
    // a graphics experience score (1.0 the lowest: a software rasteriser);
    // 0 when it has no rating (or no such adapter).
    virtual float GetAdapterGraphicsScore(uint32_t adapter) = 0;
    // The most samples a render target or back buffer of the adapter can
    // really have: 1 when the backend draws without multisampling (or no
    // such adapter).
    virtual uint32_t GetAdapterMaxMultiSamples(uint32_t adapter) = 0;
    // What the backend is: "null device", "OpenGL 4.5 (RENDERER)".
    virtual const char* GetBackendName() = 0;

protected:
    using d3d9OBJECT::d3d9OBJECT;
};

// The system object of the backend in use; the caller owns the reference.
// TVX_VIDEO=null in the environment chooses the null device; otherwise the
// OpenGL device, and the null device when no OpenGL 4.5 core context can
// be had (which a message on stderr explains). A hook set by tests makes
// it instead.
d3d9SYSTEM* d3d9CreateSystem();
// Whether the null device d3d9CreateSystem makes logs its calls and takes
// snapshots at draws (on by default: tests read them). The game program
// turns it off: its log would grow with every frame of a long run.
void d3d9SetNullSystemRecording(bool on);
typedef d3d9SYSTEM* (*d3d9CREATE_SYSTEM_HOOK)();
void d3d9SetCreateSystemHook(d3d9CREATE_SYSTEM_HOOK hook);
