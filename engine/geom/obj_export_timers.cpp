#include "engine/geom/obj_export_timers.h"

#include "engine/colgeom/dbg_timer_group.h"

dbgTIMER_GROUP& objGetExportTimers()
{
    // Plain data without a destructor: usable until the process ends.
    static dbgTIMER_GROUP gExportTimers;
    static const bool gExportTimersRegistered = [] {
        for (const char* name : {objTIMER_MERGE, objTIMER_NULL_MASK, objTIMER_EDGE_SUBDIVISION,
                                 objTIMER_VIS_SUBDIVISION, objTIMER_PREPARE_MASKS, objTIMER_CLOSEST_SUBDIVISION,
                                 objTIMER_EXTRACT, objTIMER_POST_PROCESS, objTIMER_TOTAL})
            gExportTimers.Register(name);
        return true;
    }();
    (void)gExportTimersRegistered;
    return gExportTimers;
}

void objResetExportTimers() { objGetExportTimers().Reset(); }

void objExportTimerSummary(dsVECTOR<dsSTRING>& lines) { objGetExportTimers().Summary(lines); }
