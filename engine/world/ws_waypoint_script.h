// What the navigation aids (ws_navaid_mng.h) and the "end_effects" world
// markers (engine/app/ws_end_effects.h) share: the five script members
// their classes declare and the navigation marker on a named scene
// instance.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

// Member indices of the five members; -1 until bound.
struct wsWAYPOINT_MEMBERS {
    int setWp = -1;
    int getWp = -1;
    int onEnter = -1;
    int onLeave = -1;
    int onForceStopCamera = -1;

    // Binds on the class the functions "SetWP_(nameObj : string)" and
    // "GetWP() : string" with the two natives, then the events "OnEnter",
    // "OnLeave" and "OnForceStopCamera", each with the one parameter
    // "nameUser: string = """; false at the first that fails.
    bool Bind(const sslCLASS_REF& cls, const char* context, sslCB_FUNC_MEMBER setWp, sslCB_FUNC_MEMBER getWp);
};

// Adds to the user-interface observer (engine/player/plr_ui_observer.h)
// the marker "NavObjIndicator" of the scene instance of that name, shown
// outside the view too and only with objectives; nothing without a scene,
// such an instance or an observer.
void wsShowNavIndicator(const dsSTRING& instanceName);
// Removes that instance's marker; nothing in the same cases.
void wsHideNavIndicator(const dsSTRING& instanceName);
