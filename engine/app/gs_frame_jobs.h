// The frame's jobs and its two job graphs.
//
// A frame is a fixed sequence of named jobs handed to the job manager
// (jbm/jbm_manager.h). The jobs are static objects built at start-up and
// live until exit; nothing is allocated per frame. gsFRAME::Run
// (app/gs_frame.h) runs them in four places:
//   gsRunPreProcessJob   "pre_process_frame" on the main thread;
//   gsRunFrameGraph      the graph of the frame's job layout: with one
//                        worker every job runs at once on the main thread in
//                        a fixed order; with two or more, worker 1 takes the
//                        render work while the main thread runs the
//                        collision validation and the actor update;
//   gsRunEndOfFrameJobs  "gsJBM_JOB_STRID_UPDATE" on every worker thread
//                        while the string table holds retired blocks,
//                        "unprepare_render" and "post_process_frame" on the
//                        main thread, then a wait on every worker.
// The level loader adds the level jobs ("init_level", "term_level") to
// every worker when a level starts and ends.
//
// The render decision of gsFRAME::Run is kept in the render job
// ("render_frame": skip finish, present, render scene, draw user interface)
// and in "push_ui" (draw user interface); the graphs read render scene from
// the render job. "prepare_render" and "unprepare_render" run the scene
// renderer's PrepareFrame (with the player cameras and the scene) and
// UnprepareFrame (engine/render/gsr_renderer.h); "render_frame" runs the
// video driver's frame, which draws through the renderer's hooks and
// presents once the renderer's warm-up frames are over.
//
// Every frame job calls the trace hook, when one is installed, at the start
// of its Run with its name and the index of the worker running it (tests
// record the order of the graph with it). The hook may be called from any
// worker thread at once.
//
// The graphs, the pre-process step and the end of the frame run on the main
// thread; jobs queued on worker 1 read only atomic state.
#pragma once

#include <cstdint>

#include "engine/app/gs_frame.h"

class jbmJOB;

typedef void (*gsFRAME_JOB_TRACE)(const char* jobName, int threadIndex);

// Installs the trace hook (null: none).
void gsSetFrameJobTrace(gsFRAME_JOB_TRACE trace);

// Stores the render decision in the render job and "push_ui" (draw user
// interface). Present is stored apart (gsSetRenderJobPresent): it takes
// effect in the next frame's render job.
void gsSetRenderJobFlags(bool skipFinish, bool renderScene, bool drawUserInterface);
void gsSetRenderJobPresent(bool present);
// The four flags the render job holds.
gsFRAME_RENDER_FLAGS gsGetRenderJobFlags();
// The flag "push_ui" holds.
bool gsGetPushUiDrawFlag();

// Adds "pre_process_frame" for the main thread and waits for it.
void gsRunPreProcessJob();
// Runs the job graph of a layout: gsLAYOUT_ONE_WORKER the one-worker graph,
// every other layout the several-worker graph.
void gsRunFrameGraph(int32_t layout);
// Adds "gsJBM_JOB_STRID_UPDATE" for every worker thread when the string
// table holds retired blocks (they wait for every reader's pass; with none
// the pass would change nothing), "unprepare_render" and, unless the frame
// is a "freeze" frame, "post_process_frame" for the main thread; then waits
// on every worker.
void gsRunEndOfFrameJobs(bool freeze);

// The level jobs: "init_level" attaches each worker thread to the string
// table's deferred frees, "term_level" detaches it; on the main thread
// (index 0) they do nothing.
jbmJOB& gsGetInitLevelJob();
jbmJOB& gsGetTermLevelJob();
