// wsCHECKPOINT_RESTORE: what restoring a saved checkpoint does to the
// actors.
//
// The least the actors need until saves exist: after a checkpoint's state
// is back, every actor that still waits for its "OnInitLevel" event gets
// it at once, so scripts see the level start before the next update.
//
// Main thread only.
#pragma once

class wsCHECKPOINT_RESTORE {
public:
    // Walks every actor of the actor manager and raises its pending
    // "OnInitLevel" (iaIACTOR::RaisePendingInitLevel).
    static void RaisePendingInitLevels();
};
