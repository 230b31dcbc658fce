// The frame's instance render-preparation jobs.
//
// Once per frame every instance the renderer draws (objINST2_IN_RENDER_SET)
// is brought up to date and turned into draw items:
// - "render_validate_inst" jobs validate instances in batches of up to 20
//   (vidVALIDATE_INST_JOB, 150 of them in vidVALIDATE_BATCHES): derived
//   data refreshed and the instance's view pass run
//   (objINSTANCE::UpdateViewSet: its view mask, distances per view slot,
//   level of detail and per-object masks);
// - "push_inst" (vidPUSH_INST_JOB), added to every job thread, walks the
//   scene's instance slots through one shared counter, so that each slot is
//   taken by exactly one thread; it validates what no batch did, writes the
//   level-of-detail fade of a seen instance into its geometry
//   (objINSTANCE::ApplyLodFade), computes the bone palette of skinned
//   instances into the thread's bone arrays and builds the parts' draw
//   items into the thread's lists (vid_dip.h); a part whose hide word has
//   m3dHIDE_NODE gets none (its children are parts of their own and keep
//   theirs).
//
// An instance is validated once per frame: its state goes from free to
// claimed (one thread wins the exchange) to done; the push waits for done
// before it reads the view mask, and sets the state free again. The frame
// also resets every instance's state before the batches
// (vidResetInstanceStates), so a validation that came after the push does
// not carry into the next frame.
//
// What the jobs read of the frame (the render views, the scene, the frame
// value and float, the post-processing stamp) is set by the frame before it
// queues them (vidSetFrameRender). All output goes to the calling thread's
// slots or to the instance its thread claimed: no lock is taken here.
//
// The scene-object push job (vidPUSH_JOB) does the same for lists of scene
// objects (the static scene, the shadow maps' candidates): per object the
// views that see it (ViewMask), its distances to the main cameras refreshed
// one frame in five, its frame stamp and per-pass far flags, and the push
// into the views' render lists. Every job thread it is queued on claims
// blocks of 300 objects from one shared counter. A submission is prepared
// on one thread before the job is handed to the job manager
// (BeginSubmission: the counter back to 0, the mode and target list set);
// the threads then only read the job's fields and write the objects of
// the blocks they claimed. The frame value of vidFRAME_RENDER is the render
// driver's frame counter the stamps are taken from.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/draw/vid_dip_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/jbm/jbm_job.h"
#include "engine/m3d/m3d_box.h"

class jbmMANAGER;
class objBOX_HULL_SET;
class m3dOBJECT;
class objINSTANCE;
class objSCENE;
struct rendVIEW_LIST;
struct vidSTREAM_SET;

// Instance flags the jobs read (the instances the renderer draws have
// objINST2_IN_RENDER_SET, obj_instance.h).
inline constexpr uint32_t vidINST_REFRESH = 0x2000000;        // derived data to refresh first
inline constexpr uint32_t vidINST_HIDE_MARKED = 0x20000000;   // parts with 0x200000 stay out
// Second instance flag word: some parts keep a copy of their world matrix.
inline constexpr uint32_t vidINST2_KEEP_MATRICES = 0x2000000;

// What the jobs read of the frame.
struct vidFRAME_RENDER {
    objSCENE* scene = nullptr;
    const rendVIEW_LIST* views = nullptr;
    uint32_t frameValue = 0;
    float frameFloat = 0.0f;
    uint32_t stamp = 0;   // the post-processing frame stamp
};
void vidSetFrameRender(const vidFRAME_RENDER& frame);
const vidFRAME_RENDER& vidGetFrameRender();

// The render data the push reads of a part and the services it reports
// parts to; the video driver and the scene pipeline install them. Null
// entries: a part without render data is not drawn, the reports go nowhere.
struct vidPUSH_HOOKS {
    const vidSTREAM_SET* (*partStreams)(const m3dOBJECT* part) = nullptr;
    void (*registerPart)(m3dOBJECT* part) = nullptr;
    void (*reportViewObject)(m3dOBJECT* part, uint64_t viewMask) = nullptr;
    // A render manager with render lists of its own takes the pushed scene
    // objects here (objPushToRenderLists) instead of the draw-item lists.
    void (*pushObject)(const rendVIEW_LIST& views, m3dOBJECT* object, uint64_t viewMask, const float* distances,
                       int32_t targetList) = nullptr;
};
void vidSetPushHooks(const vidPUSH_HOOKS& hooks);

// The shared instance counter back to 0 (the frame, before the push).
void vidResetInstanceCounter();
// Every instance of the scene back to objPREP_FREE.
void vidResetInstanceStates(objSCENE* scene);

// Validates the instance unless another thread has claimed it this frame:
// derived data refreshed (flag 0x2000000), then its view pass
// (objINSTANCE::UpdateViewSet over the frame's views) when the renderer
// draws it, else an empty view mask. frameValue is the pass's frame stamp,
// frameFloat its time step.
void vidValidateInstance(objINSTANCE* instance, const rendVIEW_LIST& views, uint32_t frameValue, float frameFloat);
// The whole per-instance push on a job thread.
void vidPrepareInstance(int thread, objINSTANCE* instance, const rendVIEW_LIST& views, uint32_t frameValue,
                        float frameFloat);
// The instance's bone palette into the given entries (one per bone of its
// skeleton).
void vidComputeBonePalette(objINSTANCE* instance, vidBONE_MATRIX* matrices, vidBONE_EXTRA* extras);

// "push_inst".
class vidPUSH_INST_JOB : public jbmSYNC_JOB {
public:
    vidPUSH_INST_JOB() : jbmSYNC_JOB("push_inst", 0) {}
    void Run(int threadIndex) override;
};

// "render_validate_inst": a batch of up to 20 instances.
class vidVALIDATE_INST_JOB : public jbmSYNC_JOB {
public:
    static constexpr int kMaxInstances = 20;
    vidVALIDATE_INST_JOB() : jbmSYNC_JOB("render_validate_inst", 2) {}
    void Run(int threadIndex) override;

    void Reset()
    {
        count = 0;
        closed = 0;
    }
    bool IsFull() const { return closed || count >= kMaxInstances; }
    // False (nothing added) when full.
    bool Add(objINSTANCE* instance);

    int32_t count = 0;
    objINSTANCE* instances[kMaxInstances] = {};
    uint8_t closed = 0;
    uint8_t built = 1;
    uint8_t updateOnly = 0;                 // refresh only: no validation, prepared untouched
    const rendVIEW_LIST* views = nullptr;   // during a run
};

// The 150 batches of a frame.
class vidVALIDATE_BATCHES {
public:
    static constexpr int kBatches = 150;
    void Reset();
    // Appends to the batch being filled; that batch is done when closed or
    // at 20. Nothing once 150 batches are done. The current index.
    int32_t Append(objINSTANCE* instance);
    vidVALIDATE_INST_JOB& GetBatch(int i) { return m_batches[i]; }
    int32_t GetCurrent() const { return m_current; }
    int32_t next = 0;   // the next batch to hand out

private:
    int32_t m_current = 0;
    vidVALIDATE_INST_JOB m_batches[kBatches];
};

// --- the scene-object push job ---------------------------------------------------------------

// Objects a thread claims at a time.
inline constexpr int32_t vidPUSH_BLOCK_OBJECTS = 300;
// Views a mask can name (a longer view list stops there) and the entries of
// a distance array (one per distance slot).
inline constexpr int vidPUSH_MAX_VIEWS = 64;
// The distance that stands for none in reach.
inline constexpr float vidPUSH_FAR_DISTANCE = 2000000.0f;

// Render-view flags (rendVIEW::flags) ViewMask reads.
enum : uint32_t {
    vidVIEW_SKIP_MARKED = 0x4,         // skip objects whose visibility byte has 0x1 ...
    vidVIEW_EXCLUDE_SELECT = 0x10,     // exclusion by vidOBJ_EXCLUDE_SELECTED, else vidOBJ_EXCLUDE
    vidVIEW_NEEDS_VISIBLE_2 = 0x100,   // only objects whose visibility byte has 0x2
    vidVIEW_NEEDS_VISIBLE_4 = 0x200,   // only objects whose visibility byte has 0x4
    vidVIEW_DISABLED = 0x400,          // no object in normal mode
    vidVIEW_KEEP_MARKED = 0x8000,      // ... unless this is set too
};
// Object state flags (m3dOBJECT::flags) the push reads.
inline constexpr uint32_t vidOBJ_EXCLUDE_SELECTED = 0x100;   // not in views with vidVIEW_EXCLUDE_SELECT
inline constexpr uint32_t vidOBJ_EXCLUDE = 0x200;            // not in views without it
inline constexpr uint32_t vidOBJ_NEVER_PUSHED = 0x80000;     // mask computed, never pushed or stamped
// Render flag (m3dOBJECT::stateFlags): distances refreshed every frame.
inline constexpr uint16_t vidRFLAG_DISTANCES_EVERY_FRAME = 0x2;

// Push modes.
enum : uint8_t {
    vidPUSH_NORMAL = 0,   // view flags and exclusion flags decide
    vidPUSH_GROUP = 1,    // the object's group word decides (shadow maps)
};

// Pushes the object into the render lists of the views in viewMask with
// its distances (one per distance slot) and the target list (a job
// thread's slot): through the push hook when one is installed, else as
// draw items built from the object's render data (the partStreams hook;
// nothing without it).
void objPushToRenderLists(const rendVIEW_LIST& views, m3dOBJECT* object, uint64_t viewMask, const float* distances,
                          int32_t targetList);

// The push job (mode word 2). One submission: SetupPush and BeginSubmission
// on one thread, then the job handed to the job manager for every thread
// that shares the work; the next submission only after all of them ended.
class vidPUSH_JOB : public jbmSYNC_JOB {
public:
    explicit vidPUSH_JOB(const char* name) : jbmSYNC_JOB(name, 2) {}

    void Run(int threadIndex) override { RunPush(threadIndex); }

    // Stores the list (count objects; null entries are passed over) and
    // the optional boxes (one per object, else the geometry's bounds) and
    // computes the block count. The list must stay unchanged until the
    // submission ends.
    void SetupPush(int32_t count, m3dOBJECT* const* objects, const m3dBOX* boxes);
    // Starts a submission from block 0 with the mode and the target list
    // (-1: each thread's own index); takes the scene's distance boxes.
    void BeginSubmission(uint8_t mode, int32_t targetList = -1);
    // BeginSubmission, then the job queued on the workers of the mask.
    void Submit(jbmMANAGER& manager, uint32_t mask, uint8_t mode, int32_t targetList = -1);
    // The job body on one thread: claims blocks until none is left or the
    // job is interrupted, and pushes the objects of each block.
    void RunPush(int threadIndex);

    // Bit i for each view i (of the first 64) that sees the object's box;
    // each such view's distance from its camera to the box goes into
    // distances[its eye slot] (64 entries; null: not written).
    static uint64_t ViewMask(const rendVIEW_LIST& views, const m3dOBJECT* object, const m3dBOX& box, float* distances,
                             uint8_t mode);
    // True when the object (instance) was pushed in one of the last three
    // frames: its stamp at least the frame counter - 2.
    static bool WasPushedRecently(const m3dOBJECT* object);
    static bool WasInstancePushedRecently(const objINSTANCE* instance);

    int32_t GetObjectCount() const { return m_objectCount; }
    int32_t GetBlockCount() const { return m_blockCount; }
    uint8_t GetPushMode() const { return m_mode; }

private:
    void PushObject(const rendVIEW_LIST& views, m3dOBJECT* object, const m3dBOX& box, uint32_t frameCounter,
                    int32_t targetList);

    int32_t m_objectCount = 0;
    m3dOBJECT* const* m_objects = nullptr;
    const m3dBOX* m_boxes = nullptr;
    int32_t m_blockCount = 0;
    std::atomic<int32_t> m_blockCounter{0};
    int32_t m_targetList = -1;
    uint8_t m_mode = vidPUSH_NORMAL;
    const objBOX_HULL_SET* m_distanceBoxes = nullptr;
};

// "push_stat": the scene's list of objects to push (its boxes with it), in
// normal mode. Prepare sets up a submission; false (nothing to run) for an
// empty list.
class vidPUSH_STAT_JOB : public vidPUSH_JOB {
public:
    vidPUSH_STAT_JOB() : vidPUSH_JOB("push_stat") {}
    // The list the scene renderer hands over; kept by reference.
    void SetList(int32_t count, m3dOBJECT* const* objects, const m3dBOX* boxes);
    bool Prepare();

private:
    int32_t m_listCount = 0;
    m3dOBJECT* const* m_list = nullptr;
    const m3dBOX* m_listBoxes = nullptr;
};

// "render_obj_list_static_SM": the shadow-map code collects its candidates
// into the job's own list and boxes (the collector, on the preparing
// thread), pushed in group mode. Prepare: false for no candidates.
class vidPUSH_STATIC_SM_JOB : public vidPUSH_JOB {
public:
    using COLLECTOR = void (*)(dsVECTOR<m3dOBJECT*>& objects, dsVECTOR<m3dBOX>& boxes);
    vidPUSH_STATIC_SM_JOB() : vidPUSH_JOB("render_obj_list_static_SM") {}
    void SetCollector(COLLECTOR collector) { m_collector = collector; }
    bool Prepare();

private:
    COLLECTOR m_collector = nullptr;
    dsVECTOR<m3dOBJECT*> m_candidates;
    dsVECTOR<m3dBOX> m_candidateBoxes;
};
