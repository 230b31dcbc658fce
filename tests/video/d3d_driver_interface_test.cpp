/*
 * Runs a d3dDRIVER_INTERFACE over a null Direct3D 9 device and checks both the state the device
 * ends up with and the calls that were held back because nothing had changed. A test sets fields
 * of the host, the interface's settings or a texture, calls the cache, then reads the result from
 * the null device or from the system's call log. Shader constants wait in the cache until a flush
 * or a draw, so tests flush before they read them back. Call counts run from the last ClearLog,
 * which is why tests clear the log before the step they measure.
 */
#include "engine/video/d3d9/d3d_driver_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/video/d3d9/d3d_fvf_descr.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

// The driver as the interface sees it.
struct DifHost : vidINTERFACE_HOST {
    // The fields are returned as they stand at the moment of the call, so a test can change a
    // capability halfway through on the same cache: once stencil is raised, the next SetStencil
    // goes through.
    uint32_t GetStateFlags() const override { return stateFlags; }
    bool IsStencilRequested() const override { return stencil; }
    int32_t GetAnisotropyLevel() const override { return anisotropyLevel; }
    void CountDraw(uint32_t primitives) override
    {
        ++draws;
        // The parameter hides the field of the same name, so this-> is needed for the sum to reach
        // the field.
        this->primitives += primitives;
    }
    uint32_t stateFlags = 0;
    bool stencil = false;
    int32_t anisotropyLevel = 0;
    uint32_t draws = 0, primitives = 0;
};

// An interface over a null device, its cache reset as after an open, the
// log empty.
struct DifFixture : ::testing::Test {
    void SetUp() override
    {
        // Made with new but given up through Release in TearDown, never with delete.
        system = new d3d9NULL_SYSTEM();
        ASSERT_EQ(system->CreateWindowedDevice(&device), D3D_OK);
        null = system->Device();
        cache = new d3dDRIVER_INTERFACE(device, &host);
        cache->ResetCache();
        cache->Reset();
        // Cleared last, so the writes of the two resets count in no test. A test that wants to see
        // them has to reset again itself.
        system->ClearLog();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation: the cache works on the device, and the
        // device came from the system.
        delete cache;
        device->Release();
        system->Release();
    }
    // The device calls of one kind made since the log was last cleared.
    size_t Count(d3d9OP op) const { return system->CountCalls(op); }
    // Whether the log holds SetRenderState(state, value).
    bool Sent(D3DRENDERSTATETYPE state, uint32_t value) const
    {
        // A match anywhere in the log is enough, even if a later call overwrote the value;
        // null->RenderState tells what the device holds in the end. The cast makes the comparison
        // unsigned.
        for (const d3d9CALL& call : system->Calls(d3d9OP_SetRenderState))
            if (call.args[0] == state && uint32_t(call.args[1]) == value)
                return true;
        return false;
    }
    // Tells a state that was never sent from one that was sent with the value the device already
    // had, which reading the device back can't do.
    bool StateSent(D3DRENDERSTATETYPE state) const
    {
        for (const d3d9CALL& call : system->Calls(d3d9OP_SetRenderState))
            if (call.args[0] == state)
                return true;
        return false;
    }

    DifHost host;
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
    // The view through which tests read back what the cache wrote to the device. It isn't released
    // on its own in TearDown.
    d3d9NULL_DEVICE* null = nullptr;
    // Owned by the fixture and made anew for each test, so no binding or shadow value carries over
    // from one test to the next.
    d3dDRIVER_INTERFACE* cache = nullptr;
};

using D3dDriverInterface = DifFixture;

TEST_F(D3dDriverInterface, FullCacheResetWritesTheDefaults)
{
    // SetUp has already reset the cache but dropped the log, so the reset is repeated here to have
    // its calls recorded.
    cache->ResetCache();
    struct {
        D3DRENDERSTATETYPE state;
        uint32_t value;
    } const defaults[] = {
        {D3DRS_ZENABLE, 1},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_CLIPPING, 1},
    };
    // Each default is checked twice: in the log, to show that the reset sends it even when the
    // cache already held that value, and on the device, to show that nothing later in the reset
    // overwrote it.
    for (const auto& d : defaults) {
        EXPECT_TRUE(Sent(d.state, d.value)) << d.state;
        EXPECT_EQ(null->RenderState(d.state), d.value) << d.state;
    }
    EXPECT_EQ(Count(d3d9OP_SetSamplerState), 16u);
    // The blend factor gets no default. It is marked UNSET, so the cache doesn't claim to know
    // what the device holds for it.
    EXPECT_EQ(cache->CachedRenderState(D3DRS_SRCBLEND), d3dDRIVER_INTERFACE::UNSET);
}

TEST_F(D3dDriverInterface, BlendModesFollowTheTables)
{
    // Mode 2 is ONE and ZERO, which blends nothing, so the last row expects blending off. In the
    // second row alpha mode 5 has ONE as its destination factor, so blending must be on although
    // the colour factors are the same. The alpha mode counts only with separate alpha: the fourth
    // row gives alpha mode 3 without it and expects no alpha factor to be sent.
    struct {
        uint32_t mode, alphaMode;
        bool separateAlpha;
        uint32_t enable, op, src, dst, srcAlpha, dstAlpha;   // 0: not sent
    } const cases[] = {
        {2, 2, true, 0, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_ZERO},
        {2, 5, true, 1, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_ONE},
        {3, 8, true, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO},
        {3, 3, false, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0},
        {10, 0, false, 1, D3DBLENDOP_MAX, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 0},
        {12, 0, false, 1, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, 0},
        {13, 0, false, 1, D3DBLENDOP_ADD, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0, 0},
        {2, 0, false, 0, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0},
    };
    for (const auto& c : cases) {
        // Without the reset, a state equal to the one in the row before would be held back and the
        // log checks below would miss it. Clearing the log after the reset keeps the reset's own
        // writes out of those checks.
        cache->ResetCache();
        system->ClearLog();
        // The cache asks the host for this bit when the blend is set, so it has to be in place
        // before SetBlend.
        host.stateFlags = c.separateAlpha ? 0x400 : 0;
        cache->SetBlend(c.mode, c.alphaMode);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alpha " << c.alphaMode);
        EXPECT_EQ(null->RenderState(D3DRS_ALPHABLENDENABLE), c.enable);
        EXPECT_EQ(null->RenderState(D3DRS_BLENDOP), c.op);
        EXPECT_EQ(null->RenderState(D3DRS_SRCBLEND), c.src);
        EXPECT_EQ(null->RenderState(D3DRS_DESTBLEND), c.dst);
        EXPECT_EQ(StateSent(D3DRS_SEPARATEALPHABLENDENABLE), c.separateAlpha);
        // D3DBLEND values start at 1, which leaves 0 free to mark a factor that must not be sent.
        if (c.srcAlpha) {
            EXPECT_TRUE(Sent(D3DRS_SRCBLENDALPHA, c.srcAlpha));
            EXPECT_TRUE(Sent(D3DRS_DESTBLENDALPHA, c.dstAlpha));
        } else
            EXPECT_FALSE(StateSent(D3DRS_SRCBLENDALPHA));
    }
}

TEST_F(D3dDriverInterface, BlendOutsideTheTableTurnsBlendingOffAndKeepsTheFactors)
{
    // Leaves ONE and ONE on the device, so the checks below can tell factors that were kept from
    // factors that were reset to ONE and ZERO.
    cache->SetBlend(5, 0);
    cache->SetBlend(20, 3);
    EXPECT_EQ(null->RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(null->RenderState(D3DRS_BLENDOP), uint32_t(D3DBLENDOP_ADD));
    EXPECT_EQ(null->RenderState(D3DRS_SRCBLEND), uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(null->RenderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_ONE));
    // The same request again reaches the device no more.
    size_t calls = system->Log().size();
    cache->SetBlend(20, 3);
    // 276 is 256 + 20. The alpha mode changes from 3 to 0 as well, but that sends nothing while
    // the host's 0x400 bit is clear.
    cache->SetBlend(276, 0);   // the low byte counts: 20 again
    EXPECT_EQ(system->Log().size(), calls);
}

TEST_F(D3dDriverInterface, DepthCullAndColourWrites)
{
    // Direct3D writes depth only while ZENABLE is on, so writing without testing is done with the
    // test on and ALWAYS as its function. The function index is then ignored, which is why 9, past
    // the table, does no harm in the second row. With both off, ZENABLE goes to 0 and ZFUNC keeps
    // the LESSEQUAL of the reset.
    struct {
        bool write, test;
        uint32_t func;
        uint32_t zenable, zfunc;
    } const cases[] = {
        {true, false, 3, 1, D3DCMP_ALWAYS}, {true, false, 9, 1, D3DCMP_ALWAYS},     {false, true, 2, 1, D3DCMP_LESS},
        {true, true, 4, 1, D3DCMP_GREATER}, {false, false, 0, 0, D3DCMP_LESSEQUAL},
    };
    for (const auto& c : cases) {
        // Puts ZFUNC back to LESSEQUAL before each row; the last row relies on finding it there.
        cache->ResetCache();
        cache->SetDepth(c.write, c.test, c.func);
        SCOPED_TRACE(testing::Message() << c.write << c.test << c.func);
        EXPECT_EQ(null->RenderState(D3DRS_ZWRITEENABLE), uint32_t(c.write));
        EXPECT_EQ(null->RenderState(D3DRS_ZENABLE), c.zenable);
        EXPECT_EQ(null->RenderState(D3DRS_ZFUNC), c.zfunc);
    }
    // Indices outside the tables change nothing.
    cache->ResetCache();
    system->ClearLog();
    // The whole request is dropped, not just the function: the write flag differs from the reset's
    // default, yet it isn't sent either.
    cache->SetDepth(false, true, 5);
    cache->SetCull(3);
    EXPECT_EQ(system->Log().size(), 0u);
    cache->SetCull(2);
    EXPECT_EQ(null->RenderState(D3DRS_CULLMODE), uint32_t(D3DCULL_CW));
    // Red is 1, green 2, blue 4 and alpha 8, so all but green gives 1 + 4 + 8 = 0xD. With no
    // targets named beforehand, all four take the mask.
    cache->SetColorWrite(true, false, true, true);
    for (D3DRENDERSTATETYPE state :
         {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})
        EXPECT_EQ(null->RenderState(state), 0xDu);
    cache->SetDepthBias(-0.5f, 2.0f);
    // Render states are 32-bit integers, and a float state travels as its bit pattern, so it is
    // copied back bit by bit rather than converted.
    float bias;
    uint32_t bits = null->RenderState(D3DRS_DEPTHBIAS);
    std::memcpy(&bias, &bits, 4);
    EXPECT_EQ(bias, -0.5f);
}

// The colour targets the draws write: the channels SetColorWrite gives go
// to those alone and the others take none, whichever of the two comes
// first; all four again take them once every target is named.
TEST_F(D3dDriverInterface, TheChannelsGoToTheWrittenColourTargetsAlone)
{
    const D3DRENDERSTATETYPE states[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                          D3DRS_COLORWRITEENABLE3};
    // Reads the four masks in target order, so one comparison also shows that the targets left out
    // hold 0.
    auto masks = [&] {
        std::vector<uint32_t> out;
        for (const D3DRENDERSTATETYPE state : states)
            out.push_back(null->RenderState(state));
        return out;
    };
    cache->ResetCache();
    cache->SetColorWrite(true, true, true, false);
    // Bit n of the argument stands for target n, so 0x4 names the third alone. It takes the
    // channels given earlier, 1 + 2 + 4 = 0x7, while the other three are set to 0 and don't keep
    // an old mask.
    cache->SetColorTargets(0x4);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0u, 0u, 0x7u, 0u}));
    cache->SetColorWrite(true, false, false, true);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0u, 0u, 0x9u, 0u}));
    // The channels are remembered apart from the targets: 0x9 (red and alpha) moves from the third
    // target to the first two without another SetColorWrite.
    cache->SetColorTargets(0x3);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0x9u, 0x9u, 0u, 0u}));
    cache->SetColorTargets(0xF);
    EXPECT_EQ(masks(), (std::vector<uint32_t>{0x9u, 0x9u, 0x9u, 0x9u}));
}

TEST_F(D3dDriverInterface, StencilOnlyWhenTheModeAskedForIt)
{
    // The host doesn't ask for stencil yet, so both calls must return without touching the device,
    // whatever their flags say.
    cache->SetStencil(true, 0x4 | 0x40, 1, 0xFFFF, 0xFF);
    cache->SetBackStencil(true, 0x10);
    EXPECT_EQ(system->Log().size(), 0u);

    host.stencil = true;
    // One flag word holds the comparison and the operations. When two bits of the same group are
    // set, one wins by a fixed order, as noted at the checks below. 0x1000 gives INCR for a depth
    // failure, and the stencil-fail operation isn't sent at all.
    cache->SetStencil(true, 0x8 | 0x10 | 0x4000 | 0x100 | 0x1000, 3, 0xFFFF, 0xF0);
    EXPECT_EQ(null->RenderState(D3DRS_STENCILENABLE), 1u);
    EXPECT_EQ(null->RenderState(D3DRS_STENCILREF), 3u);
    // A read mask of 0xFFFF is expected on the device as all 32 bits, while the write mask 0xF0
    // arrives unchanged.
    EXPECT_EQ(null->RenderState(D3DRS_STENCILMASK), 0xFFFFFFFFu);
    EXPECT_EQ(null->RenderState(D3DRS_STENCILWRITEMASK), 0xF0u);
    EXPECT_EQ(null->RenderState(D3DRS_STENCILFUNC), uint32_t(D3DCMP_LESSEQUAL));    // 0x8 before 0x10
    EXPECT_EQ(null->RenderState(D3DRS_STENCILPASS), uint32_t(D3DSTENCILOP_ZERO));   // 0x4000 before 0x100
    EXPECT_EQ(null->RenderState(D3DRS_STENCILZFAIL), uint32_t(D3DSTENCILOP_INCR));
    EXPECT_FALSE(StateSent(D3DRS_STENCILFAIL));
    cache->SetBackStencil(true, 0x20);
    EXPECT_FALSE(StateSent(D3DRS_TWOSIDEDSTENCILMODE));   // the adapter lacks two-sided stencil
    host.stateFlags = 0x40;
    // Now that the host reports 0x40 the back faces get their own state: 0x20 gives NOTEQUAL and
    // 0x200 gives DECR, written to the CCW states.
    cache->SetBackStencil(true, 0x20 | 0x200);
    EXPECT_EQ(null->RenderState(D3DRS_TWOSIDEDSTENCILMODE), 1u);
    EXPECT_EQ(null->RenderState(D3DRS_CCW_STENCILFUNC), uint32_t(D3DCMP_NOTEQUAL));
    EXPECT_EQ(null->RenderState(D3DRS_CCW_STENCILPASS), uint32_t(D3DSTENCILOP_DECR));
    cache->SetStencil(false, 0, 0, 0, 0);
    EXPECT_EQ(null->RenderState(D3DRS_STENCILENABLE), 0u);
}

TEST_F(D3dDriverInterface, ConstantsAreMergedIntoRunsAtTheFlush)
{
    const float a[4] = {1, 2, 3, 4};
    cache->SetVSConstants(7, a, 1);
    // Setting a register twice before a flush still makes a single upload of that register.
    cache->SetVSConstants(7, a, 1);
    cache->FlushConstants();
    ASSERT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 1u);
    EXPECT_EQ(null->VertexConstant(7)[3], 4.0f);
    // The values equal the shadow left by the flush, so the register isn't marked dirty and the
    // next flush has nothing to send.
    cache->SetVSConstants(7, a, 1);
    cache->FlushConstants();
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 1u);

    // Registers 3-5 and 9 dirty: two runs.
    system->ClearLog();
    float block[12] = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7};
    cache->SetVSConstants(3, block, 3);
    cache->SetVSConstants(9, block, 1);
    cache->SetPSConstants(0, block, 2);
    cache->FlushConstants();
    auto uploads = system->Calls(d3d9OP_SetVertexShaderConstantF);
    ASSERT_EQ(uploads.size(), 2u);
    // The first argument of an upload is the start register and the second the register count: 3
    // registers from 3, then a run of its own from 9, because 6 to 8 are untouched.
    EXPECT_EQ(uploads[0].args[0], 3);
    EXPECT_EQ(uploads[0].args[1], 3);
    EXPECT_EQ(uploads[1].args[0], 9);
    EXPECT_EQ(Count(d3d9OP_SetPixelShaderConstantF), 1u);
    // Register 1 takes the second group of four floats in the block, whose value is 8.
    EXPECT_EQ(null->PixelConstant(1)[0], 8.0f);

    // An upload of 24 registers goes at once and marks its shadows stale:
    // the same values sent again with count 1 or 3 reach the device again,
    // and once more only after they change.
    system->ClearLog();
    float big[24 * 4];
    for (int i = 0; i < 24 * 4; ++i)
        big[i] = float(i);
    cache->SetVSConstants(100, big, 24);
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 1u);
    cache->SetVSConstants(100, big, 1);
    cache->SetVSConstants(110, big + 40, 3);
    cache->FlushConstants();
    // One direct upload plus two runs from the flush: register 100, and registers 110 to 112. The
    // offset of 40 floats is 10 registers, so 110 gets the same values that the big upload gave
    // it.
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 3u);
    cache->SetVSConstants(100, big, 1);
    cache->SetVSConstants(110, big + 40, 3);
    cache->FlushConstants();
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 3u);

    // A direct upload over pending registers on both sides of a 64-register
    // word (and up to the last register) leaves none of them pending.
    std::vector<float> whole(216 * 4, 5.0f);
    system->ClearLog();
    for (uint32_t reg : {63u, 64u, 130u, 255u})
        cache->SetVSConstants(reg, a, 1);
    // 40 + 216 = 256, so the range ends exactly on the last register. The four registers set
    // before it must drop out of the pending set, or the flush would write their older values over
    // the newer ones.
    cache->SetVSConstants(40, whole.data(), 216);
    cache->FlushConstants();
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 1u);
    EXPECT_EQ(null->VertexConstant(255)[0], 5.0f);
    // A pending register outside the range stays pending.
    system->ClearLog();
    cache->SetVSConstants(39, a, 1);
    cache->SetVSConstants(40, whole.data(), 216);
    cache->FlushConstants();
    // The direct upload and one flushed run for register 39, which lies just below the range.
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 2u);
    EXPECT_EQ(null->VertexConstant(39)[3], 4.0f);
}

TEST_F(D3dDriverInterface, ConstantRangesPastTheRegistersAreRefused)
{
    float data[16 * 4] = {1};
    // Registers 250 to 259 run past 255, and 120 to 129 run past the last pixel register, 127.
    // Such a range is refused as a whole and isn't cut short.
    cache->SetVSConstants(250, data, 10);
    cache->SetVSConstants(256, data, 1);
    cache->SetPSConstants(120, data, 10);
    cache->SetPSConstants(128, data, 1);
    // Nine registers from 0 would fit in the register file, so it is the length of the block that
    // is refused here. The pixel block below is refused for its range, 125 to 128.
    EXPECT_EQ(cache->BeginVSBlock(0, 9), nullptr);
    EXPECT_EQ(cache->BeginPSBlock(125, 4), nullptr);
    // A bone palette whose registers would run past 255 is refused whole.
    std::vector<float> palette(80 * 12, 1.0f);
    vidBONE_PART part;
    part.firstBone = 0;
    part.boneCount = 60;   // 180 registers from 40
    part.secondFirstBone = 0;
    part.secondBoneCount = 20;   // 60 more
    // The first 60 bones would fit in registers 40 to 219, but the other 20 would need 220 to 279.
    // Neither part may be sent, since half a palette would leave the rest of the bones with old
    // matrices.
    cache->SetBonePalette(palette.data(), nullptr, part, false);
    cache->FlushConstants();
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 0u);
    EXPECT_EQ(Count(d3d9OP_SetPixelShaderConstantF), 0u);

    // One that fits: 3-register bones and 2-register bones from register 40.
    part.boneCount = 2;
    part.secondBoneCount = 0;
    std::vector<float> palette2(4 * 8, 2.0f);
    palette[0] = 5.0f;
    // Two bones of 3 registers fill 40 to 45, so the 2-register bones start at 40 + 2 * 3 = 46 and
    // end at 49.
    cache->SetBonePalette(palette.data(), palette2.data(), part, false);
    cache->FlushConstants();
    EXPECT_EQ(null->VertexConstant(40)[0], 5.0f);
    EXPECT_EQ(null->VertexConstant(46)[0], 2.0f);
    EXPECT_EQ(null->VertexConstant(49)[0], 2.0f);

    // The caller fills the scratch memory between Begin and Commit, here 2 registers or 8 floats.
    // The commit hands the values to the cache, and the flush then sends them.
    float* scratch = cache->BeginPSBlock(30, 2);
    ASSERT_NE(scratch, nullptr);
    for (int i = 0; i < 8; ++i)
        scratch[i] = 6.0f;
    cache->CommitPSBlock();
    cache->FlushConstants();
    EXPECT_EQ(null->PixelConstant(31)[3], 6.0f);
}

TEST_F(D3dDriverInterface, ConstantServices)
{
    const int16_t scale[4] = {2, 4, 0, 8};
    const int16_t range[4] = {4, 4, 0, 16};
    // Each component becomes 32767 * scale / range: 2 / 4 gives 16383.5, rounded to 16384, and 4 /
    // 4 gives 32767. The fourth component of register 11 is 0 when no third array is given.
    cache->SetVertexDecompression(scale, range, nullptr);
    cache->SetTransform(nullptr);
    // The reference is a byte scaled to 0..1: 51 / 255 = 0.2.
    cache->SetAlphaReference(51);
    vidSCREEN_RECT rect;
    rect.x = 100;
    rect.y = 50;
    rect.size = 10;
    rect.extra = 2;
    cache->SetScreenRect(rect, 20);
    const float object[4] = {1, 2, 3, 4};
    const uint16_t record[5] = {5, 6, 7, 8, 9};
    // The record's five integers go out as floats over two registers: four in 13 and the last in
    // the first component of 14.
    cache->SetObjectConstants(object, record);
    cache->FlushConstants();
    EXPECT_EQ(null->VertexConstant(10)[0], 16384.0f);   // 32767 * 2 / 4 rounded
    EXPECT_EQ(null->VertexConstant(10)[1], 32767.0f);
    EXPECT_EQ(null->VertexConstant(10)[2], 0.0f);   // a zero range scales nothing
    EXPECT_EQ(null->VertexConstant(11)[3], 0.0f);
    // A null transform loads the identity as three registers of four floats, so the ones of the
    // diagonal stand at 15[0], 16[1] and 17[2].
    EXPECT_EQ(null->VertexConstant(15)[0], 1.0f);
    EXPECT_EQ(null->VertexConstant(17)[2], 1.0f);
    EXPECT_FLOAT_EQ(null->PixelConstant(38)[0], 0.2f);
    const float* screen = null->VertexConstant(19);
    EXPECT_EQ(screen[0], 80.0f);
    EXPECT_EQ(screen[1], 20.0f);
    EXPECT_EQ(screen[2], 90.0f);
    EXPECT_EQ(screen[3], 12.0f);
    EXPECT_EQ(null->VertexConstant(13)[3], 8.0f);
    EXPECT_EQ(null->VertexConstant(14)[0], 9.0f);
    // The identity again while it is loaded sends nothing.
    system->ClearLog();
    cache->SetTransform(nullptr);
    cache->FlushConstants();
    EXPECT_EQ(Count(d3d9OP_SetVertexShaderConstantF), 0u);
}

// A texture as the texture manager would hand it over.
struct DifTexture {
    // Holds the device texture for as long as the object lives and points the manager's texture at
    // it. The level count is stored in both, because the choice of mip filter looks at it. It has
    // to go out of scope before the device is released.
    explicit DifTexture(d3d9DEVICE* device, uint32_t levels = 1) : texture("tex")
    {
        device->CreateTexture(4, 4, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &deviceTexture);
        texture.deviceTexture = deviceTexture;
        texture.mipLevels = uint8_t(levels);
    }
    ~DifTexture() { deviceTexture->Release(); }
    txmTEXTURE texture;
    d3d9TEXTURE* deviceTexture = nullptr;
};

TEST_F(D3dDriverInterface, TextureFiltersFollowTheTextureAndTheCaller)
{
    // A settings level of n stands for 1 << n samples, so level 3 gives 8, while a texture's own
    // anisotropy is used as it is. A limit above 1 doesn't force the anisotropic filter: in the
    // row with anisotropy 4 the caller's 0x4 turns both filters to point, yet the limit of 4 is
    // still set.
    struct {
        uint32_t levels;
        uint32_t textureFlags, usage, filterFlags;
        int32_t anisotropy;
        uint32_t callerFlags;
        int32_t settingsLevel;
        uint32_t mip, min, mag, maxAnisotropy;
    } const cases[] = {
        {1, 0, 0, 0, 0, 0, 0, D3DTEXF_NONE, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {1, 0, 0, 0, 0, 0x2, 0, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {1, 0, 0, 0x4, 0, 0, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {3, 0, 0, 0, 0, 0, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {3, txmFLAG_NOISE, 0, 0, 0, 0, 0, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {3, 0, 0x8, 0, 0, 0, 3, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, 8},
        {3, 0, 0x1, 0, 0, 0x1, 3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {3, 0, 0, 0, 4, 0x4, 0, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_POINT, 4},
        {3, 0, 0, 0x20 | 0x40, 2, 0, 0, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_POINT, 2},
        {3, 0, 0, 0x1 | 0x10 | 0x80, 0, 0x4, 0, D3DTEXF_NONE, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
    };
    // The texture's filter flags outrank both the defaults and the caller: 0x4 gives a linear mip
    // filter with a single level, and the last row stays linear although the caller asks for point
    // filters with 0x4. The trace prints the row number, counted from 0, because the rows have no
    // names.
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << row++);
        DifTexture t(device, c.levels);
        t.texture.flags = c.textureFlags;
        t.texture.desc.usage = c.usage;
        t.texture.filterFlags = c.filterFlags;
        t.texture.desc.anisotropy = c.anisotropy;
        host.anisotropyLevel = c.settingsLevel;
        cache->SetTexture(&t.texture, 2, c.callerFlags, -1);
        EXPECT_EQ(null->Texture(2), t.deviceTexture);
        EXPECT_EQ(null->SamplerState(2, D3DSAMP_MIPFILTER), c.mip);
        EXPECT_EQ(null->SamplerState(2, D3DSAMP_MINFILTER), c.min);
        EXPECT_EQ(null->SamplerState(2, D3DSAMP_MAGFILTER), c.mag);
        EXPECT_EQ(null->SamplerState(2, D3DSAMP_MAXANISOTROPY), c.maxAnisotropy);
        // The next row's texture may lie at the same address, and the cache could then take it for
        // the binding it already has. Unbinding first rules that out.
        cache->SetTexture(nullptr, 2, 0, -1);
    }
}

TEST_F(D3dDriverInterface, TextureAddressAndBias)
{
    DifTexture t(device);
    t.texture.desc.addressU = 1;
    t.texture.desc.addressV = 2;
    t.texture.desc.lodBias = 0.25f;
    // The bias of the settings adds to the texture's own: 0.5 + 0.25 = 0.75.
    cache->GetSettings()->mipBias = 0.5f;
    cache->SetTexture(&t.texture, 0, 0, -1);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_ADDRESSU), uint32_t(D3DTADDRESS_CLAMP));
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_ADDRESSV), uint32_t(D3DTADDRESS_MIRROR));
    uint32_t bits = null->SamplerState(0, D3DSAMP_MIPMAPLODBIAS);
    float bias;
    std::memcpy(&bias, &bits, 4);
    EXPECT_EQ(bias, 0.75f);
    // The same binding again calls nothing; another override binds anew.
    system->ClearLog();
    // Texture, sampler, flags and override are all the same, so the call ends before any sampler
    // state is looked at and the whole log stays empty.
    cache->SetTexture(&t.texture, 0, 0, -1);
    EXPECT_EQ(system->Log().size(), 0u);
    t.texture.filterFlags = 0x100;
    cache->SetTexture(&t.texture, 0, 0, 3);
    // With 0x100 in the filter flags, the LOD bias state carries a four-character code in place of
    // a float.
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_MIPMAPLODBIAS), d3d9FourCC('G', 'E', 'T', '4'));
}

// A reset sampler has no texture without a manager, point filters, no mip
// filter and no sRGB reads; the binding is forgotten, so binding the same
// texture again reaches the device.
TEST_F(D3dDriverInterface, AResetSamplerForgetsItsBinding)
{
    // Three levels give a linear mip filter when bound, so finding NONE afterwards shows that the
    // reset changed it.
    DifTexture t(device, 3);
    t.texture.flags = txmFLAG_SRGB;
    cache->SetTexture(&t.texture, 3, 0, -1);
    cache->ResetSampler(3);
    EXPECT_EQ(null->Texture(3), nullptr);
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_MINFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_MAGFILTER), uint32_t(D3DTEXF_POINT));
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_MIPFILTER), uint32_t(D3DTEXF_NONE));
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_SRGBTEXTURE), 0u);
    cache->SetTexture(&t.texture, 3, 0, -1);
    EXPECT_EQ(null->Texture(3), t.deviceTexture);
    // A number that names no sampler changes nothing.
    cache->ResetSampler(99);
}

TEST_F(D3dDriverInterface, VertexSamplersHaveBindingsOfTheirOwn)
{
    DifTexture first(device), second(device);
    // Direct3D 9 numbers the vertex samplers 257 to 260, apart from the pixel samplers that start
    // at 0; 256 is its displacement map sampler.
    cache->SetTexture(&first.texture, 257, 0, -1);
    cache->SetTexture(&second.texture, 1, 0, -1);
    cache->SetTexture(&second.texture, 260, 0, -1);
    EXPECT_EQ(null->Texture(257), first.deviceTexture);
    EXPECT_EQ(null->Texture(1), second.deviceTexture);
    EXPECT_EQ(null->Texture(260), second.deviceTexture);
    // 257 is the first vertex sampler; if it shared a slot with the first pixel sampler, its
    // texture would turn up here.
    EXPECT_EQ(null->Texture(0), nullptr);
    system->ClearLog();
    cache->SetTexture(&first.texture, 257, 0, -1);
    EXPECT_EQ(system->Log().size(), 0u);
    cache->SetTexture(&first.texture, 256, 0, -1);   // names no sampler of ours
    cache->SetTexture(&first.texture, 261, 0, -1);
    EXPECT_EQ(system->Log().size(), 0u);
    // Looks for the texture and not for a sampler number, so it has to search the pixel and the
    // vertex bindings alike. The other texture keeps its place until the device objects are
    // released.
    cache->UnbindTextureEverywhere(&second.texture);
    EXPECT_EQ(null->Texture(1), nullptr);
    EXPECT_EQ(null->Texture(260), nullptr);
    EXPECT_EQ(null->Texture(257), first.deviceTexture);
    cache->ReleaseDeviceObjects();
    EXPECT_EQ(null->Texture(257), nullptr);
}

TEST_F(D3dDriverInterface, SrgbReadsAndWritesFollowTheOutput)
{
    DifTexture srgb(device), plain(device);
    srgb.texture.flags = txmFLAG_SRGB;
    // The output is on by default, so naming an sRGB target is enough to turn encoded writes on.
    cache->SetSrgbTarget(true);
    cache->SetTexture(&srgb.texture, 0, 0, -1);
    cache->SetTexture(&plain.texture, 1, 0, -1);
    EXPECT_EQ(null->RenderState(D3DRS_SRGBWRITEENABLE), 1u);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 1u);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 0u);
    // Samplers that already hold a texture are updated at once, without a new SetTexture. The
    // target's own setting is kept, so the output can be switched back on later.
    cache->SetSrgbOutput(false);
    EXPECT_EQ(null->RenderState(D3DRS_SRGBWRITEENABLE), 0u);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_FALSE(cache->GetSrgbOutput());
    EXPECT_TRUE(cache->GetSrgbTarget());
    // A texture whose sRGB flag changes is read as it says.
    cache->SetSrgbOutput(true);
    srgb.texture.flags = 0;
    // The flag is changed on the texture itself, where the cache can't notice it, so the refresh
    // has to find the samplers that hold this texture.
    cache->RefreshSrgbOfTexture(&srgb.texture);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
}

// A decoding sampler reads an sRGB texture decoded while the draw writes
// unencoded (a draw that encodes its output itself), through output
// switches and a reset of the cache; a plain texture stays undecoded; raw
// wins over it.
TEST_F(D3dDriverInterface, ADecodingSamplerDecodesWhateverTheOutput)
{
    DifTexture srgb(device), plain(device);
    srgb.texture.flags = txmFLAG_SRGB;
    cache->SetSrgbTarget(true);
    cache->SetSrgbOutput(false);
    cache->SetTexture(&srgb.texture, 0, vidSAMPLER_DECODE, -1);
    cache->SetTexture(&plain.texture, 1, vidSAMPLER_DECODE, -1);
    cache->SetTexture(&srgb.texture, 2, vidSAMPLER_DECODE | vidSAMPLER_RAW, -1);
    cache->SetTexture(&srgb.texture, 3, 0, -1);
    EXPECT_EQ(null->RenderState(D3DRS_SRGBWRITEENABLE), 0u);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 1u);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_EQ(null->SamplerState(2, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_SRGBTEXTURE), 0u);
    // Switching the output on and off again revisits the bound samplers: sampler 3 follows it both
    // ways, while sampler 0 must come out still decoding.
    cache->SetSrgbOutput(true);
    cache->SetSrgbOutput(false);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 1u);
    EXPECT_EQ(null->SamplerState(3, D3DSAMP_SRGBTEXTURE), 0u);
    // A reset of the cache turns every decode off; the same binding again
    // turns its decode back on.
    cache->ResetCache();
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
    // An identical binding is normally skipped. Here it must go through, or the decode that the
    // reset turned off would stay off.
    cache->SetTexture(&srgb.texture, 0, vidSAMPLER_DECODE, -1);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 1u);
}

// A raw sampler reads an sRGB texture undecoded while the draw still writes
// encoded, and keeps doing so when the output switches back and forth.
// Refreshing a texture's flag leaves each sampler as binding it anew would,
// and the binding's record in step with the device.
TEST_F(D3dDriverInterface, ARawSamplerSkipsTheDecodeWhileTheTargetWritesEncoded)
{
    DifTexture srgb(device);
    srgb.texture.flags = txmFLAG_SRGB;
    cache->SetSrgbTarget(true);
    cache->SetTexture(&srgb.texture, 0, vidSAMPLER_RAW, -1);
    cache->SetTexture(&srgb.texture, 1, 0, -1);
    cache->ApplySrgb();
    EXPECT_EQ(null->RenderState(D3DRS_SRGBWRITEENABLE), 1u);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 1u);
    cache->SetSrgbOutput(false);
    cache->SetSrgbOutput(true);
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 1u);

    srgb.texture.flags = 0;
    cache->RefreshSrgbOfTexture(&srgb.texture);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 0u);
    srgb.texture.flags = txmFLAG_SRGB;
    cache->RefreshSrgbOfTexture(&srgb.texture);
    // The raw request belongs to the binding and not to the texture, so it still holds when the
    // texture's flag comes back.
    EXPECT_EQ(null->SamplerState(0, D3DSAMP_SRGBTEXTURE), 0u);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 1u);
    // With the output off a refresh decodes nothing; binding the same
    // texture once the output is back decodes it again.
    cache->SetSrgbOutput(false);
    srgb.texture.flags = 0;
    cache->RefreshSrgbOfTexture(&srgb.texture);
    srgb.texture.flags = txmFLAG_SRGB;
    cache->RefreshSrgbOfTexture(&srgb.texture);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 0u);
    cache->SetSrgbOutput(true);
    // This is the same texture with the same flags as before. It is decoded again only if the
    // refreshes above recorded the sampler as undecoded, since a record still saying decoded would
    // let the call be skipped.
    cache->SetTexture(&srgb.texture, 1, 0, -1);
    EXPECT_EQ(null->SamplerState(1, D3DSAMP_SRGBTEXTURE), 1u);
}

// Into a target without sRGB writes the write stays off, and the reads
// still follow the output: a texture bound under a linear draw is read
// decoded by the next draw that asks for it, and raw again after.
TEST_F(D3dDriverInterface, ReadsFollowTheOutputIntoATargetWithoutSrgbWrites)
{
    DifTexture srgb(device);
    srgb.texture.flags = txmFLAG_SRGB;
    cache->SetSrgbTarget(false);
    cache->SetSrgbOutput(false);
    cache->SetTexture(&srgb.texture, 2, 0, -1);
    EXPECT_EQ(null->SamplerState(2, D3DSAMP_SRGBTEXTURE), 0u);
    cache->SetSrgbOutput(true);
    // Encoded writes need both the target and the output, whereas reads of an sRGB texture look at
    // the output alone. With the target off and the output on, the write is 0 and the read 1.
    EXPECT_EQ(null->RenderState(D3DRS_SRGBWRITEENABLE), 0u);
    EXPECT_EQ(null->SamplerState(2, D3DSAMP_SRGBTEXTURE), 1u);
    cache->SetSrgbOutput(false);
    EXPECT_EQ(null->SamplerState(2, D3DSAMP_SRGBTEXTURE), 0u);
}

TEST_F(D3dDriverInterface, DrawsFlushConstantsAndBindIndicesOnce)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {15, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          d3d9DECL_END};
    d3dFVF_DESCR format;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &format.declaration), D3D_OK);
    // Position in stream 0, texture set 1 per instance in stream 15.
    format.Build(vidFVF_POSITION | vidFvfTexture(1) | vidFvfTexture4(1), 0, vidFVF_POSITION,
                 vidFvfTexture(1) | vidFvfTexture4(1));
    // One bit for each stream the format reads: bit 0 for the position and bit 15 for the instance
    // data.
    ASSERT_EQ(format.streamMask, 0x8001);
    d3d9INDEX_BUFFER* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(600, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    d3d9VERTEX_BUFFER* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(1200, 0, 0, D3DPOOL_MANAGED, &vertices), D3D_OK);

    // Seven instances: the stream with the geometry is repeated 7 times, and stream 15 moves on by
    // one element per instance.
    cache->SetVertexFormat(&format, 0, 7);
    EXPECT_EQ(null->Stream(0).frequency, D3DSTREAMSOURCE_INDEXEDDATA | 7);
    EXPECT_EQ(null->Stream(15).frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    vidSTREAM_SOURCE source;
    source.buffer = vertices;
    source.offset = 48;
    cache->SetStream(0, &source);
    cache->SetStream(0, &source);
    EXPECT_EQ(Count(d3d9OP_SetStreamSource), 1u);
    // The source is given only a buffer and an offset. The stride comes from the current format,
    // three floats or 12 bytes in stream 0, so the format has to be set before the stream.
    EXPECT_EQ(null->Stream(0).stride, 12u);
    EXPECT_EQ(null->Stream(0).offset, 48u);

    const float c[4] = {3, 3, 3, 3};
    // Left pending on purpose, with no flush before the draws: the snapshot of the first draw
    // shows that the draw itself sends it.
    cache->SetVSConstants(20, c, 1);
    vidDRAW_RECORD record;
    record.indexBuffer = indices;
    record.indexByteOffset = 12;
    record.primitiveCount = 10;
    record.vertexCount = 30;
    // Direct3D 9 takes draw calls only between BeginScene and EndScene.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    cache->DrawIndexed(record);
    cache->DrawIndexed(record);
    device->EndScene();
    EXPECT_EQ(Count(d3d9OP_SetIndices), 1u);
    ASSERT_EQ(system->Snapshots().size(), 2u);
    EXPECT_EQ(system->Snapshots()[0].vsConstants[20][0], 3.0f);
    EXPECT_EQ(system->Snapshots()[0].args[4], 6);   // start index: byte offset 12 / 2
    EXPECT_EQ(host.draws, 2u);
    EXPECT_EQ(host.primitives, 20u);

    // A state reset ends instancing on the device as well.
    cache->ResetState();
    EXPECT_EQ(null->Stream(15).frequency, 1u);
    EXPECT_EQ(null->Stream(0).frequency, 1u);
    // Format, stream and indices are unbound before their objects are released, so that neither
    // the cache nor the device is left pointing at them.
    cache->SetVertexFormat(nullptr, 0, 0);
    cache->SetStream(0, nullptr);
    device->SetIndices(nullptr);
    format.ReleaseDeclaration();
    indices->Release();
    vertices->Release();
}

TEST_F(D3dDriverInterface, MaterialStateAndShaders)
{
    // With this bit the alpha blend mode of the state takes part as well as the colour mode.
    host.stateFlags = 0x400;
    vidRENDER_STATE state;
    state.blend = 3;
    state.alphaBlend = 2;
    state.cull = 1;
    state.colorWrite = 0;   // the master switch holds red, green and blue
    state.zWrite = 1;
    state.zTest = 1;
    state.zFunc = 1;
    state.alphaKill = 1;
    state.alphaRef = 0x1FF;   // the low byte
    state.gammaWrite = 0;
    // The settings can forbid what a material asks for: zWrite is 1 in the state, yet depth writes
    // end up off.
    cache->GetSettings()->depthWriteAllowed = 0;
    cache->GetSettings()->depthTestAllowed = 1;
    cache->ApplyMaterialState(state);
    // The alpha reference is a pixel shader constant and not a render state, so it reaches the
    // device only with a flush. The low byte of 0x1FF is 255, which gives 1.0.
    cache->FlushConstants();
    EXPECT_EQ(null->RenderState(D3DRS_CULLMODE), uint32_t(D3DCULL_CCW));
    EXPECT_EQ(null->RenderState(D3DRS_COLORWRITEENABLE), 0x8u);
    EXPECT_EQ(null->RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(null->RenderState(D3DRS_ZFUNC), uint32_t(D3DCMP_EQUAL));
    EXPECT_EQ(null->PixelConstant(38)[0], 1.0f);
    EXPECT_FALSE(cache->GetSrgbOutput());

    // The current pass's bias adds to the draw's own.
    state.depthBias = -1e-6f;
    state.slopeBias = -2.0f;
    cache->GetSettings()->passDepthBias = 5e-7f;
    cache->GetSettings()->passSlopeBias = 1.0f;
    cache->ApplyMaterialState(state);
    const auto floatState = [&](D3DRENDERSTATETYPE which) {
        float value;
        const uint32_t bits = null->RenderState(which);
        std::memcpy(&value, &bits, 4);
        return value;
    };
    // -1e-6 + 5e-7 = -5e-7 for the depth bias and -2 + 1 = -1 for the slope. The first tolerance
    // has to be far below the value itself, or a bias of 0 would pass too.
    EXPECT_NEAR(floatState(D3DRS_DEPTHBIAS), -5e-7f, 1e-12f);
    EXPECT_NEAR(floatState(D3DRS_SLOPESCALEDEPTHBIAS), -1.0f, 1e-6f);
    cache->GetSettings()->passDepthBias = 0.0f;
    cache->GetSettings()->passSlopeBias = 0.0f;

    d3d9VERTEX_SHADER* vs = nullptr;
    std::vector<uint8_t> blob = {'T', 'V', 'X', 'S', 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(device->CreateVertexShader(blob.data(), blob.size(), &vs), D3D_OK);
    // The result tells whether the shader changed: true when it is set, false when the cache
    // already has it as current.
    EXPECT_TRUE(cache->SetVertexShader(vs));
    EXPECT_FALSE(cache->SetVertexShader(vs));
    cache->ResetState();   // the device may have lost it: the next set goes through
    EXPECT_TRUE(cache->SetVertexShader(vs));
    // Taken out of the cache before it is released, so the cache doesn't keep a pointer to a
    // shader that is gone.
    cache->SetVertexShader(nullptr);
    vs->Release();
}

TEST_F(D3dDriverInterface, BindingAThreadMakesTheDeviceCurrentAndUnbindingReleasesIt)
{
    // No thread was bound in SetUp and the log starts empty, so exactly two calls are expected:
    // one with 1 to make the device current, one with 0 to let it go. An owner of -1 means that no
    // thread holds it.
    cache->BindThread();
    cache->UnbindThread();
    const std::vector<d3d9CALL> calls = system->Calls(d3d9OP_MakeCurrent);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0], 1);
    EXPECT_EQ(calls[1].args[0], 0);
    EXPECT_EQ(cache->GetOwnerThread(), -1);
}

}   // namespace
