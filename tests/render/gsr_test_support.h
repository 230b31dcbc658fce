// A renderer over a started video on the null device, for the renderer's
// tests: the configuration at a display size, the render driver the video
// start made, the device open and the renderer's frame hooks installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/ap_application.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "tests/support/data_runtime.h"

namespace tvxtest {

// A one-face node with its render data whose material's base layer holds
// the generated texture of the name (no base layer for a null name); the
// caller destroys it (m3dOBJECT::Destroy).
inline m3dOBJECT* MakeTexturedNode(const char* textureName)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->CreateGeometry();
    node->ResizePositions(3);
    node->ResizeFaces(1);
    for (int32_t c = 0; c < 3; ++c)
        node->SetFaceVertexIndex(0, c, c);
    m3dGEOM_PARTS* parts = node->NewParts();
    parts->Resize(1);
    parts->items[0]->faceCount = 1;
    if (textureName) {
        txmTEXTURE* own = txmGetManager()->GetTexture(textureName, txmFLAG_GENERATED, true);
        EXPECT_NE(own, nullptr);
        parts->items[0]->layers.AddNew(vidMTL_BASE, own, 0, nullptr, -1);
    }
    node->UpdatePartVertexRanges();
    EXPECT_NE(vidORD::Ensure(node), nullptr);
    return node;
}

// The base texture the node's render data shows, and its material's own.
inline txmTEXTURE* ShownTexture(const m3dOBJECT* node)
{
    const vidORD* ord = vidORD::Of(node);
    return ord && ord->partCount > 0 ? ord->parts[0]->drawRecord.mtl.base.tex.Get() : nullptr;
}
inline txmTEXTURE* OwnTexture(const m3dOBJECT* node)
{
    vidMTL_LAYERS& layers = node->GetParts()->items[0]->layers;
    return layers.Count() > 0 ? layers[0].texture[0] : nullptr;
}

class RENDERER_APP final : public apAPPLICATION {
public:
    RENDERER_APP() : apAPPLICATION(dsSTRING()) {}
    void ApplyVideoMode() override { ++applied; }
    int applied = 0;
};

class RENDERER_FIXTURE : public ::testing::Test {
protected:
    // On the null device, as under ctest, also when the program is run by
    // hand where an OpenGL context can be had.
    void StartVideo(const char* folder, int width, int height)
    {
        setenv("TVX_VIDEO", "null", 1);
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
