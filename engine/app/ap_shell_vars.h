// The named variables and events the application shell publishes.
//
// Start-up registers "IsDebugMode" (with its change event "OnIsDebugModeChanged")
// early, so that systems created after it can watch it; once the video
// settings are applied it sets it to false and publishes "VavozuRenderMode"
// (false: the cinematics render mode is off) and "GameRegion" ("other").
// "HDD_CACHE_COMPLETE" is fired once, without parameters, when the disk
// cache is ready. The keys the shell reads from the configuration and their
// defaults are read where they are used (the frame, the window, the class
// databases).
//
// Main thread only; each call needs the event manager (dsEVENT_MGR) and
// answers false or -1 without it.
#pragma once

#include <cstdint>

// Registers "IsDebugMode" with its change event; its index, or -1.
int32_t apRegisterDebugModeVar();
// Sets "IsDebugMode" to false, then registers "VavozuRenderMode" and sets it
// to false and registers "GameRegion" and sets it to the text "other". True
// when all three were set.
bool apPublishShellVars();
// Fires "HDD_CACHE_COMPLETE" with no parameters.
bool apFireHddCacheComplete();
