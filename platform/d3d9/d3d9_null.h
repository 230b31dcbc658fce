// The recording null device: the first backend of the graphics device
// interface (d3d9_device.h). It draws nothing, but keeps everything a
// device holds: surfaces, textures and buffers with their real bytes
// (clears, copies, locks and stretches act on them), every render and
// sampler state, bound object, stream, constant register and query.
//
// For tests it logs every call with its arguments and result, takes a
// snapshot of the whole draw state at every draw (the sorted define lists
// of both shaders, render and sampler states, bound textures, streams, the
// 256 + 256 constant registers), answers queries as told, and injects
// device loss, creation failures, out of memory and exhaustion of the
// default pool's memory. Logging and snapshots can be switched off (the
// state cache benchmark does).
//
// The default adapter (d3d9DefaultNullAdapter): an NV-class adapter with
// shader model 3.0, 16 streams, D24S8 depth-stencil surfaces, DXT1 to DXT5
// and the one- and two-channel block formats ATI1 and ATI2, 512 MB of video
// memory, a 1920 x 1080 desktop and the usual 32-bit modes. Tests change any
// part of it (description, vendor, caps, formats, memory, modes) to stand
// for other adapters.
//
// The driver's rules are checked as a device checks them: draws only inside
// a scene and with indices and a declaration bound; locks only of lockable
// objects, never nested, inside the object; D3DLOCK_DISCARD and
// D3DLOCK_NOOVERWRITE only on dynamic buffers; Reset only when no object of
// the default pool is left; Present not inside a scene. A D3DLOCK_NOOVERWRITE
// lock over bytes already written in the same frame is flagged (Overwrites).
// As on a device, a new vertex or index buffer's bytes and those a discard
// lock hands out (0xCD while the system keeps snapshots; left as they were
// without) are undefined until written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_device.h"

// clang-format off
// Every call the layer logs, system, device and object calls alike.
#define D3D9_NULL_OPS(X) \
    X(GetAdapterIdentifier) X(EnumAdapterModes) X(GetAdapterDisplayMode) X(GetDeviceCaps) \
    X(CheckDeviceType) X(CheckDeviceFormat) X(CheckDepthStencilMatch) X(CreateDevice) \
    X(MakeCurrent) X(TestCooperativeLevel) X(Reset) X(Present) X(BeginScene) X(EndScene) X(Clear) \
    X(GetRenderTarget) X(SetRenderTarget) X(GetDepthStencilSurface) X(SetDepthStencilSurface) \
    X(CreateRenderTarget) X(CreateDepthStencilSurface) X(CreateOffscreenPlainSurface) \
    X(GetRenderTargetData) X(StretchRect) X(SetViewport) X(SetScissorRect) \
    X(SetRenderState) X(SetSamplerState) X(SetTexture) \
    X(CreateTexture) X(CreateCubeTexture) X(CreateVolumeTexture) \
    X(CreateVertexBuffer) X(CreateIndexBuffer) X(SetStreamSource) X(SetStreamSourceFreq) X(SetIndices) \
    X(CreateVertexDeclaration) X(SetVertexDeclaration) \
    X(CreateVertexShader) X(CreatePixelShader) X(SetVertexShader) X(SetPixelShader) \
    X(SetVertexShaderConstantF) X(SetPixelShaderConstantF) \
    X(DrawPrimitive) X(DrawIndexedPrimitive) X(DrawPrimitiveUP) \
    X(CreateQuery) X(EvictManagedResources) \
    X(GetSurfaceLevel) X(GetCubeMapSurface) X(LockRect) X(UnlockRect) X(LockBox) X(UnlockBox) \
    X(Lock) X(Unlock) X(Issue) X(GetData) X(Destroy) X(FillColour)
// clang-format on

enum d3d9OP : uint16_t {
#define D3D9_NULL_OP_ENUM(name) d3d9OP_##name,
    D3D9_NULL_OPS(D3D9_NULL_OP_ENUM)
#undef D3D9_NULL_OP_ENUM
        d3d9OP_COUNT
};
const char* d3d9OpName(d3d9OP op);

// One logged call. `object` is the id of the object called (the device's
// own id for device calls, 0 for the system's); `args` its arguments as
// numbers (objects by id, floats by their bits, pointers as 0 or 1), in
// the order of the call, unused ones 0.
struct d3d9CALL {
    d3d9OP op;
    HRESULT result;
    uint32_t object;
    int64_t args[6];
};
// "SetRenderState(27, 0) = 0" (the object's id after the name for object
// calls: "Lock#12(0, 64, 8192) = 0").
std::string d3d9FormatCall(const d3d9CALL& call);

struct d3d9STREAM_BINDING {
    uint32_t buffer = 0;   // id, 0 none
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t frequency = 1;
};

// The whole draw state at one draw.
struct d3d9DRAW_SNAPSHOT {
    d3d9OP op = d3d9OP_DrawIndexedPrimitive;
    int64_t args[6] = {};
    size_t logIndex = 0;   // index of the draw's entry in the log (when logging)
    uint32_t vertexShader = 0, pixelShader = 0;
    std::vector<std::string> vsDefines, psDefines;   // sorted
    uint32_t renderStates[d3d9RENDER_STATE_COUNT] = {};
    uint32_t samplerStates[d3d9SAMPLER_SLOT_COUNT][d3d9SAMPLER_STATE_COUNT] = {};
    uint32_t textures[d3d9SAMPLER_SLOT_COUNT] = {};   // ids by sampler slot (d3d9SamplerSlot)
    d3d9STREAM_BINDING streams[d3d9STREAM_COUNT];
    uint32_t indexBuffer = 0, declaration = 0;
    uint32_t renderTargets[4] = {}, depthSurface = 0;
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    float vsConstants[256][4] = {};
    float psConstants[256][4] = {};
};

// One format the adapter can make: the usages it allows (D3DUSAGE_ and
// D3DUSAGE_QUERY_ bits) and the resource types (bit 1 << D3DRTYPE_x).
struct d3d9NULL_FORMAT {
    D3DFORMAT format;
    uint32_t usages;
    uint32_t resourceTypes;
};

struct d3d9NULL_ADAPTER {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<d3d9NULL_FORMAT> formats;
    // Depth formats usable with every colour format (CheckDepthStencilMatch).
    std::vector<D3DFORMAT> depthFormats;
    // What GetAdapterVideoMemory answers (0: no figure).
    uint32_t videoMemoryMb = 512;
    // What GetAdapterGraphicsScore answers (0: no rating).
    float graphicsScore = 0.0f;
    // What GetAdapterMaxMultiSamples answers: neither device draws with
    // multisampling (a render target's multisample type is ignored).
    uint32_t maxMultiSamples = 1;
};
d3d9NULL_ADAPTER d3d9DefaultNullAdapter();

// How queries answer.
struct d3d9NULL_QUERY_ANSWERS {
    // GetData answers S_FALSE this many times after each Issue(END).
    uint32_t busyPolls = 0;
    // Pixels an occlusion query counted, unless `occlusion` answers.
    uint32_t occlusionPixels = 0;
    std::function<uint32_t(uint32_t queryId)> occlusion;
    uint64_t timestampFrequency = 1000000000;
    // Ticks between two successive timestamps.
    uint64_t timestampStep = 1000;
};

class d3d9NULL_DEVICE;

class d3d9NULL_SYSTEM : public d3d9SYSTEM {
public:
    explicit d3d9NULL_SYSTEM(std::vector<d3d9NULL_ADAPTER> adapters = {d3d9DefaultNullAdapter()});

    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            int32_t windowed) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) override;
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device) override;
    uint32_t GetAdapterVideoMemory(uint32_t adapter) override;
    float GetAdapterGraphicsScore(uint32_t adapter) override;
    uint32_t GetAdapterMaxMultiSamples(uint32_t adapter) override;
    const char* GetBackendName() override { return "null device"; }

    // A windowed device of the first adapter with a width x height ARGB
    // back buffer and hardware vertex processing: what tests and
    // benchmarks draw on.
    HRESULT CreateWindowedDevice(d3d9DEVICE** device, uint32_t width = 64, uint32_t height = 64);

    // Test controls.
    std::vector<d3d9NULL_ADAPTER>& Adapters() { return m_adapters; }
    // Logging of calls and snapshots at draws (both on at construction).
    void SetRecording(bool calls, bool snapshots);
    bool IsLogging() const { return m_logCalls; }
    bool IsSnapshotting() const { return m_snapshots; }
    const std::vector<d3d9CALL>& Log() const { return m_log; }
    const std::vector<d3d9DRAW_SNAPSHOT>& Snapshots() const { return m_snapshotList; }
    void ClearLog();
    size_t CountCalls(d3d9OP op) const;
    // The calls of one kind, in order.
    std::vector<d3d9CALL> Calls(d3d9OP op) const;
    // The whole log as text, one call a line.
    std::string LogText() const;

    // The `skip`+1-th next call of `op` (any object) fails with `result`
    // and does nothing. Several may be armed.
    void FailNext(d3d9OP op, HRESULT result, uint32_t skip = 0);
    // Bytes of default-pool memory the adapter has (512 MB at
    // construction); creations beyond it fail with D3DERR_OUTOFVIDEOMEMORY.
    void SetVideoMemoryBudget(uint64_t bytes) { m_memoryBudget = bytes; }
    uint64_t VideoMemoryUsed() const { return m_memoryUsed; }
    // Live queries allowed (unlimited at construction); CreateQuery beyond
    // fails with E_OUTOFMEMORY.
    void SetQueryLimit(uint32_t count) { m_queryLimit = count; }
    uint32_t QueryLimit() const { return m_queryLimit; }
    uint32_t LiveQueries() const { return m_liveQueries; }
    d3d9NULL_QUERY_ANSWERS& QueryAnswers() { return m_answers; }
    // Buffer locks with D3DLOCK_NOOVERWRITE over bytes already written in
    // the same frame (since the last Present or discard of the buffer):
    // {buffer id, offset, size}, oldest first. A draw of the frame may
    // still read those bytes.
    struct OVERWRITE {
        uint32_t buffer;
        uint32_t offset;
        uint32_t size;
    };
    const std::vector<OVERWRITE>& Overwrites() const { return m_overwrites; }
    void ClearOverwrites() { m_overwrites.clear(); }
    // The last device made while it lives; null otherwise.
    d3d9NULL_DEVICE* Device() const { return m_device; }
    // Objects alive, the system not counted; of them in the default pool
    // (the swap chains' own surfaces not counted).
    uint32_t LiveObjects() const { return m_liveObjects; }
    uint32_t LiveDefaultPoolObjects() const { return m_liveDefault; }

    // For the backend's own objects.
    uint32_t NextId() { return m_nextId++; }
    // Every call enters and leaves: an armed failure answers, the log
    // records. With neither (the benchmarks), both are a test or two.
    HRESULT Enter(d3d9OP op, uint32_t object, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0,
                  int64_t a4 = 0, int64_t a5 = 0)
    {
        if (Quiet())
            return D3D_OK;
        return EnterRecorded(op, object, a0, a1, a2, a3, a4, a5);
    }
    // No failure armed and no log: Enter answers D3D_OK and Leave does
    // nothing (no call is open), so a call may skip both.
    bool Quiet() const { return m_failures.empty() && !m_logCalls; }
    HRESULT Leave(HRESULT result)
    {
        if (m_open != SIZE_MAX)
            LeaveRecorded(result);
        return result;
    }
    bool ChargeMemory(uint64_t bytes, bool defaultPool);
    void ObjectMade(bool defaultPool) { ++m_liveObjects, m_liveDefault += defaultPool; }
    void ObjectGone(uint32_t id, uint64_t bytes, bool defaultPool);
    void DeviceGone(d3d9NULL_DEVICE* device);
    void QueryMade(int delta) { m_liveQueries += uint32_t(delta); }
    // Frames are counted by successful Presents.
    uint32_t FrameNumber() const { return m_frame; }
    void EndFrame() { ++m_frame; }
    void FlagOverwrite(uint32_t buffer, uint32_t offset, uint32_t size);
    void AddSnapshot(d3d9DRAW_SNAPSHOT&& snapshot) { m_snapshotList.push_back(std::move(snapshot)); }
    const d3d9NULL_ADAPTER* Adapter(uint32_t adapter) const;
    bool FormatAllowed(uint32_t adapter, uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const;

private:
    HRESULT EnterRecorded(d3d9OP op, uint32_t object, int64_t a0, int64_t a1, int64_t a2, int64_t a3, int64_t a4,
                          int64_t a5);
    void LeaveRecorded(HRESULT result);

    struct FAILURE {
        d3d9OP op;
        HRESULT result;
        uint32_t skip;
    };
    std::vector<d3d9NULL_ADAPTER> m_adapters;
    std::vector<d3d9CALL> m_log;
    std::vector<d3d9DRAW_SNAPSHOT> m_snapshotList;
    std::vector<FAILURE> m_failures;
    d3d9NULL_QUERY_ANSWERS m_answers;
    d3d9NULL_DEVICE* m_device = nullptr;
    uint64_t m_memoryBudget = 512ull << 20;
    uint64_t m_memoryUsed = 0;
    uint32_t m_queryLimit = UINT32_MAX;
    uint32_t m_nextId = 1;
    uint32_t m_liveObjects = 0;
    uint32_t m_liveDefault = 0;
    uint32_t m_liveQueries = 0;
    uint32_t m_frame = 0;
    std::vector<OVERWRITE> m_overwrites;
    size_t m_open = SIZE_MAX;
    bool m_logCalls = true;
    bool m_snapshots = true;
};

class d3d9NULL_DEVICE : public d3d9DEVICE {
public:
    d3d9NULL_DEVICE(d3d9NULL_SYSTEM* system, uint32_t adapter, uint32_t behaviour);
    // Makes the swap chain; false when the parameters are unusable.
    HRESULT Init(const D3DPRESENT_PARAMETERS& params);

    // Logged with its argument (1 current, 0 released); nothing else.
    HRESULT MakeCurrent(bool current) override;
    HRESULT TestCooperativeLevel() override;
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
    HRESULT EvictManagedResources() override;
    uint64_t SubmittedWork() override { return m_work; }

    // Test controls and inspection.
    // The device is lost: the next `lostPolls` TestCooperativeLevel answer
    // D3DERR_DEVICELOST, later ones D3DERR_DEVICENOTRESET until a Reset;
    // Present and query answers fail with D3DERR_DEVICELOST meanwhile.
    void InjectLoss(uint32_t lostPolls = 1);
    // The device is lost when `op` is next called on it (a Present so
    // called already fails).
    void InjectLossAt(d3d9OP op) { m_lossAt = op; }
    bool IsLost() const { return m_lost; }
    const D3DPRESENT_PARAMETERS& PresentParams() const { return m_params; }
    uint32_t Behaviour() const { return m_behaviour; }
    uint32_t AdapterOrdinal() const { return m_adapter; }
    uint32_t RenderState(D3DRENDERSTATETYPE state) const;
    // 0 for a sampler number that names none.
    uint32_t SamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const;
    d3d9BASE_TEXTURE* Texture(uint32_t sampler) const;
    const float* VertexConstant(uint32_t reg) const { return m_vsConstants[reg & 255]; }
    const float* PixelConstant(uint32_t reg) const { return m_psConstants[reg & 255]; }
    const d3d9STREAM_BINDING& Stream(uint32_t stream) const { return m_streamInfo[stream & 15]; }
    d3d9SURFACE* RenderTargetBound(uint32_t index) const { return index < 4 ? m_renderTargets[index] : nullptr; }
    d3d9SURFACE* DepthSurfaceBound() const { return m_depth; }
    d3d9SURFACE* BackBuffer() const { return m_backBuffer; }
    const RECT& ScissorRect() const { return m_scissor; }
    bool InScene() const { return m_inScene; }
    uint32_t PresentCount() const { return m_presents; }
    uint32_t DrawCount() const { return m_draws; }
    uint32_t ResetCount() const { return m_resets; }
    // Answers for queries made on this device.
    d3d9NULL_SYSTEM* System() const { return m_system; }
    uint64_t NextTimestamp() { return m_timestamp += m_system->QueryAnswers().timestampStep; }

protected:
    void OnFinalRelease() override;

private:
    HRESULT Begin(d3d9OP op, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, int64_t a3 = 0, int64_t a4 = 0,
                  int64_t a5 = 0);
    HRESULT End(HRESULT result) { return m_system->Leave(result); }
    HRESULT MakeSwapChain(const D3DPRESENT_PARAMETERS& params);
    void DropBindings();
    void DefaultStates();
    void Snapshot(d3d9OP op, int64_t a0, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5);
    bool CanDraw() const;

    d3d9NULL_SYSTEM* m_system;
    uint32_t m_adapter;
    uint32_t m_behaviour;
    D3DPRESENT_PARAMETERS m_params = {};
    d3d9SURFACE* m_backBuffer = nullptr;
    d3d9SURFACE* m_autoDepth = nullptr;
    d3d9SURFACE* m_renderTargets[4] = {};
    d3d9SURFACE* m_depth = nullptr;
    d3d9BASE_TEXTURE* m_textures[d3d9SAMPLER_SLOT_COUNT] = {};
    d3d9VERTEX_BUFFER* m_streams[d3d9STREAM_COUNT] = {};
    d3d9STREAM_BINDING m_streamInfo[d3d9STREAM_COUNT];
    d3d9INDEX_BUFFER* m_indices = nullptr;
    d3d9VERTEX_DECLARATION* m_decl = nullptr;
    d3d9VERTEX_SHADER* m_vs = nullptr;
    d3d9PIXEL_SHADER* m_ps = nullptr;
    uint32_t m_renderStates[d3d9RENDER_STATE_COUNT] = {};
    uint32_t m_samplerStates[d3d9SAMPLER_SLOT_COUNT][d3d9SAMPLER_STATE_COUNT] = {};
    alignas(16) float m_vsConstants[256][4] = {};
    alignas(16) float m_psConstants[256][4] = {};
    D3DVIEWPORT9 m_viewport = {};
    RECT m_scissor = {};
    uint64_t m_timestamp = 0;
    uint64_t m_work = 0;
    uint32_t m_presents = 0;
    uint32_t m_draws = 0;
    uint32_t m_resets = 0;
    uint32_t m_lostPolls = 0;
    d3d9OP m_lossAt = d3d9OP_COUNT;
    bool m_lost = false;
    bool m_inScene = false;
};
