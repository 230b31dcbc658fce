// The gravity actions (gravACTION, grav_body.h) as the timed velocity goals
// of physics bodies' links (physVELOCITY_GOAL, phys_body.h), which each
// body's step callback applies in every physics step (phys_actions.h). One
// mapping serves the rigid-group bodies and the ragdolls' bones:
//   lift (16)        a linear push goal: the acceleration `vector` for
//                    `duration`, no longer once the speed along it passes
//                    `value`;
//   spin motor (17)  an angular push goal: the spin about `vector` grows by
//                    |vector| rad/s each second up to `value` rad/s;
//   spin angle (18)  an angular clamp goal: the spin stays at most `value`
//                    rad/s (pi: half a turn a second).
// A body keeps two lists of goals on its link: the main actions (goals
// marked physGOAL_MAIN) and the other actions; each list is added to and
// cleared apart. Every goal starts enabled; the main actions' enabled bit
// is what the rigid group's camera test switches.
//
// Callers hold the physics lock (physCRITICAL_GUARD) around the changes.
#pragma once

#include "game/gravity/grav_body.h"

class physBODY_LINK;
struct physVELOCITY_GOAL;

// The goal of an action; `angular` tells which of the link's goal lists it
// belongs in. `main` marks it as a main action.
physVELOCITY_GOAL gravGoalOfAction(const gravACTION& action, bool main, bool& angular);
// Appends the action's goal to the link.
void gravAddActionGoal(physBODY_LINK& link, const gravACTION& action, bool main);
// Removes the goals of one list (main or the other) from the link.
void gravClearActionGoals(physBODY_LINK& link, bool main);
// Sets or clears the enabled bit of the link's main actions.
void gravEnableMainGoals(physBODY_LINK& link, bool enable);
// Whether the link holds a main action.
bool gravHasMainGoals(physBODY_LINK& link);
