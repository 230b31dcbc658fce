// The HUD's entity markers: two call handlers (ui_gfx_event_sys.h) that
// write the events of the markers straight into the HUD movie's marker
// manager, the object at "_level0.topHUD.hud.entMarkMgr". The kit's
// start-up registers them (UI_GfxStartup).
//
//   "uiEntityMarkerAdd" {"name" text, "type" text, "onlyForVisible" bool,
//        optional "iconName" text, "iconColor" number or text}: the
//        manager's method "uiEntityMarkerAdd" with name, type,
//        onlyForVisible, then iconName and iconColor where given (so a
//        colour without an icon name comes fourth).
//   "uiEntityMarkerUpdate" {"name" text, "visible" bool, "distance"
//        number, "isInViewFrustum" bool, "rotation" number, "rotateOrScale"
//        number, "x" number, "y" number, optional "iconName" text}: a new
//        array of those values, in that order, appended to the manager's
//        array "markerUpdates"; once it holds 20 or more (the movie empties
//        it), the manager's method "uiEntityMarkerBatchUpdate".
//
// Events come from scripts too: a required parameter that is missing, or
// of another kind than listed (booleans from bools only, numbers from
// ints and floats, texts from strings and string ids), makes the handler
// answer false and leave the movie untouched; so does a movie without the
// marker manager (or, for an update, without "markerUpdates").
//
// Under the kit manager's lock, as every dispatch.
#pragma once

#include "engine/ui/ui_gfx_event_sys.h"

namespace ui_new {

// The updates the movie collects before the batch call.
inline constexpr size_t GFX_MARKER_BATCH = 20;

class droENT_MARKER_ADD_HANDLER final : public GFX_CALL_HANDLER {
public:
    bool Call(pltUI_VIEW& view, const char* eventName, const dsPARAM_LIST_VIEW& params) override;
};

class droENT_MARKER_UPDATE_HANDLER final : public GFX_CALL_HANDLER {
public:
    bool Call(pltUI_VIEW& view, const char* eventName, const dsPARAM_LIST_VIEW& params) override;
};

// Registers both handlers under their event names.
void GFX_RegisterMarkerHandlers();

}   // namespace ui_new
