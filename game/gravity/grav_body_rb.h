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
// The bodies are held weakly: a body that died is skipped everywhere.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"
#include "game/gravity/grav_body_phys.h"

class physBODY;
class propGRAVITY;

TVX_STAND_IN("gravBODY_RB", "the rigid-body gravity body without the main actions' camera test in Update, the motion "
                            "records of the bodies' action lists, the zero-gravity "
                            "state bits of the bodies, the held motion state and the collision instances' held mark "
                            "of Grab, the physics property's held marker, the floating-object test of HasLocalGravity, "
                            "the network seed and pump request, "
                            "and of Push the thrown report to the property and the main body's flags");
class gravBODY_RB : public gravBODY_PHYS {
public:
    // The group's bodies (nulls skipped), the main body (null: the first of
    // the group); flag 0x20 when the group is manipulable.
    gravBODY_RB(droPHYS_CATEGORY* category, dsPTR_MULTIMAP* handlers, const std::vector<physBODY*>& group,
                physBODY* mainBody, bool manipulable);

    // The mean of the living bodies' positions; zero when none lives.
    void GetPosition(m3dV& out) const override;
    // The sum of the bodies' masses; 0 when any of them is fixed (inverse
    // mass below 1e-6).
    float GetMass() const override;
    void GetLinearVelocity(m3dV& out) const override;
    // The box along the world axes about the living bodies' world boxes,
    // each first shrunk by 0.3 on every side; the base box when none lives.
    void GetBounds(m3dOBOX& out) const override;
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
    };
    // Shares v over the bodies by mass as an impulse or a force.
    void Share(const m3dV& v, bool impulse);
    void SetUpThrow(const m3dV& target, float value);

    std::vector<ENTRY> m_bodies;
    dsWEAK_REF<physBODY> m_mainBody;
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
