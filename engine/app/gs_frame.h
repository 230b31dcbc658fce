// The frame system: the engine's one frame state and the frame itself.
//
// gsFRAME is the frame: it derives from the frame's state (gsFRAME_STATE,
// gs_frame_state.h: frame time, time scale, game time, frame counter, mode
// words, job layout, callback lists), which lower subsystems read without
// linking the shell, and adds the frame's own steps, all defined in
// engine_app (gs_frame.cpp; the job graphs in gs_frame_jobs.cpp). The
// pending mode word becomes current at the end of a frame
// (ApplyPendingMode), which broadcasts actor message 5 and fires
// "MSG_CHANGE_MODE".
//
// Run: pump the sockets, choose the job layout from the processor count and
// "CONFIG.DisableMultithreading", pass the once-a-frame points, call the
// per-frame callbacks, measure the time (at least 5 ms a frame, clamped to
// 0.1 s), run "pre_process_frame", decide whether the scene renders and the
// frame presents, run the one-worker or the several-worker job graph, run
// the end-of-frame jobs on every worker, apply the pending mode.
#pragma once

#include <cstdint>

#include "engine/appstate/gs_frame_state.h"

class iaOBJECT;

// The render decision of the last frame.
struct gsFRAME_RENDER_FLAGS {
    bool renderScene;
    bool drawUserInterface;
    bool skipFinish;
    bool present;
};

class gsFRAME : public gsFRAME_STATE {
public:
    // Once during start-up: clocks, the actor manager's next-frame queue,
    // frame counter 0 -> 1, the job manager (128 KB stacks), the frame
    // system's own managed object. True.
    static bool Init();
    // One frame, on the main thread.
    static void Run();
    // The timer step of Run.
    static void UpdateTime();
    // When the pending mode word differs from the current one: makes it
    // current, broadcasts actor message 5 {old, new} and fires
    // "MSG_CHANGE_MODE". Nothing when they are equal.
    static void ApplyPendingMode();
    // The render decision of the last Run.
    static gsFRAME_RENDER_FLAGS GetRenderFlags();
    // The frame system's own managed object started by Init (update
    // priority 42, a listener of message 1000); null before Init and once
    // the actor manager has destroyed it.
    static iaOBJECT* GetFrameObject();
};
