#include "engine/attack/wpn_ammo_display.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_string.h"

namespace {

// The event's index, registered on first use. The index is kept while the
// event manager still names it so (a manager made anew may number its
// events differently); -1 without an event manager.
int32_t AmmoDisplayEventId(int32_t& id, const char* name)
{
    if (!dsEVENT_MGR::IsCreated())
        return -1;
    const dsSTRID text(name);
    if (id < 0 || dsEVENT_MGR::GetEventName(id) != text)
        id = dsEVENT_MGR::RegisterEvent(text);
    return id;
}

void FireLowEvent(int32_t id, const wpnAMMO_DISPLAY& display, bool isLow)
{
    if (id < 0)
        return;
    dsFIXED_PARAM_LIST<3> params;
    params.Add(dsSTRID("wpnType"), display.wpnType);
    params.Add(dsSTRID("isLow"), dsDATA::FromBool(isLow));
    params.Add(dsSTRID("player_id"), dsDATA(int(display.playerId)));
    dsEVENT_MGR::FireEvent(id, &params);
}

}   // namespace

void wpnFireAmmoChanged(const wpnAMMO_DISPLAY& display)
{
    static int32_t id = -1;
    if (AmmoDisplayEventId(id, "uiAmmoChanged") < 0)
        return;
    dsFIXED_PARAM_LIST<5> params;
    params.Add(dsSTRID("wpnType"), display.wpnType);
    params.Add(dsSTRID("num1"), dsDATA(int(display.num1)));
    params.Add(dsSTRID("num2"), dsDATA(int(display.num2)));
    params.Add(dsSTRID("num3"), dsDATA(int(display.num3)));
    params.Add(dsSTRID("player_id"), dsDATA(int(display.playerId)));
    dsEVENT_MGR::FireEvent(id, &params);
}

void wpnFireLowAmmo(const wpnAMMO_DISPLAY& display)
{
    static int32_t lowId = -1;
    static int32_t lowInClipId = -1;
    FireLowEvent(AmmoDisplayEventId(lowId, "uiOnLowAmmo"), display, display.num2 <= display.num3 / 2);
    FireLowEvent(AmmoDisplayEventId(lowInClipId, "uiOnLowAmmoInClip"), display,
                 display.num1 < int32_t(float(display.num3) * 0.4f));
}

dsDATA wpnStrIdData(dsSTRID id)
{
    dsDATA value;
    value.AssignTyped(&dsGetStrIdType(), &id);
    return value;
}
