/*
 * Ties the collision world's lifetime to one managed object and drives its per-frame work. Create
 * publishes the actor and its world globally only after the manager has accepted it; Destroy
 * withdraws both pointers before asking for removal, and the destructor covers deletion without
 * Destroy. Update messages run the light-set refreshes and then try the level report, which stays
 * silent after one success until the level-ended message rearms it.
 */
#include "engine/colactor/cdt_delay_actor.h"

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_crash.h"

namespace {
// The one published actor. The pointer does not own it: after a successful start the manager
// deletes the object.
cdtDELAY_ACTOR* gDelayActor = nullptr;
// How far below the camera the level report looks for floor.
constexpr float kFloorProbeLength = 10000.0f;
}   // namespace

cdtDELAY_ACTOR::cdtDELAY_ACTOR(cdtCONTEXT* context) : iaOBJECT(UPDATE_PRIORITY), m_world(context) {}

cdtDELAY_ACTOR::~cdtDELAY_ACTOR()
{
    // Done in the destructor body because m_world is a member and still exists here; it is
    // destroyed only after the body ends.
    objDropLightSetRefreshes();
    // Both pointers are compared before clearing. After Destroy a new actor may be created while
    // this one still awaits its purge, and the new one's pointers must survive this destructor.
    if (gDelayActor == this)
        gDelayActor = nullptr;
    if (cdtGetWorld() == &m_world)
        cdtSetWorld(nullptr);
}

cdtDELAY_ACTOR* cdtDELAY_ACTOR::Create(cdtCONTEXT* context)
{
    // The context of a repeated call is ignored.
    if (gDelayActor)
        return gDelayActor;
    cdtDELAY_ACTOR* actor = new cdtDELAY_ACTOR(context);
    iaMANAGER& manager = iaMANAGER::Get();
    manager.AddListener(iaMSG_REMOVING, actor);
    manager.AddListener(iaMSG_UPDATE, actor);
    manager.AddListener(iaMSG_LEVEL_ENDED, actor);
    // On refusal the listeners must go before the delete, or the manager would keep pointers to a
    // dead object. The globals are not set yet, so a later Create can try again.
    if (!manager.StartObject(actor, 0)) {
        manager.RemoveListener(actor, 0);
        delete actor;
        return nullptr;
    }
    gDelayActor = actor;
    cdtSetWorld(&actor->m_world);
    return actor;
}

void cdtDELAY_ACTOR::Destroy()
{
    cdtDELAY_ACTOR* actor = gDelayActor;
    if (!actor)
        return;
    // Cleared at once, so Get answers null although the object itself lives until the manager
    // purges it.
    gDelayActor = nullptr;
    if (cdtGetWorld() == &actor->m_world)
        cdtSetWorld(nullptr);
    iaMANAGER::Get().RemoveObject(actor, nullptr);
}

cdtDELAY_ACTOR* cdtDELAY_ACTOR::Get() { return gDelayActor; }

int cdtDELAY_ACTOR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)data;
    (void)sender;
    if (id == iaMSG_UPDATE) {
        // The lighting samples' light sets test their lights' way through
        // the collision world here, once a frame.
        objRunLightSetRefreshes();
        ReportLevelCollision();
    } else if (id == iaMSG_LEVEL_ENDED)
        m_levelReported = false;
    return iaREPLY_CONTINUE;
}

void cdtDELAY_ACTOR::ReportLevelCollision()
{
    if (m_levelReported || !(apGetState() & APP_LEVEL_RUNNING))
        return;
    const m3dCAMERA* camera = gsGetCamera(0);
    objSCENE* scene = objGetScene();
    if (!camera || !scene)
        return;
    const m3dV from = camera->GetPosition();
    cdtFILTER filter(0, ~0u, ~uint64_t(0));
    cdtRESULT hit;
    // A miss leaves m_levelReported false, so the probe is repeated each update until there is
    // floor to hit. From a camera at height 3 over a floor at 0 the reported distance is 3.00.
    if (!cdtWORLD::CastRay(from, m3dV{0.0f, -1.0f, 0.0f}, kFloorProbeLength, &filter, &hit))
        return;
    m_levelReported = true;
    dsSTRING shapes;
    for (const objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
        if (!tpl->shapes.IsEmpty())
            shapes += dsStrFormat("%s%s %d", shapes.IsEmpty() ? "" : ", ", tpl->name.CStr(), int(tpl->shapes.Count()));
    // The formatted string is a temporary that lives to the end of this statement, long enough for
    // the CStr pointer passed on.
    osDebugPrint(
        dsStrFormat("collision: templates with collision shapes: %s\n", shapes.IsEmpty() ? "none" : shapes.CStr())
            .CStr());
    const objINSTANCE* instance = hit.GetInstance();
    // A hit that names no instance is reported as the static world.
    const dsSTRING what =
        instance ? dsStrFormat("the instance %s", instance->GetName().CStr()) : dsSTRING("the static world");
    osDebugPrint(dsStrFormat("collision: a ray down from the camera at (%g, %g, %g) meets %s at %.2f\n", from.x, from.y,
                             from.z, what.CStr(), hit.dist)
                     .CStr());
}

int cdtDELAY_ACTOR::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)id;
    (void)data;
    (void)sender;
    return 0;   // not handled: the default handler runs
}

void cdtDELAY_ACTOR::PostMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)id;
    (void)data;
    (void)sender;
}
