// The engine control's script object, its natives and the level loading
// around the level object's load.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/ui/ui_manager.h"
#include "tests/levelsys/gs_engine_control_fixture.h"
#include "tests/obj/obj_load_files.h"
#include "tests/support/error_capture.h"

namespace {

using ectest::gEvents;

// Checks the engine control's table of script functions, and what a level load does before, during
// and after the level object's own load. The fixture adds a level, a scene, a sound driver, a
// preload manager and a loading screen to the base one. The sound driver, the probe actors, the
// pre-load function, the traced events and the level steps write to one shared trace, so their
// order can be compared across subsystems. A load takes two stages: the script call queues it, and
// the next frame's delivery carries it out.
std::vector<std::string> gEcTrace;

// The sound driver's calls, in the trace.
struct EC_TRACK : snd::BUFFER {
    void Play() override { gEcTrace.push_back("track play"); }
    void Stop(bool) override { gEcTrace.push_back("track stop"); }
    // The destructor is traced to show that the control lets go of the track after stopping it,
    // and not just that it stops it.
    ~EC_TRACK() override { gEcTrace.push_back("track released"); }
};
struct EC_SOUND : snd::SYSTEM {
    bool LoadWavebankEvents(const char* name, bool blocking) override
    {
        // A blocking request gets the suffix " load", so the trace also shows that the loading
        // music's bank was asked for as a blocking load.
        gEcTrace.push_back(std::string("wave bank ") + name + (blocking ? " load" : ""));
        return true;
    }
    snd::BUFFER* GetBuffer(dsSTRID soundId, const snd::PLAY_PARAMS*) override
    {
        gEcTrace.push_back(std::string("buffer ") + soundId.GetStr());
        // The caller receives a new track and has to release it; the trace line from its
        // destructor shows when that happens.
        return new EC_TRACK;
    }
};

// Logs the level messages it receives.
struct EC_PROBE : iaOBJECT {
    // The priority decides when the actor is reached and also serves as its name in the trace.
    explicit EC_PROBE(int32_t priority) : iaOBJECT(priority) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        // Two messages are noted, and every message still goes on to the base class, so the probe
        // behaves as an ordinary actor.
        if (id == iaMSG_PLAY_STOPPED || id == iaMSG_PLAY_ENDED)
            gEcTrace.push_back("message " + std::to_string(id) + " to " + std::to_string(GetUpdatePriority()));
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
};

// A pre-level-load function: notes the level-running flag it sees.
struct EC_PRE_LOAD : dsFUNC_PTR_BASE {
    bool IsValid() const override { return valid; }
    bool Call(dsDATA*, int, dsDATA*) override
    {
        // The flag is read at the moment of the call, which shows whether the function runs before
        // the level counts as running.
        gEcTrace.push_back(std::string("pre-load, running ") + (apTestState(APP_LEVEL_RUNNING) ? "on" : "off"));
        return true;
    }
    bool valid = true;
};

// Notes each traced event together with the loading screen's state at delivery, so a test can tell
// whether the screen was still up when listeners heard of the event.
void EcTraceEvent(const dsEVENT* event)
{
    const char* name = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
    gEcTrace.push_back(std::string("event ") + name + ", loading screen " + (uiIsLoadingScreenActive() ? "on" : "off"));
}

using objtest::BYTES;

// A scene file: the crate tree as the level's root and one instance.
BYTES EcSmallScene()
{
    // The scene is built in memory and saved to bytes, so the tests need no level file of their
    // own. The static root and the template each get a separate crate tree, since the template
    // adopts the one it is given.
    objSCENE source;
    source.staticRoot = objtest::CrateTree();
    objTEMPLATE* tpl = source.AllocTemplate();
    tpl->name = "crate";
    tpl->AdoptRoot(objtest::CrateTree());
    tpl->flags |= objTPL_FROM_SCENE;
    objINSTANCE* box = source.CreateInstance(tpl, nullptr);
    box->SetName("box1");
    box->SetTemplateName("crate");
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); });
    // The static root is freed by hand, and only after saving, because the save reads it. The
    // returned bytes do not depend on the source scene.
    m3dOBJECT::DeleteTree(source.staticRoot);
    return bytes;
}

class EngineControlTest : public ectest::ENGINE_CONTROL_TEST {
protected:
    void SetUp() override
    {
        ENGINE_CONTROL_TEST::SetUp();
        m_level = new gsLEVEL;
        gsSetLevel(m_level);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_level, 0));
        objSetScene(new objSCENE);
        snd::SetSystem(&m_sound);
        gsSetPreloadMng(&m_preload);
        uiSetLoadingScreenActive(false);
        gsSetCurrentLevelPath("");
        // The trace is emptied after the level and the sound are in place, so it does not begin
        // with an earlier test's lines.
        gEcTrace.clear();
        // The process id keeps test processes that run at the same time out of each other's
        // folders, which matters because TearDown removes the whole folder.
        m_folder = "/tmp/tvx_levelsys/engine_control_" + std::to_string(getpid());
        std::filesystem::create_directories(m_folder);
        // The UI with a loading screen and its thread, which the control
        // shows and hides.
        std::ofstream(m_folder + "/loading_screen.uif") << "type = \"ui_loading_screen\"\n";
        // The folder joins the search path before the UI starts, so that the loading screen just
        // written there can be found.
        psGetIncludePreprocessor().AddSearchDirectory(m_folder.c_str(), true);
        ASSERT_TRUE(ui_new::UI_Init());
        ASSERT_TRUE(ui_new::UI_GetManager()->StartLoadingThread());
    }
    void TearDown() override
    {
        // The observer goes first, since the unload below runs steps that would otherwise still be
        // reported to it.
        gsSetLevelStepObserver(nullptr);
        if (gsLEVEL* level = gsGetLevel())
            level->UnloadLevel(nullptr);
        for (int32_t index : m_traced)
            dsEVENT_MGR::Unsubscribe(index, EcTraceEvent, 0);
        // The sound system and the preload manager are members of the fixture. The global pointers
        // to them are cleared here, after the unload that may use them and before the members are
        // destroyed.
        snd::SetSystem(nullptr);
        gsSetPreloadMng(nullptr);
        ui_new::UI_Shutdown();
        psGetIncludePreprocessor().RemoveSearchDirectory(m_folder.c_str());
        gsSetCurrentLevelPath("");
        ENGINE_CONTROL_TEST::TearDown();
        // The scene is fetched again instead of being remembered from SetUp, so the one deleted is
        // whichever is current at the end. It goes after the base tear-down, which removes the
        // actors.
        delete objGetScene();
        objSetScene(nullptr);
        std::filesystem::remove_all(m_folder);
    }
    void Trace(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const int32_t index = dsEVENT_MGR::RegisterEventByText(name);
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(index, EcTraceEvent, 0));
            // The index is kept so that TearDown can unsubscribe; a subscription left behind would
            // go on writing to the trace in later tests.
            m_traced.push_back(index);
        }
    }
    // Writes the small scene to the test's folder and returns its path. If the file cannot be
    // opened, the test is marked as failed but goes on, and the path is returned all the same.
    std::string WriteScene(const char* name)
    {
        const std::string path = m_folder + "/" + name;
        const BYTES bytes = EcSmallScene();
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }
    // LoadLevel as a script calls it, then the next frame's delivery.
    void LoadLevel(const std::string& level)
    {
        Call("LoadLevel", {Str(level.c_str())});
        // The script call alone loads nothing; the load happens when the queued message is
        // delivered here.
        NextFrame();
    }

    gsLEVEL* m_level = nullptr;   // the actor manager destroys it
    EC_SOUND m_sound;
    gsPRELOAD_MNG m_preload;
    std::vector<int32_t> m_traced;
    std::string m_folder;
};

// The script functions in registration order, with their parameter counts.
struct EC_FUNCTION_CASE {
    const char* name;
    int parameters;
};
// Row i must describe the function that gsEngineControlSlot(i) answers for, so the order matters
// as much as the names. A new function needs its row at the right place, and the count of 47 used
// in the tests must change with it.
constexpr EC_FUNCTION_CASE kEcFunctions[] = {
    {"InitEngine", 0},           {"LoadLevel", 1},
    {"ShowLoadingScreen", 1},    {"HideLoadingScreen", 0},
    {"CreatePlayer", 2},         {"DestroyPlayer", 1},
    {"IsMenuLevel", 0},          {"IsSplitScreen", 0},
    {"GetLevelName", 0},         {"GetDefaultLevelName", 0},
    {"GetBuildInfo", 0},         {"SetCameraToStartPos", 1},
    {"SetSplitScreen", 1},       {"SetSmtSharedScreen", 1},
    {"GetVariable", 3},          {"SetVariable", 4},
    {"GetGlobalVar", 1},         {"SetGlobalVar", 2},
    {"GetUserVar", 2},           {"SetUserVar", 3},
    {"IsUserSignedIn", 1},       {"IsReadyToCheckSignIn", 0},
    {"ReloadBrands", 3},         {"GetActualMapList", 0},
    {"GetPlatformName", 0},      {"SetSavegameOverwrite", 2},
    {"UnloadUITextures", 1},     {"UnloadFromFioCache", 1},
    {"GetGameRegion", 0},        {"GetLocaleName", 0},
    {"GetRegionLocaleShort", 0}, {"GotoWebLink", 2},
    {"ShowCameraPosition", 1},   {"IsShowCameraPosition", 0},
    {"ShowSoundsDbgInfo", 1},    {"IsShowSoundsDbgInfo", 0},
    {"ShowMPDbgInfo", 1},        {"IsShowMPDbgInfo", 0},
    {"UpdateMPDbgInfo", 1},      {"OnManagedHostChanged", 1},
    {"SetOnPreLevelLoad", 1},    {"CheckNetType", 2},
    {"SetFatalErrorTimer", 0},   {"GetNetTypeError", 0},
    {"GameSpyVerifyLoginFC", 1}, {"GameSpyVerifyLogin", 1},
    {"GameSpyVerifyEmail", 1},
};

}   // namespace

TEST_F(EngineControlTest, EveryFunctionResolvesOnTheScriptObjectInTableOrder)
{
    static_assert(std::size(kEcFunctions) == 47);
    EXPECT_EQ(m_control->GetUpdatePriority(), 70);
    EXPECT_EQ(m_control->GetScriptObject().Get(), m_object.Get());
    // Starting at -1 makes the first slot 0 or more; after that every slot must be larger than the
    // one before, which proves the order and rules out duplicates.
    int previous = -1;
    for (int i = 0; i < 47; ++i) {
        const int slot = gsEngineControlSlot(i);
        EXPECT_GT(slot, previous) << kEcFunctions[i].name;
        previous = slot;
        EXPECT_EQ(m_object.GetClass().FindMember(dsSTRID(kEcFunctions[i].name)), slot) << kEcFunctions[i].name;
        // Too few arguments reach the native, which calls nothing and names
        // the count.
        ds_data_call::ClearLastDiagnostic();
        // The 7 is a marker: if it is still there after the call, the native stored no result when
        // it refused the arguments.
        dsDATA result = dsDATA(7);
        // With no arguments, a function that takes none really runs, while the others stop at the
        // count check. For example, "CreatePlayer" must report that 2 are expected.
        CallNative(kEcFunctions[i].name, {}, result);
        if (kEcFunctions[i].parameters > 0) {
            EXPECT_EQ(std::string(ds_data_call::GetLastDiagnostic()),
                      "Not enough arguments, " + std::to_string(kEcFunctions[i].parameters) + " expected")
                << kEcFunctions[i].name;
            EXPECT_EQ(result.AsInt(), 7) << kEcFunctions[i].name;
        }
    }
    // Index 47 is one past the last function, and the answer is -1 instead of a slot.
    EXPECT_EQ(gsEngineControlSlot(47), -1);
}

TEST_F(EngineControlTest, CreatePlayerWithOneArgumentCreatesNothing)
{
    // One argument is more than none but fewer than the two needed. The unchanged object count
    // shows that the refusal comes before any actor is made.
    const int32_t before = iaMANAGER::Get().GetObjectCount();
    ds_data_call::ClearLastDiagnostic();
    dsDATA result = dsDATA(7);
    CallNative("CreatePlayer", {Str("player")}, result);
    EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), "Not enough arguments, 2 expected");
    EXPECT_EQ(result.AsInt(), 7);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), before);
}

TEST_F(EngineControlTest, ASecondNativesRegistrationRegistersNothingAndSucceeds)
{
    // The description that registered the natives is reached through the "system" brand's
    // "engine_control" entry, whose prototype holds it. Each step is checked because a failed
    // lookup or cast gives null.
    BRAND* brand = BRAND_LIST::Existing()->FindBrand("system");
    ASSERT_NE(brand, nullptr);
    auto* entry = dynamic_cast<BRAND_KIND_ENTRY*>(brand->FindDesc("engine_control"));
    ASSERT_NE(entry, nullptr);
    auto* desc = dynamic_cast<sslDESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    const sslCLASS_REF cls = desc->GetClass();
    // The slots are copied before the second registration, so that any shift it causes would show.
    std::vector<int> slots;
    for (int i = 0; i < 47; ++i)
        slots.push_back(gsEngineControlSlot(i));
    // The second registration reports success with 1, keeps the same class object and moves no
    // slot.
    EXPECT_EQ(desc->RegisterNatives(cls), 1);
    EXPECT_EQ(desc->GetClass().Get(), cls.Get());
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(gsEngineControlSlot(i), slots[i]);
}

TEST_F(EngineControlTest, ShowLoadingScreenIgnoresItsName)
{
    for (const char* name : {"", "boot", "a name nobody shows"}) {
        // Hiding first gives every round the same start; otherwise the screen left on by the
        // previous name would make the next check pass without a show.
        Call("HideLoadingScreen");
        EXPECT_FALSE(uiIsLoadingScreenActive()) << name;
        Call("ShowLoadingScreen", {Str(name)});
        // The first show is at once, a later one at the next frame's
        // messages.
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().DeliverQueued();
        EXPECT_TRUE(uiIsLoadingScreenActive()) << name;
    }
    // Hiding also has to clear bit 0x4 of the pending mode, which a load leaves set, as the load
    // tests below check. It is set by hand here because no load has run.
    gsFRAME_STATE::SetPendingMode(0x4);
    Call("HideLoadingScreen");
    EXPECT_EQ(gsFRAME_STATE::GetPendingMode() & 0x4, 0u);
}

TEST_F(EngineControlTest, LoadLevelCutsTheNameAndLoadsOnTheNextFrame)
{
    // The name has 300 characters and 259 are kept. The path is still empty after the call and is
    // set once the next frame delivers the load.
    const std::string name(300, 'x');
    Call("LoadLevel", {Str(name.c_str())});
    EXPECT_STREQ(gsCurrentLevelPath(), "");
    NextFrame();
    EXPECT_EQ(std::string(gsCurrentLevelPath()), name.substr(0, 259));
}

TEST_F(EngineControlTest, TheModeVariablesPickTheMacroSet)
{
    struct CASE {
        bool mp, coop, split;
        std::vector<std::string> macros;
        const char* postfix;
    };
    // Network play decides first: with co-op it gives COOP and NETWORK, without it MP and NETWORK
    // and the postfix "mp". Off the network, split screen alone gives COOP, and co-op without
    // split screen gives nothing.
    const CASE cases[] = {
        {true, true, false, {"COOP", "NETWORK"}, ""}, {true, true, true, {"COOP", "NETWORK"}, ""},
        {true, false, true, {"MP", "NETWORK"}, "mp"}, {false, true, true, {"COOP"}, ""},
        {false, false, true, {"COOP"}, ""},           {false, true, false, {}, ""},
    };
    for (const CASE& c : cases) {
        SetVar("IsMP", c.mp);
        SetVar("IsCoop", c.coop);
        SetVar("IsSplitScreen", c.split);
        // The next frame is not run in this loop, so the macro set has to be chosen by the call
        // itself and not by the load that follows it.
        Call("LoadLevel", {Str("levels/a.scn")});
        BRAND_LIST* brands = BRAND_LIST::Existing();
        ASSERT_NE(brands, nullptr);
        brands->Reload();
        std::vector<std::string> macros;
        for (const dsSTRING& macro : brands->GetMacros())
            macros.push_back(macro.CStr());
        EXPECT_EQ(macros, c.macros) << c.mp << c.coop << c.split;
        EXPECT_STREQ(brands->GetPostfix().CStr(), c.postfix) << c.mp << c.coop << c.split;
        EXPECT_STREQ(brands->GetPrefix().CStr(), "");
    }
}

TEST_F(EngineControlTest, TheSameShortNameSetsSameLevelOnlyWithPackagesOrArchives)
{
    struct CASE {
        bool usePaks, useArc;
        const char* current;
        const char* requested;
        bool before;
        bool after;
    };
    // The short name drops the folder or drive and everything from the first dot, and ignores
    // case: "c:town.a.scn" becomes "town" and matches "TOWN". With packages or archives in use,
    // the flag is set on a match and cleared otherwise. With neither, it keeps its earlier value,
    // as the last two rows show from both sides.
    const CASE cases[] = {
        {true, false, "levels\\Town.scn", "other/town.lvl", false, true},
        {false, true, "c:town.a.scn", "TOWN", false, true},
        {true, true, "levels/town.scn", "levels/city.scn", true, false},
        {false, false, "levels/town.scn", "levels/town.scn", false, false},
        {false, false, "levels/town.scn", "levels/city.scn", true, true},
    };
    for (const CASE& c : cases) {
        m_preload.usePaks = c.usePaks;
        m_preload.useArc = c.useArc;
        if (c.before)
            apSetState2(APP_SAME_LEVEL);
        else
            apClearState2(APP_SAME_LEVEL);
        gsSetCurrentLevelPath(c.current);
        // Every case starts with no level running, and the handler is called directly, so the
        // result depends on the two names and the two settings alone.
        apClearState(APP_LEVEL_RUNNING);
        m_control->OnLevelLoadMessage(c.requested);
        EXPECT_EQ(apTestState2(APP_SAME_LEVEL), c.after) << c.current << " " << c.requested;
    }
}

// The sequence around the level object's load, step by step: a first load
// tears nothing down; a second one sends 1011 then 1008 to every actor in
// priority order before the unload.
TEST_F(EngineControlTest, TheLoadSequenceRunsItsStepsInOrder)
{
    Trace({"OnStartLevelLoading", "OnLevelLoaded", "level_loaded"});
    // The probe with priority 80 is started before the one with 20, so if 20 comes first in the
    // trace, that is due to priority and not to the order of starting.
    auto* late = new EC_PROBE(80);
    auto* early = new EC_PROBE(20);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(late, 0));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(early, 0));
    iaMANAGER::Get().Flush();
    auto preLoad = dsFUNC_PTR_BASE::REF::Wrap(new EC_PRE_LOAD, dsREF_OWNED);
    m_control->SetOnPreLevelLoad(preLoad);
    // Of the level's steps, unload steps 1 and 11 and load steps 1 and 30 are noted. That is
    // enough to place the sound, the pre-load function and the events around them without tying
    // the test to every step.
    gsSetLevelStepObserver([](bool unload, int step) {
        if (unload && (step == 1 || step == 11))
            gEcTrace.push_back("unload step " + std::to_string(step));
        if (!unload && (step == 1 || step == 30))
            gEcTrace.push_back("load step " + std::to_string(step));
    });
    const std::string path = WriteScene("small.scn");

    LoadLevel(path);
    // The unload steps appear twice: once before the loading track starts, and again inside the
    // load, between its steps 1 and 30. The pre-load function runs after the first unload, with
    // the level not yet running. No actor messages appear, since no level was running before. Both
    // loaded events arrive while the loading screen is still on, "level_loaded" first, and the
    // track is stopped and released after them.
    const std::vector<std::string> first = {
        "event OnStartLevelLoading, loading screen on",
        "wave bank music_loading load",
        "unload step 1",
        "unload step 11",
        "buffer music_loading_track",
        "track play",
        "pre-load, running off",
        "load step 1",
        "unload step 1",
        "unload step 11",
        "load step 30",
        "event level_loaded, loading screen on",
        "event OnLevelLoaded, loading screen on",
        "track stop",
        "track released",
    };
    EXPECT_EQ(gEcTrace, first);
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
    EXPECT_NE(gsFRAME_STATE::GetPendingMode() & 0x4, 0u);

    gEcTrace.clear();
    // Without the observer, the second trace holds no step lines that could shift the positions
    // checked below.
    gsSetLevelStepObserver(nullptr);
    LoadLevel(path);
    // The size is asserted first because the range below reads up to the sixth entry.
    ASSERT_GE(gEcTrace.size(), 6u);
    // The first two entries are skipped, and the next four are the messages. Both actors receive
    // 1011 before either receives 1008, so the two messages go out in separate rounds.
    const std::vector<std::string> tearDown(gEcTrace.begin() + 2, gEcTrace.begin() + 6);
    EXPECT_EQ(tearDown, (std::vector<std::string>{"message 1011 to 20", "message 1011 to 80", "message 1008 to 20",
                                                  "message 1008 to 80"}));
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
}

// A load that fails says why on the error output and fires
// "OnLevelLoadFailed" with the level and the reason (scripts hide the
// loading screen on it), never "OnLevelLoaded"; the clock is frozen, but
// the level is not running. A scene file cut short is refused with the
// byte where it ends.
TEST_F(EngineControlTest, AFailedLoadSaysWhyAndIsNotReportedAsLoaded)
{
    Subscribe({"OnLevelLoaded", "OnLevelLoadFailed"});
    // The running flag is set by hand, so that finding it off afterwards shows the failed load
    // cleared it.
    apSetState(APP_LEVEL_RUNNING);
    const BYTES whole = EcSmallScene();
    const std::string cut = m_folder + "/cut.scn";
    FILE* file = std::fopen(cut.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Leaving out the last three bytes gives a file that starts well and then ends too early, so
    // the reason must name byte size - 3.
    std::fwrite(whole.data(), 1, whole.size() - 3, file);
    std::fclose(file);
    struct CASE {
        std::string level;
        std::string reason;
    };
    // The second reason stops at the opening bracket because the text after it is not fixed by
    // this test.
    const CASE cases[] = {
        {m_folder + "/missing.scn", "no level file " + m_folder + "/missing.scn"},
        {cut, cut + ": ends early at byte " + std::to_string(whole.size() - 3) + " ("},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.level);
        gEvents.entries.clear();
        // The capture is made anew for each case, so the single line expected below belongs to
        // this load.
        tvxtest::ERROR_CAPTURE errors;
        LoadLevel(c.level);
        ASSERT_EQ(errors.Lines().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(errors.Lines()[0].rfind("level \"" + c.level + "\" did not load: " + c.reason, 0), 0u)
            << errors.Lines()[0];
        EXPECT_EQ(gEvents.Count("OnLevelLoaded"), 0);
        ASSERT_EQ(gEvents.Count("OnLevelLoadFailed"), 1);
        // The failure is the first entry because just two events are subscribed and the other one
        // was counted as 0 above.
        const ectest::EVENT_LOG::ENTRY& failed = gEvents.entries[0];
        ASSERT_EQ(failed.params.size(), 2u);
        EXPECT_EQ(failed.params[0].first, "level");
        EXPECT_STREQ(failed.params[0].second.AsString().CStr(), c.level.c_str());
        EXPECT_EQ(failed.params[1].first, "reason");
        // The printed line is rebuilt from the event's own reason, so the error output and the
        // scripts must be given the same text.
        EXPECT_EQ(errors.Lines()[0],
                  "level \"" + c.level + "\" did not load: " + failed.params[1].second.AsString().CStr() + "\n");
        EXPECT_FALSE(apTestState(APP_LEVEL_RUNNING));
        EXPECT_NE(gsFRAME_STATE::GetPendingMode() & 0x4, 0u);
    }
    // Without a pre-load function or a track the sequence still runs.
    gEvents.entries.clear();
    snd::SetSystem(nullptr);
    // A good file loads after the two failures, so a failed load does not block the next one.
    LoadLevel(WriteScene("small.scn"));
    EXPECT_EQ(gEvents.Names(), std::vector<std::string>{"OnLevelLoaded"});
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
}

TEST_F(EngineControlTest, InitEngineClearsPauseAndTheEntitiesMarkAndRunsTheLevel)
{
    // Two bits are set and one must remain: 0x2 is cleared while 0x8 is untouched, which leaves
    // exactly 0x8.
    gsFRAME_STATE::SetPendingMode(0x2 | 0x8);
    Call("InitEngine");
    EXPECT_EQ(gsFRAME_STATE::GetPendingMode(), 0x8u);
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
}

TEST_F(EngineControlTest, IsMenuLevelAndRunningWhileInactiveFollowTheLevelPath)
{
    struct CASE {
        const char* path;
        bool menu;
    };
    // A level counts as a menu when its path contains "menu" in lower case, so "mainmenu_bg"
    // matches and "Menu" does not. An empty path is no menu.
    const CASE cases[] = {
        {"levels/menu.scn", true},
        {"levels/Menu.scn", false},
        {"levels/mainmenu_bg.scn", true},
        {"levels/town.scn", false},
        {"", false},
    };
    // Both mode variables are off during the loop, so running while inactive depends on the path
    // alone.
    SetVar("IsMP", false);
    SetVar("IsCoop", false);
    for (const CASE& c : cases) {
        gsSetCurrentLevelPath(c.path);
        EXPECT_EQ(Call("IsMenuLevel").AsBool(), c.menu) << c.path;
        EXPECT_EQ(gsRunsWhileInactive(), c.menu) << c.path;
        EXPECT_STREQ(Call("GetLevelName").AsString().CStr(), c.path);
    }
    // The path is still the empty one from the last case, so it is the variable that makes the
    // answer true. Co-op is switched off again before IsMP is tried, to test each by itself.
    SetVar("IsCoop", true);
    EXPECT_TRUE(gsRunsWhileInactive());
    SetVar("IsCoop", false);
    SetVar("IsMP", true);
    EXPECT_TRUE(gsRunsWhileInactive());
}

namespace {
uint64_t gEcTicks = 0;
// The clock reads a counter that the test moves by hand, at 1000 ticks a second, so one tick is a
// millisecond. The last two functions do nothing, and no real time passes.
const gsFRAME_CLOCK kEcClock = {[] { return gEcTicks; }, [] { return int64_t(1000); }, [] { return uint32_t(0); },
                                [](uint32_t) {}};
}   // namespace

TEST_F(EngineControlTest, TheFatalErrorTimerFiresOnceOnTheFirstFramePastOneSecond)
{
    Subscribe({"OnFatalErrorTimerExpired"});
    // The counter starts at 5000 instead of 0, so the timer has to measure from the moment it was
    // set. The clock is installed before the timer is started, so that both readings come from the
    // same counter.
    gEcTicks = 5000;
    gsFRAME_STATE::SetClock(&kEcClock);
    Call("SetFatalErrorTimer");
    int firedAt = -1;
    for (int frame = 1; frame <= 100; ++frame) {
        gEcTicks += 16;
        gsFRAME_STATE::RunFrameCallbacks();
        dsEVENT_MGR::ProcessEvents();
        // The first frame with the event is kept, and the loop runs on to frame 100, so a timer
        // that fired again would show in the final count.
        if (firedAt < 0 && gEvents.Count("OnFatalErrorTimerExpired") == 1)
            firedAt = frame;
    }
    // 63 frames of 16 ms are 1008 ms; 62 are 992.
    EXPECT_EQ(firedAt, 63);
    EXPECT_EQ(gEvents.Count("OnFatalErrorTimerExpired"), 1);
    // The test's clock is taken out again so that later tests do not run on a counter that no
    // longer moves.
    gsFRAME_STATE::SetClock(nullptr);
}
