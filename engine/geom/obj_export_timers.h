// The geometry export's profiling timers.
//
// Nine named timers in one process-wide group, registered in this order on
// first use: "Merge", "Null mask reassign", "EDGE subdivision", "Vis
// subdivision", "Vis subdivision/Prepare masks", "Closest subdivision",
// "Extract", "Post process geometry", "Total". "Closest subdivision" is
// registered but nothing starts it. The export resets the group at the
// start of every run; the group lives for the program's life. Main thread
// or the tool's thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class dbgTIMER_GROUP;

inline constexpr const char* objTIMER_MERGE = "Merge";
inline constexpr const char* objTIMER_NULL_MASK = "Null mask reassign";
inline constexpr const char* objTIMER_EDGE_SUBDIVISION = "EDGE subdivision";
inline constexpr const char* objTIMER_VIS_SUBDIVISION = "Vis subdivision";
inline constexpr const char* objTIMER_PREPARE_MASKS = "Vis subdivision/Prepare masks";
inline constexpr const char* objTIMER_CLOSEST_SUBDIVISION = "Closest subdivision";
inline constexpr const char* objTIMER_EXTRACT = "Extract";
inline constexpr const char* objTIMER_POST_PROCESS = "Post process geometry";
inline constexpr const char* objTIMER_TOTAL = "Total";

// The group, its nine timers registered.
dbgTIMER_GROUP& objGetExportTimers();
// Every timer back to no runs and no time.
void objResetExportTimers();
// The summary lines of the timers that ran (dbgTIMER_GROUP::Summary).
void objExportTimerSummary(dsVECTOR<dsSTRING>& lines);
