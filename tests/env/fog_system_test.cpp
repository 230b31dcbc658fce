// The fog per camera: the blends between a camera's preset and the fog
// domains it is in, the sky-fog presets and their selection, the dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/env/fog_system.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/ps/ps_loader.h"

namespace {

fogPARAMS FogOfDensity(float density)
{
    fogPARAMS fog;
    fog.density = density;
    fog.seaLevel = density * 100.0f;   // a linear field to follow the blend by
    return fog;
}

psSECTION FogText(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

// A fog domain of the test's own, listed in `system`, with the target.
class FOG_DOMAINS {
public:
    fogDOMAIN* Add(fogSYSTEM& system, const fogTARGET& target)
    {
        auto* desc = new fogDOMAIN_DESC();
        desc->SetTarget(target);
        auto domain = std::make_unique<fogDOMAIN>();
        domain->SetClassDesc(desc);
        system.AdoptDomain(domain.get());
        m_domains.push_back(std::move(domain));
        return m_domains.back().get();
    }

private:
    std::vector<std::unique_ptr<fogDOMAIN>> m_domains;
};

}   // namespace

// Each step: a domain entered (+), left (-) or time passing; then the
// target's density, the duration and the current density expected.
TEST(FogCamera, TheLastEnteredDomainWinsAndEveryChangeBlends)
{
    const fogTARGET a = {FogOfDensity(0.2f), 2.0f};
    const fogTARGET b = {FogOfDensity(0.4f), 0.5f};
    const fogTARGET instant = {FogOfDensity(0.8f), 0.0f};
    struct STEP {
        char op;   // '+', '-' or 't'
        const fogTARGET* domain;
        float seconds;
        float target, duration, current;
    };
    const STEP steps[] = {
        {'+', &a, 0.0f, 0.2f, 2.0f, 0.1f},      {'t', nullptr, 2.0f, 0.2f, 2.0f, 0.2f},
        {'+', &b, 0.0f, 0.4f, 0.5f, 0.2f},      {'t', nullptr, 0.5f, 0.4f, 0.5f, 0.4f},
        {'-', &b, 0.0f, 0.2f, 2.0f, 0.4f},                                           // back to A's fog over A's time
        {'t', nullptr, 2.0f, 0.2f, 2.0f, 0.2f}, {'-', &b, 0.0f, 0.2f, 2.0f, 0.2f},   // not in B any more: nothing
        {'-', &a, 0.0f, 0.1f, 1.5f, 0.2f},                                           // back to the preset over 1.5 s
        {'t', nullptr, 1.5f, 0.1f, 1.5f, 0.1f}, {'+', &instant, 0.0f, 0.8f, 0.0f, 0.1f},
        {'t', nullptr, 0.0f, 0.8f, 0.0f, 0.8f},   // a transition of 0 jumps
    };
    fogCAMERA camera;
    fogSetCameraFog(camera, FogOfDensity(0.1f));
    int i = 0;
    for (const STEP& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        if (s.op == '+')
            fogEnterDomain(camera, s.domain);
        else if (s.op == '-')
            fogLeaveDomain(camera, s.domain);
        else
            fogAdvance(camera, s.seconds);
        EXPECT_NEAR(camera.target.density, s.target, 1e-6f);
        EXPECT_FLOAT_EQ(camera.duration, s.duration);
        EXPECT_NEAR(camera.current.density, s.current, 1e-6f);
    }
}

TEST(FogCamera, HalfwayTheLinearFieldsAreHalfwayAndTheDensityGeometric)
{
    const fogTARGET thick = {FogOfDensity(0.4f), 2.0f};
    fogCAMERA camera;
    fogSetCameraFog(camera, FogOfDensity(0.1f));
    fogEnterDomain(camera, &thick);
    fogAdvance(camera, 1.0f);
    EXPECT_NEAR(camera.current.seaLevel, 25.0f, 1e-4f);
    EXPECT_NEAR(camera.current.density, 0.2f, 1e-5f);
}

class FogPresets : public ::testing::Test {
protected:
    void SetUp() override
    {
        gsrSKY& sky = gsrGetSky();
        m_fogData = sky.fogData;
        m_skyData = sky.skyData;
        sky.fogData = FogText("fog = { density = 0.25 }\n");
        sky.skyData = psSECTION();
    }
    void TearDown() override
    {
        gsrGetSky().fogData = m_fogData;
        gsrGetSky().skyData = m_skyData;
    }
    psSECTION m_fogData;
    psSECTION m_skyData;
    fogSYSTEM m_system;
};

TEST_F(FogPresets, WithoutPresetsBothCamerasTakeTheFogDataAndTheDumpSaysSo)
{
    m_system.RebuildPresets(nullptr);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(m_system.GetCamera(c).selected, -1) << c;
        EXPECT_FLOAT_EQ(m_system.GetCamera(c).current.density, 0.25f) << c;
    }
    dsSTRING text;
    m_system.DumpState(text);
    const std::string dump = text.CStr();
    EXPECT_EQ(dump.rfind("Current sky-fog presets:\n   <no presets>\nSelected presets:\n"
                         "   Camera0: no preset\n   Camera1: no preset\nFog parameters per camera:\nCamera 0:\n"
                         "density: 0.250000\n",
                         0),
              0u)
        << dump;
    // Selecting an index outside the list while none is selected: nothing.
    m_system.GetCamera(0).current.density = 9.0f;
    m_system.SelectPreset(3, 0, false);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).current.density, 9.0f);
}

TEST_F(FogPresets, SelectingAPresetSetsAllFourBlocksAtOnce)
{
    m_system.RebuildPresets(nullptr);
    ASSERT_EQ(m_system.AddPreset(FogText("fog = { density = 0.5 }\n"), "clear"), 0);
    ASSERT_EQ(m_system.AddPreset(FogText("fog = { density = 0.75; colorMultiplier = 2 }\n"), "haze"), 1);
    // A preset keeps the fog data's keys it does not set.
    EXPECT_FLOAT_EQ(m_system.GetPresets()[0].fog.density, 0.5f);

    const fogTARGET domain = {FogOfDensity(0.1f), 1.0f};
    fogEnterDomain(m_system.GetCamera(1), &domain);
    ASSERT_TRUE(m_system.SelectPresetByName("haze", -1));
    for (int c = 0; c < 2; ++c) {
        const fogCAMERA& camera = m_system.GetCamera(c);
        SCOPED_TRACE(c);
        EXPECT_EQ(camera.selected, 1);
        for (const fogPARAMS* block : {&camera.base, &camera.current, &camera.target, &camera.source})
            EXPECT_FLOAT_EQ(block->density, 0.75f);
        EXPECT_FLOAT_EQ(camera.current.colourMultiplier, 2.0f);
    }
    // The same preset again does nothing; a name no preset has, nothing;
    // names are matched exactly.
    m_system.GetCamera(0).current.density = 9.0f;
    m_system.SelectPresetByName("haze", 0);
    EXPECT_FALSE(m_system.SelectPresetByName("HAZE", 0));
    EXPECT_FALSE(m_system.SelectPresetByName("fog", -1));
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).current.density, 9.0f);
    ASSERT_TRUE(m_system.SelectPresetByName("clear", 1));
    EXPECT_EQ(m_system.GetCamera(0).selected, 1);
    EXPECT_EQ(m_system.GetCamera(1).selected, 0);

    dsSTRING text;
    m_system.DumpState(text);
    EXPECT_NE(
        std::string(text.CStr()).find("   clear\n   haze\nSelected presets:\n   Camera0: haze\n   Camera1: clear\n"),
        std::string::npos)
        << text.CStr();
}

TEST_F(FogPresets, AFogDomainRetargetsTheCameraThatEntersIt)
{
    m_system.RebuildPresets(nullptr);
    FOG_DOMAINS domains;
    fogDOMAIN* a = domains.Add(m_system, {FogOfDensity(0.5f), 2.0f});
    fogDOMAIN* b = domains.Add(m_system, {FogOfDensity(0.75f), 0.5f});
    a->ObjectEnter(0);
    b->ObjectEnter(0);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).target.density, 0.75f);
    EXPECT_FLOAT_EQ(m_system.GetCamera(1).target.density, 0.25f);   // camera 1 is elsewhere
    b->ObjectLeave(0);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).target.density, 0.5f);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).duration, 2.0f);
    a->ObjectLeave(0);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).target.density, 0.25f);
    EXPECT_FLOAT_EQ(m_system.GetCamera(0).duration, 1.5f);
}
