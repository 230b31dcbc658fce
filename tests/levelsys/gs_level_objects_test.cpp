// The level's objects: templates found in the scene or read from their own
// files, entities made from the object records, host-only records deferred
// until the host is known, the same level again keeping its templates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/actor/ent_create.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/gs_level.h"
#include "engine/level/lvl_template_library.h"
#include "engine/levelsys/gs_level_loader.h"
#include "engine/levelsys/gs_level_objects.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/obj/obj_load_files.h"
#include "tests/support/data_runtime.h"

namespace {

using objtest::BYTES;

int gPrepared = 0;

class LevelObjectsTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        apResetState2(0);
        m_level = new gsLEVEL;
        gsSetLevel(m_level);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_level, 0));
        m_folder = "/tmp/tvx_levelsys/objects_" + std::to_string(getpid());
        std::filesystem::create_directories(m_folder);
        Write("crate.tpl", CrateTemplate());
        ASSERT_TRUE(fioDirCacheAddRoot(m_folder.c_str()));
        m_level->SetPathDB(m_folder.c_str());
        gPrepared = 0;
        objSetTemplatePrepare([](objTEMPLATE*) { ++gPrepared; });
        SetHost(true);
    }
    void TearDown() override
    {
        m_level->UnloadLevel(nullptr);
        objSetTemplatePrepare(nullptr);
        fioDirCacheFreeAll();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        apResetState2(0);
        gsSetLevel(nullptr);
        EntityTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }

    static BYTES CrateTemplate()
    {
        objTEMPLATE tpl;
        tpl.SetName("crate");
        tpl.AdoptRoot(objtest::CrateTree());
        return objtest::SavedBytes([&] { return tpl.Save(true); });
    }

    // A scene file whose object records all name the template "crate",
    // which the file itself does not hold: name and class of each record
    // (no class: none in its section).
    BYTES Scene(std::initializer_list<std::pair<const char*, const char*>> records)
    {
        objSCENE source;
        source.staticRoot = objtest::CrateTree();
        objTEMPLATE* tpl = source.AllocTemplate();
        tpl->SetName("crate");
        tpl->AdoptRoot(objtest::CrateTree());
        for (const auto& [name, className] : records) {
            objINSTANCE* instance = source.CreateInstance(tpl, nullptr);
            instance->SetName(name);
            instance->SetTemplateName("crate.tpl");
            if (*className)
                instance->SetParams(Section(std::string("class = \"") + className + "\""));
        }
        const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); });
        m3dOBJECT::DeleteTree(source.staticRoot);
        return bytes;
    }

    std::string Write(const char* name, const BYTES& bytes)
    {
        const std::string path = m_folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }

    bool Load(const std::string& path)
    {
        gsLEVEL_REQUEST request;
        request.SetLevelPath(path.c_str());
        return m_level->LoadLevel(request);
    }

    static void SetHost(bool host)
    {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false);
        ASSERT_GE(var, 0);
        dsEVENT_MGR::SetVar(var, dsDATA::FromBool(host));
    }

    entENTITY* FindEntity(const char* name) const
    {
        objINSTANCE* instance = m_scene->FindInstance(name);
        return instance ? instance->GetEntity() : nullptr;
    }

    gsLEVEL* m_level = nullptr;   // the actor manager destroys it
    std::string m_folder;
};

}   // namespace

TEST_F(LevelObjectsTest, ANameWithTplFindsTheTemplateOfTheNameWithout)
{
    objTEMPLATE* withEnding = m_level->GetTemplate("crate.tpl", false);
    ASSERT_NE(withEnding, nullptr);
    EXPECT_EQ(gPrepared, 1);
    EXPECT_STREQ(withEnding->name.CStr(), "crate");
    EXPECT_EQ(m_level->GetTemplate("crate", false), withEnding);
    EXPECT_EQ(m_level->GetTemplate("CRATE.TPL", true), withEnding);
    EXPECT_EQ(gPrepared, 1);

    EXPECT_EQ(m_level->GetTemplate("", false), m_scene->GetDefaultTemplate());
    EXPECT_EQ(m_level->GetTemplate("barrel", true), nullptr);
    EXPECT_EQ(m_level->GetTemplate("barrel", false), nullptr);
    EXPECT_EQ(m_level->GetTemplate(".tpl", false), nullptr);

    // A file that does not load leaves nothing in the scene.
    Write("broken.tpl", BYTES{1, 2, 3});
    fioDirCacheFreeAll();
    ASSERT_TRUE(fioDirCacheAddRoot(m_folder.c_str()));
    EXPECT_EQ(m_level->GetTemplate("broken", false), nullptr);
    EXPECT_EQ(m_scene->FindTemplate("broken"), nullptr);
}

TEST(LevelTemplateName, OnlyATrailingTplIsCut)
{
    const struct {
        const char* given;
        const char* name;
    } cases[] = {{"crate.tpl", "crate"},
                 {"crate", "crate"},
                 {"a.tpl.tpl", "a.tpl"},
                 {"a.tplx", "a.tplx"},
                 {"CRATE.TPL", "CRATE"},
                 {".tpl", ""},
                 {"", ""},
                 {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(gsLevelTemplateName(c.given).CStr(), c.name) << (c.given ? c.given : "(null)");
}

// Records of a class become its entities; records of a host-only class
// wait for the host and, on a machine that is not, create nothing.
TEST_F(LevelObjectsTest, HostOnlyRecordsWaitForTheHost)
{
    Derive("door", "entity", "");
    Derive("guard", "entity", "isSyncNoCreateOnClient = true");
    const std::string path = Write("hall.scn", Scene({{"door1", "door"}, {"guard1", "guard"}, {"rock", ""}}));

    SetHost(false);
    ASSERT_TRUE(Load(path));
    ASSERT_NE(FindEntity("door1"), nullptr);
    EXPECT_EQ(m_scene->FindInstance("guard1"), nullptr);
    ASSERT_NE(m_scene->FindInstance("rock"), nullptr);
    EXPECT_EQ(FindEntity("rock"), nullptr);
    EXPECT_EQ(gPrepared, 1);   // three records, one template file

    SetHost(true);
    ASSERT_TRUE(Load(path));
    EXPECT_NE(FindEntity("door1"), nullptr);
    EXPECT_NE(FindEntity("guard1"), nullptr);
}

namespace {
// Keeps every instance handed to it but the one of the name it refuses;
// notes the names and the parameters' "glow" it was given.
struct BEACON_HANDLER final : gsCLASS_HANDLER {
    bool TakeInstance(objINSTANCE* instance) override
    {
        names.insert(instance->GetName().CStr());
        const psSECTION params = instance->GetParamSection();
        withParams += !params.IsNull() && params.GetStringDef("class", dsSTRING()) == "beacon";
        return instance->GetName() != refused;
    }
    std::set<std::string> names;
    int withParams = 0;
    dsSTRING refused;
};
std::string gHandledLine;
void CollectHandledLine(const char* text)
{
    if (text && std::strncmp(text, "level: class handlers", 21) == 0)
        gHandledLine = text;
}
}   // namespace

// Records of a class with a handler: the handler gets each placed instance
// with the record's parameters, the one it refuses leaves the scene, and
// neither becomes an entity of the class (nor a farmed one); a record of a
// class name no handler can hold loads as before. With diagnostic output
// the load says what the handlers took.
TEST_F(LevelObjectsTest, ARecordOfAClassWithAHandlerIsTheHandlers)
{
    const gsCLASS_HANDLER_REGISTRY::SCOPED_EMPTY table;
    Derive("beacon", "entity", "");
    Derive("door", "entity", "");
    const std::string longClass(80, 'b');
    Derive(longClass.c_str(), "entity", "");
    BEACON_HANDLER handler;
    handler.refused = "beacon2";
    ASSERT_TRUE(gsCLASS_HANDLER_REGISTRY::Add("beacon", &handler));
    ASSERT_TRUE(gsCLASS_HANDLER_REGISTRY::Add(longClass.substr(0, 63).c_str(), &handler));
    const std::string path =
        Write("hall.scn",
              Scene({{"beacon1", "beacon"}, {"beacon2", "beacon"}, {"door1", "door"}, {"long1", longClass.c_str()}}));

    gHandledLine.clear();
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(&CollectHandledLine);
    const bool loaded = Load(path);
    osSetDebugOutputSink(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(handler.names, (std::set<std::string>{"beacon1", "beacon2"}));
    EXPECT_EQ(handler.withParams, 2);
    objINSTANCE* kept = m_scene->FindInstance("beacon1");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetEntity(), nullptr);
    EXPECT_EQ(m_scene->FindInstance("beacon2"), nullptr);
    EXPECT_NE(FindEntity("door1"), nullptr);
    EXPECT_NE(FindEntity("long1"), nullptr) << "an over-long class name finds no handler";
    EXPECT_EQ(gHandledLine, "level: class handlers took 1 objects (beacon 1)\n");
}

TEST(LevelHandledLine, SaysTheSumAndEachClassInTheOrderMet)
{
    const auto classes = [](std::initializer_list<std::pair<const char*, int>> list) {
        gsLEVEL_HANDLED_CLASSES handled;
        for (const auto& [name, count] : list) {
            gsLEVEL_HANDLED_CLASS& entry = handled[handled.Push(gsLEVEL_HANDLED_CLASS())];
            entry.className = dsSTRING(name);
            entry.count = count;
        }
        return handled;
    };
    EXPECT_STREQ(gsLevelHandledLine(classes({})).CStr(), "level: class handlers took 0 objects");
    EXPECT_STREQ(gsLevelHandledLine(classes({{"flare", 2}})).CStr(), "level: class handlers took 2 objects (flare 2)");
    EXPECT_STREQ(gsLevelHandledLine(classes({{"navaid", 1}, {"flare", 3}})).CStr(),
                 "level: class handlers took 4 objects (navaid 1, flare 3)");
}

// The same level again keeps the templates read from their files; another
// level reads them again.
TEST_F(LevelObjectsTest, TheSameLevelAgainKeepsItsTemplates)
{
    const std::string path = Write("hall.scn", Scene({{"rock", ""}}));
    ASSERT_TRUE(Load(path));
    objTEMPLATE* crate = m_scene->FindTemplate("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(gPrepared, 1);

    apSetState2(APP_SAME_LEVEL);
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(gPrepared, 1);
    EXPECT_EQ(m_scene->FindTemplate("crate"), crate);
    EXPECT_NE(m_scene->FindInstance("rock"), nullptr);

    apClearState2(APP_SAME_LEVEL);
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(gPrepared, 2);
}

TEST_F(LevelObjectsTest, ScriptContainersBecomeNamedScriptObjects)
{
    psARRAY containers;
    for (const auto& [name, script] :
         {std::pair{"c1", "int Twice(int x) { return x * 2; }"}, std::pair{"c2", "this is no script"}}) {
        psSECTION container;
        container.Create();
        container.SetValue("name", dsDATA::FromString(dsSTRING(name)));
        container.SetValue("script", dsDATA::FromString(dsSTRING(script)));
        containers.Append(dsDataFromSection(container));
    }
    psSECTION params;
    params.Create();
    params.SetValue("script_containers", dsDataFromArray(containers));

    dsVECTOR<sslOBJ_REF> objects;
    gsCreateLevelScriptObjects(params, objects);
    ASSERT_EQ(objects.Count(), 2);
    EXPECT_EQ(sys->FindObject("c1").Get(), objects[0].Get());
    EXPECT_EQ(sys->FindObject("c2").Get(), objects[1].Get());
    EXPECT_NE(objects[0].Get()->GetClass(), objects[1].Get()->GetClass());
    for (const sslOBJ_REF& object : objects)
        sys->RemoveObject(object);
    EXPECT_TRUE(sys->FindObject("c1").IsNull());
}

namespace {
// Accepts the entities of one name; counts its finish.
struct NAME_FILTER : gsENTITY_FILTER {
    explicit NAME_FILTER(const char* kept, int& finished) : name(kept), finishes(finished) {}
    bool Accepts(entENTITY& entity) override { return entity.GetName() == name; }
    void Finish() override { ++finishes; }
    dsSTRING name;
    int& finishes;
};
}   // namespace

// The filter keeps what it accepts of the old level and, once the new
// level started, ends what it accepts of it; then it finishes and goes.
TEST_F(LevelObjectsTest, TheEntityFilterKeepsOldEntitiesAndEndsNewOnes)
{
    Derive("door", "entity", "");
    ASSERT_TRUE(Load(Write("hall.scn", Scene({{"door1", "door"}, {"door2", "door"}}))));
    entENTITY* door1 = FindEntity("door1");
    entENTITY* door2 = FindEntity("door2");
    ASSERT_NE(door1, nullptr);
    ASSERT_NE(door2, nullptr);

    int finishes = 0;
    gsLEVEL_REQUEST request;
    request.SetLevelPath(Write("yard.scn", Scene({{"door1", "door"}, {"gate", "door"}})).c_str());
    request.filterActive = true;
    request.SetEntityFilter(new NAME_FILTER("door1", finishes));
    ASSERT_TRUE(m_level->LoadLevel(request));
    EXPECT_EQ(request.GetEntityFilter(), nullptr);
    EXPECT_EQ(finishes, 1);

    // The old door1 stayed; the new level's door1 ended; door2 is gone (by
    // name: its address may already hold another object).
    int liveDoor1 = 0;
    int liveDoor2 = 0;
    int liveGate = 0;
    iaPOSITION position;
    for (iaMANAGER::Get().First(position); position.object; iaMANAGER::Get().Next(position)) {
        auto* entity = dynamic_cast<entENTITY*>(position.object);
        if (!entity || (entity->GetFlags() & (iaFLAG_DEAD | iaFLAG_TERMINATING)))
            continue;
        liveDoor1 += entity->GetName() == "door1";
        liveDoor2 += entity->GetName() == "door2";
        liveGate += entity->GetName() == "gate";
    }
    EXPECT_EQ(liveDoor1, 1);
    EXPECT_EQ(liveDoor2, 0);
    EXPECT_EQ(liveGate, 1);
    EXPECT_FALSE(door1->GetFlags() & (iaFLAG_DEAD | iaFLAG_TERMINATING));
}

namespace {
bool IsLive(const entENTITY* entity) { return !(entity->GetFlags() & (iaFLAG_DEAD | iaFLAG_TERMINATING)); }
}   // namespace

// With a request, entities whose class keeps them on a reload stay; the
// actor of the anchor the request names does not follow; without a request
// every entity ends.
TEST_F(LevelObjectsTest, KeptClassesStayTheAnchorsActorEnds)
{
    Derive("door", "entity", "");
    Derive("keeper", "entity", "isKeepLevelReload = true");
    ASSERT_TRUE(Load(Write("hall.scn", Scene({{"door1", "door"}, {"gate", "door"}, {"keep1", "keeper"}}))));
    entENTITY* door1 = FindEntity("door1");
    entENTITY* gate = FindEntity("gate");
    entENTITY* keep1 = FindEntity("keep1");
    ASSERT_NE(door1, nullptr);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(keep1, nullptr);

    gsLEVEL_REQUEST request;
    request.SetLevelPath(Write("yard.scn", Scene({{"rock", ""}})).c_str());
    request.SetAnchorName("door1");
    // The anchor's actor ends as the anchor is taken; the rest at the unload.
    m_level->TakeAnchor(&request);
    EXPECT_FALSE(IsLive(door1));
    EXPECT_TRUE(IsLive(gate));
    ASSERT_TRUE(m_level->LoadLevel(request));
    EXPECT_TRUE(IsLive(keep1));
    EXPECT_EQ(m_scene->FindInstance("keep1"), keep1->GetInstance());
    EXPECT_NE(m_scene->FindInstance("rock"), nullptr);
    EXPECT_EQ(m_scene->FindInstance("gate"), nullptr);

    m_level->UnloadLevel(nullptr);
    EXPECT_EQ(m_scene->FindInstance("keep1"), nullptr);
}

// A level named without a file of that name is the "<name>.lg" of the
// level's scene folder; a name found in neither loads nothing.
TEST_F(LevelObjectsTest, ALevelNameFindsItsSceneInTheSceneFolder)
{
    Derive("door", "entity", "");
    Write("hall.lg", Scene({{"door1", "door"}}));
    // The directory cache sees the folder as it is when it is added.
    fioDirCacheFreeAll();
    ASSERT_TRUE(fioDirCacheAddRoot(m_folder.c_str()));
    m_level->SetPathScn(m_folder.c_str());
    ASSERT_TRUE(Load("hall"));
    EXPECT_NE(FindEntity("door1"), nullptr);
    EXPECT_STREQ(gsCurrentLevelName(), "hall");
    EXPECT_FALSE(Load("cellar"));
}

// The demo level's crate: an entity record on a template without collision
// parts. Once the level has loaded and started, the crate's instance is out
// of collision but drawn: not disabled, in the renderer's sets, and taken
// by the view of a camera at the demo's start position looking at it.
TEST_F(LevelObjectsTest, AnEntityWithoutCollisionPartsIsInTheViewsOnceTheLevelStarts)
{
    Derive("demo_crate", "entity", "");
    ASSERT_TRUE(Load(Write("demo.scn", Scene({{"crate", "demo_crate"}}))));
    entENTITY* crate = FindEntity("crate");
    ASSERT_NE(crate, nullptr);
    objINSTANCE* instance = crate->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->IsHidden());   // collision off
    EXPECT_EQ(instance->GetFlags() & objINST_DISABLED, 0u);
    const uint32_t drawn = objINST2_IN_RENDER_SET | objINST2_VIEW_SET;
    EXPECT_EQ(instance->GetFlags2() & drawn, drawn);
    rendVIEW view;
    view.range[0] = view.range[1] = 2000000.0f;
    view.camera.SetPosition(0.0f, 1.7f, -6.0f);
    view.camera.SetDirection({0.0f, 0.0f, 1.0f});
    view.camera.SetFar(1000.0f);
    view.camera.BuildFrustum();
    EXPECT_EQ(instance->UpdateViewSet(&view, 1, 1, 1, 0.0f), 1);
    EXPECT_EQ(instance->GetViewMask(), 1u);
    // Hidden by its entity, it leaves the view.
    crate->Hide();
    EXPECT_EQ(instance->UpdateViewSet(&view, 1, 1, 2, 0.0f), 0);
}
