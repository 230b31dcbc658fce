// gravBODY_RB: the gravity body of one connected group of rigid bodies of
// a physics owner. It turns the body's gravity into what the physics kit
// applies per rigid body: the world gravity times a gravity factor, and the
// rest as a constant force; it shares impulses and forces over the group by
// mass, makes a held object float with a small wobble, pushes objects with
// spin (and, for a throw at a target, a stretch without collisions), and
// switches the bodies' collisions while the gravity link holds them.
//
// Gravity split for a gravity g, with W the world gravity strength and
// down (0, -1, 0): factor f = clamp((g . down) / W, 0, 1), extra force
// (g - down × W × f) × mass per body (none when extra is shorter than
// 1e-6). So (0, -W, 0) is factor 1 alone, (0, -2W, 0) factor 1 plus W ×
// mass downwards, a sideways gravity factor 0 and a sideways force.
//
// Holding: every Hold call adds 0.033 to the hold counter (Grab clears
// it); collisions stay off until the counter passes 0.5, which the 16th
// call does. The wobble speeds are drawn from the category once per hold
// (each Push ends a hold's wobble) and the target turns and moves by the
// start-up globals' oscillators (dro_globals.h); then the body steers to it.
//
// Zero gravity: every body enters its zero-gravity mode, the floating
// set-up that keeps it from sleeping while it drifts with no force (the
// kit would take a slow drift for rest and freeze it in the air); a
// gravity again, or Grab, leaves the mode (Grab: the gravity link steers
// the body).
//
// Actions (grav_body_actions.h): the main actions go to the main body's
// link, the others to every body's. While the main body has main actions,
// Update lets them drive it only while a local player within 30 of it does
// not see its box (its camera, camera i of the game camera list for local
// player i, rules the box out): the zero-gravity spin starts where no
// player watches, and the main body is woken for it.
//
// Grab marks every body held (link bit physLINK_HELD: the pair rules close
// it to objects, an expired lift stops it; it stays dynamic, as the
// steering moves it by velocity) and the bodies' instances with the special constraint's bit
// (instFlags2 cdtINST2_SPECIAL_CONSTRAINT, which queries with
// CDTQ_SKIP_MARKED refuse: a character move that honours the special
// constraints passes through a held object); ReleaseHold undoes both, but
// leaves the bit on an instance that had it before the grab (a script's
// "SetSpecialConstraint").
//
// A push with an impulse reports the throw: the property sends
// MP_RESET_TIME_THROW, and the main body's set takes the thrown mark (the
// next contact event says so) and opens its actor window.
//
// The seed is the owner's network entity id when it has one (every
// machine draws alike), else a random integer; the pump request byte is
// the owner's physics property's (gravBODY's own without one).
//
// The bodies are held weakly: a body that died is skipped everywhere.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "game/gravity/grav_body_phys.h"

class entENTITY;
class physBODY;
class physSTEP_ACTION;
class propGRAVITY;
class propPHYS;

class gravBODY_RB : public gravBODY_PHYS {
public:
    // The group's bodies (nulls skipped), the main body (null: the first of
    // the group); flag 0x20 when the group is manipulable.
    // Each rigid body of the group gets a step action that applies the
    // forces and velocity goals the body's link holds (its constant force,
    // the gravity actions) every physics step; the body's own kit body
    // keeps it, and the gravity body takes it away when it goes first.
    gravBODY_RB(droPHYS_CATEGORY* category, dsPTR_MULTIMAP* handlers, const std::vector<physBODY*>& group,
                physBODY* mainBody, bool manipulable);
    ~gravBODY_RB() override;

    // The physics layer's update, then the main actions' camera test.
    void Update(float dt) override;

    // The mean of the living bodies' positions; zero when none lives.
    void GetPosition(m3dV& out) const override;
    // The sum of the bodies' masses; 0 when any of them is fixed (inverse
    // mass below 1e-6).
    float GetMass() const override;
    void GetLinearVelocity(m3dV& out) const override;
    // The box along the world axes about the living bodies' world boxes,
    // each first shrunk by 0.3 on every side; the base box when none lives.
    void GetBounds(m3dOBOX& out) const override;
    // The base, the gravity split, then the zero-gravity marks and mode.
    void SetGravity(const m3dV& gravity) override;
    void Hold(const m3dV& position, const m3dQUAT& rotation, float strength) override;
    // Nothing when the total mass is below 1e-6; else each body that
    // animation does not drive gets v × its mass / the total mass.
    void ApplyImpulse(const m3dV& impulse) override;
    void ApplyForce(const m3dV& force) override;
    void EnableCollision(bool enable) override;
    void ResetToNormalGravity() override;
    // True for the instance of one of the bodies.
    bool Accepts(const void* object) const override;
    objINSTANCE* GetMainInstance() const override;
    void Grab() override;
    void ReleaseHold() override;
    bool IsManipulable() const override;
    void SetLinearVelocity(const m3dV& v) override;
    void SetAngularVelocity(const m3dV& w) override;
    // The main body's rotation as angles in degrees about x, y and z; the
    // up vector (0, 1, 0) without a main body.
    void GetAngles(m3dV& out) const override;
    // Per body: its own damping is saved on first use; a value above
    // gravNO_CHANGE is applied, a negative one restoring the saved value.
    void SetDamping(float linear, float angular) override;
    // The main actions on the main body; cleared from every body.
    void AddMainActions(const std::vector<gravACTION>& actions) override;
    void ClearMainActions() override;
    // On every body, unless the last source found had zero gravity.
    void AddAction(const gravACTION& action) override;
    void ClearActions() override;
    // False for an owner with a floating-object property; else the base's.
    bool HasLocalGravity() const override;
    int32_t GetSeed() const override;
    uint8_t& GetPumpRequest() override;

    // Stops the bodies, then spins and pushes them (see grav_body_rb.cpp);
    // a throw flag of the record sets up the stretch without collisions.
    void Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation) override;

    physBODY* GetMainBody() const { return m_mainBody.Get(); }
    int32_t CountBodies() const { return static_cast<int32_t>(m_bodies.size()); }
    float GetHoldCounter() const { return m_holdCounter; }
    // The no-collision stretch the last Push set up; -1 when it set none.
    float GetLastThrowDistance() const { return m_lastThrowDistance; }

private:
    struct ENTRY {
        dsWEAK_REF<physBODY> body;
        float ownLinearDamping = 0.0f;
        float ownAngularDamping = 0.0f;
        bool dampingSaved = false;
        bool zeroGravityMode = false;
        bool setInstanceMark = false;            // the grab set the instance's bit
        physSTEP_ACTION* stepAction = nullptr;   // owned by the body
    };
    // Shares v over the bodies by mass as an impulse or a force.
    void Share(const m3dV& v, bool impulse);
    void SetUpThrow(const m3dV& target, float value);
    // The main actions drive the main body only while a nearby local
    // player does not see it.
    void TestMainActionsSeen();
    void SetZeroGravityMode(ENTRY& entry, physBODY& body, bool on);
    // The owner entity of the bodies (the first living body's instance's),
    // its gravity property; null for none.
    entENTITY* GetOwnerEntity() const;
    propGRAVITY* GetGravityProperty() const;
    void MarkHeld(bool held);

    std::vector<ENTRY> m_bodies;
    dsWEAK_REF<physBODY> m_mainBody;
    dsWEAK_REF<propPHYS> m_physProperty;   // the owner's, found at construction
    float m_holdCounter = 0.0f;
    float m_lastThrowDistance = -1.0f;
};

// A group of connected rigid bodies of a body rebuild.
struct gravRB_GROUP {
    std::vector<physBODY*> bodies;
    // False when a fixed or animation-driven body was dropped from it.
    bool manipulable = true;
};
// The bodies joined to `body` by constraints, directly or through others,
// `body` first; null gives none.
dsVECTOR<physBODY*> gravConnectedBodies(physBODY* body);
// The groups of the bodies, in the order of their first body: each body's
// connected set joins every group it shares a body with (else it makes a
// new group), groups that share a body are merged into the earlier one;
// then the fixed and animation-driven bodies are dropped (the group is not
// manipulable) and empty groups with them. Null bodies are skipped.
// `connected` answers a body's connected set (gravConnectedBodies).
using gravCONNECTED_FN = dsVECTOR<physBODY*> (*)(physBODY* body);
std::vector<gravRB_GROUP> gravGroupRigidBodies(const std::vector<physBODY*>& bodies,
                                               gravCONNECTED_FN connected = &gravConnectedBodies);

// Makes the rigid-group body of a physics owner: the group of its body
// set's main body and the bodies joined to it by constraints, without the
// fixed and animation-driven ones (a group that lost one is not
// manipulable); null when the owner has no body set or the group is empty.
gravBODY* droMakeRigidGroupBody(propGRAVITY& property);
