// The ragdoll's pose: binding bones to instance parts, the bodies' pose
// into the parts, blending from the animated pose, the bodies set to the
// animated pose, and the per-bone getters and setters.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_memory.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// Part kind flags the pose reads.
constexpr uint32_t kPartSkinned = 0x4;
// Three bits, 0x4, 0x8 and 0x10, the first of which is kPartSkinned. Any one of them is enough to
// keep a part from being posed.
constexpr uint32_t kPartNoPose = 0x1C;
// Overrides the exclusions in IsPosed: flags 0x4 alone are not posed, 0x1004 are. It also takes a
// part out of the blend, and MatchAnimation skips its local matrix.
constexpr uint32_t kPartParentMatrix = 0x1000;
constexpr uint32_t kPartFixed = 0x2000;
// The instance's derived data the pose marks out of date.
constexpr uint32_t kPoseDirty = 0x2001;
// Parent walks stop after this many parts (a tree deeper than any real
// skeleton, or a broken one).
constexpr int32_t kMaxChain = 4096;
// One bone in the bone transform record: three rows of three floats.
constexpr int32_t kBoneRecordBytes = 36;

// Whether the bodies' pose is copied into the part.
bool IsPosed(const m3dOBJECT* part)
{
    return !(part->flags & (kPartFixed | kPartNoPose)) || (part->flags & kPartParentMatrix);
}

// Whether the blend moves the part.
bool IsBlended(const m3dOBJECT* part) { return !(part->flags & (kPartSkinned | kPartParentMatrix)); }

// Matrices here keep the axes in rows 0 to 2 and the translation in row 3, so in a product the
// left matrix applies first: local, then parent, then world.
m3dV PositionOf(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

m3dV RowOf(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Writes three floats and leaves the fourth column alone.
void SetRow(m3dMATR& m, int row, const m3dV& v)
{
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

// The position divided component-wise by scale (a zero component leaves
// its coordinate).
void UnscalePosition(m3dMATR& m, const m3dV& scale)
{
    // Undoes the scaling ChainMatrix applies to local positions, so a stored local position is
    // free of the instance's scale. With scale 2, a position of 6 becomes 3.
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i)
        if (s[i] != 0.0f)
            m.m[3][i] /= s[i];
}

// Each axis row divided by its length (a zero row stays).
void Renormalise(m3dMATR& m)
{
    for (int row = 0; row < 3; ++row) {
        const m3dV axis = RowOf(m, row);
        // Strips scale so that a body is handed a pure rotation: the row (0, 3, 4) has length 5
        // and becomes (0, 0.6, 0.8).
        const float length = std::sqrt(m3dV::Dot(axis, axis));
        if (length > 0.0f)
            SetRow(m, row, axis * (1.0f / length));
    }
}

// This thread's kit memory: a job thread's own, the main thread's that of
// the kit-based physics system; null without either.
physTHREAD_MEMORY* ThreadKitMemory()
{
    if (physTHREAD_MEMORY* memory = physSYSTEM_HK::GetThreadMemory())
        return memory;
    // Only thread 0 may fall back on the system's main memory. Another thread without its own gets
    // null, and its scratch arrays come from the heap.
    auto* system = osGetThreadIndex() == 0 ? dynamic_cast<physSYSTEM_HK*>(physGetSystem()) : nullptr;
    return system ? system->GetMainThreadMemory() : nullptr;
}

// A scratch array of matrices, each the identity: from this thread's kit
// arena while there is one, else from the heap.
class SCRATCH_MATRICES {
public:
    // The identity fill matters to users of this class: a bone whose transform cannot be read
    // keeps the identity instead of garbage, and MatchAnimation accumulates straight into these
    // matrices.
    explicit SCRATCH_MATRICES(int32_t count) : m_memory(ThreadKitMemory())
    {
        if (m_memory && count > 0) {
            m_data = static_cast<m3dMATR*>(m_memory->AllocateScratch(count * int32_t(sizeof(m3dMATR))));
        } else {
            // A null m_memory marks heap storage. It is cleared for an empty request too, so the
            // destructor does not hand the arena a block it never gave out.
            m_memory = nullptr;
            m_heap.resize(size_t(count > 0 ? count : 0));
            m_data = m_heap.data();
        }
        for (int32_t i = 0; i < count; ++i)
            m_data[i].SetIdentity();
    }
    ~SCRATCH_MATRICES()
    {
        if (m_memory)
            m_memory->FreeScratch(m_data);
    }
    // Not copyable, because two owners would each free the same arena block.
    SCRATCH_MATRICES(const SCRATCH_MATRICES&) = delete;
    SCRATCH_MATRICES& operator=(const SCRATCH_MATRICES&) = delete;
    m3dMATR* Data() { return m_data; }

private:
    physTHREAD_MEMORY* m_memory;
    std::vector<m3dMATR> m_heap;
    m3dMATR* m_data = nullptr;
};

// The instance's box from its posed tree: the ragdoll has moved the
// instance to its root bone and the nodes around it, so the template's box,
// laid out about the template's origin, no longer covers them.
void SetPosedBounds(objINSTANCE& instance)
{
    m3dBOX posed;
    // Must run after the parts' local matrices have been written, since the box is measured from
    // them. Null is passed when the tree yields no box.
    instance.SetPoseBounds(instance.GetTreeBox(posed) ? &posed : nullptr);
}

}   // namespace

void physRAGDOLL::BindParts()
{
    objINSTANCE* instance = GetInstance();
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    // Parts are looked up by bone name and cached, so a replaced instance tree is not noticed
    // until this runs again. Without an instance or root all entries become null, as does the
    // entry of a bone without a body.
    for (int32_t i = 0; i < m_boneParts.Count(); ++i) {
        const BONE& bone = m_bones[size_t(i)];
        m_boneParts[i] = root && bone.body ? m3dOBJECT::FindByName(root, bone.name.c_str()) : nullptr;
    }
}

m3dOBJECT* physRAGDOLL::GetBonePart(int32_t bone) const
{
    // The range check lets callers pass GetParent's result straight in: a negative parent simply
    // gives null.
    return bone >= 0 && bone < m_boneParts.Count() ? m_boneParts[bone] : nullptr;
}

void physRAGDOLL::BoneLocalMatrix(int32_t bone, const m3dMATR* world, const m3dV& scale, m3dMATR& local) const
{
    // The bone and its parent must both have parts, and the bone must have a parent; nothing is
    // checked here, the callers do it.
    const m3dOBJECT* part = GetBonePart(bone);
    const int32_t parent = GetParent(bone);
    m3dMATR frame;
    // Starts at the part's parent, so the part's own old local matrix plays no role and may be the
    // output.
    ChainMatrix(part->parent, GetBonePart(parent), frame);
    m3dMATR::Mul(frame, world[parent], frame);
    // Solves local * frame = world[bone] for local, frame being the place where the part's direct
    // parent ends up. With the parent bone at x = 10, nothing between them, the bone at x = 14 and
    // scale 2, the offset is 4 and the stored position 2.
    m3dMATR::MulInverse(world[bone], frame, local);
    UnscalePosition(local, scale);
}

objINSTANCE* physRAGDOLL::PoseTarget(bool partsOnly, bool force)
{
    objINSTANCE* instance = GetInstance();
    // An inactive ragdoll poses its instance only when forced, but the parts-only modes go on
    // regardless. A missing root body stops all of them.
    if (!instance || !GetKitBody(0) || (!partsOnly && !IsActive() && !force))
        return nullptr;
    // Done before the callers read any local matrix, since the chains between bones are built from
    // those.
    instance->Update(objDIRTY_SKELETON);
    return instance;
}

bool physRAGDOLL::ChainMatrix(const m3dOBJECT* p, const m3dOBJECT* q, m3dMATR& out,
                              std::vector<const m3dOBJECT*>* list) const
{
    // Multiplies the local matrices from p upwards, stopping short of q. A null q, or one that is
    // not above p, takes the walk to the top of the tree. The list is appended to, child first,
    // and is not cleared.
    out.SetIdentity();
    objINSTANCE* instance = GetInstance();
    const m3dV scale = instance ? instance->GetScale() : m3dV{1.0f, 1.0f, 1.0f};
    int32_t combined = 0;
    for (const m3dOBJECT* part = p; part && part != q && combined < kMaxChain; part = part->parent) {
        m3dMATR local = part->GetLocal();
        // Only positions take the instance's scale; the rotation rows stay as they are.
        local.m[3][0] *= scale.x;
        local.m[3][1] *= scale.y;
        local.m[3][2] *= scale.z;
        out.Combine(local, 2);
        ++combined;
        if (list)
            list->push_back(part);
    }
    // True when at least one part lies between p and q. A direct child combines one matrix and
    // gives false; with one part in between it combines two and gives true.
    return combined > 1;
}

void physRAGDOLL::SetLimitStiffness(float stiffness)
{
    // Bone 0 is the root and has no parent to be joined to, so the walk starts at 1. A null or
    // other kind of joint fails both casts and is passed over.
    for (size_t i = 1; i < m_bones.size(); ++i) {
        btTypedConstraint* joint = m_bones[i].constraint.get();
        if (auto* hinge = dynamic_cast<btHingeConstraint*>(joint)) {
            if (hinge->hasLimit())
                hinge->setLimit(hinge->getLowerLimit(), hinge->getUpperLimit(), hinge->getLimitSoftness(), stiffness,
                                hinge->getLimitRelaxationFactor());
        } else if (auto* cone = dynamic_cast<btConeTwistConstraint*>(joint)) {
            cone->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), cone->getTwistSpan(), cone->getLimitSoftness(),
                           stiffness, cone->getRelaxationFactor());
        }
    }
}

float physRAGDOLL::GetLimitStiffness(int32_t bone) const
{
    const btTypedConstraint* joint = GetConstraint(bone);
    if (const auto* hinge = dynamic_cast<const btHingeConstraint*>(joint))
        return float(hinge->getLimitBiasFactor());
    if (const auto* cone = dynamic_cast<const btConeTwistConstraint*>(joint))
        return float(cone->getBiasFactor());
    // No joint, or one that is neither a hinge nor a cone twist.
    return 0.0f;
}

void physRAGDOLL::SetMode(int32_t mode, int32_t reference)
{
    // The parts are reset only on a switch to mode 0 with reference 0 and no blend under way: at
    // 0.2 s of a 0.5 s blend they are left alone. The reset runs while m_mode still holds the
    // previous mode.
    if (mode == 0 && reference == 0 && !(m_blendElapsed < m_blendDuration))
        ResetPartsToTemplate();
    m_mode = mode;
}

// ---------------------------------------------------------------------------
// Per-bone state

bool physRAGDOLL::StepTransform(int32_t bone, m3dMATR& out) const
{
    // GetKitBody is tested first so that m_bones is indexed only for a bone that has a body. On
    // failure out is untouched, and the pose code relies on that to keep its identity default.
    const physBODY_PROXY* proxy = GetKitBody(bone) ? m_bones[size_t(bone)].proxy.get() : nullptr;
    if (!proxy)
        return false;
    proxy->GetStepTransform(out);
    return true;
}

void physRAGDOLL::SetBoneTransform(int32_t bone, const m3dMATR& transform)
{
    // A matrix with a NaN or infinity is dropped silently and the body stays where it was.
    if (GetKitBody(bone) && transform.IsFinite())
        m_bones[size_t(bone)].proxy->SetTransform(transform);
}

void physRAGDOLL::GetBoneTransform(int32_t bone, m3dMATR& out)
{
    // Leaves out as it was when there is no body, so callers that loop over bones preset it or
    // check the body first.
    if (GetKitBody(bone))
        m_bones[size_t(bone)].proxy->GetTransform(out);
}

void physRAGDOLL::GetRootTransformAtStepTime(m3dMATR& out) { StepTransform(0, out); }

void physRAGDOLL::GetBoneLinearVelocity(int32_t bone, m3dV& out)
{
    if (const btRigidBody* body = GetKitBody(bone))
        out = physFromKit(body->getLinearVelocity());
}

void physRAGDOLL::SetBoneLinearVelocity(int32_t bone, const m3dV& linear)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body || !physIsFinite(linear))
        return;
    // Setting a velocity does not wake a sleeping Bullet body, and a sleeping body is not moved,
    // so it has to be activated as well.
    body->activate(true);
    body->setLinearVelocity(physToKit(linear));
}

void physRAGDOLL::SetBoneAngularVelocity(int32_t bone, const m3dV& angular)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body || !physIsFinite(angular))
        return;
    body->activate(true);
    body->setAngularVelocity(physToKit(angular));
}

void physRAGDOLL::SetBoneLinearDamping(int32_t bone, float damping)
{
    if (GetKitBody(bone) && std::isfinite(damping))
        m_bones[size_t(bone)].proxy->SetLinearDamping(damping);
}

void physRAGDOLL::SetBoneAngularDamping(int32_t bone, float damping)
{
    if (GetKitBody(bone) && std::isfinite(damping))
        m_bones[size_t(bone)].proxy->SetAngularDamping(damping);
}

float physRAGDOLL::GetBoneLinearDamping(int32_t bone) const
{
    return GetKitBody(bone) ? m_bones[size_t(bone)].proxy->GetLinearDamping() : 0.0f;
}

float physRAGDOLL::GetBoneAngularDamping(int32_t bone) const
{
    return GetKitBody(bone) ? m_bones[size_t(bone)].proxy->GetAngularDamping() : 0.0f;
}

void physRAGDOLL::SetBulletQuality()
{
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        // Bones outside the world are passed over and keep their earlier quality class, so one
        // added later does not pick up this setting by itself.
        if (!GetKitBody(i) || !m_bones[size_t(i)].proxy->IsInWorld())
            continue;
        m_bones[size_t(i)].proxy->SetQualityClass(2);
        UpdateBoneFilter(i);
    }
}

void physRAGDOLL::SetMovingQuality()
{
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        if (!GetKitBody(i) || !m_bones[size_t(i)].proxy->IsInWorld())
            continue;
        m_bones[size_t(i)].proxy->SetQualityClass(1);
        UpdateBoneFilter(i);
    }
}

void physRAGDOLL::SetGravityFactor(float factor)
{
    if (!std::isfinite(factor))
        return;
    // Goes by proxy rather than by kit body, so being in the world or having a part makes no
    // difference.
    for (BONE& bone : m_bones)
        if (bone.proxy)
            bone.proxy->SetGravityFactor(factor);
}

void physRAGDOLL::SetLinearDamping(float damping)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        SetBoneLinearDamping(i, damping);
}

void physRAGDOLL::SetAngularDamping(float damping)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        SetBoneAngularDamping(i, damping);
}

void physRAGDOLL::SetLinearVelocity(const m3dV& linear)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        SetBoneLinearVelocity(i, linear);
}

void physRAGDOLL::Twist(const m3dV& twist)
{
    const btRigidBody* root = GetKitBody(0);
    // Acts on bones 0 to 3 and does nothing for a smaller ragdoll.
    if (GetBoneCount() < 4 || !root || !physIsFinite(twist))
        return;
    const float length = std::sqrt(m3dV::Dot(twist, twist));
    // Rejects a zero twist, which has no direction, and one so large that its squared length
    // overflows to infinity.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    m3dMATR frame;
    // Builds a frame whose X axis lies along the twist; rows 1 and 2 are then two directions
    // across it, one used as lever arm and the other as push.
    frame.SetDirAsX(m3dV{0.0f, 0.0f, 0.0f}, twist * (1.0f / length));
    const btVector3 a = physToKit(RowOf(frame, 1));
    const btVector3 b = physToKit(RowOf(frame, 2) * length);
    const btVector3 centre = root->getCenterOfMassPosition();
    for (int32_t i = 0; i < 4; ++i) {
        btRigidBody* body = GetKitBody(i);
        if (!body)
            continue;
        const btVector3 own = body->getCenterOfMassPosition();
        body->activate(true);
        // Opposite impulses at points one unit either side of the root's centre. The linear parts
        // cancel and so does the bone's own offset, leaving a pure turn of 2 * (a x b). For a
        // twist of (3, 0, 0), a is one unit long and b three, so a bone receives an angular
        // impulse of 6 about the twist axis, wherever it is.
        body->applyImpulse(b, centre + a - own);
        body->activate(true);
        body->applyImpulse(-b, centre - a - own);
    }
}

void physRAGDOLL::KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS& drive, float dt)
{
    // A bad target or time step is ignored, since it would otherwise reach the body's motion.
    if (GetKitBody(bone) && target.IsFinite() && std::isfinite(dt))
        m_bones[size_t(bone)].proxy->KeyframeTo(target, drive, dt);
}

// ---------------------------------------------------------------------------
// The bodies' pose into the parts

void physRAGDOLL::ClearRootChain()
{
    // PoseInstance puts the root body's whole transform in the instance matrix. Any transform left
    // on the root bone's part or the parts above it would be applied on top of that and shift the
    // ragdoll.
    int32_t steps = 0;
    for (m3dOBJECT* part = GetBonePart(0); part && steps < kMaxChain; part = part->parent, ++steps)
        part->AllocLocalMatrix().SetIdentity();
}

void physRAGDOLL::PosePartsLocal(m3dMATR* world)
{
    objINSTANCE* instance = GetInstance();
    const m3dV scale = instance->GetScale();
    const int32_t count = GetBoneCount();
    // Parts without bones between a bone's part and its parent bone's: the
    // parent turns so that the chain between them ends at the bone.
    for (int32_t i = 1; i < count; ++i) {
        // This pass edits world in place, turning the parent's rotation while keeping its
        // position. It has to finish before the next loop, which derives local matrices from the
        // turned parents. The caller's array no longer holds the pure body poses afterwards.
        const int32_t p = GetParent(i);
        if (!GetBonePart(i) || !GetBonePart(p))
            continue;
        m3dMATR chain;
        if (!ChainMatrix(GetBonePart(i), GetBonePart(p), chain))
            continue;
        m3dMATR predicted;
        // Where the bone would land if the parts in between kept their current local matrices
        // under the parent body.
        m3dMATR::Mul(chain, world[p], predicted);
        const m3dV origin = PositionOf(world[p]);
        m3dQUAT turn;
        // The shortest turn from the predicted direction to the real one, both seen from the
        // parent's origin. Predicted at (1, 0, 0) and really at (0, 1, 0), that is a quarter turn
        // about z.
        turn.SetArc(PositionOf(predicted) - origin, PositionOf(world[i]) - origin);
        m3dQUAT rotation;
        rotation.SetFromRotation(world[p]);
        m3dQUAT::Mul(turn, rotation, rotation);
        rotation.ToMatrix3(world[p]);
    }
    for (int32_t i = 1; i < count; ++i) {
        const int32_t p = GetParent(i);
        m3dOBJECT* part = GetBonePart(i);
        if (!part || !GetBonePart(p))
            continue;
        // Written for bones whose own part and parent's part are both bound; unlike PoseInstance,
        // IsPosed is not consulted.
        BoneLocalMatrix(i, world, scale, part->AllocLocalMatrix());
    }
    if (m3dOBJECT* rootPart = GetBonePart(0)) {
        m3dMATR frame;
        // The instance stays put here, so the root body's transform is expressed relative to the
        // parts above the root part and the instance's placement, and stored in the root part
        // itself.
        ChainMatrix(rootPart->parent, nullptr, frame);
        m3dMATR placement;
        instance->GetMatrix(placement);
        m3dMATR::Mul(frame, placement, frame);
        m3dMATR& local = rootPart->AllocLocalMatrix();
        m3dMATR::MulInverse(world[0], frame, local);
        UnscalePosition(local, scale);
    }
}

void physRAGDOLL::PoseInstance(m3dMATR* world)
{
    objINSTANCE* instance = GetInstance();
    const m3dV scale = instance->GetScale();
    for (int32_t i = 1; i < GetBoneCount(); ++i) {
        const int32_t p = GetParent(i);
        m3dOBJECT* part = GetBonePart(i);
        if (!part || !GetBonePart(p) || !IsPosed(part))
            continue;
        BoneLocalMatrix(i, world, scale, part->AllocLocalMatrix());
    }
    // With the chain cleared, setting the instance matrix to the root body's transform places the
    // root part exactly on it. The bounds come last because they are measured from the finished
    // tree.
    ClearRootChain();
    instance->SetMatrix(world[0], 0);
    SetPosedBounds(*instance);
}

void physRAGDOLL::UpdatePose(bool force)
{
    // Modes 1 and 2 move parts under a fixed instance; any other mode moves the instance to the
    // root body.
    const bool partsOnly = m_mode == 1 || m_mode == 2;
    objINSTANCE* instance = PoseTarget(partsOnly, force);
    if (!instance)
        return;
    SCRATCH_MATRICES world(GetBoneCount());
    // All transforms are gathered before any part is written. A bone without a body keeps the
    // identity from the scratch array.
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        StepTransform(i, world.Data()[i]);
    if (partsOnly)
        PosePartsLocal(world.Data());
    else
        PoseInstance(world.Data());
    instance->SetDirty(kPoseDirty);
}

// ---------------------------------------------------------------------------
// Blending

void physRAGDOLL::BeginBlend(float stiffeningTime, float duration)
{
    // Time starts over, and a duration of 0 makes UpdateBlend go straight to the bodies' pose.
    m_blendElapsed = 0.0f;
    m_stiffeningTime = stiffeningTime;
    m_blendDuration = duration;
    objINSTANCE* instance = GetInstance();
    const int32_t count = instance ? instance->GetObjectCount() : 0;
    m3dMATR identity;
    identity.SetIdentity();
    // Indexed by object index, one entry per object. Missing and unblended parts hold the
    // identity, which keeps the indices lined up. BlendPose compares this size with the object
    // count to notice a different tree.
    m_startPose.assign(size_t(count), identity);
    for (int32_t k = 0; k < count; ++k) {
        const m3dOBJECT* part = instance->GetObject(k);
        if (part && IsBlended(part))
            m_startPose[size_t(k)] = part->GetLocal();
    }
    m_blendStartRoot = identity;
    if (m3dOBJECT* rootPart = GetBonePart(0))
        rootPart->GetWorldMatrix(instance, &m_blendStartRoot);
    // Parts the template does not hold keep their own pose.
    m_bindPose = m_startPose;
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!tpl || !tpl->root)
        return;
    m3dOBJECT::Walk(tpl->root, [&](m3dOBJECT* node) {
        // Template nodes are matched to instance parts by node index, not by name; an index the
        // instance has no part for is skipped.
        const m3dOBJECT* part = instance->GetObject(node->nodeIndex);
        if (part && IsBlended(part))
            m_bindPose[size_t(node->nodeIndex)] = node->GetLocal();
        return true;
    });
}

void physRAGDOLL::UpdateBlend(float dt, bool force)
{
    // A single NaN added to the elapsed time would stay there for good.
    if (!std::isfinite(dt))
        return;
    m_blendElapsed += dt;
    if (m_blendElapsed < m_stiffeningTime) {
        // The limits stiffen linearly: from 0.2 to 0.8 over 2 s, the value at 0.5 s is 0.2 + 0.6 *
        // 0.25 = 0.35. The tiny-time case avoids dividing by almost nothing.
        const float stiffness = m_stiffeningTime < 1e-6f ? m_startStiffness
                                                         : m_startStiffness + (m_endStiffness - m_startStiffness) *
                                                                                  (m_blendElapsed / m_stiffeningTime);
        SetLimitStiffness(stiffness);
    }
    // Once the duration is used up the blend is left out and the parts follow the bodies directly.
    if (m_blendDuration > m_blendElapsed)
        BlendPose(force);
    else
        UpdatePose(force);
}

float physRAGDOLL::GetBlendWeight() const
{
    // Also catches a NaN duration and avoids dividing by zero: no blend counts as a finished one.
    if (!(m_blendDuration > 0.0f))
        return 1.0f;
    // 0.1 s into a 0.4 s blend gives 0.25; the result is held between 0 and 1 however far the time
    // runs on.
    return std::fmin(std::fmax(m_blendElapsed / m_blendDuration, 0.0f), 1.0f);
}

void physRAGDOLL::BlendPose(bool force)
{
    const bool partsOnly = m_mode == 1 || m_mode == 2;
    objINSTANCE* instance = PoseTarget(partsOnly, force);
    if (!instance)
        return;
    const int32_t count = instance->GetObjectCount();
    // A blend begun over another tree has nothing to blend from.
    if (size_t(count) != m_startPose.size() || size_t(count) != m_bindPose.size())
        return;
    const m3dV scale = instance->GetScale();
    SCRATCH_MATRICES world(GetBoneCount());
    m3dMATR* w = world.Data();
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        StepTransform(i, w[i]);
    // The parts posed from the bodies (in modes 1 and 2 also the root
    // bone's part, and the parts above it kept as they stand) are not
    // blended.
    std::vector<bool> posed(size_t(count), false);
    const auto mark = [&](const m3dOBJECT* part) {
        // Guards the index because posed has one entry per object, and a part's node index may be
        // outside that range.
        if (part && part->nodeIndex >= 0 && part->nodeIndex < count)
            posed[size_t(part->nodeIndex)] = true;
    };
    if (partsOnly) {
        // As UpdatePose poses them: the instance stays where it is, the
        // root bone's part goes to the root body under it.
        PosePartsLocal(w);
        // Mirrors the conditions under which PosePartsLocal writes a part, so that the blend below
        // does not overwrite its result.
        for (int32_t i = 1; i < GetBoneCount(); ++i)
            if (GetBonePart(GetParent(i)))
                mark(GetBonePart(i));
        int32_t steps = 0;
        for (const m3dOBJECT* part = GetBonePart(0); part && steps < kMaxChain; part = part->parent, ++steps)
            mark(part);
    } else {
        for (int32_t i = 1; i < GetBoneCount(); ++i) {
            const int32_t p = GetParent(i);
            m3dOBJECT* part = GetBonePart(i);
            if (!part || !GetBonePart(p) || !IsPosed(part) || part->nodeIndex < 0 || part->nodeIndex >= count)
                continue;
            // The bind pose entry is replaced by the body's current local matrix on each call, so
            // the loop below copies the simulated pose at full strength instead of blending
            // towards it.
            BoneLocalMatrix(i, w, scale, m_bindPose[size_t(part->nodeIndex)]);
            mark(part);
        }
        int32_t steps = 0;
        for (const m3dOBJECT* part = GetBonePart(0); part && steps < kMaxChain; part = part->parent, ++steps) {
            if (part->nodeIndex < 0 || part->nodeIndex >= count)
                continue;
            // With both ends at the identity the blend also gives the identity for any weight,
            // apart from the part's own scale. The root body's transform can then go whole into
            // the instance matrix, as in PoseInstance.
            m_bindPose[size_t(part->nodeIndex)].SetIdentity();
            m_startPose[size_t(part->nodeIndex)].SetIdentity();
        }
    }
    const float t = GetBlendWeight();
    for (int32_t k = 0; k < count; ++k) {
        m3dOBJECT* part = instance->GetObject(k);
        // In the parts-only modes, posed parts already have their final local matrix from
        // PosePartsLocal.
        if (!part || !IsBlended(part) || (partsOnly && posed[size_t(k)]))
            continue;
        m3dMATR& local = part->AllocLocalMatrix();
        const m3dMATR& to = m_bindPose[size_t(k)];
        if (posed[size_t(k)]) {
            local = to;
            continue;
        }
        const m3dMATR& from = m_startPose[size_t(k)];
        float sx = 1.0f;
        float sy = 1.0f;
        float sz = 1.0f;
        // The scale is read before the rotation overwrites the matrix and is put back on the rows
        // below, so a scaled part keeps its size during the blend.
        local.GetScale(sx, sy, sz);
        m3dQUAT a;
        m3dQUAT b;
        a.SetFromMatrix(from);
        b.SetFromMatrix(to);
        m3dQUAT turn;
        m3dQUAT::Slerp(a, b, t, turn);
        // Removes rounding error from the interpolation, which would otherwise show up as extra
        // scale in the matrix.
        turn.Normalize();
        // Positions move in a straight line: from x = 2 to x = 6 at weight 0.25 gives x = 3.
        const m3dV position = PositionOf(from) + (PositionOf(to) - PositionOf(from)) * t;
        turn.ToMatrix(local);
        SetRow(local, 0, RowOf(local, 0) * sx);
        SetRow(local, 1, RowOf(local, 1) * sy);
        SetRow(local, 2, RowOf(local, 2) * sz);
        // Written after ToMatrix so that the blended position is what remains in the matrix.
        SetRow(local, 3, position);
    }
    if (!partsOnly) {
        instance->SetMatrix(w[0], 0);
        SetPosedBounds(*instance);
    }
    instance->SetDirty(kPoseDirty);
}

// ---------------------------------------------------------------------------
// The bodies to the animated pose

void physRAGDOLL::MatchAnimation()
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    // Comes before any local matrix is read, so that the bodies are matched to the updated
    // animation.
    instance->Update(objDIRTY_ANIMATED);
    const m3dV scale = instance->GetScale();
    m3dMATR placement;
    instance->GetMatrix(placement);
    SCRATCH_MATRICES model(GetBoneCount());
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        const m3dOBJECT* part = GetBonePart(i);
        // Skinned parts are left out, so their bodies stay where they are.
        if (!part || !GetKitBody(i) || (part->flags & kPartSkinned))
            continue;
        // The part's model matrix: the local matrices up the tree (the
        // identity for parts that take their parent's), then the instance.
        m3dMATR& m = model.Data()[i];
        int32_t steps = 0;
        for (const m3dOBJECT* p = part; p && steps < kMaxChain; p = p->parent, ++steps) {
            if (p->flags & kPartParentMatrix)
                continue;
            m3dMATR local = p->GetLocal();
            local.m[3][0] *= scale.x;
            local.m[3][1] *= scale.y;
            local.m[3][2] *= scale.z;
            m.Combine(local, 2);
        }
        // The instance's placement goes last, after the tree's own matrices, to take the result
        // from model to world space.
        m.Combine(placement, 2);
        // The placement or the parts may carry scale, and a rigid body's transform must not.
        Renormalise(m);
        SetBoneTransform(i, m);
    }
}

// ---------------------------------------------------------------------------
// The bone transform record

void physRAGDOLL::WriteBoneTransforms(fioFILE& file)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        m3dMATR t;
        // A bone without a body writes the identity, so the record keeps 36 bytes per bone and
        // later bones stay in place.
        t.SetIdentity();
        GetBoneTransform(i, t);
        // Position, then row 1 (up), then row 2 (forward). Row 0 is left out because the reader
        // rebuilds it from the other two.
        const float rows[9] = {t.m[3][0], t.m[3][1], t.m[3][2], t.m[1][0], t.m[1][1],
                               t.m[1][2], t.m[2][0], t.m[2][1], t.m[2][2]};
        file.WriteSwapped(rows, int32_t(sizeof rows), 4);
    }
}

void physRAGDOLL::ReadBoneTransforms(fioFILE& file)
{
    const int32_t count = GetBoneCount();
    // A short record is refused before anything is read: 20 bones need 720 bytes. The bone count
    // is not stored, so it has to match the one used when writing.
    if (count <= 0 || file.GetBytesLeft() < count * kBoneRecordBytes)
        return;
    std::vector<float> rows(size_t(count) * 9);
    if (file.ReadLarge(rows.data(), count * kBoneRecordBytes, 4) != count * kBoneRecordBytes)
        return;
    // The whole record is checked before a single bone is moved, so a bad value in the last bone
    // leaves the entire ragdoll as it was.
    for (size_t i = 0; i < size_t(count); ++i) {
        const float* r = &rows[i * 9];
        for (int k = 0; k < 9; ++k)
            if (!std::isfinite(r[k]))
                return;
        const m3dV up{r[3], r[4], r[5]};
        const m3dV forward{r[6], r[7], r[8]};
        // A zero up or forward vector gives no direction to build a rotation from.
        if (m3dV::Dot(up, up) == 0.0f || m3dV::Dot(forward, forward) == 0.0f)
            return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float* r = &rows[size_t(i) * 9];
        m3dMATR t;
        t.SetIdentity();
        // The record holds up before forward, while SetLookDir takes forward first, hence the
        // crossed indices.
        t.SetLookDir(m3dV{r[0], r[1], r[2]}, m3dV{r[6], r[7], r[8]}, m3dV{r[3], r[4], r[5]});
        // Values for a bone without a body are ignored here, which matches the identity
        // placeholder written for it.
        SetBoneTransform(i, t);
    }
}
