#include <gtest/gtest.h>

#include <memory>

#include "engine/draw/vid_rend_driver.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// The video layer's render driver ends each scene's frame with the shader
// cache's frame end, and leaves a hook somebody else installed alone.
TEST(VidRendShaderFrame, TheRenderDriverInstallsTheShaderCacheFrameEnd)
{
    rendSetVideoHooks({});
    {
        vidREND_DRIVER driver;
        EXPECT_EQ(rendGetVideoHooks().endShaderFrame, &vidShaderCacheEndFrame);
        EXPECT_EQ(driver.FinishScene(nullptr), 0);   // no cache

        auto cache = std::make_unique<vid_sdrCACHE>();
        vidSetShaderCache(cache.get());
        EXPECT_EQ(driver.FinishScene(nullptr), 1);
        EXPECT_EQ(cache->GetFrame(), vid_sdrCACHE::FIRST_FRAME + 1);
        cache.reset();
        EXPECT_EQ(vidGetShaderCache(), nullptr);
    }
    rendVIDEO_HOOKS hooks;
    hooks.endShaderFrame = [] { return 7; };
    rendSetVideoHooks(hooks);
    {
        vidREND_DRIVER driver;
        EXPECT_EQ(driver.FinishScene(nullptr), 7);
    }
    rendSetVideoHooks({});
}

}   // namespace
