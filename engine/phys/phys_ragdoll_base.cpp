// The ragdoll base's defaults, root velocities, collision window and root
// movement test.

#include "engine/phys/phys_ragdoll_base.h"

#include <cmath>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd_ragdoll.h"

namespace {

struct OWNED_RAGDOLL {
    const objINSTANCE* owner;
    physRAGDOLL_BASE* ragdoll;
};

// The owners' ragdoll pointers while the instance has no slot of its own
// for one; few instances carry a ragdoll, so a list searched in order is
// enough. Main thread only.
dsVECTOR<OWNED_RAGDOLL>& OwnedRagdolls()
{
    // Allocated once and never freed, so a ragdoll that ends during static destruction can still
    // look itself up.
    static auto* owned = new dsVECTOR<OWNED_RAGDOLL>();
    return *owned;
}

}   // namespace

physRAGDOLL_BASE* physGetRagdoll(const objINSTANCE* owner)
{
    if (!owner)
        return nullptr;
    for (const OWNED_RAGDOLL& entry : OwnedRagdolls())
        if (entry.owner == owner)
            return entry.ragdoll;
    return nullptr;
}

void physSetRagdoll(const objINSTANCE* owner, physRAGDOLL_BASE* ragdoll)
{
    if (!owner)
        return;
    // The pair rules read an instance's ragdoll, so cached pair entries must lapse. This is
    // announced even if the call ends up changing nothing.
    physPairRulesChanged();
    dsVECTOR<OWNED_RAGDOLL>& owned = OwnedRagdolls();
    for (int32_t i = 0; i < owned.Count(); ++i) {
        if (owned[i].owner != owner)
            continue;
        if (ragdoll) {
            owned[i].ragdoll = ragdoll;
        } else {
            // The last entry fills the gap, so removal does not keep the list's order. When the
            // entry is itself the last, it is copied onto itself and then cut off.
            owned[i] = owned[owned.Count() - 1];
            owned.Truncate(owned.Count() - 1);
        }
        return;
    }
    // A null ragdoll for an owner without an entry adds nothing, so the list holds no null
    // ragdolls.
    if (ragdoll)
        owned.Push(OWNED_RAGDOLL{owner, ragdoll});
}

physRAGDOLL_BASE::physRAGDOLL_BASE(objINSTANCE* owner) : m_owner(owner) {}

physRAGDOLL_BASE::~physRAGDOLL_BASE()
{
    Destroy();
    // The owner must not keep a pointer to a ragdoll that is gone.
    if (physGetRagdoll(m_owner) == this)
        physSetRagdoll(m_owner, nullptr);
    // The ragdoll owns its bone links; null entries are harmless to delete.
    for (int32_t i = 0; i < m_boneLinks.Count(); ++i)
        delete m_boneLinks[i];
}

// Defaults for a ragdoll without simulated bones: queries report no hit or zero, commands do
// nothing, and output parameters are left untouched. Code here that calls a getter through the
// base therefore fills its outputs first.
bool physRAGDOLL_BASE::IsInWorld() const { return false; }
bool physRAGDOLL_BASE::RayCast(const m3dV&, const m3dV&, cdtRESULT*, bool) { return false; }
bool physRAGDOLL_BASE::SphereCast(const m3dV&, const m3dV&, float, cdtRESULT*, bool) { return false; }
bool physRAGDOLL_BASE::RayCastBone(int32_t, const m3dV&, const m3dV&, float, cdtRESULT*) { return false; }
bool physRAGDOLL_BASE::SphereCastBone(int32_t, const m3dV&, const m3dV&, float, float, cdtRESULT*) { return false; }
bool physRAGDOLL_BASE::SphereTestBone(int32_t, const m3dV&, float, cdtRESULT*) { return false; }
void physRAGDOLL_BASE::GetBoneBoundsByName(const char*, m3dBOX&) {}
void physRAGDOLL_BASE::GetBounds(m3dBOX&) {}
bool physRAGDOLL_BASE::GetBoneBounds(int32_t, m3dBOX&) { return false; }
void physRAGDOLL_BASE::TouchBone(int32_t) {}
void physRAGDOLL_BASE::MoveBy(const m3dV&) {}
float physRAGDOLL_BASE::GetBoneMass(int32_t) const { return 0.0f; }
// With -1 bones, loops over the bones run zero times and GetHalfBone finds no bone for either
// half.
int32_t physRAGDOLL_BASE::GetBoneCount() const { return -1; }
int32_t physRAGDOLL_BASE::GetParent(int32_t) const { return -1; }
void physRAGDOLL_BASE::PinChain(int32_t) {}
void physRAGDOLL_BASE::ReleaseAll() {}
void physRAGDOLL_BASE::SetBoneKeyframed(int32_t, bool) {}
void physRAGDOLL_BASE::SetBoneKeyframedByName(const char*, bool) {}
void physRAGDOLL_BASE::SetMode(int32_t, int32_t) {}
void physRAGDOLL_BASE::SetAllBonesKeyframed(bool) {}
void physRAGDOLL_BASE::SetConstraintsEnabled(bool) {}
void physRAGDOLL_BASE::SetCollisionLayer(int32_t) {}
void physRAGDOLL_BASE::AddToWorld() {}
void physRAGDOLL_BASE::RemoveFromWorld(bool) {}
void physRAGDOLL_BASE::SetActive(bool) {}
bool physRAGDOLL_BASE::IsActive() const { return false; }
void physRAGDOLL_BASE::SetBoneTransform(int32_t, const m3dMATR&) {}
void physRAGDOLL_BASE::GetBoneTransform(int32_t, m3dMATR&) {}
void physRAGDOLL_BASE::GetRootTransformAtStepTime(m3dMATR&) {}
void physRAGDOLL_BASE::GetBoneVelocities(int32_t, m3dV&, m3dV&) {}
void physRAGDOLL_BASE::SetBoneVelocities(int32_t, const m3dV&, const m3dV&) {}
void physRAGDOLL_BASE::GetBoneLinearVelocity(int32_t, m3dV&) {}
void physRAGDOLL_BASE::SetBoneLinearVelocity(int32_t, const m3dV&) {}
void physRAGDOLL_BASE::SetBoneAngularVelocity(int32_t, const m3dV&) {}
void physRAGDOLL_BASE::SetBoneLinearDamping(int32_t, float) {}
void physRAGDOLL_BASE::SetBoneAngularDamping(int32_t, float) {}
float physRAGDOLL_BASE::GetBoneLinearDamping(int32_t) const { return 0.0f; }
float physRAGDOLL_BASE::GetBoneAngularDamping(int32_t) const { return 0.0f; }
void physRAGDOLL_BASE::UpdateBoneFilter(int32_t) {}
void physRAGDOLL_BASE::SetBulletQuality() {}
void physRAGDOLL_BASE::SetMovingQuality() {}
void physRAGDOLL_BASE::SetDamageMultiplier(float) {}
void physRAGDOLL_BASE::SetGravityFactor(float) {}
void physRAGDOLL_BASE::SetLinearDamping(float) {}
void physRAGDOLL_BASE::SetAngularDamping(float) {}
void physRAGDOLL_BASE::SetLinearVelocity(const m3dV&) {}
void physRAGDOLL_BASE::Twist(const m3dV&) {}
int32_t physRAGDOLL_BASE::FindBone(const char*) const { return -1; }
void physRAGDOLL_BASE::KeyframeBone(int32_t, const m3dMATR&, const physKEYFRAME_SETTINGS&, float) {}
void physRAGDOLL_BASE::UpdatePose(bool) {}
void physRAGDOLL_BASE::UpdateBlend(float, bool) {}
void physRAGDOLL_BASE::MatchAnimation() {}
void physRAGDOLL_BASE::BeginBlend(float, float) {}
void physRAGDOLL_BASE::QueueBoneImpulse(int32_t, const m3dV&, const m3dV&) {}
void physRAGDOLL_BASE::ImpulseAtBone(int32_t, const m3dV&) {}
void physRAGDOLL_BASE::ApplyBoneForce(int32_t, const m3dV&, float) {}
void physRAGDOLL_BASE::ExplodeFrom(const m3dV&, float) {}
void physRAGDOLL_BASE::SetJointLimitsByName(const char*, float, float) {}
void physRAGDOLL_BASE::SetBoneDampingByName(const char*, float, float) {}
void physRAGDOLL_BASE::ClampChainVelocities(float) {}
void physRAGDOLL_BASE::WriteBoneTransforms(fioFILE&) {}
void physRAGDOLL_BASE::ReadBoneTransforms(fioFILE&) {}

void physRAGDOLL_BASE::GetBoundsCenter(m3dV& out)
{
    m3dBOX box;
    // GetBounds may leave the box as it is, as the default does; the centre is then the origin
    // instead of garbage.
    box.min = m3dV{0.0f, 0.0f, 0.0f};
    box.max = m3dV{0.0f, 0.0f, 0.0f};
    GetBounds(box);
    box.GetCenter(out);
}

namespace {

physRAGDOLL_MP_MAKER gRagdollMpMaker = nullptr;
physRAGDOLL_MP_DELETER gRagdollMpDeleter = nullptr;

}   // namespace

void physSetRagdollMpHooks(physRAGDOLL_MP_MAKER maker, physRAGDOLL_MP_DELETER deleter)
{
    gRagdollMpMaker = maker;
    gRagdollMpDeleter = deleter;
}

void physDeleteRagdollMpObject(physMP_RAGDOLL_OBJECT* object)
{
    if (object && gRagdollMpDeleter)
        gRagdollMpDeleter(object);
}

// Null until a maker has been set through physSetRagdollMpHooks.
physMP_RAGDOLL_OBJECT* physRAGDOLL_BASE::CreateMultiplayerObject()
{
    return gRagdollMpMaker ? gRagdollMpMaker(this) : nullptr;
}

// Takes a snapshot of bone 0's velocities, which GetRootVelocities hands out until the next
// refresh. An inactive ragdoll reports zero motion rather than its last velocities.
void physRAGDOLL_BASE::RefreshRootVelocities()
{
    if (IsActive()) {
        m_flags |= physRAGDOLL_SIMULATED;
        GetBoneVelocities(0, m_rootLinear, m_rootAngular);
        return;
    }
    m_flags &= uint8_t(~physRAGDOLL_SIMULATED);
    m_rootLinear = m3dV{0.0f, 0.0f, 0.0f};
    m_rootAngular = m3dV{0.0f, 0.0f, 0.0f};
}

// Gives the values of the last RefreshRootVelocities, not a live reading; angular may be null when
// only the linear part is wanted.
void physRAGDOLL_BASE::GetRootVelocities(m3dV& linear, m3dV* angular) const
{
    linear = m_rootLinear;
    if (angular)
        *angular = m_rootAngular;
}

// Climbs the parents until it meets bone 1, the root of the upper half. With parents 1→0, 2→0 and
// 3→1, bone 3 reaches 1 and is in it, while bone 2 reaches 0 and is not. Bone 0 and indices out of
// range give false.
bool physRAGDOLL_BASE::IsInUpperHalf(int32_t bone) const
{
    const int32_t count = GetBoneCount();
    // The step count is bounded by the bone count, so a loop in the parent table cannot hang the
    // climb.
    for (int32_t steps = 0; bone > 0 && bone < count && steps < count; ++steps) {
        if (bone == 1)
            return true;
        bone = GetParent(bone);
    }
    return false;
}

// Half 0 is led by bone 0 and half 1 by bone 1; a ragdoll with a single bone has no half 1 and
// gives -1 for it.
int32_t physRAGDOLL_BASE::GetHalfBone(int32_t half) const
{
    if (half != 0 && half != 1)
        return -1;
    return half < GetBoneCount() ? half : -1;
}

float physRAGDOLL_BASE::GetHalfMass(int32_t half) const
{
    if (GetHalfBone(half) < 0)
        return 0.0f;
    float mass = 0.0f;
    // Each bone counts for exactly one half, so the two halves add up to the whole mass. Bones
    // that do not descend from bone 1 fall to half 0.
    for (int32_t bone = 0; bone < GetBoneCount(); ++bone)
        if (IsInUpperHalf(bone) == (half == 1))
            mass += GetBoneMass(bone);
    return mass;
}

// Read from bone 0's link and not from m_owner, so it is null while there are no links, and again
// after ForgetInstance.
objINSTANCE* physRAGDOLL_BASE::GetInstance() const
{
    return m_boneLinks.Count() > 0 && m_boneLinks[0] ? m_boneLinks[0]->GetOwner() : nullptr;
}

// Cuts the ties to the instance while the ragdoll itself lives on: the links stay allocated and
// only lose their owner and nodes.
void physRAGDOLL_BASE::ForgetInstance()
{
    // Done before m_owner is cleared, as it is the key of the lookup. If another ragdoll has been
    // set for the owner since, its entry stays.
    if (physGetRagdoll(m_owner) == this)
        physSetRagdoll(m_owner, nullptr);
    m_owner = nullptr;
    for (int32_t i = 0; i < m_boneLinks.Count(); ++i) {
        physBODY_LINK* link = m_boneLinks[i];
        if (!link)
            continue;
        link->SetOwner(nullptr);
        for (int32_t n = 0; n < 3; ++n)
            link->SetNode(n, nullptr);
    }
    // The entries are emptied but not removed, so bone indices stay valid and GetBoneObjectMatrix
    // answers false for them.
    for (int32_t i = 0; i < m_boneParts.Count(); ++i)
        m_boneParts[i] = nullptr;
}

// Gives the world matrix of the object node that bone i carries, not of the simulated bone. False,
// with out untouched, for an index out of range or a bone without a part.
bool physRAGDOLL_BASE::GetBoneObjectMatrix(int32_t i, m3dMATR& out) const
{
    if (i < 0 || i >= m_boneParts.Count() || !m_boneParts[i])
        return false;
    return m_boneParts[i]->GetWorldMatrix(GetInstance(), &out);
}

// Drives the bones so that the ragdoll, in its present pose, moves onto the target: each bone
// keeps its place relative to the root. Within one unit of the target only bones 0 and 1 are still
// driven and the rest hang from them.
void physRAGDOLL_BASE::SteerTo(const m3dMATR& target, float strength, float dt)
{
    constexpr float kHeldDamping = 5.0f;
    constexpr float kHangingLinearDamping = 1.0f;
    // A non-finite value here would spread into the goal of every driven bone.
    if (!target.IsFinite() || !std::isfinite(strength))
        return;
    m3dMATR root;
    // GetBoneTransform may leave the matrix untouched, so it needs a valid value beforehand.
    root.SetIdentity();
    GetBoneTransform(0, root);
    const m3dV rootAt{root.m[3][0], root.m[3][1], root.m[3][2]};
    const m3dV targetAt{target.m[3][0], target.m[3][1], target.m[3][2]};
    const bool near = (rootAt - targetAt).LengthSq() < 1.0f;
    physKEYFRAME_SETTINGS drive;
    // Strength scales only the pull on position: 0.5 gives 2.0, while the other three settings
    // stay fixed.
    drive.linearPosition = 4.0f * strength;
    drive.linearVelocity = 5.0f;
    drive.angularPosition = 0.5f;
    drive.angularVelocity = 0.5f;
    for (int32_t bone = 0; bone < GetBoneCount(); ++bone) {
        // Linear damping is lower than for driven bones so that these can swing; angular damping
        // is the same.
        if (near && bone >= 2) {
            SetBoneLinearDamping(bone, kHangingLinearDamping);
            SetBoneAngularDamping(bone, kHeldDamping);
            continue;
        }
        m3dMATR pose = root;
        GetBoneTransform(bone, pose);
        m3dMATR relative;
        // The bone's transform relative to the root, then placed on the target. Without rotation,
        // a root at (10,0,0) and a bone at (10,2,0) give (0,2,0), and a target at (50,0,0) gives
        // the goal (50,2,0). For bone 0 the goal is the target itself.
        m3dMATR::MulInverse(pose, root, relative);
        m3dMATR goal;
        m3dMATR::Mul(relative, target, goal);
        KeyframeBone(bone, goal, drive, dt);
        SetBoneLinearDamping(bone, kHeldDamping);
        SetBoneAngularDamping(bone, kHeldDamping);
    }
}

// Opens the window or, if it is open already, restarts its time. A timer beyond WINDOW_LENGTH
// means closed, so the quality command is issued only on opening, not on each restart.
void physRAGDOLL_BASE::StartCollisionWindow()
{
    if (m_windowTimer > WINDOW_LENGTH)
        physCmdRagdollQuality(this, true);
    m_windowTimer = 0.0f;
}

void physRAGDOLL_BASE::AdvanceCollisionWindow(float dt)
{
    // A closed window stays closed and its timer stops, so the command below is issued once per
    // window. A timer exactly at WINDOW_LENGTH still counts as open.
    if (m_windowTimer > WINDOW_LENGTH)
        return;
    m_windowTimer += dt;
    if (m_windowTimer > WINDOW_LENGTH)
        physCmdRagdollQuality(this, false);
}

bool physRAGDOLL_BASE::RootMovedSinceCheck()
{
    m3dMATR world;
    if (!GetBoneObjectMatrix(0, world))
        return false;
    const m3dV position{world.m[3][0], world.m[3][1], world.m[3][2]};
    // Measured from the last position reported as moved, which is not updated on false, so slow
    // drift adds up. Steps of 0.6 along one line give 0.36 and false, then 1.44 and true.
    if ((position - m_rootPosition).LengthSq() <= 1.0f)
        return false;
    m_rootPosition = position;
    return true;
}

// Puts the instance's nodes that no bone carries back to the template's local matrices. Does
// nothing without an instance or a template root.
void physRAGDOLL_BASE::ResetPartsToTemplate()
{
    constexpr uint32_t kLeftKinds = 0x4 | 0x1000;
    constexpr uint8_t kScaledPart = 0x20;
    objINSTANCE* instance = GetInstance();
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!tpl || !tpl->root)
        return;
    instance->Update(objDIRTY_SKELETON);
    m3dOBJECT::Walk(tpl->root, [&](m3dOBJECT* node) {
        m3dOBJECT* part = instance->GetObject(node->nodeIndex);
        if (!part || (part->flags & kLeftKinds))
            return true;
        // Parts carried by a bone keep their matrix, since the ragdoll places them.
        for (int32_t i = 0; i < m_boneParts.Count(); ++i)
            if (m_boneParts[i] == part)
                return true;
        m3dMATR& local = part->AllocLocalMatrix();
        float sx = 1.0f;
        float sy = 1.0f;
        float sz = 1.0f;
        const bool keepScale = (part->byte & kScaledPart) != 0;
        // Read before the template's matrix overwrites the part's own scale.
        if (keepScale)
            local.GetScale(sx, sy, sz);
        local = node->GetLocal();
        if (keepScale) {
            float tx = 1.0f;
            float ty = 1.0f;
            float tz = 1.0f;
            local.GetScale(tx, ty, tz);
            // Trades the template's scale for the part's own: a part scale of 2 over a template
            // scale of 4 gives the factor 0.5. A zero template scale gives 0 instead of a division
            // by zero.
            const float factor[3] = {tx != 0.0f ? sx / tx : 0.0f, ty != 0.0f ? sy / ty : 0.0f,
                                     tz != 0.0f ? sz / tz : 0.0f};
            // Only the three axis rows are scaled; the translation in row 3 stays the template's.
            for (int row = 0; row < 3; ++row)
                for (int k = 0; k < 3; ++k)
                    local.m[row][k] *= factor[row];
        }
        return true;
    });
    // The local matrices were written directly, so the instance has to be told that what it
    // derives from them is out of date.
    instance->SetDirty(objDIRTY_TREE | objDIRTY_ANIMATED);
}
