// The preset system: the level's presets by type, activation of the
// "ambient" and "lightzones" types, presets replaced from text, and
// overrides re-applied each frame until stopped.
#include "engine/env/env_preset_sys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_system.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/env/fog_system.h"
#include "engine/level/gs_level.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/video/vid_draw_desc.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Both the debug sink and the error hook write here, so the order of lines from the two is kept
// and can be checked by index.
std::vector<std::string> gPresetLines;
void KeepPresetLine(const char* text) { gPresetLines.emplace_back(text ? text : ""); }

constexpr uint32_t kPresetViews = objLIGHTF_ON | objLIGHTF_ON2;

// "warm": every indoor side white at full alpha (64); "cool": outdoor
// Xpos at full alpha; "bare": no "custom.default".
constexpr const char* kPresetLevel = "presets {\n"
                                     "  ambient {\n"
                                     "    list = [\n"
                                     "      { name = \"warm\"; custom = { default = { indoor = {\n"
                                     "          Xpos = [255 255 255 255]; Xneg = [255 255 255 255] } } } },\n"
                                     "      { name = \"cool\"; custom = { default = { outdoor = {\n"
                                     "          Xpos = [255 255 255 255] } } } },\n"
                                     "      { name = \"bare\" },\n"
                                     "      { custom = { default = { indoor = { Xpos = [1 1 1 1] } } } },\n"
                                     "      { name = \"\" }\n"
                                     "    ]\n"
                                     "  }\n"
                                     "  lightzones {\n"
                                     "    list = [\n"
                                     "      { name = \"zone_all\"; lights = [\"a1\" \"a2\" \"b1\"] },\n"
                                     "      { name = \"only_a1\"; lights = [\"a1\"] },\n"
                                     "      { name = \"no_lights\" }\n"
                                     "    ]\n"
                                     "  }\n"
                                     "  weather { list = [ { name = \"rain\" } ] }\n"
                                     "  DOM { list = [ { name = \"dom1\"; ambient = \"warm\" } ] }\n"
                                     "}\n";

// The scene's params carry the level's presets, but SetUp does not load them: a test calls
// LoadPresets or broadcasts the loading message first. Ambient presets act at once; light zone
// presets record switches that wait for m_system->Update, which also re-applies the overrides.
class PresetsTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(objLIGHT_MNG::Create());
        vidSetCameraCount(1);
        for (const char* name : {"a1", "a2", "b1"}) {
            objLIGHT* light = objLIGHT_MNG::Get()->CreateLight();
            light->desc->name = dsSTRING(name);
            m_lights.push_back(light);
        }
        m_scene = std::make_unique<objSCENE>();
        m_scene->params = Section(kPresetLevel);
        objSetScene(m_scene.get());
        gsSetCurrentLevelName("testlevel");
        gPresetLines.clear();
        m_oldSink = osSetDebugOutputSink(&KeepPresetLine);
        m_oldHook = osSetErrorOutputHook(&KeepPresetLine);
        m_system = gsGetPresetSystem();
        ASSERT_NE(m_system, nullptr);
    }
    void TearDown() override
    {
        osSetErrorOutputHook(m_oldHook);
        osSetDebugOutputSink(m_oldSink);
        gsSetCurrentLevelName(nullptr);
        // The global scene pointer is cleared before m_scene is destroyed, so it does not point to
        // a scene that is gone.
        objSetScene(nullptr);
        m_scene.reset();
        for (objLIGHT* light : m_lights)
            light->Release();
        vidSetCameraCount(0);
        objLIGHT_MNG::Destroy();
        IaActorTest::TearDown();
    }
    // The generic domain system started and the fog system registered
    // beside it (the game's start-up order): the fog system, or null with
    // the failure said. `base` is the generic system.
    static fogSYSTEM* StartFogSystem(gsDOMAIN_SYS*& base)
    {
        base =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        // The order of the conditions matters: the generic system is registered, then started, and
        // the fog type is registered only if both worked.
        if (!base || !base->Start() || !fogRegisterDomainType()) {
            ADD_FAILURE() << "the domain systems did not start";
            return nullptr;
        }
        return fogFindSystem();
    }
    uint32_t Views(const char* name) const
    {
        for (objLIGHT* light : m_lights)
            if (light->desc->name == name)
                return light->flags & kPresetViews;
        // Every bit set, which no masked flag value can equal, so a misspelt name fails the
        // comparison instead of passing as "off".
        return ~0u;
    }
    // The first component of a side of a view's current ambient.
    static float Ambient(int view, int side)
    {
        gsAMBIENT_BLOCK out;
        objLIGHT_MNG::Get()->GetAmbient(view, out);
        return out.colours[side][0];
    }
    // View -1 addresses both views. The first component of the sides is the one set, as it is the
    // one that Ambient reads back.
    static void SetBothAmbients(float value)
    {
        gsAMBIENT_BLOCK block;
        for (auto& side : block.colours)
            side[0] = value;
        objLIGHT_MNG::Get()->SetAmbient(-1, block, true);
    }

    std::vector<objLIGHT*> m_lights;
    std::unique_ptr<objSCENE> m_scene;
    gsPRESET_SYS* m_system = nullptr;
    osDEBUG_OUTPUT_SINK m_oldSink = nullptr;
    osOUTPUT_HOOK m_oldHook = nullptr;
};

TEST_F(PresetsTest, TheLevelsPresetsLoadOnMessage1015)
{
    EXPECT_EQ(m_system->GetTypeCount(), 0);
    EXPECT_EQ(gsFindPresetSystem(), m_system);
    EXPECT_EQ(gsGetPresetSystem(), m_system) << "one instance";
    // The message itself makes the system load; LoadPresets is not called in this test.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_LOADING, 0);
    // "weather" and "DOM" are no preset types.
    EXPECT_EQ(m_system->GetTypeCount(), 2);
    ASSERT_NE(m_system->FindType("ambient"), nullptr);
    ASSERT_NE(m_system->FindType("lightzones"), nullptr);
    EXPECT_EQ(m_system->FindType("weather"), nullptr);
    EXPECT_EQ(m_system->FindType("Ambient"), nullptr) << "case-sensitive";
    // Five elements are listed; the one without a name and the one with an empty name are skipped,
    // leaving three. With the three light zone presets that makes the six of the summary line.
    EXPECT_EQ(m_system->FindType("ambient")->GetPresetCount(), 3);
    EXPECT_NE(m_system->FindType("ambient")->FindPreset("bare"), nullptr);
    EXPECT_EQ(m_system->FindType("ambient")->FindPreset(""), nullptr) << "empty names skipped";
    // One line for the two elements without a name, naming the level.
    ASSERT_EQ(gPresetLines.size(), 2u);
    EXPECT_NE(gPresetLines[0].find("testlevel"), std::string::npos) << gPresetLines[0];
    EXPECT_NE(gPresetLines[0].find("2 presets without a name"), std::string::npos) << gPresetLines[0];
    EXPECT_EQ(gPresetLines[1], "presets: 2 types, 6 presets\n");
}

TEST_F(PresetsTest, ATypeNotInThePresetsDoesNothing)
{
    m_system->LoadPresets();
    SetBothAmbients(3.0f);
    gPresetLines.clear();
    // "fog" is a type the system knows but this level does not list, "weather" is listed but is no
    // type, and "AMBIENT" fails on letter case. Calls with such types must neither start an
    // override nor print a line.
    for (const char* type : {"fog", "weather", "", "AMBIENT"}) {
        m_system->ActivatePreset(type, "warm");
        m_system->DeactivatePreset(type, "warm");
        m_system->UpdatePreset(type, "warm", "x = 1");
        m_system->StartOverridePreset(type, "warm");
    }
    m_system->Update();
    EXPECT_EQ(Ambient(0, 0), 3.0f);
    EXPECT_EQ(m_system->GetOverrideCount(), 0);
    EXPECT_TRUE(gPresetLines.empty());
    // A preset the type does not hold changes nothing either, nor one
    // without "custom.default".
    m_system->ActivatePreset("ambient", "nowhere");
    m_system->ActivatePreset("ambient", "bare");
    EXPECT_EQ(Ambient(1, 0), 3.0f);
}

TEST_F(PresetsTest, AmbientSavesAtTheFirstActivationAndRestoresOnDeactivation)
{
    m_system->LoadPresets();
    gPresetLines.clear();
    SetBothAmbients(5.0f);
    // The 5 is saved here, then the whole block is replaced, so sides the preset leaves out become
    // 0 instead of keeping 5.
    m_system->ActivatePreset("ambient", "warm");
    for (int view = 0; view < 2; ++view) {
        EXPECT_NEAR(Ambient(view, gsAMBIENT_BLOCK::kIndoor), 64.0f, 1e-3f);
        EXPECT_NEAR(Ambient(view, gsAMBIENT_BLOCK::kIndoor + 1), 64.0f, 1e-3f);
        EXPECT_EQ(Ambient(view, gsAMBIENT_BLOCK::kIndoor + 2), 0.0f) << "sides not given are zero";
        EXPECT_EQ(Ambient(view, gsAMBIENT_BLOCK::kOutdoor), 0.0f);
    }
    // A second activation keeps the first save.
    m_system->ActivatePreset("ambient", "cool");
    EXPECT_NEAR(Ambient(0, gsAMBIENT_BLOCK::kOutdoor), 64.0f, 1e-3f);
    // The name plays no part in restoring: the block saved before "warm" comes back, not the
    // values of "warm" that "cool" replaced.
    m_system->DeactivatePreset("ambient", "any name");
    for (int view = 0; view < 2; ++view)
        for (int side = 0; side < 12; ++side)
            EXPECT_EQ(Ambient(view, side), 5.0f) << view << " " << side;
    // The next activation saves again.
    SetBothAmbients(6.0f);
    // Deactivating ended the first save. If it were kept, the result below would be 5 and not 6.
    m_system->ActivatePreset("ambient", "cool");
    m_system->DeactivatePreset("ambient", "cool");
    EXPECT_EQ(Ambient(1, 4), 6.0f);
    // Three activations and two deactivations, one line for each call.
    ASSERT_EQ(gPresetLines.size(), 5u);
    EXPECT_EQ(gPresetLines[0], "presets: ambient warm on\n");
    EXPECT_EQ(gPresetLines[2], "presets: ambient any name off\n");
}

TEST_F(PresetsTest, AmbientDeactivatedBeforeAnyActivationSetsZeros)
{
    m_system->LoadPresets();
    SetBothAmbients(5.0f);
    // With nothing saved, the block put back is all zeros, so the 5 is lost.
    m_system->DeactivatePreset("ambient", "warm");
    for (int view = 0; view < 2; ++view)
        EXPECT_EQ(Ambient(view, 7), 0.0f);
}

TEST_F(PresetsTest, ALightZonePresetSwitchesOffTheRestOfZoneAllInTheSameFrame)
{
    m_system->LoadPresets();
    for (objLIGHT* light : m_lights)
        light->flags |= kPresetViews;
    vidSetCameraCount(2);
    // Requests "zone_all" off and then a1 on. The last request for a light in a frame wins, so a1
    // stays on without going dark in between.
    m_system->ActivatePreset("lightzones", "only_a1");
    EXPECT_EQ(Views("a2"), kPresetViews) << "not before the frame's update";
    m_system->Update();
    EXPECT_EQ(Views("a1"), kPresetViews) << "both views, in split-screen play too";
    EXPECT_EQ(Views("a2"), 0u);
    EXPECT_EQ(Views("b1"), 0u);
    // A preset without lights changes nothing beyond "zone_all".
    for (objLIGHT* light : m_lights)
        light->flags |= kPresetViews;
    // "zone_all" is still switched off, and with no lights to turn back on a1 goes dark as well.
    // The missing preset adds nothing.
    m_system->ActivatePreset("lightzones", "no_lights");
    m_system->ActivatePreset("lightzones", "missing");
    m_system->Update();
    EXPECT_EQ(Views("a1"), 0u);
}

TEST_F(PresetsTest, TwoStartsOfAnOverrideNeedTwoStops)
{
    m_system->LoadPresets();
    SetBothAmbients(5.0f);
    // Starts are counted, not merged: two of the same name make two overrides.
    m_system->StartOverridePreset("ambient", "warm");
    m_system->StartOverridePreset("ambient", "warm");
    EXPECT_EQ(Ambient(0, 0), 5.0f) << "starting does not activate";
    m_system->Update();
    EXPECT_NEAR(Ambient(0, 0), 64.0f, 1e-3f);

    struct STEP {
        const char* type;
        const char* preset;
        int32_t left;
        float afterStop;
    };
    // The first two rows match no override, one by name and one by type, so both overrides stay.
    // The third removes one and deactivates the type, which brings back the saved 5 until the next
    // Update applies "warm" again.
    const STEP steps[] = {
        {"ambient", "cool", 2, 64.0f},   // no override of that name
        {"lightzones", "warm", 2, 64.0f},
        {"ambient", "warm", 1, 5.0f},   // the first stop deactivates once
    };
    for (const STEP& s : steps) {
        m_system->StopOverridePreset(s.type, s.preset);
        EXPECT_EQ(m_system->GetOverrideCount(), s.left) << s.type << " " << s.preset;
        EXPECT_NEAR(Ambient(1, 0), s.afterStop, 1e-3f) << s.type << " " << s.preset;
        m_system->Update();
        EXPECT_NEAR(Ambient(1, 0), 64.0f, 1e-3f) << "re-applied by the one left";
    }
    // With the last override gone, the 9 set next is left alone by Update.
    m_system->StopOverridePreset("ambient", "warm");
    EXPECT_EQ(m_system->GetOverrideCount(), 0);
    SetBothAmbients(9.0f);
    m_system->Update();
    EXPECT_EQ(Ambient(1, 0), 9.0f) << "nothing re-applied";
}

TEST_F(PresetsTest, AnOverrideKeepsItsTypeOverALevelReload)
{
    m_system->LoadPresets();
    SetBothAmbients(5.0f);
    m_system->StartOverridePreset("ambient", "warm");
    // The new level data has no "ambient" type, so FindType no longer finds it, yet the running
    // override still holds the old type with its preset and its saved block. Update can therefore
    // still apply 64, and the stop restores 5.
    m_scene->params = Section("presets { lightzones { list = [] } }\n");
    m_system->LoadPresets();
    EXPECT_EQ(m_system->FindType("ambient"), nullptr);
    m_system->Update();
    EXPECT_NEAR(Ambient(0, 0), 64.0f, 1e-3f);
    m_system->StopOverridePreset("ambient", "warm");
    EXPECT_EQ(Ambient(0, 0), 5.0f);
    EXPECT_EQ(m_system->GetOverrideCount(), 0);
}

TEST_F(PresetsTest, UpdatePresetCreatesAndReplacesFromText)
{
    m_system->LoadPresets();
    // "new" is not in the level's list, so this creates it; the later call for "warm" replaces an
    // existing one. Offset 5 is Zneg, the last of the six sides of the outdoor half.
    m_system->UpdatePreset("ambient", "new", "custom { default { outdoor { Zneg = [255 255 255 255] } } }\n");
    m_system->ActivatePreset("ambient", "new");
    EXPECT_NEAR(Ambient(0, gsAMBIENT_BLOCK::kOutdoor + 5), 64.0f, 1e-3f);
    // Text that does not parse leaves an empty preset: activating it does
    // nothing.
    SetBothAmbients(2.0f);
    // The text ends inside open braces. The old content of "warm" is gone all the same: the preset
    // is still found by name, but it has no "custom.default", so activating it keeps the 2.
    m_system->UpdatePreset("ambient", "warm", "custom { default { ");
    ASSERT_NE(m_system->FindType("ambient")->FindPreset("warm"), nullptr);
    m_system->ActivatePreset("ambient", "warm");
    EXPECT_EQ(Ambient(0, 0), 2.0f);
}

TEST_F(PresetsTest, ScriptsCallTheSystemByName)
{
    m_system->LoadPresets();
    SetBothAmbients(5.0f);
    const sslOBJ_REF script = m_system->GetSslObj();
    ASSERT_FALSE(script.IsNull());
    // Calls a script function by name with text arguments. The vector has to outlive the call,
    // which gets a bare pointer and a count. A result that is not OK fails the test and names the
    // function.
    const auto call = [&](const char* function, std::vector<const char*> texts) {
        std::vector<dsDATA> arguments;
        for (const char* text : texts)
            arguments.emplace_back(dsSTRING(text));
        dsDATA result;
        EXPECT_TRUE(script.CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()), &result).IsOk())
            << function;
    };
    call("UpdatePreset", {"ambient", "lit", "custom { default { indoor { Zpos = [255 255 255 255] } } }"});
    call("ActivatePreset", {"ambient", "lit"});
    // Side 4 is the indoor Zpos set above, so the indoor half starts at index 0.
    EXPECT_NEAR(Ambient(0, 4), 64.0f, 1e-3f);
    call("DeactivatePreset", {"ambient", "lit"});
    EXPECT_EQ(Ambient(0, 4), 5.0f);
    call("StartOverridePreset", {"ambient", "lit"});
    EXPECT_EQ(m_system->GetOverrideCount(), 1);
    call("StopOverridePreset", {"ambient", "lit"});
    EXPECT_EQ(m_system->GetOverrideCount(), 0);
}

// A "fog" preset selects the level's sky-fog preset of its name for both
// cameras; one the fog system has not, nothing.
TEST_F(PresetsTest, AFogPresetSelectsTheSkyFogPresetOfItsName)
{
    m_scene->params = Section("presets { fog { list = [ { name = \"haze\" } ] } }\n");
    m_system->LoadPresets();
    gsDOMAIN_SYS* base = nullptr;
    fogSYSTEM* fog = StartFogSystem(base);
    ASSERT_NE(fog, nullptr);
    // Starts the list over, so the two presets added below get the indices 0 and 1.
    fog->RebuildPresets(nullptr);
    ASSERT_EQ(fog->AddPreset(Section("fog = { density = 0.5 }\n"), "clear"), 0);
    // As the second preset, "haze" has index 1, which differs from both the first preset and the
    // -1 of no selection.
    ASSERT_EQ(fog->AddPreset(Section("fog = { density = 0.75 }\n"), "haze"), 1);
    m_system->ActivatePreset("fog", "mist");
    EXPECT_EQ(fog->GetCamera(0).selected, -1);
    m_system->ActivatePreset("fog", "haze");
    EXPECT_EQ(fog->GetCamera(0).selected, 1);
    EXPECT_EQ(fog->GetCamera(1).selected, 1);
    m_system->DeactivatePreset("fog", "haze");
    EXPECT_EQ(fog->GetCamera(1).selected, 1) << "deactivation changes nothing";
    fogRemoveSystem();
}

// The level's domain systems are walked in update order when it loads, and
// that order is the order of their domains' shared ids: the fog system's
// level start must not move it past systems it was walked before, or every
// later load of a level would give its domains other ids than the first.
TEST_F(PresetsTest, TheFogSystemsLevelStartKeepsItsPlaceInTheDomainWalk)
{
    gsDOMAIN_SYS* base = nullptr;
    fogSYSTEM* fog = StartFogSystem(base);
    ASSERT_NE(fog, nullptr);
    // Lists the two domain systems in the order the iterator meets them and leaves other actors
    // out. The manager is flushed first, so that a change still queued there is in effect for the
    // walk.
    const auto walkOrder = [&] {
        iaMANAGER::Get().Flush();
        std::vector<const iaIACTOR*> systems;
        iaIACTOR_ITERATOR it;
        for (it.Start(); it.Get(); it.Next())
            if (it.Get() == base || it.Get() == fog)
                systems.push_back(it.Get());
        return systems;
    };
    const std::vector<const iaIACTOR*> atStartUp = walkOrder();
    // Both systems must be in the walk, or the comparison below could hold for two empty lists and
    // prove nothing.
    ASSERT_EQ(atStartUp.size(), 2u);
    fog->RebuildPresets(nullptr);   // what the level's start does
    EXPECT_EQ(walkOrder(), atStartUp);
    fogRemoveSystem();
}

}   // namespace
