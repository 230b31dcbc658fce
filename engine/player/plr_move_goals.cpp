/*
 * Turns the user's input and the camera into move requests for the body, and decides whether the
 * player's use actions may start. A request is a plrMOVE_GOAL filled on the stack and handed by
 * pointer to plrSendBodyEvent. The triggers build and send it in Execute, while the cover actions
 * measure the input in the cover frame from plrGetCurrentUsable. Two of the CanUse tests send body
 * events themselves, so calling them has effects. plrUSE_ACTION_MOVE_HO keeps its move between
 * CanUse and Apply, so Apply must follow a test for the same user.
 */
#include "engine/player/plr_move_goals.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_navaid_notify.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Radians to degrees, 180 / pi.
constexpr float kGoalDegrees = 57.295776f;
// A wanted direction is met within this many degrees.
constexpr float kGoalDirAngle = 45.0f;
// The least input of the minizoom move, and how far behind the cover the
// input is pulled toward it.
constexpr float kGoalMinizoomInput = 0.5f;
constexpr float kGoalMinizoomPull = -0.8f;
// The least share of the input along the cover for a move along it.
constexpr float kGoalAlongMin = 0.4f;
// Dead zone around zero for the left and right sign tests, so that rounding noise in a move
// straight at the cover does not count as a sideways one.
constexpr float kGoalEdge = 1e-6f;

entENTITY* GoalEntity(const useUSER& user) { return dynamic_cast<entENTITY*>(user.owner); }

// World y stands in when the owner is no entity or has no instance, so callers can flatten without
// a check.
m3dV GoalUp(const useUSER& user)
{
    m3dV up = {0.0f, 1.0f, 0.0f};
    entENTITY* entity = GoalEntity(user);
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetUp(up);
    return up;
}

// Removes the part of v along up, which must be of unit length: (0.6, 0.8, 0) on up (0, 1, 0)
// gives (0.6, 0, 0). The result is not normalised and is zero when v is parallel to up, hence the
// Normalize tests in the callers.
m3dV GoalFlatten(const m3dV& v, const m3dV& up) { return v - up * m3dV::Dot(v, up); }

bool GoalHasFlag(const useUSER& user, const char* name)
{
    // A name without a flag index must be stopped here, before NONE is used as a bit number.
    const uint16_t index = fsmNAME_ID(dsSTRID(name)).index;
    return user.flags && index != fsmNAME_ID::NONE && user.flags->Test(index);
}

plrINPUT* GoalInput(const useUSER& user)
{
    return user.owner ? dynamic_cast<plrINPUT*>(propFindPlrInput(user.owner->GetContainer())) : nullptr;
}

gsiCONTEXT* GoalInputContext(const useUSER& user)
{
    plrINPUT* input = GoalInput(user);
    return input ? input->GetContext().Get() : nullptr;
}

// The angle in degrees between two unit vectors.
float GoalAngle(const m3dV& a, const m3dV& b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos yields NaN and
    // every comparison with the angle would be false.
    return std::acos(std::clamp(m3dV::Dot(a, b), -1.0f, 1.0f)) * kGoalDegrees;
}

// The goal is a local of the caller, so the pointer sent is good only until that caller returns.
void GoalSend(const useUSER& user, plrMOVE_GOAL& goal)
{
    static const dsSTRID kMoveSet("move__set");
    plrSendBodyEvent(user, kMoveSet, &goal);
}

m3dV GoalCameraForward(ctrlCONTEXT& context)
{
    const auto* camera = static_cast<const plrCAMERA_BASE*>(context.Lookup(gPlrKeyCameraBase));
    if (!camera)
        return {0.0f, 0.0f, 1.0f};   // the identity matrix's
    m3dMATR view;
    camera->GetViewMatrix(view);
    // The forward axis is row 2 of the matrix.
    return {view.m[2][0], view.m[2][1], view.m[2][2]};
}

}   // namespace

// Leaves out untouched on failure, so read it only after a true result.
bool plrGetCurrentUsable(const useUSER& user, plrUSABLE_VIEW& out)
{
    const hoUSER* cover = hoHIDEOUT_SYS::GetCoverUser(user.owner);
    if (!cover || !cover->IsValidCover() || !cover->IsReady())
        return false;
    out.frame = cover->GetFrame();
    out.floor = cover->floorCover;
    return true;
}

m3dV plrUserPosition(const useUSER& user)
{
    m3dV at = {0.0f, 0.0f, 0.0f};
    entENTITY* entity = GoalEntity(user);
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetPos(at);
    return at;
}

// --- the goal triggers ---------------------------------------------------------------------

bool plrTRIG_FLOOR_SET_GOAL::BuildGoal(ctrlCONTEXT& context, plrMOVE_GOAL& goal, useUSER*& user) const
{
    user = static_cast<useUSER*>(context.Lookup(gCtrlKeyUser));
    // The camera is required here although GoalCameraForward has a fallback: without it no goal is
    // sent at all.
    if (!user || !context.Lookup(gPlrKeyCameraBase))
        return false;
    m3dV input = user->direction;
    // Normalising drops how far the stick is pushed: from (10, 0, 5) an input of (0, 0, 0.5) gives
    // the target (10, 0, 6). With no usable input the target is the user's own position.
    if (!input.Normalize())
        input = {0.0f, 0.0f, 0.0f};
    goal.target = plrUserPosition(*user) + input;
    goal.direction = user->vector2;
    goal.axis = GoalCameraForward(context);
    const plrINPUT* plrInput = GoalInput(*user);
    goal.value = plrInput ? plrInput->GetAimValue() : 0.0f;
    return true;
}

bool plrTRIG_FLOOR_SET_GOAL::Execute(ctrlCONTEXT& context)
{
    plrMOVE_GOAL goal;
    useUSER* user = nullptr;
    if (!BuildGoal(context, goal, user))
        return false;
    GoalSend(*user, goal);
    return true;
}

bool plrTRIG_FLOOR_SET_GOAL_STRAIGHT::Execute(ctrlCONTEXT& context)
{
    plrMOVE_GOAL goal;
    useUSER* user = nullptr;
    if (!BuildGoal(context, goal, user))
        return false;
    static const dsSTRID kMoveSet("move__set");
    static const dsSTRID kFloor("floor");
    // The move event travels inside another event: the outer id marks it as straight, the inner id
    // and data are those GoalSend would use. Both records live on this stack frame.
    fsmSTRAIGHT_EVENT straight;
    straight.state = kFloor;
    straight.eventId = kMoveSet;
    straight.data = &goal;
    plrSendBodyEvent(*user, fsmGetStraightEventId(), &straight);
    return true;
}

// Looking level or to negative pitch gives 0, a pitch of 45 gives -0.5, and 90 or more gives -1.
float plrTRIG_SET_GOAL_BY_CAMERA::DirectionForPitch(float pitch) { return -std::clamp(pitch / 90.0f, 0.0f, 1.0f); }

bool plrTRIG_SET_GOAL_BY_CAMERA::Execute(ctrlCONTEXT& context)
{
    const auto* camera = static_cast<const plrCAMERA_BASE*>(context.Lookup(gPlrKeyCamera));
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    if (!camera || !user)
        return false;
    plrMOVE_GOAL goal;
    goal.direction = {0.0f, DirectionForPitch(camera->pitch), 0.0f};
    GoalSend(*user, goal);
    return true;
}

bool plrTRIG_SET_GOAL_FORW::Execute(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    const auto* camera = static_cast<const m3dCAMERA*>(context.Lookup(gCtrlKeyCamera));
    if (!user || !camera)
        return false;
    plrMOVE_GOAL goal;
    // The camera direction is not flattened, so a camera looking up or down also raises or lowers
    // the target.
    goal.target = plrUserPosition(*user) + camera->GetDirection();
    GoalSend(*user, goal);
    return true;
}

// --- use_action_pre_cmd ---------------------------------------------------------------------

void plrUSE_ACTION_PRE_CMD::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    const psARRAY names = section.GetArray("namePreCmd");
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRID name = names.GetStrId(i, dsSTRID());
        if (!name.IsEmpty())
            preCommands.Push(name);
        gsiDeclareCommand(name);
    }
}

bool plrUSE_ACTION_PRE_CMD::CanUse(useUSER* user, ctrlBASE* controller)
{
    if (!useACTION_BASE::CanUse(user, controller))
        return false;
    // An empty list passes before the input context is looked up, so an action without commands
    // also works for a user that has no plr_input.
    if (preCommands.Count() == 0)
        return true;
    const gsiCONTEXT* input = user ? GoalInputContext(*user) : nullptr;
    if (!input)
        return false;
    for (const dsSTRID& command : preCommands)
        if (input->IsCmdOn(command))
            return true;
    return false;
}

// --- use_action_dir_ho_pre_cmd ------------------------------------------------------------

void plrUSE_ACTION_DIR_HO_PRE_CMD::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    namePreCmd = section.GetStrIdDef("namePreCmd", namePreCmd);
    gsiDeclareCommand(namePreCmd);
    desiredDir = section.GetStrIdDef("desiredDir", desiredDir);
    powerPreCmd = section.GetFloatDef("powerPreCmd", powerPreCmd);
}

// The inherited test is not called. The checks run from the command to the cover to the angle, and
// a missing input context or command passes before the cover is looked at.
bool plrUSE_ACTION_DIR_HO_PRE_CMD::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    if (!user)
        return false;
    float power = user->direction.Length();
    if (!namePreCmd.IsEmpty()) {
        const gsiCONTEXT* input = GoalInputContext(*user);
        if (!input || !input->GetCmd(namePreCmd))
            return true;
        power = input->GetCmdValue(namePreCmd);
    }
    plrUSABLE_VIEW usable;
    if (!plrGetCurrentUsable(*user, usable))
        return false;
    m3dV direction = GoalFlatten(user->direction, usable.Row(1));
    if (!direction.Normalize())
        return false;
    // desiredDir replaces only the direction; the power still comes from namePreCmd. With
    // namePreCmd "move_left" and desiredDir "move_forward", the value of move_left is weighed
    // while the input must point at the cover.
    const dsSTRID name = !desiredDir.IsEmpty() ? desiredDir : namePreCmd;
    static const dsSTRID kForward("move_forward");
    static const dsSTRID kBackward("move_backward");
    static const dsSTRID kLeft("move_left");
    static const dsSTRID kRight("move_right");
    m3dV wanted;
    // The frame's z row faces out of the cover, so forward, toward the cover, is its negative.
    if (name == kForward)
        wanted = -usable.Row(2);
    else if (name == kBackward)
        wanted = usable.Row(2);
    else if (name == kLeft)
        wanted = -usable.Row(0);
    else if (name == kRight)
        wanted = usable.Row(0);
    else
        return false;
    if (!wanted.Normalize())
        return false;
    // Both limits are strict: with powerPreCmd 0.5, an input 30 degrees off passes at power 0.6
    // and fails at 0.5.
    return GoalAngle(direction, wanted) < kGoalDirAngle && power > powerPreCmd;
}

// --- the floor moves ---------------------------------------------------------------------------

bool plrUSE_ACTION_MOVE_FLOOR::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    if (!user)
        return false;
    m3dV direction = GoalFlatten(user->direction, GoalUp(*user));
    // Normalize comes first, so an input that is zero or purely along the up axis fails without
    // asking the body.
    return direction.Normalize() && plrBodyCanMove(user->owner, direction);
}

void plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    enableSideExit = section.GetBoolDef("enableSideExit", enableSideExit ? 1 : 0) != 0;
}

// A passing test sends the goal itself, so each successful call moves the body; there is no Apply
// override to do it later. The context is checked up front because the camera lookup dereferences
// it.
bool plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    plrUSABLE_VIEW usable;
    if (!user || !user->context || !plrGetCurrentUsable(*user, usable) || !usable.floor ||
        user->direction.Length() < kGoalMinizoomInput)
        return false;
    const m3dV position = plrUserPosition(*user);
    const m3dV facing = usable.Row(2);
    m3dV direction = user->direction;
    // Negative when the user stands on the side the cover faces. At 0.3 out, d is -0.3 and the
    // input gains 0.3 toward the cover; at 2 out the pull stops at 0.8, so it cannot swamp a full
    // input.
    const float d = m3dV::Dot(facing, usable.Row(3) - position);
    if (d < 0.0f)
        direction = direction + facing * std::max(d, kGoalMinizoomPull);
    direction = GoalFlatten(direction, GoalUp(*user));
    if (!direction.Normalize())
        return false;
    // Negative is left along the cover, positive right. Only moving further out past the edge the
    // user is at is refused; moving back from it is allowed.
    const float s = m3dV::Dot(direction, usable.Row(0));
    if (!enableSideExit && ((s < -kGoalEdge && GoalHasFlag(*user, "ua_ho_pos_left")) ||
                            (s > kGoalEdge && GoalHasFlag(*user, "ua_ho_pos_right"))))
        return false;
    if (!plrBodyCanMove(user->owner, direction))
        return false;
    plrMOVE_GOAL goal;
    goal.target = position + direction;
    goal.direction = user->vector2;
    goal.axis = GoalCameraForward(*user->context);
    GoalSend(*user, goal);
    return true;
}

bool plrUSE_ACTION_MOVE_HO::CanUse(useUSER* user, ctrlBASE* controller)
{
    // Cleared before any test, so a failed one cannot leave an earlier move for Apply.
    move = {0.0f, 0.0f, 0.0f};
    plrUSABLE_VIEW usable;
    // The inherited test must come first: it rejects a null user before *user is evaluated.
    if (!plrUSE_ACTION_MOVE_FLOOR::CanUse(user, controller) || !plrGetCurrentUsable(*user, usable))
        return false;
    m3dV along = GoalFlatten(user->direction, usable.Row(1));
    if (!along.Normalize())
        return false;
    // Floor cover takes the whole flattened direction at unit length, with no edge or share test.
    if (usable.floor) {
        move = along;
        return true;
    }
    const m3dV axis = usable.Row(0);
    // The cosine of the angle between input and cover: 60 degrees off the axis gives 0.5 and
    // passes, 70 gives about 0.34 and fails.
    const float m = m3dV::Dot(along, axis);
    if (m3dAbs(m) < kGoalAlongMin)
        return false;
    static const dsSTRID kTurnLeft("floor_hideout__turn_left");
    static const dsSTRID kTurnRight("floor_hideout__turn_right");
    // At an edge the turn event replaces the move: it goes out during the test, and move stays
    // zero.
    if (m < -kGoalEdge && GoalHasFlag(*user, "ua_ho_pos_left")) {
        plrSendBodyEvent(*user, kTurnLeft, nullptr);
        return false;
    }
    if (m > kGoalEdge && GoalHasFlag(*user, "ua_ho_pos_right")) {
        plrSendBodyEvent(*user, kTurnRight, nullptr);
        return false;
    }
    // Keeps the share as length, so an m of -0.5 puts the target half a unit to the left.
    move = axis * m;
    return true;
}

void plrUSE_ACTION_MOVE_HO::Apply(useUSER* user, ctrlBASE* controller)
{
    if (user) {
        plrMOVE_GOAL goal;
        // Uses the move of the last CanUse; after a failed test this would be the user's own
        // position. The goal goes out before the inherited Apply runs.
        goal.target = plrUserPosition(*user) + move;
        goal.direction = user->vector2;
        GoalSend(*user, goal);
    }
    plrUSE_ACTION_MOVE_FLOOR::Apply(user, controller);
}

// --- the camera and navigation-aid actions ----------------------------------------------------

void plrUSE_ACTION_ROTATE_CAMERA_SIMPLE::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    if (plrINPUT* input = user ? GoalInput(*user) : nullptr)
        input->RotateCameraSimple();
}

void plrUSE_ACTION_NAV_AID::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    // m_on is fixed at construction, which is all that separates nav_aid_on from nav_aid_off.
    if (user && user->owner)
        plrNavaidNotify(user->owner->GetName().CStr(), m_on);
}

bool plrRegisterMoveGoals()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return true;
    // Order matters: use_action_move_floor and floor_set_goal must exist before the classes
    // registered below them. The chain stops at the first failure, and the classes registered
    // before it stay.
    return RegisterClassBelow<plrUSE_ACTION_PRE_CMD>("use_action_pre_cmd", "use_action_base", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_DIR_HO_PRE_CMD>("use_action_dir_ho_pre_cmd", "use_action_base", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_MOVE_FLOOR>("use_action_move_floor", "use_action_base", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM>("use_action_move_floor_ho_minizoom",
                                                                    "use_action_base", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_MOVE_HO>("use_action_move_ho", "use_action_move_floor", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_ROTATE_CAMERA_SIMPLE>("use_action_rotate_camera_simple", "use_action_base",
                                                                  triggers) &&
           RegisterClassBelow<plrUSE_ACTION_NAV_AID>("nav_aid_on", "use_action_base", triggers) &&
           RegisterClassBelow<plrUSE_ACTION_NAV_AID_OFF>("nav_aid_off", "use_action_base", triggers) &&
           RegisterClassBelow<plrTRIG_FLOOR_SET_GOAL>("floor_set_goal", "base", triggers) &&
           RegisterClassBelow<plrTRIG_SET_GOAL_BY_CAMERA>("set_goal_by_camera", "base", triggers) &&
           RegisterClassBelow<plrTRIG_SET_GOAL_FORW>("set_goal_forw", "base", triggers) &&
           RegisterClassBelow<plrTRIG_FLOOR_SET_GOAL_STRAIGHT>("floor_set_goal_straight", "floor_set_goal", triggers);
}
