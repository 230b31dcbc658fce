// The instance's deferred update: the dirty closure and prerequisites, the
// update stages in their order, the bounds, and the per-frame motion state.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

constexpr float kUpMinScale = 0.001f;
constexpr uint32_t kUpBoundsFromTemplate = 0x400000;   // template flag: bounds from the template alone

// One row of a rule table: when bit is among the bits asked about, plain joins the result, or
// withPrimitives if the instance has a primitive list. Rows are not applied again to their own
// output, so each mask has to spell out everything that follows from its bit.
struct BIT_RULE {
    uint32_t bit;
    uint32_t plain;
    uint32_t withPrimitives;
};

// clang-format off
constexpr BIT_RULE kClosure[] = {
    {objDIRTY_TREE,      0x2001,   0x2101},
    {objDIRTY_POSE,      0x3103,   0x3103},
    {objDIRTY_MODIFIERS, 0x20,     0x20},
    {objDIRTY_BOUNDS,    0x100,    0x100},
    {objDIRTY_MATRIX,    0x2901,   0x2901},
    {objDIRTY_SKELETON,  0x3100,   0x3100},
    {objDIRTY_ANIMATED,  0x2000,   0x2100},
    {objDIRTY_HIDE_BITS, 0x200000, 0x200000},
};
// The closure table says what a change makes stale; this one says which stages a refresh has to
// consider.
constexpr BIT_RULE kPrerequisites[] = {
    {objDIRTY_TREE,      0x803,    0x803},
    {objDIRTY_POSE,      0x2,      0x2},
    {objDIRTY_MODIFIERS, 0x20,     0x20},
    {objDIRTY_BOUNDS,    0x900,    0x3900},
    {objDIRTY_MATRIX,    0x800,    0x800},
    {objDIRTY_SKELETON,  0x1002,   0x1000},
    {objDIRTY_ANIMATED,  0x3803,   0x3800},
    {objDIRTY_HIDE_BITS, 0x200000, 0x200000},
};
// clang-format on

template <size_t N>
uint32_t UpApplyRules(const BIT_RULE (&rules)[N], uint32_t bits, bool hasPrimitiveList)
{
    // Asking the prerequisites for bounds gives 0x900 without a primitive list and 0x3900 with
    // one; asking for tree and pose gives 0x803 | 0x2, which is 0x803. A bit without a row adds
    // nothing.
    uint32_t out = 0;
    for (const BIT_RULE& r : rules)
        if (bits & r.bit)
            out |= hasPrimitiveList ? r.withPrimitives : r.plain;
    return out;
}

m3dV UpRow(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

float UpClampScale(float s)
{
    // A scale of 0 becomes 0.001 and -0.0005 becomes -0.001: the box keeps some thickness and a
    // mirrored axis stays mirrored.
    if (std::fabs(s) >= kUpMinScale)
        return s;
    return s < 0.0f ? -kUpMinScale : kUpMinScale;
}

// The point through a view-projection matrix: x, y and w.
void UpProject(const m3dMATR& m, const m3dV& p, float& x, float& y, float& w)
{
    // The point is taken as a row vector with a fourth component of 1; the depth output is not
    // needed and not computed.
    x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
}

}   // namespace

uint32_t objINSTANCE::DirtyClosure(uint32_t bits, bool hasPrimitiveList)
{
    return UpApplyRules(kClosure, bits, hasPrimitiveList);
}

uint32_t objINSTANCE::UpdatePrerequisites(uint32_t bits, bool hasPrimitiveList)
{
    return UpApplyRules(kPrerequisites, bits, hasPrimitiveList);
}

void objINSTANCE::SetDirty(uint32_t bits, bool)
{
    // The test looks at the bits asked for, not at their closure, and runs without the lock. A
    // frozen instance takes no new marks.
    if ((GetDirty() & bits) == bits || (GetFlags2() & objINST2_FROZEN))
        return;
    const uint32_t closure = DirtyClosure(bits, m_primList != nullptr);
    Lock();
    m_dirty.fetch_or(closure, std::memory_order_relaxed);
    Unlock();
    // Comes after Unlock, so this method is not holding the instance's lock when it turns to the
    // grid. Instances with collision off are not refiled.
    if ((closure & objDIRTY_BOUNDS) && !(GetFlags() & cdtINST_COLLISION_OFF))
        RefreshGrid();
}

void objINSTANCE::Update(uint32_t bits)
{
    // Only the bits asked for can start an update; a dirty prerequisite alone does not.
    if (!(GetDirty() & bits))
        return;
    Lock();
    UpdateHeld(bits);
    Unlock();
}

// Expects the instance's lock to be held. The order is link matrix, pose, object tree, bounds,
// modifiers, hide bits: the bounds read the matrix and the pose that the earlier stages settle.
// Stages up to the bounds run when needed and dirty, while the modifiers run on need alone, their
// bit having been cleared at the top.
void objINSTANCE::UpdateHeld(uint32_t bits)
{
    const uint32_t need = UpdatePrerequisites(bits, m_primList != nullptr);
    auto dirty = [this](uint32_t b) { return (m_dirty.load(std::memory_order_relaxed) & b) != 0; };
    auto clear = [this](uint32_t b) { m_dirty.fetch_and(~b, std::memory_order_relaxed); };
    clear(objDIRTY_MODIFIERS);
    // The bit is cleared before the link is read, so that a link that
    // leads back here reads the matrix as it stands instead of recursing.
    // The publication is opened first: a reader without the lock that
    // finds the bit clear meanwhile sees the change in progress and waits
    // on the lock for the settled matrix.
    if ((need & objDIRTY_MATRIX) && dirty(objDIRTY_MATRIX)) {
        BeginPublish();
        clear(objDIRTY_MATRIX);
        m3dMATR linked;
        // Without a link, or when the link yields no matrix, the present matrix stands and still
        // counts as up to date.
        if (m_attach && m_attach->GetMatrix(linked, (GetFlags2() & objINST2_LINK_FLAG) != 0))
            m_matrix = linked;
        EndPublish();
    }
    // When this is false the pose work is skipped, but the dirty bits below are cleared all the
    // same.
    const bool drivePose = m_animSide && !(GetFlags2() & objINST2_NO_BODY_UPDATE);
    if ((need & objDIRTY_POSE) && dirty(objDIRTY_POSE)) {
        if (drivePose)
            m_animSide->UpdatePose(dirty(objDIRTY_SKELETON) ? objPOSE_ALL : objPOSE_ONLY);
        // The pose call covers a dirty skeleton too, so both bits go; the branch below serves a
        // skeleton that is refreshed alone.
        clear(objDIRTY_POSE | objDIRTY_SKELETON);
    } else if ((need & objDIRTY_SKELETON) && dirty(objDIRTY_SKELETON)) {
        if (drivePose)
            m_animSide->UpdatePose(objPOSE_SKELETON);
        clear(objDIRTY_SKELETON);
    }
    if ((need & objDIRTY_TREE) && dirty(objDIRTY_TREE)) {
        if (!(GetFlags2() & objINST2_NO_TREE_UPDATE) && root) {
            if (dirty(objDIRTY_ANIMATED))
                root->UpdateSubtree(this);
            else
                root->UpdateStaticSubtree(this);
        }
        // The tree stage takes care of the animated objects as well, so the branch below is left
        // for a refresh that does not run the tree stage.
        clear(objDIRTY_TREE | objDIRTY_ANIMATED);
    } else if ((need & objDIRTY_ANIMATED) && dirty(objDIRTY_ANIMATED)) {
        if (root)
            root->UpdateAnimatedSubtree(this);
        clear(objDIRTY_ANIMATED);
    }
    // The bounds bit stays set: every refreshing read recomputes them.
    if ((need & objDIRTY_BOUNDS) && dirty(objDIRTY_BOUNDS))
        RecomputeBounds();
    if (need & objDIRTY_MODIFIERS) {
        UpdateModifiers(need);
        // Cleared again, so that a mark set while the modifiers ran does not outlive this update.
        clear(objDIRTY_MODIFIERS);
    }
    if (need & objDIRTY_HIDE_BITS)
        clear(objDIRTY_HIDE_BITS);
}

void objINSTANCE::UpdateModifiers(uint32_t need)
{
    m3dOBJECT::Walk(root, [need](m3dOBJECT* o) {
        if (o->geom && o->geom->hooks)
            o->UpdateModifiers(need);
        return true;
    });
}

// Rebuilds the oriented box, the world-aligned box around it and the size metric. The source box
// is the primitive list's if usable, else the animated pose's, else the held pose bounds, else the
// template's; a template with the bounds flag skips the first two. Frozen bounds keep both boxes,
// and only the metric and the scene's copy are redone.
void objINSTANCE::RecomputeBounds()
{
    if (!(GetFlags2() & objINST2_BOUNDS_FROZEN)) {
        m3dBOX box = m_hasPoseBounds ? m_poseBounds : tpl ? tpl->bounds : m3dBOX{};
        const bool fromTemplate = tpl && (tpl->flags & kUpBoundsFromTemplate);
        // Without a primitive list or an animated pose the boxes depend on
        // the inputs below alone; the same inputs as last time keep them.
        static_assert(sizeof(BOUNDS_INPUTS) == 19 * sizeof(float), "compared as bytes: no padding");
        if (fromTemplate || (!m_primList && !(m_animSide && m_animSide->GetPartCount() > 0))) {
            // Matrix row 0 is left out because the frame below is built from rows 1 and 2 alone.
            const BOUNDS_INPUTS inputs{UpRow(m_matrix, 1), UpRow(m_matrix, 2), UpRow(m_matrix, 3), box, m_scale,
                                       m_boundsMargin};
            // The bytes are compared, so 0.0 and -0.0 count as different, which costs a
            // recomputation but does not change the result's validity.
            if (m_boundsInputsHeld && std::memcmp(&inputs, &m_boundsInputs, sizeof inputs) == 0) {
                if (m_scene)
                    m_scene->NoteSlotBox(m_slot, m_box);
                return;
            }
            m_boundsInputs = inputs;
            m_boundsInputsHeld = true;
        } else {
            // Primitive and pose boxes can change while these inputs stay equal, so the held
            // inputs must not match on a later call.
            m_boundsInputsHeld = false;
        }
        // The unscaled frame: orthonormal rows from the forward and up rows.
        m3dV forward = UpRow(m_matrix, 2);
        m3dV up = UpRow(m_matrix, 1);
        forward.NormalizeOrUp();
        m3dV side = m3dV::Cross(up, forward);
        // An up row parallel to the forward row leaves no cross product to normalize, and the
        // world x axis takes its place.
        if (!side.Normalize())
            side = {1.0f, 0.0f, 0.0f};
        // Up is rebuilt from the other two, so a scaled or skewed matrix still gives right angles;
        // the scale enters through m_scale further down.
        up = m3dV::Cross(forward, side);

        // A primitive list's box is in world space already. One that holds
        // nothing (every node disabled) is passed over: its inverted
        // corners would make the instance span the whole world.
        bool worldBox = false;
        if (!fromTemplate) {
            m3dBOX prims;
            if (m_primList && m_primList->ComputeBounds(*this, prims) && prims.min.x <= prims.max.x &&
                prims.min.y <= prims.max.y && prims.min.z <= prims.max.z) {
                box = prims;
                worldBox = true;
            } else if (m_animSide && m_animSide->GetPartCount() > 0) {
                // If the pose has no box to give, the one chosen at the top stays.
                m3dBOX pose;
                if (m_animSide->GetPoseBox(pose))
                    box = pose;
            }
        }
        float* lo[3] = {&box.min.x, &box.min.y, &box.min.z};
        float* hi[3] = {&box.max.x, &box.max.y, &box.max.z};
        if (!worldBox) {
            const float s[3] = {UpClampScale(m_scale.x), UpClampScale(m_scale.y), UpClampScale(m_scale.z)};
            for (int a = 0; a < 3; ++a) {
                // A negative scale swaps the ends: -1 to 3 scaled by -2 gives 2 and -6, stored as
                // -6 to 2.
                const float l = *lo[a] * s[a], h = *hi[a] * s[a];
                *lo[a] = l < h ? l : h;
                *hi[a] = l < h ? h : l;
            }
        }

        const m3dV worldAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        const m3dV frameAxes[3] = {side, up, forward};
        const m3dV* axes = worldBox ? worldAxes : frameAxes;
        // Using the instance's axes and position on a box already in world space would apply the
        // matrix twice.
        const m3dV position = worldBox ? m3dV{0.0f, 0.0f, 0.0f} : UpRow(m_matrix, 3);
        // The margin is added after scaling, on both sides: a range of -1 to 3 with margin 0.5
        // starts at -1.5 and is 5 long.
        m_obox.corner = position + axes[0] * (box.min.x - m_boundsMargin) + axes[1] * (box.min.y - m_boundsMargin) +
                        axes[2] * (box.min.z - m_boundsMargin);
        for (int a = 0; a < 3; ++a) {
            m_obox.axis[a] = axes[a];
            m_obox.size[a] = *hi[a] - *lo[a] + 2.0f * m_boundsMargin;
        }
        // The eight corners: the corner plus the edges of its set bits,
        // added in axis order (each sum shared by the corners it starts).
        const m3dV e0 = m_obox.axis[0] * m_obox.size[0];
        const m3dV e1 = m_obox.axis[1] * m_obox.size[1];
        const m3dV e2 = m_obox.axis[2] * m_obox.size[2];
        const m3dV c0 = m_obox.corner;
        const m3dV c1 = c0 + e0;
        const m3dV c2 = c0 + e1;
        const m3dV c3 = c1 + e1;
        m_box.Reset();
        for (const m3dV& p : {c0, c1, c2, c3, c0 + e2, c1 + e2, c2 + e2, c3 + e2})
            m_box.AddPoint(p);
    }
    const float r =
        std::sqrt(m_obox.size[0] * m_obox.size[0] + m_obox.size[1] * m_obox.size[1] + m_obox.size[2] * m_obox.size[2]);
    // r is the oriented box's diagonal: edges 2, 2 and 1 give r = 3 and a metric of sqrt(5400),
    // about 73.5.
    m_sizeMetric = std::sqrt(200.0f * r * r * r);
    // The scene's copy, which its collection queries read side by side.
    if (m_scene)
        m_scene->NoteSlotBox(m_slot, m_box);
}

// --- bounds readers -----------------------------------------------------------------

m3dBOX objINSTANCE::GetBox(bool noRefresh)
{
    Lock();
    // Goes straight to UpdateHeld because the lock is already held. With noRefresh the caller gets
    // the last computed box, even a stale one.
    if (!noRefresh && (GetDirty() & objDIRTY_BOUNDS))
        UpdateHeld(objDIRTY_BOUNDS);
    // Copied before the unlock, so the caller does not see a box another thread is halfway through
    // rewriting.
    const m3dBOX box = m_box;
    Unlock();
    return box;
}

m3dOBOX objINSTANCE::GetOBox(bool noRefresh)
{
    Lock();
    if (!noRefresh && (GetDirty() & objDIRTY_BOUNDS))
        UpdateHeld(objDIRTY_BOUNDS);
    const m3dOBOX box = m_obox;
    Unlock();
    return box;
}

void objINSTANCE::GetCenter(m3dV& out, bool noRefresh)
{
    const m3dOBOX box = GetOBox(noRefresh);
    out = box.corner;
    // Half of each edge is added to the corner: a corner at -1.5 with an edge of 5 puts the centre
    // at 1 on that axis.
    for (int a = 0; a < 3; ++a)
        out += box.axis[a] * (0.5f * box.size[a]);
}

float objINSTANCE::GetSizeMetric()
{
    Lock();
    // Nothing is refreshed here, so the value belongs to the last bounds computation.
    const float metric = m_sizeMetric;
    Unlock();
    return metric;
}

bool objINSTANCE::GetTreeBox(m3dBOX& out)
{
    if (!root)
        return false;
    Lock();
    // Update takes the lock again inside this one, so the lock has to allow re-entry by the same
    // thread.
    Update(objDIRTY_TREE);
    m3dMATR inverse;
    GetInverseMatrix(inverse);
    const bool found = m3dOBJECT::GetTreeBox(root, out, nullptr, &inverse, nullptr);
    Unlock();
    return found;
}

// --- motion -------------------------------------------------------------------------

void objINSTANCE::UpdateMotionMetric(float dt, const m3dV& p, const m3dMATR& prevViewProj, const m3dMATR& viewProj)
{
    // g is how far the position moved on the screen between the two frames, weighted by how
    // central it was. It stays 0 unless w is positive in both frames.
    float g = 0.0f, w1 = 0.0f;
    float x0, y0, w0, x1, y1;
    UpProject(prevViewProj, m_prevPos, x0, y0, w0);
    UpProject(viewProj, p, x1, y1, w1);
    if (w0 > 0.0f && w1 > 0.0f) {
        const float c[4] = {x0 / w0, y0 / w0, x1 / w1, y1 / w1};
        // Each coordinate takes away half of what its size exceeds 1 by and adds half of what it
        // falls short: all four at 0 give 3, all at 1 give 1, and all at 1.5 give 0.
        float visibility = 1.0f;
        for (float v : c)
            visibility -= (std::fabs(v) - 1.0f) * 0.5f;
        if (visibility < 0.0f)
            visibility = 0.0f;
        g = visibility * std::sqrt((c[2] - c[0]) * (c[2] - c[0]) + (c[3] - c[1]) * (c[3] - c[1]));
    }
    // (1/30) / dt clamped, an infinite quotient included.
    float k = dt > 0.0f ? (1.0f / 30.0f) / dt : (dt < 0.0f ? 0.5f : 1.5f);
    // A frame of 1/30 second gives 1, a frame of 1/60 gives 2 and is cut to 1.5, and a frame of
    // 0.1 gives a third and is raised to 0.5.
    k = k < 0.5f ? 0.5f : (k > 1.5f ? 1.5f : k);
    // Motion close to the camera is damped: w of 4 keeps 3/7 of it, and w of 1 or less keeps none.
    float target = w1 < 7.0f ? k * g * (w1 > 1.0f ? w1 - 1.0f : 0.0f) * (1.0f / 7.0f) : k * g;
    // No motion gives a target of -1, and a damped motion of 0.125 gives 3.
    target = target * 32.0f - 1.0f;
    // The metric eases towards its target: from 0 at rest with target 1, the first step makes rate
    // and metric 0.05, the second makes them 0.095 and 0.145.
    m_metricRate += (target - m_metric - m_metricRate) * 0.05f;
    m_metric += m_metricRate;
    // Reaching or passing the target stops the motion there, so the metric does not swing around
    // it. A target that drops below the metric while the rate is still positive is taken at once
    // too.
    if ((m_metricRate >= 0.0f && m_metric >= target) || (m_metricRate < 0.0f && m_metric <= target)) {
        m_metric = target;
        m_metricRate = 0.0f;
    }
}

int32_t objINSTANCE::FrameUpdate(float dt, bool computeMetric, const m3dMATR& prevViewProj, const m3dMATR& viewProj,
                                 int metricMode)
{
    // The instance another one is linked to, for its metric.
    objINSTANCE* leader = m_attach ? m_attach->GetInstance() : nullptr;
    bool copyLeader = false;
    if (computeMetric && metricMode != 0 && metricMode != 2 && leader && leader != this) {
        const m3dBOX box = GetBox(true);
        // Only a small instance follows its leader, with a box diagonal under about 2.83: a cube
        // of edge 1.6 gives 7.68 and does, a cube of edge 2 gives 12 and does not.
        copyLeader = (box.max - box.min).LengthSq() < 8.0f;
    }
    float leaderMetric = 0.0f, leaderRate = 0.0f;
    if (copyLeader) {
        // The leader's values are read and its lock dropped before this instance's lock is taken,
        // so this method does not hold both and two linked instances cannot block each other here.
        leader->Lock();
        leaderMetric = leader->m_metric;
        leaderRate = leader->m_metricRate;
        leader->Unlock();
    }

    Lock();
    const m3dV p = UpRow(m_matrix, 3);
    if (computeMetric && metricMode != 0) {
        // Mode 2 resets the metric, while mode 0 skips this block and leaves the metric as it was.
        if (metricMode == 2) {
            m_metric = m_metricRate = 0.0f;
        } else if (copyLeader) {
            m_metric = leaderMetric;
            m_metricRate = leaderRate;
        } else {
            UpdateMotionMetric(dt, p, prevViewProj, viewProj);
        }
    }
    // A disabled instance keeps its last velocity; a dt of zero or less gives an enabled one zero
    // velocity instead of a division by zero.
    if (!(GetFlags() & objINST_DISABLED))
        m_velocity = dt > 0.0f ? (p - m_prevPos) * (1.0f / dt) : m3dV{0.0f, 0.0f, 0.0f};
    // Moved on only after the metric and the velocity have used the old position. Disabled
    // instances are included, so enabling one does not produce a velocity spanning the whole
    // pause.
    m_prevPos = p;
    // The instance's own position serves as the fallback; the block below replaces it when the
    // tracked object has a usable matrix.
    m_trackedPos = p;
    const int16_t tracked = m_trackedObject;
    Unlock();

    m3dOBJECT* object = GetObject(tracked);
    if (object && !(object->flags & (m3dOBJ_NO_MATRIX | m3dOBJ_SKIN)) && object->instance) {
        m3dMATR world = object->GetWorld();
        // Without the metric pass the object's stored world matrix is not relied on, and the
        // matrix is asked for again. This happens outside the lock, which is retaken only to store
        // the position.
        if (!computeMetric)
            object->GetWorldMatrix(object->instance, &world);
        Lock();
        m_trackedPos = UpRow(world, 3);
        Unlock();
    }
    return tracked;
}

m3dV objINSTANCE::GetVelocity()
{
    Lock();
    const m3dV v = m_velocity;
    Unlock();
    return v;
}

m3dV objINSTANCE::GetTrackedPosition()
{
    Lock();
    const m3dV v = m_trackedPos;
    Unlock();
    return v;
}

float objINSTANCE::GetMotionMetric()
{
    Lock();
    const float v = m_metric;
    Unlock();
    return v;
}
