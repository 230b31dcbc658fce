// The shared-world layer's registration: its list stops at the first
// failure, the difficulty system, the "end_effects" registry, the release of
// game managers, the start of the program's modules, and the preload
// categories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/ai/ai_spawn.h"
#include "engine/app/gs_modules.h"
#include "engine/app/ws_application.h"
#include "engine/app/ws_preload_mng.h"
#include "engine/app/ws_registration.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/player/plr_time_effect.h"
#include "engine/player/plr_ui_observer.h"
#include "engine/player/ws_shields.h"
#include "engine/world/ws_difficulty.h"
#include "engine/world/ws_level_objects.h"
#include "engine/world/ws_material_db.h"
#include "engine/world/ws_objectives_mng.h"
#include "tests/app/shell_test_support.h"

namespace {

std::vector<int> gRan;
template <int N, bool RESULT>
bool Step()
{
    gRan.push_back(N);
    return RESULT;
}

TEST(wsRegistrationList, StopsAtTheFirstFailingStep)
{
    const wsREGISTRATION list[] = {{"one", &Step<1, true>}, {"two", &Step<2, false>}, {"three", &Step<3, true>}};
    gRan.clear();
    EXPECT_FALSE(wsRunRegistrations(list, 3));
    EXPECT_EQ(gRan, (std::vector<int>{1, 2}));
    gRan.clear();
    EXPECT_TRUE(wsRunRegistrations(list, 1));
    EXPECT_TRUE(wsRunRegistrations(list, 0));
}

// The whole list in calling order: the seven steps of the shared world's
// own classes (the opening empty step, the effect entity, the material
// database, the shotgun, the second empty step, the look trigger, the
// vehicle) among the steps of the other files.
TEST(wsRegistrationList, KeepsTheSharedWorldsOrder)
{
    int count = 0;
    const wsREGISTRATION* list = wsGetSharedWorldRegistrations(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(list[i].name);
    const std::vector<std::string> expected = {"AlwaysSucceeds",
                                               "sfxRegisterEntity",
                                               "wsStartMaterialDb",
                                               "wsRegisterPjlTracer",
                                               "wsRegisterSwarmRocket",
                                               "wsRegisterPjlPhys",
                                               "wsStartObjectivesMng",
                                               "plrRegisterFireableProps",
                                               "wsRegisterShotgun",
                                               "plrRegisterControls",
                                               "plrRegisterCamera",
                                               "plrRegisterFlyCamera",
                                               "plrRegisterCursor",
                                               "AlwaysSucceeds",
                                               "wsRegisterLookTrigger",
                                               "wsRegisterVehicle",
                                               "wsRegisterSaveLoadMng",
                                               "wsRegisterObjectives",
                                               "plrRegisterDbgLastCreatedEnt",
                                               "soRegisterUseProcessor",
                                               "plrRegisterTimeEffect",
                                               "wsCreateDifficultySystem",
                                               "plrRegisterUiObservers"};
    EXPECT_EQ(names, expected);
}

class SharedWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        m_registriesBefore = shelltest::ListedRegistries();
        ASSERT_TRUE(iaMANAGER::Get().Init());
    }
    void TearDown() override
    {
        wsDeleteEndEffectsBrand();
        wsReleaseSharedWorld();
        iaMANAGER::Get().RemoveAll();
        iaReleaseActorClasses();
        // (ReleaseGameManagersUndoesTheRegistration runs the shared gameplay
        // registration.)
        shelltest::DeleteRegistriesSince(m_registriesBefore);
    }
    // The actor-class registry "entities" the difficulty system registers in.
    void MakeActorRegistry()
    {
        ASSERT_TRUE(iaRegisterActorClasses());
        actors = iaGetActorBrand();
        ASSERT_NE(actors, nullptr);
    }

    BRAND* actors = nullptr;
    std::vector<std::string> m_registriesBefore;
};

// Before the actor classes exist there is no registry to register the
// difficulty system in: no actor, and the rest of the registration goes on.
TEST_F(SharedWorld, WithoutTheActorRegistryNoDifficultySystemIsMade)
{
    EXPECT_TRUE(wsRegisterSharedWorld());
    EXPECT_EQ(wsGetDifficultySystem(), nullptr);
    EXPECT_NE(wsGetEndEffectsBrand(), nullptr);
}

TEST_F(SharedWorld, RegistersTheDifficultySystemAndTheEndEffectsRegistry)
{
    MakeActorRegistry();
    ASSERT_TRUE(wsRegisterSharedWorld());

    const BRAND_ENTRY* difficulty = actors->FindDesc("difficulty_sys");
    ASSERT_NE(difficulty, nullptr);
    iaOBJECT* actor = wsGetDifficultySystem();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetUpdatePriority(), 70);
    // The other actors are the observer that keeps the navigation
    // indicators, the shield manager, the level-object restorer, the time
    // effect, the objectives manager, the material database and its
    // domains' system. (The usable system is the shared gameplay
    // registration's: usableRegister, tests/smart.)
    ASSERT_NE(plrGetUiObserver(), nullptr);
    ASSERT_NE(wsGetShieldsManager(), nullptr);
    ASSERT_NE(wsGetLevelObjects(), nullptr);
    EXPECT_EQ(wsGetLevelObjects()->GetUpdatePriority(), 86);
    ASSERT_NE(plrGetTimeEffect(), nullptr);
    iaMANAGER::Get().Flush();
    ASSERT_NE(wsGetObjectivesMng(), nullptr);
    ASSERT_NE(wsGetMaterialDb(), nullptr);
    EXPECT_EQ(wsGetMaterialDb()->GetUpdatePriority(), 20);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 8);

    BRAND* endEffects = wsGetEndEffectsBrand();
    ASSERT_NE(endEffects, nullptr);
    EXPECT_TRUE(endEffects->GetReplace());
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("end_effects"), endEffects);
}

// The shared world's entity classes hang under "entity"; of its release
// steps only the material database's does anything: the classes stay.
TEST_F(SharedWorld, RegistersItsEntityClassesAndReleasesOnlyTheMaterialDatabase)
{
    MakeActorRegistry();
    ASSERT_TRUE(entRegisterEntityClasses());
    ASSERT_TRUE(wsRegisterSharedWorld());
    for (const char* name : {"sfx_entity", "ws_look_trigger", "ws_vehicle"}) {
        const BRAND_ENTRY* entry = actors->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_NE(entry->parent, nullptr) << name;
        EXPECT_EQ(std::string(entry->parent->name.CStr()), "entity") << name;
    }
    ASSERT_NE(wsGetMaterialDb(), nullptr);

    wsReleaseSharedWorld();
    EXPECT_EQ(wsGetMaterialDb(), nullptr);
    for (const char* name : {"sfx_entity", "ws_look_trigger", "ws_vehicle"})
        EXPECT_NE(actors->FindDesc(name), nullptr) << name;
}

TEST_F(SharedWorld, ReleaseGameManagersUndoesTheRegistration)
{
    MakeActorRegistry();
    gsSTARTUP_PARAMS params{};
    wsAPPLICATION app(wsAPP_IDENTITY{"Drovanet", &params, "5.48", 1});
    // The module pass runs the shared gameplay, the shared world and the
    // navigation aids.
    ASSERT_TRUE(app.GameInit());
    ASSERT_NE(wsGetEndEffectsBrand(), nullptr);
    ASSERT_NE(wsGetDifficultySystem(), nullptr);
    // The shared gameplay registered the AI classes and started the AI
    // spawn domains' system.
    EXPECT_NE(actors->FindDesc("CACHE8"), nullptr);
    EXPECT_NE(gsGetDomainAiSystem(), nullptr);
    // And the usables' classes with their usable list.
    EXPECT_NE(propGetBrand()->FindDesc("usable_smt"), nullptr);
    EXPECT_NE(useUSABLE_SYSTEM::Get(), nullptr);
    iaMANAGER::Get().Flush();

    app.ReleaseGameManagers();
    EXPECT_EQ(gsGetDomainAiSystem(), nullptr);
    EXPECT_EQ(wsGetEndEffectsBrand(), nullptr);
    EXPECT_EQ(BRAND_LIST::Instance()->FindBrand("end_effects"), nullptr);
    EXPECT_EQ(wsGetDifficultySystem(), nullptr);
    EXPECT_EQ(plrGetUiObserver(), nullptr);
    EXPECT_EQ(useUSABLE_SYSTEM::Get(), nullptr);
    EXPECT_EQ(wsGetShieldsManager(), nullptr);
    EXPECT_EQ(wsGetLevelObjects(), nullptr);
    EXPECT_EQ(plrGetTimeEffect(), nullptr);
    // The level timer the shared gameplay started goes with the level
    // control.
    gsShutdownLevelControl();
    iaMANAGER::Get().Purge();
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
    app.ReleaseGameManagers();   // nothing left: nothing happens
}

// The base names kinds 0 to 21, the game's manager adds 22 to 31; 0 (the
// list itself) and kinds outside the table have the empty name in both.
TEST(wsPreloadMng, NamesTheBlockKinds)
{
    const struct {
        int kind;
        const char* base;
        const char* game;
    } cases[] = {{0, "", ""},
                 {1, "SceneData", "SceneData"},
                 {11, "WaveBanks_strm_file", "WaveBanks_strm_file"},
                 {16, "Scene", "Scene"},
                 {21, "LoadingScreenGfx", "LoadingScreenGfx"},
                 {22, "", "SceneGrs"},
                 {31, "", "AnimBank"},
                 {32, "", ""},
                 {40, "", ""},
                 {-1, "", ""},
                 {1000, "", ""}};
    const gsPRELOAD_MNG base;
    const wsPRELOAD_MNG game;
    const gsPRELOAD_MNG& asBase = game;
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(base.GetKindName(c.kind)), c.base) << c.kind;
        EXPECT_EQ(std::string(asBase.GetKindName(c.kind)), c.game) << c.kind;
    }
}

}   // namespace
