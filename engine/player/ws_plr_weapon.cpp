/*
 * Implements weapon states for the player's state machine, a player attack that can fire along the
 * view ray, two use actions, a shoot condition and the registration that makes them creatable by
 * name. States find the weapon in BindContext and subscribe to its requests; the weapon then
 * passes a data pointer, and the handler fills in an origin, target, spread, camera correction or
 * throw. Updates turn context flags into members that later answers and events use. Zoom changes
 * run from event-map handlers through SetZoom to the camera and a UI event. The last sent spread
 * and the list of live attacks are shared by the instances of their classes.
 */
#include "engine/player/ws_plr_weapon.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/wpn_ammo_display.h"
#include "engine/attack/wpn_clip.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/player/ws_body_points.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/player/ws_shields.h"
#include "engine/player/ws_sniper_ray.h"
#include "engine/player/ws_vibration_actions.h"
#include "engine/ps/ps_section.h"
#include "engine/sml/sml_registry.h"
#include "engine/wpn/wpn_list.h"

namespace {

// Serves three purposes: the tolerance when the sniper scope compares zooms, the lowest zoom that
// may still be inverted into a field-of-view scale, and the narrowest spread range that Ratio
// divides by.
constexpr float kZoomEpsilon = 0.000001f;
constexpr float kThrowRadToDeg = 57.29577951308232f;
constexpr float kThrowDegToRad = 0.017453292519943295f;
// The modify-context pass, in which a shot is marked as happened.
constexpr uint8_t kModifyContextPass = 0x10;

// An engine event id, registered on first use (again while the event
// manager is not there).
class UI_EVENT {
public:
    // Keeps the pointer and not a copy of the text, so the name must outlive the object; the uses
    // here pass string literals.
    explicit UI_EVENT(const char* name) : m_name(name) {}
    // -1 without an event manager.
    int32_t Id()
    {
        // Tested before the cached id, so an id registered earlier is not handed out while there
        // is no manager.
        if (!dsEVENT_MGR::IsCreated())
            return -1;
        // A negative result counts as not registered, so the next call tries again.
        if (m_id < 0)
            m_id = dsEVENT_MGR::RegisterEventByText(m_name);
        return m_id;
    }

private:
    const char* m_name;
    int32_t m_id = -1;
};

// The scope's commands of the player's input context.
constexpr const char kZoomIn[] = "zoom_in";
constexpr const char kZoomOut[] = "zoom_out";
constexpr const char* kZoomCommands[] = {kZoomIn, kZoomOut};
const gsiCOMMAND_TABLE gZoomCommands(kZoomCommands);

// The id is a function-local static: it is built on first use and not during static
// initialisation, when the order between source files is not fixed.
const dsSTRID& ZoomInCommand()
{
    static const dsSTRID id(kZoomIn);
    return id;
}

const dsSTRID& ZoomOutCommand()
{
    static const dsSTRID id(kZoomOut);
    return id;
}

// The camera property of an entity; null without one.
plrCAMERA_BASE* PlrWeaponCameraOf(iaIACTOR* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
}

// Takes the first three elements of a row. This code reads row 1 of the camera's matrix as up, row
// 2 as the viewing direction and row 3 as the eye; a holder's placement is read the same way for
// up and position.
m3dV Row3(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

}   // namespace

// --- descriptions ------------------------------------------------------------------------------

namespace {

// One map pointer for each of the two classes that add handlers: the handlers are bound to
// different state types and must not run on a state of the other type.
fsmEVENT_MAP* gZoomingMap = nullptr;
fsmEVENT_MAP* gSniperMap = nullptr;

}   // namespace

// Hands over the parent class's map function together with a lambda that adds this class's own
// handlers. The handlers are named by class and member, not by object, so one map serves the
// states of this kind.
const fsmEVENT_MAP* wsZOOMING_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gZoomingMap, &wsWPN_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        const plrNAMES& names = plrGetNames();
        map.AddEventHandler(dsSTRID(names.enterMinizoom),
                            fsmBindEvent<wsZOOMING_STATE, &wsZOOMING_STATE::OnEnterMinizoom>());
        map.AddEventHandler(dsSTRID(names.exitMinizoom),
                            fsmBindEvent<wsZOOMING_STATE, &wsZOOMING_STATE::OnExitMinizoom>());
    });
}

const fsmEVENT_MAP* wsZOOMING_SNIPER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gSniperMap, &wsWPN_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using STATE = wsZOOMING_SNIPER_STATE;
        const plrNAMES& names = plrGetNames();
        // Both commands share one handler, because OnZoomCommand reads the two command values
        // itself and works with their difference.
        map.AddEventHandler(dsSTRID("weapon__zoom_in"), fsmBindEvent<STATE, &STATE::OnZoomCommand>());
        map.AddEventHandler(dsSTRID("weapon__zoom_out"), fsmBindEvent<STATE, &STATE::OnZoomCommand>());
        map.AddEventHandler(dsSTRID(names.enterMinizoom), fsmBindEvent<STATE, &STATE::OnEnterMinizoom>());
        map.AddEventHandler(dsSTRID(names.exitMinizoom), fsmBindEvent<STATE, &STATE::OnExitMinizoom>());
        map.AddEventHandler(dsSTRID(names.clearMinizoom), fsmBindEvent<STATE, &STATE::OnClearMinizoom>());
    });
}

void wsZOOMING_SNIPER_DESC::Load(psSECTION section, const char* label)
{
    wsWPN_STATE_DESC::Load(section, label);
    // Each key's default is the field's present value, so a missing key leaves the field as it
    // was.
    zoomMax = section.GetFloatDef("zoomMax", zoomMax);
    zoomSens = section.GetFloatDef("zoomSens", zoomSens);
    zoomSensMouse = section.GetFloatDef("zoomSensMouse", zoomSensMouse);
    zoomTranSpeedMouse = section.GetFloatDef("zoomTranSpeedMouse", zoomTranSpeedMouse);
}

void wsCAM_CORRECTION_DESC::Load(psSECTION section, const char* label)
{
    wsWPN_STATE_DESC::Load(section, label);
    correction.distance = section.GetFloatDef("corrDist", correction.distance);
    // Has to be read before the two pitch ends. With corrY 0.2, corrYUp 0.5 and no corrYDown, the
    // three heights become 0.2, 0.5 and 0.2.
    correction.height = section.GetFloatDef("corrY", correction.height);
    // The two pitch ends default to the value just read for "corrY".
    correction.heightUp = section.GetFloatDef("corrYUp", correction.height);
    correction.heightDown = section.GetFloatDef("corrYDown", correction.height);
}

void wsSPREAD_SCALE::Read(const psSECTION& section)
{
    if (section.IsNull())
        return;
    struct KEY {
        const char* name;
        float wsSPREAD_SCALE::*value;
    };
    // Pairs each key with the member it fills, so a new value needs one more row here and a use in
    // StanceValue or Ratio. The key text may differ from the member's name, as with the "_0g"
    // keys.
    static const KEY kKeys[] = {
        {"zoomInWalk", &wsSPREAD_SCALE::zoomInWalk},        {"zoomInRun", &wsSPREAD_SCALE::zoomInRun},
        {"zoomInSprint", &wsSPREAD_SCALE::zoomInSprint},    {"zoomInIdle", &wsSPREAD_SCALE::zoomInIdle},
        {"zoomInIdle_0g", &wsSPREAD_SCALE::zoomInIdle0g},   {"zoomInLay", &wsSPREAD_SCALE::zoomInLay},
        {"zoomInCrouch", &wsSPREAD_SCALE::zoomInCrouch},    {"zoomInCrouchMove", &wsSPREAD_SCALE::zoomInCrouchMove},
        {"zoomOutWalk", &wsSPREAD_SCALE::zoomOutWalk},      {"zoomOutRun", &wsSPREAD_SCALE::zoomOutRun},
        {"zoomOutSprint", &wsSPREAD_SCALE::zoomOutSprint},  {"zoomOutIdle", &wsSPREAD_SCALE::zoomOutIdle},
        {"zoomOutIdle_0g", &wsSPREAD_SCALE::zoomOutIdle0g}, {"zoomOutHO", &wsSPREAD_SCALE::zoomOutHO},
        {"zoomOutHO_0g", &wsSPREAD_SCALE::zoomOutHO0g},     {"zoomOutLay", &wsSPREAD_SCALE::zoomOutLay},
        {"zoomOutCrouch", &wsSPREAD_SCALE::zoomOutCrouch},  {"zoomOutCrouchMove", &wsSPREAD_SCALE::zoomOutCrouchMove},
        {"leftRange", &wsSPREAD_SCALE::leftRange},          {"rightRange", &wsSPREAD_SCALE::rightRange}};
    for (const KEY& key : kKeys)
        this->*key.value = section.GetFloatDef(key.name, this->*key.value);
}

// Picks one value by priority: hideout without zoom, then zero gravity, then the first locomotion
// flag found. A zoomed hideout stance has no value of its own and falls through to the later
// cases. With none of the flags set the result is 0, which also makes the spread 0 in
// wsSPREAD_STATE::Update.
float wsSPREAD_SCALE::StanceValue(const STRID_FLAGS& flags) const
{
    const plrNAMES& names = plrGetNames();
    const auto has = [&flags](const fsmNAME_ID& name) { return flags.Test(name.GetIndex()); };
    const bool zoomed = has(gFsmNameMinizoom);
    const bool zeroGravity = has(names.zeroGravity);
    if (has(names.hideout) && !zoomed)
        return zeroGravity ? zoomOutHO0g : zoomOutHO;
    if (zeroGravity)
        return zoomed ? zoomInIdle0g : zoomOutIdle0g;
    // The row order is a priority: with both the stay and the crouch flag set, the stay row
    // decides. The rows copy member values, so the table is built anew on each call and cannot be
    // static.
    const struct {
        const fsmNAME_ID& flag;
        float in;
        float out;
    } rows[] = {{gFsmNameLocoStay, zoomInIdle, zoomOutIdle},
                {gFsmNameLocoWalk, zoomInWalk, zoomOutWalk},
                {gFsmNameLocoRun, zoomInRun, zoomOutRun},
                {gFsmNameLocoSprint, zoomInSprint, zoomOutSprint},
                {gFsmNameLocoLay, zoomInLay, zoomOutLay},
                {gFsmNameLocoCrouch, zoomInCrouch, zoomOutCrouch},
                {gFsmNameLocoCrouchMove, zoomInCrouchMove, zoomOutCrouchMove}};
    for (const auto& row : rows) {
        if (has(row.flag))
            return zoomed ? row.in : row.out;
    }
    return 0.0f;
}

// Maps a spread to its place between leftRange (0) and rightRange (1), where the left end may be
// the larger one. With 2 and 10 a spread of 4 gives 2 / 8 = 0.25; with 10 and 2 it gives -6 / -8 =
// 0.75. The ends are sorted for the clamp, since std::clamp needs its lower bound first, but the
// division keeps the sign of the range.
float wsSPREAD_SCALE::Ratio(float spread) const
{
    const float lo = std::min(leftRange, rightRange);
    const float hi = std::max(leftRange, rightRange);
    // Avoids dividing by a width of about zero. Equal ends give 0, ends that are reversed by less
    // than the epsilon give 1.
    if (hi - lo < kZoomEpsilon)
        return leftRange <= rightRange ? 0.0f : 1.0f;
    const float clamped = std::clamp(spread, lo, hi);
    return (clamped - leftRange) / (rightRange - leftRange);
}

void wsSPREAD_DESC::Load(psSECTION section, const char* label)
{
    wsWPN_STATE_DESC::Load(section, label);
    scale.Read(section.GetSectionDef("spreadScale"));
}

void wsSHOOTING_DESC::Load(psSECTION section, const char* label)
{
    wsWPN_STATE_DESC::Load(section, label);
    // The section carries the same name as the context flag that wsSHOOTING_STATE::Update tests
    // for aim assistance.
    aim.Read(section.GetSectionDef(plrGetNames().aimAssistedMode));
}

void wsGRENADE_DESC::Load(psSECTION section, const char* label)
{
    wsWPN_STATE_DESC::Load(section, label);
    const psSECTION phys = section.GetSectionDef("phys");
    if (!phys.IsNull())
        destrStrengthMult = phys.GetFloatDef("destrStrengthMult", destrStrengthMult);
    startPosOffset = section.GetVectorDef("startPosOffset", startPosOffset);
    startPosOffset0g = section.GetVectorDef("startPosOffset0g", startPosOffset0g);
    // Both curves are optional. Without the first, ThrowDirection returns the view direction
    // unchanged; without the second, ComputeThrow leaves the speed unscaled.
    section.GetSpline("splCam2AimingAngle", aimingAngle);
    section.GetSpline("splCam2SpeedScale", speedScale);
}

// --- the common state ------------------------------------------------------------------------

wsWPN_STATE::~wsWPN_STATE() { UnsubscribeAll(); }

// Derived states call this before they subscribe. It drops the subscriptions of the previous
// binding and finds the new weapon, so a subscription made ahead of it would go to the old weapon
// and be removed again.
void wsWPN_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    fsmCOMPOSER_STATE::BindContext(record);
    // A second binding replaces the first: nothing stays subscribed to the
    // weapon of before.
    UnsubscribeAll();
    m_weapon.Set(wpnFindWeapon(static_cast<iaIACTOR*>(Item(gCtrlKeyEntUsable))));
}

// Returns an untyped pointer that the callers static_cast, so what is stored under a key must be a
// pointer of exactly the type the caller names; nothing checks it at run time. A null result stays
// null through the cast.
void* wsWPN_STATE::Item(const ctrlCONTEXT_KEY& key) const
{
    const ctrlCONTEXT* context = GetCtrlContext();
    return context ? context->Lookup(key) : nullptr;
}

iaIACTOR* wsWPN_STATE::User() const { return static_cast<iaIACTOR*>(Item(gCtrlKeyEntUser)); }

plrCAMERA_BASE* wsWPN_STATE::Camera() const { return static_cast<plrCAMERA_BASE*>(Item(plrGetNames().cameraItem)); }

// The state passes itself as the self pointer, which the static handlers cast back to their own
// class. Without a weapon nothing is subscribed and no error is reported.
void wsWPN_STATE::Subscribe(dsSTRID eventId, void (*handler)(void* self, void* data))
{
    wpnWEAPON* weapon = GetWeapon();
    if (!weapon)
        return;
    weapon->Subscribe(eventId, handler, this);
    // Kept apart from m_weapon so that UnsubscribeAll reaches the weapon that was really
    // subscribed to, even if m_weapon has been set to another one since.
    m_subscribed.Set(weapon);
}

// Names just the subscriber and no event id, so one call covers the state's subscriptions
// together. The reference is cleared afterwards, which turns a repeated call, such as the one from
// the destructor, into a no-op.
void wsWPN_STATE::UnsubscribeAll()
{
    if (wpnWEAPON* weapon = m_subscribed.Get())
        weapon->Unsubscribe(this);
    m_subscribed.Set(nullptr);
}

void wsWPN_STATE::SendZoomRatio(float ratio) const
{
    static UI_EVENT event("onZoomRatioChanged");
    const int32_t id = event.Id();
    if (id < 0)
        return;
    // The capacity of 2 matches the two parameters added below; a further parameter needs a larger
    // list.
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("ratio"), dsDATA::FromFloat(ratio));
    params.Add(dsSTRID("player_id"), dsDATA(sysGetLocalPlayerIndex(User())));
    dsEVENT_MGR::FireEvent(id, &params);
}

// A neutral factor of 1 stands in when there is no weapon or no current grade: the sniper scope
// then keeps its plain zoomMax, and wsZOOMING_STATE asks for a zoom of 1.
float wsWPN_STATE::ZoomUpgrade() const
{
    const wpnWEAPON* weapon = GetWeapon();
    const WPN_GRADE* grade = weapon ? wpnFindCurrentGrade(weapon->GetHolder(), weapon->GetTypeName()) : nullptr;
    return grade ? grade->zoom : 1.0f;
}

// --- wpn_zooming_state -----------------------------------------------------------------------

void wsZOOMING_STATE::SetZoom(float zoom)
{
    // A zoom of 0 or below has no field of view: it is refused.
    if (zoom == m_zoom || !(zoom > kZoomEpsilon))
        return;
    // Stored before the camera is looked up, so the zoom follows the request even without a user
    // or camera. In that case neither the field of view nor the UI event is touched.
    m_zoom = zoom;
    plrCAMERA_BASE* camera = Camera();
    if (!User() || !camera)
        return;
    // The field of view scales with the inverse of the zoom, while the UI gets twice the zoom: a
    // zoom of 2 sets a scale of 0.5 and sends a ratio of 4.
    camera->SetFovScale(1.0f / zoom, 3.0f);
    SendZoomRatio(2.0f * zoom);
}

void wsZOOMING_STATE::OnEnterMinizoom() { SetZoom(ZoomUpgrade()); }
void wsZOOMING_STATE::OnExitMinizoom() { SetZoom(1.0f); }

// --- wpn_zooming_state_sniper ----------------------------------------------------------------

const wsZOOMING_SNIPER_DESC& wsZOOMING_SNIPER_STATE::Desc() const
{
    // Static because the method returns a reference, which must stay valid after the call when the
    // description is missing or of another type.
    static const wsZOOMING_SNIPER_DESC kDefaults;
    const auto* desc = dynamic_cast<const wsZOOMING_SNIPER_DESC*>(GetDescription());
    return desc ? *desc : kDefaults;
}

void wsZOOMING_SNIPER_STATE::SetZoom(float zoom, bool instant)
{
    // Changes smaller than the epsilon are dropped, so no event is sent for them. The negated
    // comparison also refuses a NaN, which a plain "zoom <= kZoomEpsilon" would let through.
    if (std::fabs(zoom - m_zoom) < kZoomEpsilon || !(zoom > kZoomEpsilon))
        return;
    m_zoom = zoom;
    plrCAMERA_BASE* camera = Camera();
    if (!User() || !camera)
        return;
    // An instant change passes -1 in place of a transition speed.
    camera->SetFovScale(1.0f / zoom, instant ? -1.0f : Desc().zoomTranSpeedMouse);
    // Rounded down, so the UI sees whole numbers that change at every half step of zoom: 1.3 sends
    // 2 and 1.5 sends 3.
    SendZoomRatio(std::floor(2.0f * zoom));
}

// Marks the ends of the zoom range in the context's pending flags on each update. Both flags are
// set together when the maximum is 1 and the zoom rests there, since the two tests are
// independent.
void wsZOOMING_SNIPER_STATE::Update(float dt)
{
    wsWPN_STATE::Update(dt);
    ctrlCONTEXT* context = GetCtrlContext();
    if (!context)
        return;
    const plrNAMES& names = plrGetNames();
    STRID_FLAGS& flags = context->GetPendingFlags();
    if (m_zoom > m_maxZoom - kZoomEpsilon)
        flags.Set(names.maxZoom.GetIndex());
    if (m_zoom < 1.0f + kZoomEpsilon)
        flags.Set(names.minZoom.GetIndex());
}

void wsZOOMING_SNIPER_STATE::OnZoomCommand()
{
    const auto* input = static_cast<const plrINPUT*>(Item(plrGetNames().plrInput));
    const gsiCONTEXT::REF commands = input ? input->GetContext() : gsiCONTEXT::REF();
    if (!commands.Get())
        return;
    // Signed: positive zooms in, negative zooms out, and equal values of the two commands cancel
    // out.
    const float diff = commands->GetCmdValue(ZoomInCommand()) - commands->GetCmdValue(ZoomOutCommand());
    const wsZOOMING_SNIPER_DESC& desc = Desc();
    float step = 0.0f;
    bool instant = true;
    if (commands->IsCmdOnByMouseMotion(ZoomInCommand()) || commands->IsCmdOnByMouseMotion(ZoomOutCommand())) {
        // Above this sensitivity there are no steps: zooming in jumps to the maximum, anything
        // else, a difference of 0 included, goes back to 1. The change still runs at the mouse
        // transition speed.
        if (desc.zoomSensMouse > 10.0f) {
            SetZoom(diff > 0.0f ? m_maxZoom : 1.0f, false);
            return;
        }
        // A mouse step has a fixed size, whatever the command's value or the frame time. From a
        // zoom of 3.8 with a maximum of 4, a step in reaches 4.3 and is clamped to 4.
        step = diff > 0.0f ? 0.5f : (diff < 0.0f ? -0.5f : 0.0f);
        instant = false;
    } else {
        // Other input changes the zoom at a rate, so the result doesn't depend on the frame rate:
        // a frame of 0.02 s, a sensitivity of 5 and a full difference of 1 add 0.1.
        step = gsFRAME_STATE::GetFrameTime() * desc.zoomSens * diff;
    }
    // The maximum is a product of the description and the weapon's grade and can fall below 1;
    // sorting the bounds keeps the std::clamp call valid.
    const float lo = std::min(1.0f, m_maxZoom);
    const float hi = std::max(1.0f, m_maxZoom);
    SetZoom(std::clamp(m_zoom + step, lo, hi), instant);
}

// The maximum is worked out on each entry, so a changed weapon grade counts from the next time the
// scope goes up. The remembered zoom is lowered to fit: 6 with a new maximum of 4 comes back as 4.
void wsZOOMING_SNIPER_STATE::OnEnterMinizoom()
{
    m_maxZoom = Desc().zoomMax * ZoomUpgrade();
    m_remembered = std::min(m_remembered, m_maxZoom);
    SetZoom(m_remembered, true);
}

void wsZOOMING_SNIPER_STATE::OnExitMinizoom()
{
    // Must come before SetZoom, which overwrites m_zoom with 1; the other way round the scope
    // would forget the player's zoom.
    m_remembered = m_zoom;
    SetZoom(1.0f, true);
}

// Leaves m_remembered alone, unlike OnExitMinizoom, so the next entry restores the zoom saved at
// the last regular exit.
void wsZOOMING_SNIPER_STATE::OnClearMinizoom() { SetZoom(1.0f, true); }

void wsZOOMING_SNIPER_STATE::Enter()
{
    wsWPN_STATE::Enter();
    // Entering again without an Exit between would otherwise add a second subscription. This state
    // answers the origin request just while it is entered; the other subscribing states here stay
    // subscribed from their binding on.
    UnsubscribeAll();
    Subscribe(wpnOriginRequestId(), &wsZOOMING_SNIPER_STATE::AnswerOrigin);
}

void wsZOOMING_SNIPER_STATE::Exit()
{
    wsWPN_STATE::Exit();
    // Returns the camera to its normal view even if no minizoom event arrived before the state was
    // left. The zoom given up here is not remembered.
    SetZoom(1.0f, true);
    UnsubscribeAll();
}

// While the scope is up shots start at the eye of the local player using
// the weapon.
void wsZOOMING_SNIPER_STATE::AnswerOrigin(void* self, void* data)
{
    auto* state = static_cast<wsZOOMING_SNIPER_STATE*>(self);
    iaIACTOR* user = state->User();
    plrCAMERA_BASE* camera = PlrWeaponCameraOf(user);
    // A negative index means the user is not a local player. The point in data then keeps the
    // value it came with, as it does when there is no camera.
    if (!data || sysGetLocalPlayerIndex(user) < 0 || !camera)
        return;
    m3dMATR view;
    camera->GetViewMatrix(view);
    *static_cast<m3dV*>(data) = Row3(view, 3);
}

// --- wpn_aiming_cam_correction ------------------------------------------------------------------

void wsCAM_CORRECTION_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    wsWPN_STATE::BindContext(record);
    Subscribe(wpnCamCorrectionRequestId(), &wsCAM_CORRECTION_STATE::OnRequest);
}

void wsCAM_CORRECTION_STATE::AnswerCorrection(wpnCAM_CORRECTION& out) const
{
    const auto* desc = dynamic_cast<const wsCAM_CORRECTION_DESC*>(GetDescription());
    // Copied as a whole, so the defaults may come from a temporary that is gone after this
    // statement.
    out = desc ? desc->correction : wsCAM_CORRECTION_DESC().correction;
}

// The weapon calls back with the self pointer given to Subscribe and an untyped data pointer. Both
// casts hold because the handler is subscribed under the request id whose data has this type;
// subscribing it under another id would break them. The other static handlers follow the same
// rule.
void wsCAM_CORRECTION_STATE::OnRequest(void* self, void* data)
{
    if (data)
        static_cast<wsCAM_CORRECTION_STATE*>(self)->AnswerCorrection(*static_cast<wpnCAM_CORRECTION*>(data));
}

// --- wpn_spread_state ---------------------------------------------------------------------------

namespace {

// Shared by the spread states, so the UI event is left out whenever the spread equals the last one
// sent, no matter which state sent it. The start value of -1 differs from a spread made of
// non-negative scales, so the first update sends.
float gLastSentSpread = -1.0f;

}   // namespace

float wsSPREAD_STATE::LastSentSpread() { return gLastSentSpread; }
void wsSPREAD_STATE::ResetLastSentSpread() { gLastSentSpread = -1.0f; }

void wsSPREAD_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    wsWPN_STATE::BindContext(record);
    Subscribe(wpnSpreadRequestId(), &wsSPREAD_STATE::OnRequest);
}

void wsSPREAD_STATE::OnRequest(void* self, void* data)
{
    if (data)
        static_cast<wsSPREAD_STATE*>(self)->AnswerSpread(*static_cast<float*>(data));
}

void wsSPREAD_STATE::Update(float dt)
{
    wsWPN_STATE::Update(dt);
    const ctrlCONTEXT* context = GetCtrlContext();
    const auto* desc = dynamic_cast<const wsSPREAD_DESC*>(GetDescription());
    if (!context || !desc)
        return;
    const STRID_FLAGS& flags = context->GetEffectiveFlags();
    m_stance = desc->scale.StanceValue(flags);
    // The blend grows by the elapsed seconds while shooting and shrinks at the same pace
    // otherwise, held between 0.3 and 1. Half a second of fire from 0.3 gives 0.8, and with a
    // stance value of 2 the spread is 1.6. Going from one limit to the other takes 0.7 seconds.
    m_blend += flags.Test(plrGetNames().wpnShooting.GetIndex()) ? dt : -dt;
    m_blend = std::clamp(m_blend, 0.3f, 1.0f);
    m_spread = m_blend * m_stance;
    // An exact comparison is enough: once the blend rests at a limit and the stance stays the
    // same, the product repeats exactly and the events stop.
    if (m_spread == gLastSentSpread)
        return;
    gLastSentSpread = m_spread;
    static UI_EVENT event("asSetWeaponShotSpread");
    const int32_t id = event.Id();
    if (id < 0)
        return;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("spreadScaleState"), dsDATA::FromFloat(desc->scale.Ratio(m_spread)));
    params.Add(dsSTRID("instant"), dsDATA::FromBool(true));
    dsEVENT_MGR::FireEvent(id, &params);
}

// --- wpn_shooting_state -------------------------------------------------------------------------

const wsAIM_PARAMS& wsSHOOTING_STATE::AimParams() const
{
    static const wsAIM_PARAMS kDefaults;
    const auto* desc = dynamic_cast<const wsSHOOTING_DESC*>(GetDescription());
    return desc ? desc->aim : kDefaults;
}

// These subscriptions last from one binding to the next, not from Enter to Exit, so the handlers
// can run while the state is not entered.
void wsSHOOTING_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    wsWPN_STATE::BindContext(record);
    Subscribe(wpnTargetRequestId(), &wsSHOOTING_STATE::OnTarget);
    Subscribe(wpnOriginRequestId(), &wsSHOOTING_STATE::OnOrigin);
    Subscribe(wpnShootEventId(), &wsSHOOTING_STATE::OnShoot);
    Subscribe(wsAimParamsRequestId(), &wsSHOOTING_STATE::OnAimParams);
}

void wsSHOOTING_STATE::OnAimParams(void* self, void* data)
{
    // Hands out a pointer, not a copy. It refers to this state's description or to the static
    // defaults, so the receiver must not keep it beyond the description's life.
    if (data)
        static_cast<wsAIM_PARAMS_REQUEST*>(data)->params = &static_cast<wsSHOOTING_STATE*>(self)->AimParams();
}

void wsSHOOTING_STATE::OnTarget(void* self, void* data)
{
    if (data)
        static_cast<wsSHOOTING_STATE*>(self)->AnswerTarget(*static_cast<wpnTARGET_REQUEST*>(data));
}

void wsSHOOTING_STATE::OnOrigin(void* self, void* data)
{
    if (data)
        static_cast<wsSHOOTING_STATE*>(self)->AnswerOrigin(*static_cast<m3dV*>(data));
}

void wsSHOOTING_STATE::OnShoot(void* self, void* data)
{
    if (data)
        static_cast<wsSHOOTING_STATE*>(self)->ReportShot(*static_cast<const wpnSHOT_REPORT*>(data));
}

void wsSHOOTING_STATE::Update(float dt)
{
    wsWPN_STATE::Update(dt);
    static const fsmNAME_ID kAimAssistedMode(plrGetNames().aimAssistedMode);
    const ctrlCONTEXT* context = GetCtrlContext();
    // Kept for AnswerTarget, which runs whenever the weapon asks: its choice between aim
    // assistance and cursor follows the flags of the latest Update.
    m_aimAssist = context && context->GetEffectiveFlags().Test(kAimAssistedMode.GetIndex());
}

void wsSHOOTING_STATE::Refresh()
{
    wsWPN_STATE::Refresh();
    static const fsmNAME_ID kShotHappened("wpn_shot_happened");
    ctrlCONTEXT* context = GetCtrlContext();
    // The report waits here until a pass that modifies the context, since the pending flags are
    // written in that pass. Several shots reported before then merge into one flag.
    if (m_shotPending && context && (context->GetPass() & kModifyContextPass) != 0) {
        context->GetPendingFlags().Set(kShotHappened.GetIndex());
        m_shotPending = false;
    }
}

void wsSHOOTING_STATE::Enter()
{
    // Cleared before the base class enters, so a shot left over from an earlier stay is not
    // announced in this one.
    m_shotPending = false;
    wsWPN_STATE::Enter();
}

void wsSHOOTING_STATE::Exit()
{
    wsWPN_STATE::Exit();
    m_cursor.Set(nullptr);
    // Makes the next AnswerTarget look the cursor up again.
    m_cursorLooked = false;
}

// Tries aim assistance first and falls back to the cursor when the search finds no target. The
// request stays untouched when there is no holder, when aim assistance is on but the holder has no
// camera, or when there is no cursor to fall back to.
void wsSHOOTING_STATE::AnswerTarget(wpnTARGET_REQUEST& request)
{
    wpnWEAPON* weapon = GetWeapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    if (!holder)
        return;
    if (m_aimAssist) {
        plrCAMERA_BASE* camera = PlrWeaponCameraOf(holder);
        if (!camera)
            return;
        m3dMATR viewMatrix;
        camera->GetViewMatrix(viewMatrix);
        wsAIM_VIEW view;
        view.position = Row3(viewMatrix, 3);
        view.direction = Row3(viewMatrix, 2);
        view.direction.Normalize();
        // Built anew for each request, so this object carries nothing over from the previous
        // search.
        wsAIM_TARGET_SEARCH search;
        search.SetOwner(holder);
        search.params = AimParams();
        wsAIM_FILTER filter(holder);
        search.SearchThrottled(view, 10.0f, 0.0f, &filter);
        if (search.HasTarget()) {
            request.hit.SetPoint(search.GetPoint());
            return;
        }
    }
    // Remembers that the lookup was made, not that it succeeded: a holder without a cursor is not
    // searched again until Exit resets this.
    if (!m_cursorLooked) {
        m_cursor.Set(plrFindCursor(holder));
        m_cursorLooked = true;
    }
    if (plrCURSOR* cursor = m_cursor.Get())
        request.hit = cursor->GetAimHit();
}

void wsSHOOTING_STATE::AnswerOrigin(m3dV& origin)
{
    wpnWEAPON* weapon = GetWeapon();
    // The result can be ignored, because a null holder or a body without a valid point leaves the
    // origin as it came in.
    wsGetWeaponOrigin(weapon ? weapon->GetHolder() : nullptr, origin);
}

void wsSHOOTING_STATE::ReportShot(const wpnSHOT_REPORT& report)
{
    // A shot stays unannounced in one case: flagA set and flagB clear. The other three
    // combinations mark it for the next Refresh. This is decided before the clip is checked, so
    // attacks without a clip count too.
    m_shotPending = !report.flagA || report.flagB;
    wpnWEAPON* weapon = GetWeapon();
    const wpnCLIP* clip = weapon ? weapon->GetClip(report.attack) : nullptr;
    // An attack without a clip reports nothing, like an unlimited one.
    if (!clip || clip->unlimited)
        return;
    wpnAMMO_DISPLAY display;
    display.wpnType = dsDATA::FromString(dsSTRING(weapon->GetTypeName().GetStr()));
    // The conversion cuts off fractions, so an ammo of 4.9 is reported as 4.
    display.num1 = int32_t(clip->ammo);
    display.num2 = int32_t(clip->GetTotal());
    display.num3 = int32_t(clip->capacity);
    display.playerId = sysGetLocalPlayerIndex(weapon->GetHolder());
    wpnFireAmmoChanged(display);
    wpnFireLowAmmo(display);
}

// Passes the request on through the weapon to a wsGRENADE_STATE bound to the same weapon, which
// subscribes to this event and fills the same object. If nothing answers, the request stays as it
// is.
void wsGRENADE_SHOOTING_STATE::AnswerTarget(wpnTARGET_REQUEST& request)
{
    if (wpnWEAPON* weapon = GetWeapon())
        weapon->Notify(plrGetNames().grenadeGetTgt, &request);
}

// --- wpn_grenade_state --------------------------------------------------------------------------

const wsGRENADE_DESC& wsGRENADE_STATE::Desc() const
{
    static const wsGRENADE_DESC kDefaults;
    const auto* desc = dynamic_cast<const wsGRENADE_DESC*>(GetDescription());
    return desc ? *desc : kDefaults;
}

void wsGRENADE_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    wsWPN_STATE::BindContext(record);
    const plrNAMES& names = plrGetNames();
    Subscribe(names.grenadeGetTgt, &wsGRENADE_STATE::OnTarget);
    Subscribe(names.grenadeGetThrowParams, &wsGRENADE_STATE::OnThrowParams);
    // The speed is settled once per binding, the later source winning: 0, then the first attack's
    // speed, then the weapon's own if it is above 0. An attack speed of 10 and a weapon speed of 0
    // give 10; a weapon speed of 14 gives 14.
    m_throwSpeed = 0.0f;
    if (const wpnWEAPON* weapon = GetWeapon()) {
        if (const wpnATTACK* first = weapon->GetAttacks().GetAttack(0))
            m_throwSpeed = first->throwSpeed;
        if (weapon->GetThrowSpeed() > 0.0f)
            m_throwSpeed = weapon->GetThrowSpeed();
    }
}

void wsGRENADE_STATE::OnTarget(void* self, void* data)
{
    if (data)
        static_cast<wsGRENADE_STATE*>(self)->AnswerTarget(*static_cast<wpnTARGET_REQUEST*>(data));
}

void wsGRENADE_STATE::OnThrowParams(void* self, void* data)
{
    if (data)
        static_cast<wsGRENADE_STATE*>(self)->ComputeThrow(*static_cast<wsTHROW_PARAMS*>(data));
}

m3dV wsGRENADE_STATE::ThrowDirection(const m3dV& forward, const m3dV& up, float pitch) const
{
    const wsGRENADE_DESC& desc = Desc();
    if (!desc.aimingAngle)
        return forward;
    // Turned about the camera's x axis toward its up axis: from the view's
    // elevation (-pitch) to the curve's aiming angle.
    const float turn = (desc.aimingAngle->Evaluate(-pitch) + pitch) * kThrowDegToRad;
    // This is a rotation because forward and up are perpendicular unit vectors. Looking 20 degrees
    // up (pitch -20) with a curve value of 35, the turn is 35 - 20 = 15 degrees, and with an
    // upright camera the throw leaves at 35 degrees.
    m3dV direction = forward * std::cos(turn) + up * std::sin(turn);
    direction.Normalize();
    return direction;
}

// Works out where the throw starts, its direction and its speed from the holder's placement and
// camera. The pitch is measured against the holder's own up axis, not a fixed world axis, so it
// still holds for a tilted holder. Its dot product is clamped before the arcsine, since a rounding
// error past 1 would yield a NaN.
void wsGRENADE_STATE::ComputeThrow(wsTHROW_PARAMS& out)
{
    wpnWEAPON* weapon = GetWeapon();
    iaIACTOR* holder = weapon ? weapon->GetHolder() : nullptr;
    plrCAMERA_BASE* camera = PlrWeaponCameraOf(holder);
    objINSTANCE* instance = entInstanceOf(holder);
    if (!camera || !instance) {
        // A zero direction marks that no throw could be computed; AnswerTarget then aims at the
        // start point itself. The speed is not written in this case.
        out.position = {0.0f, 0.0f, 0.0f};
        out.direction = {0.0f, 0.0f, 0.0f};
        return;
    }
    m3dMATR view;
    camera->GetViewMatrix(view);
    m3dV forward = Row3(view, 2);
    forward.Normalize();
    m3dV cameraUp = Row3(view, 1);
    cameraUp.NormalizeOrUp();
    m3dMATR placement;
    instance->GetMatrix(placement);
    m3dV up = Row3(placement, 1);
    up.NormalizeOrUp();
    m3dV side = m3dV::Cross(up, forward);
    // The cross product gets shorter as the view tilts away from the horizontal; without this the
    // sideways offset would shrink with it.
    side.Normalize();
    const m3dV offset = StartOffset();
    // The start is measured from the holder's placement, not from the camera: x runs along the
    // view, y along the holder's up axis and z to the side. The forward part therefore rises and
    // falls with the view.
    out.position = Row3(placement, 3) + forward * offset.x + up * offset.y + side * offset.z;
    // The camera's pitch: positive looks down.
    const float pitch = -std::asin(std::clamp(m3dV::Dot(forward, up), -1.0f, 1.0f)) * kThrowRadToDeg;
    out.speed = m_throwSpeed;
    // The curve is read at the elevation, so looking 30 degrees up reads it at 30. A speed of 12
    // with a factor of 1.5 there becomes 18.
    if (const wsGRENADE_DESC& desc = Desc(); desc.speedScale)
        out.speed *= desc.speedScale->Evaluate(-pitch);
    out.direction = ThrowDirection(forward, cameraUp, pitch);
}

// Seen from the given origin, the point lies exactly in the throw's direction; the long distance
// just places it far ahead.
m3dV wsGRENADE_STATE::AimPoint(const m3dV& origin, const wsTHROW_PARAMS& throwParams) const
{
    return origin + throwParams.direction * 1000.0f;
}

void wsGRENADE_STATE::AnswerTarget(wpnTARGET_REQUEST& request)
{
    wsTHROW_PARAMS throwParams;
    ComputeThrow(throwParams);
    // With an origin in the request, the aim runs from that point and the computed start position
    // goes unused. Without one, the target is one unit ahead of the start, which is enough to fix
    // the direction.
    const m3dV target =
        request.hasOrigin ? AimPoint(request.origin, throwParams) : throwParams.position + throwParams.direction;
    request.hit.SetPoint(target);
    request.speed = throwParams.speed;
}

// --- registration ------------------------------------------------------------------------------

namespace {

template <class STATE>
fsmSTATE* NewState()
{
    return new STATE();
}
template <class DESC>
fsmSTATE_DESC* NewDesc()
{
    return new DESC();
}

// The composer's part only.
void CopyComposer(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCOMPOSER_DESC::Copy(source, destination);
}

// Both descriptions must really be of type DESC, as the casts are unchecked; the registration
// below ensures it by giving a kind's NewDesc and CopyDesc the same type. The last branch serves
// wsGRENADE_DESC. A field added to one of these descriptions has to be added here as well, or
// copies lose its loaded value.
template <class DESC>
void CopyDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCOMPOSER_DESC::Copy(source, destination);
    const auto& from = static_cast<const DESC&>(source);
    auto& to = static_cast<DESC&>(destination);
    if constexpr (std::is_same_v<DESC, wsZOOMING_SNIPER_DESC>) {
        to.zoomMax = from.zoomMax;
        to.zoomSens = from.zoomSens;
        to.zoomSensMouse = from.zoomSensMouse;
        to.zoomTranSpeedMouse = from.zoomTranSpeedMouse;
    } else if constexpr (std::is_same_v<DESC, wsCAM_CORRECTION_DESC>) {
        to.correction = from.correction;
    } else if constexpr (std::is_same_v<DESC, wsSPREAD_DESC>) {
        to.scale = from.scale;
    } else if constexpr (std::is_same_v<DESC, wsSHOOTING_DESC>) {
        to.aim = from.aim;
    } else {
        to.destrStrengthMult = from.destrStrengthMult;
        to.startPosOffset = from.startPosOffset;
        to.startPosOffset0g = from.startPosOffset0g;
        to.aimingAngle = from.aimingAngle;
        to.speedScale = from.speedScale;
    }
}

}   // namespace

// The kind names are what state data refers to, so renaming one breaks that data.
// wpn_grenade_state_shooting differs from wpn_shooting_state in its state class alone and shares
// the description type and copy function.
bool plrRegisterWeaponStates()
{
    fsmSTATE_FACTORY& registry = GetConductorRegistry();
    registry.AddKind("wpn_ctrl_state", &NewState<wsWPN_STATE>, &NewDesc<wsWPN_STATE_DESC>, &CopyComposer);
    registry.AddKind("wpn_zooming_state", &NewState<wsZOOMING_STATE>, &NewDesc<wsZOOMING_DESC>, &CopyComposer);
    registry.AddKind("wpn_aiming_cam_correction", &NewState<wsCAM_CORRECTION_STATE>, &NewDesc<wsCAM_CORRECTION_DESC>,
                     &CopyDesc<wsCAM_CORRECTION_DESC>);
    registry.AddKind("wpn_zooming_state_sniper", &NewState<wsZOOMING_SNIPER_STATE>, &NewDesc<wsZOOMING_SNIPER_DESC>,
                     &CopyDesc<wsZOOMING_SNIPER_DESC>);
    registry.AddKind("wpn_shooting_state", &NewState<wsSHOOTING_STATE>, &NewDesc<wsSHOOTING_DESC>,
                     &CopyDesc<wsSHOOTING_DESC>);
    registry.AddKind("wpn_spread_state", &NewState<wsSPREAD_STATE>, &NewDesc<wsSPREAD_DESC>, &CopyDesc<wsSPREAD_DESC>);
    registry.AddKind("wpn_grenade_state", &NewState<wsGRENADE_STATE>, &NewDesc<wsGRENADE_DESC>,
                     &CopyDesc<wsGRENADE_DESC>);
    registry.AddKind("wpn_grenade_state_shooting", &NewState<wsGRENADE_SHOOTING_STATE>, &NewDesc<wsSHOOTING_DESC>,
                     &CopyDesc<wsSHOOTING_DESC>);
    return true;
}

// --- use actions ---------------------------------------------------------------------------

void wsUSE_ACTION_WPN_MELEE::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    atkId = section.GetIntDef("atkId", atkId);
}

void wsUSE_ACTION_WPN_MELEE::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    iaIACTOR* owner = user ? user->owner : nullptr;
    propBASE* root = owner ? owner->GetContainer() : nullptr;
    auto* weapon = root ? dynamic_cast<propFSM*>(propFindWeapon(root)) : nullptr;
    if (!weapon)
        return;
    static const dsSTRID kShoot("shoot");
    wpnCMD_DATA data;
    data.attack = atkId;
    // The attack is started through the weapon's state machine by the "shoot" command, so the
    // weapon's own states decide what comes of it.
    wpnSendCommand(*weapon, kShoot, data);
}

void wsUSE_ACTION_SML_STATE::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    stateName = section.GetStrIdDef("stateName", stateName);
}

// Sets a bit in the owner's state bits. Its index comes from the owner's class description, so the
// same state name may stand for different bits in different classes.
void wsUSE_ACTION_SML_STATE::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    iaIACTOR* owner = user ? user->owner : nullptr;
    const iactor* desc = owner ? owner->GetClassDesc() : nullptr;
    if (!desc || !stateName.IsValid() || stateName.IsEmpty())
        return;
    // Set ignores an index of 64 or more, and the -1 of a name not listed.
    owner->GetStateBits().Set(desc->FindStateName(stateName.GetStr()));
}

// --- the player attack ---------------------------------------------------------------------

wsPLR_SHOT_FILTER::wsPLR_SHOT_FILTER(objINSTANCE* shooter, entENTITY* extra)
    : cdtFILTER(0, GROUP_MASK, TYPE_MASK, shooter)
{
    m_extra.Set(extra);
}

// Refuses the extra entity's instance and leaves the rest to the base filter, which was given the
// shooter. The extra's instance is read at each call, so a changed one is still matched; testing
// instance for null keeps an extra without an instance from matching a null argument.
bool wsPLR_SHOT_FILTER::AcceptInstance(objINSTANCE* instance)
{
    const entENTITY* extra = m_extra.Get();
    if (extra && instance && extra->GetInstance() == instance)
        return false;
    return cdtFILTER::AcceptInstance(instance);
}

namespace {

// The live player attacks, which a receiver of pellets asks for their
// count.
std::vector<wsATK_PLR*>& LiveAttacks()
{
    // A function-local static, so it exists as soon as the first attack is constructed, even
    // during static initialisation. It holds plain pointers without owning them; the constructors
    // add them and the destructor takes them out.
    static std::vector<wsATK_PLR*> attacks;
    return attacks;
}

// The shooter's body reports "minizoom".
bool AtkShooterMinizoom(iaIACTOR* shooter, const plrCAMERA_BASE& camera)
{
    static const dsSTRID kMinizoom("minizoom");
    const int index = fsmNameIndex(kMinizoom);
    // A name without an index ends the search here; converted to unsigned below, -1 would become a
    // huge flag index.
    if (index < 0)
        return false;
    if (const usePROCESSOR* processor = useFindProcessor(shooter))
        if (processor->GetReportedFlags().Test(uint32_t(index)))
            return true;
    // Asked last, so the camera's flag counts when the shooter has no use processor or its
    // reported flags lack the name.
    return camera.HasStateFlag(fsmNAME_ID(kMinizoom));
}

}   // namespace

wsATK_PLR::wsATK_PLR() { LiveAttacks().push_back(this); }

wsATK_PLR::wsATK_PLR(const wsATK_PLR& other)
    : atkDESC(other), isCastFromCamera(other.isCastFromCamera), noCastFromCamera(other.noCastFromCamera)
{
    // A copy is a live attack of its own and must enter itself, otherwise wsFindPelletCount would
    // miss it.
    LiveAttacks().push_back(this);
}

wsATK_PLR::~wsATK_PLR()
{
    std::vector<wsATK_PLR*>& attacks = LiveAttacks();
    attacks.erase(std::remove(attacks.begin(), attacks.end(), this), attacks.end());
}

void wsATK_PLR::ReadParams(const psSECTION& section)
{
    atkDESC::ReadParams(section);
    if (section.IsNull())
        return;
    isCastFromCamera = section.GetBoolDef("isCastFromCamera", isCastFromCamera) != 0;
    noCastFromCamera = section.GetBoolDef("noCastFromCamera", noCastFromCamera) != 0;
}

void wsATK_PLR::ApplySpread(atkSHOT_CONTEXT& context)
{
    // Must run before the base class applies the spread: it may replace the direction, which would
    // discard a spread applied earlier.
    CastFromCamera(context);
    atkDESC::ApplySpread(context);
}

// Adjusts the shot of a local player in two steps: it may move the shot onto the view ray, then it
// checks whether something stands between that ray and the resulting origin. Shots of others, and
// shots without a weapon, a camera or a usable view direction, keep their origin and direction.
void wsATK_PLR::CastFromCamera(atkSHOT_CONTEXT& context)
{
    entENTITY* shooter = context.shooter;
    if (!shooter || !context.weapon || !sysIsLocalPlayer(shooter))
        return;
    plrCAMERA_BASE* camera = PlrWeaponCameraOf(shooter);
    if (!camera)
        return;
    m3dMATR view;
    camera->GetViewMatrix(view);
    const m3dV eye = Row3(view, 3);
    m3dV forward = Row3(view, 2);
    if (!forward.Normalize())
        return;
    // The view ray's point at the player's depth.
    const m3dV start = eye + forward * camera->GetRig().distance;
    // noCastFromCamera outranks both reasons for casting from the camera, the attack's own setting
    // and the shooter's minizoom.
    if (!noCastFromCamera && (isCastFromCamera || AtkShooterMinizoom(shooter, *camera))) {
        // Drops the origin perpendicularly onto the view ray. A muzzle 0.8 ahead of the start and
        // 0.3 to the side gives 0.8 along the ray; one behind the start gives 0, the start itself.
        const float along = std::clamp(m3dV::Dot(context.origin - start, forward), 0.0f, VIEW_RAY_LENGTH);
        context.origin = start + forward * along;
        context.direction = forward;
        // Goes along in the buckshot record, from which FirePellet sets it again on the shots it
        // creates.
        context.flags |= FROM_CAMERA;
    }
    // A muzzle behind a wall, seen from the view ray, fires from the wall.
    entENTITY* shield = nullptr;
    // The shooter's own shield is left out of the cast, or it would count as the wall in front of
    // the muzzle.
    if (wsSHIELDS_MANAGER* shields = wsGetShieldsManager())
        shield = shields->GetShieldOfUser(shooter);
    wsPLR_SHOT_FILTER filter(shooter->GetInstance(), shield);
    cdtRESULT hit;
    hit.Clear();
    // Runs to the origin as it stands now, possibly already moved onto the view ray. Without a hit
    // the shot is left as it is.
    if (!cdtWORLD::CastSegment(start, context.origin, &filter, &hit) || !hit.IsHit())
        return;
    m3dV back = start - hit.point;
    if (!back.Normalize())
        return;
    // Placed just in front of the surface, on the side of the view ray, and aimed from there at
    // the hit point, so the shot strikes the obstacle instead of starting beyond it.
    context.origin = hit.point + back * WALL_OFFSET;
    context.direction = -back;
}

dsSTRID wsATK_PLR::GetDispatcherName() const
{
    return dispatcher && !dispatcher->name.IsEmpty() ? dsSTRID(dispatcher->name.CStr()) : dsSTRID();
}

bool wsATK_PLR::BroadcastBuckshot(const atkSHOT_CONTEXT& context, int32_t count, uint8_t seed)
{
    MP_BUCKSHOT_REC record;
    record.dspName = GetDispatcherName();
    record.origin = context.origin;
    record.direction = context.direction;
    record.fromCamera = (context.flags & FROM_CAMERA) != 0;
    record.spread = GetSpread(context);
    // Clamped before it is narrowed to 8 bits; a plain conversion would turn 300 into 44.
    record.count = uint8_t(std::clamp(count, 0, MP_BUCKSHOT_REC::MAX_COUNT));
    record.seed = seed;
    return SendBuckshot(record);
}

int32_t wsFindPelletCount(dsSTRID dispatcherName)
{
    // Attacks without a dispatcher report an empty name, so an empty request would match them by
    // accident.
    if (!dispatcherName.IsValid() || dispatcherName.IsEmpty())
        return 0;
    // Several live attacks can share a dispatcher, copies for instance; the largest count wins,
    // and 0 means that none was found.
    int32_t most = 0;
    for (const wsATK_PLR* attack : LiveAttacks())
        if (attack->GetDispatcherName() == dispatcherName)
            most = std::max(most, attack->GetPelletCount());
    return most;
}

// --- the condition ----------------------------------------------------------------------------

const ctrlCONTEXT_KEY& wsWeaponPropKey()
{
    // Registered once, on the first call. RegisterPlayerWeapon makes such a call so that the key
    // exists early.
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_prop"));
    return key;
}

void wsCOND_CAN_SHOOT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    atkId = section.GetIntDef("atkId", atkId);
    checkReservedAmmo = section.GetBoolDef("checkReservedAmmo", checkReservedAmmo) != 0;
    shootAmmoMin = section.GetFloatDef("shootAmmoMin", shootAmmoMin);
}

// False without a weapon, for an attack index out of range, or for an attack without a clip. The
// amount needed is shootAmmoMin if it is above 0, else the attack's own shootAmmo, else 1.
bool wsCOND_CAN_SHOOT::Evaluate(ctrlCONTEXT& context)
{
    const auto* weapon = static_cast<const wpnWEAPON*>(context.Lookup(wsWeaponPropKey()));
    if (!weapon || atkId < 0 || atkId >= weapon->GetAttacks().Count())
        return false;
    const wpnATTACK* attack = weapon->GetAttacks().GetAttack(atkId);
    const wpnCLIP* clip = weapon->GetClip(atkId);
    if (!attack || !clip)
        return false;
    float need = shootAmmoMin;
    if (!(need > 0.0f))
        need = attack->attack ? attack->attack->shootAmmo : 1.0f;
    // Clip and reserve are compared separately and never added: with 3 needed, 2 in the clip and 2
    // in reserve the answer is false.
    return clip->ammo >= need || (checkReservedAmmo && clip->GetReserveAmount() >= need);
}

// --- the weapon sync's targets ------------------------------------------------------------------

namespace {

// Connects the weapon sync with the functions above, so the sync reaches owners, pointers and
// pellets through an interface.
class PLR_SYNC_TARGETS final : public wsPLR_WEAPON_SYNC_TARGETS {
public:
    int32_t GetOwnerClient(const entENTITY& holder) override { return mpEntityOwner(&holder); }
    void ApplyPointer(wpnWEAPON& weapon, const m3dV& point, bool visible) override
    {
        wsApplyReceivedPointer(weapon, point, visible);
    }
    int32_t GetPelletCount(dsSTRID dspName) override { return wsFindPelletCount(dspName); }
    void FirePellet(const MP_BUCKSHOT_REC& record, const m3dV& direction) override
    {
        const dsREF_PTR<dspDESC> dispatcher = dspFindDispatcher(record.dspName.GetStr());
        // A record naming a dispatcher that is not found here is dropped, without a projectile.
        if (!dispatcher)
            return;
        atkSHOT_CONTEXT shot;
        // Just the origin, the direction and the camera flag are taken from the record; the rest
        // of the context keeps its defaults.
        shot.origin = record.origin;
        shot.direction = direction;
        if (record.fromCamera)
            shot.flags |= wsATK_PLR::FROM_CAMERA;
        pjlCreateFromAttack(*dispatcher, shot);
    }
};

PLR_SYNC_TARGETS gPlrSyncTargets;

}   // namespace

// --- the registration ------------------------------------------------------------------------

namespace {

template <class DESC>
bool RegisterUseAction(BRAND_FACTORY* triggers, const char* name)
{
    if (!triggers->FindDesc(useACTION_BASE_CLASS))
        return false;
    // Registering a name twice is avoided, so a repeated call succeeds. The final lookup, not the
    // registration call, decides the result.
    if (!triggers->FindDesc(name))
        RegisterClass<DESC>(name, useACTION_BASE_CLASS, triggers);
    return triggers->FindDesc(name) != nullptr;
}

}   // namespace

// Registers the parts in turn and stops at the first failure; what was registered before stays
// registered. A missing registry is skipped and is no failure.
bool RegisterPlayerWeapon()
{
    BRAND* attacks = atkGetAttackRegistry();
    if (attacks && !RegisterClassBelow<wsATK_PLR>("atk_plr", "atk_base", attacks))
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    // Without the controller registries (a tool) there is nothing to add to.
    if (triggers && !(RegisterUseAction<wsUSE_ACTION_WPN_MELEE>(triggers, "use_action_wpn_melee") &&
                      RegisterUseAction<wsUSE_ACTION_SML_STATE>(triggers, "use_action_sml_state")))
        return false;
    (void)wsWeaponPropKey();
    if (conditions && !RegisterClassBelow<wsCOND_CAN_SHOOT>("is_can_shoot", "base", conditions))
        return false;
    // The vibration actions are registered just if "SetVibration" is not known yet, so another
    // caller may have done it before.
    const bool vibration = smlGetRegistry().FindAction(dsSTRID("SetVibration")) >= 0 || plrRegisterVibrationActions();
    // Evaluated left to right: the shields manager is created only after the states and the sniper
    // ray have been registered.
    if (!vibration || !plrRegisterWeaponStates() || !wsRegisterSniperRay() || !wsCreateShieldsManager())
        return false;
    // Comes last, so the sync gets its targets only when everything before has succeeded. The
    // object has static storage, so its address stays valid after this call.
    wsSetPlrWeaponSyncTargets(&gPlrSyncTargets);
    return true;
}
