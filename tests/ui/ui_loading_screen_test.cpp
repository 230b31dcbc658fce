// The loading screen: the show and hide hand-over with the loading thread,
// the first request shown at once and later ones by message 1254, the
// progress the frame is given, the command list, the boot screen's frame
// hold, and the thread presenting on its own while the main thread is
// blocked (a fake clock: the thread's pause advances it).
#include <barrier>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/draw/vid_rend_driver.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ui/ui_loading_image.h"
#include "engine/ui/ui_loading_progress.h"
#include "engine/ui/ui_loading_thread.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/ui/ui_test_support.h"
#include "tests/video/null_adapter_driver.h"

using namespace uitest;
using ui_new::UI_LOADING_COMMANDS;
using ui_new::UI_LOADING_ORDERS;

namespace {

// A loading-screen frame of "probe_loading": the progress it is given (main
// thread) and the turns the loading thread gave it.
std::vector<float> gProgress;
std::atomic<int> gDraws{0};

class PROBE_LOADING_FRAME : public ui_new::UI_FRAME {
public:
    void Invoke(const char* name, const dsPARAM_LIST_VIEW& args) override
    {
        if (std::string(name) == "OnLoadingProgressChanged")
            gProgress.push_back(args.Find(dsSTRID("progress"))->AsFloat());
    }
    void Update() override {}
    void Draw() override { gDraws.fetch_add(1); }
};

std::vector<int32_t> gHolds;

class LoadingScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        gProgress.clear();
        gDraws = 0;
        gHolds.clear();
        ui_new::UI_RENDER_HOOKS hooks;
        hooks.holdFrames = [](int32_t frames) { gHolds.push_back(frames); };
        ui_new::UI_SetRenderHooks(hooks);
    }
    void TearDown() override
    {
        UiTest::TearDown();
        ui_new::UI_SetRenderHooks(ui_new::UI_RENDER_HOOKS{});
    }

    // The UI with "probe_loading" and the loading thread; the descriptions
    // "loading_screen" and, with `boot`, "boot_up_screen" of that class.
    void StartWithThread(bool boot = false)
    {
        Write("loading_screen.uif", "type = \"probe_loading\"\n");
        if (boot)
            Write("boot_up_screen.uif", "type = \"probe_loading\"\n");
        StartUi();
        ASSERT_NE((ui_new::UI_AddClass<ui_new::UI_FRAME_DESC, PROBE_LOADING_FRAME>(ui_new::UI_GetClassBrand(),
                                                                                   "probe_loading", "ui_iface")),
                  nullptr);
        ASSERT_TRUE(Manager()->StartLoadingThread());
    }

    static bool LoadingScreenVar()
    {
        dsDATA value;
        return dsEVENT_MGR::GetVarCopy(dsEVENT_MGR::RegisterVarByText("LOADING_SCREEN", false), value) &&
               value.AsBool();
    }
};

TEST_F(LoadingScreenTest, TheFirstShowIsAtOnceTheNextWaitsForItsMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartWithThread());
    Manager()->ShowLoadingScreen(false);
    EXPECT_TRUE(uiIsLoadingScreenActive());
    EXPECT_TRUE(LoadingScreenVar());
    Manager()->SwitchLoadingScreen(false);
    EXPECT_FALSE(uiIsLoadingScreenActive());
    EXPECT_FALSE(LoadingScreenVar());
    EXPECT_EQ(Manager()->GetLoadingFrame(), nullptr);

    Manager()->ShowLoadingScreen(false);
    ui_new::UI_FRAME* pending = Manager()->GetLoadingFrame();
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(uiIsLoadingScreenActive());
    // Pending: a second request changes nothing.
    Manager()->ShowLoadingScreen(true);
    EXPECT_EQ(Manager()->GetLoadingFrame(), pending);
    EXPECT_FALSE(uiIsLoadingScreenActive());
    iaMANAGER::Get().NextFrame();
    iaMANAGER::Get().DeliverQueued();
    EXPECT_TRUE(uiIsLoadingScreenActive());
    EXPECT_TRUE(Manager()->IsLoadingScreenShown());
    // A second message while shown neither activates again nor waits.
    iaSendMessage(Manager(), ui_new::UI_MSG_SHOW_LOADING_SCREEN, 0, nullptr);
    iaSendMessage(Manager(), ui_new::UI_MSG_HIDE_LOADING_SCREEN, 0, nullptr);
    EXPECT_FALSE(uiIsLoadingScreenActive());
}

TEST_F(LoadingScreenTest, WithoutADescriptionOnlyTheVariableChanges)
{
    StartUi();
    ASSERT_TRUE(Manager()->StartLoadingThread());
    Manager()->ShowLoadingScreen(true);
    EXPECT_TRUE(LoadingScreenVar());
    EXPECT_FALSE(uiIsLoadingScreenActive());
    EXPECT_EQ(Manager()->GetLoadingFrame(), nullptr);
}

TEST_F(LoadingScreenTest, ProgressOnlyRisesWhileShown)
{
    ASSERT_NO_FATAL_FAILURE(StartWithThread());
    uiSetLoadingProgress(0.4f);   // nothing shown
    Manager()->ShowLoadingScreen(true);
    for (float fraction : {0.0f, 0.3f, 0.2f, -1.0f, 0.5f, 0.5f})
        uiSetLoadingProgress(fraction);
    EXPECT_EQ(gProgress, (std::vector<float>{0.3f, 0.5f}));
    EXPECT_FLOAT_EQ(uiGetLoadingProgress(), 0.5f);
    // A new showing starts from 0 again.
    Manager()->SwitchLoadingScreen(false);
    Manager()->ShowLoadingScreen(true);
    iaMANAGER::Get().NextFrame();
    iaMANAGER::Get().DeliverQueued();
    uiSetLoadingProgress(0.1f);
    EXPECT_EQ(gProgress, (std::vector<float>{0.3f, 0.5f, 0.1f}));
}

TEST(LoadingCommands, TheLastStartOrStopWinsAndAQuitStays)
{
    using ui_new::UI_LOADING_COMMAND;
    struct CASE {
        std::vector<UI_LOADING_COMMAND> pushed;
        bool start, stop, quit;
    };
    const CASE cases[] = {
        {{}, false, false, false},
        {{ui_new::UI_LOADING_START, ui_new::UI_LOADING_STOP}, false, true, false},
        {{ui_new::UI_LOADING_STOP, ui_new::UI_LOADING_START}, true, false, false},
        {{ui_new::UI_LOADING_START, ui_new::UI_LOADING_QUIT, ui_new::UI_LOADING_STOP}, false, true, true},
    };
    for (const CASE& c : cases) {
        UI_LOADING_COMMANDS list;
        for (UI_LOADING_COMMAND command : c.pushed)
            list.Push(command);
        EXPECT_EQ(list.Count(), int32_t(c.pushed.size()));
        UI_LOADING_ORDERS orders;
        list.Drain(orders);
        EXPECT_EQ(orders.start, c.start) << c.pushed.size();
        EXPECT_EQ(orders.stop, c.stop) << c.pushed.size();
        EXPECT_EQ(orders.quit, c.quit) << c.pushed.size();
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST_F(LoadingScreenTest, OnlyTheBootScreensHideHoldsTwoFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartWithThread(true));
    Manager()->ShowLoadingScreen(true);
    EXPECT_EQ(Manager()->GetLoadingFrame()->GetDescriptionName(), dsSTRID("boot_up_screen"));
    Manager()->SwitchLoadingScreen(false);
    EXPECT_EQ(gHolds, std::vector<int32_t>{2});

    Manager()->SetBootMode(false);
    Manager()->ShowLoadingScreen(true);
    EXPECT_EQ(Manager()->GetLoadingFrame()->GetDescriptionName(), dsSTRID("loading_screen"));
    Manager()->SwitchLoadingScreen(false);
    EXPECT_EQ(gHolds, std::vector<int32_t>{2});
}

// --- drawing on the null device --------------------------------------------------

// The fake clock: the loading thread's pause advances it, and stops once it
// reaches the moment the test waits for, until the test lets it go on.
struct FAKE_CLOCK {
    std::mutex lock;
    std::condition_variable changed;
    uint32_t now = 0;
    uint32_t stopAt = 0;
    bool released = false;
};
FAKE_CLOCK* gClock = nullptr;

void FakeSleep(uint32_t ms)
{
    std::unique_lock<std::mutex> hold(gClock->lock);
    gClock->now += ms;
    gClock->changed.notify_all();
    gClock->changed.wait(hold, [] { return gClock->now < gClock->stopAt || gClock->released; });
}

class LoadingScreenDrawTest : public LoadingScreenTest {
protected:
    void SetUp() override
    {
        LoadingScreenTest::SetUp();
        m_system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(m_system, m_driver));
        const int32_t mode = m_driver->FindBestMode(1024, 768);
        ASSERT_TRUE(mode >= 0 && m_driver->SetMode(mode, nullptr, 0, 0) && m_driver->Open());
        m_textures = m_driver->CreateTextureManager();
        txmSetManager(m_textures);
        m_render = new vidREND_DRIVER();
        gClock = &m_clock;
        ui_new::UI_SetLoadingSleep(FakeSleep);
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(m_clock.lock);
            m_clock.released = true;
        }
        m_clock.changed.notify_all();
        LoadingScreenTest::TearDown();
        ui_new::UI_SetLoadingSleep(nullptr);
        gClock = nullptr;
        delete m_render;
        txmSetManager(nullptr);
        delete m_textures;
        delete m_driver;
        if (m_system)
            m_system->Release();
    }

    d3d9NULL_SYSTEM* m_system = nullptr;
    d3dDRIVER* m_driver = nullptr;
    txmMANAGER* m_textures = nullptr;
    vidREND_DRIVER* m_render = nullptr;
    FAKE_CLOCK m_clock;
};

TEST_F(LoadingScreenDrawTest, TheThreadPresentsWhileTheMainThreadIsBlocked)
{
    Write("loading_screen.uif", "type = \"ui_loading_screen\"\ntexture = \"loading_art\"\n");
    StartUi();
    ASSERT_TRUE(Manager()->StartLoadingThread());
    const uint32_t before = ui_new::UI_GetLoadingPresents();
    const uint32_t devicePresents = m_system->Device()->PresentCount();
    m_clock.stopAt = 300;
    Manager()->ShowLoadingScreen(true);
    {
        // The main thread is blocked 300 ms of the thread's clock.
        std::unique_lock<std::mutex> hold(m_clock.lock);
        m_clock.changed.wait(hold, [this] { return m_clock.now >= 300; });
    }
    // The thread waits in its pause: what it did is settled.
    const uint32_t presents = ui_new::UI_GetLoadingPresents() - before;
    EXPECT_GE(presents, 8u);
    EXPECT_EQ(m_system->Device()->PresentCount() - devicePresents, presents);
    // The image on every turn: two bars and the picture a present.
    const std::vector<vidIMM_DRAW_RECORD>& draws = m_render->GetDynGeom().Draws();
    EXPECT_EQ(draws.size(), 3 * size_t(presents));
    ASSERT_GE(draws.size(), 3u);
    const auto* image = reinterpret_cast<const vidIMM_VERTEX*>(draws[2].vertices.data());
    // 4:3 at 1024 x 768: the 16:9 picture of the full height overhangs
    // both sides by 170.67 pixels.
    EXPECT_NEAR(image[0].x, -170.67f, 0.01f);
    EXPECT_NEAR(image[2].x, 1194.67f, 0.01f);
    EXPECT_NEAR(image[2].y, 768.0f, 0.01f);
    EXPECT_EQ(draws[2].state.texture, m_textures->FindTexture("loading_art"));
    {
        std::lock_guard<std::mutex> hold(m_clock.lock);
        m_clock.released = true;
    }
    m_clock.changed.notify_all();
    Manager()->SwitchLoadingScreen(false);
    EXPECT_FALSE(uiIsLoadingScreenActive());
}

// The image is taken on Load, on the main thread; the loading thread's
// draws then leave the texture manager's registry to the main thread, which
// meanwhile names textures of a level.
TEST_F(LoadingScreenDrawTest, TheImageIsTakenOnLoadAndDrawnBesideTheMainThreadsTextures)
{
    const char* text = "texture = \"loading_art\"\n";
    psSECTION section;
    section.Create();
    psPARSER parser;
    ASSERT_TRUE(parser.Parse(text, text + std::strlen(text), section));
    ui_new::UI_LOADING_SCREEN frame;
    frame.Init(section);
    frame.Load();
    constexpr int kRounds = 50;
    std::barrier round(2);
    std::thread loading([&] {
        for (int i = 0; i < kRounds; ++i) {
            {
                vidDEVICE_LOCK hold(*m_driver, __FILE__, __LINE__);
                frame.Draw();
            }
            round.arrive_and_wait();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        m_textures->GetTexture(("level_texture_" + std::to_string(i)).c_str(), 0);
        round.arrive_and_wait();
    }
    loading.join();
    const std::vector<vidIMM_DRAW_RECORD>& draws = m_render->GetDynGeom().Draws();
    ASSERT_EQ(draws.size(), 3u * kRounds);
    EXPECT_EQ(draws[2].state.texture, m_textures->FindTexture("loading_art"));
}

TEST_F(LoadingScreenDrawTest, AnImageScreenWithoutATextureDrawsNothing)
{
    ui_new::UI_LOADING_SCREEN frame;
    frame.Draw();
    EXPECT_TRUE(m_render->GetDynGeom().Draws().empty());
}

}   // namespace
