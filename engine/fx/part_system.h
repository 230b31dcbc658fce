// The particle system's frame: the preparation ("part_update_prepare"),
// the update of every top-level record of the emitter table on the job
// threads ("part_update") and the launch of the collision job after it;
// and partSYSTEM, the object through which the frame and the renderer reach
// the particles (begin a frame, launch the collisions, draw a view, reset
// and free the draw buffers).
//
// Threads: partPrepareUpdate and partLaunchCollisions on the main thread
// between graphs; partRunUpdate on every job thread of the update's mask at
// once, each taking whole records through the slot indices of the table's
// runs; the drawing on the render thread once the update is done.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/fx/part_draw.h"
#include "engine/fx/part_emitter.h"

class m3dCAMERA;
class txmTEXTURE;
class vidREND_DRIVER;

// The preparation: the per-thread tables sized from the job manager's
// thread count (part_threads.h), the table drops finished records, the
// collision queries of the last frame are forgotten (their answers stay
// readable), the drawn counts restart, the records linked to others are
// marked for the main thread's serial pass, the views' light sets take
// this frame's selections (`lights`: one for each camera; null: none), and
// the update's cameras, frame time and slot runs are set: the table cut
// into one run of slots for each job thread of the job manager (for each
// per-thread table without one), each holding about as many of the
// records outside the linked families, with an index of its own. The
// frame time is 0 while the frame state's "pause" or "freeze" bit or the
// particle stop switch is set.
void partPrepareUpdate(const partCAMERA_SET& cameras, float dt, const partLIGHT_SELECTION* lights = nullptr);
// Thread 0 (the main thread) first advances the linked records in slot
// order; then every thread takes slots, a few at a time, through the run
// indices until none is left, skipping those, the next record of its own
// prefetched: thread t starts on run t (modulo the run count), then takes
// what is left of the following runs in turn, so each thread mostly
// updates the records it updated the frame before (still in its cache)
// and a thread that starts late or never leaves its run to the others.
// Each top-level record (not a child) that is active or holds particles
// is updated; a record left with nothing to run or show loses its
// collision gate (a start opens it again). A record left with
// particles and draw data joins the draw list of this thread and its
// render kind in every view it is not hidden in, and a record with a light
// record takes its light registration step; the thread is marked. With a
// frame time of 0 nothing is updated and the records holding particles are
// still listed for drawing. A thread index without per-thread tables takes
// nothing (said once on the error output).
void partRunUpdate(int threadIndex);
// The particle stop switch: while set, no record advances and nothing is
// drawn.
void partSetUpdateStopped(bool stopped);
bool partIsUpdateStopped();
// The records updated since the preparation.
int32_t partGetUpdatedCount();
// The records the table holds (children included) and their particles.
void partCountLive(int32_t& records, int32_t& particles);
// With the debug output on: `part: R emitters live, N particles` of
// partCountLive.
void partReportLive();
// With the debug output on: `particles: last frame E emitters, P
// particles, D draws` of the drawing's figures (part_draw.h); run by
// partDeleteSystem at the quit.
void partReportLastFrame();

// The shared batch record's limits in every mode but 2.
inline constexpr int32_t partSHARED_BATCHES = 64;
inline constexpr int32_t partSHARED_INDICES = 256;

class partSYSTEM {
public:
    partSYSTEM() = default;
    partSYSTEM(const partSYSTEM&) = delete;
    partSYSTEM& operator=(const partSYSTEM&) = delete;
    // The draw lists and batch records freed.
    virtual ~partSYSTEM();

    // Draws the records listed for the view whose render kind is `mode`
    // (part_draw.h), facing the camera, the soft particles reading `depth`
    // (may be null); the calling thread becomes the drawing thread. Mode 2
    // gathers in the view's own batch record, kept until ResetViews; every
    // other mode in the shared one, held to partSHARED_BATCHES batches and
    // partSHARED_INDICES slots and reset afterwards. The particles drawn
    // (0 for a view other than 0 and 1).
    virtual int32_t DrawView(vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t mode,
                             txmTEXTURE* depth);
    // The shadow-map pass's particles: the particles cast no shadow yet
    // (drawn into no light view); 0.
    virtual int32_t DrawShadow(vidREND_DRIVER& driver, int32_t lightView);
    // Both views' batch records reset.
    virtual void ResetViews();
    // Every record's particles dropped, then the draw lists and the views'
    // batch records freed (the level loader, between levels).
    virtual void FreeBuffers();
    // The frame's start: the collision queries' frame (part_cdt.h), the
    // draw lists emptied and the thread marks cleared.
    virtual void BeginFrame();
    // The collision job of the frame's job layout (partLaunchCollisionJob).
    virtual void LaunchCollisionJob(int32_t layout);
    // Marks the thread whose index is the highest set bit of the mask (0:
    // nothing).
    virtual void MarkThread(uint32_t mask);

    bool IsThreadMarked(int32_t thread) const;
    uint64_t GetDrawingThread() const { return m_drawingThread; }
    const partBATCH_RECORD& GetViewRecord(int32_t view) const { return m_views[view < 1 ? 0 : 1]; }
    const partBATCH_RECORD& GetSharedRecord() const { return m_shared; }

private:
    partBATCH_RECORD m_views[2];
    partBATCH_RECORD m_shared;
    std::atomic<uint32_t> m_marks{0};
    uint64_t m_drawingThread = 0;
};

// The program-wide system (null until made); the effect registration makes
// it (sfxCreatePartSystem) and the shut-down deletes it.
partSYSTEM* partGetSystem();
void partCreateSystem();
void partDeleteSystem();
