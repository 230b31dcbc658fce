/*
 * Splits each keep-alive call into work done every time and work limited by a period. Once
 * apInstallKeepAlive has set the hook, a call pumps messages and passes on the progress, then
 * compares gClock with gLastService and either returns or enters RunServices. The clock and period
 * state are plain globals without locking.
 */
#include "engine/app/ap_keep_alive_service.h"

#include "engine/app/ap_application.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/level/gs_level_loading.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_clock.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_loading_progress.h"
#include "platform/plt_window.h"

namespace {

constexpr int64_t kServicesPerSecond = 30;

const apKEEP_ALIVE_CLOCK kOsClock = {&osGetTicks, &osGetTickFrequency};

const apKEEP_ALIVE_CLOCK* gClock = &kOsClock;
bool gStarted = false;
uint64_t gLastService = 0;
int gServiceCount = 0;

void RunServices(uint64_t now, int64_t frequency)
{
    dsSTRID_TABLE::Get().Update();
    if (dsEVENT_MGR::IsCreated()) {
        dsEVENT_MGR::Update();
        dsEVENT_MGR::ProcessEvents();
    }
    if (gsIsLevelLoading()) {
        gsFRAME::RunFrameCallbacks();
        if (snd::SYSTEM* sound = snd::GetSystem()) {
            const float elapsed = frequency > 0 ? float(double(now - gLastService) / double(frequency)) : 0.0f;
            sound->Update(elapsed);
        }
    }
    ++gServiceCount;
}

}   // namespace

void apInstallKeepAlive()
{
    apSetKeepAliveHook(&apKeepAliveService);
    apSetLoadStopQuery([] { return apTestState(APP_QUIT); });
}

void apSetKeepAliveClock(const apKEEP_ALIVE_CLOCK* clock)
{
    gClock = clock ? clock : &kOsClock;
    // Ticks of two clocks cannot be compared, so the old start is dropped.
    gStarted = false;
    gLastService = 0;
}

int apGetKeepAliveServiceCount() { return gServiceCount; }

void apKeepAliveService(float progress)
{
    pltMSG message;
    while (pltPeekMessage(message))
        pltDispatchMessage(message);
    if (apAPPLICATION* application = apGetApplication())
        application->OnLoopTurn();

    // The first call only starts the period; otherwise the whole tick count would pass for elapsed
    // time.
    if (!gStarted) {
        gLastService = gClock->getTicks();
        gStarted = true;
    }
    const uint64_t now = gClock->getTicks();
    uiSetLoadingProgress(progress);

    const int64_t frequency = gClock->getTickFrequency();
    // With 10,000,000 ticks a second the period is 333,333 ticks; a frequency of zero or less
    // gives 0, so every call runs the services.
    const uint64_t period = frequency > 0 ? uint64_t(frequency / kServicesPerSecond) : 0;
    if (now - gLastService < period)
        return;
    RunServices(now, frequency);
    // Moved on only after RunServices, which measures the sound's elapsed seconds from the old
    // value.
    gLastService = gClock->getTicks();
}
