// Procedural pivot controllers.
#include "engine/anim/anm_pivot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/anm_project.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// In degrees: an angle closer than this to 0, or to its target, counts as being there.
constexpr float kZero = 1e-6f;
constexpr float kGroupSpeed = 90.0f;
constexpr float kSpeedCap = 90.0f;
constexpr float kNoSpeedCap = 2000000.0f;
// A node the pivots leave as the animation put it.
constexpr uint32_t kNodeNoPivot = 0x2000;
// The pan's wrap: the factor and period the data's angles were made with.
constexpr float kWrapFactor = 0.0027777769f;
constexpr float kWrapPeriod = 360.0001f;

// Moves current toward target by at most step, never beyond it.
void MoveToward(float target, float& current, float step)
{
    if (current < target)
        current = std::min(current + step, target);
    else
        current = std::max(current - step, target);
}

// Whether ancestor is a parent of node (walking up).
bool IsBelow(const m3dOBJECT* node, const m3dOBJECT* ancestor)
{
    // Starts at the parent, so a node is not below itself; a null node is below nothing.
    for (const m3dOBJECT* p = node ? node->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The controller order: < 0 a comes first, 0 equal, > 0 a comes after
// (unrelated bones compare as after).
int Compare(const animPIVOT_CTRL& a, const m3dOBJECT* bone, uint8_t kind)
{
    if (a.GetKind() != kind)
        return a.GetKind() < kind ? -1 : 1;
    if (a.GetBone() == bone)
        return 0;
    if (IsBelow(bone, a.GetBone()))
        return -1;   // a's bone is an ancestor: a first
    // Also the answer when bone is an ancestor of a's bone, so a parent added later sorts before
    // its child.
    return 1;
}

// The row is returned at whatever length the matrix gives it, so the callers normalise it before
// using it as an axis.
m3dV WorldRow(const m3dOBJECT& bone, int row)
{
    const m3dMATR& w = bone.GetWorld();
    return {w.m[row][0], w.m[row][1], w.m[row][2]};
}

void Recompute(m3dOBJECT& bone, const animPIVOT_APPLY& context)
{
    bone.UpdateWorldMatrix(context.reference ? context.reference : nullptr);
}

}   // namespace

bool animApproach(float target, float& current, float speed, float dt)
{
    float gain = m3dRemapClamped(0.0f, 20.0f, 0.0f, 500.0f, speed);
    if (speed > 999.0f && speed < 2001.0f)
        gain = m3dRemapClamped(20.0f, 40.0f, 1000.0f, 2000.0f, speed);
    const float distance = std::fabs(target - current);
    float most = std::min(speed * dt, distance);
    float least = 0.1f * dt;
    // Near the target the distance can fall below the least step, as with 0.005 left against 0.01
    // at dt 0.1; std::clamp needs its bounds in order, and MoveToward still stops at the target.
    if (most < least)
        std::swap(most, least);
    const float step = std::clamp(gain * distance * dt, least, most);
    const float old = current;
    MoveToward(target, current, step);
    current = std::clamp(current, std::min(old, target), std::max(old, target));
    return std::fabs(target - current) < kZero;
}

// --- controllers ----------------------------------------------------------------------------

animPIVOT_CTRL::animPIVOT_CTRL(m3dOBJECT* bone, uint8_t kind)
    : m_bone(bone), m_centreRotation(bone && std::strcmp(bone->GetName(), "Up_Centr_rot") == 0), m_kind(kind)
{
}

void animPIVOT_CTRL::AddInput(const m3dV& value) { m_angle += m_kind == 0 ? value.y : value.x; }

m3dV animPIVOT_CTRL::MakeValue(float angle) const
{
    return m_kind == 0 ? m3dV{0.0f, angle, 0.0f} : m3dV{angle, 0.0f, 0.0f};
}

void animPIVOT_CTRL::Apply(const animPIVOT_APPLY& context)
{
    if (m_bone)
        Recompute(*m_bone, context);
}

// Does not move the angle, only reports it. The tilt and pan versions call it last, so the at-zero
// bit and the output describe the final angle.
bool animPIVOT_CTRL::Update(animPIVOT_UPDATE& record)
{
    const bool atZero = std::fabs(m_angle) < kZero;
    if (atZero)
        record.flags |= animPIVOT_REC_AT_ZERO;
    record.output = m_angle;
    return atZero;
}

// The reached bit is set only here, so a controller whose update does not come through Finish
// keeps animPIVOT_ALL_REACHED off for the whole set.
bool animPIVOT_CTRL::Finish(float target, animPIVOT_UPDATE& record)
{
    bool reached;
    if (record.flags & animPIVOT_REC_CONSTANT) {
        MoveToward(target, m_angle, record.speed * record.dt);
        reached = std::fabs(target - m_angle) < kZero;
    } else {
        reached = animApproach(target, m_angle, record.speed, record.dt);
    }
    if (reached)
        record.flags |= animPIVOT_REC_REACHED;
    return reached;
}

bool animPIVOT_TILT::Update(animPIVOT_UPDATE& record)
{
    // The offset pushes the angle itself on each update, and the approach then pulls it back
    // toward the target; it does not shift the target.
    m_angle += record.tiltOffset * record.scale;
    Finish(record.tiltTarget * record.scale, record);
    return animPIVOT_CTRL::Update(record);
}

bool animPIVOT_PAN::Update(animPIVOT_UPDATE& record)
{
    const animPIVOT_LIMITS limits = record.limits ? *record.limits : animPIVOT_LIMITS();
    float lo = limits.panMin * record.scale;
    float hi = limits.panMax * record.scale;
    // The limits may come in either order and a negative scale reverses them, while std::clamp
    // requires lo <= hi.
    if (lo > hi)
        std::swap(lo, hi);
    m_angle = std::clamp(m_angle + record.panOffset * record.scale, lo, hi);
    const float target = record.panTarget * record.scale;
    // Takes the short way round: from 170 to a target of -170 the gap is 340, so the angle becomes
    // -190 and has 20 degrees to go.
    if (std::fabs(target - m_angle) > 180.0f)
        m_angle += target > 0.0f ? 360.0f : -360.0f;
    Finish(target, record);
    // Brings the angle back into about -180 to 180: -181 floors to -1 and becomes 179.0001.
    // Exactly 180 stays, because the factor is slightly under 1/360 and the product floors to 0.
    m_angle -= std::floor((m_angle + 180.0f) * kWrapFactor) * kWrapPeriod;
    // The approach heads for a target that was not limited, so the angle may have left the pan
    // range again.
    m_angle = std::clamp(m_angle, lo, hi);
    return animPIVOT_CTRL::Update(record);
}

void animPIVOT_TILT::Apply(const animPIVOT_APPLY& context)
{
    if (!m_bone)
        return;
    // Has to come first: the centre bone's axis is read from the world matrix this refreshes, and
    // the turn goes on top of it.
    Recompute(*m_bone, context);
    // Up cross forward is the sideways axis. When the two are parallel there is no such axis, and
    // the bone stays recomputed but not turned.
    m3dV axis = m_centreRotation ? WorldRow(*m_bone, 0) : m3dV::Cross(context.up, context.forward);
    if (axis.Normalize())
        m_bone->RotateAroundAxis(m_angle, axis);
}

void animPIVOT_PAN::Apply(const animPIVOT_APPLY& context)
{
    if (!m_bone)
        return;
    Recompute(*m_bone, context);
    m3dV axis = m_centreRotation ? WorldRow(*m_bone, 2) : context.up;
    if (axis.Normalize())
        m_bone->RotateAroundAxis(m_angle, axis);
}

// --- groups ---------------------------------------------------------------------------------

void animPIVOT_GROUP::SetValue(animPIVOT_CTRL*, float, float) {}

// Leaves the record's scale at its default of 1, so controllers follow the full targets under this
// handler.
bool animPIVOT_GROUP::UpdateController(animPIVOT_CTRL& controller, animPIVOT_UPDATE& record)
{
    record.speed = kGroupSpeed;
    return controller.Update(record);
}

// The result points into m_entries, so use it before a SetValue that may append and move the
// entries.
const animPIVOT_GROUP::ENTRY* animPIVOT_GROUP::Find(const animPIVOT_CTRL* controller) const
{
    for (const ENTRY& entry : m_entries)
        if (entry.controller == controller)
            return &entry;
    return nullptr;
}

void animPIVOT_VALUED_GROUP::SetValue(animPIVOT_CTRL* controller, float weight, float speed)
{
    for (ENTRY& entry : m_entries)
        if (entry.controller == controller) {
            entry.weight = weight;
            entry.speed = speed;
            return;
        }
    m_entries.Push(ENTRY{controller, weight, speed});
}

bool animPIVOT_VALUED_GROUP::UpdateController(animPIVOT_CTRL& controller, animPIVOT_UPDATE& record)
{
    if (const ENTRY* entry = Find(&controller)) {
        record.scale = entry->weight;
        record.speed = entry->speed;
    } else {
        // Scale 0 turns the target and the offset into 0, so a controller made for another group
        // heads for its rest position.
        record.scale = 0.0f;
        record.speed = kGroupSpeed;
    }
    return controller.Update(record);
}

// --- the set --------------------------------------------------------------------------------

animPIVOT_SET::animPIVOT_SET(m3dOBJECT* owner) : m_owner(owner)
{
    // The stack holds ids rather than indices, because AddGroup inserts in the middle and shifts
    // the positions of later groups.
    const dsSTRID off("OFF");
    m_groups.Push(GROUP{off, dsSHARED_PTR<animPIVOT_GROUP>(new animPIVOT_GROUP())});
    if (GetGroupIndex(off) >= 0)
        m_stack.Push(off);
}

animPIVOT_SET::~animPIVOT_SET()
{
    // The group entries hold these same pointers without owning them, so this is the one place
    // that deletes controllers.
    for (animPIVOT_CTRL* controller : m_controllers)
        delete controller;
}

int32_t animPIVOT_SET::GetGroupIndex(dsSTRID id) const
{
    for (int32_t i = 0; i < m_groups.Count(); ++i)
        if (m_groups[i].id == id)
            return i;
    return -1;
}

void animPIVOT_SET::AddGroup(dsSTRID id)
{
    if (GetGroupIndex(id) >= 0)
        return;
    int32_t at = 0;
    // Compares the addresses of the id strings, not their letters, so the order is not
    // alphabetical and callers should not rely on a group's index across runs.
    while (at < m_groups.Count() && std::less<const char*>()(m_groups[at].id.GetStr(), id.GetStr()))
        ++at;
    m_groups.Insert(at, GROUP{id, dsSHARED_PTR<animPIVOT_GROUP>(new animPIVOT_VALUED_GROUP())});
}

dsSTRID animPIVOT_SET::GetGroupId(int32_t index) const
{
    return index >= 0 && index < m_groups.Count() ? m_groups[index].id : dsSTRID();
}

const animPIVOT_GROUP* animPIVOT_SET::GetGroup(int32_t index) const
{
    return index >= 0 && index < m_groups.Count() ? m_groups[index].handler.Get() : nullptr;
}

void animPIVOT_SET::Load(const dsVECTOR<animPROC_ANIM>& entries, bool capSpeed)
{
    for (const animPROC_ANIM& entry : entries) {
        AddGroup(entry.name);
        // AddGroup just ran, so the index is valid, and no group is added while this pointer is in
        // use.
        animPIVOT_GROUP* group = m_groups[GetGroupIndex(entry.name)].handler.Get();
        for (int32_t axis = 0; axis < entry.pivots.Count(); ++axis)
            for (const animPIVOT& pivot : entry.pivots[axis]) {
                // The pivot's angle value serves as the speed: 120 becomes 90 with capSpeed and
                // stays 120 without it.
                const float speed = std::min(pivot.angle, capSpeed ? kSpeedCap : kNoSpeedCap);
                m3dOBJECT* bone = m_owner ? m3dOBJECT::FindByName(m_owner, pivot.bone.CStr()) : nullptr;
                if (!bone)
                    continue;
                // The outer index is the controller kind, 0 tilt and 1 pan; pivots under a higher
                // index get no controller and are passed over.
                if (animPIVOT_CTRL* controller = GetOrCreate(bone, uint8_t(axis)))
                    group->SetValue(controller, pivot.weight, speed);
            }
    }
}

void animPIVOT_SET::SelectGroup(dsSTRID id)
{
    if (id.IsEmpty() || !id.IsValid()) {
        while (m_stack.Count() > 1)
            m_stack.Pop();
        return;
    }
    // An unknown id returns before the stack is touched, so the present selection stays.
    if (GetGroupIndex(id) < 0)
        return;
    while (m_stack.Count() > 1)
        m_stack.Pop();
    // Choosing "OFF" itself puts a second "OFF" on top, which still resolves to the same handler.
    m_stack.Push(id);
}

int32_t animPIVOT_SET::GetCurrentGroupIndex() const { return m_stack.IsEmpty() ? -1 : GetGroupIndex(m_stack.Last()); }

animPIVOT_GROUP* animPIVOT_SET::CurrentHandler() const
{
    const int32_t index = GetCurrentGroupIndex();
    return index >= 0 ? m_groups[index].handler.Get() : nullptr;
}

animPIVOT_CTRL* animPIVOT_SET::Find(const m3dOBJECT* bone, uint8_t kind) const
{
    // Scans the whole list instead of bisecting, so finding a controller does not depend on the
    // list's order.
    for (animPIVOT_CTRL* controller : m_controllers)
        if (Compare(*controller, bone, kind) == 0)
            return controller;
    return nullptr;
}

animPIVOT_CTRL* animPIVOT_SET::GetOrCreate(m3dOBJECT* bone, uint8_t kind)
{
    if (animPIVOT_CTRL* found = Find(bone, kind))
        return found;
    animPIVOT_CTRL* made = nullptr;
    if (kind == 0)
        made = new animPIVOT_TILT(bone);
    else if (kind == 1)
        made = new animPIVOT_PAN(bone);
    else
        return nullptr;
    // The place a bisection with the controller order finds.
    int32_t lo = 0;
    // With bone B below A and the list tilt A, tilt B, pan A, adding pan B tests tilt B (lo = 2),
    // then pan A (lo = 3), and inserts at the end.
    int32_t hi = m_controllers.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (Compare(*m_controllers[mid], bone, kind) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    m_controllers.Insert(lo, made);
    return made;
}

animPIVOT_CTRL* animPIVOT_SET::GetController(int32_t index) const
{
    return index >= 0 && index < m_controllers.Count() ? m_controllers[index] : nullptr;
}

void animPIVOT_SET::SetConstantSpeed(bool on)
{
    m_flags = on ? (m_flags | animPIVOT_CONSTANT_SPEED) : (m_flags & ~animPIVOT_CONSTANT_SPEED);
}

void animPIVOT_SET::UpdateAll(const animPIVOT_LIMITS& limits, float context, float dt, float pan, float tilt,
                              float panOffset, float tiltOffset)
{
    animPIVOT_UPDATE base;
    base.limits = &limits;
    base.context = context;
    base.panTarget = pan;
    base.tiltTarget = tilt;
    base.panOffset = panOffset;
    base.tiltOffset = tiltOffset;
    base.dt = dt;
    base.flags = (m_flags & animPIVOT_CONSTANT_SPEED) ? animPIVOT_REC_CONSTANT : 0u;
    animPIVOT_GROUP* handler = CurrentHandler();
    bool allZero = true;
    bool allReached = true;
    for (animPIVOT_CTRL* controller : m_controllers) {
        // Each controller gets a fresh copy, so the scale, speed and flag bits written for one do
        // not leak into the next.
        animPIVOT_UPDATE record = base;
        // The update runs in its own statement, before the && below, so a controller that is not
        // at 0 cannot stop later ones from being updated. With no controllers both results stay
        // true.
        const bool atZero = handler ? handler->UpdateController(*controller, record) : controller->Update(record);
        allZero = allZero && atZero;
        allReached = allReached && (record.flags & animPIVOT_REC_REACHED) != 0;
    }
    m_flags = allZero ? (m_flags | animPIVOT_ALL_ZERO) : (m_flags & ~animPIVOT_ALL_ZERO);
    m_flags = allReached ? (m_flags | animPIVOT_ALL_REACHED) : (m_flags & ~animPIVOT_ALL_REACHED);
}

void animPIVOT_SET::ApplyAll(const animPIVOT_APPLY& context)
{
    animPIVOT_GROUP* handler = CurrentHandler();
    for (animPIVOT_CTRL* controller : m_controllers) {
        const m3dOBJECT* bone = controller->GetBone();
        if (!bone || (bone->flags & kNodeNoPivot))
            continue;
        const uint32_t instanceFlags = bone->instance ? bone->instance->GetFlags() : 0u;
        // Both conditions are needed: a frozen bone is passed over only while its instance has the
        // LOD flag set.
        if ((instanceFlags & objINST_LOD_MATRIX_OFF) && (bone->hideFlags & m3dHIDE_FROZEN))
            continue;
        // A controller at 0 is skipped before Apply, so its bone's matrix is not recomputed here
        // either.
        if (std::fabs(controller->GetAngle()) < kZero)
            continue;
        if (handler)
            handler->ApplyController(*controller, context);
        else
            controller->Apply(context);
    }
}

// Writes the results to the set's panTarget and tiltTarget. UpdateAll does not read those members;
// it takes its targets as arguments.
void animPanTiltTargets(animPIVOT_SET& set, const m3dV& forwardPos, const m3dV& forwardDir, const m3dV& upPos,
                        const m3dV& upDir, const m3dV& target)
{
    m3dV forward = forwardDir;
    m3dV up = upDir;
    // Without usable directions the set keeps its previous targets; the failures further down
    // write 0 instead.
    if (!forward.Normalize() || !up.Normalize())
        return;
    float pan = 0.0f;
    float tilt = 0.0f;
    m3dV toTarget = target - forwardPos;
    m3dV side = m3dV::Cross(up, forward);
    if (toTarget.Normalize() && side.Normalize()) {
        // Removing the part along up leaves the heading. A target straight above or below has
        // none, so pan stays 0.
        m3dV flat = toTarget - up * m3dV::Dot(toTarget, up);
        if (flat.Normalize()) {
            pan = m3dV::AngleDeg(forward, flat);
            // AngleDeg gives no side, so the sign comes from here: with forward +z and up +y, side
            // is +x, and a target at (-1, 0, 1) from the origin gives -45.
            if (m3dV::Dot(flat, side) < 0.0f)
                pan = -pan;
        }
        m3dV fromUp = target - upPos;
        // Measured from the up frame's position: a level target gives 0, one 30 degrees from up
        // gives 60, and one below the level is negative.
        if (fromUp.Normalize())
            tilt = 90.0f - m3dV::AngleDeg(up, fromUp);
    }
    set.panTarget = pan;
    set.tiltTarget = tilt;
}
