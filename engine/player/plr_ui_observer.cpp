/*
 * Keeps a list of markers for scene objects and entities and turns their places into HUD
 * positions, visibility and arrow angles. Script calls go through the native functions to the
 * observer's methods, and a factory table picks a marker's kind by name. The update message leads
 * to UpdateFrame, which gathers the player's view and lets ComputeBatch measure, cull, project and
 * send. Two globals hold the main observer and an optional second one, which receives the same
 * adds, removals and general show flag. The class must be registered before an observer can start.
 */
#include "engine/player/plr_ui_observer.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr int32_t kObserverPriority = 70;
// Subtracted from by the frame time, so it counts in that unit. With frames of 0.25 a marker's
// timer reads 0.6, 0.35 and 0.1, each sending an update, and at -0.15 the updates stop.
constexpr float kFade = 0.6f;
constexpr float kTiny = 1e-6f;
// A squared distance in fractions of the screen: a marker has to move by more than 0.1 of the
// screen, 128 of the 1280 HUD units across, to be sent for its movement alone.
constexpr float kMoveSq = 0.01f;
constexpr float kSafeFrame = 0.85f;
constexpr float kEdgeLow = 0.1f;
constexpr float kEdgeHigh = 0.9f;
constexpr float kUiWidth = 1280.0f;
constexpr float kUiHeight = 720.0f;
constexpr float kDegrees = 57.29577951f;
constexpr const char kSecondaryName[] = "ui_observer_secondary";

plrUI_OBSERVER* gObserver = nullptr;
plrUI_OBSERVER* gSecondary = nullptr;

struct KIND {
    dsSTRID name;
    plrOBSERVABLE_FACTORY factory;
};
// The table is built on first use, so a registration works however early it runs. It stays sorted
// by KindBefore, which the binary searches below rely on.
std::vector<KIND>& Kinds()
{
    static std::vector<KIND> kinds;
    return kinds;
}
// Orders by the address of the name's text, not by its letters, so the table is not alphabetical.
// std::less gives a total order even for pointers into unrelated storage, which a plain < does not
// promise.
bool KindBefore(const KIND& kind, dsSTRID name) { return std::less<const char*>()(kind.name.GetStr(), name.GetStr()); }

dsSTRING ParamString(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    return entry ? entry->value.AsString() : dsSTRING();
}

// A variable of the event manager as bool; false while unset.
bool UiObserverReadVar(const char* name)
{
    const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
    dsDATA value;
    return index >= 0 && dsEVENT_MGR::GetVarCopy(index, value) && value.AsBool();
}

// Goes to the "hud" pipe, and does nothing while there is no pipe manager. Marker adds and updates
// take this way; removals and the end of a batch go through FireManagerEvent.
void FireHud(dsSTRID event, const dsVECTOR_PARAM_LIST& params)
{
    static const dsSTRID kHud("hud");
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->FireEvent(kHud, event, params);
}

void FireManagerEvent(const char* event, const dsVECTOR_PARAM_LIST& params)
{
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(event), &params);
}

// The navigation objective indicator.
class plrNAV_OBJ_INDICATOR : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return "NavObjIndicator"; }
    bool WantsShown() const override { return true; }
    bool ShownOffScreen() const override { return true; }
    bool FollowsShowFlag() const override { return true; }
};
plrOBSERVABLE* CreateNavObjIndicator() { return new plrNAV_OBJ_INDICATOR; }

// Where the segment from the screen centre to (u, v) leaves the rectangle
// [0.1, 0.9]^2: the edges x = 0.1, y = 0.1, x = 0.9, y = 0.9 in turn;
// (0, 0) when it crosses none.
void EdgePoint(float u, float v, float& eu, float& ev)
{
    const float du = u - 0.5f;
    const float dv = v - 0.5f;
    const struct {
        bool vertical;
        float at;
    } edges[4] = {{true, kEdgeLow}, {false, kEdgeLow}, {true, kEdgeHigh}, {false, kEdgeHigh}};
    for (const auto& edge : edges) {
        const float d = edge.vertical ? du : dv;
        // A segment parallel to the edge would divide by zero below.
        if (std::fabs(d) < kTiny)
            continue;
        const float t = (edge.at - 0.5f) / d;
        // Below 0 the edge lies behind the centre, above 1 beyond the point. A point inside the
        // rectangle therefore meets no edge and ends with (0, 0).
        if (t < 0.0f || t > 1.0f)
            continue;
        const float other = edge.vertical ? 0.5f + dv * t : 0.5f + du * t;
        if (other < kEdgeLow || other > kEdgeHigh)
            continue;
        eu = edge.vertical ? edge.at : other;
        ev = edge.vertical ? other : edge.at;
        return;
    }
    eu = 0.0f;
    ev = 0.0f;
}

// The arrow angle in degrees from (0, 0.5) to (u - 0.5, v - 0.5): 0 to
// 180, negative on the left half.
float ArrowAngle(float u, float v)
{
    const float du = u - 0.5f;
    const float dv = v - 0.5f;
    const float length = std::sqrt(du * du + dv * dv);
    if (length < kTiny)
        return 0.0f;
    // Rounding can push the quotient just past 1, where acos gives no number.
    const float c = std::clamp(dv / length, -1.0f, 1.0f);
    const float angle = std::acos(c) * kDegrees;
    return u < 0.5f ? -angle : angle;
}

// --- the script functions ---------------------------------------------------------------

using LIST_REF = ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>;

// The owner must have been an iaIACTOR pointer when it became void*, since the static cast takes
// that on trust. An actor of another class, or null, gives null.
plrUI_OBSERVER* ObserverOf(void* owner) { return dynamic_cast<plrUI_OBSERVER*>(static_cast<iaIACTOR*>(owner)); }

// Runs action with the parameter list of argument 0; nothing with no
// argument (the count text is reported) or no observer.
template <class ACTION>
void WithParams(void* owner, int count, dsDATA* arguments, ACTION action)
{
    plrUI_OBSERVER* observer = ObserverOf(owner);
    if (!arguments || count < 1) {
        ds_data_call::ReportMissingArguments(1);
        return;
    }
    if (!observer)
        return;
    // The list is held until action has returned, so action may read it but must not keep a
    // reference to it. A null list becomes an empty one, and the method then sees its keys as
    // absent.
    LIST_REF list = dsDataToParams(arguments[0]);
    const dsVECTOR_PARAM_LIST* params = list.Get();
    const dsVECTOR_PARAM_LIST empty;
    action(*observer, params ? *params : empty);
    list.Release();
}

void NativeAdd(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    WithParams(owner, count, arguments,
               [](plrUI_OBSERVER& o, const dsPARAM_LIST_VIEW& params) { o.AddObservable(params); });
}
void NativeSetIcon(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    WithParams(owner, count, arguments,
               [](plrUI_OBSERVER& o, const dsPARAM_LIST_VIEW& params) { o.SetObservableIcon(params); });
}
void NativeRemove(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    WithParams(owner, count, arguments,
               [](plrUI_OBSERVER& o, const dsPARAM_LIST_VIEW& params) { o.RemoveObservable(params); });
}
void NativeRemoveAll(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (plrUI_OBSERVER* observer = ObserverOf(owner))
        observer->RemoveAllObservables();
}
void NativeShowOne(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    WithParams(owner, count, arguments,
               [](plrUI_OBSERVER& o, const dsPARAM_LIST_VIEW& params) { o.ShowObservable(params); });
}
// Both arguments are required although ShowObservables does not read the player index; with fewer
// than two the call changes nothing.
void NativeShowAll(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (!arguments || count < 2) {
        ds_data_call::ReportMissingArguments(2);
        return;
    }
    if (plrUI_OBSERVER* observer = ObserverOf(owner))
        observer->ShowObservables(iaArgBool(count, arguments, 0, false), iaArgInt(count, arguments, 1));
}

struct NATIVE {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};
// Each signature is the text under which DeclareFields binds the callback. Its parameter count has
// to agree with the count the callback checks.
constexpr NATIVE kNatives[] = {
    {"AddObservable(par    : params)", &NativeAdd},
    {"SetObservableIcon(par    : params)", &NativeSetIcon},
    {"RemoveObservable(par    : params)", &NativeRemove},
    {"RemoveAllObservables()", &NativeRemoveAll},
    {"ShowObservable(par    : params)", &NativeShowOne},
    {"ShowObservables(is     : bool, playerID : int)", &NativeShowAll},
};

// A started observer of the class, named; null when none starts.
plrUI_OBSERVER* StartObserver(const char* name)
{
    return iaStartActorOfClass<plrUI_OBSERVER>(plrUI_OBSERVER_CLASS, name, kObserverPriority);
}

}   // namespace

// --- the kinds -------------------------------------------------------------------------

void plrRegisterObservableKind(const char* kind, plrOBSERVABLE_FACTORY factory)
{
    const dsSTRID name(kind);
    std::vector<KIND>& kinds = Kinds();
    const auto at = std::lower_bound(kinds.begin(), kinds.end(), name, &KindBefore);
    if (at != kinds.end() && at->name == name)
        at->factory = factory;
    else
        kinds.insert(at, KIND{name, factory});
}

void plrRegisterObservableKinds() { plrRegisterObservableKind("NavObjIndicator", &CreateNavObjIndicator); }

// Unlike plrRegisterObservableKind it leaves an existing factory in place and answers false. An
// entry whose factory is null counts as free and is filled.
bool plrAddObservableKind(const char* kind, plrOBSERVABLE_FACTORY factory)
{
    const dsSTRID name(kind);
    std::vector<KIND>& kinds = Kinds();
    const auto at = std::lower_bound(kinds.begin(), kinds.end(), name, &KindBefore);
    if (at != kinds.end() && at->name == name && at->factory)
        return false;
    if (at != kinds.end() && at->name == name)
        at->factory = factory;
    else
        kinds.insert(at, KIND{name, factory});
    return true;
}

// Null for an unknown kind or one without a factory. Otherwise the caller owns the new object,
// which is not usable until its Init has succeeded.
plrOBSERVABLE* plrCreateObservable(const char* kind)
{
    const dsSTRID name(kind, true);
    const std::vector<KIND>& kinds = Kinds();
    const auto at = std::lower_bound(kinds.begin(), kinds.end(), name, &KindBefore);
    return at != kinds.end() && at->name == name && at->factory ? at->factory() : nullptr;
}

// --- the observable --------------------------------------------------------------------

objINSTANCE* plrOBSERVABLE::GetTarget() const
{
    const objSCENE* scene = objGetScene();
    objINSTANCE* instance =
        scene && targetGeneration == objGetSceneGeneration() ? scene->GetInstance(targetSlot) : nullptr;
    // A slot freed and taken again holds another object. The name is the
    // one Init copied, so the exact comparison settles the usual case.
    if (!instance || !(instance->name == name || strcasecmp(instance->name.CStr(), name.CStr()) == 0))
        return nullptr;
    return instance;
}

// The first node flagged as animated gives the position, from the translation row of its world
// matrix; only without such a node does the instance's own position count. False means the target
// is gone, and ComputeBatch then drops the marker.
bool plrOBSERVABLE::GetPosition(m3dV& out) const
{
    objINSTANCE* instance = GetTarget();
    if (!instance)
        return false;
    for (int32_t i = 0, n = instance->GetObjectCount(); i < n; ++i)
        if (const m3dOBJECT* node = instance->GetObject(i); node && (node->flags & m3dOBJ_ANIMATED)) {
            const m3dMATR& world = node->GetWorld();
            out = {world.m[3][0], world.m[3][1], world.m[3][2]};
            return true;
        }
    instance->GetPos(out);
    return true;
}

// An absent or empty "nameInst" matches nothing, so a removal without a name removes no marker of
// this sort.
bool plrOBSERVABLE::Matches(const dsPARAM_LIST_VIEW& params) const
{
    const dsSTRING target = ParamString(params, "nameInst");
    return !target.IsEmpty() && strcasecmp(target.CStr(), name.CStr()) == 0;
}

// The target must already be in the scene. Slot, generation and name are recorded together because
// GetTarget checks the three against each other; the name comes from the instance, not from the
// parameter, whose letter case may differ.
bool plrOBSERVABLE::Init(const dsPARAM_LIST_VIEW& params)
{
    const objSCENE* scene = objGetScene();
    const objINSTANCE* instance = scene ? scene->FindInstance(ParamString(params, "nameInst").CStr()) : nullptr;
    if (!instance)
        return false;
    name = instance->name;
    targetSlot = instance->GetSlot();
    targetGeneration = objGetSceneGeneration();
    if (const dsPARAM* entry = params.FindByName("cullingDistance"))
        cullingDistance = entry->value.AsFloat();
    return true;
}

// The kind's own entries go in before "player_id", which stays last. The reservation covers the
// nine fixed entries, and a kind that adds more makes the list grow.
void plrOBSERVABLE::SendUpdate(const plrMARKER_UPDATE& u)
{
    static const dsSTRID kName("name"), kVisible("visible"), kDistance("distance"), kInView("isInViewFrustum"),
        kRotation("rotation"), kRotateOrScale("rotateOrScale"), kX("x"), kY("y"), kPlayer("player_id");
    dsVECTOR_PARAM_LIST params;
    params.Reserve(9);
    params.Add(kName, dsDATA::FromString(name));
    params.AddBool(kVisible, u.visible);
    params.Add(kDistance, dsDATA::FromFloat(u.distance));
    params.AddBool(kInView, u.inView);
    params.Add(kRotation, dsDATA::FromFloat(u.rotation));
    params.Add(kRotateOrScale, dsDATA::FromFloat(u.rotateOrScale));
    params.AddInt(kX, u.x);
    params.AddInt(kY, u.y);
    AppendUpdateEntries(params);
    params.AddInt(kPlayer, playerIndex);
    static const dsSTRID kEvent("uiEntityMarkerUpdate");
    FireHud(kEvent, params);
}

// "onlyForVisible" is the inverse of ShownOffScreen: it tells the HUD that the marker has no place
// at the screen's edge.
void plrOBSERVABLE::SendAdd()
{
    static const dsSTRID kName("name"), kType("type"), kOnlyForVisible("onlyForVisible"), kPlayer("player_id");
    dsVECTOR_PARAM_LIST params;
    params.Reserve(4);
    params.Add(kName, dsDATA::FromString(name));
    params.Add(kType, dsDATA::FromString(dsSTRING(GetTypeName())));
    params.AddBool(kOnlyForVisible, !ShownOffScreen());
    AppendAddEntries(params);
    params.AddInt(kPlayer, playerIndex);
    static const dsSTRID kEvent("uiEntityMarkerAdd");
    FireHud(kEvent, params);
}

void plrOBSERVABLE::SendRemove()
{
    static const dsSTRID kName("name");
    dsVECTOR_PARAM_LIST params;
    params.Add(kName, dsDATA::FromString(name));
    FireManagerEvent("uiEntityMarkerRemove", params);
}

// Only a real change restarts the timer, so repeated calls do not prolong the fade. The running
// timer is also what makes DecideUpdate send the hidden state, since a hidden marker no longer
// reacts to view changes.
void plrOBSERVABLE::Hide()
{
    if (!visible)
        return;
    visible = false;
    fadeTimer = kFade;
}

void plrOBSERVABLE::Show()
{
    if (visible)
        return;
    visible = true;
    fadeTimer = kFade;
}

// --- the entity observable ---------------------------------------------------------------

entENTITY* plrParamEntity(const dsPARAM_LIST_VIEW& params, const char* key)
{
    const dsPARAM* entry = params.FindByName(key);
    if (!entry)
        return nullptr;
    const sslOBJ_REF object = entry->value.ToSslRef();
    void* native = object.IsNull() ? nullptr : object.GetNative();
    return native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

// Counts from 0 and is never reset, so two markers on one entity get different names, such as
// "door_observable_0" and "door_observable_1".
int32_t plrNextObservableNumber()
{
    static int32_t counter = 0;
    return counter++;
}

entENTITY* plrOBSERVABLE_ENTITY::GetEntity() const { return m_entity.Get(); }

bool plrOBSERVABLE_ENTITY::GetPosition(m3dV& out) const
{
    objINSTANCE* instance = entInstanceOf(m_entity.Get());
    if (!instance)
        return false;
    instance->GetPos(out);
    return true;
}

// Compares the entity itself and not the name, which carries a number the caller does not know. A
// marker whose entity is gone matches whatever parameters are given.
bool plrOBSERVABLE_ENTITY::Matches(const dsPARAM_LIST_VIEW& params) const
{
    entENTITY* entity = m_entity.Get();
    return !entity || plrParamEntity(params, "object") == entity;
}

// The name is made here and is the key under which the add, update and remove events speak of this
// marker. The slot and generation of the base are left alone, as GetPosition works from the
// entity.
bool plrOBSERVABLE_ENTITY::Init(const dsPARAM_LIST_VIEW& params)
{
    entENTITY* entity = plrParamEntity(params, "object");
    if (!entity)
        return false;
    m_entity.Set(entity);
    char number[32];
    std::snprintf(number, sizeof number, "_observable_%i", int(plrNextObservableNumber()));
    name = entity->GetName();
    name += number;
    if (const dsPARAM* entry = params.FindByName("cullingDistance"))
        cullingDistance = entry->value.AsFloat();
    return true;
}

// --- the description ---------------------------------------------------------------------

void plrUI_OBSERVER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    // Each present value serves as its own default, so a key missing from the section leaves the
    // field as it was. A null section skips the fields but still goes on to the binding.
    if (!section.IsNull()) {
        numberToCullByQuantity = section.GetIntDef("numberToCullByQuantity", numberToCullByQuantity);
        nearMarkersSize = section.GetFloatDef("nearMarkersSize", nearMarkersSize);
        farMarkersSize = section.GetFloatDef("farMarkersSize", farMarkersSize);
        distNearMarkersSize = section.GetFloatDef("distNearMarkersSize", distNearMarkersSize);
        distFarMarkersSize = section.GetFloatDef("distFarMarkersSize", distFarMarkersSize);
        cullingDistance = section.GetFloatDef("cullingDistance", cullingDistance);
        camDirTreshold = section.GetFloatDef("camDirTreshold", camDirTreshold);
        plrPosTreshold = section.GetFloatDef("plrPosTreshold", plrPosTreshold);
    }
    // Lets the natives be added once for this description, however often the fields are read.
    if (!BeginOwnBinding(m_bound))
        return;
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return;
    for (const NATIVE& native : kNatives) {
        int index = -1;
        cls.AddCbFunc(native.signature, native.callback, context, &index);
    }
}

// --- the observer ------------------------------------------------------------------------

plrUI_OBSERVER::~plrUI_OBSERVER()
{
    if (gObserver == this)
        gObserver = nullptr;
    if (gSecondary == this)
        gSecondary = nullptr;
}

const plrUI_OBSERVER_DESC* plrUI_OBSERVER::GetObserverDesc() const
{
    return dynamic_cast<const plrUI_OBSERVER_DESC*>(GetClassDesc());
}

// Null when asked of the second observer itself. That ends the forwarding: AddObservable and
// RemoveObservable call themselves on the result, and would otherwise recurse without end.
plrUI_OBSERVER* plrUI_OBSERVER::GetSecondary() const
{
    return m_secondary || gSecondary == this ? nullptr : gSecondary;
}

// The observer acts first and the base sees each message afterwards. On termination the markers
// are removed while the object is still whole, so their remove events still go out.
int plrUI_OBSERVER::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_UPDATE: UpdateFrame(gsFRAME_STATE::GetFrameTime()); break;
    case iaMSG_LEVEL_STARTED: LevelStarted(); break;
    case iaMSG_LEVEL_ENDED: LevelEnded(); break;
    case iaMSG_TERM: RemoveAllObservables(); break;
    default: break;
    }
    return iaIACTOR::PreMessage(id, data, sender);
}

void plrUI_OBSERVER::LevelStarted()
{
    if (m_secondary)
        return;
    m_playerIndex = 0;
    // A second observer is started only in a cooperative game that is not multiplayer, and one
    // left from an earlier level is kept. It is marked secondary before gSecondary makes it
    // reachable for forwarding.
    if (!gSecondary && !UiObserverReadVar("IsMP") && UiObserverReadVar("IsCoop"))
        if (plrUI_OBSERVER* secondary = StartObserver(kSecondaryName)) {
            secondary->m_playerIndex = 0;
            secondary->m_secondary = true;
            gSecondary = secondary;
        }
}

void plrUI_OBSERVER::LevelEnded()
{
    RemoveAllObservables();
    m_observables.shrink_to_fit();
    // A new level starts with the flag off, so markers that follow it stay hidden until
    // ShowObservables(true).
    m_show = false;
}

// The answer covers this observer only. The second one gets the same parameters even if the marker
// failed here, and builds a marker of its own.
bool plrUI_OBSERVER::AddObservable(const dsPARAM_LIST_VIEW& params)
{
    std::unique_ptr<plrOBSERVABLE> observable(plrCreateObservable(ParamString(params, "type").CStr()));
    bool added = false;
    if (observable) {
        // Read and not used: every observer is at player index 0.
        if (const dsPARAM* entry = params.FindByName("playerID"))
            (void)entry->value.AsInt();
        if (observable->Init(params)) {
            // The index has to be set before SendAdd, which puts it into the event. Init comes
            // first because it supplies the name.
            observable->playerIndex = m_playerIndex;
            observable->SendAdd();
            // The diagnostics name an entity marker's kind and entity.
            const auto* tracked = dynamic_cast<const plrOBSERVABLE_ENTITY*>(observable.get());
            if (const entENTITY* entity = tracked ? tracked->GetEntity() : nullptr) {
                char line[160];
                std::snprintf(line, sizeof line, "hud: uiEntityMarkerAdd %s %s\n", observable->GetKindName(),
                              entity->GetName().CStr());
                osDebugPrint(line);
            }
            m_observables.push_back(std::move(observable));
            added = true;
        }
    }
    if (plrUI_OBSERVER* secondary = GetSecondary())
        secondary->AddObservable(params);
    return added;
}

// Works only while "IsMP" is set, and stops at the first marker that accepts the parameters. The
// second observer is not told.
void plrUI_OBSERVER::SetObservableIcon(const dsPARAM_LIST_VIEW& params)
{
    if (!UiObserverReadVar("IsMP"))
        return;
    for (const auto& observable : m_observables)
        if (observable->SetIcon(params))
            return;
}

// The index must be valid. The marker leaves the list before its event is fired, so whoever reacts
// to the event no longer finds it there; the local pointer keeps it alive until the event is out.
// The order of the others is kept.
void plrUI_OBSERVER::RemoveAt(size_t index)
{
    std::unique_ptr<plrOBSERVABLE> observable = std::move(m_observables[index]);
    m_observables.erase(m_observables.begin() + std::ptrdiff_t(index));
    observable->SendRemove();
}

// Takes out at most one marker, the earliest match, and passes the request on whether or not one
// was found.
void plrUI_OBSERVER::RemoveObservable(const dsPARAM_LIST_VIEW& params)
{
    for (size_t i = 0; i < m_observables.size(); ++i)
        if (m_observables[i]->Matches(params)) {
            RemoveAt(i);
            break;
        }
    if (plrUI_OBSERVER* secondary = GetSecondary())
        secondary->RemoveObservable(params);
}

void plrUI_OBSERVER::RemoveAllObservables()
{
    // Going from the back, no erase has to shift other entries.
    while (!m_observables.empty())
        RemoveAt(m_observables.size() - 1);
}

void plrUI_OBSERVER::ShowObservable(const dsPARAM_LIST_VIEW& params)
{
    for (const auto& observable : m_observables)
        if (observable->ShowByParams(params))
            return;
}

void plrUI_OBSERVER::ShowObservables(bool show, int32_t)
{
    // A cinematic blocks showing but not hiding, and a blocked request is not remembered.
    if (show && gsFRAME_STATE::TestMode(gsMODE_CINEMATIC))
        return;
    for (plrUI_OBSERVER* observer : {this, GetSecondary()})
        if (observer && observer->m_playerIndex == 0) {
            observer->m_show = show;
            // The running timer counts as a view change in ComputeBatch, so visible markers keep
            // being sent for the length of the fade.
            observer->m_fadeTimer = kFade;
        }
}

// Interpolates between the two sizes and holds the end values outside the range. With size 1.0 at
// distance 10 and 0.5 at 50, a distance of 30 gives 1.0 - 0.5 x 20 / 40 = 0.75.
float plrUI_OBSERVER::DistanceScale(float distance) const
{
    const plrUI_OBSERVER_DESC* desc = GetObserverDesc();
    if (!desc)
        return 0.0f;
    float dn = desc->distNearMarkersSize, df = desc->distFarMarkersSize;
    float sn = desc->nearMarkersSize, sf = desc->farMarkersSize;
    // Distances given in reverse are swapped along with their sizes, so each size keeps its
    // distance.
    if (dn > df) {
        std::swap(dn, df);
        std::swap(sn, sf);
    }
    // Equal distances would divide by zero further down; the near size then serves for any
    // distance.
    if (df - dn < kTiny || distance <= dn)
        return sn;
    if (distance >= df)
        return sf;
    return sn + (sf - sn) * (distance - dn) / (df - dn);
}

namespace {

// The kind's answers for one decision: each asked once, when a branch first
// needs it (a still, shown marker needs two of them, not five).
class KIND_ANSWERS {
public:
    explicit KIND_ANSWERS(const plrOBSERVABLE& o) : m_o(o) {}
    bool Wants() { return Ask(m_wants, &plrOBSERVABLE::WantsShown); }
    bool OffScreen() { return Ask(m_offScreen, &plrOBSERVABLE::ShownOffScreen); }
    bool Follows() { return Ask(m_follows, &plrOBSERVABLE::FollowsShowFlag); }
    bool Culled() { return Ask(m_culled, &plrOBSERVABLE::IsQuantityCulled); }

private:
    // A negative answer means not asked yet. An answer stays fixed for the whole decision, even if
    // showing or hiding would alter it.
    bool Ask(int8_t& answer, bool (plrOBSERVABLE::*query)() const)
    {
        if (answer < 0)
            answer = (m_o.*query)() ? 1 : 0;
        return answer != 0;
    }
    const plrOBSERVABLE& m_o;
    int8_t m_wants = -1;
    int8_t m_offScreen = -1;
    int8_t m_follows = -1;
    int8_t m_culled = -1;
};

// Whether the observable needs an update, showing or hiding it; show is the
// observer's show flag, viewChanged its view change of this batch.
bool DecideUpdate(plrOBSERVABLE& o, bool show, bool viewChanged, bool inView, bool far, const plrOBSERVER_VIEW& view,
                  const m3dV& point)
{
    KIND_ANSWERS kind(o);
    const bool itself = o.UpdatesItself();
    // lastPoint moves only when an update is sent, so slow drift adds up. Steps of 0.06 give
    // 0.0036 at first and are ignored, then 0.12 in total gives 0.0144 and counts.
    bool changed = o.visible && (point - o.lastPoint).LengthSq() > kMoveSq;
    if (!show && o.visible && kind.Follows()) {
        o.Hide();
        changed = true;
    }
    const bool farHidden = far && o.IsFarCullable();
    // No change is noted here or at the other plain hides: the timer that Hide starts makes the
    // last line answer true.
    if (farHidden && o.visible)
        o.Hide();
    // A kind that updates itself may settle the matter here. If it declines, the rules below can
    // still hide it, but none of them will show it.
    if (itself && o.KindUpdate(view))
        return true;
    if (inView) {
        // The usual way in: flag on, not too far, within the quantity budget and wanted by its
        // kind.
        if (show && !o.visible && !farHidden && !itself && !kind.Culled() && kind.Wants()) {
            o.Show();
            changed = true;
        }
        // Kinds that ignore the show flag appear even while it is off, and this branch does not
        // ask about the quantity budget.
        if (!o.visible && !itself && !farHidden && !kind.Follows() && kind.Wants()) {
            o.Show();
            changed = true;
        }
        if (o.visible && !kind.Wants())
            o.Hide();
    } else if (!o.visible && !itself && !farHidden && kind.OffScreen() && (show || !kind.Follows()) && !kind.Culled()) {
        o.Show();
        changed = true;
    } else {
        // Outside the view a visible marker survives only if its kind has an off-screen form and
        // the flag, where it is followed, is on.
        if (o.visible && (!kind.OffScreen() || (!show && kind.Follows())))
            o.Hide();
        if (!o.visible && !itself && !farHidden && !kind.Follows() && kind.OffScreen()) {
            o.Show();
            changed = true;
        }
    }
    return changed || (o.visible && viewChanged) || o.fadeTimer > kTiny;
}

}   // namespace

bool plrUI_OBSERVER::ComputeBatch(const plrOBSERVER_VIEW& view)
{
    const plrUI_OBSERVER_DESC* desc = GetObserverDesc();
    const m3dCAMERA* camera = view.camera;
    if (!desc || !camera)
        return false;
    const m3dV cameraPos = camera->GetPosition();
    const m3dV cameraDir = camera->GetDirection();

    // The view change.
    m_viewChanged = false;
    // The remembered position moves only past the threshold, so a slowly creeping camera still
    // triggers a change in the end. The direction below works the same way.
    if ((cameraPos - m_lastCameraPos).Length() > desc->plrPosTreshold) {
        m_lastCameraPos = cameraPos;
        m_viewChanged = true;
    }
    // A direction of zero length has no angle; the cosine of -1 then reads as a turn of 180
    // degrees and so as the greatest possible change. The clamp keeps rounding from giving acos a
    // value outside its range.
    const float lengths = cameraDir.Length() * m_lastCameraDir.Length();
    const float cosine =
        lengths > kTiny ? std::clamp(m3dV::Dot(cameraDir, m_lastCameraDir) / lengths, -1.0f, 1.0f) : -1.0f;
    if (std::acos(cosine) * kDegrees > desc->camDirTreshold) {
        m_lastCameraDir = cameraDir;
        m_viewChanged = true;
    }
    if (m_fadeTimer > kTiny)
        m_viewChanged = true;

    // Distances, in one pass with the gathering of the quantity-limited
    // observables; observables whose target is gone go (an entry gathered
    // keeps its index: only later ones shift).
    std::vector<m3dV>& positions = m_positions;
    std::vector<LIMITED>& limited = m_limited;
    positions.clear();
    limited.clear();
    for (size_t i = 0; i < m_observables.size();) {
        plrOBSERVABLE& o = *m_observables[i];
        m3dV pos;
        // After a removal the next marker has moved to index i, so i stays. No position is stored
        // for the removed one, which keeps positions[i] in step with m_observables[i] for the loop
        // that projects them.
        if (!o.GetPosition(pos)) {
            RemoveAt(i);
            continue;
        }
        o.distSqToPlayer = (pos - view.playerPos).LengthSq();
        o.distToCamera = (pos - cameraPos).Length();
        positions.push_back(pos);
        // A distance that is no number orders last.
        if (o.quantityLimited) {
            const float distSq = std::isfinite(o.distSqToPlayer) ? o.distSqToPlayer : HUGE_VALF;
            // Non-negative floats order like their bit patterns, so one integer comparison sorts
            // by distance and then by index. 1.0 is 0x3F800000 and 4.0 is 0x40800000; two markers
            // at 4.0 differ only in the low half, where the smaller index wins.
            limited.push_back(LIMITED{uint64_t(std::bit_cast<uint32_t>(distSq)) << 32 | uint32_t(i), &o});
        }
        ++i;
    }

    // Quantity culling: the nearest quantity-limited ones within the budget
    // stay (of equal distances the earlier in the list).
    const size_t kept = std::min(limited.size(), size_t(std::max(desc->numberToCullByQuantity, 0)));
    // Only the split matters, not the order inside each part. Squared distances 9, 1 and 4 with a
    // budget of 2 put 1 and 4 in front and leave 9 to be culled. With nothing or everything kept
    // there is nothing to split.
    if (kept > 0 && kept < limited.size())
        std::nth_element(limited.begin(), limited.begin() + std::ptrdiff_t(kept - 1), limited.end(),
                         [](const LIMITED& a, const LIMITED& b) { return a.key < b.key; });
    for (size_t k = 0; k < limited.size(); ++k) {
        plrOBSERVABLE& o = *limited[k].observable;
        const bool culled = k >= kept;
        if (o.IsQuantityCulled() != culled)
            o.SetQuantityCulled(culled);
    }

    // The screen.
    const float* viewport = camera->GetViewport();
    const float width = viewport[2];
    const float height = viewport[3];
    // Written as a negation so that a size that is no number fails too. The culling above has
    // already taken effect, but no marker is sent.
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    const float scaleX = kUiWidth / width;
    const float scaleY = kUiHeight / height;
    // The margin of the safe frame, cut to whole pixels: 1280 x 720 leaves 1088 x 612 inside, so
    // bx is 96 and by is 54.
    const float bx = float(int32_t((width - float(int32_t(kSafeFrame * width))) * 0.5f));
    const float by = float(int32_t((height - float(int32_t(kSafeFrame * height))) * 0.5f));
    const float nearPlane = camera->GetNear();
    bool sent = false;
    for (size_t i = 0; i < m_observables.size(); ++i) {
        plrOBSERVABLE& o = *m_observables[i];
        // The point in camera space, turned once: it decides the near
        // plane and gives the pixel (as the camera's ProjectToScreen does).
        m3dV local;
        camera->RotateToView(positions[i] - cameraPos, local);
        bool front = local.z > nearPlane && std::fabs(local.z) >= kTiny;
        // These values stand when the point is behind the near plane or off the screen. As v grows
        // upwards, v = 0 is the bottom, so the marker goes to the lower edge, or to a side if
        // local.x is large: local.x = 0.25 gives (0.75, 0) and the edge point (0.7, 0.1).
        float u = local.x + 0.5f;
        float v = 0.0f;
        if (front) {
            // Similar triangles bring the point onto the near plane: x = 2 at depth 10 with the
            // near plane at 0.5 becomes 0.1.
            const float sx = camera->ViewToScreenX(local.x * nearPlane / local.z);
            const float sy = camera->ViewToScreenY(local.y * nearPlane / local.z);
            front = camera->IsScreenXInside(sx) && camera->IsScreenYInside(sy);
            if (front) {
                u = (sx - viewport[0]) / width;
                v = 1.0f - (sy - viewport[1]) / height;
            }
        }
        const float px = width * u;
        const float py = height - v * height;
        const bool inView = front && u > 0.0f && u < 1.0f && v > 0.0f && v < 1.0f && px >= bx && px <= width - bx &&
                            py >= by && py <= height - by;
        // A marker's own culling distance goes before the description's. It is measured from the
        // camera, while the distance sent to the HUD is measured from the player.
        const float cull = o.cullingDistance > kTiny ? o.cullingDistance : desc->cullingDistance;
        const bool far = cull < o.distToCamera;
        const m3dV point{u, v, 0.0f};
        o.inViewFrustum = inView;
        // A skipped marker keeps its timer and its lastPoint, so movement goes on being measured
        // from the last update sent.
        if (!DecideUpdate(o, m_show, m_viewChanged, inView, far, view, point))
            continue;
        if (o.fadeTimer > kTiny)
            o.fadeTimer -= view.frameTime;
        plrMARKER_UPDATE update;
        update.visible = o.visible;
        update.distance = std::sqrt(o.distSqToPlayer);
        update.inView = inView;
        update.rotation = o.GetRotation(view.playerPos, cameraDir);
        // rotateOrScale has two meanings: a size within the view and an arrow angle in degrees
        // outside it. "isInViewFrustum" tells the HUD which one applies.
        if (inView) {
            update.rotateOrScale = DistanceScale(update.distance);
            update.x = int32_t(px * scaleX);
            update.y = int32_t(py * scaleY);
        } else if (o.ShownOffScreen()) {
            update.rotateOrScale = ArrowAngle(u, v);
            float eu = 0.0f, ev = 0.0f;
            EdgePoint(u, v, eu, ev);
            update.x = int32_t(width * eu * scaleX);
            // The HUD counts y downwards while ev grows upwards, so an edge point at 0.1 lands at
            // 648 of 720.
            update.y = int32_t((height - ev * height) * scaleY);
        } else {
            update.x = 0;
            update.y = int32_t(height * scaleY);
        }
        o.SendUpdate(update);
        o.lastPoint = point;
        sent = true;
    }
    // Counted down after the loop, so the markers of one batch share the same view change.
    if (m_fadeTimer > kTiny)
        m_fadeTimer -= view.frameTime;
    return sent;
}

// Without markers, a player instance or a camera nothing runs, and the fade timers stand still.
// The batch event follows the single updates and is fired only if at least one was sent.
void plrUI_OBSERVER::UpdateFrame(float frameTime)
{
    if (m_observables.empty())
        return;
    // The view of the player: the camera of its view and its entity.
    const gsPLAYER* player = sysGetLocalPlayerRecord(m_playerIndex);
    objINSTANCE* instance = player ? entInstanceOf(player->entity) : nullptr;
    plrOBSERVER_VIEW view;
    view.camera = gsGetCamera(m_playerIndex);
    view.frameTime = frameTime;
    if (!instance || !view.camera)
        return;
    instance->GetPos(view.playerPos);
    if (!ComputeBatch(view))
        return;
    dsVECTOR_PARAM_LIST params;
    params.AddInt(dsSTRID("player_id"), m_playerIndex);
    FireManagerEvent("uiEntityMarkerBatchUpdate", params);
}

// --- the registration --------------------------------------------------------------------

bool plrRegisterUiObserverClass()
{
    plrRegisterObservableKinds();
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc(plrUI_OBSERVER_CLASS)) {
        static dsCLASS_MASK mask;
        BRAND_ENTRY* entry =
            iaRegisterActorClass<plrUI_OBSERVER_DESC, plrUI_OBSERVER>(brand, plrUI_OBSERVER_CLASS, mask);
        // The update pass hands the update to PreMessage, where the frame runs.
        if (auto* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry))
            kind->updateThroughHandlers = true;
    }
    if (gObserver)
        return true;
    gObserver = StartObserver(plrUI_OBSERVER_CLASS);
    return gObserver != nullptr;
}

// The second observer goes first. Both globals end as null, so another call does nothing.
void plrReleaseUiObservers()
{
    for (plrUI_OBSERVER** observer : {&gSecondary, &gObserver})
        if (*observer) {
            iaMANAGER::Get().RemoveObject(*observer, nullptr);
            *observer = nullptr;
        }
}

plrUI_OBSERVER* plrGetUiObserver() { return gObserver; }

// Replaces the pointer only: the observer held before is neither removed nor told.
void plrSetUiObserver(plrUI_OBSERVER* observer) { gObserver = observer; }
