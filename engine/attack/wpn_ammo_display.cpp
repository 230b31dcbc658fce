/*
 * Packs a weapon's ammunition numbers into parameter lists and fires them as interface events,
 * skipping an event whose id is negative. The two low-ammo events share one helper and differ only
 * in their test.
 */
#include "engine/attack/wpn_ammo_display.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_string.h"

namespace {

// Fired for both outcomes, so listeners also learn when ammunition is no longer low.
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
    static const dsEVENT_INDEX kEvent("uiAmmoChanged");
    const int32_t id = kEvent.Get();
    if (id < 0)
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
    static const dsEVENT_INDEX kLow("uiOnLowAmmo");
    static const dsEVENT_INDEX kLowInClip("uiOnLowAmmoInClip");
    // With a capacity of 15 the limit is 7: a total of 7 is low, 8 is not.
    FireLowEvent(kLow.Get(), display, display.num2 <= display.num3 / 2);
    // The product is truncated: a capacity of 7 gives 2.8, so 2, and only 1 or 0 rounds are low.
    FireLowEvent(kLowInClip.Get(), display, display.num1 < int32_t(float(display.num3) * 0.4f));
}

dsDATA wpnStrIdData(dsSTRID id)
{
    dsDATA value;
    value.AssignTyped(&dsGetStrIdType(), &id);
    return value;
}
