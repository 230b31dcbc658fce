// The floating-object property `prop_ho_float_base`: a physics object that
// floats in place while its gravity is zero instead of drifting away.
//
// The property switches itself on while the current body of the owner's
// gravity property (dro_prop_gravity_base.h) has a gravity magnitude of
// exactly 0, and off otherwise. Switched on, it keeps the main rigid
// body's pose of that moment as its home pose and rocks the body gently
// about it. When another part of the game marks the object disturbed
// (state 1), and the class is collidable, the body is damped more the
// farther it is from home, frozen for a while after a knock, pulled home
// with its rotation locked and settled back into rocking:
//
//   0 floating   angular velocity (ax sin(2 pi t / 8), ay sin(2 pi t / 10 + 1),
//                az sin(2 pi t / 7 + 2)), dampings 1
//   1 disturbed  damping grows towards the limits; within them and at rest
//                (not at the first look) frozen; past a limit the rotation
//                locks, then frozen (moving) or pulled home (at rest)
//   4 frozen     dampings 2,000,000 until timeWaitCDT has run, then 2
//   2 pulled     driven home with the gains times coefForceFeedback until
//                within the limits, then unlocked and 3
//   3 settling   driven home with the plain gains; near home (every angle
//                below 1 degree, nearer than 0.1) back to 0; past a limit
//                locked and 2 again
//
// Switching off unlocks a locked rotation.
//
// The limits are linMaxDist from the home position and angMaxX/Y/Z degrees
// between each home axis and the current one; a position or an angle at
// its limit counts as beyond it. A home pose that cannot be inverted skips
// the measured states for the step.
//
// The owner's gravity property is found once and kept (droKEPT_PROPERTY),
// found again when the owner's container gains properties.
//
// The property reaches its main body through droFLOAT_BODY, made by an
// installed source (droSetFloatBodySource): by default the main body of
// the owner's body set; tests install one that records the calls.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/prop_base.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "game/gravity/dro_kept_property.h"
#include "game/gravity/dro_prop_gravity_base.h"

class entENTITY;

inline constexpr const char* droFLOAT_CLASS_NAME = "prop_ho_float_base";

// The parameter record of a floating class, copied into the property each
// time it switches on. The keys carry these names.
struct droFLOAT_PARAMS {
    bool isCollidable = false;   // false: the object only ever rocks
    // The range of the rocking amplitudes; a missing key reads as 0.
    float floatMinVel = 0.0f;
    float floatMaxVel = 0.0f;
    float startLinDamping = 1.0f;
    float startAngDamping = 1.0f;
    float linDamping = 1.0f;
    float angDamping = 1.0f;
    float timeWaitCDT = 2.5f;
    float humanConnectImpulse = 2000.0f;   // kept in the record; not read here
    float contactSensitivity = 1.0f;       // kept in the record; not read here
    float linPosFactor = 0.1f;
    float linVelFactor = 0.1f;
    float angPosFactor = 0.1f;
    float angVelFactor = 0.1f;
    float linMaxDist = 2.0f;
    float angMaxX = 90.0f;
    float angMaxY = 90.0f;
    float angMaxZ = 90.0f;
    float linFeedbackDamping = 5.0f;
    float angFeedbackDamping = 5.0f;
    float coefForceFeedback = 10.0f;
    float coefImpulse = 50.0f;   // kept in the record; not read here
};

class propHO_FLOAT_BASE_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity property's keys, then the record's keys in its order and
    // "isIgnoreUserCameraCdt"; a missing key keeps the inherited value.
    void ReadParams(const psSECTION& section, const char* context) override;

    droFLOAT_PARAMS params;
    // The camera of the user that carries the object passes through it.
    bool isIgnoreUserCameraCdt = false;

    static dsCLASS_MASK s_classMask;
};

// The gains of a drive towards the home pose.
struct droFLOAT_DRIVE {
    float linearPosition = 0.0f;
    float linearVelocity = 0.0f;
    float angularPosition = 0.0f;
    float angularVelocity = 0.0f;
};

// What the property asks of its main rigid body.
class droFLOAT_BODY {
public:
    virtual ~droFLOAT_BODY() = default;
    // False once the body is gone; the property then drops it.
    virtual bool IsAlive() const = 0;
    virtual void GetTransform(m3dMATR& out) const = 0;
    virtual void GetLinearVelocity(m3dV& out) const = 0;
    virtual void GetAngularVelocity(m3dV& out) const = 0;
    virtual void SetAngularVelocity(const m3dV& velocity) = 0;
    virtual void SetDamping(float linear, float angular) = 0;
    virtual void GetInertia(m3dMATR3& out) const = 0;
    virtual void SetInertia(const m3dMATR3& inertia) = 0;
    // A soft drive towards the pose with the gains.
    virtual void DriveTo(const m3dMATR& pose, const droFLOAT_DRIVE& gains) = 0;
    // The body's floating set-up (true) or clean-up (false), with the state
    // bit that keeps it off unowned bodies and its collision refresh.
    virtual void SetFloating(bool floating) = 0;
};

// Makes the floating body of the entity (the caller owns it); null when
// the entity has none.
using droFLOAT_BODY_SOURCE = std::unique_ptr<droFLOAT_BODY> (*)(entENTITY* entity);
// Installs the source (null: the main body of the entity's body set).
void droSetFloatBodySource(droFLOAT_BODY_SOURCE source);

class propHO_FLOAT_BASE : public propENT {
public:
    enum STATE : int32_t { FLOATING = 0, DISTURBED = 1, PULLED_HOME = 2, SETTLING = 3, FROZEN = 4 };

    propHO_FLOAT_BASE();
    ~propHO_FLOAT_BASE() override;

    // Switches on while the active flag is set, then takes the gravity
    // link's manipulable flag from the owner's gravity property (with its
    // flags broadcast), so the link never takes a floating object.
    bool Init() override;
    // Switches off: the body gets its own set-up and inertia back.
    void Term() override;
    // The current gravity magnitude of the gravity property's body 0: not
    // exactly 0 switches the property off, exactly 0 switches it on (also
    // when an earlier switch-on found no body); then, while active, the
    // state step with the frame time.
    void Update() override;
    // The state step (Update's last part): see the table atop the header.
    void Step(float dt);
    // Sets the state (0-4; others are ignored): which event disturbs a
    // floating object (state 1) is the caller's.
    void SetState(int32_t state);
    int32_t GetState() const { return m_state; }
    // Switched on: gravity is zero.
    bool IsActive() const { return m_active; }
    // Holding the main body (switched on with one).
    bool HasBody() const { return m_body != nullptr; }
    const m3dMATR& GetHomePose() const { return m_home; }
    float GetRockingTime() const { return m_rockTime; }
    float GetTimer() const { return m_timer; }
    bool IsRotationLocked() const { return m_locked; }
    // Its entity is no wall target of the gravity link: off when the
    // property is made; no class key names it, only this setter sets it.
    bool IsExcludedFromWallTargets() const { return m_excludedFromWallTargets; }
    void SetExcludedFromWallTargets(bool excluded) { m_excludedFromWallTargets = excluded; }

private:
    struct DISPLACEMENT {
        float angles[3] = {};
        float distance = 0.0f;
    };
    void SwitchOn();
    void SwitchOff();
    const droFLOAT_PARAMS& DescParams() const;
    bool Measure(DISPLACEMENT& out) const;
    bool WithinLimits(const DISPLACEMENT& at) const;
    void Rock(float dt);
    // The states' steps; `at` is the step's displacement.
    void Freeze(float dt);
    void Disturbed(const DISPLACEMENT& at, float dt);
    void PullHome(const DISPLACEMENT& at, float dt);
    void Settle(const DISPLACEMENT& at, float dt);
    void LockRotation();
    void UnlockRotation();
    void Drive(bool feedback);
    float SpeedSum() const;

    int32_t m_state = FLOATING;
    droFLOAT_PARAMS m_params;
    std::unique_ptr<droFLOAT_BODY> m_body;
    m3dMATR m_home{};
    m3dV m_amplitudes = {0.0f, 0.0f, 0.0f};
    float m_rockTime = 0.0f;
    float m_timer = 0.0f;
    bool m_active = true;
    bool m_firstCheck = true;
    bool m_locked = false;
    bool m_excludedFromWallTargets = false;
    m3dMATR3 m_savedInertia{};
    droKEPT_PROPERTY<propGRAVITY, droFindGravityProperty> m_gravity;
};

// The floating-object property of the entity: the first in its property
// tree (children first); null for null or none.
propHO_FLOAT_BASE* droFindFloatProperty(const iaIACTOR* entity);
// The entity carries a floating-object property whose description has
// "isIgnoreUserCameraCdt" set.
bool droIsIgnoredByUserCamera(const iaIACTOR* entity);
// The entity's floating-object property excludes it from the gravity link's
// wall targets (IsExcludedFromWallTargets).
bool droIsExcludedFromWallTargets(const iaIACTOR* entity);

// Registers `prop_ho_float_base` under "prop_ent" in the property registry,
// its class mask derived from the entity property's; true when it is
// registered (false without the registry or without "prop_ent").
bool droRegisterFloatProperty();
