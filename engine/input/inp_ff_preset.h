// Vibration presets: named pairs of intensity curves over a preset's
// normalised time 0-1, one for the low-frequency motor and one for the
// high-frequency motor, in one table for the whole process.
//
// The input system loads the table from "force_feedback.ps" at start-up:
// its section "force_feedback" holds one section per preset, named for it,
// with the keys "vibr_high" and "vibr_low" (curves: [x y x y ...]),
// "isCycled" (bool, false) and "time" (seconds: the duration of a one-shot
// preset, the period of a cycled one; 1 s, with a log line, when missing).
// The game side adds presets and edits them at run time. Lookups compare
// string ids and take the first match in table order.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"

// The time of a preset whose section gives none.
inline constexpr float inpPRESET_DEFAULT_TIME = 1.0f;

struct inpFORCE_FEEDBACK_PRESET {
    dsSTRID name;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> high;   // null: the motor stays at 0
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> low;
    float time = 0.0f;
    bool isCycled = false;
    // Starting it while it plays restarts the running one instead of adding
    // a second; set on presets the game side builds.
    bool restart = false;
    // Added by a vibration request of the game side, which updates it when
    // the same name is requested again.
    bool isRunTime = false;
};

// The table, created empty on first use.
dsVECTOR<inpFORCE_FEEDBACK_PRESET>& inpGetPresetTable();
// The first preset of that name, or null; valid until the table changes.
inpFORCE_FEEDBACK_PRESET* inpFindPreset(dsSTRID name);
// Its index, or -1.
int inpFindPresetIndex(dsSTRID name);
// Appends a copy (the record may be one of the table's own).
void inpAddPreset(const inpFORCE_FEEDBACK_PRESET& preset);
void inpClearPresets();
// Clears the table and reads the presets of a parameter-script file through
// the global loader, in file order (a repeated name is added again). A
// missing loader, file or section leaves the table empty; a curve that is
// missing or does not read leaves that motor silent. What was refused goes
// to the log. The number of presets read.
int inpLoadPresets(const char* fileName);
