/*
 * Routes lookup, reset and reporting of the export's timers to the shared pass-timer functions,
 * all working on one registry that whichever call comes first creates.
 */
#include "engine/geom/obj_export_timers.h"

#include "engine/colgeom/cgm_pass_timer.h"

namespace {

// The registry and its nine timers, made in registration order on first
// use and kept until the process ends.
struct EXPORT_TIMERS {
    // Must stay declared before the timers: members initialise in declaration order, and each
    // timer's initialiser takes this registry.
    cgmPASS_TIMER_REGISTRY registry;
    cgmPASS_TIMER timers[9] = {
        {objTIMER_MERGE, registry},
        {objTIMER_NULL_MASK, registry},
        {objTIMER_EDGE_SUBDIVISION, registry},
        {objTIMER_VIS_SUBDIVISION, registry},
        {objTIMER_PREPARE_MASKS, registry},
        {objTIMER_CLOSEST_SUBDIVISION, registry},
        {objTIMER_EXTRACT, registry},
        {objTIMER_POST_PROCESS, registry},
        {objTIMER_TOTAL, registry},
    };
};

EXPORT_TIMERS& Timers()
{
    // Never deleted, so no destructor runs at exit and references handed out stay valid during
    // static teardown.
    static EXPORT_TIMERS* gTimers = new EXPORT_TIMERS;
    return *gTimers;
}

}   // namespace

cgmPASS_TIMER_REGISTRY& objGetExportTimers() { return Timers().registry; }

cgmPASS_TIMER* objGetExportTimer(const char* name) { return cgmFindPassTimer(Timers().registry, name); }

void objResetExportTimers() { cgmResetPassTimers(Timers().registry); }

void objExportTimerSummary(dsVECTOR<dsSTRING>& lines) { cgmReportPassTimers(Timers().registry, lines); }
