// The ambient-occlusion mask on the null device: white when occlusion is
// off, the mask and its smoothing when on, and nothing (the pool as it
// was) when the pool cannot lend both targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/env/services/gs_ssao_view.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/render/gsr_ssao_mask.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

d3d9NULL_SYSTEM* SsaoNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

class SsaoMask : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_ssao_mask", 1280, 720);
        RegisterAllPasses();
        ASSERT_NE(SsaoNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        m_camera.SetNear(0.1f);
        m_camera.SetFar(500.0f);
        m_camera.SetFovXYDeg(90.0f, 60.0f);
    }
    void TearDown() override
    {
        StopVideo();
        vidClearPasses();
    }
    void SetOcclusion(bool on)
    {
        vidSETTINGS settings = m_driver->GetCurrentSettings();
        settings.ssao = on ? 1 : 0;
        m_driver->SetCurrentSettings(settings);
    }
    // Renders the mask with the device's calls recorded.
    txmTEXTURE* Render(txmTEXTURE* start)
    {
        txmTEXTURE* mask = start;
        SsaoNullSystem()->SetRecording(true, true);
        SsaoNullSystem()->ClearLog();
        m_driver->BeginScene();
        gsrRenderSsaoMask(*m_driver, m_camera, nullptr, nullptr, nullptr, mask);
        m_driver->EndScene();
        m_draws = SsaoNullSystem()->Snapshots();
        m_log = SsaoNullSystem()->Log();
        SsaoNullSystem()->SetRecording(false, false);
        return mask;
    }
    // Every free half-resolution target, taken from the pool.
    std::vector<txmTEXTURE*> TakeAllHalfTargets()
    {
        std::vector<txmTEXTURE*> taken;
        while (txmTEXTURE* t = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "TAKEN"))
            taken.push_back(t);
        return taken;
    }

    m3dCAMERA m_camera;
    std::vector<d3d9DRAW_SNAPSHOT> m_draws;
    std::vector<d3d9CALL> m_log;
};

}   // namespace

TEST_F(SsaoMask, WithOcclusionOffTheMaskIsClearedWhite)
{
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    txmMANAGER* textures = txmGetManager();
    if (!textures->FindRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET))
        textures->CreateRenderTargets();
    SetOcclusion(false);
    txmTEXTURE* mask = Render(nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(m_draws.empty());
    std::vector<int64_t> clears;
    for (const d3d9CALL& call : m_log)
        if (call.op == d3d9OP_Clear)
            clears.push_back(call.args[2]);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(uint32_t(clears[0]), 0xFFFFFFFFu);
    // A half-resolution target, lent until the caller returns it.
    EXPECT_EQ(mask->GetWidth(), 640);
    EXPECT_EQ(mask->GetHeight(), 360);
    textures->ReleaseScratchTarget(mask);
}

TEST_F(SsaoMask, WithOcclusionOnTheMaskIsDrawnThenSmoothedIntoTheSecondTarget)
{
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    txmMANAGER* textures = txmGetManager();
    if (!textures->FindRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET))
        textures->CreateRenderTargets();
    SetOcclusion(true);
    m_camera.SetFovXYDeg(90.0f, 60.0f);
    // Turned and tilted, so that its rotation is not its own inverse.
    m_camera.Yaw(35.0f);
    m_camera.Pitch(-20.0f);
    txmTEXTURE* mask = Render(nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(m_draws.size(), 2u);
    // The view the pass reads: the half-angle tangents of the camera, and
    // rows that turn world directions into the camera's own (x right, y
    // up, z ahead), as the pass turns the scene's normals.
    const gsSSAO_VIEW view = gsGetSsaoView();
    EXPECT_NEAR(view.tanHalfFovX, 1.0f, 1e-5f);
    EXPECT_NEAR(view.tanHalfFovY, 0.57735f, 1e-5f);
    const m3dMATR& placement = m_camera.GetPlacement();
    for (int axis = 0; axis < 3; ++axis) {
        const float world[3] = {placement.m[axis][0], placement.m[axis][1], placement.m[axis][2]};
        for (int row = 0; row < 3; ++row) {
            const float turned =
                view.view[row][0] * world[0] + view.view[row][1] * world[1] + view.view[row][2] * world[2];
            EXPECT_NEAR(turned, row == axis ? 1.0f : 0.0f, 1e-5f) << "axis " << axis << ", row " << row;
        }
    }
    // The first target went back to the pool; the result stays lent.
    std::vector<txmTEXTURE*> rest = TakeAllHalfTargets();
    EXPECT_EQ(std::count(rest.begin(), rest.end(), mask), 0);
    for (txmTEXTURE* t : rest)
        textures->ReleaseScratchTarget(t);
    textures->ReleaseScratchTarget(mask);
}

TEST_F(SsaoMask, WithoutTwoFreeTargetsNothingIsDrawnAndThePoolIsAsItWas)
{
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    txmMANAGER* textures = txmGetManager();
    if (!textures->FindRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET))
        textures->CreateRenderTargets();
    txmTEXTURE* sentinel = reinterpret_cast<txmTEXTURE*>(&m_camera);
    for (const bool on : {false, true})
        for (const size_t free : {size_t(0), size_t(1)}) {
            if (!on && free == 1)
                continue;   // one target is enough for the white mask
            SCOPED_TRACE(testing::Message() << (on ? "occlusion on, " : "occlusion off, ") << free << " free");
            SetOcclusion(on);
            std::vector<txmTEXTURE*> taken = TakeAllHalfTargets();
            ASSERT_GE(taken.size(), 2u);
            for (size_t i = 0; i < free; ++i) {
                textures->ReleaseScratchTarget(taken.back());
                taken.pop_back();
            }
            EXPECT_EQ(Render(sentinel), sentinel);
            EXPECT_TRUE(m_draws.empty());
            const std::vector<txmTEXTURE*> left = TakeAllHalfTargets();
            EXPECT_EQ(left.size(), free);
            for (txmTEXTURE* t : left)
                textures->ReleaseScratchTarget(t);
            for (txmTEXTURE* t : taken)
                textures->ReleaseScratchTarget(t);
        }
}
