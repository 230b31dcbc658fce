/*
 * Turns analogue command values into state machine events. Both kinds replace Apply without
 * calling the base one, so the state bit, the script call and the clearing of inputs do not happen
 * for them. Each Apply reads its commands through useCommandValue, combines opposite ones by
 * subtraction and sends a parameter block that lives on the stack, so a handler must not keep the
 * pointer to it.
 */
#include "engine/fsm/use_action_axis.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"

namespace {

fsmSTATE* MachineOf(propFSM* fsm) { return fsm ? fsm->GetActiveState() : nullptr; }

// Null at any step gives null: no actor, no container, or a found property that is not a propFSM.
propFSM* FsmOfActor(iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
}

}   // namespace

float useCommandValue(const useUSER* user, dsSTRID command)
{
    const inpACTION_LIST* actions = user ? user->inputTable : nullptr;
    if (!actions || !command.IsValid())
        return 0.0f;
    for (int32_t i = 0; i < actions->Count(); ++i) {
        const inpACTION* action = actions->GetAt(i);
        const int32_t entry = action->FindEntry(command);
        // An action that lists the command but has no command object in that entry is passed over,
        // and the search goes on to the next action.
        if (entry >= 0 && action->GetEntry(entry).command)
            return action->GetEntry(entry).command->value;
    }
    return 0.0f;
}

// --- the axis -------------------------------------------------------------------------------

void useACTION_AXIS::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    nameCmd1 = section.GetStrIdDef("nameCmd1", nameCmd1);
    nameCmd2 = section.GetStrIdDef("nameCmd2", nameCmd2);
}

void useACTION_AXIS::Apply(useUSER* user, ctrlBASE* /*controller*/)
{
    // With nameCmd2 at 0.75 and nameCmd1 at 0.25 the value is 0.5: sent when the last one was 0,
    // silent while it stays 0.5.
    const float value = useCommandValue(user, nameCmd2) - useCommandValue(user, nameCmd1);
    if (std::fabs(value - lastValue) <= MIN_CHANGE)
        return;
    // Stored before the machine is looked up, so a change met without an active state counts as
    // reported.
    lastValue = value;
    fsmSTATE* machine = MachineOf(user ? user->fsm : nullptr);
    if (!machine)
        return;
    useAXIS_VALUE block{value};
    for (const dsSTRID& event : events)
        machine->HandleEvent(event, &block);
}

// --- the twist ------------------------------------------------------------------------------

void useACTION_AXIS_TWIST::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    nameCmdUp = section.GetStrIdDef("nameCmdUp", nameCmdUp);
    nameCmdLeft = section.GetStrIdDef("nameCmdLeft", nameCmdLeft);
    nameCmdDown = section.GetStrIdDef("nameCmdDown", nameCmdDown);
    nameCmdRight = section.GetStrIdDef("nameCmdRight", nameCmdRight);
    // Set again at each reading; no key changes it.
    deadZone = DEAD_ZONE;
}

void useACTION_AXIS_TWIST::Apply(useUSER* user, ctrlBASE* controller)
{
    const float x = useCommandValue(user, nameCmdRight) - useCommandValue(user, nameCmdLeft);
    const float y = useCommandValue(user, nameCmdUp) - useCommandValue(user, nameCmdDown);
    const float strength = std::sqrt(x * x + y * y);
    // A strength equal to the dead zone passes. x = 0.03, y = 0.04 gives 0.05 and is ignored; x =
    // 1, y = 1 gives about 1.41, as strength is not capped at 1.
    if (deadZone > strength)
        return;
    // Measured clockwise from the right: up (y positive) is 270.
    float angle = -std::atan2(y, x) * m3dRAD_TO_DEG;
    // atan2 gives -180 to 180 degrees, so negative results move up a turn: up is -90 and becomes
    // 270.
    if (angle < 0.0f)
        angle += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float; this brings it back to 0.
    if (angle >= 360.0f)
        angle -= 360.0f;
    useAXIS_TWIST block{angle, strength};
    static const fsmEVENT_ID kOutput("input_event__axis_twist_output");
    if (fsmSTATE* machine = MachineOf(user ? user->fsm : nullptr))
        machine->HandleEvent(kOutput, &block);
    if (fsmSTATE* own = MachineOf(FsmOfActor(controller ? controller->GetActor() : nullptr)))
        own->HandleEvent(kOutput, &block);
}

bool useRegisterAxisAction()
{
    if (!useRegisterActionBase())
        return false;
    // Not tested for null: useRegisterActionBase returns true only when the registry exists.
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers->FindDesc(useACTION_AXIS_CLASS))
        RegisterClass<useACTION_AXIS>(useACTION_AXIS_CLASS, useACTION_BASE_CLASS, triggers);
    return true;
}

bool useRegisterAxisTwistAction()
{
    if (!useRegisterActionBase())
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers->FindDesc(useACTION_AXIS_TWIST_CLASS))
        RegisterClass<useACTION_AXIS_TWIST>(useACTION_AXIS_TWIST_CLASS, useACTION_BASE_CLASS, triggers);
    return true;
}

// If the first registration fails, the second is not tried.
bool useRegisterAxisActions() { return useRegisterAxisAction() && useRegisterAxisTwistAction(); }
