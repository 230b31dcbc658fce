/*
 * Runs the player's controllers: they share the player's input and cameras through the context of
 * its use processor, and turn the move vector and the view into the directions and aim slots held
 * there. The common controller publishes these parts on attach and withdraws them on detach; in
 * between, each of its passes runs the base controller and then refreshes targeting and aim.
 * Smaller controllers publish the input alone, serve debug commands or place the sound listener.
 * Registration at the end enters them under "ctrl_plain" before the triggers and the weapon.
 */
#include "engine/player/plr_controllers.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_input_system.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_cam_triggers.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_move_goals.h"
#include "engine/player/plr_pain_triggers.h"
#include "engine/player/plr_sprint.h"
#include "engine/player/plr_ui_events.h"
#include "engine/player/ws_plr_weapon.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/wpn/wpn_list.h"

namespace {

constexpr uint32_t kPlayerInstanceFlag = 0x1000;

// The debug controller's commands: of the player's input context, and
// "dbg_revitalize" of the global one.
constexpr const char kDbgSwitchPathHint[] = "dbg_switch_path_hint";
constexpr const char kDbgGodMode[] = "dbg_god_mode";
constexpr const char kDbgWpnChange[] = "dbg_wpn_change";
constexpr const char kDbgRevitalize[] = "dbg_revitalize";
constexpr const char kDbgUnlimitedAmmo[] = "dbg_unlimited_ammo";
constexpr const char* kDebugCommands[] = {kDbgSwitchPathHint, kDbgGodMode, kDbgWpnChange, kDbgRevitalize,
                                          kDbgUnlimitedAmmo};
const gsiCOMMAND_TABLE gDebugCommands(kDebugCommands);

// Answers false while there is no event manager or the variable gets no index, so a start without
// either counts as single player.
bool IsMultiplayerLevel()
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t index = dsEVENT_MGR::RegisterVarByText("IsMP", false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

// The creators return an untyped pointer, so each converts to ctrlBASE first; whoever takes the
// pointer back must read it as that type, since a base may lie at another address than the whole
// object.
void* CreateCommon() { return static_cast<ctrlBASE*>(new plrCTRL_COMMON()); }
void* CreateListener() { return static_cast<ctrlBASE*>(new plrCTRL_LISTENER()); }
void* CreateWpnList() { return static_cast<ctrlBASE*>(new plrCTRL_WPN_LIST()); }
void* CreateSimple() { return static_cast<ctrlBASE*>(new plrCTRL_COMMON_SIMPLE()); }
void* CreateDebug() { return static_cast<ctrlBASE*>(new plrCTRL_DEBUG()); }

// Registration takes these by reference, one for each class, so they are kept at file scope.
dsCLASS_MASK gSimpleMask;
dsCLASS_MASK gDebugMask;
dsCLASS_MASK gWpnListMask;
dsCLASS_MASK gListenerMask;

// Serves the classes that are described by a plain ctrlPLAIN_DESC. The common controller has a
// description of its own and is therefore registered separately in plrRegisterControllers.
bool RegisterController(BRAND_KIND* brand, const char* name, BRAND_OBJECT_CREATE_FUNC create, dsCLASS_MASK& mask)
{
    if (!brand->FindDesc(name))
        BrandRegisterKindClass(brand, name, "ctrl_plain", &BrandCreateDesc<ctrlPLAIN_DESC>,
                               &BrandCopyDesc<ctrlPLAIN_DESC>, create, mask, &ctrlGetPlainMask());
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

dsCLASS_MASK plrCTRL_COMMON_DESC::s_classMask;

const dsCLASS_MASK& plrCTRL_COMMON_DESC::GetClassMask() const { return s_classMask; }

void plrCTRL_COMMON_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlPLAIN_DESC::DeclareFields(section, context);
    plrReadDamageSensitivity(section, damageSensitivity);
}

namespace {

// The player's input and its controller in the context of its use
// processor (the controller also as the user record's input table).
void PublishInput(usePROCESSOR& processor, iaIACTOR* player, bool publish)
{
    ctrlCONTEXT& context = processor.GetContext();
    useUSER& user = processor.GetUser();
    plrINPUT* input = plrFindInput(player);
    inpACTION_LIST* actions = input ? input->GetActionList() : nullptr;
    // Both keys are emptied before the choice below. Withdrawing, or publishing for a player
    // without input, therefore leaves no pointer of an earlier call behind.
    context.ClearValue(gPlrKeyInput);
    context.ClearValue(gCtrlKeyInputCtrl);
    if (!publish) {
        // The table is taken back just when it is still this player's list; one that another owner
        // has set since stays in use.
        if (actions && user.inputTable == actions)
            user.inputTable = nullptr;
        return;
    }
    if (input)
        context.SetValue(gPlrKeyInput, input);
    if (actions) {
        context.SetValue(gCtrlKeyInputCtrl, actions);
        user.inputTable = actions;
    }
}

// The player's parts in the context of its use processor: its cameras, the
// render camera, its input and input controller.
void PublishComponents(iaIACTOR* player, bool publish)
{
    usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr;
    if (!processor)
        return;
    ctrlCONTEXT& context = processor->GetContext();
    // Cleared on publishing too, so that a player who has no camera now does not keep the keys of
    // an earlier one.
    for (const ctrlCONTEXT_KEY* key : {&gCtrlKeyCamera, &gPlrKeyCameraBase, &gPlrKeyCamera})
        context.ClearValue(*key);
    PublishInput(*processor, player, publish);
    if (!publish)
        return;
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(player->GetContainer()));
    if (camera) {
        context.SetValue(gPlrKeyCameraBase, camera);
        context.SetValue(gCtrlKeyCamera, camera->GetRenderCamera());
        // Null when the camera is a plrCAMERA_BASE but not a plrCAMERA; the two keys above are set
        // for either.
        context.SetValue(gPlrKeyCamera, dynamic_cast<plrCAMERA*>(camera));
    }
}

// The user record's input, from the player's move vector and the view:
// "vector2" the move vector in the view's frame (strafe to the left, 0,
// forward), "direction" the same on the floor in world space, along the
// view's forward (z) and left (x: the frames are right-handed) axes with
// their parts along the character's up axis taken out; its length is how
// far the keys or the stick push, at most 1.
void FillUserInput(useUSER& user, const plrINPUT* input, const m3dMATR& view, const m3dV& up)
{
    const m3dV move = input ? input->GetMoveVector() : m3dV{0.0f, 0.0f, 0.0f};
    user.vector2 = move;
    m3dV forward{view.m[2][0], view.m[2][1], view.m[2][2]};
    m3dV left{view.m[0][0], view.m[0][1], view.m[0][2]};
    // Needs a unit up. For a view tilted 60 degrees down, forward (0, -0.87, 0.5) becomes (0, 0,
    // 0.5) and is then normalized to (0, 0, 1), so looking at the floor does not slow the walk.
    forward -= up * m3dV::Dot(forward, up);
    left -= up * m3dV::Dot(left, up);
    // A view straight along up leaves no forward on the floor, so no world direction can be given.
    // The move vector stored above remains.
    if (!forward.Normalize() || !left.Normalize()) {
        user.direction = {0.0f, 0.0f, 0.0f};
        return;
    }
    m3dV world = forward * move.z + left * move.x;
    // Just lengths above 1 are cut. Full forward and full left together are 1.41 long and become
    // 0.71 along each axis, while a stick pushed half way keeps its 0.5.
    const float length = world.Length();
    if (length > 1.0f)
        world *= 1.0f / length;
    user.direction = world;
}

bool IsMinizoomAiming(const usePROCESSOR* processor)
{
    return processor && (processor->IsPropertySet("minizoom") || processor->IsPropertySet("hig_smt_minizoom"));
}

}   // namespace

// The player's parts are in the context before the base controller attaches, so whatever that
// starts can already look them up.
bool plrCTRL_COMMON::Attach(ctrlCONTEXT* parent)
{
    iaIACTOR* player = GetActor();
    PublishComponents(player, true);
    objINSTANCE* instance = entInstanceOf(player);
    if (instance)
        instance->SetFlagsOn(kPlayerInstanceFlag);
    if (!ctrlPLAIN::Attach(parent))
        return false;
    const auto* desc = dynamic_cast<const plrCTRL_COMMON_DESC*>(GetDesc());
    auto* fsm = player ? dynamic_cast<propFSM*>(propFindFsm(player->GetContainer())) : nullptr;
    // Pain handling needs both the state machine and a description of the common type, which holds
    // the damage sensitivities; without either one nothing is bound.
    if (fsm && desc)
        m_pain.Bind(player, fsm, &desc->damageSensitivity, IsMultiplayerLevel());
    // The targeting's queries are the instance's; a start without one
    // drops those held.
    m_targeting.SetQueries(instance ? plrMakeWorldTargetQueries(instance) : nullptr);
    if (usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr) {
        plrINPUT* input = plrFindInput(player);
        useAIM_SLOTS& slots = processor->GetAimSlots();
        slots.inputCtrl = input ? input->GetActionList() : nullptr;
        slots.cursor = plrFindCursor(player);
    }
    return true;
}

void plrCTRL_COMMON::Detach()
{
    // Events that arrive later are not heard.
    m_pain.Unbind();
    iaIACTOR* player = GetActor();
    PublishComponents(player, false);
    // Without an actor the reset is made under an empty name.
    m_navaid.Reset(player ? player->GetName().CStr() : "");
    // The slots hold no input or cursor that may go before the processor.
    if (usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr) {
        processor->GetAimSlots().inputCtrl = nullptr;
        processor->GetAimSlots().cursor = nullptr;
    }
    // The base goes last, after the published pointers have been withdrawn.
    ctrlPLAIN::Detach();
}

void plrCTRL_COMMON::Process()
{
    iaIACTOR* player = GetActor();
    usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr;
    auto* camera = player ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(player->GetContainer())) : nullptr;
    const plrINPUT* input = player ? plrFindInput(player) : nullptr;
    // The frame's first pass fills the user record's input before any
    // trigger of the frame reads it.
    if (processor && (GetContext().GetPass() & ctrlPASS_MODIFY)) {
        // Without a camera the identity stays, and the move vector is read along the world's axes.
        m3dMATR frame;
        frame.SetIdentity();
        if (camera)
            camera->GetViewMatrix(frame);
        // The floor is taken from the character's own up axis, so movement follows a body that
        // stands on a wall. World up is the fallback when there is no instance or its axis has no
        // length.
        m3dV up{0.0f, 1.0f, 0.0f};
        if (objINSTANCE* instance = entInstanceOf(player)) {
            m3dMATR matrix;
            instance->GetMatrix(matrix);
            up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
            if (!up.Normalize())
                up = {0.0f, 1.0f, 0.0f};
        }
        FillUserInput(processor->GetUser(), input, frame, up);
        // Placed inside the first pass because the report counts down by the frame time; called in
        // each pass, the second would run out too early.
        Report(player);
        if (objINSTANCE* instance = entInstanceOf(player)) {
            m3dV at;
            instance->GetPos(at);
            m_navaid.Step(player->GetName().CStr(), at);
        }
    }
    // The aim slots are written after this call, so code that runs inside it finds the values of
    // an earlier pass.
    ctrlPLAIN::Process();
    if (!player)
        return;
    m3dCAMERA* view = camera ? camera->GetRenderCamera() : nullptr;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV forward{0.0f, 0.0f, 1.0f};
    if (view)
        view->GetAxes(&position, nullptr, nullptr, &forward);
    // The camera's view direction is the body's look direction.
    m3dMATR viewMatrix;
    viewMatrix.SetIdentity();
    if (camera) {
        camera->GetViewMatrix(viewMatrix);
        m3dV look{viewMatrix.m[2][0], viewMatrix.m[2][1], viewMatrix.m[2][2]};
        if (look.Normalize())
            plrSetBodyLookDirection(player, look);
    }

    // Aiming needs a render camera as well as the property, because the line below is drawn from
    // that camera.
    const bool aiming = view && IsMinizoomAiming(processor);
    // The line starts the rig's distance ahead of the camera, which leaves out what stands between
    // the camera and the point it circles. At distance 3 with a range factor of 0.5 it runs from 3
    // to 53 units ahead.
    const m3dV from = position + forward * (camera ? camera->GetRig().distance : 0.0f);
    const m3dV to = from + forward * (100.0f * (input ? input->GetAimRangeFactor() : 1.0f));
    m_targeting.Step(player, aiming, from, to);

    if (!processor)
        return;
    useAIM_SLOTS& slots = processor->GetAimSlots();
    const m3dV point = input ? input->GetAimPoint() : m3dV{0.0f, 0.0f, 0.0f};
    const float length = point.Length();
    // The direction stays in the view's own frame, while aimPoint is turned into the world below
    // when there is a camera. A point of (0, 0, 50) gives (0, 0, 1), and a zero point gives the
    // same instead of dividing by zero.
    slots.aimDirection = length > 0.0f ? point * (1.0f / length) : m3dV{0.0f, 0.0f, 1.0f};
    slots.aimPoint = point;
    if (camera)
        viewMatrix.RotateVectorTo(point, slots.aimPoint);
    // Without a render camera the slot keeps its last value rather than taking the default
    // forward.
    if (view)
        slots.cameraForward = forward;
    if (objINSTANCE* instance = entInstanceOf(player)) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        slots.bodyDirection = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    }
}

void plrCTRL_COMMON::Report(iaIACTOR* player)
{
    // Once a second of game time, for whoever reads the diagnostics: where
    // the player stands.
    m_reportTimer -= gsFRAME_STATE::GetFrameTime();
    if (m_reportTimer > 0.0f)
        return;
    // Adding instead of setting keeps the remainder, so the interval does not drift: -0.02 becomes
    // 0.98.
    m_reportTimer += 1.0f;
    // After a frame longer than the interval the sum can still be negative: -2 becomes -1.
    // Starting again from 1 gives one report instead of one in each following frame until the debt
    // is paid.
    if (m_reportTimer <= 0.0f)
        m_reportTimer = 1.0f;
    objINSTANCE* instance = entInstanceOf(player);
    // Tested after the timer has moved, so the rhythm is the same whether or not the output is on.
    if (!instance || !osDebugOutputOn())
        return;
    m3dV at;
    instance->GetPos(at);
    dsSTRING line = dsStrFormat("player: %s at (%.2f, %.2f, %.2f)", player->GetName().CStr(), double(at.x),
                                double(at.y), double(at.z));
    if (const auto* camera = dynamic_cast<const plrCAMERA_BASE*>(propFindPlayerCamera(player->GetContainer())))
        line += dsStrFormat(", view yaw %.2f pitch %.2f", double(camera->yaw), double(camera->pitch));
    line += "\n";
    osDebugPrint(line.CStr());
}

// Publishes the input but no cameras and no aim slots, again ahead of the base so that its start
// finds the input.
bool plrCTRL_COMMON_SIMPLE::Attach(ctrlCONTEXT* parent)
{
    iaIACTOR* player = GetActor();
    if (usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr)
        PublishInput(*processor, player, true);
    return ctrlPLAIN::Attach(parent);
}

void plrCTRL_COMMON_SIMPLE::Detach()
{
    iaIACTOR* player = GetActor();
    if (usePROCESSOR* processor = player ? useFindProcessor(player) : nullptr)
        PublishInput(*processor, player, false);
    ctrlPLAIN::Detach();
}

void plrCTRL_DEBUG::Process()
{
    ctrlPLAIN::Process();
    iaIACTOR* player = GetActor();
    if (!player)
        return;
    const plrINPUT* input = plrFindInput(player);
    // The reference is empty without a player input, and justOn then answers false for each
    // command, so the checks below need no test of their own.
    const gsiCONTEXT::REF context = input ? input->GetContext() : gsiCONTEXT::REF();
    const auto justOn = [&context](const char* command) { return context.Get() && context->IsCmdJustOn(command); };
    plrFIREABLE* health = plrFindFireable(player);
    wpnLIST* weapons = wpnFindList(player);

    if (justOn(kDbgSwitchPathHint))
        if (objSCENE* scene = objGetScene())
            if (objINSTANCE* hint = scene->FindInstance("path_hint")) {
                // One command both hides and shows: the instance's own flag is the state, so
                // nothing has to be remembered here.
                if (hint->GetFlags() & objINST_DISABLED)
                    hint->SetFlagsOff(objINST_DISABLED);
                else
                    hint->SetFlagsOn(objINST_DISABLED);
            }
    // A dead player is revived first and then has the setting flipped, so one press on a dead,
    // vulnerable player leaves it alive and invulnerable.
    if (justOn(kDbgGodMode) && health) {
        if (health->IsDead())
            health->Revitalize();
        health->SetInvulnerable(!health->IsInvulnerable());
    }
    if (justOn(kDbgWpnChange) && weapons)
        weapons->NextWeaponForSlot(dsSTRID("right_hand"));
    // This command is read from the common context, so it works even when the player has no input
    // context. The player itself must still exist, as tested at the top.
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const gsiCONTEXT::REF global = system ? system->GetCommonContext() : gsiCONTEXT::REF();
    if (global.Get() && global->IsCmdJustOn(kDbgRevitalize)) {
        if (weapons)
            weapons->RestockWeapons();
        if (health)
            health->Revitalize();
        if (dsEVENT_MGR::IsCreated()) {
            // The event carries player_id 0 whoever the player is. The parameters live on the
            // stack and are valid during the firing alone.
            const int32_t event = dsEVENT_MGR::RegisterEventByText("onDbgRevitalize");
            dsDATA index;
            index.AssignInt(0);
            dsVECTOR_PARAM_LIST params;
            params.Add(dsSTRID("player_id"), index);
            if (event >= 0)
                dsEVENT_MGR::FireEvent(event, &params);
        }
    }
    if (justOn(kDbgUnlimitedAmmo)) {
        m_unlimitedAmmo = !m_unlimitedAmmo;
        if (weapons)
            weapons->SetInfiniteClips(m_unlimitedAmmo);
    }
}

void plrCTRL_LISTENER::Process()
{
    ctrlPLAIN::Process();
    // During a cinematic the base has still run, but the listener's position is not overwritten
    // from the player.
    if (gsFRAME_STATE::TestMode(gsMODE_CINEMATIC))
        return;
    iaIACTOR* player = GetActor();
    objINSTANCE* instance = entInstanceOf(player);
    if (!instance)
        return;
    m3dV at;
    instance->GetPos(at);
    // The player's index in the player list selects which listener is moved, so each player moves
    // the one of its own index.
    sndSetListenerPos(gsGetPlayerList().IndexOfEntity(player), at.x, at.y, at.z);
}

bool plrRegisterControllers()
{
    // Without the controller registry (a tool) only the weapon registers.
    BRAND_KIND* brand = ctrlGetControllerBrand();
    if (brand) {
        // "ctrl_plain" must be present before anything else, since each class registered here
        // names it as parent.
        if (!brand->FindDesc("ctrl_plain") ||
            !RegisterController(brand, "plr_ctrl_common_simple", &CreateSimple, gSimpleMask))
            return false;
        if (!brand->FindDesc("plr_ctrl_common"))
            BrandRegisterKindClass(brand, "plr_ctrl_common", "ctrl_plain", &BrandCreateDesc<plrCTRL_COMMON_DESC>,
                                   &BrandCopyDesc<plrCTRL_COMMON_DESC>, &CreateCommon, plrCTRL_COMMON_DESC::s_classMask,
                                   &ctrlGetPlainMask());
        // Also confirms that the class just entered can be found; the && and || order stops at the
        // first name that fails.
        if (!brand->FindDesc("plr_ctrl_common") ||
            !RegisterController(brand, "plr_ctrl_debug", &CreateDebug, gDebugMask) ||
            !RegisterController(brand, "plr_ctrl_wpn_list", &CreateWpnList, gWpnListMask) ||
            !RegisterController(brand, "plr_ctrl_listener", &CreateListener, gListenerMask))
            return false;
    }
    // The sprint controller and its conditions, the use actions and goal
    // triggers, then the camera-effect and pain triggers (parents first).
    if (!plrRegisterSprint() || !plrRegisterMoveGoals() || !plrRegisterCamTriggers() || !plrRegisterPainTriggers())
        return false;
    // Reached just when all steps above succeeded, so a failed trigger registration also leaves
    // the weapon unregistered.
    return RegisterPlayerWeapon();
}
