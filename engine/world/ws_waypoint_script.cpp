/*
 * Binds the script members that the waypoint-like classes share and turns a scene instance's name
 * into marker requests to the user-interface observer. Showing and hiding find the instance the
 * same way and send its own name as "nameInst", which ties the two requests together. Nothing is
 * kept between calls: scene and observer are fetched each time.
 */
#include "engine/world/ws_waypoint_script.h"

#include "engine/ds/ds_param_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/player/plr_ui_observer.h"

namespace {

// The scene instance of that name; null without a scene or a name.
const objINSTANCE* FindWaypointInstance(const dsSTRING& name)
{
    const objSCENE* scene = objGetScene();
    return scene && !name.IsEmpty() ? scene->FindInstance(name.CStr()) : nullptr;
}

}   // namespace

bool wsWAYPOINT_MEMBERS::Bind(const sslCLASS_REF& cls, const char* context, sslCB_FUNC_MEMBER setWpNative,
                              sslCB_FUNC_MEMBER getWpNative)
{
    // Binding stops at the first failure: if "GetWP" fails, no event is tried and the three event
    // indices keep their -1, while "SetWP_" stays bound.
    return cls.AddCbFunc("SetWP_(nameObj : string)", setWpNative, context, &setWp).IsOk() &&
           cls.AddCbFunc("GetWP() : string", getWpNative, context, &getWp).IsOk() &&
           cls.AddEvent("OnEnter(nameUser: string = \"\")", context, &onEnter).IsOk() &&
           cls.AddEvent("OnLeave(nameUser: string = \"\")", context, &onLeave).IsOk() &&
           cls.AddEvent("OnForceStopCamera(nameUser: string = \"\")", context, &onForceStopCamera).IsOk();
}

void wsShowNavIndicator(const dsSTRING& instanceName)
{
    const objINSTANCE* instance = FindWaypointInstance(instanceName);
    plrUI_OBSERVER* observer = plrGetUiObserver();
    if (!instance || !observer)
        return;
    dsVECTOR_PARAM_LIST params;
    params.Add(dsSTRID("nameInst"), dsDATA::FromString(instance->GetName()));
    params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("NavObjIndicator")));
    params.AddBool(dsSTRID("onlyInViewFrustum"), false);
    params.AddBool(dsSTRID("onlyWithObjectives"), true);
    observer->AddObservable(params);
}

void wsHideNavIndicator(const dsSTRING& instanceName)
{
    const objINSTANCE* instance = FindWaypointInstance(instanceName);
    plrUI_OBSERVER* observer = plrGetUiObserver();
    if (!instance || !observer)
        return;
    dsVECTOR_PARAM_LIST params;
    // Removal names just the instance, without the type given when showing.
    params.Add(dsSTRID("nameInst"), dsDATA::FromString(instance->GetName()));
    observer->RemoveObservable(params);
}
