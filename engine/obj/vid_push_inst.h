// The frame's instance render-preparation jobs.
//
// Once per frame every instance registered for rendering (instance flag
// 0x200000) is brought up to date and turned into draw items:
// - "render_validate_inst" jobs validate instances in batches of up to 20
//   (vidVALIDATE_INST_JOB, 150 of them in vidVALIDATE_BATCHES): derived
//   data refreshed, the render views that see the instance found, its view
//   mask and per-eye values written;
// - "push_inst" (vidPUSH_INST_JOB), added to every job thread, walks the
//   scene's instance slots through one shared counter, so that each slot is
//   taken by exactly one thread; it validates what no batch did, writes the
//   level-of-detail fade of a seen instance into its geometry
//   (objINSTANCE::ApplyLodFade), computes the bone palette of skinned
//   instances into the thread's bone arrays and builds the parts' draw
//   items into the thread's lists (vid_dip.h).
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
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/jbm/jbm_job.h"
#include "engine/obj/vid_dip_list.h"

class m3dOBJECT;
class objINSTANCE;
class objSCENE;
struct rendVIEW_LIST;
struct vidSTREAM_SET;

// Instance flags the jobs read.
inline constexpr uint32_t vidINST_RENDERED = 0x200000;        // registered for rendering
inline constexpr uint32_t vidINST_REFRESH = 0x2000000;        // derived data to refresh first
inline constexpr uint32_t vidINST_PART_MASKS = 0x10000;       // per-part view masks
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
};
void vidSetPushHooks(const vidPUSH_HOOKS& hooks);

// The shared instance counter back to 0 (the frame, before the push).
void vidResetInstanceCounter();
// Every instance of the scene back to objPREP_FREE.
void vidResetInstanceStates(objSCENE* scene);

// The render views whose camera volume the instance's box reaches (bit v
// for view v); 0 for a hidden instance.
uint64_t vidInstanceVisibility(objINSTANCE* instance, const rendVIEW_LIST& views);
// Stores the view mask (0 unless visible) and, per eye position of the
// list, the distance from the eye to the instance's centre.
void vidInstancePrepare(objINSTANCE* instance, const rendVIEW_LIST* views, uint64_t visibleMask);

// Validates the instance unless another thread has claimed it this frame:
// derived data refreshed (flag 0x2000000), visibility and preparation.
void vidValidateInstance(objINSTANCE* instance, const rendVIEW_LIST& views);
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
