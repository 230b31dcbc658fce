// The multiplayer game services' start-up call.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Creates the relations between teams.
bool gsInitTeams();

// The item tracker type "ref_ItemTracker". A stand-in: true, nothing
// registered yet.
bool itemTrackerRegister();
