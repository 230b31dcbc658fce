#include "engine/ui/ui_loading_thread.h"

#include <atomic>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/os/os_event.h"
#include "engine/os/os_thread.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_manager.h"
#include "engine/video/vid_driver.h"

namespace ui_new {

namespace {

// The thread runs a movie player and the OpenGL driver (Mesa's software
// renderer draws on the calling thread): it gets the default stack.
constexpr int kThreadStack = -1;

// The loading frame's own fence, apart from the two the game's frames end
// with (vidDRIVER::kFrameFences), so that its wait never moves theirs.
constexpr int32_t kLoadingFence = 2;

struct LOADING_THREAD {
    osHANDLE thread = nullptr;
    osHANDLE wake = nullptr;      // manual reset, set after a push
    osHANDLE started = nullptr;   // manual reset, set once the thread draws
    osHANDLE stopped = nullptr;   // manual reset, set once it stopped or quit
    UI_LOADING_COMMANDS commands;
};

osCRITICAL_SECTION gCommandLock;
LOADING_THREAD gThread;
std::atomic<UI_LOADING_SLEEP> gSleep{nullptr};
std::atomic<uint32_t> gPresents{0};
UI_RENDER_HOOKS gRenderHooks;

void CloseEvents()
{
    for (osHANDLE* handle : {&gThread.wake, &gThread.started, &gThread.stopped}) {
        if (*handle)
            osCloseHandle(*handle);
        *handle = nullptr;
    }
}

void Pause(uint32_t ms)
{
    if (UI_LOADING_SLEEP sleep = gSleep.load(std::memory_order_acquire))
        sleep(ms);
    else
        osSleep(ms);
}

// The thread takes part in the event manager, the named variables and the
// string table's deferred frees only while it draws.
void Attach()
{
    dsSTRID_TABLE::Get().AttachThread();
    if (dsEVENT_MGR::IsCreated()) {
        dsEVENT_MGR::AttachThread();
        dsEVENT_MGR::AttachVarThread();
    }
}

void Detach()
{
    if (dsEVENT_MGR::IsCreated()) {
        dsEVENT_MGR::DetachThread();
        dsEVENT_MGR::DetachVarThread();
    }
    dsSTRID_TABLE::Get().DetachThread();
}

void UpdateFrame(UI_FRAME* frame)
{
    if (frame) {
        frame->Update();
        frame->FlushCommands();
    }
}

// One turn: the thread's events and the frame's work; with `present` the
// frame drawn and presented while the device is usable.
void DrawLoadingFrame(UI_MANAGER& manager, bool present)
{
    if (dsEVENT_MGR::GetThreadSlot() >= 0) {
        dsEVENT_MGR::ProcessEvents();
        dsEVENT_MGR::Update();
    }
    dsSTRID_TABLE::Get().Update();
    UI_FRAME* frame = manager.GetLoadingFrame();
    UpdateFrame(frame);

    vidDRIVER* driver = vidGetDriver();
    if (!present || !driver || !driver->IsOpen())
        return;
    vidDEVICE_LOCK lock(*driver, __FILE__, __LINE__);
    if (!driver->IsOpen())
        return;
    const bool paused = driver->GetSuspendCount() > 0;
    if (paused)
        driver->Resume();
    driver->BeginScene();
    float convergence = 0.0f;
    float separation = 0.0f;
    float third = 0.0f;
    const int32_t eyes = driver->GetStereoParameters(convergence, separation, third) ? 2 : 1;
    const vidCLEAR_RECORD black;
    for (int32_t eye = 0; eye < eyes; ++eye) {
        driver->SetEyeMode(eyes - 1);
        driver->Clear(vidCLEAR_TARGET, black);
        if (frame)
            frame->Draw();
    }
    driver->EndScene();
    driver->IssueFence(kLoadingFence);
    driver->WaitFence(kLoadingFence);
    const vidFRONT_HOOKS& hooks = vidGetFrontHooks();
    if (hooks.frameCallback)
        hooks.frameCallback(*driver);
    driver->Present(driver->GetEffectiveVsync());
    if (hooks.endOfFrame)
        hooks.endOfFrame(*driver);
    if (paused)
        driver->Suspend();
    gPresents.fetch_add(1, std::memory_order_relaxed);
}

void LoadingThreadMain(void* argument)
{
    UI_MANAGER& manager = *static_cast<UI_MANAGER*>(argument);
    osSetThreadIndex(osLOADING_SCREEN_THREAD_INDEX);
    bool drawing = false;
    for (;;) {
        if (drawing)
            Pause(UI_LOADING_TURN_MS);
        else
            osWaitForObject(gThread.wake, osINFINITE);
        UI_LOADING_ORDERS orders;
        {
            dsLOCK_GUARD hold(&gCommandLock);
            gThread.commands.Drain(orders);
        }
        if (orders.quit)
            break;
        if (drawing) {
            if (orders.stop) {
                drawing = false;
                // The frame works off what the main thread queued with the
                // stop (its deactivation and unload).
                UI_FRAME* frame = manager.GetLoadingFrame();
                UpdateFrame(frame);
                if (frame)
                    frame->Update();
                osSetEvent(gThread.stopped);
                Detach();
            } else {
                DrawLoadingFrame(manager, true);
            }
        } else if (orders.start) {
            Attach();
            drawing = true;
            DrawLoadingFrame(manager, true);
            osSetEvent(gThread.started);
        }
    }
    if (!drawing)
        Attach();
    DrawLoadingFrame(manager, false);
    osSetEvent(gThread.stopped);
    Detach();
}

void Push(UI_LOADING_COMMAND command)
{
    gThread.commands.Push(command);
    osSetEvent(gThread.wake);
}

}   // namespace

// --- the command list ------------------------------------------------------------

UI_LOADING_COMMANDS::~UI_LOADING_COMMANDS()
{
    UI_LOADING_ORDERS ignored;
    Drain(ignored);
}

void UI_LOADING_COMMANDS::Push(UI_LOADING_COMMAND command)
{
    auto* node = new LOADING_SCREEN_CMD();
    node->command = command;
    node->previous = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
}

void UI_LOADING_COMMANDS::Drain(UI_LOADING_ORDERS& orders)
{
    while (LOADING_SCREEN_CMD* node = m_head) {
        m_head = node->next;
        switch (node->command) {
        case UI_LOADING_START: orders.start = true, orders.stop = false; break;
        case UI_LOADING_STOP: orders.stop = true, orders.start = false; break;
        case UI_LOADING_QUIT: orders.quit = true; break;
        default: break;
        }
        delete node;
    }
    m_tail = nullptr;
    m_count = 0;
}

// --- hooks -----------------------------------------------------------------------

void UI_SetLoadingSleep(UI_LOADING_SLEEP sleep) { gSleep.store(sleep, std::memory_order_release); }

void UI_SetRenderHooks(const UI_RENDER_HOOKS& hooks) { gRenderHooks = hooks; }
const UI_RENDER_HOOKS& UI_GetRenderHooks() { return gRenderHooks; }

// --- the main thread's side --------------------------------------------------------

bool UI_LoadingThreadCreate(UI_MANAGER* manager)
{
    if (gThread.thread || !manager)
        return false;
    gThread.wake = osCreateEvent(true, false);
    gThread.started = osCreateEvent(true, false);
    gThread.stopped = osCreateEvent(true, true);
    if (gThread.wake && gThread.started && gThread.stopped)
        gThread.thread = osCreateThread(&LoadingThreadMain, manager, "UI_LOADING_SCREEN_THREAD", kThreadStack);
    if (!gThread.thread) {
        CloseEvents();
        return false;
    }
    return true;
}

bool UI_LoadingThreadRunning() { return gThread.thread != nullptr; }

void UI_LoadingThreadStart()
{
    if (!gThread.thread)
        return;
    {
        dsLOCK_GUARD hold(&gCommandLock);
        osResetEvent(gThread.started);
        Push(UI_LOADING_START);
    }
    osWaitForObject(gThread.started, osINFINITE);
    osResetEvent(gThread.stopped);
}

void UI_LoadingThreadStop()
{
    if (!gThread.thread)
        return;
    {
        dsLOCK_GUARD hold(&gCommandLock);
        Push(UI_LOADING_STOP);
    }
    osWaitForObject(gThread.stopped, osINFINITE);
    osResetEvent(gThread.wake);
}

void UI_LoadingThreadQuit()
{
    if (!gThread.thread)
        return;
    {
        dsLOCK_GUARD hold(&gCommandLock);
        osResetEvent(gThread.stopped);
        Push(UI_LOADING_QUIT);
    }
    osWaitForObject(gThread.stopped, osINFINITE);
    // The thread's last steps after the event (detaching) end before it is
    // gone: nothing of it outlives the UI.
    osWaitForObject(gThread.thread, osINFINITE);
    osCloseThread(gThread.thread);
    gThread.thread = nullptr;
    CloseEvents();
}

osCRITICAL_SECTION& UI_LoadingCommandLock() { return gCommandLock; }

uint32_t UI_GetLoadingPresents() { return gPresents.load(std::memory_order_relaxed); }

}   // namespace ui_new
