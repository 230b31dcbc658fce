#include "engine/video/d3d9/d3d_texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/obj/pct_convert.h"
#include "engine/obj/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_formats.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"

namespace {

// A running Direct3D driver over one null adapter (the default one unless
// the test changes `adapter` before Start), opened at 800 x 600, and its
// texture manager.
struct TexDevice : ::testing::Test {
    void SetUp() override
    {
        static const bool started = [] {
            dsDataRuntimeInit();
            return true;
        }();
        ASSERT_TRUE(started);
        adapter = d3d9DefaultNullAdapter();
    }
    void TearDown() override { Stop(); }
    // Starts and opens the driver; gpuClass >= 0 replaces the class the
    // adapter detection gave.
    void Start(int32_t gpuClass = -1)
    {
        if (!psLOADER::Get())
            psLoaderCreate();
        const std::string demo = tvxtest::SourcePath("data/demo").string();
        psLOADER::Get()->AddSearchDirectory(demo.c_str(), false);
        system = new d3d9NULL_SYSTEM({adapter});
        driver = d3dCreateAdapterDriver(system, 0, D3DDEVTYPE_HAL);
        ASSERT_NE(driver, nullptr);
        dsSTRING reason;
        const bool accepted = d3dCheckAdapterCaps(*driver, reason);
        psLOADER::Get()->RemoveSearchDirectory(demo.c_str());
        ASSERT_TRUE(accepted) << reason.CStr();
        ASSERT_GT(d3dBuildModeList(*driver), 0);
        if (gpuClass >= 0)
            driver->GetCaps().gpuClass = gpuClass;
        ASSERT_TRUE(driver->StartDriver());
        const int32_t mode = driver->FindBestMode(800, 600);
        ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
        manager = driver->CreateTextureManager();
        ASSERT_NE(manager, nullptr);
    }
    void Stop()
    {
        delete manager;
        manager = nullptr;
        delete driver;
        driver = nullptr;
        if (system) {
            EXPECT_EQ(system->LiveObjects(), 0u);
            system->Release();
            system = nullptr;
        }
    }
    txmD3D_TEX* Texture(const char* name, uint32_t flags = 0)
    {
        return dynamic_cast<txmD3D_TEX*>(manager->GetTexture(name, flags));
    }
    // The bytes of a level of a 2-D device texture, read through a
    // read-only lock.
    static std::vector<uint8_t> LevelBytes(txmTEXTURE* texture, uint32_t level)
    {
        auto* plain = static_cast<d3d9TEXTURE*>(texture->deviceTexture);
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (!plain || d3d9Failed(plain->GetLevelDesc(level, &desc)) ||
            d3d9Failed(plain->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return {};
        const size_t size = size_t(locked.Pitch) * d3d9RowCount(desc.Format, desc.Height);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + size);
        plain->UnlockRect(level);
        return bytes;
    }

    d3d9NULL_ADAPTER adapter;
    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    txmMANAGER* manager = nullptr;
};

using TexShape = TexDevice;

TEST_F(TexShape, ManagerMakesDeviceTexturesOfTheMappedFormat)
{
    Start();
    txmD3D_TEX* texture = Texture("shape_plain");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->lockedLevel, -1);
    EXPECT_EQ(texture->deviceTexture, nullptr);
    ASSERT_TRUE(texture->Create(64, 32, 255, 17, 1, 1));
    EXPECT_EQ(texture->d3dFormat, D3DFMT_DXT5);
    ASSERT_NE(texture->deviceTexture, nullptr);
    EXPECT_EQ(texture->deviceTexture->GetType(), D3DRTYPE_TEXTURE);
    // 64 x 32 down to 8 x 4: the smallest level keeps 4 texels a side.
    EXPECT_EQ(texture->deviceTexture->GetLevelCount(), 4u);
    EXPECT_NE(texture->flags & txmFLAG_CREATED, 0u);
}

TEST(TexSizeRule, AdjustSizeFollowsTheDeviceLimits)
{
    struct {
        uint32_t caps, maxWidth, maxHeight;
        int32_t levels, width, height;
        int32_t expectWidth, expectHeight;
    } const cases[] = {
        {0, 2048, 2048, 255, 300, 200, 512, 256},   // a full chain: powers of two
        {0, 2048, 2048, 1, 300, 200, 300, 200},     // one level, no requirement
        {D3DPTEXTURECAPS_POW2, 2048, 2048, 1, 300, 200, 512, 256},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 2048, 2048, 1, 300, 200, 300, 200},
        {D3DPTEXTURECAPS_SQUAREONLY, 2048, 2048, 1, 512, 256, 256, 256},
        {0, 0, 0, 1, 512, 300, 256, 256},   // a reported maximum of 0 counts as 256
        {0, 256, 2048, 255, 1000, 3, 256, 4},
        {0, 2048, 2048, 255, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        int32_t w = c.width, h = c.height;
        const bool changed = txmAdjustSize({c.caps, c.maxWidth, c.maxHeight}, c.levels, w, h);
        EXPECT_EQ(w, c.expectWidth) << c.width << "x" << c.height << " caps " << c.caps;
        EXPECT_EQ(h, c.expectHeight) << c.width << "x" << c.height << " caps " << c.caps;
        EXPECT_EQ(changed, c.expectWidth != c.width || c.expectHeight != c.height);
    }
}

}   // namespace
