// Test support of the stay family: a navigation with one system, "main",
// for the AI system, and a unit put into it or out of it.
#pragma once

#include <memory>

#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"

namespace stay_test {

// Gives the AI system a navigation (when it has none) holding the system
// "main", then puts the unit into "main" (in) or out of every system.
inline void PlaceInNavSystem(aiSYSTEM& system, aiUNIT& unit, bool in)
{
    if (!system.GetNavManager()) {
        auto manager = std::make_unique<navMANAGER>();
        manager->Reset();
        system.SetNavManager(std::move(manager));
    }
    navMANAGER& nav = *system.GetNavManager();
    if (nav.FindSystem("main") < 0)
        nav.AddSystem("main");
    auto& goal = unit.GetSubsystems().goal;
    if (!dynamic_cast<aiGOAL_FULL*>(goal.Get()))
        goal.Reset(new aiGOAL_FULL(&unit));
    goal->SetNavSys(in ? nav.FindSystem("main") : -1);
}

}   // namespace stay_test
