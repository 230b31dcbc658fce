// physBODY_PROXY: the one way a body's motion reaches its Bullet rigid
// body.
//
// Game code and queued operations read and change a body through it, so
// the rules added on top of Bullet sit in one place: a velocity write that
// changes nothing does not wake the body, impulses and velocity writes
// activate it, the motion type and quality are saved before they are made
// fixed or keyframed and restored afterwards, and the inverse mass can be
// frozen and restored.
//
// Motion types: dynamic; keyframed is Bullet's kinematic flag; fixed is
// mass 0 with the static-object flag. The quality type is ours; quality
// classes 0-2 (types 2, 4, 6) set Bullet's continuous-collision motion
// threshold and swept-sphere radius. A body in no world skips activation
// and filter updates, and its step transform is its transform.
//
// Bullet's local inertia is diagonal: a full inertia matrix given to the
// proxy keeps its diagonal. The gravity factor scales the world's gravity
// for this body alone and keeps the upper 16 bits of its float, as the
// physics data stores it. The damage multiplier is kept for the breakage
// code; Bullet has none.
//
// A body whose centre of mass lies off its origin (SetCentreOfMass) has a
// Bullet body whose frame sits at the centre of mass (Bullet bodies turn
// about their frame's origin): the proxy's transforms, keyframe targets
// and local box are the body's own frame, the Bullet body's frame is that
// moved by the centre.
//
// The owner (the body whose speeds, target transform and mirror the proxy
// reads) keeps the Bullet body and the proxy. Main thread, or inside the
// physics passes.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class btRigidBody;
class btTransform;
class physBODY;
class physKIT_WORLD;

// Motion types, as the physics data names them.
enum physMOTION_TYPE : int32_t { MOTION_DYNAMIC = 1, MOTION_KEYFRAMED = 6, MOTION_FIXED = 7 };

// How a body is keyframed: bit 0x01 hard (moved to the target over the
// time step), else soft (driven there by velocities with the four factors).
struct physKEYFRAME_SETTINGS {
    uint32_t flags = 0;
    float linearPosition = 0.0f;
    float linearVelocity = 0.0f;
    float angularPosition = 0.0f;
    float angularVelocity = 0.0f;
};

// The velocity a force field sees at a point of a body: the reference
// velocity (the body's last mirrored one) with its component along the
// probe direction replaced by the body's own velocity there.
class physVELOCITY_PROBE {
public:
    physVELOCITY_PROBE(const m3dV& referenceLinear, const m3dV& referenceAngular, const btRigidBody* body)
        : m_referenceLinear(referenceLinear), m_referenceAngular(referenceAngular), m_body(body)
    {
    }
    virtual ~physVELOCITY_PROBE() = default;
    // p: a world point; d: a unit direction.
    virtual m3dV Probe(const m3dV& p, const m3dV& d) const;

private:
    m3dV m_referenceLinear;
    m3dV m_referenceAngular;
    const btRigidBody* m_body;
};

// A force field that pushes bodies (wind, explosions, gravity wells).
class physFORCE_FIELD : public dsWEAK_TARGET {
public:
    physFORCE_FIELD() = default;
    physFORCE_FIELD(const physFORCE_FIELD&) = delete;
    physFORCE_FIELD& operator=(const physFORCE_FIELD&) = delete;
    virtual ~physFORCE_FIELD();
    // The force on the probed body over dt and its world point of action;
    // false when the field does not act on it.
    virtual bool ComputeForce(const physVELOCITY_PROBE& probe, float dt, m3dV& force, m3dV& point) = 0;
    // May change the body's velocities after the force; true when it did.
    virtual bool AdjustVelocities(m3dV& linear, m3dV& angular) = 0;
};

class physBODY_PROXY {
public:
    // world: the kit world the body may be added to; null for none.
    physBODY_PROXY(physBODY* owner, btRigidBody* body, physKIT_WORLD* world);
    physBODY_PROXY(const physBODY_PROXY&) = delete;
    physBODY_PROXY& operator=(const physBODY_PROXY&) = delete;

    btRigidBody* GetKitBody() const { return m_body; }
    // Whether the body is in its kit world.
    bool IsInWorld() const;

    void Activate();
    void Deactivate();
    bool IsActive() const;
    void ApplyForce(const m3dV& force, float dt);
    // Consumes the reference (it is empty afterwards): a field still alive
    // that acts on the body pushes it at its point over dt and may then
    // change its velocities. Nothing for an empty reference.
    void ApplyFieldForce(dsWEAK_REF<physFORCE_FIELD>& field, float dt);
    void ApplyPointImpulse(const m3dV& impulse, const m3dV& point);
    void ApplyLinearImpulse(const m3dV& impulse);

    void GetLinearVelocity(m3dV& out) const;
    void GetAngularVelocity(m3dV& out) const;
    // Skipped when every component is within 1e-6 of the current one; else
    // the body is activated and the velocity set.
    void SetLinearVelocity(const m3dV& v);
    void SetAngularVelocity(const m3dV& v);
    void SetLinearDamping(float x);
    void SetAngularDamping(float x);
    float GetLinearDamping() const;
    float GetAngularDamping() const;

    void KeyframeTo(const m3dMATR& target, const physKEYFRAME_SETTINGS& settings, float dt);
    // Drives the body to the owner's target transform; at the target (or
    // without one) its velocities become zero.
    void KeyframeToTarget(float dt);
    // Limits the velocities to the owner's maximum speeds, each at least
    // 0.0001.
    void ClampVelocities();

    float GetInverseMass() const;
    void SetTransform(const m3dMATR& transform);
    void GetTransform(m3dMATR& out) const;
    // In a world: the transform at the world's current time, between the
    // last computed substep and the one before; else GetTransform.
    void GetStepTransform(m3dMATR& out) const;
    void GetCenterOfMassWorld(m3dV& out) const;
    // The centre of mass in the body's frame: where the Bullet body's frame
    // lies in it. Set before the first transform.
    void SetCentreOfMass(const m3dV& centre) { m_centre = centre; }
    const m3dV& GetCentreOfMass() const { return m_centre; }
    // In a world: the world looks at the body's pairs afresh.
    void UpdateCollisionFilter();

    // The factor keeps the upper 16 bits of its float; the body's gravity
    // is the world's times that.
    void SetGravityFactor(float x);
    float GetGravityFactor() const;
    // Local inertia, about the body's principal axes. A zero moment locks
    // the rotation about its axis.
    void SetInertiaLocal(const m3dMATR3& inertia);
    void SetInertiaDiagonal(float a, float b, float c);
    void GetInertiaLocal(m3dMATR3& out) const;
    // The constraints of the kit world that hold the body (contacts are
    // not constraints in Bullet); 0 without a world. Walks the world's
    // constraints.
    int32_t CountConstraints() const;
    // Visits the body at the other end of each constraint of the world on
    // this body (only the enabled ones when onlyActive) whose link is a
    // physics object's (kind 0); the world's own side is left out.
    void ForConstrainedBodies(bool onlyActive, const std::function<void(physBODY*)>& visit) const;
    void SetDamageMultiplier(float x) { m_damageMultiplier = x; }
    float GetDamageMultiplier() const { return m_damageMultiplier; }
    // Without random: the angular velocity becomes v. With it: a random
    // unit direction (the engine's random generator) times v.z is added to
    // the angular velocity.
    void SetSpin(const m3dV& v, bool random);

    int32_t GetMotionType() const;
    bool IsFixed() const { return GetMotionType() == MOTION_FIXED; }
    bool IsFixedOrKeyframed() const { return GetMotionType() != MOTION_DYNAMIC; }
    // Saves the motion type and quality on the first call of either until
    // RestoreMotion.
    void MakeFixed() { MakeMotion(MOTION_FIXED, 0); }
    void MakeKeyframed() { MakeMotion(MOTION_KEYFRAMED, 1); }
    void RestoreMotion();
    // Saves the inverse mass (the first time only) and sets it to 0.
    void FreezeMass();
    // Sets a saved inverse mass back; nothing without one.
    void RestoreMass();
    // Floating set-up (true): the body never falls asleep, since a floating
    // object is turned by set velocities with no force acting, which the
    // kit would take for rest. Clean-up (false): a moving body may fall
    // asleep again; a fixed or keyframed one keeps its own state.
    void SetFloating(bool floating);

    int32_t GetQualityType() const { return m_quality; }
    // Kinds 0, 1, 2 give quality types 2, 4, 6; other kinds change nothing.
    void SetQualityClass(int32_t kind);

private:
    enum : uint8_t { kMotionSaved = 0x01, kMassSaved = 0x02 };

    void MakeMotion(int32_t type, int32_t quality);
    void SetMotion(int32_t type);
    void SetQuality(int32_t quality);
    // Sets the inverse mass; a body whose mass comes back gets the local
    // inertia it had while it moved.
    void SetInverseMassKeepingShape(float inverseMass);
    // The Bullet body's frame for a transform of the body, and back.
    btTransform ToKitFrame(const m3dMATR& transform) const;
    void FromKitFrame(const btTransform& kit, m3dMATR& out) const;

    physBODY* m_owner;
    btRigidBody* m_body;
    physKIT_WORLD* m_world;
    uint8_t m_flags = 0;
    int32_t m_savedMotion = MOTION_FIXED;
    int32_t m_savedQuality = 0;
    int32_t m_quality = 0;
    float m_savedInverseMass = 0.0f;
    // The inverse mass of the body while it is not fixed (fixing sets 0).
    float m_dynamicInverseMass = 0.0f;
    // Upper 16 bits of the float.
    float m_movingInverseInertia[3] = {};
    uint16_t m_gravityFactor = 0x3f80;
    float m_damageMultiplier = 1.0f;
    m3dV m_centre = m3dV{0.0f, 0.0f, 0.0f};
};
