// The engine-control layer's answers about running in the background.
//
// gsCanRunInBackground decides whether frames keep running while the game's
// window is not in the foreground: in a co-operative or multiplayer game
// (the named variables "IsCoop" and "IsMP"), and on the menu level (a
// current level name containing "menu", case-sensitive), so that only a
// single-player level pauses while the game is minimised.
//
// The engine-control script interface itself comes with the level
// subsystem.
//
// Main thread (it reads named variables of the event manager).
#pragma once

bool gsCanRunInBackground();
