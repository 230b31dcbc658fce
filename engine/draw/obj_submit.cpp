/*
 * Turns ranges of draw items into calls on a driver interface, leaving out much of the state that
 * the previously submitted item already set. objSubmitPass walks a job's queues;
 * objSubmitQueueInView refreshes each queue's camera and the driver settings, and objSubmitQueue
 * resets the driver and enters the item loop. objSubmitRange and objSubmitItemRun reach the same
 * loop for a given range or for items matching a key. What items refer to is resolved through
 * services and per-kind handlers held in globals, so these must be installed before submission
 * starts.
 */
#include "engine/draw/obj_submit.h"

#include <atomic>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/os/os_thread.h"
#include "engine/video/vid_draw_desc.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_visibility.h"

namespace {

// Has an entry for each uint8_t value, so a kind needs no range check. The callbacks are tested
// before use, so a kind without them is still drawn.
objRENDER_KIND_HANDLER gRenderKindHandlers[256];
objSUBMIT_SERVICES gSubmitServices;
uint32_t gSubmitStats[objSUBMIT_STAT_COUNT];
std::atomic<bool> gMipBiasSwitch{true};

// The entry of a draw list of the item's thread, or null for an index the
// list does not hold.
template <class LIST>
const typename LIST::value_type* SubmitListEntry(const LIST& list, int32_t index)
{
    return index >= 0 && size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
}

// Guards every lookup in the per-thread draw lists. An item that fails it is still submitted, but
// with a null transform and without bone palette or streams.
bool SubmitThreadOk(const vidDIP& item) { return item.thread < vidGetDrawListThreadCount(); }

// Splits an item's geometry parameters into the decompression scale and
// range: three 16-bit numbers each (params0 low, params0 high, params1).
void SubmitDecompression(vidDRIVER_INTERFACE& driver, const vidDIP& item)
{
    // Each number is a signed 16-bit value: params0 = 0x0002FFFF gives scale[0] = -1 and scale[1]
    // = 2. The fourth element is padding and stays 0.
    const int16_t scale[4] = {int16_t(uint32_t(item.params0) & 0xFFFF), int16_t(uint32_t(item.params0) >> 16),
                              int16_t(item.params1), 0};
    const int16_t range[4] = {int16_t(uint32_t(item.params2) & 0xFFFF), int16_t(uint32_t(item.params2) >> 16),
                              int16_t(item.params3), 0};
    driver.SetVertexDecompression(scale, range, nullptr);
}

}   // namespace

// Compares an item with the one submitted before it and returns a bit for each group of state that
// differs. Without a previous item everything counts as changed, so the first item of a call
// relies on nothing left by earlier submissions.
uint32_t objItemChangeMask(const vidDIP* previous, const vidDIP& item)
{
    if (!previous)
        return objCHANGE_ALL;
    uint32_t mask = 0;
    if (previous->kind != item.kind)
        mask |= objCHANGE_KIND;
    // The pixel shader is looked up by state2 and word together, so a change in either one forces
    // a new lookup.
    if (previous->state2 != item.state2 || previous->word != item.word)
        mask |= objCHANGE_PIXEL_SHADER;
    if (previous->state1 != item.state1)
        mask |= objCHANGE_VERTEX_SHADER;
    if (previous->stateA != item.stateA)
        mask |= objCHANGE_MATERIAL;
    if (previous->stateB != item.stateB)
        mask |= objCHANGE_FORMAT;
    if (previous->shader != item.shader)
        mask |= objCHANGE_KIND_ARG;
    if (previous->object != item.object)
        mask |= objCHANGE_IDENTITY;
    return mask;
}

void objSetRenderKindHandler(uint8_t kind, const objRENDER_KIND_HANDLER& handler)
{
    gRenderKindHandlers[kind] = handler;
}

void objSetSubmitServices(const objSUBMIT_SERVICES& services) { gSubmitServices = services; }
const objSUBMIT_SERVICES& objGetSubmitServices() { return gSubmitServices; }

// Points at the live counters, not a snapshot: later submissions and resets show through it.
const uint32_t* objGetSubmitStats() { return gSubmitStats; }
void objResetSubmitStats()
{
    for (uint32_t& n : gSubmitStats)
        n = 0;
}

// Merges counts gathered through objSubmitItemsCounted into the shared totals, for work whose
// items were counted in a separate array.
void objAddSubmitStats(const uint32_t stats[objSUBMIT_STAT_COUNT])
{
    for (int i = 0; i < objSUBMIT_STAT_COUNT; ++i)
        gSubmitStats[i] += stats[i];
}

int32_t objSubmitItems(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t first, int32_t count,
                       const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix)
{
    return objSubmitItemsCounted(driver, items, first, count, state, viewPosition, viewMatrix, gSubmitStats);
}

// For each item it finds what changed, sends transform and palette, then material, shaders, format
// and streams, then constants, and finally draws. The caller's stats array must have
// objSUBMIT_STAT_COUNT entries, because counts are added to it without clearing. The result is the
// number of items that were not skipped; bad arguments give 0.
int32_t objSubmitItemsCounted(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t first, int32_t count,
                              const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix,
                              uint32_t stats[objSUBMIT_STAT_COUNT])
{
    (void)viewPosition;
    if (!items || first < 0 || count <= 0)
        return 0;
    const objSUBMIT_SERVICES& services = gSubmitServices;
    const vidDIP* last = nullptr;
    // The last pass draw whose material half was loaded.
    objPASS_DRAW lastPass;
    bool havePass = false;
    // Starts at a value no uint8_t group can have once lastGroup does the same below, so the first
    // alpha reference and the first material group are both seen as new.
    int32_t lastAlpha = -1;
    int32_t lastGroup = -1;
    int32_t submitted = 0;
    // Computed in 64 bits, so first + count cannot overflow for large values.
    const int64_t end = int64_t(first) + count;
    for (int64_t i = first; i < end; ++i) {
        const vidDIP& item = items[i];
        const uint16_t flags = item.flags;
        // A skipped item does not become last, so the next one is compared with the item whose
        // state was really sent.
        if ((flags & objITEM_PASS_OPTIONAL) && services.materialHasPass && !services.materialHasPass(item, state.pass))
            continue;
        const uint32_t mask = objItemChangeMask(last, item);
        const bool listsOk = SubmitThreadOk(item);
        const objRENDER_KIND_HANDLER& handler = gRenderKindHandlers[item.kind];

        if (flags & objITEM_TRANSFORM) {
            // Index 0xFFFF means the item has no matrix; the driver then gets a null transform
            // instead of keeping the previous item's.
            const m3dMATR* rows = listsOk && item.matrixIndex != 0xFFFF
                                      ? SubmitListEntry(vidDrawnPartMatrices(item.thread), int32_t(item.matrixIndex))
                                      : nullptr;
            driver.SetTransform(rows ? &rows->m[0][0] : nullptr);
        }
        if (flags & objITEM_PALETTE) {
            vidSCREEN_RECT rect;
            vidBONE_PART part;
            if (services.palette)
                services.palette(item, rect, part);
            driver.SetScreenRect(rect, (flags & objITEM_SCREEN_SPACE) ? 1 : 0);
            const vidBONE_MATRIX* bones =
                listsOk ? SubmitListEntry(vidDrawnBoneMatrices(item.thread), item.paletteMatrices) : nullptr;
            const vidBONE_EXTRA* extras =
                listsOk ? SubmitListEntry(vidDrawnBoneExtras(item.thread), item.paletteExtra) : nullptr;
            // Without bone matrices no palette is sent at all. Missing extras are allowed: the
            // driver gets null for them and true as the last argument.
            if (bones)
                driver.SetBonePalette(&bones->rows[0][0], extras ? &extras->groups[0][0] : nullptr, part, !extras);
        }
        bool groupChanged = false;
        if ((mask & objCHANGE_MATERIAL) && services.materialState) {
            uint8_t group = 0;
            if (const vidRENDER_STATE* material = services.materialState(item.stateA, &group)) {
                driver.ApplyMaterialState(*material);
                // The group is remembered only when a material was found, so an item with no
                // material leaves the comparison value alone.
                groupChanged = int32_t(group) != lastGroup;
                lastGroup = group;
            }
        }
        if (mask & objCHANGE_VERTEX_SHADER)
            driver.SetVertexShader(services.vertexShader ? services.vertexShader(item.state1) : nullptr);
        // A new material group sends the pixel shader again even when the item's own shader fields
        // are unchanged.
        if ((mask & objCHANGE_PIXEL_SHADER) || groupChanged)
            driver.SetPixelShader(services.pixelShader ? services.pixelShader(item.state2, item.word) : nullptr);
        if ((mask & objCHANGE_FORMAT) || (flags & objITEM_FORMAT_ALWAYS))
            driver.SetVertexFormat(vidGetVertexDecl(item.stateB), item.drawSource.values[0], item.drawSource.values[1]);
        // Streams depend on the object as well as the format, so two objects sharing a vertex
        // format still get their own streams.
        if (mask & (objCHANGE_FORMAT | objCHANGE_IDENTITY)) {
            const vidSTREAM_LAYOUT* layout =
                listsOk ? SubmitListEntry(vidDrawnLayouts(item.thread), int32_t(item.layout)) : nullptr;
            if (layout) {
                vidSTREAM_LIST list;
                vidSTREAM_SOURCE extra[2];
                if (services.streams)
                    services.streams(item, *layout, list, extra);
                driver.SetStreams(list);
                // 255 marks an unused spare slot. The second slot is looked at only when the first
                // is in use, so a layout has to fill them in that order.
                if (layout->spare[0] != 255) {
                    driver.SetStream(layout->spare[0], &extra[0]);
                    if (layout->spare[1] != 255)
                        driver.SetStream(layout->spare[1], &extra[1]);
                }
            }
        }
        if (mask & 0x182) {
            // Slot 0 counts draws, so the counters of kinds start one higher: kind 0 uses slot 1
            // and kind 3 uses slot 4.
            stats[item.kind + 1]++;
            if (handler.setKindState)
                handler.setKindState(driver, item);
        }
        // The reference goes out only when it changes, scaled from 0-255 to 0-1: 51 becomes 0.2.
        if (state.alphaTestMode == 1 && int32_t(item.alphaRef) != lastAlpha) {
            const float reg[4] = {float(item.alphaRef) / 255.0f, 0.0f, 0.0f, 0.0f};
            driver.SetPSConstants(objALPHA_REF_REGISTER, reg, 1);
            lastAlpha = item.alphaRef;
        }
        if (flags & objITEM_OBJECT_CONSTANTS) {
            stats[item.kind + 1]++;
            // Each query flag counts in one pass only: A in pass 0 and B in pass 1. An item with
            // just B is therefore not marked in pass 0.
            const bool shadow =
                ((flags & objITEM_QUERY_A) && state.pass == 0) || ((flags & objITEM_QUERY_B) && state.pass == 1);
            // Zeroed for each item, so a kind without an objectConstants handler sends zeros
            // instead of the previous object's values.
            float vector[4] = {};
            uint16_t record[5] = {};
            if (handler.objectConstants)
                handler.objectConstants(driver, item, shadow, vector, record);
            driver.SetObjectConstants(vector, record);
        }
        objPASS_DRAW passDraw;
        if (services.passDraw && services.passDraw(item, passDraw) && passDraw.pass && passDraw.object) {
            // Material constants are reloaded when the pass, record, key or block differs from the
            // last load, and also when either shader changed. With none of these, consecutive
            // items share one load.
            const bool changed = !havePass || passDraw.pass != lastPass.pass || passDraw.record != lastPass.record ||
                                 !(passDraw.key == lastPass.key) ||
                                 (mask & (objCHANGE_VERTEX_SHADER | objCHANGE_PIXEL_SHADER)) ||
                                 passDraw.block.block != lastPass.block.block;
            if (changed) {
                passDraw.pass->SetMaterialConstants(driver, passDraw.key, passDraw.block.block, passDraw.features,
                                                    passDraw.record);
                lastPass = passDraw;
                havePass = true;
            }
            // Sent for every pass draw, even when the material half was reused, because the
            // instance data belongs to the single item.
            passDraw.pass->SetInstanceConstants(driver, passDraw.instance, passDraw.key, passDraw.block,
                                                *passDraw.object, passDraw.features, passDraw.record);
        }
        if (flags & objITEM_DECOMPRESS)
            SubmitDecompression(driver, item);
        // An occlusion query around the draw for a low flag byte of 64 or
        // more (the pool batches the queries of a frame), once something
        // reads the answers.
        const bool queryOpen = (flags & 0xFF) >= 64 && vidVisibilityWanted() && driver.BeginQuery() >= 0;
        const float* ownView = (flags & objITEM_OWN_VIEW) && services.ownView ? services.ownView(item) : nullptr;
        // Overwrites the four view matrix registers for this draw only. They are set back to
        // viewMatrix after the draw, since later items without their own view expect it there.
        if (ownView)
            driver.SetVSConstants(0, ownView, 4);
        vidDRAW_RECORD record;
        if (services.drawRecord && services.drawRecord(item, record))
            driver.DrawIndexed(record);
        // Counts the item even when no draw record was found, which keeps this counter in step
        // with the returned number.
        stats[0]++;
        if (ownView)
            driver.SetVSConstants(0, &viewMatrix.m[0][0], 4);
        if (queryOpen) {
            // Bit 1 is the lowest bit of the pass and bit 0 tells whether the B flag is set: pass
            // 1 with B gives 3, pass 0 with B gives 1. The low two bits of queryWord are cleared
            // before it is passed with them.
            const uint32_t bits = uint32_t(state.pass & 1) << 1 | ((flags & objITEM_QUERY_B) ? 1u : 0u);
            driver.EndQuery(0, item.queryWord & ~uint64_t(3), bits);
        }
        // Keeps a pointer into the items array, not a copy, so the array must stay unchanged while
        // the loop runs.
        last = &item;
        ++submitted;
    }
    return submitted;
}

// Returns 0 for an empty queue, -1 when the driver is not ready, and otherwise the number of items
// submitted. The emptiness test comes first, so an empty queue never touches the driver.
int32_t objSubmitQueue(objQUEUE& queue, vidDRIVER_INTERFACE& driver, const m3dV& viewPosition,
                       const m3dMATR& viewMatrix)
{
    if (!queue.items || queue.count <= 0)
        return 0;
    if (!driver.IsReady())
        return -1;
    driver.ResetState();
    return objSubmitItems(driver, queue.items, queue.first, queue.count, queue.state, viewPosition, viewMatrix);
}

void objSetMipBiasSwitch(bool on) { gMipBiasSwitch.store(on); }

// Updates the queue's camera and the driver settings before it looks at skip, so a skipped queue
// still has both refreshed; it then returns -1 without drawing.
int32_t objSubmitQueueInView(objQUEUE& queue, vidDRIVER_INTERFACE& driver, bool skip)
{
    if (const rendVIEW* view = queue.view) {
        if (!(view->flags & rendVIEW_TRIM)) {
            const m3dV position = view->camera.GetPosition();
            queue.position[0] = position.x;
            queue.position[1] = position.y;
            queue.position[2] = position.z;
            queue.position[3] = 1.0f;
            // Trimmed views take their camera from the fixed tables. With an index outside them,
            // the position and matrix already stored in the queue are used.
            queue.viewMatrix = view->camera.GetView();
        } else if (view->index >= 0 && view->index < vidFIXED_CAMERA_COUNT) {
            const m3dV& position = vidFixedCameraPositions()[view->index];
            queue.position[0] = position.x;
            queue.position[1] = position.y;
            queue.position[2] = position.z;
            queue.position[3] = 1.0f;
            queue.viewMatrix = vidFixedCameraMatrices()[view->index];
        }
    }
    if (vidINTERFACE_SETTINGS* settings = driver.GetSettings()) {
        float bias = 0.0f;
        // Only pass 4 gets a bias: view kind 1 gives -1, kind 2 gives -2 and others 0. The value
        // is written for each queue, so a bias from an earlier queue does not carry over.
        if (queue.state.pass == 4 && gMipBiasSwitch.load())
            bias = queue.viewKind == 1 ? -1.0f : (queue.viewKind == 2 ? -2.0f : 0.0f);
        settings->mipBias = bias;
        settings->floatTarget = queue.renderTexture;
    }
    if (skip)
        return -1;
    const m3dV position = {queue.position[0], queue.position[1], queue.position[2]};
    return objSubmitQueue(queue, driver, position, queue.viewMatrix);
}

void objSubmitPass(objSUBMIT_PASS_JOB& job)
{
    // Set before the driver test, so a job without a driver also reads as started.
    job.started = true;
    if (!job.driver)
        return;
    vidDRIVER_INTERFACE& driver = *job.driver;
    // The driver is bound to this thread before the first queue uses it, and only if another
    // thread owns it.
    if (driver.GetOwnerThread() != osGetThreadIndex())
        driver.BindThread();
    for (objQUEUE& queue : job.queues) {
        // An empty queue is still processed while it has a pending query, so that the query can be
        // released below. Other empty queues keep their old result and drew values.
        if (queue.count <= 0 && !queue.pendingQuery)
            continue;
        queue.result = objSubmitQueueInView(queue, driver, job.skip);
        // Both 0 and -1 mean nothing was drawn, so an empty, skipped or unready queue gives up its
        // pending query in the same way.
        queue.drew = queue.result > 0;
        if (!queue.drew && queue.pendingQuery && job.releaseQuery)
            job.releaseQuery(queue);
    }
}

void objSUBMIT_PASS_JOB::Run(int threadIndex)
{
    (void)threadIndex;
    objSubmitPass(*this);
}

// Submits straight from a view's camera, without the readiness test and state reset of
// objSubmitQueue; the caller has to have the driver prepared.
int32_t objSubmitRange(vidDRIVER_INTERFACE& driver, const rendVIEW& view, const vidDIP* items, int32_t first,
                       int32_t count, const objPASS_STATE& state)
{
    const m3dV position = view.camera.GetPosition();
    const m3dMATR matrix = view.camera.GetView();
    if (vidDRIVER* video = vidGetDriver()) {
        // Held until the return, so the whole range is sent under one device lock. Without a
        // running video driver there is nothing to lock and the items go out directly.
        vidDEVICE_LOCK lock(*video, __FILE__, __LINE__);
        return objSubmitItems(driver, items, first, count, state, position, matrix);
    }
    return objSubmitItems(driver, items, first, count, state, position, matrix);
}

// The view number above bit 8 must be equal, the level must lie within low and high inclusive, and
// the item must have at least the key's low bits. For key group 0x305, item group 0x30D matches
// but 0x304 does not, as it lacks bit 0.
bool objItemMatchesKey(const vidDIP& item, const vidDRAW_KEY& key)
{
    const uint32_t lowBits = key.group & 0xFFu;
    return (item.group >> 8) == (key.group >> 8) && item.level >= key.low && item.level <= key.high &&
           (item.group & lowBits) == lowBits;
}

// Needs the items sorted by view number (group >> 8), because the view's range is found by two
// binary searches. For views 1, 1, 3, 3, 3, 5 and a key of view 3, lo becomes 2 and end becomes 5.
// A view that is not there gives an empty range, and first and last stay -1.
bool objFindItemRun(const vidDIP* items, int32_t count, const vidDRAW_KEY& key, int32_t& first, int32_t& last)
{
    first = last = -1;
    if (!items || count <= 0)
        return false;
    const uint32_t view = key.group >> 8;
    // The items of the view: [lo, hi).
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (uint32_t(items[mid].group >> 8) < view)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t end = lo;
    hi = count;
    while (end < hi) {
        const int32_t mid = end + (hi - end) / 2;
        if (uint32_t(items[mid].group >> 8) <= view)
            end = mid + 1;
        else
            hi = mid;
    }
    // Scanned one by one, since level and low bits are not assumed to be sorted. Items between
    // first and last may therefore fail the key.
    for (int32_t i = lo; i < end; ++i) {
        if (!objItemMatchesKey(items[i], key))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

// Submits only the matching items, as the span from objFindItemRun can have gaps. With matches at
// 4, 5 and 7 it makes two calls, for items 4-5 and for item 7, and returns 3 if none is skipped.
// Each call starts without a previous item, so state is sent again after a gap.
int32_t objSubmitItemRun(vidDRIVER_INTERFACE& driver, const vidDIP* items, int32_t count, const vidDRAW_KEY& key,
                         const objPASS_STATE& state, const m3dV& viewPosition, const m3dMATR& viewMatrix)
{
    int32_t first = -1, last = -1;
    if (!objFindItemRun(items, count, key, first, last))
        return 0;
    // Each stretch of matching items in one call, so that state carries
    // over inside the stretch.
    int32_t submitted = 0;
    for (int32_t i = first; i <= last;) {
        if (!objItemMatchesKey(items[i], key)) {
            ++i;
            continue;
        }
        // items[i] is known to match, so j moves at least one step and the outer loop always
        // advances.
        int32_t j = i;
        while (j <= last && objItemMatchesKey(items[j], key))
            ++j;
        submitted += objSubmitItems(driver, items, i, j - i, state, viewPosition, viewMatrix);
        i = j;
    }
    return submitted;
}
