// Constraints between rigid bodies, or between a body and the world: the
// description a caller fills, the pair of bodies it joins, the handle it
// gets back, and the world's set of constraints that owns the Bullet
// constraints.
//
// Kinds: 1 ball and socket (point to point), 2 hinge, 3 limited hinge with
// a spring action back to its rest angle, 4 weld (the present relative pose
// kept, physFixedJointData), 5 generic (6 degrees of freedom along the up
// axis). Any kind except the limited hinge may be breakable: it breaks at
// an impulse of physCONSTRAINT_BREAK_IMPULSE and the world's set removes it
// after the substep it broke in.
//
// The set (one per kit world, physKIT_WORLD::GetConstraints) holds the only
// reference to each Bullet constraint. A handle belongs to its caller and
// only sees its constraint: it is empty once the constraint is destroyed,
// broke, or one of its bodies was deleted, and deleting the handle leaves
// the constraint in the world. The two bodies of a constraint do not
// collide with each other while it is enabled. A breakable limited hinge is built
// unbreakable. Main thread, or inside the physics passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"

class btDiscreteDynamicsWorld;
class btRigidBody;
class btTypedConstraint;
class btHingeConstraint;
class btTransform;
class physRAGDOLL;
class physRIGID_OBJECT;

// Description flag: the constraint breaks at physCONSTRAINT_BREAK_IMPULSE.
enum : uint32_t {
    physCONSTRAINT_BREAKABLE = 0x1,
};

// The kinds of a description.
enum : int32_t {
    physCONSTRAINT_BALL = 1,
    physCONSTRAINT_HINGE = 2,
    physCONSTRAINT_LIMITED_HINGE = 3,
    physCONSTRAINT_WELD = 4,
    physCONSTRAINT_GENERIC = 5,
};

constexpr float physCONSTRAINT_BREAK_IMPULSE = 50000.0f;

// Filled by the caller; pivot and axis in world space (the axis for the
// hinges only).
struct physCONSTRAINT_DESC {
    uint32_t flags = 0;
    int32_t kind = 0;
    m3dV pivot{0, 0, 0};
    m3dV axis{0, 0, 1};
};

// The pair kinds: 1 two ragdoll bones, 2 a ragdoll bone and a rigid body,
// 3 two rigid bodies. A missing body of the two is the world. A ragdoll
// removes its bones' constraints when it is deleted.
enum : int32_t {
    physPAIR_BONES = 1,
    physPAIR_BONE_BODY = 2,
    physPAIR_BODIES = 3,
};

struct physBODY_PAIR {
    int32_t kind = physPAIR_BODIES;
    // Kind 3: the two bodies; kind 2: the second body.
    physRIGID_OBJECT* first = nullptr;
    physRIGID_OBJECT* second = nullptr;
    // Kinds 1 and 2: the ragdoll of the first body, and for kind 1 that of
    // the second; the body of each is its bone of exactly this name (null
    // or empty: its first bone). A name no bone has gives no body.
    physRAGDOLL* firstRagdoll = nullptr;
    physRAGDOLL* secondRagdoll = nullptr;
    const char* bone = nullptr;
};

// The weld's data: pivot A at the origin of body A, pivot B and basis B
// the pose of A in B's frame, so that the two keep their present relative
// pose.
struct physFixedJointData {
    m3dV pivotB{0, 0, 0};
    // Rows of the rotation of A in B's frame.
    m3dV basisB[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Stores A's transform expressed in B's frame.
    void SetFromTransforms(const btTransform& a, const btTransform& b);
    btTransform GetFrameInB() const;
};

// The constraint handle: empty once its constraint is gone.
class physCONSTRAINT {
public:
    struct ENTRY;
    explicit physCONSTRAINT(std::weak_ptr<ENTRY> entry) : m_entry(std::move(entry)) {}
    // The Bullet constraint, or null once it is gone.
    btTypedConstraint* GetInstance() const;
    bool IsEmpty() const { return GetInstance() == nullptr; }

private:
    friend class physCONSTRAINT_SET;
    std::weak_ptr<ENTRY> m_entry;
};
using physConstraintHandle = physCONSTRAINT;

// What hears the set's constraints come and break (the engine's listener,
// which world creation installs): ConstraintAdded once a new constraint
// joined the world (kind: its description's), ConstraintBroken before a
// broken one is removed. Called inside the physics passes; they change
// nothing but the constraint's enabled state and queue operations.
class physCONSTRAINT_LISTENER {
public:
    virtual ~physCONSTRAINT_LISTENER() = default;
    virtual void ConstraintAdded(btTypedConstraint& constraint, int32_t kind) = 0;
    virtual void ConstraintBroken(btTypedConstraint& constraint) = 0;
};

class physCONSTRAINT_SET {
public:
    explicit physCONSTRAINT_SET(btDiscreteDynamicsWorld* world);
    ~physCONSTRAINT_SET();
    physCONSTRAINT_SET(const physCONSTRAINT_SET&) = delete;
    physCONSTRAINT_SET& operator=(const physCONSTRAINT_SET&) = delete;

    // Joins the pair's bodies as the description says, the pivot override
    // (may be null) as ball and socket's pivot on the first body; a new
    // handle the caller owns, or null for an unknown kind or pair kind,
    // no body at all, a non-finite pivot or axis, or a hinge without an
    // axis.
    physCONSTRAINT* Create(const physCONSTRAINT_DESC& desc, const physBODY_PAIR& pair, const m3dV* pivotOverride);
    // Removes the handle's constraint from the world (nothing when it is
    // already empty); the handle stays the caller's.
    void Destroy(physCONSTRAINT* handle);
    // Removes every constraint of the body (before the body is deleted).
    void RemoveBody(const btRigidBody* body);
    // Around each substep: a breakable constraint enabled before it that
    // Bullet disabled during it broke and is removed (one switched off on
    // purpose, physBODY::SetConstraintsActive, stays). The count removed.
    void BeforeStep();
    int RemoveBroken();
    int GetCount() const { return int(m_entries.size()); }
    // The listener (null: none); the caller keeps it.
    void SetListener(physCONSTRAINT_LISTENER* listener) { m_listener = listener; }

private:
    void RemoveAt(size_t index);

    btDiscreteDynamicsWorld* m_world;
    std::vector<std::shared_ptr<physCONSTRAINT::ENTRY>> m_entries;
    physCONSTRAINT_LISTENER* m_listener = nullptr;
};
