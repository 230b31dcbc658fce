// A renderer over a started video on the null device, for the renderer's
// tests: the configuration at a display size, the render driver the video
// start made, the device open and the renderer's frame hooks installed.
#pragma once

#include <gtest/gtest.h>

#include "engine/app/ap_application.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_driver.h"
#include "tests/support/data_runtime.h"

namespace tvxtest {

class RENDERER_APP final : public apAPPLICATION {
public:
    RENDERER_APP() : apAPPLICATION(dsSTRING()) {}
    void ApplyVideoMode() override { ++applied; }
    int applied = 0;
};

class RENDERER_FIXTURE : public ::testing::Test {
protected:
    void StartVideo(const char* folder, int width, int height)
    {
        ASSERT_TRUE(StartDataRuntime(folder));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigSetInt("Video", "VIDEO_SizeX", width);
        apConfigSetInt("Video", "VIDEO_SizeY", height);
        apSetApplication(&m_app);
        d3dInstallRenderDriverFactory();
        m_renderer = new gsrRENDERER;
        gsrSetRenderer(m_renderer);
        ASSERT_TRUE(gsVideoStart());
        ASSERT_NE(m_renderer->GetRenderDriver(), nullptr);
        ASSERT_TRUE(gsVideoSetMode(gsVIDEO_APPLY_KEEP));
        ASSERT_TRUE(m_renderer->Init());
        m_driver = vidGetDriver();
    }

    void StopVideo()
    {
        vidFRONT_HOOKS hooks = vidGetFrontHooks();
        hooks.drawFrame = nullptr;
        hooks.frameCallback = nullptr;
        hooks.endOfFrame = nullptr;
        vidSetFrontHooks(hooks);
        gsVideoStop();
        delete m_renderer;
        gsrSetRenderer(nullptr);
        apSetApplication(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }

    RENDERER_APP m_app;
    gsrRENDERER* m_renderer = nullptr;
    vidDRIVER* m_driver = nullptr;
};

}   // namespace tvxtest
