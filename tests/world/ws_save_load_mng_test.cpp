// Save points: the manager made once, the checkpoint start's order of
// script events, world refresh and engine event, "SyncContext" around the
// script events, the points Save and Load note, and the level Load names.
#include "engine/world/ws_save_load_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/level/gs_level_path.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// What the scripts and the engine event told, in order.
std::vector<std::string> gTrace;

int32_t SyncContextVar() { return dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true); }

std::string SyncContext()
{
    const dsDATA& value = dsEVENT_MGR::GetVar(SyncContextVar());
    return value.IsEmpty() ? "(none)" : value.AsStrId().GetStr();
}

// The scripts' "Trace(text : string)": the text and "SyncContext" then.
void Trace(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gTrace.push_back(std::string(count > 0 ? arguments[0].AsString().CStr() : "") + " " + SyncContext());
}

void Released(const dsEVENT* event)
{
    const dsDATA* idx = event->FindParam(dsSTRID("idx"));
    gTrace.push_back("ReleaseLSController " + (idx ? std::to_string(idx->AsInt()) : std::string("none")));
}

constexpr const char* kPoints = "#ssl_begin\n"
                                "override event OnLoad\n  Trace(\"OnLoad \" + name)\nend\n"
                                "override event OnLoadEnd\n  Trace(\"OnLoadEnd \" + name)\nend\n"
                                "#ssl_end\n";
constexpr const char* kProbe = "#ssl_begin\n"
                               "override event OnInitLevel\n  Trace(\"OnInitLevel \" + Name())\nend\n"
                               "#ssl_end\n";

class SaveLoad : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        gTrace.clear();
        m_release = dsEVENT_MGR::RegisterEventByText("ReleaseLSController");
        ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(m_release, &Released, 0));
        const sslCLASS_REF global = sslGetSystem()->GetGlobalObject().GetClass();
        if (global.FindMember(dsSTRID("Trace")) < 0) {
            ASSERT_TRUE(global.AddCbFuncEx("Trace(text : string)", &Trace, "test", nullptr).IsOk());
        }
        ASSERT_TRUE(wsRegisterSaveLoadMng());
        m_manager = wsGetSaveLoadMng();
        ASSERT_NE(m_manager, nullptr);
        Derive("t_points", wsSL_POINTS_CLASS, kPoints);
        Derive("t_probe", "iactor", kProbe);
    }
    void TearDown() override
    {
        wsReleaseSaveLoadMng();
        dsEVENT_MGR::Unsubscribe(m_release, &Released, 0);
        EntityTest::TearDown();
        dsEVENT_MGR::Destroy();
        gsSetCurrentLevelPath("");
    }

    // Runs the script text on the manager's script object, then what the
    // event manager queued.
    void Run(const char* text)
    {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        EXPECT_TRUE(m_manager->GetSslObj().CallStandalone(code).IsOk()) << text;
        dsEVENT_MGR::ProcessEvents();
    }

    wsSL_MANAGER* m_manager = nullptr;
    int32_t m_release = -1;
};

TEST_F(SaveLoad, TheManagerIsMadeOnceUnderItsNameAndKeptOverLevelLoads)
{
    EXPECT_EQ(std::string(m_manager->GetName().CStr()), "sl_manager");
    EXPECT_EQ(m_manager->GetUpdatePriority(), wsSL_MANAGER_PRIORITY);
    EXPECT_TRUE(m_manager->IsKeptOnReload());
    EXPECT_TRUE(wsRegisterSaveLoadMng());
    EXPECT_EQ(wsGetSaveLoadMng(), m_manager) << "a second registration makes no second manager";
    wsReleaseSaveLoadMng();
    EXPECT_EQ(wsGetSaveLoadMng(), nullptr);
    ASSERT_TRUE(wsRegisterSaveLoadMng());
    m_manager = wsGetSaveLoadMng();
    EXPECT_NE(m_manager, nullptr);
}

// OnLoad, the refresh (here: the pending level start of a running actor),
// OnLoadEnd, then the engine event; "SyncContext" is "sync" inside both
// script events and unset after. A suspended actor and one whose level
// start already ran are not raised.
TEST_F(SaveLoad, StartCheckPointRunsTheScriptEventsAroundTheRefresh)
{
    ASSERT_NE(StartEntity("t_points", "SL_Points"), nullptr) << "the name is found in any letter case";
    iaIACTOR* waiting = Start("t_probe", "waiting");
    iaIACTOR* held = Start("t_probe", "held");
    iaIACTOR* done = Start("t_probe", "done");
    ASSERT_TRUE(waiting && held && done);
    StartLevel();
    held->Suspend();
    done->RaisePendingInitLevel();
    gTrace.clear();

    Run("StartCheckPoint(\"cp2\")");
    EXPECT_EQ(gTrace, (std::vector<std::string>{"OnLoad cp2 sync", "OnInitLevel waiting (none)", "OnLoadEnd cp2 sync",
                                                "ReleaseLSController 2"}));
    EXPECT_EQ(SyncContext(), "(none)");
    EXPECT_TRUE(held->GetPendingEvents() & iaEVENT_ON_INIT_LEVEL) << "kept for when it runs";

    gTrace.clear();
    Run("StartCheckPoint(\"cp2\")");
    EXPECT_EQ(gTrace, (std::vector<std::string>{"OnLoad cp2 sync", "OnLoadEnd cp2 sync", "ReleaseLSController 2"}))
        << "a level start is raised once";
}

// No script event without a point, without "sl_points" or when the
// instance of that name belongs to another class; the engine event fires
// in every case.
TEST_F(SaveLoad, WithoutAPointOrAPointsEntityOnlyTheEngineEventFires)
{
    struct CASE {
        const char* cls;   // of the entity on "sl_points"; null: none
        const char* point;
    };
    const CASE cases[] = {
        {"t_points", ""},
        {nullptr, "cp1"},
        {"t_probe_entity", "cp1"},
    };
    Derive("t_probe_entity", "entity", kProbe);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.cls ? c.cls : "none") + " " + c.point);
        entENTITY* points = c.cls ? StartEntity(c.cls, "sl_points") : nullptr;
        gTrace.clear();
        m_manager->StartCheckPoint(dsSTRING(c.point));
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(gTrace, (std::vector<std::string>{"ReleaseLSController 2"}));
        if (points)
            iaMANAGER::Get().RemoveObject(points, nullptr);
        iaMANAGER::Get().Purge();
    }
}

// Load asks the engine control's "LoadLevel" (here a script object of that
// name keeping what it was asked) for the level, the current one when
// none is given, and notes the point, the last saved one when none is
// given.
TEST_F(SaveLoad, LoadAsksForTheLevelAndNotesThePoint)
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    ASSERT_TRUE(cls.ParseScript("var loaded : string\nfunc LoadLevel(level : string)\n  loaded := level\nend\n", "test")
                    .IsOk());
    const sslOBJ_REF control = system->CreateObject(cls, "sslEngineCtrl", nullptr);
    ASSERT_FALSE(control.IsNull());
    const auto loaded = [&] {
        dsDATA value;
        control.GetVarByName(dsSTRID("loaded"), value);
        return std::string(value.AsString().CStr());
    };
    gsSetCurrentLevelPath("levels/demo");
    struct CASE {
        const char* text;
        const char* level;   // asked of the engine control
        const char* point;   // to load
    };
    const CASE cases[] = {
        {"Load(\"cp1\")", "levels/demo", "cp1"},
        {"Load(\"cp3\", \"levels/other\")", "levels/other", "cp3"},
        {"Save(\"cp2\")\nLoad(\"\", \"\")", "levels/demo", "cp2"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        Run(c.text);
        EXPECT_EQ(loaded(), c.level);
        EXPECT_EQ(std::string(m_manager->GetPointToLoad().CStr()), c.point);
    }
    EXPECT_EQ(std::string(m_manager->GetLastSavedPoint().CStr()), "cp2");
    system->RemoveObject(control);
}

}   // namespace
