// The scope view over the null device: the crop of a 16:9 frame for the
// 2:1 scope texture, requests per camera slot, registration, and the scope
// texture swapped onto the nodes seen in a frame and back after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_sniper_screen.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"
#include "tests/render/gsr_test_support.h"

namespace {

// The crop spans one tenth of the frame's width, and its height follows from the 2:1 shape of the
// scope texture. A frame of 1280 x 720 gives 128 x 64; one of 1024 x 512 gives 102.4, cut to 102,
// and a height of 51.
TEST(GsrScopeCrop, TheCentreOfAWideFrameFillsTheScopeTexture)
{
    // The field d is the frame's shape over the texture's: (1280 / 720) / (256 / 128) = 0.889. It
    // also scales the v range: 0.1 * 0.889 is about 0.089, the distance from v0 to v1 within the
    // tolerance.
    struct CASE {
        int32_t w, h, tmpW, tmpH;
        float d;
        int32_t e, f;
        float v0, v1;
    };
    const CASE cases[] = {
        {1280, 720, 320, 180, 0.889f, 128, 64, 0.453f, 0.541f},
        {1024, 512, 256, 128, 1.0f, 102, 51, 0.447f, 0.547f},
        // A temporary smaller than the crop clamps it.
        {1280, 720, 100, 50, 0.889f, 100, 50, 0.453f, 0.541f},
    };
    for (const CASE& c : cases) {
        const gsrSCOPE_CROP crop = gsrScopeCrop(c.w, c.h, 256, 128, c.tmpW, c.tmpH);
        EXPECT_NEAR(crop.aspect, c.d, 0.0005f) << c.w;
        EXPECT_EQ(crop.width, c.e) << c.w;
        EXPECT_EQ(crop.height, c.f) << c.w;
        // The u range is the same in each case, centred on 0.5, while the v range is centred near
        // 0.497 and varies with the frame's shape.
        EXPECT_NEAR(crop.u0, 0.45f, 1e-6f);
        EXPECT_NEAR(crop.u1, 0.55f, 1e-6f);
        EXPECT_NEAR(crop.v0, c.v0, 0.0005f) << c.w;
        EXPECT_NEAR(crop.v1, c.v1, 0.0005f) << c.w;
    }
    // A frame without width gives an empty crop.
    EXPECT_EQ(gsrScopeCrop(0, 720, 256, 128, 320, 180).width, 0);
}

class GsrSniperScreenTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_scope", 1280, 720);
        ASSERT_TRUE(gsrSNIPER_SCREEN::Create());
        m_scope = gsrSNIPER_SCREEN::Get();
        ASSERT_NE(m_scope->GetTexture(), nullptr);
    }
    // The screen goes first, so it holds no pointer to a destroyed node; the nodes go while the
    // video they were made on still runs.
    void TearDown() override
    {
        gsrSNIPER_SCREEN::Destroy();
        for (m3dOBJECT* node : m_nodes)
            m3dOBJECT::Destroy(node);
        StopVideo();
    }
    m3dOBJECT* MakeNode(bool withBase = true)
    {
        // The count of nodes so far makes each name different, so two nodes have textures of their
        // own and can be told apart.
        const std::string name = "scope own " + std::to_string(m_nodes.size());
        m_nodes.push_back(tvxtest::MakeTexturedNode(withBase ? name.c_str() : nullptr));
        return m_nodes.back();
    }
    txmTEXTURE* FullTarget() { return txmGetManager()->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET); }

    gsrSNIPER_SCREEN* m_scope = nullptr;
    // Owns the nodes MakeNode returns; tests must not destroy them.
    std::vector<m3dOBJECT*> m_nodes;
};

TEST_F(GsrSniperScreenTest, TheScopeTextureIsTwoToOne)
{
    EXPECT_EQ(m_scope->GetTexture(), txmGetManager()->FindTexture("SNIPER_SCREEN"));
    EXPECT_EQ(m_scope->GetTexture()->GetWidth(), 256);
    EXPECT_EQ(m_scope->GetTexture()->GetHeight(), 128);
}

TEST_F(GsrSniperScreenTest, RegistrationNeedsABaseTextureAndKeepsOneEntry)
{
    m3dOBJECT* bare = MakeNode(false);
    EXPECT_FALSE(m_scope->Register(bare));
    EXPECT_EQ(bare->flags & gsrNODE_SCOPE_SCREEN, 0u);
    m3dOBJECT* node = MakeNode();
    EXPECT_TRUE(m_scope->Register(node));
    // A second registration succeeds but adds no entry, so the single Unregister below empties the
    // list.
    EXPECT_TRUE(m_scope->Register(node));
    EXPECT_EQ(m_scope->GetCount(), 1);
    EXPECT_NE(node->flags & gsrNODE_SCOPE_SCREEN, 0u);
    m_scope->Unregister(node);
    EXPECT_EQ(m_scope->GetCount(), 0);
    EXPECT_EQ(node->flags & gsrNODE_SCOPE_SCREEN, 0u);
}

TEST_F(GsrSniperScreenTest, ANodeDrawnBySlotOneRendersOnlySlotOnesView)
{
    m3dOBJECT* node = MakeNode();
    ASSERT_TRUE(m_scope->Register(node));
    // The mask has one bit per camera slot: 0x2 is bit 1, so slot 1 is requested and slot 0 is
    // not.
    m_scope->MarkVisible(node, 0x2);
    EXPECT_FALSE(m_scope->IsRequested(0));
    EXPECT_TRUE(m_scope->IsRequested(1));
    txmTEXTURE* frame = FullTarget();
    ASSERT_NE(frame, nullptr);
    // The pool lends its temporary only under the video lock.
    m_driver->LockVideo(__FILE__, __LINE__);
    // Slot 0 has no request, so this call renders nothing and leaves slot 1's request standing.
    m_scope->RenderCamera(*m_driver, 0, frame);
    EXPECT_EQ(m_scope->GetRenderCount(), 0);
    m_scope->RenderCamera(*m_driver, 1, frame);
    EXPECT_EQ(m_scope->GetRenderCount(), 1);
    EXPECT_FALSE(m_scope->IsRequested(1));
    EXPECT_EQ(m_scope->GetLastCrop().width, 128);
    EXPECT_EQ(m_scope->GetLastCrop().height, 64);
    // The request is used up.
    m_scope->RenderCamera(*m_driver, 1, frame);
    m_driver->UnlockVideo(__FILE__, __LINE__);
    EXPECT_EQ(m_scope->GetRenderCount(), 1);
    // Each target pushed while rendering was popped again.
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

TEST_F(GsrSniperScreenTest, SeenNodesShowTheScopeTextureForOneFrame)
{
    m3dOBJECT* seen = MakeNode();
    m3dOBJECT* unseen = MakeNode();
    ASSERT_TRUE(m_scope->Register(seen));
    ASSERT_TRUE(m_scope->Register(unseen));
    m_scope->MarkVisible(seen, 0x1);
    m_scope->ApplyTextures();
    m_scope->ApplyTextures();
    EXPECT_EQ(tvxtest::ShownTexture(seen), m_scope->GetTexture());
    EXPECT_NE(tvxtest::ShownTexture(unseen), m_scope->GetTexture());
    m_scope->RestoreTextures();
    // Applying twice kept the node's own texture, not the scope texture.
    EXPECT_EQ(tvxtest::ShownTexture(seen), tvxtest::OwnTexture(seen));
    // Not seen again: the next frame leaves it alone.
    m_scope->ApplyTextures();
    EXPECT_EQ(tvxtest::ShownTexture(seen), tvxtest::OwnTexture(seen));
}

TEST_F(GsrSniperScreenTest, AFrameRendersTheViewTheNodeWasDrawnFor)
{
    m3dOBJECT* node = MakeNode();
    ASSERT_TRUE(m_scope->Register(node));
    rendVIEW_LIST& set = m_renderer->GetRenderDriver()->GetViews();
    rendDRIVER::ClearViews(set);
    m3dCAMERA camera;
    camera.SetFovDeg(80.0f);
    gsrFRAME_INPUT input;
    input.firstCamera = &camera;
    input.cameraCount = 1;
    input.splitScreenWanted = true;
    m_renderer->BuildCameras(set, input, nullptr);
    // Marked by hand after the views are built, in place of a draw that sees the node. The frame's
    // own hooks must then render, so the test calls neither RenderCamera nor RestoreTextures.
    m_scope->MarkVisible(node, 0x2);
    ASSERT_TRUE(m_driver->RunFrame());
    EXPECT_EQ(m_scope->GetRenderCount(), 1);
    EXPECT_FALSE(m_scope->IsRequested(1));
    EXPECT_EQ(tvxtest::ShownTexture(node), tvxtest::OwnTexture(node));
    EXPECT_EQ(m_driver->GetTargetStackDepth(), 0u);
}

}   // namespace
