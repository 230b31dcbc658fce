// The character gravity bodies. Characters walk by their state machine and
// animation, not by the physics kit; only an active ragdoll is a physics
// object. So a character's body turns each gravity and gravity-link action
// into one of two forms: operations on the owner's ragdoll while it is
// active, otherwise events to the owner's state machine (grav_events.h).
//
// gravBODY_CHAR is the common layer (used alone for physics chains):
// positions, mass and velocity from the ragdoll while it is active, else
// from the owner's instance (mass 100, the velocity from the move since the
// last Update); the ragdoll gravity split (the world factor and a constant
// force per part, as grav_body_rb.h); the action lists: with an active
// ragdoll the timed motion records go on both its halves, that is on every
// bone's link as velocity goals (grav_body_actions.h); and the emulated
// action: a timed motion record given without an active ragdoll becomes a
// velocity that grows by its rate every Update and is set through
// SetLinearVelocity. That is how a pump's lift reaches a walking character.
//
// gravBODY_AI (class `ai_brain`) and gravBODY_PLAYER (local players 0 and
// 1) send the events: "phys__set_speed", "phys__apply_speed" (the impulse
// over the mass; none below a mass of 1e-6), "gvl__body_applied" for a
// lowering pump and for a held body faster than 10, "gvl__body_applied_hig"
// after a pump above 1.5 W, the push and collision notices on the state
// machine property's handler map; they answer the machine's "fsm__init"
// with the gravity at the owner's position; a local player's camera turns
// its up to each normal or high gravity. gravBODY_NET (remote players)
// never looks gravity sources up itself: the host's messages set them.
//
// Every body holds its owner entity, ragdoll and state-machine property
// weakly: one that died is simply gone.
//
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "game/gravity/grav_body_phys.h"

class entENTITY;
class objINSTANCE;
class physRAGDOLL_BASE;
class plrCAMERA;
class propFSM;
class propGRAVITY;

// The state-machine property of a character body: the owner's first
// property derived from `fsm`; events and notices are dropped without one.
class gravFSM_LINK {
public:
    explicit gravFSM_LINK(propFSM* fsm);
    propFSM* Get() const;
    // The state-machine event with the record (may be null).
    void Fire(gravEVENT event, void* record) const;
    // The notice on the property's handler map.
    void Notify(gravEVENT event, void* record) const;
    // The event with a copy of the vector as its record.
    void FireVector(gravEVENT event, const m3dV& v) const;
    // The event with v over the mass; false, nothing sent, below a mass
    // of 1e-6.
    bool FireOverMass(gravEVENT event, const m3dV& v, float mass) const;

private:
    dsWEAK_REF<propFSM> m_fsm;
};

class gravBODY_CHAR : public gravBODY_PHYS {
public:
    // The owner entity (may be null), whose instance the body moves; the
    // last position is the position now; the hold link is built.
    gravBODY_CHAR(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner);
    ~gravBODY_CHAR() override;

    // AttachRagdoll, the emulated action, the physics layer's update; an
    // active ragdoll's held marker (held while use-pushed, not held unless
    // the link holds the body) and collision window; then the last
    // position.
    void Update(float dt) override;
    // The ragdoll's root bone while it is active, else the instance's.
    void GetPosition(m3dV& out) const override;
    // The ragdoll's mass while it is active, else 100.
    float GetMass() const override;
    // The root bone's velocity while the ragdoll is active, else the move
    // since the last Update over (dt + 1e-6).
    void GetLinearVelocity(m3dV& out) const override;
    // The instance's oriented box; the base box without an instance.
    void GetBounds(m3dOBOX& out) const override;
    // The base, then with an active ragdoll its joint friction (0.5 in
    // zero gravity, else 2), its gravity factor, a force of the rest times
    // the part's mass per part, and its activation outside the default
    // source.
    void SetGravity(const m3dV& gravity) override;
    // The push with spin; an attached ragdoll opens its collision window
    // (Update advances it); then the instance gets its thrown bits.
    void Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation) override;
    // Collision back on once the target was reached, the emulated action
    // stopped, the target written to the hold link; an active ragdoll is
    // steered to the target in the next physics step (the ragdoll's
    // SteerTo), otherwise the physics layer's steering.
    void Hold(const m3dV& position, const m3dQUAT& rotation, float strength) override;
    // The physics layer's; then an active ragdoll's held marker.
    void Grab() override;
    void ReleaseHold() override;
    // Active ragdoll only: each of its two halves gets half the impulse
    // (a ragdoll of one bone all of it at its root).
    void ApplyImpulse(const m3dV& impulse) override;
    // Active ragdoll with a mass of at least 1e-6 only: each half gets the
    // force times its share of the ragdoll's mass, in every substep of the
    // next physics step.
    void ApplyForce(const m3dV& force) override;
    // Active ragdoll only: its object-touching bit, refreshed on a change.
    void EnableCollision(bool enable) override;
    // The physics layer's reset; then an active ragdoll is activated when
    // the source now is not the default one.
    void ResetToNormalGravity() override;
    // The physics layer's rule; a real change of the current source is
    // sent to the other machines (MP_CHANGE_AREA) from the machine
    // authoritative for the owner.
    void SetGravitySource(droGRAVITY_SOURCE* source) override;
    // The owner's instance.
    bool Accepts(const void* object) const override;
    objINSTANCE* GetMainInstance() const override;
    // Moves the float-away start by delta; velocity becomes its last one.
    void OnMoved(const m3dV& delta, const m3dV& velocity) override;
    // Active ragdoll only: the actions go on the main lists of both its
    // halves, that is on every bone's link (grav_body_actions.h); cleared
    // from every bone.
    void AddMainActions(const std::vector<gravACTION>& actions) override;
    void ClearMainActions() override;
    // Not while the last source found had zero gravity; with an active
    // ragdoll on the other list of every bone, without one the action
    // becomes the emulated action.
    void AddAction(const gravACTION& action) override;
    // An active ragdoll's bones lose their other actions; the emulated
    // action stops.
    void ClearActions() override;
    // Active ragdoll only: every bone.
    void SetLinearVelocity(const m3dV& v) override;
    void SetAngularVelocity(const m3dV& w) override;
    // The instance's matrix as angles in degrees.
    void GetAngles(m3dV& out) const override;
    // Active ragdoll only: each bone's own damping is saved once; a
    // positive value is applied, one above gravNO_CHANGE and not positive
    // restores the saved value.
    void SetDamping(float linear, float angular) override;
    // The active ragdoll's request byte, else the body's own.
    uint8_t& GetPumpRequest() override;
    // Takes the instance's ragdoll when it is active and none is attached
    // (an attached one that went inactive is dropped first, both action
    // lists cleared from its bones): the bones' own damping saved; with no pump running the source looked
    // up again from the default one, else the body's gravity applied to it.
    void AttachRagdoll();

    // The attached ragdoll while it is active; null otherwise.
    physRAGDOLL_BASE* GetActiveRagdoll() const;
    // The emulated action's remaining time; gravNO_CHANGE when off.
    float GetEmulatedTime() const { return m_emulatedTime; }

protected:
    // On the default source (or with the domains changed) by the
    // instance's position; otherwise by its box.
    droGRAVITY_SOURCE* FindGravitySource(const domGRAVITY_SYS& domains, bool onDefault) override;
    propGRAVITY* GetGravity() const;
    // The owner's instance; null without one.
    objINSTANCE* GetInstance() const;
    // Last position = GetPosition.
    void StoreLastPosition();
    // Saves each bone's own damping once per ragdoll.
    void SaveOwnDamping(physRAGDOLL_BASE* ragdoll);
    // False for a body whose source only the host sets: AttachRagdoll then
    // looks nothing up.
    virtual bool LooksUpItsSource() const { return true; }

private:
    struct BONE_DAMPING {
        float linear = 0.0f;
        float angular = 0.0f;
    };
    void ApplyRagdollGravity(physRAGDOLL_BASE* ragdoll, const m3dV& gravity);

    // The source before AttachRagdoll's lookup, which a change is announced
    // against (the lookup starts from the default source).
    std::optional<const droGRAVITY_SOURCE*> m_lookupFrom;

    dsWEAK_REF<propGRAVITY> m_gravity;
    dsWEAK_REF<entENTITY> m_owner;
    dsWEAK_REF<physRAGDOLL_BASE> m_ragdoll;
    dsWEAK_REF<physRAGDOLL_BASE> m_dampingOf;
    std::vector<BONE_DAMPING> m_ownDamping;
    float m_emulatedTime = gravNO_CHANGE;
    m3dV m_emulatedRate = {0.0f, 0.0f, 0.0f};
    m3dV m_emulatedVelocity = {0.0f, 0.0f, 0.0f};
    m3dV m_lastPosition = {0.0f, 0.0f, 0.0f};
};

class gravBODY_AI : public gravBODY_CHAR {
public:
    // Finds the owner's state-machine property and answers its "fsm__init".
    gravBODY_AI(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm);
    ~gravBODY_AI() override;

    // With an impulse of 1e-6 or more: "ragdoll__start", the notice
    // "gravity__pre_push" and AttachRagdoll first.
    void Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation) override;
    // Refused as the physics layer's admission refuses; a lowering pump
    // fires "gvl__body_applied" before it runs; an accepted one notifies
    // "gravity__gravlink_pump" and, above 1.5 W, fires
    // "gvl__body_applied_hig".
    bool Pump(float amount, const m3dV& position, iaIACTOR* pumper) override;
    // The character's hold; without an active ragdoll then "orient_up" with
    // the target's up axis and, faster than 10, "gvl__body_applied".
    void Hold(const m3dV& position, const m3dQUAT& rotation, float strength) override;
    // "phys__apply_speed" (the impulse over the mass) and
    // "phys__apply_accel" (the force over the mass); nothing below a mass
    // of 1e-6.
    void ApplyImpulse(const m3dV& impulse) override;
    void ApplyForce(const m3dV& force) override;
    // The character's, then the notices "bfsm__enable_cdt" and
    // "bfsm__switch_cdt_to_phys".
    void EnableCollision(bool enable) override;
    bool IsCharacter() const override { return true; }
    // Only the relax countdown: nothing while held; at or below 0
    // ResetToNormalGravity.
    void UpdatePump(float dt, bool authoritative) override;
    // The character's reset; then, on the machine authoritative for the
    // owner, the property tells the others (MP_RELAXOFF).
    void ResetToNormalGravity() override;
    // "phys__set_speed" and "phys__apply_ang_speed".
    void SetLinearVelocity(const m3dV& v) override;
    void SetAngularVelocity(const m3dV& w) override;

    propFSM* GetFsm() const { return m_fsm.Get(); }

protected:
    const gravFSM_LINK& Fsm() const { return m_fsm; }

private:
    static void OnFsmInit(void* self, void* data);

    gravFSM_LINK m_fsm;
};

class gravBODY_PLAYER final : public gravBODY_AI {
public:
    // The AI body's; then the owner's player camera ("plr_camera") hears
    // "gravity__normal" and "gravity__high" on the gravity property's map
    // (plrCAMERA::OnGravityChange). The camera is held weakly: one that
    // went hears nothing.
    gravBODY_PLAYER(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm);
    // Leaves the gravity property's map while the property lives.
    ~gravBODY_PLAYER() override;

    // The character's; then a live source that does not take the body's
    // box sets the velocity to its direction.
    void SetGravitySource(droGRAVITY_SOURCE* source) override;

    // The owner's player camera; null for none or one that went.
    plrCAMERA* GetCamera() const;

private:
    static void OnGravityForCamera(void* self, void* data);

    dsWEAK_REF<plrCAMERA> m_camera;
};

class gravBODY_NET : public gravBODY_CHAR {
public:
    // With the instance's ragdoll, its bones' own damping is saved.
    gravBODY_NET(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm);

    // A delayed pump that came due, AttachRagdoll and the last position,
    // an active ragdoll's held marker when use-pushed or not held, and the
    // steering to the hold link's target while held: no source is
    // looked up.
    void Update(float dt) override;
    bool LooksUpItsSource() const override { return false; }
    // "phys__apply_speed" (the impulse over the mass, none below a mass of
    // 1e-6), then "ragdoll__start".
    void ApplyImpulse(const m3dV& impulse) override;
    void ApplyForce(const m3dV& force) override { (void)force; }
    // The character's, then the notice "bfsm__enable_cdt".
    void EnableCollision(bool enable) override;
    void UpdatePump(float dt, bool authoritative) override
    {
        (void)dt;
        (void)authoritative;
    }
    // "phys__set_speed" and "phys__apply_ang_speed".
    void SetLinearVelocity(const m3dV& v) override;
    void SetAngularVelocity(const m3dV& w) override;

    propFSM* GetFsm() const { return m_fsm.Get(); }

private:
    gravFSM_LINK m_fsm;
};

// The factories of the body choice: each makes its kind for the owner of
// the property (its entity's instance and state-machine property); null
// when the owner is no entity with an instance.
gravBODY* droMakeCharacterBody(propGRAVITY& property);
gravBODY* droMakeAiBody(propGRAVITY& property);
gravBODY* droMakeRemotePlayerBody(propGRAVITY& property);
gravBODY* droMakeLocalPlayerBody(propGRAVITY& property);
