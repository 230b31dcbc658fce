// Test support for the application shell: the process's services started
// once (a temporary save and settings folder, the data system, the event
// managers, the parameter-script loader, the window layer on SDL's dummy
// driver), recording stand-ins for the sound, input and actor services the
// shell calls, an event counter, and a fixture with a shell ready for its
// main loop: the application object, its window, the video driver and the
// store callbacks, in the foreground and active as after start-up.
//
// Nothing here ends the process: the test application's ShutDown releases
// what start-up made without calling pltExit.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/app/ap_shutdown.h"
#include "engine/app/gs_frame.h"
#include "engine/app/gs_store_callbacks.h"
#include "engine/app/ws_application.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/level/loc_localization.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_text_input.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"

namespace shelltest {

// The game's save folder in the temporary tree of StartProcessServices.
inline std::filesystem::path& SaveFolder()
{
    static std::filesystem::path folder;
    return folder;
}

// Puts the save folder back to what the process's services made: only the
// settings file, which turns the built-in archive mode off (the shell runs
// without the game's archives). A run of start-up and shut-down leaves its
// settings there (the video mode, the focus device) and the user's files,
// which the next run's start-up would read.
inline void ResetSaveFolder()
{
    const std::filesystem::path& folder = SaveFolder();
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "game_local.cfg") << "Preload = {\n  useArc = 0\n}\n";
}

// Starts the process's services once: the save and settings folders point
// into a temporary tree (before anything asks for them), the calling thread
// becomes the main thread (index 0), the video start picks the null device
// (as under ctest, also when the program is run by hand on a desktop), then
// the data system, the event managers, the loader, and the window layer
// headless.
inline void StartProcessServices()
{
    static const bool started = [] {
        static char pattern[] = "/tmp/tvx_shell_XXXXXX";
        const char* root = mkdtemp(pattern);
        const std::string base = root ? root : "/tmp/tvx_shell_fallback";
        // The tree goes with the program: each run makes its own.
        if (root)
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(pattern, ignored);
            });
        std::filesystem::create_directories(base + "/config");
        SaveFolder() = base + "/docs/Torvexion Saves";
        ResetSaveFolder();
        setenv("XDG_DOCUMENTS_DIR", (base + "/docs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("TVX_VIDEO", "null", 1);
        osSetThreadIndex(0);   // the tests' thread is the shell's main thread
        dsDataRuntimeInit();
        if (!dsEVENT_MGR::IsCreated())
            dsEVENT_MGR::Create();
        psLoaderCreate();
        return pltInit(true);
    }();
    ASSERT_TRUE(started);
    ASSERT_TRUE(dsEVENT_MGR::IsCreated());
}

// The names of the registries (brands) listed now.
inline std::vector<std::string> ListedRegistries()
{
    std::vector<std::string> names;
    if (const BRAND_LIST* list = BRAND_LIST::Existing())
        for (int i = 0; i < list->GetCount(); ++i)
            names.emplace_back(list->GetBrand(i)->GetName().CStr());
    return names;
}

// Deletes every registry listed now that `before` (ListedRegistries) does
// not name. The shared gameplay registration makes registries of its own
// (the controllers', their triggers' and conditions', the behaviours', the
// input actions', the physical categories') that its shut-down leaves to the
// process's end; a test that runs it deletes them, so that a later test
// registers into registries made afresh, as it does into the actor and
// property registries, and not into the remains of a run whose property
// classes are gone.
inline void DeleteRegistriesSince(const std::vector<std::string>& before)
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    for (int i = list ? list->GetCount() - 1 : -1; i >= 0; --i) {
        BRAND* brand = list->GetBrand(i);
        if (std::find(before.begin(), before.end(), brand->GetName().CStr()) == before.end())
            delete brand;   // (its destructor takes it out of the list)
    }
}

// Sets a named variable (registered on first use).
inline void SetVar(const char* name, bool value)
{
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), dsDATA(value));
}

inline void ClearVar(const char* name) { dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false)); }

// Counts the deliveries of one engine event on the main thread and keeps the
// parameters of the last one that the test asks about.
class EVENT_COUNT final : public dsEVENT_HANDLER {
public:
    explicit EVENT_COUNT(const char* name) : index(dsEVENT_MGR::RegisterEventByText(name))
    {
        EXPECT_TRUE(dsEVENT_MGR::Subscribe(index, this, 0)) << name;
    }
    ~EVENT_COUNT() override { dsEVENT_MGR::Unsubscribe(index, this, 0); }

    void HandleEvent(const dsEVENT* event) override
    {
        ++count;
        paramCount = event->paramCount;
        const dsDATA* isDown = event->FindParam(dsSTRID("isDown"));
        const dsDATA* code = event->FindParam(dsSTRID("wcharCode"));
        lastIsDown = isDown && isDown->GetType() == &dsGetBoolType() && isDown->AsBool();
        lastCodeIsDword = code && code->GetType() == &dsGetDwordType();
        lastCode = code ? code->AsInt() : -1;
    }

    const int32_t index;
    int count = 0;
    int paramCount = -1;
    bool lastIsDown = false;
    bool lastCodeIsDword = false;
    int lastCode = -1;
};

struct RECORDING_SOUND_ACTOR final : gsSOUND_MGR {
    void PauseForMinimise() override { ++pauses; }
    void ResumeAfterRestore() override { ++resumes; }
    int pauses = 0;
    int resumes = 0;
};

struct RECORDING_SOUND_DRIVER final : snd::SYSTEM {
    bool Mute(bool mute) override
    {
        mute ? ++pauses : ++resumes;
        return true;
    }
    void PrepareWavebanks() override { ++wavebanks; }
    int pauses = 0;
    int resumes = 0;
    int wavebanks = 0;
};

struct RECORDING_INPUT final : inpINPUT {
    void SetAcquired(bool acquire) override { acquire ? ++acquires : ++releases; }
    void FlushBuffers() override { ++flushes; }
    int acquires = 0;
    int releases = 0;
    int flushes = 0;
};

// A managed object that records the messages it receives.
struct RECORDING_OBJECT final : iaOBJECT {
    int DefaultMessage(int32_t messageId, intptr_t first, iaOBJECT* sender) override
    {
        ++received;
        lastMessage = messageId;
        lastFirst = first;
        lastSender = sender;
        if (onMessage)
            onMessage();
        return 1;
    }
    int received = 0;
    int32_t lastMessage = 0;
    intptr_t lastFirst = 0;
    iaOBJECT* lastSender = nullptr;
    void (*onMessage)() = nullptr;
};

// The shell's application as the tests run it: the shared-world layer with
// a shut-down that releases what start-up made and leaves the process
// running, and counters of what the loop called.
class TEST_APP : public wsAPPLICATION {
public:
    using wsAPPLICATION::wsAPPLICATION;

    void ShutDown() override
    {
        ++shutDowns;
        apShutdownRelease();
    }
    void MainLoop() override
    {
        ++mainLoops;
        wsAPPLICATION::MainLoop();
    }
    void OnLoopTurn() override
    {
        ++loopTurns;
        wsAPPLICATION::OnLoopTurn();
    }
    bool CreateMainWindow() override { return failWindow ? false : wsAPPLICATION::CreateMainWindow(); }

    // Static: ReleaseSingletons deletes the object.
    static inline int shutDowns = 0;
    static inline int mainLoops = 0;
    int loopTurns = 0;
    bool failWindow = false;
};

// The start-up parameter block of a test run.
inline gsSTARTUP_PARAMS TestParams(const char* commandLine)
{
    gsSTARTUP_PARAMS params{};
    params.commandLine = commandLine;
    std::snprintf(params.className, sizeof params.className, "%s", "DROVANET_WIN_CLASS");
    std::snprintf(params.title, sizeof params.title, "%s", "Torvexion test");
    params.iconId = 102;
    return params;
}

inline void DrainMessages()
{
    pltMSG message;
    while (pltPeekMessage(message))
        pltDispatchMessage(message);
}

// Destroys the main window, whichever application made it.
inline void DestroyMainWindow()
{
    gsAPPLICATION holder(nullptr);
    holder.DestroyMainWindow();
}

// Deletes every singleton wsAPPLICATION::CreateSingletons makes that is
// still there (ReleaseSingletons leaves some to the process's end).
inline void ReleaseRemainingSingletons()
{
    delete physGetSystem();
    delete gsrGetRenderer();
    gsrSetRenderer(nullptr);
    delete apGetOptionsWindow();
    apSetOptionsWindow(nullptr);
    delete locGetLocalization();
    locSetLocalization(nullptr);
    gsReleaseSoundMgr();
    // Started ones belong to the actor manager, which destroys them.
    gsShutdownLevelControl();
    gsShutdownLevelServices();
    gsiDestroyInputSystem();
    iaMANAGER::Get().Purge();
    delete gsGetLevel();
    gsSetLevel(nullptr);
    delete gsGetLevelControl();
    gsSetLevelControl(nullptr);
    delete gsGetPreloadMng();
    gsSetPreloadMng(nullptr);
}

// Puts the shared state the shell reads back to a run's start.
inline void ResetShellState()
{
    ResetSaveFolder();
    apResetState(0);
    apResetState2(0);
    gsFRAME::ClearPendingMode(~0u);
    gsFRAME::ApplyPendingMode();
    gsFRAME::SetFrameCounter(0);
    gsSetCurrentLevelName("");
    gsSetCurrentLevelPath("");
    for (const char* name : {"IsCoop", "IsMP", "IsMenu", "LOADING_SCREEN"})
        ClearVar(name);
    uiSetTextInputActive(false);
    gsVideoSetResetBusy(0);
    pltSetKeyState(pltVK_MENU, false);
    pltSetKeyState(pltVK_SHIFT, false);
    iaMANAGER::Get().GetListenerMap().Clear();
}

// Takes down what a run of the game's start-up made, in the game's own
// order: the UI's shut-down quits the loading thread, which may still draw
// the boot screen, before the video stops; the window goes after the device
// drawn into it; then what the shut-down leaves, the application, the
// shared state, and a loader for the next run (the shut-down destroyed the
// process's).
inline void TearDownGameRun()
{
    delete gsGetStoreCallbacks();
    gsSetStoreCallbacks(nullptr);
    apShutdownRelease();
    DestroyMainWindow();
    ReleaseRemainingSingletons();
    if (apAPPLICATION* left = apGetApplication()) {
        apSetApplication(nullptr);
        delete left;
    }
    ResetShellState();
    psLoaderCreate();
}

// A shell ready for its main loop: the application (the application
// pointer), its main window, the video driver, the store platform with the
// callback object, recording sound and input services; in the foreground and
// active, start-up over.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartProcessServices();
        ResetShellState();
        params = TestParams("-frames 50");
        const wsAPP_IDENTITY identity{"Drovanet", &params, "5.48", 107705};
        app = new TEST_APP(identity);
        apSetApplication(app);
        ASSERT_TRUE(app->CreateMainWindow());
        window = gsGetMainWindow();
        ASSERT_NE(window, nullptr);
        // The smallest display mode of the null adapter, so that the
        // device opens.
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigSetInt("Video", "VIDEO_SizeX", 800);
        apConfigSetInt("Video", "VIDEO_SizeY", 600);
        ASSERT_TRUE(gsVideoStart());
        pltStoreInit();
        gsSetStoreCallbacks(new gsSTORE_CALLBACKS);

        gsSetSoundMgr(&sounds);
        snd::SetSystem(&soundDriver);
        inputSystem = new gsiINPUT_SYSTEM;
        input = new RECORDING_INPUT;
        inputSystem->SetInput(input);
        gsiSetInputSystem(inputSystem);

        // The layer announces the new window's activation; start from the
        // state start-up leaves instead.
        DrainMessages();
        apResetState(APP_FOREGROUND | APP_ACTIVE);
    }

    void TearDown() override
    {
        delete gsGetStoreCallbacks();
        gsSetStoreCallbacks(nullptr);
        pltStoreShutdown();
        if (app)
            app->DestroyMainWindow();
        gsVideoStop();
        gsSetSoundMgr(nullptr);
        snd::SetSystem(nullptr);
        gsiSetInputSystem(nullptr);
        delete inputSystem;
        gsSetVavozuSys(nullptr);
        apSetApplication(nullptr);
        delete app;
        apConfigDestroyGlobal();
        ResetShellState();
    }

    // Takes the turn on which the main script starts, so that the next
    // turns run frames.
    void TakeFirstTurn()
    {
        ASSERT_FALSE(app->LoopTurn());
        ASSERT_TRUE(app->HasTakenFirstTurn());
    }

    // The client area's size.
    static std::pair<int, int> ClientSize(pltWINDOW* window)
    {
        const pltRECT r = pltGetClientRect(window);
        return {r.right - r.left, r.bottom - r.top};
    }

    gsSTARTUP_PARAMS params{};
    TEST_APP* app = nullptr;
    pltWINDOW* window = nullptr;
    RECORDING_SOUND_ACTOR sounds;
    RECORDING_SOUND_DRIVER soundDriver;
    gsiINPUT_SYSTEM* inputSystem = nullptr;
    RECORDING_INPUT* input = nullptr;   // owned by inputSystem
};

}   // namespace shelltest
