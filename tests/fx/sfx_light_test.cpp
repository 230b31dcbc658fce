// The light and flare effects on entities: lights made at their object,
// lights of one class excluding and thinning each other, the enable mask,
// the state record, and flares shown with their effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/env/env_flares.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fx/sfx_flare.h"
#include "engine/fx/sfx_light.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_crash.h"
#include "tests/fx/sfx_node_fixture.h"

namespace {

// Debug text gathers in a global because the sink is a plain function that gets the text and
// nothing else. It keeps what earlier tests wrote, so a test clears it before it listens.
std::string gDebug;
// A null text counts as empty, since appending a null pointer to a std::string is undefined.
void KeepDebug(const char* text) { gDebug += text ? text : ""; }

// Each test here needs entities with lights, so the fixture adds the light manager to the node
// fixture. LightClass derives an entity class, Started puts an entity of it on a fresh instance
// and switches its light on, and LightOf reaches the effect.
class SfxLight : public sfx_test::SfxNodeTest {
protected:
    void SetUp() override
    {
        SfxNodeTest::SetUp();
        ASSERT_TRUE(objLIGHT_MNG::Create());
    }
    void TearDown() override
    {
        // The entities go while the light manager still exists, because their effects hold lights.
        // Then the manager goes and the base last, the reverse of SetUp.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        objLIGHT_MNG::Destroy();
        SfxNodeTest::TearDown();
    }

    // A class with one light effect "lamp_light" on the bulb; `keys` go in
    // the effect's section.
    void LightClass(const char* name, const std::string& keys)
    {
        // The keys land after RadiusCtrl has closed but inside lamp_light, so they must balance
        // their own braces and end with a newline. The radius 4 is what the tests below calculate
        // with.
        Derive(name, "entity",
               "sfx {\n lamp_light {\n  parentDesc = \"sfx_light\"\n  nameParent = \"bulb\"\n"
               "  RadiusCtrl {\n   radius = 4\n  }\n" +
                   keys + " }\n}\n");
    }

    // Index 0 is enough because LightClass gives its class a single effect. The result is null
    // when that effect is no light, but an entity without effects must not be passed.
    static sfxLIGHT* LightOf(entENTITY* e) { return dynamic_cast<sfxLIGHT*>(sfxGetEntityEffects(e)->At(0)); }

    // The light is made, or declined, while StartOnNodes starts the entity; the effect's Start
    // afterwards only switches it. A null result means the entity did not start.
    entENTITY* Started(const char* cls, const char* name, float x)
    {
        entENTITY* e = StartOnNodes(cls, name, x);
        if (e)
            LightOf(e)->Start();
        return e;
    }
};

TEST_F(SfxLight, ALightSitsOnItsObjectAndSwitchesWithItsEffect)
{
    // Without a fade the light is off as soon as Stop returns, which the check after Stop needs as
    // no update runs in between.
    LightClass("lamp_t", "  fadeOutDuration = 0\n");
    entENTITY* e = StartOnNodes("lamp_t", "lamp_a", 2.0f);
    ASSERT_NE(e, nullptr);
    sfxLIGHT* effect = LightOf(e);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->GetLight(), nullptr);
    EXPECT_EQ(effect->GetLight()->desc->name, "lamp_a|lamp_light");
    EXPECT_EQ(effect->GetOrigin(), m3dOBJECT::FindByName(e->GetInstance()->GetRootObject(), "bulb"));
    const m3dV at = effect->LightPosition();
    // The instance stands at x = 2 and the bulb is 1 above the body, so the light must be at (2,
    // 1).
    EXPECT_NEAR(at.x, 2.0f, 1e-4f);
    EXPECT_NEAR(at.y, 1.0f, 1e-4f);
    // Both enable bits are set from the beginning, yet the light stays off until the effect
    // starts.
    EXPECT_EQ(effect->GetEnableMask(), 3);
    EXPECT_FALSE(effect->GetLight()->IsOn());

    gDebug.clear();
    // The sink is swapped only around Start, so the exact comparison below sees the text of that
    // one call.
    osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(&KeepDebug);
    effect->Start();
    osSetDebugOutputSink(previous);
    EXPECT_TRUE(effect->GetLight()->IsOn());
    EXPECT_EQ(gDebug, "sfx: lamp_a: light \"lamp_light\" on\n");
    effect->Stop();
    EXPECT_FALSE(effect->GetLight()->IsOn());

    // Scale and intensity go to the light.
    effect->SetScale(2.0f);
    // The radius 4 from the class times the scale 2 gives 8.
    EXPECT_FLOAT_EQ(effect->GetLight()->desc->GetRadius(), 8.0f);
    effect->SetIntensity(0.5f);
    EXPECT_FLOAT_EQ(effect->GetLight()->desc->intensity[0], 0.5f);
}

TEST_F(SfxLight, HideAndShowKindsSelectTheEnableBits)
{
    LightClass("lamp_t", "");
    entENTITY* e = Started("lamp_t", "lamp_a", 0.0f);
    ASSERT_NE(e, nullptr);
    sfxLIGHT* effect = LightOf(e);
    // The argument is a bit's index, not a mask: Hide(0) takes 3 to 2, and Show(1) sets a bit that
    // is already there.
    effect->Hide(0);
    effect->Show(1);
    EXPECT_EQ(effect->GetEnableMask(), 0x2);
    EXPECT_EQ(effect->GetLight()->flags & (objLIGHTF_ON | objLIGHTF_ON2), objLIGHTF_ON2);
    // The value -1 means both bits, and with neither left a started light is off.
    effect->Hide(-1);
    EXPECT_EQ(effect->GetEnableMask(), 0);
    EXPECT_FALSE(effect->GetLight()->IsOn());
    // The value 7 is neither index, so it selects both bits and takes the mask from 0 to 3.
    effect->Show(7);
    EXPECT_EQ(effect->GetEnableMask(), 0x3);
}

TEST_F(SfxLight, DefaultClassLightsAreNeverThinned)
{
    // No classID is given, so the lights fall in the class "def". They stand 3 apart with an
    // exclusive distance of 5, where a named class would decline the second.
    LightClass("plain_t", "  OptimizationParams {\n   exclusiveDistance = 5\n  }\n");
    entENTITY* a = Started("plain_t", "plain_a", 0.0f);
    entENTITY* b = Started("plain_t", "plain_b", 3.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(LightOf(a)->GetLight(), nullptr);
    ASSERT_NE(LightOf(b)->GetLight(), nullptr);
    EXPECT_EQ(sfxFirstLightOfClass(dsSTRID("def")), nullptr);
    gsFRAME_STATE::IncrementFrameCounter();
    sfxUpdateOne(LightOf(a), a, 0.1f);
    sfxUpdateOne(LightOf(b), b, 0.1f);
    EXPECT_FALSE(LightOf(a)->GetLight()->flags & objLIGHTF_DISABLED);
    EXPECT_FALSE(LightOf(b)->GetLight()->flags & objLIGHTF_DISABLED);
}

TEST_F(SfxLight, ABrightLightOfTheClassExcludesTheNextOneWithinReach)
{
    LightClass("street_t", "  classID = \"street_t\"\n  OptimizationParams {\n   exclusiveDistance = 5\n  }\n");
    entENTITY* first = Started("street_t", "street_a", 0.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(LightOf(first)->GetLight(), nullptr);
    // The distance to the first is 3, under the exclusive distance 5. The light at 12 below is out
    // of reach and is made.
    entENTITY* second = Started("street_t", "street_b", 3.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(LightOf(second)->GetLight(), nullptr);   // declined: the first is bright and on
    LightOf(second)->Start();                          // a declined light does nothing
    LightOf(second)->Hide(0);
    entENTITY* far = Started("street_t", "street_far", 12.0f);
    EXPECT_NE(LightOf(far)->GetLight(), nullptr);

    // Dimmed to 0.01 or less, the first no longer excludes.
    LightOf(first)->SetIntensity(0.0008f);   // brightness 3 x 0.0008 x 4 = 0.0096
    entENTITY* third = Started("street_t", "street_c", 3.0f);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(LightOf(third)->GetLight(), nullptr);
    // The list begins with its newest light: third, far, first. The declined second never joined
    // it.
    EXPECT_EQ(sfxFirstLightOfClass(dsSTRID("street_t")), LightOf(third));

    // The frame's pass keeps the newest and suppresses the older one near it.
    gsFRAME_STATE::IncrementFrameCounter();
    sfxUpdateOne(LightOf(first), first, 0.1f);
    EXPECT_TRUE(LightOf(first)->GetLight()->flags & objLIGHTF_DISABLED);
    EXPECT_FALSE(LightOf(third)->GetLight()->flags & objLIGHTF_DISABLED);
    EXPECT_FALSE(LightOf(far)->GetLight()->flags & objLIGHTF_DISABLED);

    // A light that goes leaves its class list whole.
    sfxGetEntityEffects(third)->RemoveAt(0);
    EXPECT_EQ(sfxFirstLightOfClass(dsSTRID("street_t")), LightOf(far));
}

TEST_F(SfxLight, TheStateRecordCarriesTheLightOnlyWhileRunning)
{
    LightClass("lamp_t", "");
    entENTITY* e = StartOnNodes("lamp_t", "lamp_a", 0.0f);
    ASSERT_NE(e, nullptr);
    sfxLIGHT* effect = LightOf(e);
    // The bytes are copied out up to the write position because the buffer belongs to the file,
    // which ends with the lambda.
    auto save = [&]() {
        fioFILE_MEM file;
        file.OpenWrite(64, fioFLAG_WRITE);
        effect->SaveState(file);
        return std::vector<unsigned char>(file.GetBuffer(), file.GetBuffer() + file.GetPosition());
    };
    auto load = [&](std::vector<unsigned char> bytes) {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        return effect->LoadState(file);
    };
    const std::vector<unsigned char> stopped = save();
    ASSERT_EQ(stopped.size(), 5u);   // the flag byte and the size 0
    EXPECT_EQ(stopped[1] | stopped[2] | stopped[3] | stopped[4], 0);

    effect->Start();
    effect->SetIntensity(0.25f);
    const std::vector<unsigned char> running = save();
    ASSERT_EQ(running.size(), 5u + 18u);
    // The effect is changed away from the saved state first, so the checks after the load can pass
    // only with values from the record.
    effect->Stop();
    effect->SetIntensity(1.0f);
    ASSERT_TRUE(load(running));
    EXPECT_TRUE(effect->GetLight()->IsOn());
    EXPECT_FLOAT_EQ(effect->GetLight()->desc->intensity[0], 0.25f);

    // Cut short or claiming more than it holds: refused.
    std::vector<unsigned char> cut(running.begin(), running.begin() + 3);
    EXPECT_FALSE(load(cut));
    std::vector<unsigned char> lying = stopped;
    // The size is now no longer 0 although no byte follows it.
    lying[1] = 0x40;
    EXPECT_FALSE(load(lying));
}

TEST_F(SfxLight, AFlareShowsWithItsEffectInTheSelectedViews)
{
    // The manager must exist before the entity starts, since the flare is made then. It is held by
    // pointer so that the test can end it while the entity lives on.
    auto manager = std::make_unique<gsFLARE_MNG>();
    ASSERT_EQ(gsFLARE_MNG::Get(), manager.get());
    Derive("beacon_t", "entity",
           "sfx {\n glow {\n  parentDesc = \"sfx_flare\"\n  nameParent = \"bulb\"\n  nameTex = \"\"\n  scale = 2\n"
           " }\n}\n");
    entENTITY* e = StartOnNodes("beacon_t", "beacon_a", 0.0f);
    ASSERT_NE(e, nullptr);
    auto* effect = dynamic_cast<sfxFLARE*>(sfxGetEntityEffects(e)->At(0));
    ASSERT_NE(effect, nullptr);
    gsFLARE* flare = effect->GetFlare();
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(manager->GetFlareCount(), 1);
    // The flare exists from the entity's start but stays hidden; Start and Stop of the effect only
    // turn this flag.
    EXPECT_TRUE(flare->GetFlags() & gsFLARE_HIDDEN);
    EXPECT_EQ(flare->GetName(), "beacon_a|glow");
    effect->Start();
    EXPECT_FALSE(flare->GetFlags() & gsFLARE_HIDDEN);
    effect->Hide(1);
    EXPECT_TRUE(flare->View(0).flags & gsFLARE_VIEW_ENABLED);
    EXPECT_FALSE(flare->View(1).flags & gsFLARE_VIEW_ENABLED);
    effect->Show(-1);
    EXPECT_TRUE(flare->View(1).flags & gsFLARE_VIEW_ENABLED);
    effect->SetParam("scale", 3.0f);
    EXPECT_FLOAT_EQ(flare->GetDesc().scale, 3.0f);
    effect->Stop();
    EXPECT_TRUE(flare->GetFlags() & gsFLARE_HIDDEN);

    // The manager's end takes the flare but leaves the entity its instance
    // (the flare is attached to it and owns none); the effect then does
    // nothing.
    objINSTANCE* instance = e->GetInstance();
    const int32_t instances = m_scene->GetInstanceCount();
    manager.reset();
    // The effect's pointer is cleared when the flare goes, so the Start below finds no flare
    // instead of a dangling one.
    EXPECT_EQ(effect->GetFlare(), nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
    EXPECT_EQ(m_scene->FindInstance("beacon_a"), instance);
    effect->Start();
}

}   // namespace
