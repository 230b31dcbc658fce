// The ragdoll's bodies and joints over Bullet, its world membership, the
// bones' collision words and settings, and the ragdoll template library.

#include "engine/physkit/phys_ragdoll.h"

#include <btBulletDynamicsCommon.h>
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/ps/ap_config.h"

namespace {

constexpr int32_t kBoneLinkKind = 1;
// Layers run from 0 to 31 because the filter word keeps five bits for them.
constexpr int32_t kBoneLayerCount = 32;
const char kBonePrefix[] = "ragdoll_";

btTransform BoneTransformOf(const physASSET_TRANSFORM& t) { return physToKit(physMatrixOf(t)); }

// A constraint frame at pivot whose x axis (the twist axis of a cone-twist
// joint, the axis of a hinge) is axis; the identity basis for a zero axis.
btTransform JointFrameOf(const float pivot[3], const float axis[3])
{
    btVector3 a(axis[0], axis[1], axis[2]);
    btTransform frame = btTransform::getIdentity();
    frame.setOrigin(btVector3(pivot[0], pivot[1], pivot[2]));
    // The bound is on the squared length, so an axis shorter than about 0.000001 counts as zero.
    // shortestArcQuat needs unit vectors, hence the normalised axis. It fixes only where x points;
    // the turn about that axis is whatever the shortest arc leaves.
    if (a.length2() > 1e-12f)
        frame.setRotation(shortestArcQuat(btVector3(1, 0, 0), a.normalized()));
    return frame;
}

// The joint of an asset constraint between a and b (b null: the world),
// its limits repaired as loaded: a hinge whose minimum is not below its
// maximum gets maximum = minimum + 0.1, likewise a twist range, and a cone
// of a half turn or more becomes 3.0415928.
std::unique_ptr<btTypedConstraint> JointOf(const physASSET_CONSTRAINT& c, btRigidBody* a, btRigidBody* b)
{
    const btTransform frameA = JointFrameOf(c.pivotA, c.axisA);
    const btTransform frameB = JointFrameOf(c.pivotB, c.axisB);
    float lo = c.limits[0];
    float hi = c.limits[1];
    // Equal limits are repaired too: 0.5 to 0.5 becomes 0.5 to 0.6, and so does 0.5 to 0.2, since
    // only the minimum is kept.
    if (!(lo < hi))
        hi = lo + 0.1f;
    if (c.kind == physASSET_LIMITED_HINGE || c.kind == physASSET_HINGE) {
        // Without b Bullet's one-body constructor is used and frameB plays no part.
        auto hinge = b ? std::make_unique<btHingeConstraint>(*a, *b, frameA, frameB)
                       : std::make_unique<btHingeConstraint>(*a, frameA);
        // A plain hinge gets no limit and turns freely.
        if (c.kind == physASSET_LIMITED_HINGE)
            hinge->setLimit(lo, hi);
        return hinge;
    }
    // Every kind other than the two hinges ends here. Unless it is a ragdoll joint its limits stay
    // at Bullet's wide defaults, so it holds the pivots together and lets the bones swing and
    // twist freely.
    auto cone = b ? std::make_unique<btConeTwistConstraint>(*a, *b, frameA, frameB)
                  : std::make_unique<btConeTwistConstraint>(*a, frameA);
    if (c.kind == physASSET_RAGDOLL_JOINT) {
        float coneAngle = c.limits[2];
        if (coneAngle >= 3.1415927f)
            coneAngle = 3.0415928f;
        // Bullet's twist range is symmetric about the frames: half the
        // asset's range.
        cone->setLimit(coneAngle, coneAngle, 0.5f * (hi - lo));
    }
    return cone;
}

// Packs the layer into bits 0 to 4, bone + 1 into bits 5 to 9, parent + 1 from bit 10 and a set
// bit 16. The added 1 lets a parent of -1 be stored as 0. Bone 3 with parent 1 on layer 8 gives
// 0x10000 + 0x800 + 0x80 + 8 = 0x10888. The fields stay apart for bones 0 to 30.
uint32_t BoneFilterWord(int32_t bone, int32_t parent, int32_t layer)
{
    return (1u << 16) | (uint32_t(parent + 1) << 10) | (uint32_t(bone + 1) << 5) | uint32_t(layer);
}

}   // namespace

// Builds in passes: a record, link and body for each bone, then the joints, which need both bodies
// to exist, then the leaves, then the starting settings. The ragdoll is left outside the world
// with its bones keyframed; AddToWorld puts it in.
physRAGDOLL::physRAGDOLL(const physRAGDOLL_TEMPLATE& tpl, physKIT_WORLD* world, objINSTANCE* owner)
    : physRAGDOLL_BASE(owner), m_world(world)
{
    const std::vector<physASSET_BONE>& bones = tpl.ragdoll.bones;
    const std::vector<physASSET_BODY>& bodies = tpl.system.bodies;
    m_bones.resize(bones.size());
    // Maps an asset body index to the kit body made from it. An entry stays null until a bone
    // takes that body, which also tells the joint pass which bodies are missing.
    std::vector<btRigidBody*> bodyOf(bodies.size(), nullptr);
    m_totalMass = 0.0f;
    m_flags |= physRAGDOLL_CONSTRUCTED;
    for (size_t i = 0; i < bones.size(); ++i) {
        BONE& bone = m_bones[i];
        const physASSET_BONE& b = bones[i];
        bone.name = b.name;
        bone.parent = b.parent;
        // Each bone gets a link and a part slot before anything can skip it, so both lists share
        // the bone's index even for a bone without a body. PinChain and GetBoneLink index them by
        // bone.
        auto* link = new physBODY_LINK(owner);
        link->kind = kBoneLinkKind;
        link->back = this;
        m_boneLinks.Push(link);
        m_boneParts.Push(nullptr);
        // A bone whose body index is out of range, or whose body an earlier bone took, stays
        // without a body. The other methods treat such a bone as absent or pass over it.
        if (b.body < 0 || size_t(b.body) >= bodies.size() || bodyOf[size_t(b.body)])
            continue;
        const physASSET_BODY& body = bodies[size_t(b.body)];
        bone.shape = physKitShapeOf(body.shape);
        if (!bone.shape)
            continue;
        // An unnamed bone takes its body's name less the prefix: "ragdoll_HEAD" becomes "HEAD".
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (bone.name.empty())
            bone.name = body.name.rfind(kBonePrefix, 0) == 0 ? body.name.substr(sizeof kBonePrefix - 1) : body.name;
        // Bullet treats mass 0 as static, so a body without a positive mass gets 1 and can still
        // fall once released.
        bone.mass = body.mass > 0.0f ? body.mass : 1.0f;
        btVector3 inertia(0, 0, 0);
        bone.shape->calculateLocalInertia(bone.mass, inertia);
        // Mass and inertia are kept beside the body because keyframing sets the body's own to
        // zero; SetBoneKeyframed restores them from here.
        bone.inertia = physFromKit(inertia);
        // No motion state is given, so the start transform below places the body and its world
        // transform is read directly afterwards.
        btRigidBody::btRigidBodyConstructionInfo info(bone.mass, nullptr, bone.shape.get(), inertia);
        info.m_startWorldTransform = BoneTransformOf(body.transform);
        info.m_friction = body.friction;
        // Only the root keeps the asset's restitution; the other bones do not bounce.
        info.m_restitution = i == 0 ? body.restitution : 0.0f;
        // Keeps damping within 0 to 1. fmax returns its other argument for a NaN, so a NaN becomes
        // 0.
        info.m_linearDamping = std::fmin(std::fmax(body.linearDamping, 0.0f), 1.0f);
        info.m_angularDamping = std::fmin(std::fmax(body.angularDamping, 0.0f), 1.0f);
        bone.body = std::make_unique<btRigidBody>(info);
        bone.body->setUserPointer(link);
        bone.proxy = std::make_unique<physBODY_PROXY>(nullptr, bone.body.get(), world);
        physAttachWorldListener(bone.body.get());
        bodyOf[size_t(b.body)] = bone.body.get();
        m_totalMass += bone.mass;
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        const int32_t c = bones[i].constraint;
        // The root never gets a joint from its own record; a negative index means that the bone
        // has none.
        if (i == 0 || c < 0 || size_t(c) >= tpl.system.constraints.size())
            continue;
        const physASSET_CONSTRAINT& joint = tpl.system.constraints[size_t(c)];
        btRigidBody* a = bodyOf[size_t(joint.bodyA)];
        btRigidBody* b = joint.bodyB >= 0 ? bodyOf[size_t(joint.bodyB)] : nullptr;
        // A negative bodyB joins to the world. A bodyB that is named but was not built drops the
        // joint, because passing null on would tie the bone to the world instead.
        if (!a || (joint.bodyB >= 0 && !b))
            continue;
        m_bones[i].constraint = JointOf(joint, a, b);
    }
    // A leaf is a bone that no other bone names as its parent. PinChain starts its walks from
    // these, in ascending order.
    for (size_t i = 0; i < m_bones.size(); ++i) {
        bool parent = false;
        for (const BONE& other : m_bones)
            parent = parent || other.parent == int32_t(i);
        if (!parent)
            m_leaves.push_back(int32_t(i));
    }
    BindParts();
    SetJointFriction(START_JOINT_FRICTION);
    SetMode(1, 0);
    // The ragdoll is not in the world yet, so this and the layer call only change the bodies and
    // the stored words; neither removes nor adds a body.
    SetAllBonesKeyframed(true);
    SetCollisionLayer(START_LAYER);
    m_multiplayer = CreateMultiplayerObject();
}

physRAGDOLL::~physRAGDOLL()
{
    // Its scheduler node first: it reads the ragdoll.
    physDeleteRagdollMpObject(m_multiplayer);
    m_multiplayer = nullptr;
    Destroy();
    RemoveFromWorld(false);
    // RemoveFromWorld takes only a ragdoll that was in the world off the list. Unlisting again
    // does nothing when the entry is already gone.
    if (physSYSTEM* system = physGetSystem()) {
        system->UnlistRagdoll(this);
        // Pending collision events name the bone records the base deletes.
        for (int32_t i = 0; i < m_boneLinks.Count(); ++i)
            system->RemoveCollisionEvents(m_boneLinks[i]);
    }
    // Joints before the bodies they join: the world's constraints that
    // hold a bone (to another ragdoll or a body), then the ragdoll's own.
    for (BONE& bone : m_bones)
        if (bone.body && m_world)
            m_world->GetConstraints().RemoveBody(bone.body.get());
    for (BONE& bone : m_bones)
        bone.constraint.reset();
}

// Ignores case and returns the first match, or -1 for a null or unknown name. Callers may pass -1
// straight on, since GetKitBody and GetConstraint answer null for it.
int32_t physRAGDOLL::FindBone(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (strcasecmp(m_bones[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

btRigidBody* physRAGDOLL::GetKitBody(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].body.get() : nullptr;
}

// A null or empty name means the root. Unlike FindBone the comparison is case-sensitive, and a
// matching bone without a body ends the search with null.
btRigidBody* physRAGDOLL::FindBoneBody(const char* name) const
{
    if (!name || !*name)
        return GetKitBody(0);
    for (const BONE& bone : m_bones)
        if (bone.name == name)
            return bone.body.get();
    return nullptr;
}

// Raises the small axes of a bone's inertia so that the largest is at most factor times the
// smallest, which keeps thin bones from spinning wildly about their long axis. With factor 10, (1,
// 0.02, 0.5) becomes (1, 0.1, 0.5). Running it again with the same factor changes nothing.
void physRAGDOLL::RoundTreeInertias(float factor)
{
    // Below 1 the floor would exceed the largest axis and raise that one too.
    if (!std::isfinite(factor) || factor < 1.0f)
        return;
    const int32_t count = GetBoneCount();
    std::vector<bool> inTree(m_bones.size(), false);
    for (int32_t i = 1; i < count; ++i) {
        // The line of joints from the bone up to the root; never longer than
        // the ragdoll has bones.
        std::vector<int32_t> line;
        int32_t b = i;
        // The walk stops at the first bone lacking a joint or a body, and the length bound ends it
        // if the parents form a loop.
        while (b > 0 && b < count && int32_t(line.size()) < count && m_bones[size_t(b)].constraint &&
               m_bones[size_t(b)].body) {
            line.push_back(b);
            b = m_bones[size_t(b)].parent;
        }
        // Only a line that arrives at bone 0 counts. The root itself is marked only when some bone
        // hangs on it.
        if (b != 0 || !m_bones[0].body)
            continue;
        inTree[0] = true;
        for (int32_t joined : line)
            inTree[size_t(joined)] = true;
    }
    for (size_t i = 0; i < m_bones.size(); ++i) {
        BONE& bone = m_bones[i];
        if (!inTree[i])
            continue;
        // Writes through to the stored inertia, so a keyframed bone picks up the rounded value
        // when it is released.
        m3dV& inertia = bone.inertia;
        const float least = std::fmax(inertia.x, std::fmax(inertia.y, inertia.z)) / factor;
        inertia = {std::fmax(inertia.x, least), std::fmax(inertia.y, least), std::fmax(inertia.z, least)};
        if (!bone.body->isKinematicObject()) {
            bone.body->setMassProps(bone.mass, physToKit(inertia));
            // setMassProps changes only the local inverse inertia; the world-space tensor has to
            // be rebuilt from it.
            bone.body->updateInertiaTensor();
        }
    }
}

// Reads the stored value, so a keyframed bone still reports the inertia it will have when
// released. GetBoneMass does the same.
m3dV physRAGDOLL::GetBoneInertia(int32_t bone) const
{
    return GetKitBody(bone) ? m_bones[size_t(bone)].inertia : m3dV{0.0f, 0.0f, 0.0f};
}

btTypedConstraint* physRAGDOLL::GetConstraint(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].constraint.get() : nullptr;
}

const physBODY_LINK* physRAGDOLL::GetBoneLink(int32_t bone) const
{
    return bone >= 0 && bone < m_boneLinks.Count() ? m_boneLinks[bone] : nullptr;
}

int32_t physRAGDOLL::GetParent(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].parent : -1;
}

const char* physRAGDOLL::GetBoneName(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].name.c_str() : "";
}

bool physRAGDOLL::IsBoneAwake(int32_t bone) const
{
    const btRigidBody* body = GetKitBody(bone);
    return body && body->isActive();
}

uint32_t physRAGDOLL::GetFilterInfo(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].filterInfo : 0u;
}

float physRAGDOLL::GetDamageMultiplier(int32_t bone) const
{
    return bone >= 0 && size_t(bone) < m_bones.size() ? m_bones[size_t(bone)].damageMultiplier : 0.0f;
}

float physRAGDOLL::GetBoneMass(int32_t bone) const { return GetKitBody(bone) ? m_bones[size_t(bone)].mass : 0.0f; }

bool physRAGDOLL::IsInWorld() const { return m_inWorld && GetKitBody(0); }

bool physRAGDOLL::IsActive() const
{
    const btRigidBody* root = GetKitBody(0);
    return root && root->isActive();
}

// Works on the root alone. Waking is forced, so it also reaches a keyframed root, and Bullet's
// islands spread it over moving bones joined to it. Sleep is only requested: the root dozes off
// when its whole island may.
void physRAGDOLL::SetActive(bool active)
{
    btRigidBody* root = GetKitBody(0);
    if (!root)
        return;
    if (active)
        root->activate(true);
    else
        root->setActivationState(WANTS_DEACTIVATION);
}

// Bodies enter first, then the joints that refer to them, then one step action per body. It does
// nothing when already in the world, or without a world or a root body.
void physRAGDOLL::AddToWorld()
{
    if (IsInWorld() || !m_world || !GetKitBody(0))
        return;
    btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    for (BONE& bone : m_bones)
        if (bone.body)
            world->addRigidBody(bone.body.get());
    for (BONE& bone : m_bones)
        if (bone.constraint)
            world->addConstraint(bone.constraint.get(), true);
    for (BONE& bone : m_bones) {
        if (!bone.body)
            continue;
        // Actions are made anew on each entry because RemoveFromWorld deletes them.
        bone.action = physCreateBodyStepAction(bone.body.get());
        bone.action->AddToWorld(world);
    }
    // Must be set before ReleaseAll and PinChain run: out of the world the first does nothing and
    // the second would only queue the bone again.
    m_inWorld = true;
    physSYSTEM* system = physGetSystem();
    if (system)
        system->ListRagdoll(this);
    SetActive(true);
    // Undoes a chain that was still pinned when the ragdoll last left the world. The waiting pins
    // follow it, or it would release them at once.
    ReleaseAll();
    if (system)
        system->OnRagdollAdded(this);
    const std::vector<int32_t> waiting = std::move(m_waitingPins);
    m_waitingPins.clear();
    for (int32_t bone : waiting)
        PinChain(bone);
}

// Makes the world look at a bone's pairs again after its filter word or its link's exclusion flag
// has changed, so callers write the change first. Out of the world nothing is needed, since pairs
// are formed on entry.
void physRAGDOLL::UpdateBoneFilter(int32_t bone)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body || !IsInWorld())
        return;
    // The broad phase forgets the body's pairs as it leaves and enters.
    btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    world->removeRigidBody(body);
    world->addRigidBody(body);
}

bool physRAGDOLL::IsJointEnabled(int32_t bone) const
{
    const btTypedConstraint* joint = GetConstraint(bone);
    return joint && joint->isEnabled();
}

void physRAGDOLL::PinChain(int32_t bone)
{
    if (bone < 0 || bone >= GetBoneCount())
        return;
    if (!IsInWorld()) {
        // Keeps the waiting bones sorted and free of duplicates; AddToWorld pins them.
        auto at = std::lower_bound(m_waitingPins.begin(), m_waitingPins.end(), bone);
        if (at == m_waitingPins.end() || *at != bone)
            m_waitingPins.insert(at, bone);
        return;
    }
    for (int32_t leaf : m_leaves) {
        // The leaf's chain up to the root; a chain is never longer than the
        // ragdoll has bones.
        std::vector<int32_t> chain;
        for (int32_t b = leaf; b >= 0 && b < GetBoneCount() && int32_t(chain.size()) < GetBoneCount();
             b = m_bones[size_t(b)].parent) {
            chain.push_back(b);
            if (b == bone)
                break;
        }
        // This leaf's way to the root does not pass the bone, so it belongs to another limb.
        if (chain.empty() || chain.back() != bone)
            continue;
        m_flags |= physRAGDOLL_CHAIN_PINNED;
        for (int32_t b : chain) {
            physBODY_LINK* link = m_boneLinks[b];
            // A bone that is already excluded is not taken out of the world and put back again.
            if (!(link->flags & physLINK_EXCLUDED)) {
                link->flags |= physLINK_EXCLUDED;
                UpdateBoneFilter(b);
            }
            if (btTypedConstraint* joint = GetConstraint(b))
                joint->setEnabled(false);
            SetBoneKeyframed(b, true);
        }
        return;
    }
}

// Works only after PinChain has set the flag, but then frees the whole ragdoll: every joint is
// enabled and every bone stops being keyframed, including bones keyframed for another reason. A
// ragdoll that is merely keyframed stays so.
void physRAGDOLL::ReleaseAll()
{
    if (!m_world || !(m_flags & physRAGDOLL_CHAIN_PINNED) || !IsInWorld())
        return;
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        physBODY_LINK* link = m_boneLinks[i];
        if (GetKitBody(i) && (link->flags & physLINK_EXCLUDED)) {
            link->flags &= uint8_t(~physLINK_EXCLUDED);
            UpdateBoneFilter(i);
        }
        if (btTypedConstraint* joint = GetConstraint(i))
            joint->setEnabled(true);
        SetBoneKeyframed(i, false);
    }
    m_flags &= uint8_t(~physRAGDOLL_CHAIN_PINNED);
}

// Takes things out in the reverse order of AddToWorld: actions, joints, bodies. The world must not
// keep a joint whose body has left. The bodies and joints themselves live on, so the ragdoll can
// be added again.
void physRAGDOLL::RemoveFromWorld(bool activate)
{
    if (!IsInWorld())
        return;
    if (activate)
        SetActive(true);
    btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    // Deleting an action takes it out of the world.
    for (BONE& bone : m_bones)
        bone.action.reset();
    for (BONE& bone : m_bones)
        if (bone.constraint)
            world->removeConstraint(bone.constraint.get());
    for (BONE& bone : m_bones)
        if (bone.body)
            world->removeRigidBody(bone.body.get());
    m_inWorld = false;
    if (physSYSTEM* system = physGetSystem())
        system->UnlistRagdoll(this);
}

// Leaves both outputs as they were when the bone has no body, so the caller should set them
// beforehand.
void physRAGDOLL::GetBoneVelocities(int32_t bone, m3dV& linear, m3dV& angular)
{
    if (const btRigidBody* body = GetKitBody(bone)) {
        linear = physFromKit(body->getLinearVelocity());
        angular = physFromKit(body->getAngularVelocity());
    }
}

void physRAGDOLL::SetBoneVelocities(int32_t bone, const m3dV& linear, const m3dV& angular)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body || !physIsFinite(linear) || !physIsFinite(angular))
        return;
    body->setLinearVelocity(physToKit(linear));
    body->setAngularVelocity(physToKit(angular));
    body->activate(true);
}

// Switches a bone between being moved by the caller and by the simulation. Keyframed bones carry
// the kinematic flag and mass 0, so impulses do not move them.
void physRAGDOLL::SetBoneKeyframed(int32_t bone, bool keyframed)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body)
        return;
    const bool now = body->isKinematicObject();
    // Returning early spares the body a needless trip out of the world and back, which would drop
    // its contact pairs.
    if (now == keyframed)
        return;
    const BONE& b = m_bones[size_t(bone)];
    if (keyframed) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Mass 0 also sets Bullet's static flag; giving back the stored mass below clears it.
        body->setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(b.mass, physToKit(b.inertia));
    }
    body->updateInertiaTensor();
    // The wake is forced because an unforced one is ignored for a kinematic body.
    body->activate(true);
    if (IsInWorld()) {
        // Bullet sorts static from moving bodies as they are added.
        btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
        world->removeRigidBody(body);
        world->addRigidBody(body);
    }
}

void physRAGDOLL::SetAllBonesKeyframed(bool keyframed)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        SetBoneKeyframed(i, keyframed);
}

void physRAGDOLL::SetCollisionLayer(int32_t layer)
{
    if (layer < 0 || layer >= kBoneLayerCount)
        return;
    for (size_t i = 0; i < m_bones.size(); ++i) {
        BONE& bone = m_bones[i];
        const uint32_t word = BoneFilterWord(int32_t(i), bone.parent, layer);
        // An unchanged word leaves the body's pairs alone. Outside the world the word is only
        // stored.
        if (word == bone.filterInfo)
            continue;
        bone.filterInfo = word;
        UpdateBoneFilter(int32_t(i));
    }
}

void physRAGDOLL::SetDamageMultiplier(float multiplier)
{
    for (BONE& bone : m_bones)
        if (bone.body)
            bone.damageMultiplier = multiplier;
}

// Hinges resist through a motor that aims at speed 0 with a limited impulse; cone-twist joints
// have no such use here and take the value as damping. Bones without a joint are passed over.
void physRAGDOLL::SetJointFriction(float value)
{
    for (BONE& bone : m_bones) {
        if (auto* hinge = dynamic_cast<btHingeConstraint*>(bone.constraint.get()))
            // A friction torque over one substep is the motor's impulse.
            hinge->enableAngularMotor(true, 0.0f, value * physNOMINAL_SUBSTEP);
        else if (auto* cone = dynamic_cast<btConeTwistConstraint*>(bone.constraint.get()))
            cone->setDamping(value);
    }
}

void physRAGDOLL::SetBonesFriction(float value)
{
    for (BONE& bone : m_bones)
        if (bone.body)
            bone.body->setFriction(value);
}

int32_t physRAGDOLL::CountQueuedImpulses(int32_t bone) const
{
    return GetKitBody(bone) ? int32_t(m_bones[size_t(bone)].pending.size()) : 0;
}

// Holds an impulse until PostStepSync. Point and impulse are stored in the body's own space so
// they follow it: on an unrotated body at (10, 0, 0) the point (10, 1, 0) is kept as (0, 1, 0),
// and lands at (12, 1, 0) if the body has moved to (12, 0, 0).
void physRAGDOLL::QueueBoneImpulse(int32_t bone, const m3dV& point, const m3dV& impulse)
{
    const btRigidBody* body = GetKitBody(bone);
    if (!body || !physIsFinite(point) || !physIsFinite(impulse))
        return;
    const btTransform inverse = body->getWorldTransform().inverse();
    // The impulse is a direction, so it is only rotated; the point also needs the translation.
    m_bones[size_t(bone)].pending.emplace_back(physFromKit(inverse * physToKit(point)),
                                               physFromKit(inverse.getBasis() * physToKit(impulse)));
}

// Aimed at the body's origin, which is its centre of mass in Bullet, so it pushes without adding
// spin.
void physRAGDOLL::ImpulseAtBone(int32_t bone, const m3dV& impulse)
{
    if (const btRigidBody* body = GetKitBody(bone))
        QueueBoneImpulse(bone, physFromKit(body->getWorldTransform().getOrigin()), impulse);
}

// Acts at once instead of being queued: a force of 100 over 0.02 seconds is an impulse of 2. A
// keyframed bone wakes but does not speed up.
void physRAGDOLL::ApplyBoneForce(int32_t bone, const m3dV& force, float dt)
{
    btRigidBody* body = GetKitBody(bone);
    if (!body || !physIsFinite(force) || !std::isfinite(dt))
        return;
    body->activate(true);
    body->applyCentralImpulse(physToKit(force) * dt);
}

void physRAGDOLL::ExplodeFrom(const m3dV& point, float strength)
{
    static const char* const kLimbs[] = {"LEG2R", "LEG2L", "ARM2L", "ARM2R"};
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        const btRigidBody* body = GetKitBody(i);
        if (!body)
            continue;
        // The root takes the full strength, the four named limbs a tenth, and all other bones
        // nothing.
        float share = i == 0 ? 1.0f : 0.0f;
        for (const char* limb : kLimbs)
            if (i != 0 && m_bones[size_t(i)].name == limb)
                share = 0.1f;
        if (share == 0.0f)
            continue;
        const m3dV at = physFromKit(body->getWorldTransform().getOrigin());
        m3dV d = at - point;
        // Tilts the push upwards. For a root 2 units along x from the point, d is (2, 1, 0) with
        // length 2.236, so strength 10 gives about (8.94, 4.47, 0). Dividing by the length means
        // that distance does not weaken the push.
        d.y += 1.0f;
        const float length = d.Length();
        // The length is 0 for a bone exactly 1 below the point, which leaves no direction to push
        // in.
        if (!(length > 0.0f))
            continue;
        QueueBoneImpulse(i, at, d * (share * strength / length));
    }
}

void physRAGDOLL::SetJointLimitsByName(const char* name, float minDegrees, float maxDegrees)
{
    const int32_t bone = FindBone(name);
    // An unknown name gives bone -1 and so a null joint; that, or a joint of another type, ends
    // the call here.
    auto* cone = dynamic_cast<btConeTwistConstraint*>(GetConstraint(bone));
    if (!cone)
        return;
    constexpr float kRadians = 0.017453292f;
    // Bullet's twist range is symmetric about the frames: half the range.
    cone->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), 0.5f * (maxDegrees - minDegrees) * kRadians);
}

void physRAGDOLL::SetBoneDampingByName(const char* name, float linear, float angular)
{
    if (btRigidBody* body = GetKitBody(FindBone(name)))
        body->setDamping(linear, angular);
}

// Limits bone speeds along each chain, walking from its start through the parents. What one bone
// loses is added to the next, so a hard hit on a limb moves on towards the body instead of
// vanishing. An excess left after the last bone is dropped.
void physRAGDOLL::ClampChainVelocities(float factor)
{
    // One component's limit: the speed beyond it is cut and carried on.
    auto clamp = [](btVector3& v, btVector3& carried, const std::vector<float>& limits, int32_t bone, float k) {
        // With a limit of 5 and k of 2, a bone at speed 12 keeps 10 and hands 2 on in the same
        // direction.
        v += carried;
        carried.setZero();
        // A bone without a limit absorbs what was carried, and nothing passes on from it.
        if (size_t(bone) >= limits.size())
            return;
        // The small floor keeps the limit positive even for an entry of zero or less.
        const float limit = std::fmax(limits[size_t(bone)] * k, 0.0001f);
        const float speed = v.length();
        if (speed > limit) {
            const btVector3 kept = v * (limit / speed);
            carried = v - kept;
            v = kept;
        }
    };
    for (int32_t start : m_desc.chainStarts) {
        btVector3 linearExcess(0, 0, 0);
        btVector3 angularExcess(0, 0, 0);
        // A chain is at most as long as the ragdoll has bones.
        int32_t bone = start;
        for (int32_t steps = 0; bone >= 0 && bone < GetBoneCount() && steps < GetBoneCount(); ++steps) {
            // A bone without a body is stepped over and the carried excess goes on to its parent.
            if (btRigidBody* body = GetKitBody(bone)) {
                btVector3 v = body->getLinearVelocity();
                btVector3 w = body->getAngularVelocity();
                clamp(v, linearExcess, m_desc.maxLinearSpeed, bone, factor);
                clamp(w, angularExcess, m_desc.maxAngularSpeed, bone, factor);
                body->setLinearVelocity(v);
                body->setAngularVelocity(w);
                body->activate(true);
            }
            bone = m_bones[size_t(bone)].parent;
        }
    }
}

// Applies the impulses queued since the last call, turned back into world space at each body's
// present pose. Impulses change velocities, not the transform, so all those of one bone use the
// same pose.
void physRAGDOLL::PostStepSync()
{
    bool applied = false;
    for (BONE& bone : m_bones) {
        if (!bone.body)
            continue;
        const btTransform& now = bone.body->getWorldTransform();
        for (const auto& [point, impulse] : bone.pending) {
            const btVector3 at = now * physToKit(point);
            bone.body->activate(true);
            // applyImpulse expects the offset from the centre of mass, not a world point.
            bone.body->applyImpulse(now.getBasis() * physToKit(impulse), at - bone.body->getCenterOfMassPosition());
            applied = true;
        }
        bone.pending.clear();
    }
    // The limits, doubled here, are enforced only after a queued impulse; without one, speeds are
    // left alone.
    if (applied)
        ClampChainVelocities(2.0f);
}

// ---------------------------------------------------------------------------
// The physics system's ragdoll list

void physSYSTEM::ListRagdoll(physRAGDOLL* ragdoll)
{
    if (!ragdoll)
        return;
    // The list is ordered by address, so a binary search finds the place and a second listing adds
    // nothing.
    auto at = std::lower_bound(m_ragdollList.begin(), m_ragdollList.end(), ragdoll);
    if (at == m_ragdollList.end() || *at != ragdoll)
        m_ragdollList.insert(at, ragdoll);
}

void physSYSTEM::UnlistRagdoll(const physRAGDOLL* ragdoll)
{
    auto at = std::lower_bound(m_ragdollList.begin(), m_ragdollList.end(), ragdoll);
    if (at != m_ragdollList.end() && *at == ragdoll)
        m_ragdollList.erase(at);
}

// ---------------------------------------------------------------------------
// physRAGDOLL_LIBRARY

physRAGDOLL_LIBRARY::~physRAGDOLL_LIBRARY() = default;

void physRAGDOLL_LIBRARY::LoadFiles(const std::string& folder)
{
    std::string base = folder;
    // An empty folder falls back to the configured path. If that is empty too, the files are
    // looked up relative to the working directory.
    if (base.empty()) {
        dsSTRING configured;
        if (apCONFIG* config = apConfigGetGlobal())
            config->GetString("Physics", "pathHKX", configured);
        base = configured.CStr();
    }
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    for (const std::string& name : loaded) {
        // A held template is never reloaded here, since Add would replace it and leave pointers to
        // it dangling.
        if (Find(name.c_str()))
            continue;
        // A name is a file name in the folder, never a path out of it.
        if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
            osLogOutput("physics: ragdoll name \"%s\" is no file name\n", name.c_str());
            continue;
        }
        const std::string file = base + name + ".hkx";
        int32_t size = 0;
        char* bytes = osReadWholeFileBytes(file.c_str(), &size);
        if (!bytes) {
            osLogOutput("physics: ragdoll template file \"%s\" unreadable\n", file.c_str());
            continue;
        }
        // LoadTemplate returns null for bytes it cannot use and Add ignores null, so a bad file
        // does not stop the rest.
        Add(LoadTemplate(name, bytes, size));
        dsFree(bytes);
    }
}

int32_t physRAGDOLL_LIBRARY::FindBone(const physRAGDOLL* ragdoll, const char* name) const
{
    return ragdoll ? ragdoll->FindBone(name) : -1;
}

std::unique_ptr<physRAGDOLL> physRAGDOLL_LIBRARY::CreateInstance(objINSTANCE* owner, const physRAGDOLL_TEMPLATE* tpl,
                                                                 physKIT_WORLD* world)
{
    if (!tpl || !world)
        return nullptr;
    return std::make_unique<physRAGDOLL>(*tpl, world, owner);
}

std::unique_ptr<physRAGDOLL_TEMPLATE> physRAGDOLL_LIBRARY::LoadTemplate(const std::string& name, const void* data,
                                                                        int32_t size)
{
    physASSET asset;
    std::string problem;
    // A missing buffer fails before the reader runs, which leaves problem empty; the log then says
    // "no bytes".
    if (!data || size <= 0 || !physReadAsset(static_cast<const uint8_t*>(data), size_t(size), asset, &problem)) {
        osLogOutput("physics: ragdoll template \"%s\" unreadable: %s\n", name.c_str(),
                    problem.empty() ? "no bytes" : problem.c_str());
        return nullptr;
    }
    for (physASSET_RAGDOLL& ragdoll : asset.ragdolls) {
        // An empty name accepts the first ragdoll in the asset; otherwise the names must match,
        // ignoring case.
        if (!name.empty() && strcasecmp(ragdoll.name.c_str(), name.c_str()) != 0)
            continue;
        auto tpl = std::make_unique<physRAGDOLL_TEMPLATE>();
        tpl->name = ragdoll.name;
        // The system is copied because several ragdolls may refer to the same one. The ragdoll is
        // moved, so its name and system index are read first.
        tpl->system = asset.systems[size_t(ragdoll.system)];
        tpl->ragdoll = std::move(ragdoll);
        return tpl;
    }
    osLogOutput("physics: ragdoll template \"%s\" not in the asset\n", name.c_str());
    return nullptr;
}

int32_t physRAGDOLL_LIBRARY::BoneCount(const physRAGDOLL_TEMPLATE* tpl) const
{
    return tpl ? int32_t(tpl->ragdoll.bones.size()) : 0;
}

int16_t physRAGDOLL_LIBRARY::ParentIndex(const physRAGDOLL_TEMPLATE* tpl, int32_t bone) const
{
    if (!tpl || bone < 0 || size_t(bone) >= tpl->ragdoll.bones.size())
        return -1;
    return int16_t(tpl->ragdoll.bones[size_t(bone)].parent);
}

// A template of the same name, ignoring case, is replaced and destroyed, which ends every pointer
// Find gave out for it. Adding a new name leaves the other templates where they are.
void physRAGDOLL_LIBRARY::Add(std::unique_ptr<physRAGDOLL_TEMPLATE> tpl)
{
    if (!tpl)
        return;
    for (auto& held : m_templates) {
        if (strcasecmp(held->name.c_str(), tpl->name.c_str()) == 0) {
            held = std::move(tpl);
            return;
        }
    }
    m_templates.push_back(std::move(tpl));
}

const physRAGDOLL_TEMPLATE* physRAGDOLL_LIBRARY::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& held : m_templates)
        if (strcasecmp(held->name.c_str(), name) == 0)
            return held.get();
    return nullptr;
}

// Builds the ragdoll, gives it its description, rounds its inertias and only then hands it to the
// owner. Returns null before the kit has started or when no template is found.
physRAGDOLL* physSYSTEM_HK::CreateRagdoll(const char* name, objINSTANCE* owner)
{
    if (!m_ragdolls || !m_world)
        return nullptr;
    // The template of that name with its description: a template the
    // library holds already (preloaded or handed in) keeps the description
    // it was loaded with, if any; otherwise the registry loads the ragdoll
    // file of that name.
    const physRAGDOLL_TEMPLATE* tpl = m_ragdolls->Find(name);
    const physRAGDOLL_DESC* desc = tpl ? FindRagdollDesc(name) : GetRagdollDesc(name);
    // A description brings its own template, which takes the place of the one found by name.
    if (desc)
        tpl = desc->kit;
    if (!tpl)
        return nullptr;
    ReportProgress();
    // From here the raw pointer is held by no smart pointer; physSetRagdoll ties it to the owner.
    physRAGDOLL* ragdoll = m_ragdolls->CreateInstance(owner, tpl, m_world.get()).release();
    if (!ragdoll)
        return nullptr;
    if (desc)
        ragdoll->SetDescription(*desc);
    ragdoll->RoundTreeInertias(physRAGDOLL_INERTIA_FACTOR);
    physSetRagdoll(owner, ragdoll);
    return ragdoll;
}

// Takes the first ragdoll in the bytes, whatever it is called, and files it under name. The result
// is borrowed from the library. The bytes must be readable even when the name is already held; the
// new template is then discarded.
const physRAGDOLL_TEMPLATE* physSYSTEM_HK::LoadRagdollTemplate(const char* name, const void* data, int32_t size)
{
    if (!m_ragdolls || !name)
        return nullptr;
    std::unique_ptr<physRAGDOLL_TEMPLATE> tpl = m_ragdolls->LoadTemplate("", data, size);
    if (!tpl)
        return nullptr;
    // Descriptions point at held templates: one is never replaced.
    if (const physRAGDOLL_TEMPLATE* held = m_ragdolls->Find(name))
        return held;
    tpl->name = name;
    m_ragdolls->Add(std::move(tpl));
    return m_ragdolls->Find(name);
}

int32_t physSYSTEM_HK::GetBoneCount(const physRAGDOLL_TEMPLATE* kit) const
{
    return m_ragdolls ? m_ragdolls->BoneCount(kit) : 0;
}

int32_t physSYSTEM_HK::GetParentBone(const physRAGDOLL_TEMPLATE* kit, int32_t bone) const
{
    return m_ragdolls ? m_ragdolls->ParentIndex(kit, bone) : -1;
}

// Detaches the ragdoll by setting the owner's to null. A null ragdoll, or one without an owner, is
// left alone.
void physSYSTEM_HK::ReleaseRagdoll(physRAGDOLL* ragdoll)
{
    // The owner is the one bone 0's record names; an owner that has since
    // taken another ragdoll keeps it.
    const objINSTANCE* owner = ragdoll ? ragdoll->GetInstance() : nullptr;
    if (owner && physGetRagdoll(owner) == ragdoll)
        physSetRagdoll(owner, nullptr);
}
