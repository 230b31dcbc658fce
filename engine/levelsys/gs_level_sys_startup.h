// The level system's start-up and shut-down calls (start-up rows 86 and 100,
// shut-down steps 14 and 3).
//
// Main thread only.
#pragma once

// Starts the level object in the actor manager (a listener of message 1010),
// makes a scene the object library's current one and reads the level's scene
// and data folders ("pathScn", "pathDB" of section "Level") from the
// configuration into the level object, each a cached directory root. Makes
// the level object when there is none (a start-up after a shut-down). False
// when it or the scene cannot be made.
bool gsInitLevelServices();
// Removes the level object from the actor manager and destroys the scene.
void gsShutdownLevelServices();
// Starts the level control (update priority 106), made when there is none,
// and the level timer (gs_level_timer.h) when the actor registry exists;
// false when the control cannot be made.
bool gsInitLevelControl();
// Removes the level control and the level timer from the actor manager.
void gsShutdownLevelControl();
// The level timer actor of class "lvl_timer", made once and kept in its
// global, and the level's clock read from it; false when it cannot be made
// (true, nothing made, without the actor registry).
bool gsStartLevelTimer();
