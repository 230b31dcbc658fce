// GUI render targets over the null device: the registration limit, the
// twelve-texture pool lent in queue order, textures handed on between
// views, the first camera mask of a frame kept, the nodes' own textures put
// back at the end of the frame, a split-screen frame rendering each screen
// in its view's turn, and a node's set texture lasting until its
// records are built again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_setup.h"
#include "engine/draw/vid_ord.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_services.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

struct GUI_STEP {
    int32_t view;
    const txmTEXTURE* target;
    HRESULT clear;   // the device's answer to the last clear before the step
};
std::vector<GUI_STEP>* gGuiSteps = nullptr;

void RecordGuiStep(const char* step, int32_t view, const txmTEXTURE* target)
{
    if (!gGuiSteps || std::string(step) != "gui_screen")
        return;
    const d3d9NULL_SYSTEM* system = dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D());
    const std::vector<d3d9CALL> clears = system ? system->Calls(d3d9OP_Clear) : std::vector<d3d9CALL>();
    gGuiSteps->push_back({view, target, clears.empty() ? D3DERR_INVALIDCALL : clears.back().result});
}

class GsVideoGuiTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_gui", 1280, 720);
        ASSERT_TRUE(gsrGUI_TARGETS::Create());
        m_gui = gsrGUI_TARGETS::Get();
        ASSERT_NE(m_gui, nullptr);
        gGuiSteps = &m_steps;
        gsrSetStepTrace(RecordGuiStep);
    }
    void TearDown() override
    {
        gsrSetStepTrace(nullptr);
        gGuiSteps = nullptr;
        gsrGUI_TARGETS::Destroy();
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::Destroy(node);
        StopVideo();
    }

    // A screen node with a base texture of its own ("own N"), or without
    // a base layer; destroyed with the fixture.
    m3dOBJECT* MakeScreenNode(bool withBaseLayer = true)
    {
        const std::string name = "own " + std::to_string(m_nodes.size());
        m_nodes.push_back(tvxtest::MakeTexturedNode(withBaseLayer ? name.c_str() : nullptr));
        return m_nodes.back();
    }
    static txmTEXTURE* Shown(const m3dOBJECT* node) { return tvxtest::ShownTexture(node); }
    static txmTEXTURE* Own(const m3dOBJECT* node) { return tvxtest::OwnTexture(node); }

    gsrGUI_TARGETS* m_gui = nullptr;
    std::vector<m3dOBJECT*> m_nodes;
    std::vector<GUI_STEP> m_steps;
};

TEST_F(GsVideoGuiTest, ThePoolHoldsTwelveNamedRenderTextures)
{
    ASSERT_EQ(m_gui->GetPoolCount(), gsrGUI_TARGETS::POOL_SIZE);
    for (int32_t i = 0; i < gsrGUI_TARGETS::POOL_SIZE; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Render GUI %d", int(i));
        EXPECT_EQ(m_gui->GetPoolTexture(i), txmGetManager()->FindTexture(name)) << name;
        EXPECT_EQ(m_gui->GetPoolTexture(i)->GetWidth(), 128);
        EXPECT_EQ(m_gui->GetPoolTexture(i)->GetHeight(), 128);
    }
    // A second singleton's pool takes the same textures over.
    txmTEXTURE* first = m_gui->GetPoolTexture(0);
    gsrGUI_TARGETS::Destroy();
    ASSERT_TRUE(gsrGUI_TARGETS::Create());
    m_gui = gsrGUI_TARGETS::Get();
    EXPECT_EQ(m_gui->GetPoolTexture(0), first);
}

TEST_F(GsVideoGuiTest, RegistrationNeedsABaseTextureAndStopsAtTen)
{
    m3dOBJECT* bare = MakeScreenNode(false);
    EXPECT_FALSE(m_gui->AddScreen(bare, 1, 128, 128));
    EXPECT_EQ(bare->flags & gsrNODE_GUI_SCREEN, 0u);
    EXPECT_FALSE(m_gui->AddScreen(nullptr, 1, 128, 128));

    for (int32_t i = 0; i < gsrGUI_TARGETS::MAX_SCREENS; ++i) {
        m3dOBJECT* node = MakeScreenNode();
        ASSERT_TRUE(m_gui->AddScreen(node, i, 128, 128)) << i;
        EXPECT_NE(node->flags & gsrNODE_GUI_SCREEN, 0u);
    }
    // A registered node answers true again without a second entry.
    EXPECT_TRUE(m_gui->AddScreen(m_nodes.back(), 0, 128, 128));
    m3dOBJECT* eleventh = MakeScreenNode();
    const uint32_t before = eleventh->flags;
    EXPECT_FALSE(m_gui->AddScreen(eleventh, 10, 128, 128));
    EXPECT_EQ(eleventh->flags, before);
    EXPECT_EQ(m_gui->GetScreenCount(), gsrGUI_TARGETS::MAX_SCREENS);

    // Removing one clears its flag and makes room.
    m3dOBJECT* removed = m_nodes[1];
    m_gui->RemoveScreen(removed);
    EXPECT_EQ(removed->flags & gsrNODE_GUI_SCREEN, 0u);
    EXPECT_TRUE(m_gui->AddScreen(eleventh, 10, 128, 128));
}

// Registration holds ten, so thirteen screens never reach one frame's
// queue: the pool's limit is shown on PickTexture, the queue order on a
// frame of ten.
TEST_F(GsVideoGuiTest, TwelveTexturesAreLentInQueueOrderAndThenNone)
{
    std::vector<txmTEXTURE*> lent;
    for (int32_t i = 0; i < 13; ++i)
        lent.push_back(m_gui->PickTexture(128, 128));
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(lent[i], m_gui->GetPoolTexture(i)) << i;
    EXPECT_EQ(lent[12], nullptr);

    // In a frame, the first screens in queue order get the textures and the
    // nodes show them; EndFrame puts the own textures back.
    std::vector<m3dOBJECT*> nodes;
    for (int32_t i = 0; i < gsrGUI_TARGETS::MAX_SCREENS; ++i) {
        nodes.push_back(MakeScreenNode());
        ASSERT_TRUE(m_gui->AddScreen(nodes.back(), i, 128, 128));
    }
    for (int32_t i = gsrGUI_TARGETS::MAX_SCREENS - 1; i >= 0; --i)
        m_gui->QueueScreen(nodes[i], 1);
    m_gui->BeginFrame(1);
    for (int32_t q = 0; q < gsrGUI_TARGETS::MAX_SCREENS; ++q) {
        m3dOBJECT* node = nodes[gsrGUI_TARGETS::MAX_SCREENS - 1 - q];
        EXPECT_EQ(m_gui->GetLentTexture(node), m_gui->GetPoolTexture(q)) << q;
        EXPECT_EQ(Shown(node), m_gui->GetPoolTexture(q)) << q;
    }
    m_gui->RenderForCamera(*m_driver, 0);
    EXPECT_EQ(m_steps.size(), size_t(gsrGUI_TARGETS::MAX_SCREENS));
    m_gui->EndFrame();
    EXPECT_EQ(m_gui->GetQueuedCount(), 0);
    for (m3dOBJECT* node : nodes)
        EXPECT_EQ(Shown(node), Own(node));
}

TEST_F(GsVideoGuiTest, ScreensOfDifferentViewsShareTheFirstTexture)
{
    m3dOBJECT* a = MakeScreenNode();
    m3dOBJECT* b = MakeScreenNode();
    m3dOBJECT* both = MakeScreenNode();
    ASSERT_TRUE(m_gui->AddScreen(a, 1, 128, 128));
    ASSERT_TRUE(m_gui->AddScreen(b, 2, 128, 128));
    m_gui->QueueScreen(a, 0x1);
    m_gui->QueueScreen(b, 0x2);
    m_gui->BeginFrame(2);
    EXPECT_EQ(m_gui->GetLentTexture(a), m_gui->GetPoolTexture(0));
    EXPECT_EQ(m_gui->GetLentTexture(b), m_gui->GetPoolTexture(0));
    m_gui->RenderForCamera(*m_driver, 0);
    m_gui->RenderForCamera(*m_driver, 1);
    ASSERT_EQ(m_steps.size(), 2u);
    EXPECT_EQ(m_steps[0].view, 0);
    EXPECT_EQ(m_steps[1].view, 1);
    // Each screen's texture was cleared before the screen was drawn on it
    // (it has no depth and stencil surface, so a clear asking for stencil
    // would be refused and leave the last frame's pixels).
    EXPECT_EQ(m_steps[0].clear, D3D_OK);
    EXPECT_EQ(m_steps[1].clear, D3D_OK);
    EXPECT_EQ(m_steps[0].target, m_gui->GetPoolTexture(0));
    EXPECT_EQ(m_steps[1].target, m_gui->GetPoolTexture(0));
    m_gui->EndFrame();

    // A screen both views see keeps its texture through view 1: the screen
    // of view 1 takes the next one, and the screen is rendered once.
    ASSERT_TRUE(m_gui->AddScreen(both, 3, 128, 128));
    m_steps.clear();
    m_gui->QueueScreen(both, 0x3);
    m_gui->QueueScreen(b, 0x2);
    m_gui->BeginFrame(2);
    EXPECT_EQ(m_gui->GetLentTexture(both), m_gui->GetPoolTexture(0));
    EXPECT_EQ(m_gui->GetLentTexture(b), m_gui->GetPoolTexture(1));
    m_gui->RenderForCamera(*m_driver, 0);
    m_gui->RenderForCamera(*m_driver, 1);
    ASSERT_EQ(m_steps.size(), 2u);
    EXPECT_EQ(m_steps[0].view, 0);
    EXPECT_EQ(m_steps[0].target, m_gui->GetPoolTexture(0));
    EXPECT_EQ(m_steps[1].view, 1);
    m_gui->EndFrame();
}

TEST_F(GsVideoGuiTest, AScreenQueuedTwiceKeepsTheFirstMask)
{
    m3dOBJECT* node = MakeScreenNode();
    m3dOBJECT* unregistered = MakeScreenNode();
    ASSERT_TRUE(m_gui->AddScreen(node, 1, 128, 128));
    m_gui->QueueScreen(node, 0x2);
    m_gui->QueueScreen(node, 0x1);
    m_gui->QueueScreen(unregistered, 0x1);
    EXPECT_EQ(m_gui->GetQueuedCount(), 1);
    EXPECT_EQ(m_gui->GetCameraMask(node), 0x2u);
    m_gui->BeginFrame(2);
    m_gui->RenderForCamera(*m_driver, 0);
    EXPECT_TRUE(m_steps.empty());
    m_gui->RenderForCamera(*m_driver, 1);
    EXPECT_EQ(m_steps.size(), 1u);
    m_gui->EndFrame();
    // The next frame takes a new mask.
    m_gui->QueueScreen(node, 0x1);
    EXPECT_EQ(m_gui->GetCameraMask(node), 0x1u);
    m_gui->EndFrame();
}

TEST_F(GsVideoGuiTest, RemovingAScreenMidFrameGivesItsOwnTextureBack)
{
    m3dOBJECT* node = MakeScreenNode();
    ASSERT_TRUE(m_gui->AddScreen(node, 1, 128, 128));
    m_gui->QueueScreen(node, 0x1);
    m_gui->BeginFrame(1);
    EXPECT_EQ(Shown(node), m_gui->GetPoolTexture(0));
    m_gui->RemoveScreen(node);
    EXPECT_EQ(Shown(node), Own(node));
    EXPECT_EQ(m_gui->GetQueuedCount(), 0);
    EXPECT_EQ(m_gui->PickTexture(128, 128), m_gui->GetPoolTexture(0));
}

// A texture put into a node's records lasts until they are built again:
// the build fills them from the material, also where it kept them since.
TEST_F(GsVideoGuiTest, ANodesSetTextureLastsUntilItsRecordsAreBuiltAgain)
{
    m3dOBJECT* node = MakeScreenNode();
    vidMtlSetupObject(node, nullptr, dsSTRING(), nullptr);
    vidREND_DRIVER* driver = m_renderer->GetRenderDriver();
    const auto build = [&] {
        node->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        driver->BuildRecords(node, 0);
    };
    build();
    build();   // kept from here on
    ASSERT_EQ(Shown(node), Own(node));
    EXPECT_EQ(gsrSetNodeTexture(node, m_gui->GetPoolTexture(0)), Own(node));
    EXPECT_EQ(Shown(node), m_gui->GetPoolTexture(0));
    build();
    EXPECT_EQ(Shown(node), Own(node));
}

TEST_F(GsVideoGuiTest, ASplitScreenFrameRendersEachScreenInItsViewsTurn)
{
    m3dOBJECT* a = MakeScreenNode();
    m3dOBJECT* b = MakeScreenNode();
    ASSERT_TRUE(m_gui->AddScreen(a, 1, 128, 128));
    ASSERT_TRUE(m_gui->AddScreen(b, 2, 128, 128));
    rendVIEW_LIST& set = m_renderer->GetRenderDriver()->GetViews();
    rendDRIVER::ClearViews(set);
    m3dCAMERA camera;
    camera.SetFovDeg(80.0f);
    gsrFRAME_INPUT input;
    input.firstCamera = &camera;
    input.cameraCount = 1;
    input.splitScreenWanted = true;
    m_renderer->BuildCameras(set, input, nullptr);
    m_gui->QueueScreen(a, 0x1);
    m_gui->QueueScreen(b, 0x2);
    ASSERT_TRUE(m_driver->RunFrame());
    ASSERT_EQ(m_steps.size(), 2u);
    EXPECT_EQ(m_steps[0].view, 0);
    EXPECT_EQ(m_steps[1].view, 1);
    // Each screen's texture was cleared before the screen was drawn on it
    // (it has no depth and stencil surface, so a clear asking for stencil
    // would be refused and leave the last frame's pixels).
    EXPECT_EQ(m_steps[0].clear, D3D_OK);
    EXPECT_EQ(m_steps[1].clear, D3D_OK);
    EXPECT_EQ(m_gui->GetQueuedCount(), 0);
    EXPECT_EQ(Shown(a), Own(a));
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

}   // namespace
