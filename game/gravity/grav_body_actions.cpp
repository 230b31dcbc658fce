/*
 * Translates timed gravity actions into velocity goals on a physics body link and manages them
 * there. Each goal goes to the linear or the angular list, and a main flag separates the spin-like
 * group, which can be switched or cleared as a whole, from the rest. Clearing and switching visit
 * both lists, because a goal does not record which list holds it.
 */
#include "game/gravity/grav_body_actions.h"

#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_actions.h"

namespace {

bool IsMainGoal(const physVELOCITY_GOAL& goal) { return (goal.flags & physGOAL_MAIN) != 0; }

void EraseGoals(dsVECTOR<physVELOCITY_GOAL>& goals, bool main)
{
    // Runs from the end so that erasing an entry does not disturb the indexes still to be visited.
    for (int32_t i = goals.Count() - 1; i >= 0; --i)
        if (IsMainGoal(goals[i]) == main)
            goals.Erase(i);
}

void SwitchGoals(dsVECTOR<physVELOCITY_GOAL>& goals, bool enable)
{
    for (int32_t i = 0; i < goals.Count(); ++i) {
        physVELOCITY_GOAL& goal = goals[i];
        if (!IsMainGoal(goal))
            continue;
        // Changes the enabled bit alone, so a switched-off goal keeps its vector, limit and
        // remaining time.
        goal.flags = static_cast<uint8_t>(enable ? goal.flags | physGOAL_ENABLED : goal.flags & ~physGOAL_ENABLED);
    }
}

bool HoldsMainGoal(dsVECTOR<physVELOCITY_GOAL>& goals)
{
    for (int32_t i = 0; i < goals.Count(); ++i)
        if (IsMainGoal(goals[i]))
            return true;
    return false;
}

}   // namespace

physVELOCITY_GOAL gravGoalOfAction(const gravACTION& action, bool main, bool& angular)
{
    physVELOCITY_GOAL goal;
    goal.remaining = action.duration;
    goal.vector = action.vector;
    goal.limit = action.value;
    goal.flags = physGOAL_ENABLED;
    if (main)
        goal.flags = static_cast<uint8_t>(goal.flags | physGOAL_MAIN);
    switch (action.kind) {
    case gravACTION_LIFT:
        angular = false;
        goal.flags = static_cast<uint8_t>(goal.flags | physGOAL_PUSH);
        break;
    case gravACTION_SPIN_MOTOR:
        angular = true;
        goal.flags = static_cast<uint8_t>(goal.flags | physGOAL_PUSH);
        break;
    case gravACTION_SPIN_ANGLE:
        angular = true;
        // The action's vector is dropped here: the goal is zero, and the action's value serves as
        // its limit.
        goal.vector = {0.0f, 0.0f, 0.0f};
        goal.flags = static_cast<uint8_t>(goal.flags | physGOAL_CLAMP);
        break;
    }
    return goal;
}

void gravAddActionGoal(physBODY_LINK& link, const gravACTION& action, bool main)
{
    bool angular = false;
    const physVELOCITY_GOAL goal = gravGoalOfAction(action, main, angular);
    (angular ? link.AngularGoals() : link.LinearGoals()).Push(goal);
}

void gravClearActionGoals(physBODY_LINK& link, bool main)
{
    // With main false this removes only the other goals, so ending a lift can leave a spin
    // running.
    EraseGoals(link.LinearGoals(), main);
    EraseGoals(link.AngularGoals(), main);
}

void gravEnableMainGoals(physBODY_LINK& link, bool enable)
{
    SwitchGoals(link.LinearGoals(), enable);
    SwitchGoals(link.AngularGoals(), enable);
}

bool gravHasMainGoals(physBODY_LINK& link)
{
    return HoldsMainGoal(link.LinearGoals()) || HoldsMainGoal(link.AngularGoals());
}
