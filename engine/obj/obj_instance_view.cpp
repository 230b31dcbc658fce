// An instance's view set: once a frame, the render views that include the
// instance, its distance per view slot, its level-of-detail distance, its
// lighting sample's refresh and, when asked, a view mask per sub-object.
#include <algorithm>
#include <cmath>

#include "engine/draw/rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"

namespace {

// Render view flags the pass reads.
constexpr uint32_t kViewMeasureOutside = 0x1;   // outside the volume the distance is still measured
constexpr uint32_t kViewSizeTest = 0x4;         // the size test (objects: the distance tests)
constexpr uint32_t kViewMirror = 0x10;
constexpr uint32_t kViewMirrorHides = 0x20;   // with kViewMirror: objINST_VIEW_HIDDEN counts too
constexpr uint32_t kViewNeedsBit1 = 0x100;    // objects need view bit 1
constexpr uint32_t kViewNeedsBit2 = 0x200;    // objects need view bit 2
constexpr uint32_t kViewNoInstances = 0x800;
constexpr uint32_t kViewCameraLodNear = 0x1000;   // the camera's views make the level-of-detail distance 0
constexpr uint32_t kViewDropMarked = 0x4000;      // with kViewSizeTest: objects with state flag 0x20 are dropped

// Object bits.
constexpr uint32_t kObjWorldSpace = 0x1;          // m3dOBJECT::flags: vertices stored in world space
constexpr uint32_t kObjHiddenInMirrors = 0x100;   // m3dOBJECT::hideFlags
constexpr uint32_t kObjHiddenOutsideMirrors = 0x200;
constexpr uint8_t kViewBit1 = 0x2;   // m3dOBJECT::byte, the view bits
constexpr uint8_t kViewBit2 = 0x4;
constexpr uint16_t kObjStateMarked = 0x20;   // m3dOBJECT::stateFlags

// Collision groups whose instances refresh only their bounds while no
// camera sees them.
constexpr uint32_t kBipedGroups = cdtGROUP_BIPED_CHAR | cdtGROUP_BIPED_CHAR_DEAD;

constexpr int kMaxViews = 64;
constexpr float kUnlimited = 2000000.0f;
// The distance an object's slots start from in each pass: above the 15.0
// that the camera-slot rule tests, so a slot not measured this pass
// counts as far.
constexpr float kObjectDistanceStart = kUnlimited;
constexpr float kNearCameraDistance = 15.0f;
constexpr float kPackedDistanceMax = 127.5f;
constexpr int kPackedShift0 = 18;
constexpr int kPackedShift1 = 25;

// The camera index and slot of a view as array indices, or false when
// either lies outside the arrays they index.
bool ViewIndices(const rendVIEW& view, int32_t count, int& camera, int& slot)
{
    camera = view.index;
    slot = view.eyeSlot;
    return camera >= 0 && camera < count && camera < objINSTANCE::kViewSlots && slot < objINSTANCE::kViewSlots;
}

// The bits of the views that keep the object, from the instance's mask.
// packedCount as UpdateViewSet's.
uint64_t ObjectViewMask(const m3dOBJECT& object, const rendVIEW* views, int32_t count, uint64_t mask,
                        int32_t packedCount)
{
    m3dBOX box;
    m3dOBOX obox;
    const bool worldSpace = (object.flags & kObjWorldSpace) != 0;
    if (worldSpace) {
        object.GetLocalBox(box);
    } else {
        object.GetOBox(obox);
        obox.GetAABB(box);
    }
    float distance[objINSTANCE::kViewSlots];
    std::fill(distance, distance + objINSTANCE::kViewSlots, kObjectDistanceStart);
    uint64_t m = mask;
    for (uint64_t bits = mask; bits; bits &= bits - 1) {
        const int i = __builtin_ctzll(bits);
        const uint64_t bit = uint64_t(1) << i;
        const rendVIEW& view = views[i];
        const uint32_t l = view.flags;
        int k = 0, slot = 0;
        ViewIndices(view, count, k, slot);   // checked when the bit was set
        const bool mirror = (l & kViewMirror) != 0;
        if ((object.hideFlags & (mirror ? kObjHiddenInMirrors : kObjHiddenOutsideMirrors)) ||
            ((l & kViewNeedsBit1) && !(object.byte & kViewBit1)) ||
            ((l & kViewNeedsBit2) && !(object.byte & kViewBit2)) || view.camera.GetFrustum().TestBox(box)) {
            m &= ~bit;
            continue;
        }
        const m3dV origin = view.camera.GetPosition();
        const int hit = worldSpace ? box.SphereTest(origin, view.range[0], nullptr, &distance[slot], nullptr)
                                   : obox.SphereTest(origin, view.range[0], nullptr, &distance[slot], nullptr);
        if (!hit) {
            m &= ~bit;
            continue;
        }
        if ((l & kViewSizeTest) && (object.stateFlags & kObjStateMarked)) {
            if ((l & kViewDropMarked) || (!(m & (uint64_t(1) << k)) && distance[k] > kNearCameraDistance) ||
                distance[slot] > view.range[1])
                m &= ~bit;
        }
    }
    auto packed = [](float d) { return uint64_t(std::clamp(d, 0.0f, kPackedDistanceMax)); };
    if (m & 1)
        m |= packed(distance[0]) << (32 + kPackedShift0);
    if ((m & 2) && packedCount > 1)
        m |= packed(distance[1]) << (32 + kPackedShift1);
    return m;
}

}   // namespace

int32_t objINSTANCE::UpdateViewSet(const rendVIEW* views, int32_t count, int32_t packedCount, uint32_t frameStamp,
                                   float dt)
{
    SetViewMask(0);
    const uint32_t flags = GetFlags();
    if (!root || (flags & objINST_DISABLED))
        return 0;
    const uint8_t state = GetVisState();
    if (state & objVIS_NO_CAMERA) {
        if (GetGroups() & kBipedGroups) {
            Update(objDIRTY_BOUNDS);
        } else {
            const bool linkFlag = (GetFlags2() & objINST2_LINK_FLAG) != 0;
            SetFlags2On(objINST2_LINK_FLAG);
            Update(objDIRTY_MATRIX);
            if (!linkFlag)
                SetFlags2Off(objINST2_LINK_FLAG);
        }
        return 0;
    }
    const uint32_t flags2 = GetFlags2();
    if ((flags2 & (objINST2_IN_RENDER_SET | objINST2_VIEW_SET)) != (objINST2_IN_RENDER_SET | objINST2_VIEW_SET))
        return 0;

    // Collision off (objINST_HIDDEN) does not matter here: an instance
    // without collision parts is drawn all the same; a hidden entity's
    // instance is disabled (objINST_DISABLED, above).
    const int32_t n = views ? std::clamp(count, 0, kMaxViews) : 0;
    float* distance = m_viewDistances;
    uint64_t mask = 0;
    bool boundsRead = false;
    m3dBOX box;
    m3dOBOX obox;
    float sizeMetric = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const rendVIEW& view = views[i];
        const uint32_t l = view.flags;
        int k = 0, slot = 0;
        if (!ViewIndices(view, count, k, slot))
            continue;
        if (l & kViewMirror) {
            if ((flags & cdtINST_EXCLUDE_MIRROR) || ((l & kViewMirrorHides) && (flags & objINST_VIEW_HIDDEN)))
                continue;
        } else {
            if ((flags & objINST_VIEW_HIDDEN) || (k == 0 && !(state & objVIS_CAMERA0)) ||
                (k == 1 && !(state & objVIS_CAMERA1)))
                continue;
            if (!((flags2 & objINST2_SIZED_SEES_ALL) && (l & kViewSizeTest)) &&
                ((k == 0 && (flags2 & objINST2_HIDDEN_CAMERA0)) || (k == 1 && (flags2 & objINST2_HIDDEN_CAMERA1))))
                continue;
        }
        if (l & kViewNoInstances)
            continue;
        if (flags & objINST_IN_EVERY_VIEW) {
            mask |= uint64_t(1) << i;
            distance[slot] = 0.0f;
            continue;
        }
        // The bounds once a pass: nothing of the pass moves the instance.
        if (!boundsRead) {
            Lock();
            Update(objDIRTY_BOUNDS);
            box = m_box;
            obox = m_obox;
            sizeMetric = m_sizeMetric;
            Unlock();
            boundsRead = true;
        }
        const m3dV origin = view.camera.GetPosition();
        if (view.camera.GetFrustum().TestBox(box)) {
            if ((l & kViewMeasureOutside) && !obox.SphereTest(origin, kUnlimited, nullptr, &distance[slot], nullptr))
                distance[slot] = kUnlimited;
            continue;
        }
        if (!obox.SphereTest(origin, view.range[0], nullptr, &distance[slot], nullptr))
            continue;
        if (l & kViewSizeTest) {
            const float g = view.range[0] < kUnlimited ? std::sqrt(distance[slot] / view.range[1]) : 1.0f;
            if (distance[k] * g > view.weight * sizeMetric)
                continue;
        }
        mask |= uint64_t(1) << i;
    }

    float lodDistance = kUnlimited;
    for (uint64_t bits = mask; bits; bits &= bits - 1) {
        const int k = views[__builtin_ctzll(bits)].index;   // checked when the bit was set
        if (distance[k] <= lodDistance)
            lodDistance = distance[k];
        if (views[k].flags & kViewCameraLodNear)
            lodDistance = 0.0f;
    }
    UpdateLod(mask != 0, lodDistance);
    SetViewMask(mask);
    if (!mask)
        return 0;

    SetFrameStamp(frameStamp);
    SetDirty(objDIRTY_HIDE_BITS | objDIRTY_MODIFIERS);
    Update(objDIRTY_HIDE_BITS | objDIRTY_MODIFIERS | objDIRTY_POSE | objDIRTY_TREE);

    if (objLIGHT_SAMPLE* sample = GetLightSample()) {
        if (sample->ExchangeFrameStamp(frameStamp) != frameStamp)
            sample->UpdateForInstance(this, dt);
        sample->Release();
    }

    if (flags2 & objINST2_OBJECT_VIEW_MASKS) {
        for (uint64_t& m : m_objectViewMasks)
            m = 0;
        for (m3dOBJECT* object : m_viewObjects) {
            if (!object || object->nodeIndex < 0 || object->nodeIndex >= m_objectViewMasks.Count())
                continue;
            m_objectViewMasks[object->nodeIndex] = ObjectViewMask(*object, views, count, mask, packedCount);
        }
    }
    return 1;
}
