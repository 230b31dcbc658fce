/*
 * Turns the frame's instances and scene objects into draw items on several job threads. Instance
 * jobs take slots from a shared counter, validate the instance, register its parts, fill its bone
 * palette and then build the items of each part; object jobs take blocks of a list, work out which
 * views see each object and push those that are seen. Validation can also run ahead in batches,
 * with the instance's prepared state deciding which thread does the work. The frame data and the
 * hooks are plain globals read by these jobs, so they have to be set before the jobs start and
 * stay unchanged while they run.
 */
#include "engine/draw/vid_push_inst.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/draw/obj_pass_switch.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_mtl_setup.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_box_hull.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr int32_t kSlots = objSCENE_INSTANCE_SLOTS;
constexpr uint32_t kBoneHidden = 0x41100DF;       // bone object kind flags: collapsed
constexpr uint32_t kBoneOwnExtra = 0x40000;       // bone object second word: has extra data
constexpr uint32_t kBoneShownAnyway = 0x400000;   // bone object kind flag
constexpr uint32_t kAncestorHidden = 0x100040;    // an ancestor's kind flags: zeros
// Part kind flags that keep a part out of the draw items: 0x45100DF but
// the material setup's light-data mark (vidMTL_OBJ_OWN_DRAW_LIST), which
// would keep the part for a draw list of its own. No such list is drawn, so
// a marked part goes into the ordinary lists, as the static level objects
// with the same mark do.
constexpr uint32_t kPartSkip = 0x45100DF & ~vidMTL_OBJ_OWN_DRAW_LIST;
constexpr uint32_t kPartNotDrawn = 0x80000;
constexpr uint32_t kPartHideMarked = 0x200000;
constexpr uint32_t kPartViewObject = 0x80000000u;
constexpr uint32_t kPartKeepMatrix = 0x2000000;
constexpr int kCollapseLimit = 250;

std::atomic<int32_t> gInstanceCounter{0};
vidFRAME_RENDER gFrame;
vidPUSH_HOOKS gHooks;

void ZeroMatrix(m3dMATR& m) { m = {}; }

// Stores the transpose without the source's fourth column: m.m[3][0] lands in rows[0][3].
void StoreBone(const m3dMATR& m, vidBONE_MATRIX& out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.rows[r][c] = m.m[c][r];
}

bool CollapseBit(const objSKELETON& s, int32_t bone)
{
    // The limit bounds the mask words read: bone 37 is bit 5 of word 1, while bone 250 and above
    // count as not collapsed without touching the mask.
    const int32_t limit = s.boneCount < kCollapseLimit ? s.boneCount : kCollapseLimit;
    return s.collapseMask && bone < limit && ((s.collapseMask[bone >> 5] >> (bone & 31)) & 1);
}

// Waits for another thread's validation of the instance to end.
void WaitValidated(objINSTANCE* instance)
{
    // Only a claimed state is waited on; free or done ends the loop at once. The acquire load
    // pairs with the release store that ends vidValidateInstance, so the view mask written by the
    // other thread is visible afterwards.
    while (instance->PreparedState().load(std::memory_order_acquire) == objPREP_CLAIMED)
        std::this_thread::yield();
}

}   // namespace

void vidSetFrameRender(const vidFRAME_RENDER& frame) { gFrame = frame; }
const vidFRAME_RENDER& vidGetFrameRender() { return gFrame; }
void vidSetPushHooks(const vidPUSH_HOOKS& hooks) { gHooks = hooks; }

// A finished pass leaves the counter at or past the slot count, so without this reset the next
// pass would find no slot to push.
void vidResetInstanceCounter() { gInstanceCounter.store(0, std::memory_order_relaxed); }

void vidResetInstanceStates(objSCENE* scene)
{
    if (!scene)
        return;
    // Must not overlap a validation: freeing a claimed instance would let a second thread claim it
    // while the first still works on it.
    for (int32_t i = 0; i < kSlots; ++i)
        if (objINSTANCE* instance = scene->GetInstance(i))
            instance->PreparedState().store(objPREP_FREE, std::memory_order_relaxed);
}

// --- validation --------------------------------------------------------------------------------

void vidValidateInstance(objINSTANCE* instance, const rendVIEW_LIST& views, uint32_t frameValue, float frameFloat)
{
    // One thread wins the change from free to claimed and does the work. The others return at
    // once, perhaps before it is finished, so a caller that needs the result must wait with
    // WaitValidated.
    int32_t expected = objPREP_FREE;
    if (!instance->PreparedState().compare_exchange_strong(expected, objPREP_CLAIMED, std::memory_order_acq_rel))
        return;
    if (instance->GetFlags() & vidINST_REFRESH)
        instance->Update(objDIRTY_TREE);
    // Outside the render set the mask is emptied rather than left alone, so that
    // vidPrepareInstance does not draw the instance in views kept from an earlier validation.
    if (instance->GetFlags2() & objINST2_IN_RENDER_SET)
        instance->UpdateViewSet(views.views, views.count, views.primaryCount, frameValue, frameFloat);
    else
        instance->SetViewMask(0);
    instance->PreparedState().store(objPREP_DONE, std::memory_order_release);
}

// --- the bone palette ---------------------------------------------------------------------------

void vidComputeBonePalette(objINSTANCE* instance, vidBONE_MATRIX* matrices, vidBONE_EXTRA* extras)
{
    // Both output arrays need room for boneCount entries, as the loop writes by bone index.
    const objSKELETON* skeleton = instance->GetSkeleton();
    if (!skeleton || !matrices || !extras)
        return;
    const int32_t n = skeleton->boneCount;
    const int32_t objects = instance->GetObjectCount();
    const bool inverse = skeleton->inverseBind && !(skeleton->flags & objSKEL_NO_INVERSE_BIND);
    for (int32_t i = 0; i < n; ++i) {
        m3dMATR bone;
        // Zero is the result for a bone that is hidden or finds no placement: it sends all
        // positions to one point, so triangles wholly on such bones have no area.
        ZeroMatrix(bone);
        bool fromAncestor = false;
        m3dOBJECT* b = instance->GetObject(i);
        if (b) {
            // A bone with extra data of its own also stays zero unless kBoneShownAnyway is set; a
            // kBoneHidden bit wins over both.
            if (!(b->flags & kBoneHidden) && (!(b->hideFlags & kBoneOwnExtra) || (b->flags & kBoneShownAnyway)))
                bone = b->AllocWorldMatrix();
        } else if (!CollapseBit(*skeleton, i)) {
            m3dMATR acc;
            acc.SetIdentity();
            // A bone without an object is placed from its nearest ancestor that has one, gathering
            // local matrices on the way. If bone 7 has parent 5, also without an object, and 5 has
            // parent 2 with one, the result is locals[7] * locals[5] * world of 2. The step count
            // ends the walk even if the parent table loops.
            for (int32_t m = i, steps = 0; m >= 0 && m < objects && steps <= objects; ++steps) {
                if (m3dOBJECT* o = instance->GetObject(m)) {
                    if (!(o->flags & kAncestorHidden)) {
                        m3dMATR::Mul(acc, o->GetWorld(), bone);
                        fromAncestor = true;
                    }
                    // The first object met decides alone: when it is hidden the bone stays zero,
                    // and no higher ancestor is tried.
                    break;
                }
                // Only the first n indices have a local matrix and a parent; past them, or without
                // locals, the chain cannot go on and the bone stays zero.
                if (!skeleton->locals || m >= n)
                    break;
                m3dMATR next;
                m3dMATR::Mul(acc, skeleton->locals[m], next);
                acc = next;
                m = skeleton->parents ? skeleton->parents[m] : -1;
            }
        }
        // A zero matrix stays zero through this product, so hidden bones remain collapsed.
        if (inverse) {
            m3dMATR placed;
            m3dMATR::Mul(skeleton->inverseBind[i], bone, placed);
            bone = placed;
        }
        StoreBone(bone, matrices[i]);

        vidBONE_EXTRA& extra = extras[i];
        if (b && (b->hideFlags & kBoneOwnExtra)) {
            const m3dOBJ_GEOM* g = b->geom;
            if ((skeleton->flags & objSKEL_EXTRA_DATA) && g) {
                extra.groups[0][0] = float(g->words[0]);
                extra.groups[0][1] = float(g->words[1]);
                extra.groups[0][2] = float(g->tagWord);
                extra.groups[0][3] = float(g->counter);
            }
            m3dCOLOR colour;
            // Without geometry the colour is white, 255 / 255 = 1.0 in each channel, at opacity 1.
            // With geometry the fourth value is its opacity field, not the alpha of its constant
            // colour.
            colour.SetARGB(g ? g->constantColor : 0xFFFFFFFFu);
            extra.groups[1][0] = colour.r / 255.0f;
            extra.groups[1][1] = colour.g / 255.0f;
            extra.groups[1][2] = colour.b / 255.0f;
            extra.groups[1][3] = g ? g->opacity : 1.0f;
        } else if (fromAncestor) {
            // A bone placed by an ancestor has no data of its own and gets neutral values: zeros,
            // then white at full opacity.
            for (int k = 0; k < 4; ++k) {
                extra.groups[0][k] = 0.0f;
                extra.groups[1][k] = 1.0f;
            }
        }
    }
}

// --- the push ------------------------------------------------------------------------------------

void vidPrepareInstance(int thread, objINSTANCE* instance, const rendVIEW_LIST& views, uint32_t frameValue,
                        float frameFloat)
{
    // Harmless after a batch has validated the instance: the state is then done, the claim fails
    // and the existing result is used.
    vidValidateInstance(instance, views, frameValue, frameFloat);
    WaitValidated(instance);
    // The mask is read before the state is freed. Once free, the instance can be claimed again and
    // its mask rewritten, so the rest of the function works from this copy.
    const uint64_t viewMask = instance->GetViewMask();
    instance->PreparedState().store(objPREP_FREE, std::memory_order_release);
    if (!viewMask)
        return;
    // The level-of-detail cross-fade goes into the geometry it draws.
    instance->ApplyLodFade();

    if (instance->GetFlags2() & vidINST2_KEEP_MATRICES) {
        for (int32_t i = 0; i < instance->GetObjectCount(); ++i) {
            m3dOBJECT* o = instance->GetObject(i);
            if (!o || !(o->flags & kPartKeepMatrix))
                continue;
            const m3dMATR world = o->AllocWorldMatrix();
            // The matrix is allocated on the first pass that needs it, then stays with the object
            // and is overwritten in place.
            if (!o->prevWorldMatrix) {
                o->prevWorldMatrix = new m3dMATR();
                o->prevWorldMatrix->SetIdentity();
            }
            *o->prevWorldMatrix = world;
        }
    }

    const int32_t partCount = instance->GetPartCount();
    // Registration is a loop of its own ahead of the draw items, because the stream hook reads
    // render records that registration may rebuild. Parts left out later for a kPartSkip flag are
    // still registered here.
    for (int32_t p = 0; p < partCount; ++p) {
        m3dOBJECT* part = instance->GetPart(p);
        if (!part)
            continue;
        if (!(part->flags & kPartNotDrawn) && gHooks.registerPart)
            gHooks.registerPart(part);
        if ((part->flags & kPartViewObject) && gHooks.reportViewObject)
            gHooks.reportViewObject(part, viewMask);
    }

    // An offset of -1 means no palette. It stays so for an instance without bones or when the
    // reservation yields nothing, and the parts are built all the same.
    int16_t paletteMatrices = -1, paletteExtra = -1;
    const objSKELETON* skeleton = instance->GetSkeleton();
    if (skeleton && skeleton->boneCount > 0) {
        vidReservePalette(skeleton->boneCount, thread, paletteMatrices, paletteExtra);
        if (paletteMatrices >= 0)
            vidComputeBonePalette(instance, vidThreadBoneMatrices(thread).data() + paletteMatrices,
                                  vidThreadBoneExtras(thread).data() + paletteExtra);
    }

    const uint32_t instFlags = instance->GetFlags();
    const bool objectMasks = (instance->GetFlags2() & objINST2_OBJECT_VIEW_MASKS) != 0;
    const float* distances = instance->GetViewDistances();
    for (int32_t p = 0; p < partCount; ++p) {
        m3dOBJECT* part = instance->GetPart(p);
        if (!part || !part->geom || (part->flags & (kPartSkip | kPartNotDrawn)))
            continue;
        if ((instFlags & vidINST_HIDE_MARKED) && (part->flags & kPartHideMarked))
            continue;
        // A node hidden on its own (a breakable's piece no body shows, or
        // one whose body was removed) is not drawn; the flag is the node's
        // alone, so its children, parts of their own, decide for themselves.
        if (part->hideFlags & m3dHIDE_NODE)
            continue;
        // With vidPartStreams as the hook, the set lives in storage that the thread's next call
        // overwrites, so a part's items are built before the next part asks for its streams.
        const vidSTREAM_SET* streams = gHooks.partStreams ? gHooks.partStreams(part) : nullptr;
        if (!streams)
            continue;
        uint64_t mask = viewMask;
        float values[objINSTANCE::kViewSlots];
        const float* perView = distances;
        if (objectMasks) {
            // A per-object mask holds view bits in 0 to 49 and two 7-bit distances above them:
            // bits 50 to 56 for view 0 and 57 to 63 for view 1.
            mask = instance->GetObjectViewMask(part->nodeIndex);
            // Distance bits alone do not make the part visible; without a view bit it is skipped.
            if (!(mask & ((uint64_t(1) << 50) - 1)))
                continue;
            // The instance's distances serve every part, so the overrides go into a copy.
            std::memcpy(values, distances, sizeof(values));
            const uint32_t highWord = uint32_t(mask >> 32);
            // Bit 50 of the mask is bit 18 of the high word. A field of 12 there gives a distance
            // of 12.0; the largest is 127.
            if (mask & 1)
                values[0] = float((highWord >> 18) & 0x7F);
            if ((mask & 2) && views.primaryCount > 1)
                values[1] = float(highWord >> 25);
            perView = values;
        }
        vidBuildPartDips(views, part, *streams, mask, perView, thread, paletteMatrices, paletteExtra, true);
    }
}

void vidPUSH_INST_JOB::Run(int threadIndex)
{
    const vidFRAME_RENDER& frame = gFrame;
    if (!frame.scene || !frame.views)
        return;
    int32_t i = gInstanceCounter.fetch_add(1, std::memory_order_relaxed);
    while (i < kSlots) {
        // Each thread draws its next slot before working on the current one, so that it can
        // prefetch that instance. Since j becomes i, no drawn slot is lost: two threads may handle
        // 0, 2 and 1, 3.
        const int32_t j = gInstanceCounter.fetch_add(1, std::memory_order_relaxed);
        objINSTANCE* instance = frame.scene->GetInstance(i);
        if (instance && (instance->GetFlags2() & objINST2_IN_RENDER_SET)) {
            // The next slot may lie past the end while the current one is still valid.
            if (j < kSlots)
                if (objINSTANCE* next = frame.scene->GetInstance(j))
                    __builtin_prefetch(next);
            vidPrepareInstance(threadIndex, instance, *frame.views, frame.frameValue, frame.frameFloat);
        }
        i = j;
    }
}

// --- validation batches ------------------------------------------------------------------------

bool vidVALIDATE_INST_JOB::Add(objINSTANCE* instance)
{
    // False means the batch was full and did not take the instance.
    if (count >= kMaxInstances)
        return false;
    instances[count++] = instance;
    return true;
}

void vidVALIDATE_INST_JOB::Run(int)
{
    // This mode refreshes bounds and matrices and empties the view mask without claiming the
    // instance, so the prepared state stays as it was.
    if (updateOnly) {
        for (int32_t i = 0; i < count; ++i) {
            instances[i]->Update(objDIRTY_BOUNDS | objDIRTY_MATRIX);
            instances[i]->SetViewMask(0);
        }
        return;
    }
    views = gFrame.views;
    if (views)
        for (int32_t i = 0; i < count; ++i)
            vidValidateInstance(instances[i], *views, gFrame.frameValue, gFrame.frameFloat);
    views = nullptr;
}

void vidVALIDATE_BATCHES::Reset()
{
    for (vidVALIDATE_INST_JOB& b : m_batches)
        b.Reset();
    next = 0;
    m_current = 0;
}

int32_t vidVALIDATE_BATCHES::Append(objINSTANCE* instance)
{
    // Once all batches are full the instance is not stored and kBatches is returned, as it was by
    // the call that filled the last batch. Otherwise the result is the batch now open, so a rise
    // by one tells that the previous batch is full.
    if (m_current >= kBatches)
        return m_current;
    vidVALIDATE_INST_JOB& batch = m_batches[m_current];
    batch.Add(instance);
    if (batch.IsFull())
        ++m_current;
    return m_current;
}

// --- the scene-object push job -----------------------------------------------------------------

namespace {

// Views below the camera count (the list's primary views): the main
// cameras whose distances the push refreshes.
uint64_t PushCameraBits(const rendVIEW_LIST& views)
{
    const int cameras = std::min(views.primaryCount, vidPUSH_MAX_VIEWS);
    if (cameras <= 0)
        return 0;
    // Three cameras give (1 << 3) - 1, bits 0 to 2. The case of 64 is apart because shifting a
    // 64-bit value by 64 is undefined.
    return cameras >= 64 ? ~uint64_t(0) : (uint64_t(1) << cameras) - 1;
}

// In frame 10, stamps of 8 and later are recent.
bool StampIsRecent(uint32_t stamp)
{
    // Signed, so that the first two frames count every stamp as recent
    // instead of wrapping below zero.
    return int64_t(stamp) >= int64_t(gFrame.frameValue) - 2;
}

}   // namespace

void objPushToRenderLists(const rendVIEW_LIST& views, m3dOBJECT* object, uint64_t viewMask, const float* distances,
                          int32_t targetList)
{
    if (!object || !viewMask)
        return;
    // An installed pushObject hook replaces the built-in path entirely, stream lookup included.
    if (gHooks.pushObject) {
        gHooks.pushObject(views, object, viewMask, distances, targetList);
        return;
    }
    const vidSTREAM_SET* streams = gHooks.partStreams ? gHooks.partStreams(object) : nullptr;
    if (streams)
        vidBuildPartDips(views, object, *streams, viewMask, distances, targetList, -1, -1, true);
}

void vidPUSH_JOB::SetupPush(int32_t count, m3dOBJECT* const* objects, const m3dBOX* boxes)
{
    m_objectCount = objects && count > 0 ? count : 0;
    // The arrays are kept by pointer, not copied, so they must stay alive and unchanged until the
    // run has ended.
    m_objects = objects;
    m_boxes = boxes;
    // Rounds up so that a partial last block is handed out too: with blocks of 32, 33 objects give
    // (33 + 31) / 32 = 2. The 64-bit sum cannot overflow for a count near the 32-bit limit.
    m_blockCount = int32_t((int64_t(m_objectCount) + vidPUSH_BLOCK_OBJECTS - 1) / vidPUSH_BLOCK_OBJECTS);
}

void vidPUSH_JOB::BeginSubmission(uint8_t mode, int32_t targetList)
{
    m_mode = mode;
    m_targetList = targetList;
    m_distanceBoxes = objGetBoxHullSet();
    // Published to the job threads by the job manager's queueing, which
    // comes after this store.
    m_blockCounter.store(0, std::memory_order_relaxed);
}

// Each submission restarts the block counter and replaces mode and target list, so an earlier run
// of the same job must be over first.
void vidPUSH_JOB::Submit(jbmMANAGER& manager, uint32_t mask, uint8_t mode, int32_t targetList)
{
    BeginSubmission(mode, targetList);
    manager.AddJob(mask, this);
}

uint64_t vidPUSH_JOB::ViewMask(const rendVIEW_LIST& views, const m3dOBJECT* object, const m3dBOX& box, float* distances,
                               uint8_t mode)
{
    const int count = std::min({views.count, vidPUSH_MAX_VIEWS, rendVIEW_LIST::kMaxViews});
    const uint32_t group = object->flags64[0];
    const uint8_t visibility = object->byte;
    uint64_t mask = 0;
    for (int i = 0; i < count; ++i) {
        const rendVIEW& view = views.views[i];
        const uint32_t flags = view.flags;
        if (mode == vidPUSH_GROUP) {
            // The low half of the group must equal the view's first value and the high half must
            // share a bit with the second: group 0x00060002 fits a view with 2 and 4, but not one
            // with 2 and 1. The disabled and exclusion flags are not looked at in this mode.
            if (view.shorts[0] != (group & 0xFFFF) || !(view.shorts[1] & (group >> 16)))
                continue;
        } else {
            if (flags & vidVIEW_DISABLED)
                continue;
            // The view's flag chooses which set of object flags excludes the object from it.
            if (object->flags & ((flags & vidVIEW_EXCLUDE_SELECT) ? vidOBJ_EXCLUDE_SELECTED : vidOBJ_EXCLUDE))
                continue;
        }
        if (((flags & vidVIEW_NEEDS_VISIBLE_2) && !(visibility & 0x2)) ||
            ((flags & vidVIEW_NEEDS_VISIBLE_4) && !(visibility & 0x4)) ||
            ((flags & vidVIEW_SKIP_MARKED) && !(flags & vidVIEW_KEEP_MARKED) && (visibility & 0x1)))
            continue;
        // A true result rejects the box for this view.
        if (view.camera.GetFrustum().TestBox(box))
            continue;
        float distance = 0.0f;
        // This test both drops boxes beyond the view's range and supplies the distance stored
        // below.
        if (!box.SphereTest(view.camera.GetPosition(), view.range[0], nullptr, &distance, nullptr))
            continue;
        // Distances go by eye slot, mask bits by view index: view 5 with eye slot 1 sets bit 5 and
        // distances[1]. If views share a slot, the last accepted one stays.
        if (distances && view.eyeSlot < vidPUSH_MAX_VIEWS)
            distances[view.eyeSlot] = distance;
        mask |= uint64_t(1) << i;
    }
    return mask;
}

bool vidPUSH_JOB::WasPushedRecently(const m3dOBJECT* object)
{
    return object && StampIsRecent(object->frameStamp.load(std::memory_order_relaxed));
}

bool vidPUSH_JOB::WasInstancePushedRecently(const objINSTANCE* instance)
{
    return instance && StampIsRecent(instance->GetFrameStamp());
}

void vidPUSH_JOB::PushObject(const rendVIEW_LIST& views, m3dOBJECT* object, const m3dBOX& box, uint32_t frameCounter,
                             int32_t targetList)
{
    // Readers take the entries of the views in the mask (by view index) and
    // of their eye slots: only those are made far first.
    float distances[vidPUSH_MAX_VIEWS];
    const int used = std::clamp(std::max(views.count, views.eyeCount), 0, vidPUSH_MAX_VIEWS);
    std::fill(distances, distances + used, vidPUSH_FAR_DISTANCE);
    const uint64_t mask = ViewMask(views, object, box, distances, m_mode);
    if (!mask)
        return;
    // One frame in five per object, spread by the sub-object index.
    const uint64_t cameras = mask & PushCameraBits(views);
    // Object 7 refreshes in frames 3, 8 and 13, as (7 + 3) % 5 is 0. In other frames the box
    // distances from ViewMask stand. The 16-bit cast makes an index of -1 count as 65535.
    const bool refresh = (object->stateFlags & vidRFLAG_DISTANCES_EVERY_FRAME) ||
                         (uint32_t(uint16_t(object->nodeIndex)) + frameCounter) % 5 == 0;
    if (refresh && cameras) {
        // Clearing the lowest set bit each round visits just the cameras that see the object: bits
        // 101 give views 0 and 2.
        for (uint64_t bits = cameras; bits; bits &= bits - 1) {
            const rendVIEW& view = views.views[__builtin_ctzll(bits)];
            if (view.eyeSlot >= vidPUSH_MAX_VIEWS)
                continue;
            distances[view.eyeSlot] = m_distanceBoxes
                                          ? m_distanceBoxes->ObjectDistance(object, view.camera.GetPosition())
                                          : vidPUSH_FAR_DISTANCE;
        }
    }
    // Returning before the stamp is stored keeps such an object from counting as recently pushed.
    if (object->flags & vidOBJ_NEVER_PUSHED)
        return;
    object->frameStamp.store(frameCounter, std::memory_order_relaxed);
    objUpdatePassFarFlags(object, uint32_t(mask), uint32_t(mask >> 32), distances);
    objPushToRenderLists(views, object, mask, distances, targetList);
}

void vidPUSH_JOB::RunPush(int threadIndex)
{
    const rendVIEW_LIST* views = gFrame.views;
    if (m_objectCount <= 0 || !views)
        return;
    const uint32_t frameCounter = gFrame.frameValue;
    // A negative target list means that each thread fills the list of its own index, so threads do
    // not share one.
    const int32_t targetList = m_targetList >= 0 ? m_targetList : threadIndex;
    // Interruption is looked at between blocks only: a block once taken is finished, and the
    // blocks not yet taken are left unpushed.
    while (!IsInterrupted()) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const int32_t block = m_blockCounter.fetch_add(1, std::memory_order_relaxed);
        if (block >= m_blockCount)
            break;
        const int64_t first = int64_t(block) * vidPUSH_BLOCK_OBJECTS;
        // The last block ends at the object count: with blocks of 32 and 33 objects, block 1
        // covers index 32 alone.
        const int64_t end = std::min<int64_t>(first + vidPUSH_BLOCK_OBJECTS, m_objectCount);
        for (int64_t i = first; i < end; ++i) {
            m3dOBJECT* object = m_objects[i];
            if (!object)
                continue;
            // Without a box array the bounds of the object's geometry description are used; an
            // object without a description is then skipped.
            if (m_boxes)
                PushObject(*views, object, m_boxes[i], frameCounter, targetList);
            else if (const m3dGEOM_DESC* desc = object->GetDesc())
                PushObject(*views, object, desc->bounds, frameCounter, targetList);
        }
    }
}

void vidPUSH_STAT_JOB::SetList(int32_t count, m3dOBJECT* const* objects, const m3dBOX* boxes)
{
    m_listCount = count;
    m_list = objects;
    m_listBoxes = boxes;
}

bool vidPUSH_STAT_JOB::Prepare()
{
    SetupPush(m_listCount, m_list, m_listBoxes);
    BeginSubmission(vidPUSH_NORMAL);
    // False for an empty list, when there is nothing to run.
    return GetObjectCount() > 0;
}

bool vidPUSH_STATIC_SM_JOB::Prepare()
{
    m_candidates.Clear();
    m_candidateBoxes.Clear();
    if (m_collector)
        m_collector(m_candidates, m_candidateBoxes);
    // Boxes only when the collector gave one per candidate.
    const bool boxes = m_candidateBoxes.Count() == m_candidates.Count();
    // The job points into the candidate arrays, which the next Prepare clears and refills, so a
    // run must end before that call.
    SetupPush(m_candidates.Count(), m_candidates.Data(), boxes ? m_candidateBoxes.Data() : nullptr);
    BeginSubmission(vidPUSH_GROUP);
    return GetObjectCount() > 0;
}
