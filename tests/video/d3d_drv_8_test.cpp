/*
 * Runs a d3dDRIVER against a null Direct3D 9 system and checks the device calls, render states,
 * bound surfaces and pixels that result. Each test gets a fresh system and a started driver from
 * the fixture, opens a mode, acts through the driver, and reads the outcome from the null device
 * or from the system's call log. The log keeps growing, so tests that count calls clear it just
 * before the step they measure. Failures, device loss and slow queries are set up on the null side
 * first. Teardown demands that no device object is left, so whatever a test creates must be
 * released by the end of its body.
 */
#include "engine/video/d3d9/d3d_drv_8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// A render-target texture of the driver's device: a txmTEXTURE with its
// device texture (A8R8G8B8, one level, default pool).
struct DrvTarget {
    // The device must not be null. Size, flags and format are filled in even if CreateTexture
    // fails, so a failed creation shows only in what the driver later does with the texture.
    DrvTarget(d3d9DEVICE* device, int32_t width, int32_t height) : texture("drv_target")
    {
        d3d9TEXTURE* made = nullptr;
        // CreateTexture hands over one reference, which the destructor gives back. Direct3D 9
        // refuses to reset a device while default-pool textures are alive, so a target must be
        // gone before the driver is reopened.
        if (d3d9Succeeded(device->CreateTexture(uint32_t(width), uint32_t(height), 1, D3DUSAGE_RENDERTARGET,
                                                D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &made)))
            texture.deviceTexture = made;
        texture.flags = txmFLAG_NO_MIPS;
        texture.width = width;
        texture.height = height;
        texture.format = 0;   // ARGB8888
    }
    ~DrvTarget()
    {
        if (texture.deviceTexture)
            texture.deviceTexture->Release();
    }
    txmTEXTURE texture;
};

// A picture of the ARGB8888 format, deleted with the holder.
struct DrvPicture {
    DrvPicture(int32_t width, int32_t height, int32_t format = 0)
        : picture(pctPICTURE::CreateWithFormat(format, width, height))
    {
    }
    ~DrvPicture() { pctPICTURE::Delete(picture); }
    // Reads four bytes at (y * width + x) * 4 in the first image, so the picture must have 32-bit
    // pixels and x and y must lie inside it. In a picture 1280 wide, pixel (640, 360) starts at
    // byte (360 * 1280 + 640) * 4 = 1845760.
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        uint32_t value = 0;
        std::memcpy(&value, picture->images[0] + (size_t(y) * size_t(picture->width) + size_t(x)) * 4, 4);
        return value;
    }
    pctPICTURE* picture;
};

// A driver for the default null adapter as the adapter detection accepts
// it (the demo data's shader platform table on the loader's search path
// for its check), started; Open in the test.
struct DrvFixture : ::testing::Test {
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        // A fatal failure in the helper ends SetUp here, and GoogleTest then skips the test body
        // but still runs TearDown. The driver pointer may still be null by then, which delete
        // accepts.
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
    }
    // The order matters: deleting the driver has to free its device objects and clear the global
    // driver pointer before both are checked, and the system is released last because it does the
    // counting.
    void TearDown() override
    {
        delete driver;
        EXPECT_EQ(system->LiveObjects(), 0u);
        EXPECT_EQ(d3dGetDeviceDriver(), nullptr);
        system->Release();
    }
    // SetMode of the mode of that size, then Open.
    bool OpenMode(int32_t width, int32_t height, uint32_t requestFlags = 0)
    {
        // A negative index means no mode was found, and the chain stops before SetMode. False can
        // therefore come from the lookup, from SetMode or from Open.
        const int32_t index = driver->FindBestMode(width, height);
        return index >= 0 && driver->SetMode(index, nullptr, requestFlags, 0) && driver->Open();
    }
    // The device is created while the driver opens, so call this only after a successful open.
    d3d9NULL_DEVICE* Null() const { return system->Device(); }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
};

using D3dDriverOpen = DrvFixture;
using D3dDriverTargets = DrvFixture;
using D3dDriverCopies = DrvFixture;
using D3dDriverFrame = DrvFixture;

TEST_F(D3dDriverOpen, PresentationIntervalFollowsTheVsyncSettings)
{
    // With vsyncMode 0 the interval follows vsyncOn. Mode 1 presents at once although vsyncOn is
    // 1, and mode 2 waits although it is 0. The last row repeats the first in full screen: the
    // interval stays the same and only Windowed changes.
    struct {
        int32_t vsyncMode, vsyncOn, fullScreen;
        uint32_t interval;
    } const cases[] = {
        {0, 0, 0, D3DPRESENT_INTERVAL_IMMEDIATE}, {0, 1, 0, D3DPRESENT_INTERVAL_DEFAULT},
        {1, 1, 0, D3DPRESENT_INTERVAL_IMMEDIATE}, {2, 0, 0, D3DPRESENT_INTERVAL_DEFAULT},
        {0, 0, 1, D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const auto& c : cases) {
        // The whole block is read, changed and written back, so the other settings keep their
        // values. This comes before the open because the interval is part of the presentation
        // parameters handed to the device there.
        vidSETTINGS settings = driver->GetCurrentSettings();
        settings.vsyncMode = c.vsyncMode;
        settings.vsyncOn = c.vsyncOn;
        settings.fullScreen = c.fullScreen;
        driver->SetCurrentSettings(settings);
        ASSERT_TRUE(OpenMode(1280, 720));
        EXPECT_EQ(Null()->PresentParams().PresentationInterval, c.interval) << c.vsyncMode << " " << c.vsyncOn;
        EXPECT_EQ(Null()->PresentParams().Windowed, c.fullScreen ? 0 : 1);
        // Needed before the next row, since Open on an open driver does nothing and the new
        // settings would not reach the device.
        driver->Close();
    }
    // An adapter without immediate presentation always waits.
    EXPECT_EQ(d3dPresentationInterval(D3DPRESENT_INTERVAL_ONE, 1, 0), D3DPRESENT_INTERVAL_DEFAULT);
}

TEST_F(D3dDriverOpen, SecondDepthSurfaceHalvedAsTheModeAsks)
{
    // Each flag halves one axis on its own, so both together turn 1280x720 into 640x360. The main
    // depth surface keeps the full size in all rows.
    struct {
        uint32_t flags;
        uint32_t width, height;
    } const cases[] = {
        {0, 1280, 720},
        {vidREQUEST_HALF_WIDTH_DEPTH, 640, 720},
        {vidREQUEST_HALF_HEIGHT_DEPTH, 1280, 360},
        {vidREQUEST_HALF_WIDTH_DEPTH | vidREQUEST_HALF_HEIGHT_DEPTH, 640, 360},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenMode(1280, 720, c.flags));
        // Zeroed, so a GetDesc that writes nothing shows up as a wrong size.
        D3DSURFACE_DESC main = {}, second = {};
        driver->GetDepthSurface(0)->GetDesc(&main);
        driver->GetDepthSurface(1)->GetDesc(&second);
        EXPECT_EQ(main.Width, 1280u);
        EXPECT_EQ(main.Height, 720u);
        EXPECT_EQ(main.Format, D3DFMT_D24S8);
        EXPECT_EQ(second.Width, c.width) << c.flags;
        EXPECT_EQ(second.Height, c.height) << c.flags;
        driver->Close();
    }
}

TEST_F(D3dDriverOpen, SecondOpenDoesNothingAndOpenSetsTheDefaults)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    EXPECT_TRUE(driver->IsOpen());
    EXPECT_EQ(driver->GetLockCount(), 0);
    EXPECT_EQ(driver->GetExtraInterfaceCount(), 0);
    EXPECT_EQ(Null()->RenderState(D3DRS_ADAPTIVETESS_Y), 0x454D4954u);
    EXPECT_EQ(Null()->RenderState(D3DRS_SRGBWRITEENABLE), 1u);
    EXPECT_EQ(Null()->RenderState(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(Null()->RenderState(D3DRS_CULLMODE), uint32_t(D3DCULL_NONE));
    // Both constants come from the mode's size: 1/1280 = 0.00078125 is the width of one pixel, and
    // 0.5/720 is half the height of one.
    EXPECT_FLOAT_EQ(Null()->VertexConstant(6)[0], 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(Null()->PixelConstant(24)[3], 0.5f / 720.0f);
    EXPECT_EQ(Null()->Behaviour(),
              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_NOWINDOWCHANGES | D3DCREATE_PUREDEVICE);

    // Cleared so that an empty log proves the second Open made no logged call while still
    // returning true.
    system->ClearLog();
    EXPECT_TRUE(driver->Open());
    EXPECT_TRUE(system->Log().empty()) << system->LogText();
}

TEST_F(D3dDriverOpen, FailedOpenLeavesTheDriverClosedAndAbleToOpen)
{
    // skip lets that many calls of the operation succeed first, so the last row makes the main
    // depth surface and fails on the second one. The CreateDevice row has to come first: Close
    // keeps the device and a later Open resets it, so the injected failure would find no call to
    // hit.
    struct {
        d3d9OP op;
        uint32_t skip;
    } const cases[] = {
        {d3d9OP_CreateDevice, 0},
        {d3d9OP_GetRenderTarget, 0},
        {d3d9OP_CreateDepthStencilSurface, 0},
        {d3d9OP_CreateDepthStencilSurface, 1},
    };
    for (const auto& c : cases) {
        // The failure is used up by the first attempt. The plain Open further down then succeeds
        // with the mode that the failed attempt had already set.
        system->FailNext(c.op, D3DERR_OUTOFVIDEOMEMORY, c.skip);
        EXPECT_FALSE(OpenMode(1280, 720)) << d3d9OpName(c.op);
        EXPECT_FALSE(driver->IsOpen());
        EXPECT_EQ(driver->GetLockCount(), 0);
        EXPECT_EQ(driver->GetBackBuffer(), nullptr);
        EXPECT_EQ(driver->GetDepthSurface(0), nullptr);
        // Nothing of the failed attempt blocks the device's reset.
        EXPECT_TRUE(driver->Open()) << d3d9OpName(c.op);
        driver->Close();
    }
}

TEST_F(D3dDriverOpen, LossAtPresentRecoversThroughCloseAndOpen)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    // Counts all queries created so far, not only timestamps, as the log has not been cleared
    // since the open. The count after the reset must match it.
    const size_t timestampsBefore = system->Calls(d3d9OP_CreateQuery).size();
    // The loss strikes inside the next Present, so that frame is not counted as presented.
    Null()->InjectLossAt(d3d9OP_Present);
    driver->Present(true);
    EXPECT_EQ(Null()->PresentCount(), 0u);
    // Lost: Present skips the device call; the frame polls until a reset
    // may succeed.
    system->ClearLog();
    driver->Present(true);
    EXPECT_EQ(system->CountCalls(d3d9OP_Present), 0u);
    bool notReset = false;
    // Stops at the first poll that reports the device ready for a reset. The limit of four makes a
    // driver that never reports it fail the assertion instead of looping forever.
    for (int poll = 0; poll < 4 && !notReset; ++poll)
        notReset = driver->IsDeviceNotReset();
    ASSERT_TRUE(notReset);

    // Close must come first: it frees what would block the reset, and Open would otherwise return
    // at once because the driver still counts as open.
    driver->Close();
    system->ClearLog();
    ASSERT_TRUE(driver->Open());
    // One reset and no CreateDevice call show that the same device was recovered, not replaced.
    EXPECT_EQ(Null()->ResetCount(), 1u);
    EXPECT_EQ(system->CountCalls(d3d9OP_CreateDevice), 0u);
    // The fences, the frequency query and the 80 timestamps are made again.
    EXPECT_EQ(system->CountCalls(d3d9OP_CreateQuery), timestampsBefore);
    EXPECT_FALSE(driver->IsDeviceNotReset());
    // The frequency query answers once issued by the first collection.
    EXPECT_EQ(driver->GetGpuTimestampFrequency(), 1u);
    driver->CollectGpuTimers();
    driver->CollectGpuTimers();
    EXPECT_EQ(driver->GetGpuTimestampFrequency(), system->QueryAnswers().timestampFrequency);
    driver->Present(true);
    EXPECT_EQ(Null()->PresentCount(), 1u);
}

TEST_F(D3dDriverOpen, StereoTextureOnlyOnNvidiaClassAdapters)
{
    // The default adapter detects as NV-class; as an ATI-class one it has
    // no stereo texture.
    driver->GetCaps().gpuClass = vidGPU_ATI_MID;
    // Must follow each change of gpuClass so that the derived caps match it when Open decides
    // whether to make the stereo texture. Both changes are made while the driver is closed.
    driver->DerivePlatformCaps();
    ASSERT_TRUE(OpenMode(1280, 720));
    EXPECT_EQ(driver->GetStereoTexture(), nullptr);
    driver->Close();
    driver->GetCaps().gpuClass = vidGPU_NV_HIGH;
    driver->DerivePlatformCaps();
    ASSERT_TRUE(driver->Open());
    ASSERT_NE(driver->GetStereoTexture(), nullptr);
    // Stereo is never active: both constants stay 0.
    float constants[2] = {1.0f, 1.0f};
    // The array starts at 1, so the zeros show that both elements were written.
    driver->GetStereoConstants(constants);
    EXPECT_EQ(constants[0], 0.0f);
    EXPECT_EQ(constants[1], 0.0f);
}

TEST_F(D3dDriverOpen, ModeFlagsReachTheInterfaceSettings)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    // This points at the interface's live settings, so later changes show through it without
    // asking again.
    vidINTERFACE_SETTINGS* settings = driver->GetD3dInterface()->GetSettings();
    EXPECT_EQ(settings->depthWriteAllowed, 0u);
    // Bit 0x40 controls depth writes and 0x80 depth tests, and the last argument sets or clears
    // the bits named. Clearing 0x80 alone afterwards leaves the write bit at 1.
    driver->SetModeFlags(0, 0x40 | 0x80, true);
    EXPECT_EQ(settings->depthWriteAllowed, 1u);
    EXPECT_EQ(settings->depthTestAllowed, 1u);
    driver->SetModeFlags(0, 0x80, false);
    EXPECT_EQ(settings->depthWriteAllowed, 1u);
    EXPECT_EQ(settings->depthTestAllowed, 0u);

    // Another interface gets the block with the mode's bits.
    d3dDRIVER_INTERFACE other(driver->GetDevice(), nullptr);
    // The two interfaces start with different biases, so 0.5 in the other one proves that the
    // value was copied.
    other.GetSettings()->mipBias = 3.0f;
    settings->mipBias = 0.5f;
    driver->CopySettingsTo(&other);
    EXPECT_EQ(other.GetSettings()->depthWriteAllowed, 1u);
    EXPECT_EQ(other.GetSettings()->depthTestAllowed, 0u);
    EXPECT_EQ(other.GetSettings()->mipBias, 0.5f);
    EXPECT_EQ(other.GetSettings()->floatTarget, nullptr);
}

TEST_F(D3dDriverTargets, ViewportAndScissorTest)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    // The scissor rectangle takes edges while the viewport takes a size: y 20 plus height 50 gives
    // bottom 70. A viewport smaller than the target also turns the scissor test on.
    driver->SetViewport(10, 20, 100, 50, 0.0f, 1.0f);
    EXPECT_EQ(Null()->RenderState(D3DRS_SCISSORTESTENABLE), 1u);
    const RECT inner = Null()->ScissorRect();
    EXPECT_EQ(inner.left, 10);
    EXPECT_EQ(inner.bottom, 70);
    system->ClearLog();
    // Width -1 stands for the whole target, as width 0 does further down: the rectangle grows to
    // 1280x720 and the scissor test goes off.
    driver->SetViewport(0, 0, -1, 0, 0.0f, 1.0f);
    EXPECT_EQ(Null()->RenderState(D3DRS_SCISSORTESTENABLE), 0u);
    EXPECT_EQ(Null()->ScissorRect().right, 1280);
    EXPECT_EQ(Null()->ScissorRect().bottom, 720);
    // The scissor test is cached: a second whole viewport sets no state.
    system->ClearLog();
    driver->SetViewport(0, 0, 0, 0, 0.0f, 1.0f);
    EXPECT_EQ(system->CountCalls(d3d9OP_SetRenderState), 0u);
    // These arguments are edges, not a size: the third gives right = 3, where a width of 3 from x
    // = 1 would give 4.
    driver->SetScissor(1, 2, 3, 4);
    EXPECT_EQ(Null()->RenderState(D3DRS_SCISSORTESTENABLE), 1u);
    EXPECT_EQ(Null()->ScissorRect().right, 3);
}

TEST_F(D3dDriverTargets, TexturesAndTheBackBufferAreBound)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    {
        DrvTarget target(driver->GetDevice(), 256, 128);
        // Set beforehand so that the check below shows SetTargets clearing the flag in the
        // caller's own texture when vidTARGET_NO_SRGB is passed.
        target.texture.flags |= txmFLAG_SRGB;
        ASSERT_TRUE(driver->SetTargets(&target.texture, nullptr, vidTARGET_MAIN_DEPTH | vidTARGET_NO_SRGB));
        EXPECT_NE(Null()->RenderTargetBound(0), driver->GetBackBuffer());
        EXPECT_EQ(Null()->RenderTargetBound(1), nullptr);
        EXPECT_EQ(Null()->DepthSurfaceBound(), driver->GetDepthSurface(0));
        EXPECT_FALSE(target.texture.flags & txmFLAG_SRGB);
        EXPECT_EQ(driver->GetTargetWidth(), 256);
        // Flushed first so that the register read next holds the new target's size: 1/128 =
        // 0.0078125, from its height.
        driver->GetD3dInterface()->FlushConstants();
        EXPECT_FLOAT_EQ(Null()->VertexConstant(6)[1], 1.0f / 128.0f);
        EXPECT_FALSE(driver->GetD3dInterface()->GetSrgbTarget());

        // A cube or a texture not made as a render target is refused.
        target.texture.flags |= txmFLAG_CUBE;
        EXPECT_FALSE(driver->SetRenderTargets({0, 0, &target.texture, nullptr, nullptr, {}}));
    }
    // An empty stack binds the back buffer and the main depth surface.
    driver->PopRenderTargets();
    EXPECT_EQ(Null()->RenderTargetBound(0), driver->GetBackBuffer());
    EXPECT_EQ(Null()->RenderTargetBound(1), driver->GetBackBuffer());
    EXPECT_EQ(Null()->DepthSurfaceBound(), driver->GetDepthSurface(0));
    EXPECT_TRUE(driver->GetD3dInterface()->GetSrgbTarget());
    EXPECT_EQ(Null()->RenderState(D3DRS_SRGBWRITEENABLE), 1u);

    driver->Close();
    // Once closed, even a default set of targets, which names no texture, is refused.
    EXPECT_FALSE(driver->SetRenderTargets(vidRENDER_TARGETS{}));
}

// A third colour target is bound only with a texture (never the back
// buffer), and taken off again by the next binding without one; each
// binding has the draws write every target again, whatever a draw beside
// other targets left.
TEST_F(D3dDriverTargets, ATextureInTheThirdSlotIsBoundAndEachBindingWritesEveryTarget)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    DrvTarget first(driver->GetDevice(), 256, 128), third(driver->GetDevice(), 256, 128);
    vidRENDER_TARGETS targets;
    targets.color0 = &first.texture;
    targets.color2 = &third.texture;
    ASSERT_TRUE(driver->SetRenderTargets(targets));
    // With color1 left at its default, SetRenderTargets puts the back buffer in slot 1. SetTargets
    // with a null second texture left that slot empty in the test above.
    EXPECT_EQ(Null()->RenderTargetBound(1), driver->GetBackBuffer());
    EXPECT_NE(Null()->RenderTargetBound(2), nullptr);
    EXPECT_NE(Null()->RenderTargetBound(2), driver->GetBackBuffer());
    d3dDRIVER_INTERFACE* device = driver->GetD3dInterface();
    device->SetColorWrite(true, true, true, true);
    // One bit per slot: 0x4 is 1 << 2, the third target alone. Slot 0 gets write mask 0, and slot
    // 2 gets 0xF, all four channels.
    device->SetColorTargets(0x4);
    EXPECT_EQ(Null()->RenderState(D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(Null()->RenderState(D3DRS_COLORWRITEENABLE2), 0xFu);

    // The new binding must undo the 0x4 selection. Otherwise the first target would keep write
    // mask 0 and later draws would leave no colour in it.
    ASSERT_TRUE(driver->SetTargets(&first.texture, nullptr, vidTARGET_MAIN_DEPTH));
    EXPECT_EQ(Null()->RenderTargetBound(2), nullptr);
    for (const D3DRENDERSTATETYPE state :
         {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})
        EXPECT_EQ(Null()->RenderState(state), 0xFu) << state;
}

TEST_F(D3dDriverCopies, CopyCaptureAndReadBack)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    const vidCLEAR_RECORD red = {{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0};
    // The record holds red, green, blue, alpha, while pixels are read back as ARGB, so opaque red
    // appears as 0xFFFF0000 in all the checks below.
    driver->Clear(vidCLEAR_TARGET, red);
    {
        DrvTarget target(driver->GetDevice(), 1280, 720);
        // Width -1: the whole target, no source rectangle.
        system->ClearLog();
        ASSERT_TRUE(driver->CopyRenderTargetToTexture(&target.texture, 0, 0, -1, -1));
        auto stretches = system->Calls(d3d9OP_StretchRect);
        ASSERT_EQ(stretches.size(), 1u);
        EXPECT_EQ(stretches[0].args[1], 0);   // no source rectangle
        // Texture and back buffer are both 1280x720, so the copy needs no filter.
        EXPECT_EQ(stretches[0].args[4], int64_t(D3DTEXF_NONE));
        DrvPicture read(1280, 720);
        ASSERT_TRUE(driver->ReadTexture(&target.texture, read.picture, false));
        EXPECT_EQ(read.Pixel(0, 0), 0xFFFF0000u);
        // The last pixel is checked along with the first, so a copy that stops short or is shifted
        // does not pass.
        EXPECT_EQ(read.Pixel(1279, 719), 0xFFFF0000u);

        // A smaller texture is filtered down from the given rectangle.
        DrvTarget small(driver->GetDevice(), 64, 64);
        system->ClearLog();
        ASSERT_TRUE(driver->CopyRenderTargetToTexture(&small.texture, 0, 0, 64, 64));
        stretches = system->Calls(d3d9OP_StretchRect);
        ASSERT_EQ(stretches.size(), 1u);
        EXPECT_EQ(stretches[0].args[1], 1);
        // Here a source rectangle is passed and the filter is linear, even though rectangle and
        // texture are both 64x64.
        EXPECT_EQ(stretches[0].args[4], int64_t(D3DTEXF_LINEAR));
        DrvPicture through(32, 32);
        EXPECT_TRUE(driver->ReadTexture(&small.texture, through.picture, true));
        EXPECT_EQ(through.Pixel(31, 31), 0xFFFF0000u);

        // A stretch copy answers the device: done inside both surfaces,
        // refused with a rectangle past the destination's edge.
        DrvTarget wide(driver->GetDevice(), 128, 64);
        vidSTRETCH_COPY copy;
        copy.source = &small.texture;
        copy.destination = &wide.texture;
        // The rectangles hold x, y, width, height. With x = 64 the copy ends at 64 + 64 = 128,
        // exactly the edge of the wide texture, and passes. With x = 128 it would end at 192 and
        // is refused.
        copy.sourceRect[2] = copy.destinationRect[2] = 64;
        copy.sourceRect[3] = copy.destinationRect[3] = 64;
        copy.destinationRect[0] = 64;
        EXPECT_TRUE(driver->StretchCopy(copy));
        copy.destinationRect[0] = 128;
        EXPECT_FALSE(driver->StretchCopy(copy));
        copy.destination = nullptr;
        EXPECT_FALSE(driver->StretchCopy(copy));
    }
    DrvPicture capture(1280, 720);
    ASSERT_TRUE(driver->CaptureBackBuffer(capture.picture));
    EXPECT_EQ(capture.Pixel(640, 360), 0xFFFF0000u);

    // Closed, nothing is copied, captured or read.
    driver->Close();
    // Close keeps the device, so a texture can still be made from it. The refusals below therefore
    // come from the driver being closed, not from a lack of a device.
    DrvTarget closedTarget(driver->GetDevice(), 16, 16);
    EXPECT_FALSE(driver->CaptureBackBuffer(capture.picture));
    EXPECT_FALSE(driver->ReadTexture(&closedTarget.texture, capture.picture, false));
    EXPECT_FALSE(driver->CopyRenderTargetToTexture(&closedTarget.texture, 0, 0, -1, -1));
}

TEST_F(D3dDriverCopies, CaptureNeedsADisplayFormatWithAPictureFormat)
{
    struct {
        uint32_t displayFormat;
        bool captured;
    } const cases[] = {
        {D3DFMT_X8R8G8B8, true},  {D3DFMT_A8R8G8B8, true},  {D3DFMT_R5G6B5, true},
        {D3DFMT_X1R5G5B5, false}, {D3DFMT_A1R5G5B5, false},
    };
    const int32_t index = driver->FindBestMode(1280, 720);
    // Checked before the index is cast to size_t, where -1 would become a huge subscript.
    ASSERT_GE(index, 0);
    for (const auto& c : cases) {
        // Changed before the open, so that the mode is set with this display format. The picture
        // stays 32-bit in all rows, even when the display is 16-bit.
        driver->GetCaps().modes[size_t(index)].displayFormat = c.displayFormat;
        ASSERT_TRUE(OpenMode(1280, 720));
        DrvPicture capture(1280, 720);
        EXPECT_EQ(driver->CaptureBackBuffer(capture.picture), c.captured) << c.displayFormat;
        driver->Close();
    }
    EXPECT_EQ(d3dCaptureFormat(D3DFMT_R8G8B8), 2);
    EXPECT_EQ(d3dCaptureFormat(D3DFMT_X8R8G8B8), 22);
}

TEST_F(D3dDriverFrame, FramesFencesAndStop)
{
    ASSERT_TRUE(OpenMode(1280, 720));
    ASSERT_TRUE(driver->RunFrame());
    ASSERT_TRUE(driver->RunFrame());
    EXPECT_EQ(Null()->PresentCount(), 2u);
    // The device and the driver's own state flag must agree that the scene has ended once a frame
    // is done.
    EXPECT_FALSE(Null()->InScene());
    EXPECT_FALSE(driver->HasState(vidSTATE_IN_SCENE));
    EXPECT_EQ(driver->GetFrameCounter(), 2u);
    EXPECT_EQ(driver->GetLockCount(), 0);

    // A fence is waited for until the device passed it.
    system->QueryAnswers().busyPolls = 3;
    driver->IssueFence(2);
    system->ClearLog();
    driver->WaitFence(2);
    // Three busy answers and then the one that reports completion make 3 + 1 = 4 polls. The fence
    // was issued before the log was cleared, so only the wait is counted.
    EXPECT_EQ(system->CountCalls(d3d9OP_GetData), 4u);
    system->ClearLog();
    // Neither index 6 nor -1 leads to a device call: both are ignored.
    driver->IssueFence(6);
    driver->WaitFence(-1);
    EXPECT_TRUE(system->Log().empty());

    // Stopping closes the driver and releases the device.
    driver->StopDriver();
    EXPECT_FALSE(driver->IsOpen());
    EXPECT_EQ(driver->GetDevice(), nullptr);
    EXPECT_EQ(d3dGetDeviceDriver(), nullptr);
    EXPECT_EQ(vidGetDriver(), nullptr);
}

}   // namespace
