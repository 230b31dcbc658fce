// The shadow-map targets on the null device: made only with the driver's
// shadow-map support, the colour companions by the adapter's class or
// capability bit 21, hardware filtering from the device's answer for the
// 24-bit depth-stencil texture, the random rotation texture level after
// level from one generator sequence, and the builder's 4096-texel pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_rand.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_formats.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

d3d9NULL_SYSTEM* SmNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

class ShadowTargets : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_sm_targets", 1280, 720);
        ASSERT_NE(SmNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        m_system = m_renderer->GetShadowMaps();
        ASSERT_NE(m_system, nullptr);
        m_system->ReleaseTargets();
        m_class = m_driver->GetCaps().gpuClass;
        m_state = m_driver->GetCaps().stateFlags;
    }
    void TearDown() override
    {
        m_driver->GetCaps().gpuClass = m_class;
        m_driver->GetCaps().stateFlags = m_state;
        StopVideo();
    }
    bool Create()
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        return m_system->CreateTargets(*m_driver);
    }

    gsSHADOW_MAP_SYSTEM* m_system = nullptr;
    int32_t m_class = 0;
    uint32_t m_state = 0;
};

}   // namespace

TEST_F(ShadowTargets, WithoutShadowMapSupportNothingIsMade)
{
    m_driver->ClearStateFlags(gsSM_CAP_SHADOW_MAPS);
    EXPECT_FALSE(Create());
    EXPECT_EQ(m_system->GetTargets().depth[0], nullptr);
    EXPECT_EQ(txmGetManager()->FindTexture("__GS_REND_SM0__"), nullptr);
    EXPECT_EQ(txmGetManager()->FindTexture("__GS_REND_SM_RANDOM__"), nullptr);
}

TEST_F(ShadowTargets, EachSizeClassHasItsDepthTargetAndTheColourCompanionsFollowTheAdapter)
{
    struct CASE {
        int32_t gpuClass;
        bool bit21;
        bool colour;
    };
    for (const CASE& c : {CASE{vidGPU_NV_HIGH, false, true}, CASE{vidGPU_ATI_MID, false, false},
                          CASE{vidGPU_ATI_MID, true, true}, CASE{vidGPU_UNKNOWN_2_0, false, false}}) {
        m_system->ReleaseTargets();
        m_driver->GetCaps().gpuClass = c.gpuClass;
        if (c.bit21)
            m_driver->SetStateFlags(gsSM_CAP_COLOUR_TARGETS);
        else
            m_driver->ClearStateFlags(gsSM_CAP_COLOUR_TARGETS);
        ASSERT_TRUE(Create()) << c.gpuClass;
        const gsSM_TARGETS& targets = m_system->GetTargets();
        for (int32_t s = 0; s < gsSM_SIZE_CLASSES; ++s) {
            ASSERT_NE(targets.depth[s], nullptr) << s;
            EXPECT_EQ(targets.depth[s]->GetWidth(), gsSmMapSize(s));
            EXPECT_EQ(targets.depth[s]->format, txmFORMAT_DEPTH24);
            EXPECT_EQ(targets.colour[s] != nullptr, c.colour) << c.gpuClass << " " << s;
            if (targets.colour[s]) {
                EXPECT_EQ(targets.colour[s]->format, c.gpuClass < 4 ? txmFORMAT_NO_COLOUR : 0);
            }
        }
        ASSERT_NE(targets.staticDepth, nullptr);
        EXPECT_EQ(targets.staticDepth->GetWidth(), 1024);
        EXPECT_EQ(targets.staticColour != nullptr, c.colour);
    }
    // Released, the names are gone from the manager.
    m_system->ReleaseTargets();
    EXPECT_EQ(txmGetManager()->FindTexture("__GS_REND_SM4__"), nullptr);
    EXPECT_EQ(m_system->GetTargets().random, nullptr);
}

TEST_F(ShadowTargets, HardwareFilteringFollowsTheDeviceAnswerOnVendorAdapters)
{
    // Outside classes 4-7 filtering is on.
    m_driver->GetCaps().gpuClass = vidGPU_NV_MID;
    ASSERT_TRUE(Create());
    EXPECT_TRUE(m_system->GetTargets().hardwareFilter);
    EXPECT_EQ(m_system->GetTargets().depth[1]->filterFlags, gsSM_SAMPLE_DEPTH_FILTERED);

    // A vendor adapter whose device refuses the depth-stencil texture.
    d3d9NULL_ADAPTER& adapter = SmNullSystem()->Adapters()[0];
    auto& formats = adapter.formats;
    const auto kept = formats;
    formats.erase(std::remove_if(formats.begin(), formats.end(),
                                 [](const d3d9NULL_FORMAT& f) { return f.format == D3DFMT_D24X8; }),
                  formats.end());
    m_driver->GetCaps().gpuClass = vidGPU_ATI_HIGH;
    m_system->ReleaseTargets();
    ASSERT_TRUE(Create());
    EXPECT_FALSE(m_system->GetTargets().hardwareFilter);
    // The null device makes no depth target of a format it refuses: those
    // slots stay empty and the other targets are still made.
    for (txmTEXTURE* depth : m_system->GetTargets().depth) {
        if (depth) {
            EXPECT_EQ(depth->filterFlags, gsSM_SAMPLE_DEPTH_UNFILTERED);
        }
    }
    EXPECT_NE(m_system->GetTargets().random, nullptr);
    formats = kept;
}

TEST_F(ShadowTargets, TheRandomTextureContinuesOneGeneratorSequenceOverItsLevels)
{
    ASSERT_TRUE(Create());
    txmTEXTURE* random = m_system->GetTargets().random;
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->GetWidth(), 256);
    EXPECT_EQ(random->mipLevels, 7);
    EXPECT_EQ(random->filterFlags, gsSM_SAMPLE_RANDOM);
    // The texels the generator gives: level 0's 256 x 256, then level 1's
    // 128 x 128 go on from there.
    m3dRAND expected{0};
    uint8_t texel[4];
    for (int32_t i = 0; i < 256 * 256; ++i)
        gsSmNextRandomTexel(expected, texel);
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    int32_t pitch = 0;
    const uint8_t* level1 = random->Lock(0, 1, pitch);
    ASSERT_NE(level1, nullptr);
    ASSERT_GE(pitch, 128 * 4);
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            gsSmNextRandomTexel(expected, texel);
            const uint8_t* got = level1 + size_t(y) * size_t(pitch) + size_t(x) * 4;
            ASSERT_TRUE(std::equal(texel, texel + 4, got)) << x << "," << y;
        }
    }
    random->Unlock(0);
}

TEST(ShadowTargetTexels, EachTexelIsABiasedRotation)
{
    struct CASE {
        float angle;
        uint8_t bytes[4];
    };
    // (0.5 - 0.5 s, 0.5 + 0.5 s, 0.5 + 0.5 c, 0.5 + 0.5 c) x 255, truncated;
    // the angles sit where the truncation is far from a step.
    for (const CASE& c : {CASE{0.0f, {127, 127, 255, 255}}, CASE{1.5707964f, {0, 255, 127, 127}},
                          CASE{-1.5707964f, {255, 0, 127, 127}}, CASE{3.1415927f, {127, 127, 0, 0}}}) {
        uint8_t out[4];
        gsSmRandomTexel(c.angle, out);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.bytes[i], 1) << c.angle << " " << i;
    }
}

TEST_F(ShadowTargets, TheBuildersTestTargetsAreFourThousandTexelsAndTheFlushWaitsOnAQuery)
{
    m_driver->GetCaps().gpuClass = vidGPU_NV_HIGH;
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    gsSM_TARGETS& targets = m_system->GetTargets();
    ASSERT_TRUE(gsSmCreateTestTargets(*m_driver, targets));
    EXPECT_EQ(targets.testDepth->GetWidth(), 4096);
    EXPECT_EQ(targets.testDepth->format, txmFORMAT_DEPTH24);
    ASSERT_NE(targets.testColour, nullptr);
    EXPECT_EQ(targets.testColour->format, txmFORMAT_NO_COLOUR);
    SmNullSystem()->ClearLog();
    gsSmFlushGpu(*m_driver);
    int32_t issued = 0;
    for (const d3d9CALL& call : SmNullSystem()->Log())
        issued += call.op == d3d9OP_Issue;
    EXPECT_GE(issued, 1);
    gsSmReleaseTestTargets(targets);
    EXPECT_EQ(txmGetManager()->FindTexture("__GS_REND_SM_TEST__"), nullptr);
    // Without the colour companion on a vendor adapter.
    m_driver->GetCaps().gpuClass = vidGPU_ATI_MID;
    ASSERT_TRUE(gsSmCreateTestTargets(*m_driver, targets));
    EXPECT_EQ(targets.testColour, nullptr);
    gsSmReleaseTestTargets(targets);
}
