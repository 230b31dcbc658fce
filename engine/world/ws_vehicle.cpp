/*
 * Moves a vehicle entity along a route object and keeps its wheels, steering and suspension nodes
 * in step with the movement. The description reads the controller records and binds the script
 * events and functions; Init then builds one controller per record, and Step does the work of each
 * frame. Step settles the placement first, refreshes the node matrices, raises the start or stop
 * event and only then ticks the controllers, which depend on those matrices. The route functions
 * called from scripts change only the route and its animation, and the next Step picks up the
 * result.
 */
#include "engine/world/ws_vehicle.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/physactor/cdt_dyn_constraints.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

// The untyped owner must be cast back to iaIACTOR before the checked cast. An actor of another
// class gives null, and the script functions then do nothing.
wsVEHICLE* VehicleOf(void* owner) { return dynamic_cast<wsVEHICLE*>(static_cast<iaIACTOR*>(owner)); }

dsSTRING TextArgument(int count, const dsDATA* arguments, int index)
{
    return count > index && arguments ? arguments[index].AsString() : dsSTRING();
}

void NativeStartRoute(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // Matches the default in the StartRoute declaration, for calls with fewer than three
    // arguments.
    bool isCycled = false;
    if (count > 2 && arguments)
        arguments[2].GetBool(isCycled, 0);
    if (wsVEHICLE* vehicle = VehicleOf(owner))
        vehicle->StartRoute(TextArgument(count, arguments, 0).CStr(), TextArgument(count, arguments, 1).CStr(),
                            isCycled);
}

void NativeStopRoute(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (wsVEHICLE* vehicle = VehicleOf(owner))
        vehicle->StopRoute();
}

void NativeResumeRoute(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (wsVEHICLE* vehicle = VehicleOf(owner))
        vehicle->ResumeRoute();
}

void NativeEnableWheelsCtrl(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    bool isEnable = true;
    if (count > 0 && arguments)
        arguments[0].GetBool(isEnable, 0);
    if (wsVEHICLE* vehicle = VehicleOf(owner))
        vehicle->EnableWheelsCtrl(isEnable);
}

m3dV RowPosition(const m3dMATR& matrix) { return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }

}   // namespace

// --- wsVEHICLE_DESC ------------------------------------------------------------------

bool wsVEHICLE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    const psSECTION own = section.GetSectionDef("ws_vehicle");
    own.GetString("shootRayObj", shootRayObj);
    own.GetFloat("shootRayX", shootRay.x);
    own.GetFloat("shootRayY", shootRay.y);
    own.GetFloat("shootRayZ", shootRay.z);
    own.GetString("dynCdtBoxObj", dynCdtBoxObj);
    // A section that has the key replaces the whole list; one without it leaves the present
    // records in place.
    if (own.HasKey("controls")) {
        const psARRAY records = own.GetArray("controls");
        controls.clear();
        for (int i = 0; i < records.Count(); ++i)
            controls.emplace_back().Read(records.GetSection(i));
    }
    // False here ends the parse successfully: the fields have been read, and this call adds no
    // events or functions.
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    // The chain stops at the first binding that fails and the parse then reports failure. The two
    // event indices stored here are the ones Step raises.
    return cls.AddEvent("VEHICLE_START()", context, &m_startEvent).IsOk() &&
           cls.AddEvent("VEHICLE_STOP()", context, &m_stopEvent).IsOk() &&
           cls.AddCbFunc("StartRoute(actor : string = \"\", animation : string = \"\", isCycled : bool = false)",
                         &NativeStartRoute, context, &m_functions[0])
               .IsOk() &&
           cls.AddCbFunc("StopRoute()", &NativeStopRoute, context, &m_functions[1]).IsOk() &&
           cls.AddCbFunc("ResumeRoute()", &NativeResumeRoute, context, &m_functions[2]).IsOk() &&
           cls.AddCbFunc("EnableWheelsCtrl(isEnable: bool = true)", &NativeEnableWheelsCtrl, context, &m_functions[3])
               .IsOk();
}

// --- wsVEHICLE -----------------------------------------------------------------------

wsVEHICLE::wsVEHICLE()
{
    m_previous.SetIdentity();
    m_current.SetIdentity();
}

wsVEHICLE::~wsVEHICLE()
{
    m_controllers.clear();
    m_route.Reset();
}

const wsVEHICLE_DESC* wsVEHICLE::VehicleDesc() const { return dynamic_cast<const wsVEHICLE_DESC*>(GetDesc()); }

bool wsVEHICLE::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    const wsVEHICLE_DESC* desc = VehicleDesc();
    objINSTANCE* instance = GetInstance();
    m3dOBJECT* model = instance ? instance->GetRootObject() : nullptr;
    // A vehicle without this kind of description still initialises, but gets no nodes and no
    // controllers.
    if (!desc)
        return true;
    m_probeNode = m3dOBJECT::FindByName(model, desc->shootRayObj.CStr());
    m_boxNode = m3dOBJECT::FindByName(model, desc->dynCdtBoxObj.CStr());
    if (instance)
        instance->GetMatrix(m_current);
    // Equal matrices keep the first Step from taking the initial placement for a movement.
    m_previous = m_current;
    for (const wsVALUE_CTRL_PARAMS& params : desc->controls) {
        std::unique_ptr<wsVALUE_CTRL> ctrl = wsCreateValueCtrl(params.ctrlType);
        // The controller keeps the address of the record inside the description, so that list must
        // stay unchanged while the controller lives. A controller that fails to bind is logged and
        // dropped, and the vehicle still initialises.
        if (!ctrl->Bind(&params, model)) {
            osLogOutput("%s: controller %s: no reference node %s", GetName().CStr(), params.ctrlObjName.CStr(),
                        params.refObjName.CStr());
            continue;
        }
        m_controllers.push_back(std::move(ctrl));
    }
    return true;
}

void wsVEHICLE::Update()
{
    entENTITY::Update();
    Step(gsFRAME_STATE::GetFrameTime());
}

void wsVEHICLE::Step(float frameTime)
{
    objINSTANCE* instance = GetInstance();
    // The old placement has to be saved before the current one is read over it.
    m_previous = m_current;
    if (instance)
        instance->GetMatrix(m_current);
    // A route that has an instance counts only while that instance is alive; one without an
    // instance is asked directly. When no route applies, the instance's own matrix read above
    // stands.
    if (m_route.GetKind() != gsOBJ_PATH::KIND_NONE && (!m_route.GetInstance() || m_route.IsInstanceAlive()) &&
        m_route.GetMatrix(m_current)) {
        // Upright, facing along the route's z row.
        m3dV forward{m_current.m[2][0], m_current.m[2][1], m_current.m[2][2]};
        // Up x forward gives the side axis: forward (0, 0, 1) gives x = (1, 0, 0) and then y = (0,
        // 1, 0). A vertical forward gives a zero vector, Normalize fails and the instance keeps
        // its placement.
        m3dV x = m3dV::Cross(m3dV{0.0f, 1.0f, 0.0f}, forward);
        if (instance && forward.Normalize() && x.Normalize()) {
            const m3dV y = m3dV::Cross(forward, x);
            m3dMATR placement;
            placement.SetAxes(RowPosition(m_current), &x, &y, &forward);
            instance->SetMatrix(placement);
        }
    }
    // The controllers read their nodes' world matrices.
    if (instance && !m_controllers.empty())
        if (m3dOBJECT* root = instance->GetRootObject())
            root->UpdateSubtree(instance);

    const m3dV now = RowPosition(m_current);
    const m3dV before = RowPosition(m_previous);
    // Only the position counts, compared exactly, so turning on the spot is not movement.
    const bool moving = now.x != before.x || now.y != before.y || now.z != before.z;
    const bool stopped = !moving;
    // A change of state restarts the count and the event follows on the second step in the same
    // state. Starting to move gives counts 1, 2 (event), 3, and then the counter rests, so the
    // event comes once; movement lasting a single step raises no start event.
    if (stopped != m_stopped)
        m_stableCount = 0;
    if (m_stableCount < 3 && ++m_stableCount == 2) {
        if (const wsVEHICLE_DESC* desc = VehicleDesc())
            RaiseEvent(stopped ? desc->GetStopEventIndex() : desc->GetStartEventIndex());
    }
    m_stopped = stopped;

    // The description's direction is taken in the probe node's frame when that node exists, and in
    // world space otherwise.
    m3dV probeAxis = VehicleDesc() ? VehicleDesc()->shootRay : m3dV{0.0f, -1.0f, 0.0f};
    if (m_probeNode) {
        const m3dMATR& frame = m_probeNode->GetWorld();
        m3dV x{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
        m3dV y{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
        m3dV z{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
        x.Normalize();
        y.Normalize();
        z.Normalize();
        // The rows are normalised above, so a scaled probe node turns the direction without
        // stretching it.
        probeAxis = x * probeAxis.x + y * probeAxis.y + z * probeAxis.z;
    }

    // Movement refills the timer and standing still runs it down, which gives the controllers time
    // to reach their targets after the vehicle stops.
    if (moving)
        m_settleTimer = SETTLE_TIME;
    else if (m_settleTimer > 0.0f)
        m_settleTimer -= frameTime;

    if (moving || m_settleTimer > 0.0f) {
        if (m_wheelsEnabled)
            for (std::unique_ptr<wsVALUE_CTRL>& ctrl : m_controllers) {
                ctrl->SetProbeAxis(probeAxis);
                ctrl->Tick(frameTime);
            }
    } else if (!m_controllers.empty()) {
        // The index may equal the size after the increment below, so it is wrapped before use.
        if (m_nextCtrl >= int32_t(m_controllers.size()))
            m_nextCtrl = 0;
        if (m_wheelsEnabled) {
            // At rest one controller is ticked per step, in turn: with four controllers each gets
            // every fourth step.
            wsVALUE_CTRL& ctrl = *m_controllers[size_t(m_nextCtrl)];
            ctrl.SetProbeAxis(probeAxis);
            ctrl.Tick(frameTime);
            // A value that still changes restarts the settle time, so from the next step all
            // controllers tick again.
            if (!ctrl.IsUnchanged())
                m_settleTimer = SETTLE_TIME;
        }
        ++m_nextCtrl;
    }

    // Made anew on each step that moves and left out at rest.
    if (moving)
        cdtDynConstraintAdd(this, m_boxNode);
}

objINSTANCE* wsVEHICLE::RouteInstance()
{
    // Gives null for an unset route as well as for one whose instance has gone, so callers need a
    // single check.
    if (m_route.GetKind() == gsOBJ_PATH::KIND_NONE || !m_route.IsInstanceAlive())
        return nullptr;
    return m_route.GetInstance();
}

void wsVEHICLE::StartRoute(const char* actor, const char* animation, bool isCycled)
{
    MP_VEHICLE_START_ROUTE_DATA record;
    record.nameActor = dsSTRING(actor ? actor : "");
    record.nameAnimation = dsSTRING(animation ? animation : "");
    record.isCycled = isCycled;
    // Sent before the path is tried, so the message goes out even when the actor cannot be found
    // here.
    SendRoute(wsVEHICLE_MSG_START_ROUTE, &record);
    m_route.Reset();
    // An empty or unresolved actor leaves the vehicle without a route, so calling the script
    // function with its defaults clears the current one.
    if (!actor || !*actor || !m_route.SetByPath(actor)) {
        m_route.Reset();
        return;
    }
    objINSTANCE* route = RouteInstance();
    objBODY_SET* set = route ? anmGetBodySet(route) : nullptr;
    // The route is already set by now; without a body set the vehicle follows it and no animation
    // is started.
    if (!set)
        return;
    const objBODY_KEY key = set->Find(animation ? animation : "");
    // An animation that is not found has index -1, which is passed on as layer -1 and ends the
    // call with the route still set.
    const int32_t layer = key.index == -1 ? -1 : set->GetPartIndexCached(key);
    if (layer < 0)
        return;
    const int32_t playback = isCycled ? animPLAYBACK_CYCLE : animPLAYBACK_CLAMP;
    // The part decides which command form it accepts; key, layer and playback mode are the same in
    // both.
    if (set->GetPart(layer)->TakesPlainPlay())
        set->Apply(animCMD_PLAY(layer, key, playback, 0.0f));
    else
        set->Apply(animCMD_EXT_PLAY(layer, key, -1.0f, playback, 0.0f, 1.0f));
}

void wsVEHICLE::StopRoute()
{
    SendRoute(wsVEHICLE_MSG_STOP_ROUTE, nullptr);
    objINSTANCE* route = RouteInstance();
    // Pausing leaves the route set, so Step goes on reading its matrix and ResumeRoute has
    // something to continue.
    if (objBODY_SET* set = route ? anmGetBodySet(route) : nullptr)
        set->Apply(animCMD_PAUSE(0, set->GetPartKey(0)));
}

void wsVEHICLE::ResumeRoute()
{
    objINSTANCE* route = RouteInstance();
    // Without a live route instance nothing is sent either, whereas StopRoute sends its message
    // first.
    if (!route)
        return;
    SendRoute(wsVEHICLE_MSG_RESUME_ROUTE, nullptr);
    if (objBODY_SET* set = route ? anmGetBodySet(route) : nullptr)
        set->Apply(animCMD_RESUME(0, set->GetPartKey(0)));
}

void wsVEHICLE::RaiseEvent(int index) const
{
    const sslOBJ_REF& script = GetSslObj();
    // A negative index or a vehicle without a script object makes the call do nothing, so Step
    // need not check either.
    if (index >= 0 && !script.IsNull())
        script.HandleEvent(index, 0, nullptr);
}

bool wsRegisterVehicle()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Before the entity classes there is nothing to derive from.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    // Looking the name up first makes repeated calls harmless: a class already present is not
    // registered again.
    if (!brand->FindDesc("ws_vehicle"))
        BrandRegisterKindClass(brand, "ws_vehicle", "entity", &BrandCreateDesc<wsVEHICLE_DESC>,
                               &BrandCopyDesc<wsVEHICLE_DESC>, &iaCreateActorObject<wsVEHICLE>, entity::ClassMask(),
                               &iactor::ClassMask());
    // The second lookup is the success test, and it covers both a fresh registration and an
    // earlier one.
    return brand->FindDesc("ws_vehicle") != nullptr;
}
