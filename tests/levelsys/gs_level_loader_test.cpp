/*
 * Drives level loads and unloads with small scene files that are built in memory and written to a
 * per-process folder, then checks what reaches the rest of the engine: actor messages, hooks,
 * worker jobs, application state, the static world and lazily made objects. The main fixture
 * prepares the runtime, workers, actors and an empty scene, and unloads the level before taking
 * these apart. Callbacks collect their results in file-level variables, so those must be cleared
 * between tests. A derived fixture records steps and hooks in one shared trace to check their
 * order. The last tests cover hook lists, class database paths and script names without loading a
 * level.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fsm/fsm_state.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_files.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_level_loading.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_level_script_names.h"
#include "engine/level/lvl_static_world.h"
#include "engine/levelsys/gs_level_loader.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/m3d/m3d_release.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ps_array.h"
#include "engine/render/gsr_renderer.h"
#include "tests/obj/obj_load_files.h"
#include "tests/support/data_runtime.h"

namespace {

// Filled by the callbacks that SetUp installs, and cleared there too, because these variables
// outlive each test.
std::vector<std::string> gLoadedNames;
std::vector<std::string> gClassDbPaths;
int gPumps = 0;

void OnLevelLoaded(const dsEVENT* event)
{
    // An event without the parameter is recorded as "(none)", so it shows up as a wrong name in
    // the comparison and no null pointer is read.
    const dsDATA* param = event->FindParam(dsSTRID("param"));
    gLoadedNames.push_back(param ? param->AsString().CStr() : "(none)");
}

// Records the worker indices it ran on.
struct THREAD_JOB : jbmJOB {
    explicit THREAD_JOB(const char* name) : jbmJOB(name) {}
    // Several workers may run this at once, so the lock guards the set. A set also makes the
    // result independent of the order in which workers arrive and of repeated runs on one worker.
    void Run(int threadIndex) override
    {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(threadIndex);
    }
    std::mutex lock;
    std::set<int> threads;
};

// Logs the level messages it receives and the pump count at 1014.
struct LEVEL_PROBE : iaOBJECT {
    explicit LEVEL_PROBE(int32_t priority = 50) : iaOBJECT(priority) {}
    // Ids up to 1000 are left out of the log, which keeps ordinary actor traffic from disturbing
    // the exact sequences the tests compare. The matrix is copied out while the message is
    // handled, and each message still goes on to the base class.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id > 1000)
            ids.push_back(id);
        if (id == iaMSG_LEVEL_AFTER_START)
            pumpsAtAfterStart = gPumps;
        if (id == entMSG_MATRIX && data)
            transform = *reinterpret_cast<const m3dMATR*>(data);
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<int32_t> ids;
    // Stays -1 until message 1014 arrives.
    int pumpsAtAfterStart = -1;
    m3dMATR transform{};
};

using objtest::BYTES;

// A scene file: the crate tree as the level's root (unless withoutRoot),
// the template "crate" and one instance of it, "box1", at (x, 2, 3).
BYTES SmallScene(bool withoutRoot = false, float x = 1.0f)
{
    objSCENE source;
    // The level root and the template get a crate tree each, since AdoptRoot hands the second one
    // to the template while the first is deleted by hand below.
    if (!withoutRoot)
        source.staticRoot = objtest::CrateTree();
    objTEMPLATE* tpl = source.AllocTemplate();
    tpl->name = "crate";
    tpl->AdoptRoot(objtest::CrateTree());
    tpl->flags |= objTPL_FROM_SCENE;
    objINSTANCE* box = source.CreateInstance(tpl, nullptr);
    box->SetName("box1");
    box->SetTemplateName("crate");
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(x, 2.0f, 3.0f);
    box->SetMatrix(placed);
    // The bytes must be taken before the root tree is deleted, as saving walks the source scene.
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); });
    m3dOBJECT::DeleteTree(source.staticRoot);
    return bytes;
}

class LevelLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        // Three workers give the thread indices 0, 1 and 2, which the job checks expect in full.
        jbmMANAGER::Get().InitWithCount(3, 0x20000);
        apResetState(0);
        apResetState2(0);
        iaMANAGER::Get().Init();
        // The level object is started before the probe. From then on the actor manager owns both,
        // so the fixture keeps plain pointers and never deletes them.
        m_level = new gsLEVEL;
        gsSetLevel(m_level);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_level, 0));
        m_probe = new LEVEL_PROBE;
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_probe, 0));
        objSetScene(new objSCENE);
        gsLEVEL_LOADER_HOOKS hooks;
        hooks.loadClassDatabase = [](const char* path) { gClassDbPaths.push_back(path); };
        // The hooks keep pointers to jobs that are members of this fixture, so TearDown has to
        // replace the hooks before the fixture goes away.
        hooks.initLevelJob = &m_init;
        hooks.termLevelJob = &m_term;
        gsSetLevelLoaderHooks(hooks);
        m_event = dsEVENT_MGR::RegisterEventByText("level_loaded");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_event, OnLevelLoaded, 0));
        // The former hook is kept so that TearDown can put it back. Each call of the new one
        // counts as one pump, whatever time it is given.
        m_previousPump = apSetKeepAliveHook([](float) { ++gPumps; });
        gLoadedNames.clear();
        gClassDbPaths.clear();
        gPumps = 0;
        // The process id keeps test programs that run at the same time from overwriting each
        // other's scene files.
        m_folder = "/tmp/tvx_levelsys/loader_" + std::to_string(getpid());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The unload comes first, while the actors, the scene and the job hooks it works with
        // still exist.
        if (gsLEVEL* level = gsGetLevel())
            level->UnloadLevel(nullptr);
        apSetKeepAliveHook(m_previousPump);
        dsEVENT_MGR::Unsubscribe(m_event, OnLevelLoaded, 0);
        gsSetLevelLoaderHooks(gsLEVEL_LOADER_HOOKS());
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        manager.GetListenerMap().Clear();
        // Deletes whichever scene is current now, without relying on it being the one SetUp made.
        delete objGetScene();
        objSetScene(nullptr);
        apResetState(0);
        apResetState2(0);
        std::filesystem::remove_all(m_folder);
    }
    // Returns the full path even if the file could not be opened; the failed expectation has then
    // already marked the test.
    std::string Write(const char* name, const BYTES& bytes)
    {
        const std::string path = m_folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            // An empty vector's data() may be null, which fwrite must not get.
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }
    bool Load(const std::string& path, bool notifyAfterStart = true)
    {
        gsLEVEL_REQUEST request;
        request.SetLevelPath(path.c_str());
        request.notifyAfterStart = notifyAfterStart;
        const bool loaded = m_level->LoadLevel(request);
        // The level_loaded event waits in a queue, so it is delivered here and gLoadedNames is up
        // to date when Load returns. Tests that call LoadLevel directly skip this step.
        dsEVENT_MGR::ProcessEvents();
        return loaded;
    }

    gsLEVEL* m_level = nullptr;       // the actor manager destroys it
    LEVEL_PROBE* m_probe = nullptr;   // the actor manager destroys it
    THREAD_JOB m_init{"init_level"};
    THREAD_JOB m_term{"term_level"};
    int32_t m_event = -1;
    apKEEP_ALIVE_HOOK m_previousPump = nullptr;
    std::string m_folder;
};

}   // namespace

TEST_F(LevelLoaderTest, ASmallLevelLoadsAndUnloads)
{
    const std::string path = Write("small.scn", SmallScene());
    ASSERT_TRUE(Load(path));

    // The event carries the bare level name: the path ending in "/small.scn" arrives as "small",
    // without folder or extension.
    EXPECT_EQ(gLoadedNames, std::vector<std::string>{"small"});
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
    EXPECT_TRUE(gsIsLevelLoaded());
    EXPECT_FALSE(gsIsLevelLoading());
    EXPECT_STREQ(gsCurrentLevelPath(), path.c_str());
    EXPECT_EQ(gClassDbPaths, std::vector<std::string>{m_folder + "/small.clsdb"});
    EXPECT_EQ(m_probe->ids, (std::vector<int32_t>{1015, 1012, 1014, 1016, 1009}));
    // The init job ran on every one of the three workers, not just on the first free one.
    EXPECT_EQ(m_init.threads, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(m_term.threads.empty());   // nothing ran before

    objSCENE* scene = objGetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->staticRoot, nullptr);
    EXPECT_EQ(gsGetCurrentScene(), scene->staticRoot);
    // The mark is checked on the root and on its first child, because the load has to flag the
    // tree below the root as well.
    EXPECT_NE(scene->staticRoot->flags & m3dOBJ_LEVEL_OBJECT, 0u);
    EXPECT_NE(scene->staticRoot->firstChild->flags & m3dOBJ_LEVEL_OBJECT, 0u);
    EXPECT_NE(scene->GetBounds(), nullptr);
    objINSTANCE* box = scene->FindInstance("box1");
    ASSERT_NE(box, nullptr);
    m3dMATR placed;
    box->GetMatrix(placed);
    // Row 3 of the matrix holds the translation, so m[3][1] is the y of the (1, 2, 3) that
    // SmallScene gave the box.
    EXPECT_NEAR(placed.m[3][1], 2.0f, 1e-6f);
    // The tools see the running level's file, its database folder and the
    // templates it holds.
    EXPECT_STREQ(gsRunningLevelFile(), path.c_str());
    EXPECT_STREQ(gsTemplateDbFolder(), m_level->GetPathDB());
    ASSERT_NE(box->tpl, nullptr);
    // The scene has a single template, so it takes slot 0 of the table; after the unload the same
    // slot must be free.
    EXPECT_TRUE(gsGetLevelTemplates()[0].inUse);
    EXPECT_STREQ(gsGetLevelTemplates()[0].name.CStr(), box->tpl->name.CStr());

    m_probe->ids.clear();
    m_level->UnloadLevel(nullptr);
    EXPECT_STREQ(gsRunningLevelFile(), "");
    EXPECT_FALSE(gsGetLevelTemplates()[0].inUse);
    EXPECT_FALSE(apTestState(APP_LEVEL_RUNNING));
    EXPECT_FALSE(gsIsLevelLoaded());
    EXPECT_EQ(m_probe->ids, std::vector<int32_t>{1013});
    // The term job, which had not run during the load, has now run on all three workers.
    EXPECT_EQ(m_term.threads, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(gsGetCurrentScene(), nullptr);
    // The unload empties the scene but leaves a scene object in place, so code that asks for the
    // current scene still gets one between levels.
    ASSERT_NE(objGetScene(), nullptr);
    EXPECT_EQ(objGetScene()->GetInstanceCount(), 0);
    EXPECT_EQ(objGetScene()->staticRoot, nullptr);
    // The unloading mark must be down again once UnloadLevel returns.
    EXPECT_EQ(m_level->GetLevelFlags() & gsLEVEL_FLAG_UNLOADING, 0u);
}

// What the physics world is made from when it takes the level's bounds.
struct STATIC_WORLD_SEEN {
    // The defaults differ from what a good load gives, so a hook that never ran cannot pass the
    // checks.
    bool published = false;
    int32_t objects = -1;
    int32_t count = -1;
    bool byNodeIndex = false;
    std::string file;
};

// Runs in the middle of the load and copies plain values out, so the test can check that moment
// after the load has finished. Without a world the other fields keep their defaults.
void SeeStaticWorld(void* context, const gsLEVEL_HOOK_ARGS&)
{
    auto& seen = *static_cast<STATIC_WORLD_SEEN*>(context);
    const lvlSTATIC_WORLD* world = lvlGetStaticWorld();
    seen.published = world != nullptr;
    if (!world)
        return;
    seen.objects = world->GetObjectCount();
    seen.count = world->GetCount();
    seen.byNodeIndex = true;
    // One empty slot or one object whose node index differs from its slot turns the result false
    // for good. The null test comes before the index is read.
    for (int32_t i = 0; i < world->GetObjectCount(); ++i)
        seen.byNodeIndex = seen.byNodeIndex && world->GetObject(i) && world->GetObject(i)->nodeIndex == i;
    seen.file = world->GetFilePath();
}

// When the physics takes the bounds the level tree is the static world:
// every node at its node index, the same objects the scene's table holds
// once the level is prepared, and the level file, beside which the static
// collision's cache lies (a bare name's file comes from the scene folder).
// The static world goes with the level.
TEST_F(LevelLoaderTest, ThePhysicsWorldIsMadeFromTheLevelTreeAndItsFile)
{
    const std::string path = Write("small.lg", SmallScene());
    fioDirCacheFreeAll();
    // The cache is emptied and given only the test folder, so the bare name "small" can resolve to
    // nothing but the small.lg written above. It is emptied again at the end so that later tests
    // do not search this folder.
    ASSERT_TRUE(fioDirCacheAddRoot(m_folder.c_str()));
    m_level->SetPathScn(m_folder.c_str());
    // The first round asks with the full path and the second with the bare name; both must end at
    // the same file.
    for (const std::string& asked : {path, std::string("small")}) {
        SCOPED_TRACE(asked);
        STATIC_WORLD_SEEN seen;
        ASSERT_TRUE(gsAddLevelHook(gsLEVEL_HOOK_PHYSICS_BOUNDS, SeeStaticWorld, &seen));
        ASSERT_TRUE(Load(asked));
        // The hook holds the address of seen, which lives only for this round, so it is removed
        // before any assertion below can leave the loop body.
        gsRemoveLevelHook(gsLEVEL_HOOK_PHYSICS_BOUNDS, SeeStaticWorld, &seen);
        ASSERT_TRUE(seen.published);
        const objSCENE* scene = objGetScene();
        // More than one object means that nodes below the root are in the world too.
        EXPECT_GT(seen.objects, 1);
        EXPECT_EQ(seen.objects, scene->staticObjects.Count());
        EXPECT_EQ(seen.count, seen.objects);
        EXPECT_TRUE(seen.byNodeIndex);
        // The directory cache joins with the engine's separator.
        std::replace(seen.file.begin(), seen.file.end(), '\\', '/');
        EXPECT_EQ(seen.file, path);
        const lvlSTATIC_WORLD* world = lvlGetStaticWorld();
        ASSERT_NE(world, nullptr);
        // Compares pointers, not contents: both tables must refer to the very same objects.
        for (int32_t i = 0; i < scene->staticObjects.Count(); ++i)
            EXPECT_EQ(world->GetObject(i), scene->staticObjects[i]) << i;
        m_level->UnloadLevel(nullptr);
        EXPECT_EQ(lvlGetStaticWorld(), nullptr);
    }
    fioDirCacheFreeAll();
}

// Without notifyAfterStart no 1009; a second load ends the first level.
TEST_F(LevelLoaderTest, ASecondLoadEndsTheFirstLevel)
{
    const std::string path = Write("small.scn", SmallScene());
    ASSERT_TRUE(Load(path, false));
    EXPECT_EQ(m_probe->ids, (std::vector<int32_t>{1015, 1012, 1014, 1016}));
    m_probe->ids.clear();
    ASSERT_TRUE(Load(path, false));
    // Message 1013, which the unload sends, comes ahead of all messages of the second load.
    EXPECT_EQ(m_probe->ids, (std::vector<int32_t>{1013, 1015, 1012, 1014, 1016}));
    // One instance and not two: the first level's box is gone before the second level's is made.
    EXPECT_EQ(objGetScene()->GetInstanceCount(), 1);
    EXPECT_EQ(gLoadedNames.size(), 2u);
}

// A class event map and a lazily made singleton, counted as they are made
// and freed.
int gMapBuilds = 0;
// Together with gMapBuilds this counts over the whole program run, so the test sets both to zero
// before its first load.
int gSingletonsFreed = 0;
fsmEVENT_MAP* gLevelMap = nullptr;
int* gLevelSingleton = nullptr;

class LEVEL_DESC : public fsmSTATE_DESC {
public:
    // The builder function runs only while gLevelMap is null; later calls return the stored map.
    // It adds no entries and just counts how often a map is built.
    const fsmEVENT_MAP* GetEventMap() const override
    {
        return fsmBuildClassEventMap(gLevelMap, &fsmSTATE_DESC::ClassEventMap,
                                     [](fsmEVENT_MAP& /*map*/) { ++gMapBuilds; });
    }
};

// Makes an int of value 7 on first use and hands over the function that frees it. That function
// gets an untyped pointer, so it casts back before deleting, and it counts only objects that were
// really made.
int* LevelSingleton()
{
    return m3dLazyGlobal<int>(
        gLevelSingleton,
        [](void* object) {
            gSingletonsFreed += object ? 1 : 0;
            delete static_cast<int*>(object);
        },
        [] { return new int(7); });
}

// What the level made on first use goes with it and is made again by the
// next level.
TEST_F(LevelLoaderTest, TheUnloadEmptiesTheLazilyMadeSingletonsAndTheEventMaps)
{
    const std::string path = Write("small.scn", SmallScene());
    const LEVEL_DESC desc;
    gMapBuilds = 0;
    gSingletonsFreed = 0;
    ASSERT_TRUE(Load(path, false));
    // Map and singleton are made while the first level runs, which ties them to that level's
    // unload.
    const fsmEVENT_MAP* first = desc.GetEventMap();
    ASSERT_NE(LevelSingleton(), nullptr);
    EXPECT_EQ(desc.GetEventMap(), first);
    EXPECT_EQ(gMapBuilds, 1);

    ASSERT_TRUE(Load(path, false));
    // The second load has unloaded the first level, and nothing has asked for the two since, so
    // both pointers are null until the calls below make them anew.
    EXPECT_EQ(gLevelMap, nullptr);
    EXPECT_EQ(gLevelSingleton, nullptr);
    EXPECT_EQ(gSingletonsFreed, 1);
    desc.GetEventMap();
    EXPECT_EQ(gMapBuilds, 2) << "the second level builds its map again";
    EXPECT_EQ(*LevelSingleton(), 7);
    m_level->UnloadLevel(nullptr);
    EXPECT_EQ(gSingletonsFreed, 2);
    // After the last unload no lazily built map is left registered, the second one included.
    EXPECT_EQ(fsmLazyEventMapCount(), 0);
}

// Every failure answers false, fires nothing and leaves the system idle.
TEST_F(LevelLoaderTest, ALevelThatCannotBeReadLeavesTheSystemIdle)
{
    const BYTES whole = SmallScene();
    // Keeps the first half of the bytes, so the start of the file is intact and the data breaks
    // off partway.
    const BYTES truncated(whole.begin(), whole.begin() + whole.size() / 2);
    BYTES corrupt = whole;
    // Overwrites bytes 4 to 39 and leaves the first four and the total length as they were, so
    // this case differs from the truncated one.
    std::fill(corrupt.begin() + 4, corrupt.begin() + 40, uint8_t(0xFF));
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"no file", m_folder + "/missing.scn"},
        {"empty path", ""},
        {"no root object", Write("rootless.scn", SmallScene(true))},
        {"truncated", Write("truncated.scn", truncated)},
        {"corrupt", Write("corrupt.scn", corrupt)},
        {"empty file", Write("empty.scn", BYTES())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_probe->ids.clear();
        EXPECT_FALSE(Load(c.path));
        // This list is not cleared between the cases, so it also proves that no earlier case fired
        // the event.
        EXPECT_TRUE(gLoadedNames.empty());
        EXPECT_FALSE(apTestState(APP_LEVEL_RUNNING));
        EXPECT_FALSE(gsIsLevelLoaded());
        EXPECT_FALSE(gsIsLevelLoading());
        EXPECT_EQ(gsGetCurrentScene(), nullptr);
        EXPECT_EQ(objGetScene()->GetInstanceCount(), 0);
        // A failed load may send other messages, so only the start message is ruled out, not an
        // empty log.
        EXPECT_EQ(std::count(m_probe->ids.begin(), m_probe->ids.end(), int32_t(iaMSG_LEVEL_STARTED)), 0);
    }
    // A good level still loads afterwards.
    EXPECT_TRUE(Load(Write("small.scn", SmallScene())));
}

// Message 1014 pumps before the 100th and the 200th actor of 250.
TEST_F(LevelLoaderTest, MessageAfterStartPumpsOncePerHundredActors)
{
    // The level object and the probe are two of the 250.
    std::vector<LEVEL_PROBE*> actors;
    // Priority 60 puts these actors between the probe at 50 and the last one at 200.
    for (int i = 0; i < 248; ++i) {
        actors.push_back(new LEVEL_PROBE(60));
        ASSERT_TRUE(iaMANAGER::Get().StartObject(actors.back(), 0));
    }
    LEVEL_PROBE* last = new LEVEL_PROBE(200);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(last, 0));
    const std::string path = Write("small.scn", SmallScene());
    ASSERT_TRUE(Load(path));
    // The probe (priority 50) is visited first after the level object; the
    // last actor after every other.
    EXPECT_EQ(last->pumpsAtAfterStart - m_probe->pumpsAtAfterStart, 2);
}

TEST_F(LevelLoaderTest, AnAnchorMissingFromTheOldLevelKeepsTheKeptAnchor)
{
    ASSERT_TRUE(Load(Write("small.scn", SmallScene())));
    gsLEVEL_REQUEST request;
    request.SetAnchorName("box1");
    // The anchor is looked up in the running level, so name and matrix come from the instance that
    // SmallScene placed at (1, 2, 3).
    m_level->TakeAnchor(&request);
    EXPECT_STREQ(m_level->GetAnchorName(), "box1");
    EXPECT_NEAR(m_level->GetAnchorMatrix().m[3][2], 3.0f, 1e-6f);

    request.SetAnchorName("nowhere");
    m_level->TakeAnchor(&request);
    // The failed lookup changes neither part: the name is still "box1" and the x in row 3 is still
    // 1.
    EXPECT_STREQ(m_level->GetAnchorName(), "box1");
    EXPECT_NEAR(m_level->GetAnchorMatrix().m[3][0], 1.0f, 1e-6f);

    // A null request is the way to drop the anchor, which empties the name and resets the matrix
    // to identity.
    m_level->TakeAnchor(nullptr);
    EXPECT_STREQ(m_level->GetAnchorName(), "");
    EXPECT_TRUE(m_level->GetAnchorMatrix().IsIdentity());
}

// The anchor's move from the old level to the new one reaches every actor.
TEST_F(LevelLoaderTest, TheAnchorTransformMovesOldPlacementsToTheNewAnchor)
{
    ASSERT_TRUE(Load(Write("first.scn", SmallScene(false, 1.0f))));
    gsLEVEL_REQUEST request;
    request.SetLevelPath(Write("second.scn", SmallScene(false, 11.0f)).c_str());
    request.SetAnchorName("box1");
    m_probe->ids.clear();
    // The load takes the anchor from the old level by itself; no TakeAnchor call is needed before
    // it.
    ASSERT_TRUE(m_level->LoadLevel(request));
    EXPECT_EQ(std::count(m_probe->ids.begin(), m_probe->ids.end(), int32_t(entMSG_MATRIX)), 1);
    // The box stands at x = 1 in the old level and at x = 11 in the new one, so the move is 11 - 1
    // = 10 in x. Its y and z are equal in both levels, which gives 0, and there is no rotation.
    EXPECT_NEAR(m_probe->transform.m[3][0], 10.0f, 1e-5f);
    EXPECT_NEAR(m_probe->transform.m[3][1], 0.0f, 1e-5f);
    EXPECT_NEAR(m_probe->transform.m[3][2], 0.0f, 1e-5f);
    EXPECT_NEAR(m_probe->transform.m[0][0], 1.0f, 1e-5f);

    // Without a kept anchor nothing is sent.
    m_probe->ids.clear();
    m_level->TakeAnchor(nullptr);
    // Having nothing to apply counts as success.
    EXPECT_TRUE(m_level->ApplyAnchor());
    EXPECT_TRUE(m_probe->ids.empty());
}

// The loading trace: "L<n>" and "U<n>" for the steps, the names of the
// hooks run between them.
std::vector<std::string> gTrace;

// TraceHook uses the hook point as the index, so the names must stand in the order of the hook
// enumeration. A point without a name would leave a null entry here, which cannot be turned into a
// string.
const char* const kHookNames[gsLEVEL_HOOK_COUNT] = {"physics_enter",
                                                    "physics_leave",
                                                    "pools",
                                                    "loading_screen",
                                                    "world",
                                                    "world_release",
                                                    "texture_progress",
                                                    "effect_descs",
                                                    "root_register",
                                                    "physics_bounds",
                                                    "sound_zones",
                                                    "shadow_load",

                                                    "physics_ready",
                                                    "section_cache",
                                                    "anim_projects",
                                                    "model_data",
                                                    "smart_descs",
                                                    "objects_created",
                                                    "instance",
                                                    "managers",
                                                    "visibility",
                                                    "hdr",
                                                    "anim_collision",
                                                    "light_lists",
                                                    "visibility_release",
                                                    "pending_clear",
                                                    "async",
                                                    "shadow_unload",
                                                    "postproc",
                                                    "video_release",
                                                    "sound_end",
                                                    "render_root",
                                                    "effects_reset",
                                                    "lights_reset",
                                                    "instance_walk",
                                                    "render_scene",
                                                    "physics_release",
                                                    "pooled",
                                                    "template_lists",
                                                    "anim_preload",
                                                    "async_2",
                                                    "material",
                                                    "brand_descs",
                                                    "math"};

// One function serves all points because the arguments tell which point is running; the context is
// not needed.
void TraceHook(void*, const gsLEVEL_HOOK_ARGS& args) { gTrace.push_back(kHookNames[args.point]); }

// Adds the recording of steps and hooks to the level fixture, so a test can compare the whole
// course of a load as one list of words.
class LevelTraceTest : public LevelLoaderTest {
protected:
    void SetUp() override
    {
        LevelLoaderTest::SetUp();
        gTrace.clear();
        for (int point = 0; point < gsLEVEL_HOOK_COUNT; ++point)
            ASSERT_TRUE(gsAddLevelHook(gsLEVEL_HOOK(point), TraceHook, nullptr));
        // Steps and hooks go into the same list, which is what shows between which steps a hook
        // ran.
        gsSetLevelStepObserver(
            [](bool unload, int step) { gTrace.push_back((unload ? "U" : "L") + std::to_string(step)); });
    }
    void TearDown() override
    {
        // Observer and hooks are taken out before the base class unloads the level, so that
        // closing unload is not recorded.
        gsSetLevelStepObserver(nullptr);
        gsClearLevelHooks();
        LevelLoaderTest::TearDown();
    }
};

// Words are parted by exactly one space; two in a row would give an empty word. For the last word
// find returns npos, and substr then simply stops at the end of the text.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

// A first load (nothing to unload), then the unload of the running level:
// every step in order with the subsystems' work between them.
TEST_F(LevelTraceTest, TheLoadsThirtyStepsAndTheUnloadsElevenRunInOrder)
{
    ASSERT_TRUE(Load(Write("small.scn", SmallScene())));
    // The load runs the unload inside itself between L4 and L5. With no level running it goes from
    // U2 straight to U11, so steps U3 to U10 are missing. The physics is therefore entered twice
    // and left twice.
    EXPECT_EQ(
        gTrace,
        Split("L1 physics_enter L2 loading_screen L3 L4 U1 physics_enter pending_clear U2 async U11 "
              "physics_leave L5 pools anim_projects model_data smart_descs world L6 L7 L8 texture_progress L9 L10 "
              "effect_descs L11 L12 L13 root_register physics_bounds L14 L15 sound_zones L16 L17 objects_created "
              "L18 L19 L20 "
              "L21 instance managers visibility hdr anim_collision light_lists L22 L23 shadow_load "
              "L24 L25 L26 L27 L28 L29 physics_ready section_cache L30 physics_leave"));

    gTrace.clear();
    m_level->UnloadLevel(nullptr);
    const std::string unload = "U1 physics_enter pending_clear U2 U3 U4 U5 pools shadow_unload postproc video_release "
                               "U6 sound_end U7 visibility_release U8 U9 render_root effects_reset lights_reset "
                               "instance_walk U10 render_scene physics_release async pooled template_lists "
                               "anim_preload async_2 material brand_descs math U11 physics_leave";
    // With a level running, all eleven steps appear, and one physics_enter and one physics_leave
    // enclose the work.
    EXPECT_EQ(gTrace, Split(unload));

    // The same level again leaves out the walks that release the scene's
    // templates and the class descriptions.
    ASSERT_TRUE(Load(Write("small.scn", SmallScene())));
    apSetState2(APP_SAME_LEVEL);
    gTrace.clear();
    m_level->UnloadLevel(nullptr);
    std::vector<std::string> same = Split(unload);
    // Each of these names stands exactly once in the expected text, which the erase relies on: a
    // name that is not found would make it erase the end position. All other entries must keep
    // their order.
    for (const char* dropped : {"render_root", "instance_walk", "brand_descs"})
        same.erase(std::find(same.begin(), same.end(), dropped));
    EXPECT_EQ(gTrace, same);
}

// Every failure releases the physics world it made and leaves physics idle.
TEST_F(LevelTraceTest, AFailedLoadReleasesThePhysicsWorld)
{
    // One load has no path at all and the other has a readable file without a root. Both get as
    // far as making the physics world.
    for (const std::string& path : {std::string(), Write("rootless.scn", SmallScene(true))}) {
        gTrace.clear();
        EXPECT_FALSE(Load(path));
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "world"), 1);
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "world_release"), 1);
        // Compared with each other and not with a fixed number, since the unload inside the load
        // enters and leaves physics as well.
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "physics_enter"),
                  std::count(gTrace.begin(), gTrace.end(), "physics_leave"));
        // Step L21, after which the instances are handled, must not be reached.
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "L21"), 0);
    }
}

// The level's first frames are rendered without being shown, at the
// default distances.
TEST_F(LevelLoaderTest, TheLevelStartResetsTheRenderersDistancesAndWarmUp)
{
    gsrRENDERER renderer;
    renderer.nearDist = 3.0f;
    renderer.farDist = 50.0f;
    gsrRENDERER* previous = gsrGetRenderer();
    gsrSetRenderer(&renderer);
    // The result is kept and checked only after the former renderer is back, because an assertion
    // that left the test earlier would leave the engine pointing at this local object.
    const bool loaded = Load(Write("small.scn", SmallScene()));
    gsrSetRenderer(previous);
    ASSERT_TRUE(loaded);
    // The values 3 and 50 set above must be replaced, not kept.
    EXPECT_NEAR(renderer.nearDist, 0.1f, 1e-6f);
    EXPECT_NEAR(renderer.farDist, 10000.0f, 1e-2f);
    // Two frames are still to be drawn unseen, and presenting is refused while that count stands.
    EXPECT_EQ(renderer.warmupFrames.load(), 2);
    EXPECT_FALSE(renderer.MayPresent());
}

TEST(LevelHooks, AddedOnceRunInOrder)
{
    gTrace.clear();
    // Each hook gets the address of one of these as its context, and the recorded number tells
    // which one ran.
    static int first = 1;
    static int second = 2;
    auto record = [](void* context, const gsLEVEL_HOOK_ARGS&) {
        gTrace.push_back(std::to_string(*static_cast<int*>(context)));
    };
    // The value 2 is added first, so the expected "2", "1" proves that hooks run in the order they
    // were added.
    EXPECT_TRUE(gsAddLevelHook(gsLEVEL_HOOK_MATH_DEFERRED, record, &second));
    EXPECT_TRUE(gsAddLevelHook(gsLEVEL_HOOK_MATH_DEFERRED, record, &first));
    // Function and context together identify a hook: the same function was accepted with another
    // context, but this exact pair is refused.
    EXPECT_FALSE(gsAddLevelHook(gsLEVEL_HOOK_MATH_DEFERRED, record, &first));
    EXPECT_FALSE(gsAddLevelHook(gsLEVEL_HOOK_COUNT, record, &first));
    EXPECT_FALSE(gsAddLevelHook(gsLEVEL_HOOK_MATH_DEFERRED, nullptr, &first));
    gsRunLevelHooks(gsLEVEL_HOOK_MATH_DEFERRED);
    // The count is not a hook point, so running it adds nothing to the trace.
    gsRunLevelHooks(gsLEVEL_HOOK_COUNT);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"2", "1"}));
    // Only the entry with this context goes; the one with the same function and the other context
    // stays.
    gsRemoveLevelHook(gsLEVEL_HOOK_MATH_DEFERRED, record, &second);
    gTrace.clear();
    gsRunLevelHooks(gsLEVEL_HOOK_MATH_DEFERRED);
    EXPECT_EQ(gTrace, std::vector<std::string>{"1"});
    // The hook lists are shared by the whole program, so nothing may stay behind for other tests.
    gsClearLevelHooks();
}

TEST(LevelClassDbPath, TheExtensionIsReplaced)
{
    // Only a dot in the last path part starts an extension, and only the last such dot:
    // "lev.els/a" gains one, while "lev\a.b.scn" loses just ".scn". Both slashes part folders, and
    // an empty path stays empty.
    const struct {
        const char* level;
        const char* classDb;
    } cases[] = {
        {"", ""},
        {"levels/a.scn", "levels/a.clsdb"},
        {"levels/a", "levels/a.clsdb"},
        {"lev.els/a", "lev.els/a.clsdb"},
        {"lev\\a.b.scn", "lev\\a.b.clsdb"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(gsLevelClassDbPath(c.level).CStr(), c.classDb) << c.level;
}

// Only the names written with a leading "$" stay, without it, sorted, once.
TEST(LevelScriptNames, OnlyNamesWithADollarStay)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
    psARRAY containers;
    // The scripts name $door1 twice, which must give one entry. Names inside a string do not
    // count, so $quoted is dropped, and so is $late, whose string is never closed and runs to the
    // end of the script.
    for (const char* script :
         {"x = $door1; y = door2;", "$zeta.Open(); $alpha = 1; $door1 = \"$quoted\";", "", "a = \"unclosed $late"}) {
        psSECTION container;
        container.Create();
        container.SetValue("name", dsDATA::FromString(dsSTRING("c")));
        container.SetValue("script", dsDATA::FromString(dsSTRING(script)));
        containers.Append(dsDataFromSection(container));
    }
    psSECTION params;
    params.Create();
    params.SetValue("script_containers", dsDataFromArray(containers));

    // A name left from before must be gone after the collection, which replaces the list and does
    // not add to it.
    gsAddLevelScriptName("from_the_last_level");
    gsCollectLevelScriptNames(params);
    const dsVECTOR<dsSTRING>& names = gsGetLevelScriptNames();
    std::vector<std::string> got;
    for (const dsSTRING& name : names)
        got.push_back(name.CStr());
    EXPECT_EQ(got, (std::vector<std::string>{"alpha", "door1", "zeta"}));
    EXPECT_TRUE(gsIsLevelScriptName("door1"));
    EXPECT_FALSE(gsIsLevelScriptName("door2"));
    // The lookup expects the name as it is stored, so a leading "$" makes it unknown.
    EXPECT_FALSE(gsIsLevelScriptName("$door1"));
    EXPECT_FALSE(gsIsLevelScriptName(""));

    gsCollectLevelScriptNames(psSECTION());   // no containers: empty
    EXPECT_EQ(gsGetLevelScriptNames().Count(), 0);
}
