// The ragdoll: a character's bones as Bullet rigid bodies joined to their
// parents by cone-twist constraints (hinge joints by limited hinges), made
// from a ragdoll template of our physics asset format (phys_asset.h).
//
// Bone i is the template's bone i: its body is the asset body the bone
// names, placed where the asset puts it, its joint the asset constraint the
// bone names (none for the root); a bone whose body is missing, taken by an
// earlier bone or without a shape has no body. Each bone body's user
// pointer is its bone record (kind 1, back pointer the ragdoll, owner the
// instance). A new ragdoll is keyframed and on collision layer 4; its
// bones but the root have restitution 0 and its joints friction torque 2.
// Joint limits are repaired as they are loaded (see JointOf).
// A ragdoll keeps a pointer to its kit world: it must go before the world.
//
// The ragdoll template library (physRAGDOLL_LIBRARY) holds templates by
// name; an unreadable template gives none, with one log line.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/phys/phys_ragdoll_desc.h"
#include "engine/physkit/phys_asset.h"

class btCollisionShape;
class btRigidBody;
class btTypedConstraint;
class physBODY_PROXY;
class physSTEP_ACTION;
class physKIT_WORLD;

// A ragdoll template: its bones and the physics system they live in.
struct physRAGDOLL_TEMPLATE {
    std::string name;
    physASSET_SYSTEM system;
    physASSET_RAGDOLL ragdoll;
};

// The factor of a new ragdoll's constraint-tree inertias
// (physRAGDOLL::RoundTreeInertias).
constexpr float physRAGDOLL_INERTIA_FACTOR = 1.5f;

class physRAGDOLL : public physRAGDOLL_BASE {
public:
    // The bones of the template as bodies and constraints for the kit world
    // (not yet in it), keyframed, on layer 4. owner: the character's
    // instance the bones animate (may be null).
    physRAGDOLL(const physRAGDOLL_TEMPLATE& tpl, physKIT_WORLD* world, objINSTANCE* owner);
    // Leaves the world first.
    ~physRAGDOLL() override;

    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return m_multiplayer; }

    // Casts and tests against the bones (phys_ragdoll_cast.cpp): each
    // castable bone's shape alone, placed by its body. A hit records the
    // bone as index, the world point (a sphere cast's: the sphere's centre
    // at contact), the distance from the start and the bone-hit kind; the
    // all-bones forms keep the nearest hit (the first with firstHitOnly)
    // and record the instance and the hit flag too. A sphere test hits
    // when the centre lies within radius of the bone's surface.
    bool RayCast(const m3dV& from, const m3dV& to, cdtRESULT* out, bool firstHitOnly) override;
    bool SphereCast(const m3dV& from, const m3dV& to, float radius, cdtRESULT* out, bool firstHitOnly) override;
    bool RayCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, cdtRESULT* out) override;
    bool SphereCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, float radius,
                        cdtRESULT* out) override;
    bool SphereTestBone(int32_t bone, const m3dV& centre, float radius, cdtRESULT* out) override;
    // A bone with a body and a shape whose part (if any) lacks flag 0x20.
    bool IsCastable(int32_t bone) const;
    // The bone shape's box placed by its body; false, the box left, without.
    bool GetBoneBounds(int32_t bone, m3dBOX& out) override;
    void GetBoneBoundsByName(const char* name, m3dBOX& out) override;
    // The union of the bones' boxes; the box left without any.
    void GetBounds(m3dBOX& out) override;
    // The world matrix of a castable bone's part brought up to date.
    void TouchBone(int32_t bone) override;
    // Every bone body moves by offset, keeping its rotation.
    void MoveBy(const m3dV& offset) override;
    void SetConstraintsEnabled(bool enabled) override;
    void SetBoneKeyframedByName(const char* name, bool keyframed) override;
    int32_t GetBoneCount() const override { return int32_t(m_bones.size()); }
    // The bone whose name (its asset body's without "ragdoll_") equals name,
    // ignoring case; -1 when none.
    int32_t FindBone(const char* name) const override;
    float GetBoneMass(int32_t bone) const override;
    bool IsInWorld() const override;
    bool IsActive() const override;
    void SetActive(bool active) override;
    // With a step action per bone body (the link's forces and goals); then
    // ReleaseAll, and the waiting bones are pinned.
    void AddToWorld() override;
    void RemoveFromWorld(bool activate) override;
    void GetBoneVelocities(int32_t bone, m3dV& linear, m3dV& angular) override;
    void SetBoneVelocities(int32_t bone, const m3dV& linear, const m3dV& angular) override;
    // Outside the world the bone waits (once) to be pinned on entry. In the
    // world, the bones from the first leaf whose chain holds bone up to
    // bone itself touch nothing, leave their joints and are keyframed.
    void PinChain(int32_t bone) override;
    // While a chain is pinned and the ragdoll is in the world: every bone
    // touches again, joins its joint and is dynamic.
    void ReleaseAll() override;
    void UpdateBoneFilter(int32_t bone) override;
    void SetBoneKeyframed(int32_t bone, bool keyframed) override;
    void SetAllBonesKeyframed(bool keyframed) override;
    // Layers 0-31: bone i's filter word becomes system group 1, sub-system
    // i + 1, not colliding with sub-system parent + 1; 32 and above change
    // nothing.
    void SetCollisionLayer(int32_t layer) override;
    void SetDamageMultiplier(float multiplier) override;
    // The maximum friction torque of every joint.
    void SetJointFriction(float value) override;
    void SetBonesFriction(float value) override;
    // Bone impulses wait, in the bone body's frame, for PostStepSync.
    // Nothing for a bone out of range or without a body.
    void QueueBoneImpulse(int32_t bone, const m3dV& point, const m3dV& impulse) override;
    void ImpulseAtBone(int32_t bone, const m3dV& impulse) override;
    void ApplyBoneForce(int32_t bone, const m3dV& force, float dt) override;
    // Pushes the root (fully) and the bones named "LEG2R", "LEG2L", "ARM2L"
    // and "ARM2R" (a tenth) away from point, tilted upwards.
    void ExplodeFrom(const m3dV& point, float strength) override;
    // A cone-twist joint's twist range in degrees; other joints keep
    // theirs.
    void SetJointLimitsByName(const char* name, float minDegrees, float maxDegrees) override;
    void SetBoneDampingByName(const char* name, float linear, float angular) override;
    // Along each chain of the description the bones' speeds are limited to
    // their maximum times factor (each at least 0.0001); what a bone loses
    // is added to its parent's speed before the parent's limit.
    void ClampChainVelocities(float factor) override;

    // Pose (phys_ragdoll_pose.cpp). A bone part is the instance part named
    // as the bone (bound at construction); bones without a body or a part,
    // and bones whose parent has none, are left out of the pose. Modes 1
    // and 2 pose the parts in the instance's frame; other modes move the
    // instance to the root body as well.
    // With m non-zero the mode becomes m; with m and reference zero and no
    // blend running, the parts also return to the template's pose.
    void SetMode(int32_t mode, int32_t reference) override;
    int32_t GetMode() const override { return m_mode; }
    void SetBoneTransform(int32_t bone, const m3dMATR& transform) override;
    void GetBoneTransform(int32_t bone, m3dMATR& out) override;
    // The root body at the world's current time.
    void GetRootTransformAtStepTime(m3dMATR& out) override;
    void GetBoneLinearVelocity(int32_t bone, m3dV& out) override;
    void SetBoneLinearVelocity(int32_t bone, const m3dV& linear) override;
    void SetBoneAngularVelocity(int32_t bone, const m3dV& angular) override;
    void SetBoneLinearDamping(int32_t bone, float damping) override;
    void SetBoneAngularDamping(int32_t bone, float damping) override;
    float GetBoneLinearDamping(int32_t bone) const override;
    float GetBoneAngularDamping(int32_t bone) const override;
    // Continuous collision for every bone in the world: always (bullet),
    // once a bone moves half its radius in a step (moving).
    void SetBulletQuality() override;
    void SetMovingQuality() override;
    // Every bone's gravity is the world's times the factor's upper 16 bits.
    void SetGravityFactor(float factor) override;
    void SetLinearDamping(float damping) override;
    void SetAngularDamping(float damping) override;
    void SetLinearVelocity(const m3dV& linear) override;
    // Opposite point impulses about the root's centre that turn bones 0-3
    // about twist's direction, as strong as twist is long. Nothing for a
    // zero or non-finite twist or fewer than four bones.
    void Twist(const m3dV& twist) override;
    // Drives the bone body to target as a keyframed rigid body is driven.
    void KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS& drive, float dt) override;
    // The bodies' pose into the parts (and, by mode, the instance); outside
    // modes 1 and 2 nothing while the ragdoll is inactive, unless force.
    void UpdatePose(bool force) override;
    // Advances a blend from the start pose to the bodies' pose, stiffening
    // the joint limits over the stiffening time; from the end of the
    // duration on, UpdatePose. Bound parts take the bodies' pose at once,
    // the others move from the start pose to the template's; the instance
    // follows the root body outside modes 1 and 2, as UpdatePose moves it.
    void UpdateBlend(float dt, bool force) override;
    // The bodies jump to the instance's animated pose.
    void MatchAnimation() override;
    void BeginBlend(float stiffeningTime, float duration) override;
    // Per bone: the position, second and third axis rows, 4-byte floats.
    // Reading rebuilds the first axis; nothing is read into the pose when
    // the file has fewer bytes than the bones need or a row is not finite
    // or an axis is zero.
    void WriteBoneTransforms(fioFILE& file) override;
    void ReadBoneTransforms(fioFILE& file) override;
    // Each bone's part: the instance part named as the bone; none for a
    // bone without a body or without such a part.
    void BindParts();
    m3dOBJECT* GetBonePart(int32_t bone) const;
    // M = the local matrices from p up to (not including) q, positions
    // scaled by the instance's scale, each appended to list when given;
    // true when more than one was combined. q: p, an ancestor of p or null.
    bool ChainMatrix(const m3dOBJECT* p, const m3dOBJECT* q, m3dMATR& out,
                     std::vector<const m3dOBJECT*>* list = nullptr) const;
    // The limit stiffness of every joint but the root's.
    void SetLimitStiffness(float stiffness);
    float GetLimitStiffness(int32_t bone) const;
    float GetBlendElapsed() const { return m_blendElapsed; }
    // How far the blend has come, 0 at its start to 1 at its end (1 without
    // a blend).
    float GetBlendWeight() const;

    // The queued impulses, turned with their bodies since they were
    // queued, applied and emptied; then, when any was applied, the chains
    // clamped at factor 2. Once per physics step.
    void PostStepSync();
    void SetDescription(const physRAGDOLL_DESC& desc) { m_desc = desc; }
    int32_t CountQueuedImpulses(int32_t bone) const;
    bool IsJointEnabled(int32_t bone) const;

    // The bones no other bone has as parent, in bone order.
    const std::vector<int32_t>& GetLeafBones() const { return m_leaves; }
    int32_t GetParent(int32_t bone) const override;
    // "" out of range.
    const char* GetBoneName(int32_t bone) const;
    // Whether the bone's body is awake; false without one.
    bool IsBoneAwake(int32_t bone) const;
    uint32_t GetFilterInfo(int32_t bone) const;
    float GetDamageMultiplier(int32_t bone) const;
    // The constraint tree's inertias: every bone joined to the root by an
    // unbroken line of joints, and the root when any is, gets a rounder
    // inertia: each principal component at least the largest one divided
    // by factor. A thin bone then no longer turns about its long axis many
    // times more easily than about the others, the spin that makes joined
    // chains jitter and wind up. Masses stay; bones outside the tree keep
    // their inertia; nothing for a factor below 1 or not finite. The
    // physics system's CreateRagdoll uses physRAGDOLL_INERTIA_FACTOR.
    void RoundTreeInertias(float factor);
    // The principal inertia a bone has while dynamic (kept while it is
    // keyframed); zero without a body.
    m3dV GetBoneInertia(int32_t bone) const;
    // Null out of range; the root has no constraint.
    btRigidBody* GetKitBody(int32_t bone) const;
    // The body of the bone of exactly this name (null or empty: bone 0's);
    // null when no bone has the name or the bone has no body.
    btRigidBody* FindBoneBody(const char* name) const;
    btTypedConstraint* GetConstraint(int32_t bone) const;
    const physBODY_LINK* GetBoneLink(int32_t bone) const;
    // Game code puts forces and velocity goals on a bone's record.
    physBODY_LINK* GetBoneLink(int32_t bone)
    {
        return bone >= 0 && bone < m_boneLinks.Count() ? m_boneLinks[bone] : nullptr;
    }

private:
    struct BONE {
        std::string name;
        int32_t parent = -1;
        std::shared_ptr<btCollisionShape> shape;
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btTypedConstraint> constraint;
        // The body's settings shared with rigid bodies; with the body.
        std::unique_ptr<physBODY_PROXY> proxy;
        // The link's forces and goals, each step while in the world.
        std::unique_ptr<physSTEP_ACTION> action;
        float mass = 0.0f;
        // The principal inertia while dynamic.
        m3dV inertia{0, 0, 0};
        uint32_t filterInfo = 0;
        float damageMultiplier = 1.0f;
        // Point and impulse in the body's frame.
        std::vector<std::pair<m3dV, m3dV>> pending;
    };

    physKIT_WORLD* m_world;
    physRAGDOLL_DESC m_desc;
    std::vector<BONE> m_bones;
    std::vector<int32_t> m_leaves;
    // Bones to pin when the ragdoll enters the world, sorted.
    std::vector<int32_t> m_waitingPins;
    physMP_RAGDOLL_OBJECT* m_multiplayer = nullptr;
    bool m_inWorld = false;

    // The pose (phys_ragdoll_pose.cpp).
    // Bone i's transform at the world's current time; false without a body.
    bool StepTransform(int32_t bone, m3dMATR& out) const;
    void PosePartsLocal(m3dMATR* world);
    void PoseInstance(m3dMATR* world);
    void BlendPose(bool force);
    // Bone `bone`'s local matrix (bone > 0, its part and its parent bone's
    // part present) from the bones' world transforms, the instance's scale
    // taken out of its position.
    void BoneLocalMatrix(int32_t bone, const m3dMATR* world, const m3dV& scale, m3dMATR& local) const;
    // The instance to pose, its skeleton brought up to date; null when there
    // is none, no root body, or the ragdoll is inactive in a whole-instance
    // mode without force.
    objINSTANCE* PoseTarget(bool partsOnly, bool force);
    // The root bone part and its ancestors get the identity local matrix.
    void ClearRootChain();
    int32_t m_mode = 0;
    float m_blendElapsed = 0.0f;
    float m_stiffeningTime = 0.0f;
    float m_blendDuration = 0.0f;
    float m_startStiffness = 0.05f;
    float m_endStiffness = 0.55f;
    m3dMATR m_blendStartRoot{};
    // One per instance object, by node index.
    std::vector<m3dMATR> m_startPose;
    std::vector<m3dMATR> m_bindPose;
};

class physRAGDOLL_LIBRARY {
public:
    physRAGDOLL_LIBRARY() = default;
    physRAGDOLL_LIBRARY(const physRAGDOLL_LIBRARY&) = delete;
    physRAGDOLL_LIBRARY& operator=(const physRAGDOLL_LIBRARY&) = delete;
    virtual ~physRAGDOLL_LIBRARY();

    // FindBone of the ragdoll; -1 for null.
    virtual int32_t FindBone(const physRAGDOLL* ragdoll, const char* name) const;
    // A new ragdoll of the template for the world; null for a null
    // template or world.
    virtual std::unique_ptr<physRAGDOLL> CreateInstance(objINSTANCE* owner, const physRAGDOLL_TEMPLATE* tpl,
                                                        physKIT_WORLD* world);
    // The template named name among the asset's ragdolls (the first when
    // name is empty) from size bytes; null, with one log line, when the
    // bytes are no sound asset or hold no such template.
    virtual std::unique_ptr<physRAGDOLL_TEMPLATE> LoadTemplate(const std::string& name, const void* data, int32_t size);
    virtual int32_t BoneCount(const physRAGDOLL_TEMPLATE* tpl) const;
    // -1 for the root, a bone out of range or a null template.
    virtual int16_t ParentIndex(const physRAGDOLL_TEMPLATE* tpl, int32_t bone) const;

    // Holds a template under its name (ignoring case), replacing one of the
    // same name.
    void Add(std::unique_ptr<physRAGDOLL_TEMPLATE> tpl);
    // The template of that name ignoring case; null when none.
    const physRAGDOLL_TEMPLATE* Find(const char* name) const;

    // The preloaded ragdoll names the world was made with.
    std::vector<std::string> loaded;
    // Each name of loaded that holds no template yet: the template of that
    // name from the asset file NAME.hkx in folder (the configuration's
    // "Physics" "pathHKX" when empty). A name that is empty or holds a
    // path separator or "..", a file that cannot be read and an asset
    // without that template are skipped, each with one log line.
    void LoadFiles(const std::string& folder = "");

private:
    std::vector<std::unique_ptr<physRAGDOLL_TEMPLATE>> m_templates;
};
