// The level object's screenshot key, checked at every update.
#include "engine/levelsys/gs_level_system.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gsr_renderer.h"
#include "engine/video/vid_hires_shot.h"

namespace {
const dsEVENT_INDEX gScreenshotSavedEvent("OnScreenshotSaved");

constexpr const char kScreenshotCmd[] = "screenshot";
constexpr const char* kScreenshotCommands[] = {kScreenshotCmd};
const gsiCOMMAND_TABLE gScreenshotCommands(kScreenshotCommands);

bool ScreenshotKeyJustPressed()
{
    // The local reference is held for the whole check, while the raw pointer taken from it is in
    // use. Without a debug context the key counts as not pressed.
    const gsiCONTEXT::REF context = sslUserInputMng::GetDbgContext();
    const gsiCONTEXT* debug = context.Get();
    return debug && debug->IsCmdJustOn(kScreenshotCmd);
}
}   // namespace

void gsLEVEL::CheckScreenshotKey()
{
    if (!ScreenshotKeyJustPressed())
        return;
    bool extraHires = false;
    // The larger picture needs both a configuration and a successful read; a failed read puts the
    // flag back to false whatever the call left in it.
    if (apCONFIG* config = apConfigGetGlobal())
        if (!config->GetBool("Video", "ExtraHiresShots", extraHires))
            extraHires = false;
    // Either branch only files a request, so the event below goes out before the picture exists,
    // and also when there is no renderer to take the request.
    if (extraHires)
        vidRequestExtraHiresScreenshot();
    else if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->flags.fetch_or(gsrFLAG_SCREENSHOT, std::memory_order_relaxed);

    if (!dsEVENT_MGR::IsCreated())
        return;
    const int32_t event = gScreenshotSavedEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("name"), dsDATA::FromString(dsSTRING("...")));
    dsEVENT_MGR::FireEvent(event, &params);
}
