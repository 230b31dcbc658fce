// The loading-screen flag, and the UI manager's loading-screen operations:
// the frame shown, the hand-over to the loading thread (ui_loading_thread.h)
// and the progress it shows.
#include "engine/ui/ui_loading_screen.h"

#include <atomic>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_loading_thread.h"
#include "engine/ui/ui_manager.h"

namespace {

// Stored with release and loaded with acquire: a thread that sees true also sees what the setter
// wrote before it.
std::atomic<bool> gLoadingScreenActive{false};

const dsVAR_INDEX gLoadingScreenVar("LOADING_SCREEN", false);
const dsEVENT_INDEX gUpdateLoadingScreenEvent("UPDATE_LOADING_SCREEN");

// The boot screen's hide holds the scene renderer's output this many frames.
constexpr int32_t kBootScreenHoldFrames = 2;

// The variable is set before the event fires, so a listener that reads it gets the new state. A
// negative index means there is nothing to set or fire, and that step is skipped.
void AnnounceLoadingScreen(bool shown)
{
    if (const int32_t var = gLoadingScreenVar.Get(); var >= 0)
        dsEVENT_MGR::SetVar(var, dsDATA(shown));
    if (const int32_t event = gUpdateLoadingScreenEvent.Get(); event >= 0)
        dsEVENT_MGR::FireEvent(event);
}

}   // namespace

bool uiIsLoadingScreenActive() { return gLoadingScreenActive.load(std::memory_order_acquire); }
void uiSetLoadingScreenActive(bool active) { gLoadingScreenActive.store(active, std::memory_order_release); }

namespace ui_new {

bool UI_MANAGER::StartLoadingThread()
{
    if (m_loadingThreadStarted)
        return true;
    // Only a thread that runs is waited for: without one the loading
    // screens are never drawn, and nothing blocks on it.
    m_loadingThreadStarted = UI_LoadingThreadCreate(this);
    return m_loadingThreadStarted;
}

void UI_MANAGER::ShowLoadingScreen(bool immediately)
{
    // A frame that exists but is not yet shown also stops a second request, so a queued show never
    // gets its frame replaced.
    if (m_loadingScreenShown || m_loadingFrame)
        return;
    UI_FRAME* frame = nullptr;
    if (m_bootMode)
        frame = CreateFrame("boot_up_screen", "boot_up_screen", nullptr, -1);
    // Also the fallback when the boot frame cannot be created. If this fails too, the request
    // still goes on and is announced, but SwitchLoadingScreen shows nothing.
    if (!frame)
        frame = CreateFrame("loading_screen", "loading_screen", nullptr, -1);
    m_loadingFrame = frame;
    if (frame) {
        frame->Load();
        if (m_screenSizeKnown) {
            const UI_SIZE size = GetScreenSize();
            frame->SetViewport(size, UI_RECT{0.0f, 0.0f, size.width, size.height}, 0);
        }
    }
    // The first request switches at once, whatever the argument says. Later ones without it go
    // through a message to this manager, unless its termination is already queued.
    if (m_firstLoadingRequest) {
        m_firstLoadingRequest = false;
        SwitchLoadingScreen(true);
    } else if (immediately) {
        SwitchLoadingScreen(true);
    } else if (!(GetFlags() & iaFLAG_TERM_QUEUED)) {
        iaMANAGER::Get().QueueMessage(this, UI_MSG_SHOW_LOADING_SCREEN, nullptr);
    }
}

void UI_MANAGER::SwitchLoadingScreen(bool show)
{
    // Announced before the checks below, so scripts hear of the switch even when there is no frame
    // or thread to show it.
    AnnounceLoadingScreen(show);
    if (show) {
        if (!m_loadingFrame || !m_loadingThreadStarted || m_loadingScreenShown)
            return;
        // The frame is activated, the flags set and the progress reset before the loading thread
        // is started on it.
        m_loadingFrame->Activate();
        m_loadingScreenShown = true;
        uiSetLoadingScreenActive(true);
        m_lastProgress = 0.0f;
        UI_LoadingThreadStart();
        return;
    }
    if (!m_loadingScreenShown || !m_loadingThreadStarted)
        return;
    UI_FRAME* frame = m_loadingFrame;
    static const dsSTRID kBootScreen("boot_up_screen");
    // The name is read here because the frame is deleted at the end of this function.
    if (frame && frame->GetDescriptionName() == kBootScreen)
        if (const UI_RENDER_HOOKS& hooks = UI_GetRenderHooks(); hooks.holdFrames)
            hooks.holdFrames(kBootScreenHoldFrames);
    if (frame) {
        frame->Deactivate();
        frame->Unload();
    }
    UI_LoadingThreadStop();
    m_loadingScreenShown = false;
    uiSetLoadingScreenActive(false);
    m_loadingFrame = nullptr;
    // Deleted last, after the loading thread was stopped and m_loadingFrame cleared, so the
    // manager never keeps a pointer to a deleted frame.
    delete frame;
}

void UI_MANAGER::SetLoadingProgress(float fraction)
{
    // Progress only rises: after 0.4, another 0.4 or a 0.3 is dropped and 0.5 goes through. The
    // negated comparison also drops NaN.
    if (!m_loadingFrame || !m_loadingScreenShown || !m_loadingThreadStarted || !(fraction > m_lastProgress))
        return;
    m_lastProgress = fraction;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("progress"), dsDATA::FromFloat(fraction));
    m_loadingFrame->Invoke("OnLoadingProgressChanged", params);
}

void UI_MANAGER::QuitLoadingThread()
{
    if (!m_loadingThreadStarted)
        return;
    if (m_loadingFrame)
        m_loadingFrame->Unload();
    {
        dsLOCK_GUARD hold(&UI_LoadingCommandLock());
        // Both flags are raised under the command lock before the quit request and are not lowered
        // here, so a later ShowLoadingScreen returns at its first test.
        m_loadingScreenShown = true;
        uiSetLoadingScreenActive(true);
    }
    UI_LoadingThreadQuit();
    // From here on SwitchLoadingScreen does no more than announce, and SetLoadingProgress returns
    // at once.
    m_loadingThreadStarted = false;
}

}   // namespace ui_new
