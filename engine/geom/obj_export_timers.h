// The geometry export's profiling timers.
//
// Nine pass timers (cgm_pass_timer.h) in one process-wide registry,
// registered in this order on first use: "Merge", "Null mask reassign", "EDGE subdivision", "Vis
// subdivision", "Vis subdivision/Prepare masks", "Closest subdivision",
// "Extract", "Post process geometry", "Total". "Closest subdivision" is
// registered but nothing starts it. The export resets the registry at the
// start of every run; the timers live for the program's life. Main thread
// or the tool's thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct cgmPASS_TIMER;
using cgmPASS_TIMER_REGISTRY = dsVECTOR<cgmPASS_TIMER*>;

inline constexpr const char* objTIMER_MERGE = "Merge";
inline constexpr const char* objTIMER_NULL_MASK = "Null mask reassign";
inline constexpr const char* objTIMER_EDGE_SUBDIVISION = "EDGE subdivision";
inline constexpr const char* objTIMER_VIS_SUBDIVISION = "Vis subdivision";
inline constexpr const char* objTIMER_PREPARE_MASKS = "Vis subdivision/Prepare masks";
inline constexpr const char* objTIMER_CLOSEST_SUBDIVISION = "Closest subdivision";
inline constexpr const char* objTIMER_EXTRACT = "Extract";
inline constexpr const char* objTIMER_POST_PROCESS = "Post process geometry";
inline constexpr const char* objTIMER_TOTAL = "Total";

// The registry of the nine timers.
cgmPASS_TIMER_REGISTRY& objGetExportTimers();
// The export timer of that name (one of the nine above); null for another.
cgmPASS_TIMER* objGetExportTimer(const char* name);
// Every timer back to no runs and no time.
void objResetExportTimers();
// The summary lines of the timers that ran (cgmReportPassTimers).
void objExportTimerSummary(dsVECTOR<dsSTRING>& lines);
