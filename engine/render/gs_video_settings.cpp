/*
 * Routes three option events to callbacks that either hand the options to the driver at once or
 * leave a mark for the renderer. Building a handler looks up the events' numbers by name, sorts
 * them into a shared table and subscribes to each; HandleEvent finds the callback by number, and
 * the callbacks filter by user and section where that matters. The destructor unsubscribes by the
 * same table, so the numbers must still be those of the construction.
 */
#include "engine/render/gs_video_settings.h"

#include <algorithm>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/render/gsr_renderer.h"
#include "engine/user/gs_user_mng.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"

namespace {

using CALLBACK = void (*)(gsVideoSettingsHandler& handler, const dsEVENT& event);

struct SUBSCRIPTION {
    int32_t eventIndex;
    CALLBACK callback;
};

// The table every handler shares, sorted by event index; filled again each
// time a handler attaches, since an event manager made anew may number
// the events differently.
constexpr int kEventCount = 3;
SUBSCRIPTION gTable[kEventCount];
int32_t gTableCount = 0;

int32_t IntParam(const dsEVENT& event, const char* name, int32_t fallback)
{
    const dsDATA* value = event.FindParam(dsSTRID(name));
    int out = fallback;
    if (!value || !value->GetInt(out, dsCONV_TYPED_READ))
        return fallback;
    return out;
}

dsSTRING TextParam(const dsEVENT& event, const char* name)
{
    const dsDATA* value = event.FindParam(dsSTRID(name));
    dsSTRING out;
    if (value)
        value->GetString(out, dsCONV_TYPED_READ);
    return out;
}

// The active user's options handed to the driver: it adopts them and
// refills the gamma ramp at its next scene.
void ApplyOptionsNow()
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver)
        return;
    vidSETTINGS settings;
    vidLoadUserSettings(settings);
    driver->ApplyVideoSettings(settings);
    driver->SetColourCorrection({settings.gamma, settings.brightness, settings.contrast, settings.saturation});
    vidRaiseGammaSettingsChanged();
}

void MarkOptionsChanged()
{
    // A relaxed store is enough for a lone flag that publishes no other data. Several changes
    // before the renderer looks merge into one; without a renderer nothing is marked.
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->videoOptionsChanged.store(1, std::memory_order_relaxed);
}

void FillTable()
{
    gTableCount = 0;
    const struct {
        const char* name;
        CALLBACK callback;
    } events[kEventCount] = {
        {"gsUserConfigChanged", gsVideoOnUserConfigChanged},
        {"gsCfgVarChanged", gsVideoOnCfgVarChanged},
        {"gsUserPrimaryChanged", gsVideoOnUserPrimaryChanged},
    };
    // The count reaches gTableCount only at the end: when a registration fails, the table counts
    // as empty, the constructor subscribes to nothing and HandleEvent finds no callback.
    int32_t count = 0;
    for (const auto& e : events) {
        const int32_t index = dsEVENT_MGR::RegisterEventByText(e.name);
        if (index < 0)
            return;   // no event manager: try again with the next handler
        gTable[count++] = {index, e.callback};
    }
    std::sort(gTable, gTable + count,
              [](const SUBSCRIPTION& a, const SUBSCRIPTION& b) { return a.eventIndex < b.eventIndex; });
    gTableCount = count;
}

}   // namespace

void gsVideoOnUserConfigChanged(gsVideoSettingsHandler& handler, const dsEVENT& event)
{
    if (IntParam(event, "userID", -2) == handler.GetActiveUser())
        ApplyOptionsNow();
}

void gsVideoOnCfgVarChanged(gsVideoSettingsHandler& handler, const dsEVENT& event)
{
    if (std::strcmp(TextParam(event, "section").CStr(), "Video") != 0)
        return;
    // -2 stands for a missing or unreadable id. It differs from -1, which passes whichever user is
    // active, so an event without an id is not taken for one meant for everyone.
    const int32_t user = IntParam(event, "userID", -2);
    if (user != handler.GetActiveUser() && user != -1)
        return;
    const dsSTRING name = TextParam(event, "fullName");
    static const char* const kImmediate[] = {"Video.VIDEO_Brightness", "Video.VIDEO_Contrast", "Video.VIDEO_Gamma"};
    // A match applies the whole option set, not just the changed value, and returns before the
    // renderer's mark is set.
    for (const char* immediate : kImmediate) {
        if (std::strcmp(name.CStr(), immediate) == 0) {
            ApplyOptionsNow();
            return;
        }
    }
    MarkOptionsChanged();
}

void gsVideoOnUserPrimaryChanged(gsVideoSettingsHandler&, const dsEVENT&) { MarkOptionsChanged(); }

gsVideoSettingsHandler::gsVideoSettingsHandler(void* owner, ACTIVE_USER activeUser)
    : m_owner(owner), m_activeUser(activeUser)
{
    FillTable();
    for (int32_t i = 0; i < gTableCount; ++i)
        dsEVENT_MGR::Subscribe(gTable[i].eventIndex, this, 0);
}

int32_t gsVideoSettingsHandler::GetActiveUser() const
{
    // Asked anew for each event that needs it, so a change of the primary user takes effect
    // without subscribing again.
    if (m_activeUser)
        return m_activeUser();
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetPrimaryUserIdx() : 0;
}

gsVideoSettingsHandler::~gsVideoSettingsHandler()
{
    for (int32_t i = 0; i < gTableCount; ++i)
        dsEVENT_MGR::Unsubscribe(gTable[i].eventIndex, this, 0);
}

void gsVideoSettingsHandler::HandleEvent(const dsEVENT* event)
{
    if (!event)
        return;
    const SUBSCRIPTION* begin = gTable;
    const SUBSCRIPTION* end = gTable + gTableCount;
    const SUBSCRIPTION* at = std::lower_bound(
        begin, end, event->eventIndex, [](const SUBSCRIPTION& s, int32_t index) { return s.eventIndex < index; });
    // lower_bound answers the first entry not below the number, which need not be equal: with
    // entries 4, 9 and 12, event 7 lands on 9 and is ignored, and event 15 lands on the end.
    if (at != end && at->eventIndex == event->eventIndex)
        at->callback(*this, *event);
}
