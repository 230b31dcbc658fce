// physBODY: the engine side of one simulated rigid body.
//
// A body belongs to an owner (the 3D instance whose body set lists it),
// carries its maximum speeds, flags and link record, and is reached by
// physics operations through its mirror: operations on one body hold a
// weak reference to the mirror, so a body deleted while operations are
// still queued leaves them without a target. The kit-based body adds the
// kit rigid body and answers the virtual operations below; this base
// answers them for a body without one.
//
// physBODY_LINK is the record a kit rigid body carries as its user data:
// collision flags, the owner, the nodes that follow the body and the
// constant forces and timed velocity goals of the body's step callback.
//
// physBODY_MIRROR (phys_body_mirror.h) is the copy of the kit body's state
// that game code reads outside the physics passes.
//
// The body's reads and writes (phys_body_ops.cpp) may run on any thread:
// a read asks the kit body's proxy only on the main thread while physics
// objects may be touched directly and the kit body is present, else it
// copies the mirror; a write is a physics operation (phys_cmd_body.h).
// The body flags change atomically.
//
// Construction and destruction on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_pair_watch.h"

class m3dOBJECT;
class objINSTANCE;
class physBODY;
class physBODY_PROXY;
class physBREAKABLE_BODY;
class physCONSTRAINT;
class physSNAPSHOT_LIST;
struct physKEYFRAME_SETTINGS;

// Body flag bits.
enum : uint32_t {
    // A frozen body that hits still break (a destructible's piece; meant
    // for every body of an instance that carries springs).
    physBODY_HIT_BREAKABLE = 0x2000000,
    // Hits on the body wait for the physics system's next post-step pass
    // (a piece of a breakable's flexible-joint tree).
    physBODY_HIT_LATER = 0x1000,
    // A piece a flexible-joint tree broke into: an explosion releases it
    // when it lies within its body set's break radius (the blast's radius
    // times GetBreakRadiusFactor).
    physBODY_BLAST_RELEASE = 0x20000,
    // Released by a blast (a mark only: the blast leaves its constraints as
    // they are). A saved state restored with the mark turns the body's
    // constraints off.
    physBODY_CONSTRAINTS_OFF = 0x40000,
    // Placed by its body set: moved with the set as a whole, or sent after
    // its part by an animated set's follow pass. That pass reads
    // physBODY_CONSTRUCTED as "at its target": it clears it when the body
    // has to go after its part and sets it again once the body is there.
    physBODY_MOVED_BY_SET = 0x10,
    physBODY_NODES_SYNCED = 0x01,      // the nodes were placed at least once
    physBODY_BOUNDS = 0x02,            // local bounds computed
    physBODY_DETACHED = 0x04,          // detached from its body set
    physBODY_FROZEN = 0x08,            // frozen (Freeze)
    physBODY_CONSTRUCTED = 0x100,      // set at the end of construction
    physBODY_KEYFRAMED = 0x2000,       // moved by animation, not by the solver
    physBODY_NO_WIND = 0x8000,         // the body set's wind passes it by
    physBODY_FIXED = 0x4000,           // made fixed by freezing
    physBODY_RELEASED = 0x10000,       // released from its body set
    physBODY_SWITCH_OUT = 0x100000,    // in its body set's switch-out list
    physBODY_AWAKE = 0x400000,         // awake in its world at the last substep
    physBODY_MASS_FROZEN = 0x4000000   // mass frozen
};

// Link flag bits.
enum : uint8_t {
    physLINK_HELD = 0x01,
    physLINK_EXCLUDED = 0x04,            // touches nothing (a pinned ragdoll bone)
    physLINK_CLOSED_TO_UNOWNED = 0x08,   // never touches bodies without an object
    physLINK_THROWN = 0x10,
    physLINK_OBJECT_COLLISIONS = 0x20,
    physLINK_HIT_BY_ACTOR = 0x40   // counts as hit by an actor
};

// Link state bits.
enum : uint8_t {
    physLINK_KIT_BODY_ABSENT = 0x02,
    physLINK_ACTIVE_AT_SYNC = 0x10,   // active when its nodes were last placed
    physLINK_ACTOR_BODY = 0x40,
    physLINK_LEFT_WORLD = 0x80
};

// The bits of the link's bytes the body-pair rules read: a change of one
// of them starts a new generation of the pair filter's table
// (phys_pair_watch.h).
inline constexpr uint8_t physLINK_PAIR_FLAGS =
    physLINK_HELD | physLINK_EXCLUDED | physLINK_CLOSED_TO_UNOWNED | physLINK_THROWN | physLINK_OBJECT_COLLISIONS;
inline constexpr uint8_t physLINK_PAIR_STATE = physLINK_ACTOR_BODY;
using physLINK_FLAGS = physWATCHED_FLAGS<uint8_t, physLINK_PAIR_FLAGS>;
using physLINK_STATE = physWATCHED_FLAGS<uint8_t, physLINK_PAIR_STATE>;

// Flag-byte operations, for the link's bytes and the other one-byte flag
// sets of the physics code.
inline void physSetBits(uint8_t& byte, uint8_t mask) { byte = static_cast<uint8_t>(byte | mask); }
inline void physClearBits(uint8_t& byte, uint8_t mask) { byte = static_cast<uint8_t>(byte & ~mask); }
inline bool physTestBits(uint8_t byte, uint8_t mask) { return (byte & mask) != 0; }
template <uint8_t WATCHED>
void physSetBits(physWATCHED_FLAGS<uint8_t, WATCHED>& byte, uint8_t mask)
{
    byte |= mask;
}
template <uint8_t WATCHED>
void physClearBits(physWATCHED_FLAGS<uint8_t, WATCHED>& byte, uint8_t mask)
{
    byte &= uint8_t(~mask);
}

// A timed velocity goal of a body's step callback.
struct physVELOCITY_GOAL {
    float remaining = -1.0f;   // seconds; live while not negative
    m3dV vector = m3dV{0.0f, 0.0f, 0.0f};
    float limit = 0.0f;
    float damping = 0.0f;
    uint8_t flags = 0;
};

// The fields the body-pair rules read of every pair come first, close
// together.
class physBODY_LINK : public dsWEAK_TARGET {
public:
    explicit physBODY_LINK(objINSTANCE* owner) : m_owner(owner) {}
    physBODY_LINK(const physBODY_LINK&) = delete;
    physBODY_LINK& operator=(const physBODY_LINK&) = delete;
    virtual ~physBODY_LINK();

    // The flag and state bytes: setting them tells the pair rules when a
    // bit they read changes (physLINK_PAIR_FLAGS, physLINK_PAIR_STATE).
    physLINK_FLAGS flags{physLINK_OBJECT_COLLISIONS};
    physLINK_STATE state{0};
    uint8_t actorOptions = 0;
    // The number the body's collision events report ("physics_event_cdt").
    uint8_t eventNumber = 0;
    // Not yet bound; 0 a body of a physics object, 1 a ragdoll bone.
    int32_t kind = 3;
    int32_t contactMode = 4;
    int32_t weightClass = 2;
    // The follow value a part-follow operation gave (0: none); an animated
    // body set's follow pass leaves a body with one alone.
    int32_t followTarget = 0;
    // The physics object that holds the kit body; null until bound.
    void* back = nullptr;

    objINSTANCE* GetOwner() const { return m_owner; }
    // A new owner: the pair rules look at its object again.
    void SetOwner(objINSTANCE* owner)
    {
        m_owner = owner;
        physPairRulesChanged();
    }
    // Node i (0-2) that follows the body; null when none or out of range.
    m3dOBJECT* GetNode(int32_t i) const { return i >= 0 && i < 3 ? m_nodes[i] : nullptr; }
    void SetNode(int32_t i, m3dOBJECT* node)
    {
        if (i >= 0 && i < 3)
            m_nodes[i] = node;
    }

    dsVECTOR<m3dV>& Forces() { return m_forces; }
    dsVECTOR<physVELOCITY_GOAL>& LinearGoals() { return m_linearGoals; }
    dsVECTOR<physVELOCITY_GOAL>& AngularGoals() { return m_angularGoals; }
    int32_t CountForces() const { return m_forces.Count(); }
    // Force i; the zero vector out of range.
    m3dV GetForce(int32_t i) const;
    int32_t CountLinearGoals() const { return m_linearGoals.Count(); }
    // Linear goal i; a dead goal out of range.
    physVELOCITY_GOAL GetLinearGoal(int32_t i) const;
    int32_t CountAngularGoals() const { return m_angularGoals.Count(); }
    // Angular goal i; null out of range.
    physVELOCITY_GOAL* GetAngularGoal(int32_t i);
    // While goal i is live (remaining time not negative), takes dt from its
    // remaining time and answers true; false, changing nothing, for a dead
    // goal or an index out of range.
    bool TickLinearGoal(int32_t i, float dt) { return Tick(m_linearGoals, i, dt); }
    bool TickAngularGoal(int32_t i, float dt) { return Tick(m_angularGoals, i, dt); }

private:
    static bool Tick(dsVECTOR<physVELOCITY_GOAL>& goals, int32_t i, float dt);

    objINSTANCE* m_owner;
    m3dOBJECT* m_nodes[3] = {};
    dsVECTOR<m3dV> m_forces;
    dsVECTOR<physVELOCITY_GOAL> m_linearGoals;
    dsVECTOR<physVELOCITY_GOAL> m_angularGoals;
};

// Something told when its body breaks; it dies with the body.
class physBREAK_OBSERVER : public dsWEAK_TARGET {
public:
    physBREAK_OBSERVER() = default;
    physBREAK_OBSERVER(const physBREAK_OBSERVER&) = delete;
    physBREAK_OBSERVER& operator=(const physBREAK_OBSERVER&) = delete;
    virtual ~physBREAK_OBSERVER();
    // A piece the body broke into (called once per piece, in order).
    virtual void PieceCreated(physBODY* piece) { (void)piece; }
    // Every piece of the break has been told.
    virtual void PiecesDone() {}
};

class physBODY : public dsWEAK_TARGET {
public:
    explicit physBODY(objINSTANCE* owner);
    physBODY(const physBODY&) = delete;
    physBODY& operator=(const physBODY&) = delete;
    // Deletes the live break observers, takes the body out of its owner's
    // body set (every entry of it; the set's main-body choice is made
    // again) and deletes the mirror, so queued operations find no target.
    // The pending collision events naming its link go too.
    virtual ~physBODY();

    // What a body without a kit body answers.
    virtual void SetCollisionLayer(int32_t layer);
    virtual bool GetLocalBox(m3dOBOX* out) const;
    virtual int32_t SetConstraintsActive(bool active);
    virtual void LimitVelocities(float maxLinear, float maxAngular, float minUp);
    // Limits the kit body's velocities to the maximum speeds; nothing
    // without a kit body.
    virtual void ClampVelocities();
    // The saved-state slots of a breakable's bodies (phys_snapshot.h):
    // CaptureState appends the body's record to the list; RestoreState
    // applies the list's record of the body and answers 0, or answers 1
    // when no record belongs to it. A body without a kit body captures
    // nothing and answers 0.
    virtual void CaptureState(physSNAPSHOT_LIST& list);
    virtual int32_t RestoreState(physSNAPSHOT_LIST& list);

    uint32_t GetFlags() const { return m_flags.load(); }
    void SetFlags(uint32_t flags) { m_flags.store(flags); }
    // Set or clear bits; each answers the flags from before.
    uint32_t SetFlagBits(uint32_t bits) { return m_flags.fetch_or(bits); }
    uint32_t ClearFlagBits(uint32_t bits) { return m_flags.fetch_and(~bits); }
    physBODY_LINK& GetLink() { return m_link; }
    const physBODY_LINK& GetLink() const { return m_link; }
    // Null only when it could not be made.
    physBODY_MIRROR* GetMirror() const { return m_mirror; }
    // The proxy of the kit body; null for a body without one.
    physBODY_PROXY* GetProxy() const { return m_proxy; }
    objINSTANCE* GetOwner() const { return m_link.GetOwner(); }

    float GetMaxLinearSpeed() const { return m_maxLinearSpeed; }
    float GetMaxAngularSpeed() const { return m_maxAngularSpeed; }
    void SetMaxSpeeds(float linear, float angular)
    {
        m_maxLinearSpeed = linear;
        m_maxAngularSpeed = angular;
    }
    int32_t GetQualityKind() const { return m_qualityKind; }
    void SetQualityKind(int32_t kind) { m_qualityKind = kind; }
    float GetReleaseTimer() const { return m_releaseTimer; }
    // Sets the timer alone (negative: none); EnterSwitchOut starts it.
    void SetReleaseTimer(float seconds) { m_releaseTimer = seconds; }
    // The transform keyframing drives the body to; null when none.
    const m3dMATR* GetTargetTransform() const { return m_targetTransform; }
    void SetTargetTransform(const m3dMATR& target);
    // The constraint that pins the body to the world (the pin operation);
    // null when unpinned. The body owns the handle; SetPin deletes the one
    // held before.
    physCONSTRAINT* GetPin() const { return m_pin; }
    void SetPin(physCONSTRAINT* pin);

    // --- reads: the proxy's answer when read directly, else the mirror's --
    // Direct: the main thread, while physics objects may be touched
    // directly, with a proxy and the kit body present.
    bool ReadsDirectly() const;
    bool IsActive() const;
    float GetInverseMass() const;
    void GetLinearVelocity(m3dV& out) const;
    void GetAngularVelocity(m3dV& out) const;
    void GetCenterOfMassWorld(m3dV& out) const;
    void GetTransform(m3dMATR& out) const;
    void GetStepTransform(m3dMATR& out) const;
    void GetInertiaLocal(m3dMATR3& out) const;
    int32_t CountConstraints() const;
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    // Made fixed by freezing, or fixed at the last refresh.
    bool IsFixed() const;
    bool IsAnimDriven() const { return (GetFlags() & physBODY_KEYFRAMED) != 0; }

    // --- writes: physics operations on the body (phys_cmd_body.h) ----------
    void Activate();
    void Deactivate();
    // The three pushes submit nothing for a push of squared length below
    // 1e-12, one that is not a valid vector (m3dV::IsValid), or a body
    // that animation drives. A force acts over the next step.
    void ApplyForce(const m3dV& force);
    // The impulse and point go in the body's frame of now.
    void ApplyPointImpulse(const m3dV& impulse, const m3dV& point);
    void ApplyLinearImpulse(const m3dV& impulse);
    void SetLinearVelocity(const m3dV& v);
    void SetAngularVelocity(const m3dV& v);
    void SetSpin(const m3dV& v, bool random);
    void SetLinearDamping(float x);
    void SetAngularDamping(float x);
    // Step operations: to the target transform; to a transform.
    void DriveToTarget();
    void KeyframeTo(const m3dMATR& target, const physKEYFRAME_SETTINGS& settings);
    void SetTransform(const m3dMATR& transform);
    void SetGravityFactor(float x);
    void UpdateCollisionFilter();
    // Sets or clears link flag 0x20 and updates the filter; nothing when
    // the bit already has the value.
    void SetObjectCollisions(bool enable);
    void SetDamageMultiplier(float x);
    void SetInertiaDiagonal(float a, float b, float c);
    void SetInertiaLocal(const m3dMATR3& inertia);
    // The floating set-up (true: the body stays awake while it floats) and
    // clean-up (false).
    void SetFloating(bool floating);
    // Stores the kind, then the proxy's quality follows.
    void SetQuality(int32_t kind);
    // The freeze step when the operation applies.
    void SetFrozenLater(bool frozen);
    void SetLowMaxSpeeds();
    // Set, respectively clear, body flag 0x4000000 first.
    void FreezeMass();
    void RestoreMass();
    // A breakable body's contact-impulse limit: non-zero off, 0 on.
    void SetImpulseLimit(int32_t value);
    // Pins the body to the world where it is, respectively frees it.
    void Pin();
    void Unpin();

    // --- body state, at once on the calling thread ------------------------
    // Nothing when made fixed or animation-driven already, or of infinite
    // mass (inverse mass below 1e-6); else flag 0x4000 and the operation.
    void MakeFixedForFreeze();
    // Nothing when animation-driven already; else flag 0x2000 and the
    // operation.
    void MakeAnimDriven();
    // When made fixed or animation-driven: both flags cleared, the motion
    // restored by an operation.
    void RestoreMotion();
    // Nothing when the body is already in that state (flag 0x08); freezing
    // makes it fixed, unfreezing restores its motion. A breakable body's
    // contacts break it only while it is not frozen.
    void Freeze(bool frozen);

    // The breakable body this body is, when its owner's body set is a
    // breakable object that made it; null for ordinary bodies.
    physBREAKABLE_BODY* GetBreakable() const;
    // A breakable body that can still break (it holds more than one leaf of
    // its tree), or a breakable one that is fixed.
    bool IsBreakableHeld() const;

    // Leaving the body set: each once, by its flag (0x100000, 0x04,
    // 0x10000); Release also asks the set to switch animation (its
    // runtime flag 0x100). A body without a set only sets the flags.
    void EnterSwitchOut();
    void Detach();
    void Release();
    // EnterSwitchOut, then the release timer runs from seconds.
    void StartReleaseTimer(float seconds);
    // 0 without a running timer; else 1: a constrained or fixed body's
    // timer stands still, a timer that runs out releases (release) or
    // detaches the body.
    int32_t TickReleaseTimer(float dt, bool release);

    // Bounds, computed once (main thread): the kit body's local box (unit
    // axes and zero sizes when it has none) grown by 0.301 on every side;
    // the radius is the length of the box's sizes before it grew.
    const m3dOBOX& GetLocalBounds();
    float GetBoundingRadius();
    // The local bounds at the step transform; shrunk: inflated by -0.3.
    void GetWorldBounds(m3dOBOX& out);
    void GetShrunkWorldBounds(m3dOBOX& out);
    // Whether a camera of the game camera list does not rule out the
    // world bounds' sphere; false without cameras.
    bool IsSeenByCamera();

    // Moves the link's nodes to the step transform (physPlaceObject): the
    // first time, then while the body is active and once more when it has
    // fallen asleep; 1 when they moved, 0 otherwise. Main thread.
    int32_t SyncNodes();

    // Chains of bodies joined by constraints (main thread). AddToList
    // appends the body unless the list holds it at its remembered index.
    void AddToList(dsVECTOR<physBODY*>& list);
    // Adds the bodies at the other end of the body's constraints (only
    // enabled ones when onlyActive) to the list; nothing without a kit
    // body.
    void ForConstrainedObjects(dsVECTOR<physBODY*>& list, bool onlyActive);
    // Links every body joined to first, directly or through others, into
    // a chain from first (the enabled constraints); PlaceChain moves the
    // nodes of each body of first's chain to its step transform times
    // the matrix. The next body of a chain, held weakly; null at its end
    // or once that body is gone.
    static void CollectChain(physBODY* first);
    static void PlaceChain(physBODY* first, const m3dMATR& matrix);
    physBODY* GetNextInChain() const { return m_nextInChain.Get(); }

    // Registers an observer; the body deletes it unless it died first.
    void AddBreakObserver(physBREAK_OBSERVER* observer);
    // Forgets the observers (their owners keep them).
    void ReleaseBreakObservers();
    // The body broke into pieces: each live observer, in registration
    // order, hears every piece and then the end, and is deleted; the list
    // is emptied.
    void TellBreakObservers(physBODY* const* pieces, int32_t count);
    int32_t CountBreakObservers() const { return m_breakObservers.Count(); }

protected:
    // The kit-based body gives its proxy to the body, which deletes it
    // (before the mirror) and any earlier one. A body with a proxy is
    // listed for the mirror refresh after each step.
    void SetProxy(physBODY_PROXY* proxy);

private:
    physCONSTRAINT* m_pin = nullptr;
    dsVECTOR<dsWEAK_REF<physBREAK_OBSERVER>> m_breakObservers;
    float m_maxLinearSpeed = 100.0f;
    float m_maxAngularSpeed = 20.0f;
    physBODY_LINK m_link;
    std::atomic<uint32_t> m_flags{0};
    m3dMATR* m_targetTransform = nullptr;
    float m_releaseTimer = -1.0f;
    m3dOBOX m_localBounds{};
    float m_boundingRadius = 0.0f;
    int32_t m_qualityKind = 1;
    dsWEAK_REF<physBODY> m_nextInChain;
    int32_t m_listIndex = -1;
    physBODY_MIRROR* m_mirror = nullptr;
    physBODY_PROXY* m_proxy = nullptr;
};
