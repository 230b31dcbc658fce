// Render item submission: turns runs of sorted draw items (vidDIP, the
// object library's render items, vid_dip.h) into calls on the video
// driver's render-state interface, sending for each item only the state
// that differs from the item submitted before it.
//
// What the submission compares of an item, and the change-mask bit each
// difference sets (all bits for the first item of a run):
//   kind     render kind                               0x1A2
//   state2   pixel shader word (word: its companion)   0x100
//   state1   vertex shader word                        0x80
//   stateA   material index                            0x8
//   stateB   vertex-format index                       0x10
//   shader   render-kind argument (draw-queue entry)   0x2
//   object   identity                                  0x40
// The item's flags word (objITEM_...) asks for per-object constants, the
// transform from the matrix list, the screen rectangle and bone palette,
// vertex decompression, an occlusion query and an own view transform. The
// matrix, draw-record (stream layout) and bone indices name entries of the
// draw lists of the item's thread as they are drawn (vidDrawn..., after the
// lists' swap).
//
// What the submission cannot read from the item itself (the device shaders
// of the shader words, the material's render state, the draw range, the
// device buffers of the streams) it asks the video driver through the
// submission services; the per-kind state and per-object constants come
// from the render-kind handlers, and the constants and textures of the
// item's render pass from the pass itself (its material half when the
// pass, record, shaders or block change, its instance half for every item).
// Missing services leave their state unsent (null shaders, no material
// state, no pass constants, an empty draw).
//
// Submission runs on the thread that owns the driver interface (one at a
// time); objSubmitPass takes ownership for its thread. The services and
// handlers are installed before the frame's submissions start.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/jbm/jbm_job.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass.h"

class m3dOBJECT;
struct rendVIEW;
struct vidPASS_OBJ;
struct vidSTREAM_LAYOUT;
class txmTEXTURE;

// The flags word of a render item (vidDIP::flags) as the submission reads it.
enum : uint16_t {
    objITEM_OBJECT_CONSTANTS = 0x1,   // per-object constants
    objITEM_TRANSFORM = 0x4,          // transform from the matrix list
    objITEM_PALETTE = 0x8,            // screen rectangle and bone palette
    objITEM_FORMAT_ALWAYS = 0x10,     // vertex format sent even when unchanged
    objITEM_PASS_OPTIONAL = 0x20,     // skipped when its material has no entry for the pass
    objITEM_QUERY_A = 0x40,           // occlusion query (any low byte of 64 or more)
    objITEM_QUERY_B = 0x80,
    objITEM_OWN_VIEW = 0x100,   // its own view transform in vertex registers 0-3
    objITEM_SCREEN_SPACE = 0x200,
    objITEM_DECOMPRESS = 0x400,   // vertex decompression ranges in params
};

// Change-mask bits.
enum : uint32_t {
    objCHANGE_KIND_ARG = 0x2,
    objCHANGE_MATERIAL = 0x8,
    objCHANGE_FORMAT = 0x10,
    objCHANGE_IDENTITY = 0x40,
    objCHANGE_VERTEX_SHADER = 0x80,
    objCHANGE_PIXEL_SHADER = 0x100,
    objCHANGE_KIND = 0x1A2,
    objCHANGE_ALL = 0xFFFFFFFFu,
};

// The change mask of item against the item submitted before it (null: the
// first of a run, all bits).
uint32_t objItemChangeMask(const vidDIP* previous, const vidDIP& item);

// The pixel-shader register of the alpha reference in alpha-test mode 1.
inline constexpr uint32_t objALPHA_REF_REGISTER = 39;

// What a pass's submission keeps across its items.
struct objPASS_STATE {
    int32_t pass = 0;            // the stage drawn: the number of the list draw's pass bit (vid_dip_list.h)
    uint8_t alphaTestMode = 0;   // 1: the items' alpha references go to register 39
};

// A render kind's handler (one per kind byte; none: nothing is set).
struct objRENDER_KIND_HANDLER {
    // The per-kind state of an item whose kind, kind argument or vertex
    // shader changed.
    void (*setKindState)(vidDRIVER_INTERFACE& driver, const vidDIP& item) = nullptr;
    // The per-object constants of an item with objITEM_OBJECT_CONSTANTS:
    // fills the object vector (4 floats) and record (5 values) that
    // SetObjectConstants then sends; shadow as the pass state says.
    void (*objectConstants)(vidDRIVER_INTERFACE& driver, const vidDIP& item, bool shadow, float vector[4],
                            uint16_t record[5]) = nullptr;
};
void objSetRenderKindHandler(uint8_t kind, const objRENDER_KIND_HANDLER& handler);

// What an item draws with of its render pass: the pass, the item's record,
// the key of its variant, the render block, the object record and the
// object instance (null: none), with the shader features of the settings.
struct objPASS_DRAW {
    const vidPASS* pass = nullptr;
    const void* record = nullptr;
    vidSHADER_KEY key;
    vidRENDER_BLOCK block;
    const vidPASS_OBJ* object = nullptr;
    const m3dOBJECT* instance = nullptr;
    vidSHADER_FEATURES features = 0;
};

// What the submission asks of the video driver; null entries: see the top.
struct objSUBMIT_SERVICES {
    d3d9VERTEX_SHADER* (*vertexShader)(int32_t word) = nullptr;
    d3d9PIXEL_SHADER* (*pixelShader)(int32_t word, int32_t companion) = nullptr;
    // The material's render state and its shader group byte; null: none.
    const vidRENDER_STATE* (*materialState)(uint16_t material, uint8_t* shaderGroup) = nullptr;
    // Whether the item's material has an entry for the pass (items with
    // objITEM_PASS_OPTIONAL); null: every material has.
    bool (*materialHasPass)(const vidDIP& item, int32_t pass) = nullptr;
    // The draw range of the item; false: nothing to draw (the item still
    // counts as submitted).
    bool (*drawRecord)(const vidDIP& item, vidDRAW_RECORD& out) = nullptr;
    // The device streams of the item's draw record: the stream list and the
    // sources of its two extra streams (layout.spare).
    void (*streams)(const vidDIP& item, const vidSTREAM_LAYOUT& layout, vidSTREAM_LIST& out,
                    vidSTREAM_SOURCE extra[2]) = nullptr;
    // The screen rectangle and bone part of an item with objITEM_PALETTE.
    void (*palette)(const vidDIP& item, vidSCREEN_RECT& rect, vidBONE_PART& part) = nullptr;
    // The item's own view transform (objITEM_OWN_VIEW, 4 registers); null:
    // the view matrix stays.
    const float* (*ownView)(const vidDIP& item) = nullptr;
    // The render order of a material (its place among the materials that
    // draw batches sort by); -1 none (d3dREND_DRIVER::AssignBatchOrder).
    int32_t (*renderOrder)(uint16_t material) = nullptr;
    // The pass draw of an item; false (or null): the item loads no pass
    // constants. An item's pass loads its material constants when the pass,
    // the record, the shader words or the block kind differ from the last
    // pass draw of the run, and its instance constants for every item.
    bool (*passDraw)(const vidDIP& item, objPASS_DRAW& out) = nullptr;
};
void objSetSubmitServices(const objSUBMIT_SERVICES& services);
const objSUBMIT_SERVICES& objGetSubmitServices();

// Submission statistics of the frame: entry 0 counts draws, entry k + 1
// items of render kind k.
inline constexpr int objSUBMIT_STAT_COUNT = 257;
const uint32_t* objGetSubmitStats();
void objResetSubmitStats();
// Adds counts kept apart (a recorded command buffer's) to the frame's.
void objAddSubmitStats(const uint32_t stats[objSUBMIT_STAT_COUNT]);

// The state-change loop over items[first .. first + count): the number of
// items submitted (skipped optional items not counted). viewMatrix (four
// registers) goes back to vertex registers 0-3 after an item with its own
// view.
int32_t objSubmitItems(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t first, int32_t count,
                       const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix);
// The same loop counting into stats instead of the frame's statistics.
int32_t objSubmitItemsCounted(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t first, int32_t count,
                              const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix,
                              uint32_t stats[objSUBMIT_STAT_COUNT]);

// A queue of one pass: a run of items with the view it is drawn for.
struct objQUEUE {
    const vidDIP* items = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    objPASS_STATE state;
    const rendVIEW* view = nullptr;   // its camera gives the position and matrix
    int32_t viewKind = 0;             // 1 and 2 lower the mip bias in pass 4
    txmTEXTURE* renderTexture = nullptr;
    bool pendingQuery = false;   // an occlusion query waits for this queue
    // Set by the view set-up: the camera position (w = 1) and matrix.
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m3dMATR viewMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Set by objSubmitPass.
    int32_t result = 0;
    bool drew = false;
};

// 0 for an empty queue; -1 when the driver interface is not ready;
// otherwise ResetState, the loop, and the count.
int32_t objSubmitQueue(objQUEUE& queue, vidDRIVER_INTERFACE& driver, const m3dV& viewPosition,
                       const m3dMATR& viewMatrix);

// Whether pass 4 lowers the mip bias for view kinds 1 and 2 (on at start).
void objSetMipBiasSwitch(bool on);
// The view set-up of a queue (camera position and matrix from its view,
// the mip bias and render texture into the driver's settings), then the
// queue unless skip (-1). A view with flag rendVIEW_TRIM (0x4) takes the
// position and matrix of its index from the fixed camera tables
// (vidFixedCameraPositions, vid_rend_driver.h) instead of its camera; an
// index outside them leaves the queue's own.
int32_t objSubmitQueueInView(objQUEUE& queue, vidDRIVER_INTERFACE& driver, bool skip);

// The pass-submission job: its Run is objSubmitPass.
class objSUBMIT_PASS_JOB : public jbmJOB {
public:
    objSUBMIT_PASS_JOB() : jbmJOB("submit_pass", 0) {}
    void Run(int threadIndex) override;

    vidDRIVER_INTERFACE* driver = nullptr;
    bool skip = false;
    std::vector<objQUEUE> queues;
    bool started = false;
    // Called for a queue that drew nothing while a query waited for it;
    // null: nothing to release.
    void (*releaseQuery)(objQUEUE& queue) = nullptr;
};
// Marks the job started, binds the driver interface to the calling thread
// when another thread owns it, and submits each queue with work or a
// pending query in its view, recording the result and whether it drew.
void objSubmitPass(objSUBMIT_PASS_JOB& job);

// Submits items with the view's camera position and matrix, under the
// video lock when a video driver runs. The count submitted.
int32_t objSubmitRange(vidDRIVER_INTERFACE& driver, const rendVIEW& view, const vidDIP* items, int32_t first,
                       int32_t count, const objPASS_STATE& state);

// Run lookups by key over a merged list (sorted by group first, as the
// lists' orders sort). An item matches a key when its group has the key's
// high byte (the view), its level lies in [key.low, key.high] and its
// group's low byte holds every bit of the key's low byte.
bool objItemMatchesKey(const vidDIP& item, const vidDRAW_KEY& key);
// The first and last matching item of items[0 .. count): the items of the
// key's view found by bisection, then the matching ones among them. False
// (first and last -1) when none matches.
bool objFindItemRun(const vidDIP* items, int32_t count, const vidDRAW_KEY& key, int32_t& first, int32_t& last);
// Submits the matching items of items[0 .. count), each stretch of them in
// one loop; the count submitted. (The lookups over batch records, with
// their pre-recorded command buffers, are obj_batch.h's.)
int32_t objSubmitItemRun(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t count, const vidDRAW_KEY& key,
                         const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix);
