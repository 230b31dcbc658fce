// wsCHECKPOINT_RESTORE: what restoring a saved checkpoint does to the
// actors.
//
// After a checkpoint's state is back (ws_save_load_mng.h), every running
// actor that still waits for its "OnInitLevel" event gets it at once, so
// scripts see the level start before the next update.
//
// Main thread only.
#pragma once

class wsCHECKPOINT_RESTORE {
public:
    // Walks every actor of the actor manager in update order and raises the
    // pending "OnInitLevel" (iaIACTOR::RaisePendingInitLevel) of each whose
    // suspend mask is 0; a suspended actor keeps its event for later.
    static void RaisePendingInitLevels();
};
