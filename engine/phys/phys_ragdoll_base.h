// The ragdoll base: the interface every ragdoll answers, with harmless
// defaults, and the few operations gravity, animation, containers and
// chains call on any ragdoll: the recorded root velocities, the collision
// window that switches the bones' collision quality, and the root movement
// test.
//
// A ragdoll is the target of physics operations (phys_cmd_ragdoll.h): the
// operations and step operations hold it weakly, so those still queued when
// it dies are deleted unapplied.
//
// The collision window: after StartCollisionWindow the bones use the bullet
// collision quality for 10 seconds of accumulated frame time (the window
// is open while the timer is at most 10); when AdvanceCollisionWindow takes
// the timer above 10, the bones return to the moving quality. Both quality
// changes are submitted as operations. The timer starts closed (2,000,000).
//
// The body's ragdoll parts pass numbered ragdoll settings and an instance
// state; which operations below they are is the table of
// engine/body/bsm_rag_parts.h.
//
// Main thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_pair_watch.h"

class fioFILE;
class m3dOBJECT;
class objINSTANCE;
class physBODY_LINK;
class physMP_RAGDOLL_OBJECT;
struct cdtRESULT;
struct m3dBOX;
struct m3dMATR;
struct physKEYFRAME_SETTINGS;

// The bits of the ragdoll's flag byte.
enum : uint8_t {
    physRAGDOLL_CONSTRUCTED = 0x01,   // set by the ragdoll's constructor
    physRAGDOLL_SIMULATED = 0x02,     // active at the last RefreshRootVelocities
    // Set by the base's constructor: the owner's bodies may touch objects
    // and unowned bodies (the pair rules close them without it).
    physRAGDOLL_TOUCHES_OBJECTS = 0x04,
    physRAGDOLL_CHAIN_PINNED = 0x08,   // a bone chain is pinned
    // Stopped by a touch: a container's contact holds its bones to the
    // category's "maxLinVelStopByTouchRagdoll".
    physRAGDOLL_STOPPED_BY_TOUCH = 0x10
};

class physRAGDOLL_BASE : public physCMD_TARGET {
public:
    // The timer value of a closed window, and the length of an open one.
    static constexpr float WINDOW_CLOSED = 2000000.0f;
    static constexpr float WINDOW_LENGTH = 10.0f;
    // Each coordinate of the stored root position at construction: far
    // enough that the first movement test counts as a move.
    static constexpr float FAR_AWAY = 2000000.0f;
    // What a new ragdoll's bones start with, and what a character's ragdoll
    // goes back to when it stops being simulated: their collision layer and
    // the friction of their joints.
    static constexpr int32_t START_LAYER = 4;
    static constexpr float START_JOINT_FRICTION = 2.0f;

    // owner: the character's instance the ragdoll belongs to (may be null).
    explicit physRAGDOLL_BASE(objINSTANCE* owner);
    // Deletes the bone records; an owner still pointing at this ragdoll
    // points at none from then on.
    ~physRAGDOLL_BASE() override;

    // Casts against the bones; false (no hit) here.
    virtual bool IsInWorld() const;
    virtual bool RayCast(const m3dV& from, const m3dV& to, cdtRESULT* out, bool firstHitOnly);
    virtual bool SphereCast(const m3dV& from, const m3dV& to, float radius, cdtRESULT* out, bool firstHitOnly);
    virtual bool RayCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, cdtRESULT* out);
    virtual bool SphereCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, float radius,
                                cdtRESULT* out);
    virtual bool SphereTestBone(int32_t bone, const m3dV& centre, float radius, cdtRESULT* out);
    // Bounds; the box is left as it is here.
    virtual void GetBoneBoundsByName(const char* name, m3dBOX& out);
    virtual void GetBounds(m3dBOX& out);
    virtual bool GetBoneBounds(int32_t bone, m3dBOX& out);
    virtual void TouchBone(int32_t bone);
    virtual void MoveBy(const m3dV& offset);
    // The multiplayer object the ragdoll keeps (CreateMultiplayerObject).
    virtual physMP_RAGDOLL_OBJECT* GetMultiplayerObject() = 0;
    virtual float GetBoneMass(int32_t bone) const;
    // -1 here: no bones.
    virtual int32_t GetBoneCount() const;
    // The parent bone; -1 for the root, a bone out of range, and here.
    virtual int32_t GetParent(int32_t bone) const;

    // Chains, keyframing, mode and world membership; nothing here.
    virtual void PinChain(int32_t bone);
    virtual void ReleaseAll();
    virtual void SetBoneKeyframed(int32_t bone, bool keyframed);
    virtual void SetBoneKeyframedByName(const char* name, bool keyframed);
    virtual void SetMode(int32_t mode, int32_t reference);
    // The mode SetMode last made current; 0 here.
    virtual int32_t GetMode() const { return 0; }
    virtual void SetAllBonesKeyframed(bool keyframed);
    virtual void SetConstraintsEnabled(bool enabled);
    virtual void SetCollisionLayer(int32_t layer);
    virtual void AddToWorld();
    virtual void RemoveFromWorld(bool activate);
    virtual void SetActive(bool active);
    virtual bool IsActive() const;

    // Per-bone state; outputs are left as they are and reads answer 0 here.
    virtual void SetBoneTransform(int32_t bone, const m3dMATR& transform);
    virtual void GetBoneTransform(int32_t bone, m3dMATR& out);
    virtual void GetRootTransformAtStepTime(m3dMATR& out);
    virtual void GetBoneVelocities(int32_t bone, m3dV& linear, m3dV& angular);
    virtual void SetBoneVelocities(int32_t bone, const m3dV& linear, const m3dV& angular);
    virtual void GetBoneLinearVelocity(int32_t bone, m3dV& out);
    virtual void SetBoneLinearVelocity(int32_t bone, const m3dV& linear);
    virtual void SetBoneAngularVelocity(int32_t bone, const m3dV& angular);
    virtual void SetBoneLinearDamping(int32_t bone, float damping);
    virtual void SetBoneAngularDamping(int32_t bone, float damping);
    virtual float GetBoneLinearDamping(int32_t bone) const;
    virtual float GetBoneAngularDamping(int32_t bone) const;

    // Whole-ragdoll settings; nothing here.
    virtual void UpdateBoneFilter(int32_t bone);
    virtual void SetBulletQuality();
    virtual void SetMovingQuality();
    virtual void SetDamageMultiplier(float multiplier);
    virtual void SetGravityFactor(float factor);
    virtual void SetLinearDamping(float damping);
    virtual void SetAngularDamping(float damping);
    virtual void SetLinearVelocity(const m3dV& linear);
    virtual void Twist(const m3dV& twist);
    // -1 here.
    virtual int32_t FindBone(const char* name) const;

    // Driving, posing, pushing and joints; nothing here.
    virtual void KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS& drive, float dt);
    virtual void UpdatePose(bool force);
    virtual void UpdateBlend(float dt, bool force);
    virtual void MatchAnimation();
    virtual void BeginBlend(float stiffeningTime, float duration);
    virtual void QueueBoneImpulse(int32_t bone, const m3dV& point, const m3dV& impulse);
    virtual void ImpulseAtBone(int32_t bone, const m3dV& impulse);
    virtual void ApplyBoneForce(int32_t bone, const m3dV& force, float dt);
    virtual void ExplodeFrom(const m3dV& point, float strength);
    virtual void SetJointLimitsByName(const char* name, float minDegrees, float maxDegrees);
    virtual void SetBoneDampingByName(const char* name, float linear, float angular);
    virtual void ClampChainVelocities(float factor);
    virtual void WriteBoneTransforms(fioFILE& file);
    virtual void ReadBoneTransforms(fioFILE& file);
    virtual void SetJointFriction(float value) = 0;
    virtual void SetBonesFriction(float value) = 0;
    // The centre of GetBounds.
    virtual void GetBoundsCenter(m3dV& out);

    // The ragdoll's multiplayer object from the installed maker (the
    // multiplayer ragdoll synchronisation); null without one. The ragdoll
    // deletes it with physDeleteRagdollMpObject.
    physMP_RAGDOLL_OBJECT* CreateMultiplayerObject();
    // While IsActive: flag physRAGDOLL_SIMULATED set and bone 0's
    // velocities recorded; otherwise the flag cleared and zeros recorded.
    void RefreshRootVelocities();
    // The recorded velocities; angular may be null.
    void GetRootVelocities(m3dV& linear, m3dV* angular) const;
    bool IsSimulated() const { return (m_flags & physRAGDOLL_SIMULATED) != 0; }
    // The ragdoll's two halves: half 1 is bone 1 with every bone below it
    // (the upper body when the second bone is the spine), half 0 the root
    // with all other bones. Pushes on a half go to its first bone, 0 or 1.
    // The first bone of a half; -1 for half 1 of a ragdoll of one bone and
    // for a half out of range.
    int32_t GetHalfBone(int32_t half) const;
    // The summed mass of the half's bones; 0 for an empty half or one out
    // of range.
    float GetHalfMass(int32_t half) const;
    // Whether the bone is bone 1 or below it; the walk up its parents stops
    // after as many steps as there are bones.
    bool IsInUpperHalf(int32_t bone) const;
    // One physics substep of steering to a held target pose (translation
    // in the last row) with strength s: each driven bone is keyframed
    // towards the target, keeping its pose relative to the root, with the
    // drive {4 s, 5, 0.5, 0.5}, and gets damping 5 and 5. Within 1 of the
    // target only bones 0 and 1 are driven; the others hang with linear
    // damping 1 and angular damping 5. Nothing for a target or strength
    // that is not finite.
    void SteerTo(const m3dMATR& target, float strength, float dt);
    // The world matrix of bone part i; false, out untouched, without it.
    bool GetBoneObjectMatrix(int32_t i, m3dMATR& out) const;
    bool IsCollisionWindowOpen() const { return m_windowTimer <= WINDOW_LENGTH; }
    // Opens the window: the bullet quality is submitted when it was closed.
    void StartCollisionWindow();
    // While the window is open the timer grows by dt; the moving quality is
    // submitted when that closes it.
    void AdvanceCollisionWindow(float dt);
    // Whether the root bone part moved more than 1 since the position was
    // last stored; a move stores the new position. Without a root part:
    // false.
    bool RootMovedSinceCheck();

    // The instance the bones animate: the owner of bone 0's record; null
    // without bones.
    objINSTANCE* GetInstance() const;
    // Cuts the ragdoll off its instance, which has let it go and may be
    // freed before the ragdoll is: the owner no longer points at it, and no
    // bone record, bone part or followed node names the instance or its
    // parts (collision events still pending name no owner).
    void ForgetInstance();
    uint8_t GetFlags() const { return m_flags; }
    // Sets or clears physRAGDOLL_TOUCHES_OBJECTS; true when it changed (the
    // bones' filters then need a refresh).
    bool SetTouchesObjects(bool on)
    {
        const uint8_t flags =
            on ? uint8_t(m_flags | physRAGDOLL_TOUCHES_OBJECTS) : uint8_t(m_flags & ~physRAGDOLL_TOUCHES_OBJECTS);
        const bool changed = flags != m_flags;
        m_flags = flags;
        return changed;
    }
    bool IsStoppedByTouch() const { return (m_flags & physRAGDOLL_STOPPED_BY_TOUCH) != 0; }
    void SetStoppedByTouch(bool on)
    {
        m_flags =
            on ? uint8_t(m_flags | physRAGDOLL_STOPPED_BY_TOUCH) : uint8_t(m_flags & ~physRAGDOLL_STOPPED_BY_TOUCH);
    }
    objINSTANCE* GetOwner() const { return m_owner; }
    float GetTotalMass() const { return m_totalMass; }
    float GetWindowTimer() const { return m_windowTimer; }
    // The gravity code's pump request byte while the ragdoll is active
    // (its low and high request bits); 0 at the start.
    uint8_t& GetPumpRequest() { return m_pumpRequest; }
    // The held marker: -1 while the gravity link holds or a use push
    // throws the ragdoll, 1 otherwise (the start).
    int8_t GetHeldMarker() const { return m_heldMarker; }
    void SetHeldMarker(bool held) { m_heldMarker = held ? int8_t(-1) : int8_t(1); }
    bool IsMarked() const { return m_marked != 0; }
    // The mark operation's effect: marked from then on.
    void Mark() { m_marked = 1; }

protected:
    // The instance's parts that drive no bone take the local matrices of
    // the template's parts of the same index; a part with bit 0x20 of its
    // flag byte keeps its own scale. Parts that take their parent's matrix
    // or are skinned are left.
    void ResetPartsToTemplate();

    physWATCHED_FLAGS<uint8_t, physRAGDOLL_TOUCHES_OBJECTS> m_flags{physRAGDOLL_TOUCHES_OBJECTS};
    // One per bone, in bone order; deleted with the ragdoll.
    dsVECTOR<physBODY_LINK*> m_boneLinks;
    // The instance part each bone drives, in bone order (entry 0 the
    // root's); null for a bone without one.
    dsVECTOR<m3dOBJECT*> m_boneParts;
    float m_totalMass = 100.0f;

private:
    // Where the root bone part was at the last counted move.
    m3dV m_rootPosition{FAR_AWAY, FAR_AWAY, FAR_AWAY};
    m3dV m_rootLinear{0.0f, 0.0f, 0.0f};
    m3dV m_rootAngular{0.0f, 0.0f, 0.0f};
    float m_windowTimer = WINDOW_CLOSED;
    uint8_t m_marked = 0;
    int8_t m_heldMarker = 1;
    uint8_t m_pumpRequest = 0;
    objINSTANCE* m_owner;
};

// The owner's current ragdoll: set when the physics system makes a ragdoll
// for the instance, cleared when it releases it or the ragdoll dies; null
// for an instance without one or null.
physRAGDOLL_BASE* physGetRagdoll(const objINSTANCE* owner);

// The maker and deleter of ragdolls' multiplayer objects, installed at
// start-up by the layer that synchronises ragdolls (above this library);
// nulls uninstall them.
using physRAGDOLL_MP_MAKER = physMP_RAGDOLL_OBJECT* (*)(physRAGDOLL_BASE* ragdoll);
using physRAGDOLL_MP_DELETER = void (*)(physMP_RAGDOLL_OBJECT* object);
void physSetRagdollMpHooks(physRAGDOLL_MP_MAKER maker, physRAGDOLL_MP_DELETER deleter);
// Deletes a multiplayer object made by the maker; nothing for null.
void physDeleteRagdollMpObject(physMP_RAGDOLL_OBJECT* object);
// Points the owner at ragdoll (null: at none). Nothing for a null owner.
void physSetRagdoll(const objINSTANCE* owner, physRAGDOLL_BASE* ragdoll);
