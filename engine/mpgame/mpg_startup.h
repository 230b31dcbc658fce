// The multiplayer game services' start-up call.
//
// The teams' call is the least the shell's start-up needs so far; the owning
// subsystem builds it in place.
//
// Main thread only.
#pragma once

// Creates the relations between teams.
bool gsInitTeams();

// Registers the item tracker type (gs_item_tracker.h) with the script
// system as "ref_ItemTracker" (once); true, nothing done, without a script
// system; false when the name is another type's.
bool itemTrackerRegister();
