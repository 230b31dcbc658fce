// The grass entity's frames: how far the cameras are from each batch, the
// active list, the constant blocks and the draw list the grass pass takes.
#include <algorithm>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/env/grass/grs_entity.h"
#include "engine/env/services/grs_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/video/vid_driver.h"

namespace {

// Batches evaluated per frame grow from 1 with a still camera to all of
// them with a camera that moved this far.
constexpr float kFullMove = 3.0f;
// A camera moving more than this re-evaluates the active batches.
constexpr float kActiveMove = 0.1f;

// grsBoxDistance, inlined in the evaluation of every batch.
inline float BoxDistance(const grsORIENTED_BOX& box, const m3dV& point, float limit)
{
    // Works in coordinates measured from the box's corner along its edges, so a point inside has
    // each of the three between 0 and the matching extent. World height needs no projection
    // because the box stands upright.
    const m3dV d = point - box.corner;
    const float along[3] = {d.x * box.axisA[0] + d.z * box.axisA[1], d.y, d.x * box.axisB[0] + d.z * box.axisB[1]};
    float outside = 0.0f;
    for (int32_t a = 0; a < 3; ++a) {
        // The gap is 0 between the two sides, else the overshoot past the nearer one: with an
        // extent of 10, 13 gives max(-13, 3) = 3 and -2 gives max(2, -12) = 2.
        const float gap = std::max(0.0f, std::max(-along[a], along[a] - box.extent[a]));
        outside += gap * gap;
    }
    // Comparing squares spares the root for points out of range. The limit + 1 returned then is
    // only a mark for "too far", not a distance to use.
    if (outside > limit * limit)
        return limit + 1.0f;
    return std::sqrt(outside);
}

// A batch's render object carries the hidden flag exactly while the batch
// is out of the active list (UpdateActive keeps the two together), which
// the walk reads without reaching the object.
bool IsHidden(const grsBATCH& batch) { return !batch.link.linked; }

}   // namespace

grsORIENTED_BOX grsBatchBox(const grsBATCH& batch)
{
    grsORIENTED_BOX box;
    box.corner = {batch.origin[0], batch.minY, batch.origin[1]};
    const float lengthA = std::sqrt(batch.edgeA[0] * batch.edgeA[0] + batch.edgeA[1] * batch.edgeA[1]);
    const float lengthB = std::sqrt(batch.edgeB[0] * batch.edgeB[0] + batch.edgeB[1] * batch.edgeB[1]);
    // An edge of (3, 4) gives length 5 and axis (0.6, 0.8). An edge of length 0 keeps the zero
    // axis, which avoids dividing by zero and makes every point measure 0 along it.
    if (lengthA > 0.0f) {
        box.axisA[0] = batch.edgeA[0] / lengthA;
        box.axisA[1] = batch.edgeA[1] / lengthA;
    }
    if (lengthB > 0.0f) {
        box.axisB[0] = batch.edgeB[0] / lengthB;
        box.axisB[1] = batch.edgeB[1] / lengthB;
    }
    box.extent[0] = lengthA;
    box.extent[1] = batch.maxY - batch.minY;
    box.extent[2] = lengthB;
    return box;
}

float grsBoxDistance(const grsORIENTED_BOX& box, const m3dV& point, float limit)
{
    return BoxDistance(box, point, limit);
}

// Keeps the distance to the nearest camera in range. With no camera, or none in range, the far
// distance stays and the batch counts as faded. Only the distance, the flag and the fade change
// here; the active list follows in UpdateActive.
void grsGRASS::EvaluateBatch(int32_t index, const m3dV* cameras, int32_t cameraCount)
{
    grsBATCH& batch = m_batches[index];
    const m3dV centre = {batch.sphere[0], batch.sphere[1], batch.sphere[2]};
    float d = grsFAR_DISTANCE;
    for (int32_t c = 0; c < cameraCount; ++c) {
        const float reach = batch.sphere[3] + batch.fadeEnd;
        // A cheap rejection before the box is measured: a camera farther from the centre than the
        // radius plus fadeEnd cannot be within fadeEnd of anything the sphere encloses.
        if ((cameras[c] - centre).LengthSq() > reach * reach)
            continue;
        const float distance = BoxDistance(m_boxes[index], cameras[c], batch.fadeEnd);
        if (distance <= batch.fadeEnd)
            d = std::min(d, distance);
    }
    batch.distance = d;
    if (d > batch.fadeEnd) {
        batch.flags |= grsBATCH_FADED;
        batch.fade = 0.0f;
        return;
    }
    batch.flags &= uint8_t(~grsBATCH_FADED);
    // With fadeStart 20 and fadeEnd 30, a distance of 18 gives 1 and 25 gives (30 - 25) / 10 =
    // 0.5. The division is reached only when fadeStart < d <= fadeEnd, so the divisor is above
    // zero even for batches whose two values are equal.
    if (d <= batch.fadeStart)
        batch.fade = 1.0f;
    else
        batch.fade = std::clamp((batch.fadeEnd - d) / (batch.fadeEnd - batch.fadeStart), 0.0f, 1.0f);
}

void grsGRASS::Update()
{
    entENTITY::Update();
    UpdateDistances();
}

void grsGRASS::UpdateDistances()
{
    const int32_t total = m_batches.Count();
    if (total == 0)
        return;
    // The clock advances only while there are batches, because of the return above.
    m_clock += gsFRAME_STATE::GetFrameTime();
    if (objINSTANCE* instance = GetInstance()) {
        const vidDRIVER* driver = vidGetDriver();
        // Read every frame, so a changed setting takes effect on the next update. Without a driver
        // the grass counts as switched on.
        const bool grassOff = driver && driver->GetCurrentSettings().renderGrass == 0;
        if (grassOff)
            instance->SetFlagsOn(objINST_DISABLED);
        else
            instance->SetFlagsOff(objINST_DISABLED);
    }

    const int32_t cameraCount = gsGetCameraCount();
    // After a change of count the old positions belong to other cameras. From the reset point, a
    // camera at least kFullMove away counts as having jumped, which evaluates every inactive batch
    // this frame.
    if (m_cameraPositions.Count() != cameraCount) {
        m_cameraPositions.Clear();
        m_cameraPositions.Resize(cameraCount, m3dV{grsCAMERA_RESET, grsCAMERA_RESET, grsCAMERA_RESET});
    }
    int32_t n = 1;
    float moved = 0.0f;
    for (int32_t c = 0; c < cameraCount; ++c) {
        // Starts from the last position, so a camera whose position is not written counts as
        // standing still.
        m3dV now = m_cameraPositions[c];
        gsGetCameraPosition(c, now);
        const float step = (now - m_cameraPositions[c]).Length();
        m_cameraPositions[c] = now;
        // With 101 batches, a step of 1.5 gives 1 + 0.5 * 100 = 51 evaluations, and a step of 3 or
        // more gives all 101. The camera that moved most decides.
        const float r = 1.0f + std::clamp(step / kFullMove, 0.0f, 1.0f) * float(total - 1);
        n = std::max(n, int32_t(r));
        moved = std::max(moved, step);
    }
    // Serves one update. Setting moved to 1 lifts it over kActiveMove, so the active batches are
    // evaluated as well as the inactive ones.
    if (m_forceAll) {
        n = total;
        m_forceAll = false;
        moved = 1.0f;
    }
    const m3dV* cameras = m_cameraPositions.Data();
    // Round robin over the inactive batches, from where the last frame
    // stopped.
    m_roundRobin = m_roundRobin < total ? m_roundRobin : 0;
    int32_t evaluated = 0;
    // Active batches are passed over without counting towards n, so visited is what ends the loop
    // when fewer than n batches are inactive.
    for (int32_t visited = 0; visited < total && evaluated < n; ++visited) {
        const int32_t i = m_roundRobin;
        m_roundRobin = (m_roundRobin + 1) % total;
        if (IsHidden(m_batches[i])) {
            EvaluateBatch(i, cameras, cameraCount);
            ++evaluated;
        }
    }
    // A lone batch is evaluated every frame, even while it is active and the cameras stand still,
    // when neither the loop above nor the walk below would reach it.
    if (total == 1)
        EvaluateBatch(0, cameras, cameraCount);
    // The walk can follow the links directly because EvaluateBatch never relinks anything.
    if (moved > kActiveMove)
        for (int32_t i = m_activeHead; i >= 0; i = m_batches[i].link.next)
            EvaluateBatch(i, cameras, cameraCount);
}

// Puts the batch at the head of the list. It must not be linked already, or its old neighbours
// would keep pointing at it and the count would be too high; UpdateActive checks this first.
void grsGRASS::LinkActive(int32_t index)
{
    grsBATCH& batch = m_batches[index];
    batch.link.prev = -1;
    batch.link.next = m_activeHead;
    batch.link.linked = true;
    if (m_activeHead >= 0)
        m_batches[m_activeHead].link.prev = index;
    m_activeHead = index;
    ++m_activeCount;
}

void grsGRASS::UnlinkActive(int32_t index)
{
    grsBATCH& batch = m_batches[index];
    if (!batch.link.linked)
        return;
    // A batch without a predecessor is the head, so the head moves on to its successor, or to -1
    // when the list becomes empty.
    if (batch.link.prev >= 0)
        m_batches[batch.link.prev].link.next = batch.link.next;
    else
        m_activeHead = batch.link.next;
    if (batch.link.next >= 0)
        m_batches[batch.link.next].link.prev = batch.link.prev;
    // Cleared only after both neighbours have been joined, since they are found through this link.
    batch.link = grsLINK{};
    --m_activeCount;
    grsSYSTEM::RemovePatch(batch.renderObject);
}

void grsGRASS::UpdateActive()
{
    for (int32_t i = 0; i < m_batches.Count(); ++i) {
        grsBATCH& batch = m_batches[i];
        const bool faded = (batch.flags & grsBATCH_FADED) != 0;
        // Most batches are far and out of the list: their objects are not
        // read.
        if (faded && !batch.link.linked)
            continue;
        // A batch leaves the list for either reason, but without a render object only the fade
        // decides. The link and the object's hide flag must change together here, because IsHidden
        // reads the link in place of the flag.
        if (faded || (batch.renderObject && (batch.renderObject->byte & objVIS_NO_CAMERA))) {
            if (batch.link.linked) {
                UnlinkActive(i);
                if (batch.renderObject)
                    batch.renderObject->hideFlags |= m3dHIDE_NODE;
            }
        } else if (!batch.link.linked) {
            if (batch.renderObject)
                batch.renderObject->hideFlags &= ~m3dHIDE_NODE;
            LinkActive(i);
        }
    }
}

int32_t grsGRASS::FillAnimConstants(const grsBATCH& batch, float (*out)[4])
{
    const bool volume = (batch.flags & grsBATCH_VOLUME) != 0;
    // Volume wins when a batch carries both flags, so such a batch gets the neutral rows below.
    const bool wind = !volume && (batch.flags & grsBATCH_WIND);
    float w = 0.0f;
    if (volume)
        w = m_previousClock;
    else if (wind)
        w = batch.anim[2] * gsFRAME_STATE::GetGameTime();
    const float a0[4] = {0.0f, 0.0f, 0.0f, w};
    const float a3[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::copy(a0, a0 + 4, out[0]);
    if (wind) {
        const float span = batch.anim[4] - batch.anim[3];
        const float a1[4] = {batch.anim[0] * 0.1f, batch.anim[1] * 0.1f, batch.anim[0] * 0.01f, 0.0f};
        // Holds the falloff start and the reciprocal of its length: 10 and 30 give (10, 0.05).
        // Equal ends give 0 instead of a division by zero.
        const float a2[4] = {batch.anim[3], span != 0.0f ? 1.0f / span : 0.0f, 0.0f, 0.0f};
        std::copy(a1, a1 + 4, out[1]);
        std::copy(a2, a2 + 4, out[2]);
    } else {
        const float a1[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        const float a2[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        std::copy(a1, a1 + 4, out[1]);
        std::copy(a2, a2 + 4, out[2]);
    }
    std::copy(a3, a3 + 4, out[3]);
    return 4;
}

// Rewrites only the animation rows, the count and the stamp; the three fixed rows stay as they
// are.
void grsGRASS::RefreshConstants(int32_t index)
{
    grsCONSTANT_BLOCK& block = m_constants[index];
    block.frameStamp = gsFRAME_STATE::GetFrameCounter();
    const int32_t anim = FillAnimConstants(m_batches[index], &block.rows[grsFIXED_CONSTANT_ROWS]);
    // FillAnimConstants is virtual, so its answer is held to 0..8; the usual 4 gives 7 rows. The
    // clamp limits the count only: an override must itself write no more than 8 rows.
    block.count = grsFIXED_CONSTANT_ROWS + std::clamp(anim, 0, grsMAX_CONSTANT_ROWS - grsFIXED_CONSTANT_ROWS);
}

const float* grsGRASS::GetConstants(const m3dOBJECT* object, int32_t& count)
{
    count = 0;
    const int32_t index = FindBatch(object);
    if (index < 0)
        return nullptr;
    // The stamp lets this and FrameCallback share one refresh per batch and frame, whichever comes
    // first.
    if (m_constants[index].frameStamp != gsFRAME_STATE::GetFrameCounter())
        RefreshConstants(index);
    count = m_constants[index].count;
    // Points into m_constants, so it is good only as long as that vector keeps its storage.
    return &m_constants[index].rows[0][0];
}

int32_t grsGRASS::GetInstanceCount(const m3dOBJECT* object) const
{
    const int32_t index = FindBatch(object);
    return index < 0 ? 0 : m_batches[index].packed.Count();
}

void grsGRASS::FrameCallback()
{
    // Comes before the walk, so that the constants and the list are made from the state the
    // requests leave behind.
    ApplyRequests();
    const dsVECTOR<m3dOBJECT*>& previous = m_drawLists[m_drawList];
    // The two lists take turns, which keeps the last frame's list whole for the comparison below.
    m_drawList ^= 1;
    dsVECTOR<m3dOBJECT*>& list = m_drawLists[m_drawList];
    list.Clear();
    for (int32_t i = m_activeHead; i >= 0; i = m_batches[i].link.next) {
        grsBATCH& batch = m_batches[i];
        list.Push(batch.renderObject);
        if (m_constants[i].frameStamp != gsFRAME_STATE::GetFrameCounter())
            RefreshConstants(i);
        const grsCONSTANT_BLOCK& block = m_constants[i];
        // Done every frame for each active batch, even when the draw list stays the same, because
        // the animation rows change with the clocks.
        grsSYSTEM::SetPatch(batch.renderObject, &block.rows[0][0], block.count, batch.packed.Count());
    }
    // Order matters too: the same objects linked in another order count as a change. The counts
    // are compared first so that std::equal does not read past the shorter list.
    const bool changed = list.Count() != previous.Count() || !std::equal(list.begin(), list.end(), previous.begin());
    if (changed)
        grsSYSTEM::SetDrawList(list.Data(), list.Count());
    if (m_reportPending && osDebugOutputOn())
        osDebugPrint(dsStrFormat("grass: %d batches active for camera 0\n", list.Count()).CStr());
    // Cleared even when debug output is off, so the report is not held back for a later frame.
    m_reportPending = false;
}

// --- the singleton's entries ------------------------------------------------------------------

void grsUpdateActive()
{
    if (grsGRASS* grass = grsGetGrass())
        grass->UpdateActive();
}

void grsFrameCallback()
{
    if (grsGRASS* grass = grsGetGrass())
        grass->FrameCallback();
}

const float* grsGetConstants(const m3dOBJECT* object, int32_t& count)
{
    // Set before the singleton is looked up, so the caller gets a count of 0 along with the null.
    count = 0;
    grsGRASS* grass = grsGetGrass();
    return grass ? grass->GetConstants(object, count) : nullptr;
}

int32_t grsGetInstanceCount(const m3dOBJECT* object)
{
    const grsGRASS* grass = grsGetGrass();
    return grass ? grass->GetInstanceCount(object) : 0;
}
