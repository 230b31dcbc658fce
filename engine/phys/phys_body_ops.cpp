// The reads, writes and state changes of a body, the placement of its
// nodes and the chains of bodies joined by constraints (phys_body.h).
#include <cmath>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_system.h"

namespace {

// Pushes below this squared length do nothing.
constexpr float kLeastPushSq = 1e-12f;
// An inverse mass below this is an infinite mass.
constexpr float kLeastInverseMass = 0.000001f;
// The local bounds grow by this on every side; the shrunk world bounds
// take this off again.
constexpr float kBoundsMargin = 0.301f;
// Taken from the 0.301 margin, this leaves 0.001 on each side, so a box of no size does not shrink
// below zero.
constexpr float kShrink = -0.3f;

}   // namespace

// Chooses the source for the getters below. When it is false they read the mirror, which holds the
// state last stored there, and without a mirror they return a neutral value: zero, or the identity
// for a transform. The test for a proxy comes first, so a getter may use m_proxy once this returns
// true.
bool physBODY::ReadsDirectly() const
{
    // Only the main thread may read the kit body while it may be touched:
    // a job thread would race with the main thread's changes.
    const physSYSTEM* system = physGetSystem();
    return m_proxy && system && system->MayTouchDirectly() && osGetThreadIndex() == 0 &&
           !physTestBits(m_link.state, physLINK_KIT_BODY_ABSENT);
}

bool physBODY::IsActive() const
{
    if (ReadsDirectly())
        return m_proxy->IsActive();
    return m_mirror && (m_mirror->GetFlags() & physMIRROR_ACTIVE);
}

float physBODY::GetInverseMass() const
{
    if (ReadsDirectly())
        return m_proxy->GetInverseMass();
    // Zero stands for an infinite mass, so a body with neither source counts as immovable and
    // MakeFixedForFreeze leaves it alone.
    return m_mirror ? m_mirror->GetInverseMass() : 0.0f;
}

void physBODY::GetLinearVelocity(m3dV& out) const
{
    if (ReadsDirectly())
        m_proxy->GetLinearVelocity(out);
    else if (m_mirror)
        m_mirror->GetLinearVelocity(out);
    else
        out = m3dV{0.0f, 0.0f, 0.0f};
}

void physBODY::GetAngularVelocity(m3dV& out) const
{
    if (ReadsDirectly())
        m_proxy->GetAngularVelocity(out);
    else if (m_mirror)
        m_mirror->GetAngularVelocity(out);
    else
        out = m3dV{0.0f, 0.0f, 0.0f};
}

void physBODY::GetCenterOfMassWorld(m3dV& out) const
{
    if (ReadsDirectly())
        m_proxy->GetCenterOfMassWorld(out);
    else if (m_mirror)
        m_mirror->GetCentreOfMass(out);
    else
        out = m3dV{0.0f, 0.0f, 0.0f};
}

void physBODY::GetTransform(m3dMATR& out) const
{
    if (ReadsDirectly())
        m_proxy->GetTransform(out);
    else if (m_mirror)
        m_mirror->GetTransform(out);
    else
        out.SetIdentity();
}

void physBODY::GetStepTransform(m3dMATR& out) const
{
    if (ReadsDirectly())
        m_proxy->GetStepTransform(out);
    else if (m_mirror)
        m_mirror->GetStepTransform(out);
    else
        out.SetIdentity();
}

// The mirror has no getter of its own for the inertia, so the whole state is copied to get at it.
// The constraint count and the two dampings below are read the same way, which costs more than the
// single-field getters.
void physBODY::GetInertiaLocal(m3dMATR3& out) const
{
    if (ReadsDirectly())
        m_proxy->GetInertiaLocal(out);
    else
        out = m_mirror ? m_mirror->Read().inertia : physMIRROR_STATE().inertia;
}

int32_t physBODY::CountConstraints() const
{
    if (ReadsDirectly())
        return m_proxy->CountConstraints();
    // The mirror's count stops at 65535, while the direct read above has no such cap.
    return m_mirror ? m_mirror->Read().constraintCount : 0;
}

float physBODY::GetLinearDamping() const
{
    if (ReadsDirectly())
        return m_proxy->GetLinearDamping();
    return m_mirror ? m_mirror->Read().linearDamping : 0.0f;
}

float physBODY::GetAngularDamping() const
{
    if (ReadsDirectly())
        return m_proxy->GetAngularDamping();
    return m_mirror ? m_mirror->Read().angularDamping : 0.0f;
}

bool physBODY::IsFixed() const
{
    // The body's own flag changes at once when MakeFixedForFreeze or RestoreMotion runs, the
    // mirror's bit only when the mirror is stored again. The two can differ for a while, and
    // either one is enough.
    return (GetFlags() & physBODY_FIXED) || (m_mirror && (m_mirror->GetFlags() & physMIRROR_FIXED));
}

namespace {

// Whether a push on the body may be submitted.
bool Pushes(const physBODY& body, const m3dV& push)
{
    // The limit is on the squared length, so pushes shorter than 0.000001 are dropped. Validity is
    // tested first, which keeps bad numbers out of the dot product, and a body driven by animation
    // takes no pushes at all.
    return push.IsValid() && m3dV::Dot(push, push) >= kLeastPushSq && !body.IsAnimDriven();
}

}   // namespace

// From here on the changes leave as physCmd calls on the mirror or physStep calls on the body.
// None of them writes to m_proxy directly.
void physBODY::Activate() { physCmdActivate(m_mirror); }

void physBODY::Deactivate() { physCmdDeactivate(m_mirror); }

void physBODY::ApplyForce(const m3dV& force)
{
    if (Pushes(*this, force))
        physStepForce(this, force);
}

void physBODY::ApplyPointImpulse(const m3dV& impulse, const m3dV& point)
{
    if (!Pushes(*this, impulse) || !point.IsValid())
        return;
    m3dMATR now, inverse;
    GetTransform(now);
    // A transform that can't be inverted gives no body space to express the push in, so the
    // impulse is dropped without notice.
    if (!now.Invert(inverse))
        return;
    m3dV localImpulse, localPoint;
    // The impulse is a direction and is only rotated, while the point also takes the translation.
    // For an unrotated body at (10, 0, 0), the impulse (0, 5, 0) stays as it is and the point (12,
    // 0, 0) becomes (2, 0, 0).
    inverse.RotateVectorTo(impulse, localImpulse);
    inverse.TransformPointTo(point, localPoint);
    physCmdPointImpulse(m_mirror, localImpulse, localPoint);
}

void physBODY::ApplyLinearImpulse(const m3dV& impulse)
{
    if (Pushes(*this, impulse))
        physCmdLinearImpulse(m_mirror, impulse);
}

void physBODY::SetLinearVelocity(const m3dV& v) { physCmdSetLinearVelocity(m_mirror, v); }

void physBODY::SetAngularVelocity(const m3dV& v) { physCmdSetAngularVelocity(m_mirror, v); }

void physBODY::SetSpin(const m3dV& v, bool random) { physCmdSpin(m_mirror, v, random); }

void physBODY::SetLinearDamping(float x) { physCmdSetLinearDamping(m_mirror, x); }

void physBODY::SetAngularDamping(float x) { physCmdSetAngularDamping(m_mirror, x); }

void physBODY::DriveToTarget() { physStepDriveToTarget(this); }

void physBODY::KeyframeTo(const m3dMATR& target, const physKEYFRAME_SETTINGS& settings)
{
    physStepKeyframe(this, target, settings);
}

void physBODY::SetTransform(const m3dMATR& transform) { physCmdSetTransform(m_mirror, transform); }

void physBODY::SetGravityFactor(float x) { physCmdSetGravityFactor(m_mirror, x); }

void physBODY::UpdateCollisionFilter() { physCmdUpdateFilter(m_mirror); }

void physBODY::SetObjectCollisions(bool enable)
{
    // The filter is updated only on a real change, so repeating the same setting submits nothing.
    if (physTestBits(m_link.flags, physLINK_OBJECT_COLLISIONS) == enable)
        return;
    if (enable)
        physSetBits(m_link.flags, physLINK_OBJECT_COLLISIONS);
    else
        physClearBits(m_link.flags, physLINK_OBJECT_COLLISIONS);
    physCmdUpdateFilter(m_mirror);
}

void physBODY::SetDamageMultiplier(float x) { physCmdSetDamageMultiplier(m_mirror, x); }

void physBODY::SetInertiaDiagonal(float a, float b, float c) { physCmdSetInertiaDiagonal(m_mirror, a, b, c); }

void physBODY::SetInertiaLocal(const m3dMATR3& inertia) { physCmdSetInertia(m_mirror, inertia); }

void physBODY::SetFloating(bool floating) { physCmdSetFloating(m_mirror, floating); }

void physBODY::SetQuality(int32_t kind)
{
    m_qualityKind = kind;
    physCmdSetQuality(m_mirror, kind);
}

void physBODY::SetFrozenLater(bool frozen) { physCmdFreeze(m_mirror, frozen); }

void physBODY::SetLowMaxSpeeds() { physCmdSetLowMaxSpeeds(m_mirror); }

void physBODY::FreezeMass()
{
    SetFlagBits(physBODY_MASS_FROZEN);
    physCmdFreezeMass(m_mirror);
}

void physBODY::RestoreMass()
{
    ClearFlagBits(physBODY_MASS_FROZEN);
    physCmdRestoreMass(m_mirror);
}

void physBODY::SetImpulseLimit(int32_t value) { physCmdSetImpulseLimit(m_mirror, value); }

void physBODY::Pin() { physCmdPin(m_mirror); }

void physBODY::Unpin() { physCmdUnpin(m_mirror); }

void physBODY::MakeFixedForFreeze()
{
    // A body that is already fixed, keyframed or of infinite mass has no motion to take away. This
    // test only saves work; the exchange of flags below decides between threads.
    if ((GetFlags() & (physBODY_FIXED | physBODY_KEYFRAMED)) || GetInverseMass() < kLeastInverseMass)
        return;
    // Another thread may have made it fixed meanwhile: one operation.
    if (SetFlagBits(physBODY_FIXED) & (physBODY_FIXED | physBODY_KEYFRAMED))
        return;
    physCmdMakeFixed(m_mirror);
}

// SetFlagBits returns the flags as they were before, so only the call that finds
// physBODY_KEYFRAMED clear submits the command. Repeated calls do nothing.
void physBODY::MakeAnimDriven()
{
    if (SetFlagBits(physBODY_KEYFRAMED) & physBODY_KEYFRAMED)
        return;
    physCmdMakeKeyframed(m_mirror);
}

// Undoes both MakeFixedForFreeze and MakeAnimDriven: the two flags are cleared together, and one
// command is sent if either was set.
void physBODY::RestoreMotion()
{
    if (ClearFlagBits(physBODY_FIXED | physBODY_KEYFRAMED) & (physBODY_FIXED | physBODY_KEYFRAMED))
        physCmdRestoreMotion(m_mirror);
}

void physBODY::Freeze(bool frozen)
{
    const uint32_t before = frozen ? SetFlagBits(physBODY_FROZEN) : ClearFlagBits(physBODY_FROZEN);
    // The old flags tell whether this call changed anything. Freezing a frozen body, or thawing
    // one that isn't frozen, ends here, so the breakable's limit and the motion are switched once
    // per change.
    if (((before & physBODY_FROZEN) != 0) == frozen)
        return;
    if (physBREAKABLE_BODY* breakable = GetBreakable())
        breakable->SetImpulseLimitOff(frozen);
    if (frozen)
        MakeFixedForFreeze();
    else
        RestoreMotion();
}

physBREAKABLE_BODY* physBODY::GetBreakable() const
{
    // The cast gives null both for an owner without a body set and for a set that isn't
    // destructible, so callers must expect null for ordinary bodies.
    const auto* breakable = dynamic_cast<const physDESTRUCTIBLE*>(physGetBodySet(GetOwner()));
    return breakable ? breakable->FindBreakable(this) : nullptr;
}

bool physBODY::IsBreakableHeld() const
{
    const physBREAKABLE_BODY* breakable = GetBreakable();
    // A breakable with several leaves counts as held whatever its motion; one with a single leaf
    // or none counts only while it is fixed.
    return breakable && (breakable->GetLeaves().size() > 1 || IsFixed());
}

void physBODY::EnterSwitchOut()
{
    // The flag guards the list: the set is told only by the call that raised it, so a body isn't
    // listed again while the flag stays set. Detach and Release use their flags in the same way.
    if (SetFlagBits(physBODY_SWITCH_OUT) & physBODY_SWITCH_OUT)
        return;
    if (physBODY_SET* set = physGetBodySet(GetOwner()))
        set->ListSwitchOut(this);
}

void physBODY::Detach()
{
    if (SetFlagBits(physBODY_DETACHED) & physBODY_DETACHED)
        return;
    if (physBODY_SET* set = physGetBodySet(GetOwner()))
        set->ListDetached(this);
}

void physBODY::Release()
{
    physBODY_SET* set = physGetBodySet(GetOwner());
    // This flag is raised on the set at every call, even when the body was released before; only
    // the listing below happens once.
    if (set)
        set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_ANIM_SWITCH);
    if (!(SetFlagBits(physBODY_RELEASED) & physBODY_RELEASED) && set)
        set->ListReleased(this);
}

void physBODY::StartReleaseTimer(float seconds)
{
    EnterSwitchOut();
    m_releaseTimer = seconds;
}

int32_t physBODY::TickReleaseTimer(float dt, bool release)
{
    if (m_releaseTimer < 0.0f)
        return 0;
    // The countdown stands still while the body is joined to another or fixed. The time already
    // counted is kept and goes on when the body is free.
    if (CountConstraints() > 0 || IsFixed())
        return 1;
    if (dt < m_releaseTimer) {
        m_releaseTimer -= dt;
        return 1;
    }
    if (release)
        Release();
    else
        Detach();
    return 1;
}

// Computed on the first call and then kept for as long as physBODY_BOUNDS is set. A change of
// shape therefore shows only after that flag is cleared.
const m3dOBOX& physBODY::GetLocalBounds()
{
    if (GetFlags() & physBODY_BOUNDS)
        return m_localBounds;
    if (!GetLocalBox(&m_localBounds))
        m_localBounds.Set(m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f},
                          m3dV{0.0f, 0.0f, 1.0f}, m3dV{0.0f, 0.0f, 0.0f});
    const m3dV sizes{m_localBounds.size[0], m_localBounds.size[1], m_localBounds.size[2]};
    // The radius is taken before the box grows, so GetBoundingRadius doesn't include the margin,
    // while the boxes returned here and by GetWorldBounds do. The order of these two lines
    // matters.
    m_boundingRadius = std::sqrt(m3dV::Dot(sizes, sizes));
    m_localBounds.Inflate(kBoundsMargin);
    SetFlagBits(physBODY_BOUNDS);
    return m_localBounds;
}

float physBODY::GetBoundingRadius()
{
    // Called for its side effect: it fills m_boundingRadius if the bounds weren't computed yet.
    GetLocalBounds();
    return m_boundingRadius;
}

void physBODY::GetWorldBounds(m3dOBOX& out)
{
    m3dMATR step;
    // The step transform is used, so the box stands where PlaceNodes puts the nodes, not at the
    // transform of GetTransform.
    GetStepTransform(step);
    GetLocalBounds().Transform(step, out);
}

void physBODY::GetShrunkWorldBounds(m3dOBOX& out)
{
    GetWorldBounds(out);
    out.Inflate(kShrink);
}

bool physBODY::IsSeenByCamera()
{
    m3dOBOX bounds;
    GetWorldBounds(bounds);
    m3dSPHERE sphere;
    bounds.GetBoundingSphere(sphere);
    // The test uses a sphere around the grown box, so a body just outside the view may still count
    // as seen. With no cameras the answer is false.
    for (int i = 0; i < gsGetCameraCount(); ++i)
        if (!gsGetCamera(i)->GetFrustum().IsSphereOutside(sphere.centre, sphere.radius))
            return true;
    return false;
}

namespace {

// Writes the transform times the matrix (or the transform alone) to each
// node of the body's link.
void PlaceNodes(physBODY& body, const m3dMATR* matrix)
{
    m3dMATR step;
    body.GetStepTransform(step);
    m3dMATR placed = step;
    if (matrix)
        m3dMATR::Mul(step, *matrix, placed);
    for (int32_t i = 0; i < 3; ++i)
        physPlaceObject(body.GetLink().GetNode(i), placed);
}

}   // namespace

int32_t physBODY::SyncNodes()
{
    if (SetFlagBits(physBODY_NODES_SYNCED) & physBODY_NODES_SYNCED) {
        if (IsActive())
            physSetBits(m_link.state, physLINK_ACTIVE_AT_SYNC);
        else if (physTestBits(m_link.state, physLINK_ACTIVE_AT_SYNC))
            physClearBits(m_link.state, physLINK_ACTIVE_AT_SYNC);
        else
            return 0;
    }
    PlaceNodes(*this, nullptr);
    return 1;
}

void physBODY::AddToList(dsVECTOR<physBODY*>& list)
{
    // m_listIndex makes the search for duplicates a single look instead of a walk. It may be left
    // over from an earlier list, so both its range and the entry it points to are checked: an old
    // index of 3 in a list of 2 fails, and the body is added at 2. A body has one such index, so
    // two lists that share bodies must not be built at the same time.
    if (m_listIndex >= 0 && m_listIndex < list.Count() && list[m_listIndex] == this)
        return;
    m_listIndex = list.Count();
    list.Push(this);
}

void physBODY::ForConstrainedObjects(dsVECTOR<physBODY*>& list, bool onlyActive)
{
    if (m_proxy)
        m_proxy->ForConstrainedBodies(onlyActive, [&list](physBODY* other) { other->AddToList(list); });
}

// Links all bodies reached from the first over constraints into one chain. If A is joined to B and
// B to C, the list grows from A to A, B and then A, B, C; B also reports A, which AddToList finds
// at index 0 and skips.
void physBODY::CollectChain(physBODY* first)
{
    if (!first)
        return;
    dsVECTOR<physBODY*> list;
    first->m_listIndex = 0;
    list.Push(first);
    // The list grows while it is walked: by index.
    for (int32_t i = 0; i < list.Count(); ++i)
        list[i]->ForConstrainedObjects(list, true);
    // The last body gets null, which cuts off any link it kept from an older chain. Bodies not
    // reached this time keep their old links.
    for (int32_t i = 0; i < list.Count(); ++i)
        list[i]->m_nextInChain.Set(i + 1 < list.Count() ? list[i + 1] : nullptr);
}

void physBODY::PlaceChain(physBODY* first, const m3dMATR& matrix)
{
    // Chains collected at different times, over constraints that changed
    // meanwhile, can run into each other and close a ring: the walk stops
    // at a body met before.
    dsVECTOR<physBODY*> placed;
    for (physBODY* body = first; body; body = body->GetNextInChain()) {
        for (physBODY* seen : placed)
            if (seen == body)
                return;
        placed.Push(body);
        PlaceNodes(*body, &matrix);
    }
}
