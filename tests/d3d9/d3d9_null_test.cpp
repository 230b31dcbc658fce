/*
 * Checks the null Direct3D 9 system and its device through the ordinary device interface, then
 * looks at what the system recorded: call log, draw snapshots, overwrites, live objects and memory
 * use. Tests on the fixture get a new system and device each, drive calls that should succeed or
 * be refused, and must release what they made, because teardown counts the objects left. Tests of
 * creation itself build their own system. Recording settings, injected failures and limits live in
 * the system, so a test that changes them affects its own later calls. The last test covers the
 * shader blob reader alone.
 */
#include "platform/d3d9/d3d9_null.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_shader_blob.h"

namespace {

// Presentation parameters the null adapter accepts for a window. Tests override the size, as the
// reset test does with 32 x 16, or edit the result to provoke a refusal.
D3DPRESENT_PARAMETERS WindowedParams(uint32_t width = 64, uint32_t height = 32)
{
    // Zeroing leaves the automatic depth surface off. The lock test relies on that when a depth
    // clear must fail, and the draw test when it counts the back buffer as the one object left.
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

// A system with one device made on the default adapter.
struct NullDeviceFixture : ::testing::Test {
    // A failed assertion here skips the test body, but gtest still runs TearDown, so the pointers
    // start as null and device is checked before its release.
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        D3DPRESENT_PARAMETERS params = WindowedParams();
        ASSERT_EQ(
            system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
            D3D_OK);
        // The same device under its concrete type, for reading state and injecting losses. It
        // carries no reference of its own, so TearDown releases device alone.
        null = system->Device();
    }
    void TearDown() override
    {
        // The device goes first because it holds the back buffer and whatever is still bound; the
        // count below can reach 0 only after that.
        if (device)
            device->Release();
        // Leak check for each test on the fixture: an object without its matching Release fails
        // here, and the call log is printed to help find it. It has to run before the system is
        // released, as the system does the counting.
        EXPECT_EQ(system->LiveObjects(), 0u) << system->LogText();
        system->Release();
    }
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    d3d9NULL_DEVICE* null = nullptr;
};

using D3d9NullDevice = NullDeviceFixture;

TEST_F(D3d9NullDevice, DefaultAdapterOffersWhatTheDriverAsksFor)
{
    D3DCAPS9 caps = {};
    ASSERT_EQ(system->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, d3d9VsVersion(3, 0));
    EXPECT_EQ(caps.PixelShaderVersion, d3d9PsVersion(3, 0));
    EXPECT_EQ(caps.MaxStreams, 16u);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE);
    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(system->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x10DEu);

    // Each row is one usage, resource type and format with the answer expected. DXT1 is there
    // twice: fine as a plain texture, refused as a render target, so the answer has to depend on
    // usage and not on the format alone.
    struct {
        uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } const cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_ATI2, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_ATI1, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF24, D3DERR_NOTAVAILABLE},
    };
    // The display format stays X8R8G8B8 throughout. The format name in the message tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(system->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << d3d9FormatName(c.format);
    // Modes are listed per display format: the 32-bit format has some, the 16-bit one has none,
    // and asking for the latter gives 0.
    EXPECT_GT(system->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);
    EXPECT_EQ(system->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
}

TEST_F(D3d9NullDevice, LogsEveryCallWithItsResult)
{
    // Creating the device was logged too; clearing first makes the count of 4 below cover just the
    // four calls that follow.
    system->ClearLog();
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    // A refused call is logged like any other, with its error as the result, which entry 1 shows
    // below.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(400), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3D_OK);
    // Pixel samplers run from 0 to 15, so 16 is the first index past them, while the vertex
    // texture samplers start at 257 and are accepted.
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    ASSERT_EQ(system->Log().size(), 4u);
    // An entry formats as name, arguments and result: D3DRS_ALPHABLENDENABLE is 27, the value is 1
    // and D3D_OK is 0.
    EXPECT_EQ(d3d9FormatCall(system->Log()[0]), "SetRenderState(27, 1) = 0");
    EXPECT_EQ(system->Log()[1].result, D3DERR_INVALIDCALL);
    EXPECT_EQ(null->RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(null->SamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MIPFILTER), uint32_t(D3DTEXF_POINT));
    // Setting the vertex sampler must not spill into pixel sampler 0, which keeps its default of
    // no mip filter.
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_MIPFILTER), uint32_t(D3DTEXF_NONE));
    // The first flag switches the log, the second the draw snapshots. Switching off keeps the
    // entries already there, so the size stays 4 after one more call. The state reads above add no
    // entries either.
    system->SetRecording(false, false);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    EXPECT_EQ(system->Log().size(), 4u);
}

TEST_F(D3d9NullDevice, DrawsOnlyInsideASceneAndSnapshotTheirState)
{
    // The defines are given out of order on purpose; the snapshot must list them sorted, as FOG
    // before SKIN and A before B.
    std::vector<uint8_t> vsBlob = d3d9BuildShaderBlob(d3d9SHADER_VERTEX, {"SKIN", "FOG"}, "vs", 2);
    std::vector<uint8_t> psBlob = d3d9BuildShaderBlob(d3d9SHADER_PIXEL, {"B", "A"}, "ps", 2);
    d3d9VERTEX_SHADER* vs = nullptr;
    d3d9PIXEL_SHADER* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsBlob.data(), vsBlob.size(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psBlob.data(), psBlob.size(), &ps), D3D_OK);
    // A blob of the wrong stage is refused, and so is one cut by a single byte. Both calls must
    // leave ps as it was, because it is bound below and its defines are checked in the snapshot.
    EXPECT_EQ(device->CreatePixelShader(vsBlob.data(), vsBlob.size(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreatePixelShader(psBlob.data(), psBlob.size() - 1, &ps), D3DERR_INVALIDCALL);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, d3d9DECL_END};
    d3d9VERTEX_DECLARATION* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    d3d9INDEX_BUFFER* indices = nullptr;
    // 12 bytes of 16-bit indices make 6 indices, exactly two triangles. The draws below are chosen
    // around that limit.
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices), D3D_OK);
    d3d9TEXTURE* texture = nullptr;
    // Zero levels asks for the full mip chain: 8, 4, 2 and 1 texels wide, hence 4 levels.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);

    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(decl);
    device->SetIndices(indices);
    device->SetTexture(D3DVERTEXTEXTURESAMPLER0, texture);
    const float reg[4] = {1, 2, 3, 4};
    // 255 is the last vertex constant register. One register from there fits, while the two asked
    // for below would reach 256 and are refused.
    device->SetVertexShaderConstantF(255, reg, 1);
    device->SetPixelShaderConstantF(200, reg, 1);
    EXPECT_EQ(device->SetVertexShaderConstantF(255, reg, 2), D3DERR_INVALIDCALL);
    // Everything the draw needs is bound by now, so the missing BeginScene is what gets it
    // refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Two triangles from index 0 read indices 0 to 5, the whole buffer. The next draw starts at 3
    // and would need 3 + 6 = 9 of the 6 there are.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 3, 2), D3DERR_INVALIDCALL);   // past the end
    // Presenting is refused while the scene is open.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    // Three draws were tried and one succeeded. Refused draws leave no snapshot.
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[0];
    EXPECT_EQ(shot.vsDefines, (std::vector<std::string>{"FOG", "SKIN"}));
    EXPECT_EQ(shot.psDefines, (std::vector<std::string>{"A", "B"}));
    // Vertex samplers have large numbers, 257 for the first, so d3d9SamplerSlot turns the sampler
    // into its index in the snapshot's array.
    EXPECT_EQ(shot.textures[d3d9SamplerSlot(D3DVERTEXTEXTURESAMPLER0)], texture->GetId());
    EXPECT_EQ(shot.vsConstants[255][3], 4.0f);
    EXPECT_EQ(shot.psConstants[200][0], 1.0f);
    // The test never sets this state: a snapshot holds the device defaults too, not just the
    // states that were changed.
    EXPECT_EQ(shot.renderStates[D3DRS_ZFUNC], uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(shot.indexBuffer, indices->GetId());

    // Bound objects live on until the device lets them go.
    for (d3d9OBJECT* object : std::initializer_list<d3d9OBJECT*>{vs, ps, decl, indices, texture})
        object->Release();
    // The test has given up its references to the five objects, yet they still count as alive
    // because the device holds those that are bound.
    EXPECT_GT(system->LiveObjects(), 2u);
    // Each unbinding drops the last reference to its object, so the count falls to the back buffer
    // alone.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetIndices(nullptr);
    device->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr);
    EXPECT_EQ(system->LiveObjects(), 1u);   // the back buffer
}

TEST_F(D3d9NullDevice, LocksFollowTheDeviceRules)
{
    d3d9VERTEX_BUFFER* dynamicBuffer = nullptr;
    d3d9VERTEX_BUFFER* staticBuffer = nullptr;
    // Discard and no-overwrite locks need a dynamic buffer, so one buffer has that usage and the
    // other serves for the refusals.
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamicBuffer),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &staticBuffer), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(staticBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    // Locks bytes 16 to 31. The buffer stays locked until Unlock, which is what makes the next
    // Lock a nested one.
    ASSERT_EQ(staticBuffer->Lock(16, 16, &data, 0), D3D_OK);
    std::memset(data, 7, 16);
    EXPECT_EQ(staticBuffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);   // nested
    EXPECT_EQ(staticBuffer->Unlock(), D3D_OK);
    // 60 + 8 = 68 exceeds the 64 bytes of the buffer.
    EXPECT_EQ(staticBuffer->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);   // past the end
    // Offset 0 with size 0 locks the whole buffer, so all 64 bytes may be written below.
    ASSERT_EQ(dynamicBuffer->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::memset(data, 7, 64);
    dynamicBuffer->Unlock();
    auto locks = system->Calls(d3d9OP_Lock);
    ASSERT_FALSE(locks.empty());
    // The logged arguments are offset, size and flags. The flags are at index 2 although they are
    // the fourth parameter of Lock.
    EXPECT_EQ(locks.back().args[2], int64_t(D3DLOCK_NOOVERWRITE));
    // A discard hands out fresh bytes: what it locks no longer holds the
    // old contents.
    ASSERT_EQ(dynamicBuffer->Lock(8, 16, &data, D3DLOCK_DISCARD), D3D_OK);
    const uint8_t* fresh = static_cast<const uint8_t*>(data);
    // 0xCD is the fill a discard writes while snapshots are on. The first and last byte of the
    // locked range are checked against the 7s written before.
    EXPECT_EQ(fresh[0], 0xCD);
    EXPECT_EQ(fresh[15], 0xCD);
    std::memset(data, 9, 16);
    dynamicBuffer->Unlock();
    // A system without snapshots spends no fill on bytes nobody reads:
    // what a discard hands out there is what the memory held.
    system->SetRecording(true, false);
    // The same range as the last lock, which left it full of 9s; without the fill those 9s must
    // still be there.
    ASSERT_EQ(dynamicBuffer->Lock(8, 16, &data, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<const uint8_t*>(data)[0], 9);
    dynamicBuffer->Unlock();
    // Both recordings go back on, so the calls that follow are logged again and would show in the
    // teardown message.
    system->SetRecording(true, true);

    // The back buffer is not lockable; its bytes come through a system-memory copy.
    d3d9SURFACE* back = nullptr;
    // GetRenderTarget hands out a reference, which the Release at the end of the test gives back.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);   // no depth bound
    d3d9SURFACE* copy = nullptr;
    // The copy has the size and format of the back buffer, 64 x 32 in A8R8G8B8, so that
    // GetRenderTargetData can fill it.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel = 0;
    // The last texel is read: row 31, column 63, at 31 * Pitch + 252 bytes. Going through Pitch
    // avoids assuming that rows are packed, and the far corner shows that the clear covered the
    // whole target.
    std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 31 * locked.Pitch + 63 * 4, 4);
    EXPECT_EQ(texel, 0xFF102030u);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    dynamicBuffer->Release();
    staticBuffer->Release();
}

// Ring writers lock and unlock with the log off (the benchmarks, a game
// that records nothing); those locks take a shorter path. Every answer,
// overwrite and byte must be what the logged path gives.
TEST_F(D3d9NullDevice, BufferLocksAnswerAlikeWithTheLogOff)
{
    // One lock of the script with the answer it must get. The steps depend on each other: whether
    // a lock overwrites is judged by the writes made earlier in the same frame.
    struct STEP {
        bool dynamic;    // the dynamic buffer, else the static one
        bool newFrame;   // the frame ends first
        uint32_t offset, size, flags;
        HRESULT result;
        bool overwrite;   // flagged as a lock over bytes of its frame
    };
    // Both buffers have 64 bytes. The overwrite is the lock of bytes 8 to 23, since 0 to 31 were
    // already written in that frame. 48 + 32 = 80 is too far, while size 0 at 48 means the
    // remaining 16 bytes. The read-only lock must not count as a write, or the lock of the same 8
    // bytes after it would be flagged. Offset 64 with size 0 is an empty lock at the end and
    // allowed; 65 is beyond it.
    const STEP steps[] = {
        {true, false, 0, 16, D3DLOCK_DISCARD, D3D_OK, false},
        {true, false, 16, 16, D3DLOCK_NOOVERWRITE, D3D_OK, false},   // right behind
        {true, false, 32, 8, D3DLOCK_NOOVERWRITE, D3D_OK, false},
        {true, false, 44, 4, D3DLOCK_NOOVERWRITE, D3D_OK, false},                // past a gap
        {true, false, 8, 16, D3DLOCK_NOOVERWRITE, D3D_OK, true},                 // over written bytes
        {true, false, 48, 32, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, false},   // past the end
        {true, false, 48, 0, D3DLOCK_NOOVERWRITE, D3D_OK, false},                // the rest
        {true, true, 0, 8, D3DLOCK_NOOVERWRITE, D3D_OK, false},                  // a new frame forgets
        {true, false, 8, 8, D3DLOCK_NOOVERWRITE | D3DLOCK_READONLY, D3D_OK, false},
        {true, false, 8, 8, D3DLOCK_NOOVERWRITE, D3D_OK, false},
        {true, false, 64, 0, D3DLOCK_NOOVERWRITE, D3D_OK, false},   // nothing at the end
        {true, false, 65, 0, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, false},
        {false, false, 0, 8, 0, D3D_OK, false},
        {false, false, 8, 8, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, false},   // static
        {false, false, 8, 8, 0, D3D_OK, false},
    };
    // What one run shows to the outside, in a form that can be compared between the logged and the
    // quiet run.
    struct OUTCOME {
        std::vector<HRESULT> results;
        std::vector<uint32_t> overwriteOffsets;
        std::vector<uint8_t> bytes;
    };
    // The snapshots stay on in both runs: without them a discard leaves
    // its bytes unfilled, and the bytes of the gap below would differ.
    auto run = [&](bool logged) {
        system->SetRecording(logged, true);
        // Drops what an earlier run flagged, or the second run would report the offsets of the
        // first as well.
        system->ClearOverwrites();
        d3d9VERTEX_BUFFER* dynamicBuffer = nullptr;
        d3d9VERTEX_BUFFER* staticBuffer = nullptr;
        EXPECT_EQ(
            device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamicBuffer),
            D3D_OK);
        EXPECT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &staticBuffer), D3D_OK);
        // A new buffer's bytes are undefined: a discard gives them all 0xCD,
        // and a new frame forgets that it wrote them.
        void* fresh = nullptr;
        EXPECT_EQ(dynamicBuffer->Lock(0, 0, &fresh, D3DLOCK_DISCARD), D3D_OK);
        dynamicBuffer->Unlock();
        // Without this, the discard just made would count as a write of all 64 bytes in the frame
        // in which the script begins.
        system->EndFrame();
        OUTCOME outcome;
        // Each writing step fills its range with its own value, so the final bytes show which lock
        // wrote where and which write came last.
        uint8_t mark = 1;
        for (const STEP& step : steps) {
            if (step.newFrame)
                system->EndFrame();
            d3d9VERTEX_BUFFER* buffer = step.dynamic ? dynamicBuffer : staticBuffer;
            void* data = nullptr;
            const HRESULT hr = buffer->Lock(step.offset, step.size, &data, step.flags);
            outcome.results.push_back(hr);
            if (d3d9Succeeded(hr)) {
                // A nested lock is refused on either path.
                void* again = nullptr;
                // Four results are kept for a lock that succeeds: the lock, the nested lock, the
                // unlock and the surplus unlock. A refused lock leaves two. The walk over the
                // results at the end counts on exactly this.
                outcome.results.push_back(buffer->Lock(step.offset, step.size, &again, step.flags));
                // Size 0 stands for the rest: 16 bytes at offset 48, none at 64. Offset 65 must
                // not get here, since 64 - 65 would wrap around in unsigned arithmetic; its lock
                // is refused first.
                if (!(step.flags & D3DLOCK_READONLY))
                    std::memset(data, mark++, step.size ? step.size : 64 - step.offset);
                outcome.results.push_back(buffer->Unlock());
            }
            // This runs after refused locks too, so both paths are asked about unlocking a buffer
            // that is not locked.
            outcome.results.push_back(buffer->Unlock());   // not locked
        }
        for (const d3d9NULL_SYSTEM::OVERWRITE& o : system->Overwrites())
            outcome.overwriteOffsets.push_back(o.offset);
        void* data = nullptr;
        // Reads the whole dynamic buffer back. Bytes 40 to 43, the gap that no step writes, still
        // hold the 0xCD of the discard, so the fill is compared as well.
        EXPECT_EQ(dynamicBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        outcome.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 64);
        dynamicBuffer->Unlock();
        dynamicBuffer->Release();
        staticBuffer->Release();
        return outcome;
    };
    const OUTCOME logged = run(true);
    // The log stays off after this run. That ends with the test, as the fixture makes a new system
    // each time.
    const OUTCOME quiet = run(false);
    // The three comparisons check one path against the other. They would also hold if both were
    // wrong in the same way, so the table is checked separately below.
    EXPECT_EQ(quiet.results, logged.results);
    EXPECT_EQ(quiet.overwriteOffsets, logged.overwriteOffsets);
    EXPECT_EQ(quiet.bytes, logged.bytes);
    // And the table's own answers.
    std::vector<uint32_t> flagged;
    // Index of the current step's first result. It advances by 4 after a granted lock and by 2
    // after a refused one: 12 granted and 3 refused steps make 54 results.
    size_t at = 0;
    for (const STEP& step : steps) {
        EXPECT_EQ(logged.results[at], step.result) << "lock at " << step.offset << " of " << step.size;
        at += d3d9Succeeded(logged.results[at]) ? 4 : 2;
        if (step.overwrite)
            flagged.push_back(step.offset);
    }
    // Offset 8 is the one expected, and it must appear once: the nested lock tried on each granted
    // step may not add a second entry.
    EXPECT_EQ(logged.overwriteOffsets, flagged);
}

TEST_F(D3d9NullDevice, LossAndResetFollowTheDeviceRules)
{
    d3d9TEXTURE* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    // Arms the loss for the coming Present, so it happens inside that call instead of at once as
    // with InjectLoss.
    null->InjectLossAt(d3d9OP_Present);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The two polls differ on purpose: the first reports the device as lost, the second that it
    // can be reset. Swapping or dropping one changes what the next call returns.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS params = WindowedParams(32, 16);
    // The live render target is in the default pool, which has to be empty of the application's
    // resources before a reset. After its release the same call succeeds.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);   // a default-pool texture is alive
    target->Release();
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    D3DSURFACE_DESC desc = {};
    // The back buffer is fetched after the reset, and its width of 32 in place of the fixture's 64
    // shows that the new parameters were used.
    null->BackBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Two presents were made. The one that lost the device is not in the count.
    EXPECT_EQ(null->PresentCount(), 1u);
}

TEST_F(D3d9NullDevice, InjectedFailuresAndExhaustion)
{
    d3d9TEXTURE* texture = nullptr;
    // The last argument is the number of calls to let through first: with 1, the next
    // CreateTexture succeeds and the one after it fails.
    system->FailNext(d3d9OP_CreateTexture, E_OUTOFMEMORY, 1);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    texture->Release();
    // Set to null so that the check after the failure can tell whether the refused call wrote to
    // the pointer.
    texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);

    // A 32 x 32 target of 4 bytes per texel takes 4096 bytes. The budget is set relative to what
    // is in use already, so there is room for exactly one.
    system->SetVideoMemoryBudget(system->VideoMemoryUsed() + 4096);
    d3d9SURFACE* first = nullptr;
    d3d9SURFACE* second = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &first), D3D_OK);
    EXPECT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &second),
              D3DERR_OUTOFVIDEOMEMORY);
    first->Release();
    // The same request fits once the first target is gone: a release gives its video memory back
    // to the budget.
    ASSERT_EQ(device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &second), D3D_OK);
    second->Release();

    // One live query is allowed. The second is refused with the error for lack of memory, not as
    // an invalid call.
    system->SetQueryLimit(1);
    d3d9QUERY* query = nullptr;
    d3d9QUERY* another = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &another), E_OUTOFMEMORY);
    query->Release();
}

TEST_F(D3d9NullDevice, QueriesAnswerAsTold)
{
    // The system dictates the answers: each query is busy for two polls and then reports 321
    // pixels, which is why S_FALSE comes twice before S_OK.
    system->QueryAnswers().busyPolls = 2;
    system->QueryAnswers().occlusionPixels = 321;
    d3d9QUERY* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    query->Issue(D3DISSUE_BEGIN);
    query->Issue(D3DISSUE_END);
    uint32_t pixels = 0;
    EXPECT_EQ(query->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(pixels, 321u);
    null->InjectLoss();
    // The result was ready a moment ago, but a lost device answers every poll with the loss, so
    // waiting code gets an error and not an endless S_FALSE.
    EXPECT_EQ(query->GetData(&pixels, 4, 0), D3DERR_DEVICELOST);
    query->Release();

    system->QueryAnswers().busyPolls = 0;
    d3d9QUERY* stamp = nullptr;
    // The device is still lost here, and creating a query succeeds all the same.
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &stamp), D3D_OK);
    // A timestamp marks one moment and has no interval to open, so BEGIN is refused for it, unlike
    // for the occlusion query above.
    EXPECT_EQ(stamp->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
    stamp->Release();
}

TEST_F(D3d9NullDevice, SubmittedWorkCountsEachCommandThatSetsTheDeviceWorking)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, d3d9DECL_END};
    d3d9VERTEX_DECLARATION* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    d3d9SURFACE* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    d3d9SURFACE* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target), D3D_OK);
    d3d9SURFACE* memory = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory), D3D_OK);
    // Three vertices of three floats, 12 bytes each, matching the FLOAT3 position of the
    // declaration and the stride given to the draws.
    const float triangle[9] = {};
    // Plain function pointers hold the cases, so the lambdas cannot capture. Everything they use
    // comes in as an argument, including what a given case ignores.
    const struct {
        const char* what;
        HRESULT (*run)(d3d9DEVICE&, d3d9SURFACE* back, d3d9SURFACE* target, d3d9SURFACE* memory, const float*);
        uint64_t work;
    } cases[] = {
        {"a state change",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE*, d3d9SURFACE*, const float*) {
             return d.SetRenderState(D3DRS_ZENABLE, 0);
         },
         0},
        {"a draw outside a scene",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE*, d3d9SURFACE*, const float* v) {
             // Here the refusal is the expected outcome. It is turned into D3D_OK so that the loop
             // can check all cases alike, and the work must stay at 0.
             return d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12) == D3DERR_INVALIDCALL ? D3D_OK : E_FAIL;
         },
         0},
        {"a clear",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE*, d3d9SURFACE*, const float*) {
             return d.Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
         },
         1},
        {"a draw",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE*, d3d9SURFACE*, const float* v) {
             // Opening and closing the scene adds nothing: the case expects 1 in total, for the
             // draw.
             d.BeginScene();
             const HRESULT hr = d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12);
             d.EndScene();
             return hr;
         },
         1},
        {"a copy",
         [](d3d9DEVICE& d, d3d9SURFACE* b, d3d9SURFACE* t, d3d9SURFACE*, const float*) {
             return d.StretchRect(b, nullptr, t, nullptr, D3DTEXF_NONE);
         },
         1},
        {"a read-back",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE* t, d3d9SURFACE* m, const float*) {
             return d.GetRenderTargetData(t, m);
         },
         1},
        {"a present",
         [](d3d9DEVICE& d, d3d9SURFACE*, d3d9SURFACE*, d3d9SURFACE*, const float*) {
             return d.Present(nullptr, nullptr, nullptr, nullptr);
         },
         1},
    };
    device->SetVertexDeclaration(decl);
    for (const auto& c : cases) {
        // The counter runs on through the device's life, so each case is measured by the
        // difference and does not depend on the cases before it.
        const uint64_t before = device->SubmittedWork();
        EXPECT_EQ(c.run(*device, back, target, memory, triangle), D3D_OK) << c.what;
        EXPECT_EQ(device->SubmittedWork() - before, c.work) << c.what;
    }
    // The device lets go of the declaration first, so the Release that follows drops the last
    // reference.
    device->SetVertexDeclaration(nullptr);
    decl->Release();
    back->Release();
    target->Release();
    memory->Release();
}

// Makes its own system because each CreateDevice here has to fail, whereas the fixture needs one
// that succeeds.
TEST(D3d9NullSystem, CreationFailureAndPureDevice)
{
    auto* system = new d3d9NULL_SYSTEM();
    D3DPRESENT_PARAMETERS params = WindowedParams();
    d3d9DEVICE* device = nullptr;
    // Without a count the very next call fails. The later calls fail for reasons of their own,
    // with D3DERR_INVALIDCALL.
    system->FailNext(d3d9OP_CreateDevice, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // The adapter's capabilities can be edited in place; with this bit gone, asking for a pure
    // device is refused.
    system->Adapters()[0].caps.DevCaps &= ~D3DDEVCAPS_PUREDEVICE;
    EXPECT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_PUREDEVICE, &params, &device),
              D3DERR_INVALIDCALL);
    // In full screen the size must be one of the adapter's modes. In a window the fixture gets by
    // with 64 x 32.
    params.Windowed = 0;
    params.BackBufferWidth = 1000;   // not a mode of the adapter
    EXPECT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(system->Calls(d3d9OP_CreateDevice).back().result, D3DERR_INVALIDCALL);
    // Refused creations must leave nothing behind, neither a device nor a back buffer.
    EXPECT_EQ(system->LiveObjects(), 0u);
    system->Release();
}

// A clear of a whole target is kept as its value until the bytes are used
// (the null device's cheap clears): every way of reading or changing them
// after it sees the bytes a clear written at once would leave.
TEST_F(D3d9NullDevice, KeptClearsReadBackAsTheBytesTheyStandFor)
{
    // The last argument makes the target lockable, which the back buffer is not, so its bytes can
    // be read and written directly.
    auto target = [this](uint32_t w, uint32_t h) {
        d3d9SURFACE* surface = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(w, h, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &surface), D3D_OK);
        return surface;
    };
    // Reads a 4 x 2 surface row by row into eight values. Alpha is masked off, so expectations are
    // written as plain RGB. The lock is not read-only, so it also counts as a way of changing the
    // bytes.
    auto texels = [](d3d9SURFACE* surface) {
        std::vector<uint32_t> out;
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch) + x * 4, 4);
                out.push_back(texel & 0xFFFFFFu);
            }
        surface->UnlockRect();
        return out;
    };
    // Binds the surface as target 0 and clears it, wholly when rect is null. The surface stays
    // bound afterwards, and the device keeps its reference until another replaces it.
    auto clear = [this](d3d9SURFACE* surface, const RECT* rect, uint32_t colour) {
        EXPECT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
        EXPECT_EQ(device->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, D3DCOLOR(0xFF000000u | colour), 1.0f, 0), D3D_OK);
    };
    d3d9SURFACE* a = target(4, 2);
    d3d9SURFACE* b = target(4, 2);
    EXPECT_EQ(texels(a), std::vector<uint32_t>(8, 0u));   // never written
    clear(a, nullptr, 0x111111);
    clear(a, nullptr, 0x222222);   // the later clear replaces the kept one
    EXPECT_EQ(texels(a), std::vector<uint32_t>(8, 0x222222u));

    // A part cleared over a kept clear, and a texel written by a lock.
    clear(a, nullptr, 0x333333);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(a->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint32_t written = 0xFF777777u;
    // Changes the first texel alone. The other seven must already hold 0x333333 as real bytes at
    // this point, or they would be lost.
    std::memcpy(locked.pBits, &written, 4);
    a->UnlockRect();
    // Rectangles exclude their right and bottom edges: this one covers columns 2 and 3 of both
    // rows. Each row then reads its first two texels as before, followed by two of 0x444444.
    const RECT right = {2, 0, 4, 2};
    clear(a, &right, 0x444444);
    EXPECT_EQ(texels(a),
              (std::vector<uint32_t>{0x777777, 0x333333, 0x444444, 0x444444, 0x333333, 0x333333, 0x444444, 0x444444}));

    // A part cleared to the kept value, then to another.
    clear(a, nullptr, 0x888888);
    const RECT left = {0, 0, 2, 2};
    // This clear changes no texel, but the next one does, so the left half must still read
    // 0x888888 after the right half gets its own value.
    clear(a, &left, 0x888888);
    clear(a, &right, 0x999999);
    EXPECT_EQ(texels(a),
              (std::vector<uint32_t>{0x888888, 0x888888, 0x999999, 0x999999, 0x888888, 0x888888, 0x999999, 0x999999}));

    // Copies of a kept clear: whole (kept in the destination) and into a part.
    clear(a, nullptr, 0x555555);
    ASSERT_EQ(device->StretchRect(a, nullptr, b, nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(texels(b), std::vector<uint32_t>(8, 0x555555u));
    clear(a, nullptr, 0x666666);
    const RECT first = {0, 0, 1, 1};
    // Source and destination are the single texel at the origin. Just that one turns 0x666666, and
    // the rest of b keeps the 0x555555 of the whole copy.
    ASSERT_EQ(device->StretchRect(a, &first, b, &first, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(texels(b),
              (std::vector<uint32_t>{0x666666, 0x555555, 0x555555, 0x555555, 0x555555, 0x555555, 0x555555, 0x555555}));
    // The system-memory copy of a kept clear.
    d3d9SURFACE* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(a, copy), D3D_OK);
    EXPECT_EQ(texels(copy), std::vector<uint32_t>(8, 0x666666u));
    // A fill of the whole surface is kept like a clear; a part cleared over it.
    ASSERT_EQ(b->FillColour(0xFFABCDEFu), D3D_OK);
    EXPECT_EQ(texels(b), std::vector<uint32_t>(8, 0xABCDEFu));
    ASSERT_EQ(b->FillColour(0xFF123456u), D3D_OK);
    clear(b, &first, 0x999999);
    EXPECT_EQ(texels(b),
              (std::vector<uint32_t>{0x999999, 0x123456, 0x123456, 0x123456, 0x123456, 0x123456, 0x123456, 0x123456}));
    for (d3d9SURFACE* surface : {a, b, copy})
        surface->Release();
}

// A target clear that keeps the first colour target clears the targets
// after it and leaves the first's texels as they were, a kept clear of it
// too; the keep bit without anything to clear is refused.
TEST_F(D3d9NullDevice, AClearKeepingTheFirstTargetClearsOnlyTheOthers)
{
    d3d9SURFACE* first = nullptr;
    d3d9SURFACE* second = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &first), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &second), D3D_OK);
    // Reads texel x of the second row, one Pitch into the surface, alpha included.
    auto texel = [](d3d9SURFACE* surface, uint32_t x) {
        D3DLOCKED_RECT locked = {};
        uint32_t value = 0;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + locked.Pitch + x * 4, 4);
        surface->UnlockRect();
        return value;
    };
    ASSERT_EQ(device->SetRenderTarget(0, first), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF111111u, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(first->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint32_t written = 0xFF777777u;
    // Writes row 1, column 1, so the first target holds two colours. A keep that merely remembered
    // the last clear value would lose this texel.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 4, &written, 4);
    first->UnlockRect();
    // Bound after the clear above, so the second target has not been touched by it.
    ASSERT_EQ(device->SetRenderTarget(1, second), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | d3d9CLEAR_KEEP_TARGET0, 0xFF222222u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(texel(first, 0), 0xFF111111u);
    EXPECT_EQ(texel(first, 1), 0xFF777777u);
    EXPECT_EQ(texel(second, 3), 0xFF222222u);
    // The keep bit without D3DCLEAR_TARGET asks for no clear at all and is refused. The check
    // after it shows that the refusal changed nothing.
    EXPECT_EQ(device->Clear(0, nullptr, d3d9CLEAR_KEEP_TARGET0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texel(second, 0), 0xFF222222u);
    ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
    first->Release();
    second->Release();
}

// Each keep bit leaves its own colour target of the bound three as it was,
// whichever target it names and with others beside it; the rest are
// cleared.
TEST_F(D3d9NullDevice, EachKeepBitLeavesItsColourTargetAsItWas)
{
    d3d9SURFACE* targets[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(device->CreateRenderTarget(4, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &targets[i]), D3D_OK);
        // All three stay bound at once, so one Clear reaches each of them unless its keep bit is
        // set.
        ASSERT_EQ(device->SetRenderTarget(i, targets[i]), D3D_OK);
    }
    auto texel = [](d3d9SURFACE* surface) {
        D3DLOCKED_RECT locked = {};
        uint32_t value = 0;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(&value, locked.pBits, 4);
        surface->UnlockRect();
        return value;
    };
    for (const uint32_t keep : {d3d9CLEAR_KEEP_TARGET0, d3d9CLEAR_KEEP_TARGET1, d3d9CLEAR_KEEP_TARGET2,
                                d3d9CLEAR_KEEP_TARGET0 | d3d9CLEAR_KEEP_TARGET2}) {
        SCOPED_TRACE(keep);
        // Puts all targets back to the first colour, so no case sees the result of the one before.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF111111u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | keep, 0xFF222222u, 1.0f, 0), D3D_OK);
        // The keep bits follow each other, so shifting the first by i gives the bit of target i.
        // With bits 0 and 2 set, targets 0 and 2 stay 0xFF111111 and target 1 becomes 0xFF222222.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(texel(targets[i]), (keep & (d3d9CLEAR_KEEP_TARGET0 << i)) ? 0xFF111111u : 0xFF222222u) << i;
    }
    // Runs over 2 and 1 and stops there, because Direct3D 9 does not allow target 0 to be unbound.
    // The device drops that one itself at teardown.
    for (uint32_t i = 3; i-- > 1;)
        ASSERT_EQ(device->SetRenderTarget(i, nullptr), D3D_OK);
    for (d3d9SURFACE* target : targets)
        target->Release();
}

// StretchRect takes the nearest source texel: rows of equal width are
// copied whole into their place, narrower ones sampled.
TEST_F(D3d9NullDevice, StretchRectCopiesAndSamplesTheNearestTexels)
{
    // These targets are not lockable, so their texels are written by clears and read through a
    // system-memory copy.
    auto target = [this](uint32_t w, uint32_t h) {
        d3d9SURFACE* surface = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(w, h, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &surface), D3D_OK);
        return surface;
    };
    d3d9SURFACE* source = target(8, 4);
    d3d9SURFACE* same = target(8, 4);
    d3d9SURFACE* half = target(4, 2);
    ASSERT_EQ(device->SetRenderTarget(0, source), D3D_OK);
    // One-texel clears give each texel a value that tells its place, y * 16 + x: column 3 of row 2
    // holds 0x23.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const RECT texel = {x, y, x + 1, y + 1};
            ASSERT_EQ(device->Clear(1, &texel, D3DCLEAR_TARGET, D3DCOLOR(0xFF000000u | uint32_t(y * 16 + x)), 1.0f, 0),
                      D3D_OK);
        }
    ASSERT_EQ(device->SetRenderTarget(0, same), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEFu, 1.0f, 0), D3D_OK);
    // Both rectangles are 4 x 2, so this is a copy moved one texel left and one up. The linear
    // filter is asked for, yet the result must be exact texels.
    const RECT from = {2, 1, 6, 3}, to = {1, 0, 5, 2};
    ASSERT_EQ(device->StretchRect(source, &from, same, &to, D3DTEXF_LINEAR), D3D_OK);
    // Halving 8 x 4 to 4 x 2 takes source texel (2x, 2y) for each destination texel: column 3 of
    // row 1 comes from column 6 of row 2, which is 0x26.
    ASSERT_EQ(device->StretchRect(source, nullptr, half, nullptr, D3DTEXF_LINEAR), D3D_OK);

    // Copies the surface to system memory, as it cannot be locked, and returns its texels in row
    // order without alpha.
    auto texels = [this](d3d9SURFACE* surface, uint32_t w, uint32_t h) {
        std::vector<uint32_t> out;
        d3d9SURFACE* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch) + x * 4, 4);
                out.push_back(texel & 0xFFFFFFu);
            }
        copy->UnlockRect();
        copy->Release();
        return out;
    };
    const std::vector<uint32_t> copied = texels(same, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The destination rectangle covers columns 1 to 4 of rows 0 and 1. Texel (1, 0) there
            // comes from source (2, 1), so 0x12 is expected; outside it the clear colour must
            // remain.
            const bool inside = x >= 1 && x < 5 && y < 2;
            const uint32_t expected = inside ? uint32_t((y + 1) * 16 + (x + 1)) : 0xABCDEFu;
            EXPECT_EQ(copied[size_t(y * 8 + x)], expected) << x << ", " << y;
        }
    EXPECT_EQ(texels(half, 4, 2), (std::vector<uint32_t>{0x00, 0x02, 0x04, 0x06, 0x20, 0x22, 0x24, 0x26}));
    for (d3d9SURFACE* surface : {source, same, half})
        surface->Release();
}

// The null device the system choice makes (TVX_VIDEO=null, as every test
// program runs) records for tests, and nothing once the game turns that off.
TEST(D3d9NullSystem, TheChosenNullDeviceRecordsAsSet)
{
    // The null device chosen as ctest chooses it, also when the program is
    // run by hand where an OpenGL context can be had.
    const char* chosen = std::getenv("TVX_VIDEO");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string before = chosen ? chosen : "";
    setenv("TVX_VIDEO", "null", 1);
    for (const bool recording : {true, false}) {
        // The setting belongs to the process, not to a system, and is made first because the
        // system created next has to start with it.
        d3d9SetNullSystemRecording(recording);
        // The cast gives null if the choice produced another kind of system, and the assertion
        // then stops the test.
        auto* system = dynamic_cast<d3d9NULL_SYSTEM*>(d3d9CreateSystem());
        ASSERT_NE(system, nullptr);
        D3DPRESENT_PARAMETERS params = WindowedParams();
        d3d9DEVICE* device = nullptr;
        ASSERT_EQ(
            system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
            D3D_OK);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(system->IsLogging(), recording);
        EXPECT_EQ(system->IsSnapshotting(), recording);
        // With recording on, creating the device and presenting leave entries. With it off, the
        // log stays empty from the start.
        EXPECT_EQ(system->Log().empty(), !recording);
        device->Release();
        system->Release();
    }
    // Later tests in the same program expect recording to be on, and the variable as they found
    // it. If it was unset before, it is removed again and not left as an empty string.
    d3d9SetNullSystemRecording(true);
    if (chosen)
        setenv("TVX_VIDEO", before.c_str(), 1);
    else
        unsetenv("TVX_VIDEO");
}

TEST(D3d9ShaderBlob, RefusesTruncatedAndForeignBlobs)
{
    // The defines are again out of order and must come back sorted. The code is the four bytes of
    // the text, without its terminator, hence the explicit length when it is compared.
    std::vector<uint8_t> blob = d3d9BuildShaderBlob(d3d9SHADER_PIXEL, {"Z", "M"}, "code", 4);
    d3d9SHADER_BLOB_INFO info;
    ASSERT_TRUE(d3d9ReadShaderBlob(blob.data(), blob.size(), info));
    EXPECT_EQ(info.defines, (std::vector<std::string>{"M", "Z"}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.code), info.codeSize), "code");
    // Cuts the blob at every shorter length, zero included. Each must be refused, wherever the cut
    // falls.
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_FALSE(d3d9ReadShaderBlob(blob.data(), size, info)) << size;
    // The length is right this time, so the changed byte alone must cause the refusal.
    blob[4] = 7;
    EXPECT_FALSE(d3d9ReadShaderBlob(blob.data(), blob.size(), info));
}

}   // namespace
