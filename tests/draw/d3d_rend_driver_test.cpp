// The copy of a frame's final image into the back buffer (the front end's
// result quad) on the null device.
#include "engine/draw/d3d_rend_driver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/draw/d3d_submit_services.h"
#include "engine/draw/obj_submit.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_desc.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue, so this is opaque
// red.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// SetUp leaves a red 320x180 image and a blue back buffer, so the colour of a back buffer pixel
// tells whether the copy reached it.
struct ResultQuad : ::testing::Test {
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
        const int32_t mode = driver->FindBestMode(1280, 720);
        // The chain stops at the first failure, so a negative mode never reaches SetMode.
        ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
        d3d9TEXTURE* made = nullptr;
        ASSERT_TRUE(d3d9Succeeded(driver->GetDevice()->CreateTexture(320, 180, 1, D3DUSAGE_RENDERTARGET,
                                                                     D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &made)));
        // The image takes over the reference from CreateTexture; TearDown releases it.
        image.deviceTexture = made;
        image.flags = txmFLAG_NO_MIPS;
        image.width = 320;
        image.height = 180;
        // The image red, the back buffer blue.
        ASSERT_TRUE(driver->SetTargets(&image, nullptr, vidTARGET_MAIN_DEPTH));
        // This clear must come before the pop: it lands in the image, the next one in the back
        // buffer.
        driver->Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0});
        driver->PopRenderTargets();
        driver->Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0});
    }
    void TearDown() override
    {
        // What the install put in place goes with the test.
        vidSetFrontHooks(vidFRONT_HOOKS());
        d3dRemoveSubmitServices();
        // TearDown also runs when SetUp failed part way, so there may be no texture yet.
        if (image.deviceTexture)
            image.deviceTexture->Release();
        image.deviceTexture = nullptr;
        delete driver;
        system->Release();
    }
    // The back buffer's pixel at (x, y), read through a capture.
    uint32_t BackPixel(int32_t x, int32_t y)
    {
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, 1280, 720);
        // A failed capture returns 0, which is neither kRed nor kBlue, so the colour checks fail
        // too.
        uint32_t value = 0;
        if (driver->CaptureBackBuffer(picture))
            std::memcpy(&value, picture->images[0] + (size_t(y) * 1280 + size_t(x)) * 4, 4);
        pctPICTURE::Delete(picture);
        return value;
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    txmTEXTURE image{"result"};
};

TEST_F(ResultQuad, TheImageFillsItsRowsOverTheWholeWidth)
{
    // The installed hook is the copy.
    d3dInstallRenderDriverFactory();
    ASSERT_NE(vidGetFrontHooks().drawResultQuad, nullptr);
    // Top 180 plus 360 rows covers rows 180 to 539; rows 179 and 540 are the nearest ones outside.
    vidGetFrontHooks().drawResultQuad(&image, 180, 360, 1280, 720);
    EXPECT_EQ(BackPixel(0, 180), kRed);
    EXPECT_EQ(BackPixel(1279, 539), kRed);
    EXPECT_EQ(BackPixel(640, 179), kBlue);   // the bars are left alone
    EXPECT_EQ(BackPixel(640, 540), kBlue);
}

TEST_F(ResultQuad, RowsOutsideTheBufferOrNoImageCopyNothing)
{
    const struct {
        // In order: starts above the buffer, one row too many, ends at row 730 of 720, no rows, no
        // width.
        int32_t top, rows, width;
    } refused[] = {{-1, 100, 1280}, {0, 721, 1280}, {700, 30, 1280}, {0, 0, 1280}, {0, 720, 0}};
    for (const auto& c : refused)
        EXPECT_FALSE(d3dResultQuad(&image, c.top, c.rows, c.width, 720)) << c.top << " " << c.rows;
    EXPECT_FALSE(d3dResultQuad(nullptr, 0, 720, 1280, 720));
    // This texture is never given a device texture, so there is nothing to copy from.
    txmTEXTURE bare("bare");
    EXPECT_FALSE(d3dResultQuad(&bare, 0, 720, 1280, 720));
    EXPECT_EQ(BackPixel(640, 360), kBlue);

    // Closed last, after the pixel check; the image and rows are valid here, so only the closed
    // driver can cause the refusal.
    driver->Close();
    EXPECT_FALSE(d3dResultQuad(&image, 0, 720, 1280, 720));
}

}   // namespace
