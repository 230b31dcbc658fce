// The effect property "prop_sfx": the class the property registry holds,
// its keys, and what Init does to its owner (effects restarted, scale and
// turn drawn from the shared generator).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/actor/prop_container.h"
#include "engine/fx/sfx_prop.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"
#include "tests/fx/sfx_node_fixture.h"

namespace {

using sfx_test::COUNT_EFFECT;

// Class() derives an entity class with three effects and one property; starting such an entity
// runs the property's Init, and the tests then read what reached the effects through At() and the
// root through TurnZ().
class SfxProp : public sfx_test::SfxNodeTest {
protected:
    void SetUp() override
    {
        // The property registry takes the class's functions when it registers.
        sfxInstallPropClass();
        SfxNodeTest::SetUp();
    }

    // A class of three counting effects "effect", "light", "other" and the
    // property with the keys.
    void Class(const char* name, const std::string& keys, const std::string& extra = "")
    {
        // The keys land inside the "fx" block, so they must be complete lines ending in a newline.
        // The order of the effects fixes the indices for At(): 0 is "effect", 1 "light", 2
        // "other".
        Derive(name, "entity",
               extra +
                   "sfx {\n effect {\n  parentDesc = \"t_counting\"\n }\n light {\n  parentDesc = \"t_counting\"\n "
                   "}\n other {\n  parentDesc = \"t_counting\"\n }\n}\n"
                   "properties {\n fx {\n  type = \"prop_sfx\"\n" +
                   keys + " }\n}\n");
    }

    // The cast is unchecked. It holds because every effect that Class() writes derives from
    // "t_counting"; i must be a valid index.
    static COUNT_EFFECT* At(entENTITY* e, int i) { return static_cast<COUNT_EFFECT*>(sfxGetEntityEffects(e)->At(i)); }

    // The root's turn about Z in degrees; 0 without a local matrix.
    static float TurnZ(entENTITY* e)
    {
        const m3dOBJECT* root = e->GetInstance()->GetRootObject();
        if (!root->localMatrix)
            return 0.0f;
        const m3dMATR& m = *root->localMatrix;
        // The first row holds the cosine and sine of the turn, and 57.29578 converts radians to
        // degrees. Equal entries give 45; a uniform scale cancels out in the ratio.
        return std::atan2(m.m[0][1], m.m[0][0]) * 57.29578f;
    }
};

TEST_F(SfxProp, TheRegistryHoldsTheEffectCodesDescription)
{
    BRAND_KIND* brand = propGetBrand();
    ASSERT_NE(brand, nullptr);
    BRAND_ENTRY* entry = brand->FindDesc("prop_sfx");
    ASSERT_NE(entry, nullptr);
    // The prototype is read only after the entry has been parsed.
    brand->ParseDescTree(entry);
    auto* proto = dynamic_cast<sfxPROP_DESC*>(entry->prototype.Get());
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(proto->GetClassMask().Includes(propENT_DESC::s_classMask));
    EXPECT_FALSE(proto->GetClassMask().Includes(propCONTAINER_DESC::s_classMask));

    // Keys read over the current values; a missing key or section keeps it.
    dsREF_PTR<dscDESC> made = brand->InitDescByName(
        "prop_sfx",
        Section("scaleRnd {\n disp = 0.25\n}\nrandRotY {\n value = 10\n disp = 5\n}\nisSuspendOnDead = false\n"), "",
        nullptr);
    const auto* read = dynamic_cast<const sfxPROP_DESC*>(made.Get());
    ASSERT_NE(read, nullptr);
    // The section gave only disp, so value keeps its default of 1. In the same way rotation[0]
    // keeps 0, because only the key for Y was given.
    EXPECT_FLOAT_EQ(read->scale.value, 1.0f);
    EXPECT_FLOAT_EQ(read->scale.disp, 0.25f);
    EXPECT_FLOAT_EQ(read->rotation[0].value, 0.0f);
    EXPECT_FLOAT_EQ(read->rotation[1].value, 10.0f);
    EXPECT_FLOAT_EQ(read->rotation[1].disp, 5.0f);
    EXPECT_FALSE(read->isSuspendOnDead);

    std::unique_ptr<propBASE> property(propCreateObject(entry));
    ASSERT_NE(dynamic_cast<sfxPROP*>(property.get()), nullptr);
}

TEST_F(SfxProp, InitRestartsEffectAndLightAndScalesEveryEffect)
{
    // With disp 0 the draw has a single outcome, so the scale can be compared exactly.
    Class("debris_t", "  scaleRnd {\n   value = 1\n   disp = 0\n  }\n");
    entENTITY* e = StartOnNodes("debris_t", "debris_t");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(At(e, 0)->IsRunning());
    EXPECT_TRUE(At(e, 1)->IsRunning());
    EXPECT_FALSE(At(e, 2)->IsRunning());
    // One stop on an effect that is running now means it was stopped and then started again.
    EXPECT_EQ(At(e, 0)->stops, 1);   // a restart
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(e, i)->scales, std::vector<float>{1.0f}) << i;
    const m3dV scale = e->GetInstance()->GetScale();
    EXPECT_FLOAT_EQ(scale.x, 1.0f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    EXPECT_FLOAT_EQ(TurnZ(e), 0.0f);
}

TEST_F(SfxProp, AHiddenOwnerIsScaledButNotRestarted)
{
    Class("hidden_debris_t", "  scaleRnd {\n   value = 2\n   disp = 0\n  }\n");
    // The entity is made here without being started, because the hidden flag must be set before
    // StartObject runs the property's Init.
    entENTITY* e = Make("hidden_debris_t", "hidden_debris_t");
    ASSERT_NE(e, nullptr);
    e->SetEntityFlags(entFLAG_HIDDEN);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(e, 0));
    EXPECT_FALSE(At(e, 0)->IsRunning());
    EXPECT_FALSE(At(e, 1)->IsRunning());
    // The scale reaches the effects even though none was restarted.
    EXPECT_EQ(At(e, 0)->scales, std::vector<float>{2.0f});
    EXPECT_FLOAT_EQ(e->GetInstance()->GetScale().y, 2.0f);
}

TEST_F(SfxProp, TurnsOnlyByPositiveDrawsAndEachEntityDrawsAnew)
{
    // The turn is drawn around 0 with a spread of 90, so it can come out negative. The scale keeps
    // its default value of 1, which with disp 0.5 gives 0.5 to 1.5.
    Class("turned_t", "  randRotZ {\n   value = 0\n   disp = 90\n  }\n  scaleRnd {\n   disp = 0.5\n  }\n");
    int turned = 0;
    int still = 0;
    std::set<float> scales;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "turned_t" + std::to_string(i);
        entENTITY* e = StartOnNodes("turned_t", name.c_str());
        ASSERT_NE(e, nullptr);
        const float z = TurnZ(e);
        // Never turned backwards: a draw of 0 or below leaves the root as it was.
        EXPECT_GE(z, 0.0f);
        EXPECT_LT(z, 90.0f);
        if (z > 1e-3f)
            ++turned;
        else
            ++still;
        const float s = At(e, 0)->scales.at(0);
        EXPECT_GE(s, 0.5f);
        EXPECT_LE(s, 1.5f);
        // Effects and instance must show the same number: one draw serves both, rather than one
        // draw each.
        EXPECT_NEAR(e->GetInstance()->GetScale().x, s, 1e-4f);
        scales.insert(s);
    }
    EXPECT_GT(turned, 0);
    EXPECT_GT(still, 0);
    // The set drops equal values, so this allows a few repeats among the 24 entities but fails if
    // they share one draw.
    EXPECT_GT(scales.size(), 20u);
}

// A sound system that hands out buffers that do nothing.
struct SILENT_SOUND final : snd::BUFFER {
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    // Trades the playing flag for the finished one, so a stopped sound never shows both.
    void Stop(bool) override { m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED; }
    void SetVolume(float) override {}
};
struct SILENT_SYSTEM final : snd::SYSTEM {
    snd::BUFFER* GetBuffer(dsSTRID, const snd::PLAY_PARAMS*) override
    {
        // Each buffer is allocated on its own, so the pointers handed out stay valid while the
        // vector grows. The system owns them until it is destroyed.
        sounds.push_back(std::make_unique<SILENT_SOUND>());
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    std::vector<std::unique_ptr<SILENT_SOUND>> sounds;
};

TEST_F(SfxProp, TheHitSoundPlaysOnlyWhenTheClassHasOne)
{
    SILENT_SYSTEM system;
    snd::SetSystem(&system);
    Derive("hitting_base_t", "entity", "");
    // The sound goes on the base class only. "hitting_child_t" adds none itself, so the one sound
    // it plays shows that the lookup reaches an inherited sound.
    ASSERT_NE(Desc("hitting_base_t")->GetSounds().Add(dsSTRID("hit_def")), sndNO_SOUND);
    Class("hitting_t", "");
    Derive("hitting_child_t", "hitting_base_t", "properties {\n fx {\n  type = \"prop_sfx\"\n }\n}\n");
    entENTITY* silent = StartOnNodes("hitting_t", "hitting_t");
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->GetSoundList().Count(), 0);
    entENTITY* hit = StartOnNodes("hitting_child_t", "hitting_child_t");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetSoundList().Count(), 1);
    EXPECT_EQ(hit->GetSoundList().GetHead()->desc->GetId(), dsSTRID("hit_def"));
    // The system is a local of this test and owns the buffers, so the entity's sounds are cleared
    // and the global pointer is reset before it goes out of scope.
    iaIACTOR::ClearSounds(hit);
    snd::SetSystem(nullptr);
}

}   // namespace
