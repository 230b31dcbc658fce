// The ragdoll body parts: the interface of the category (bfsmRAG_PART),
// "rag_simple" (bfsmRAG_SIMPLE) and "rag_rb_animated" (bfsmRAG_RB_ANIMATED).
//
// A part never touches the physics world itself: every change is a physics
// command (physCMD) posted against the owner's ragdoll (physGetRagdoll of
// the body's instance), or without a target for the proxies' bodies, and
// applied at once or queued for the physics pass as the physics system's
// mode demands. Each command holds the part weakly: one whose part died
// does nothing, as does one whose ragdoll died (physCMD) or is not ready
// for commands when it runs (bfsmRagdollReady: it has bones and is still
// its character's). The motion and
// proxy-drive commands come from pools of 100-object blocks
// (bsm_cmd_pool.h) and go back there when the physics registry deletes
// them.
//
// The ragdoll settings and the instance state the commands pass, in the
// order they pass them, and what they are on physRAGDOLL_BASE:
//   setting 1 (a)     SetAllBonesKeyframed(a != 0)
//   setting 2 (a, b)  SetLinearDamping(a), SetAngularDamping(b)
//   setting 3 (a, b)  SetConstraintsEnabled(a != 0), SetJointFriction(b)
//   setting 4 (a)     SetBulletQuality() when a != 0, else SetMovingQuality()
//   setting 5 (a)     SetActive(a != 0)
//   setting 6 (a)     SetCollisionLayer(a): the owner's physics value
//   instance state s  SetMode(s, 1) (reference 1: the bone parts keep their
//                     pose); the state is read back with GetMode
//   the mode value    of a motion command, SetMode(mode, 1)
//   reset             MatchAnimation (the bodies jump to the animated pose)
//   a set pose        SetBoneTransform of every bone the pose holds
//
// "rag_simple":
//   Update      posts a motion command of the request, when the ragdoll is
//               ready for commands (none is made otherwise): a vector
//               counts when its squared length is at least 1e-12; a
//               counted linear velocity goes to every bone, a counted
//               angular velocity to every bone, a counted impulse times
//               the ragdoll's total mass at bone 0; then the mode value.
//   Start       a non-zero value becomes the instance state and shows the
//               instance; then Activate.
//   Activate    posts the motion transfer: stops without bones; the
//               instance state 2, then settings 1 = 0, 2 = (0.5, 0.3),
//               3 = (0, 0), 4 = 0, 6 = the owner's value, and the blend
//               from the animated pose begun (BeginBlend(0.18, 0.18): the
//               joints stiffen and the unbound parts settle over the
//               default transition's blend time); when the pose
//               record has a previous pose and wants a transfer, every bone
//               the pose holds gets the velocities that take it from its
//               previous transform to its current one (GetBoneTransform)
//               in one step of max(0.001, frame time): (C - P) / step, and
//               the axis times the angle of the turn from P to C over the
//               step (zero for a turn whose axis part is below 1e-12 in
//               squared length). Last the character's animation set hears
//               that the ragdoll has the bones (objBODY_SET::
//               OnRagdollTakeOver). The controller record's activated word
//               becomes 1.
//   Stop        EnableCollision (settings 3 = (1, 0), 4 = 1, 5 = 1, then
//               every bone's filter refreshed), the pose record's transfer
//               byte cleared; instance state 0x4000 becomes 128 and shows
//               the instance.
//   IsActive    true without a ragdoll; with one, true while it has bones
//               and was not simulated at its last refresh.
//   FollowPose  each frame until Activate (and again after EndTakeOver):
//               the match (reset above) of a ragdoll in the world that is
//               not simulated; between them the character's bones follow
//               the ragdoll (UpdateBlend with the frame time: the blend
//               while one runs, UpdatePose after; the instance state 2
//               of the transfer poses the parts and keeps the instance's
//               matrix). Both from the motion commands' pool.
//   EndTakeOver after a take-over (the get-up): instance state 1, every
//               bone keyframed (setting 1 = 1) with zero velocities, the
//               joints on with a new ragdoll's friction, the bones on a new
//               ragdoll's collision layer (physRAGDOLL_BASE::START_LAYER),
//               the bodies matched to the pose: the ragdoll as the
//               character's start left it. The activated word becomes 0.
// While a part's ragdoll has taken the character over, the body's centre
// is the ragdoll's root (bfsmRagdollCentre), not the instance's matrix,
// which stays where the character fell.
// "rag_rb_animated": two kinematic proxy capsules about the owner (made
// when the physics system exists and the owner has a ragdoll): kind 3, the
// outer one (radius "radProxyOuter", else the collision radius + 0.25;
// mass 100) and kind 1, the inner one ("radProxyInner", else the radius -
// 0.1; mass 100000), from "proxyBottom" to "proxyTop".
//   Start       state bit 0; the next Update clears it, sets bit 1 and
//               places every proxy at the request's root transform.
//   Update      otherwise, unless the owner's collision part is held by
//               contacts (bfsmRagPushBlocked), the push velocity decays to
//               0.95 and the owner's velocity is added, and the bodies of
//               up to 10 instances within bfsmRagPushRadius of the root
//               that bfsmIsPushable accepts are pushed away from it at the
//               length of that velocity (physSYSTEM::PushBody); every
//               proxy is driven to the root transform (blocked or not): a
//               body more than 1.0 away is moved there, a
//               nearer one driven kinematically (limits 5.0), a missing
//               body placed (made first).
//   Stop        every proxy enabled, state bits 0 and 1 cleared, the pose
//               record's previous-pose byte set.
//   SetTouch    the proxies' bodies touch the world or not.
//   Shutdown    every proxy body destroyed; the list emptied.
//
// Main thread (the commands run where the physics system runs them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/body/bsm_body.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class bfsmCMD_POOL;
class objINSTANCE;
class physBODY;
class physRAGDOLL_BASE;
class physSHAPE;

// The body's physics request record a ragdoll part's Update reads.
struct bfsmRAG_REQUEST {
    m3dV linearVelocity{0.0f, 0.0f, 0.0f};
    m3dV impulse{0.0f, 0.0f, 0.0f};
    m3dV angularVelocity{0.0f, 0.0f, 0.0f};
    int32_t mode = 0;
    // The animated root; the owner's position and velocity for the pushes.
    m3dV rootPosition{0.0f, 0.0f, 0.0f};
    m3dQUAT rootOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    m3dV ownerVelocity{0.0f, 0.0f, 0.0f};

    // The root's transform.
    m3dMATR RootTransform() const;
};

// The ragdoll category's interface, in slot order after the destructor.
class bfsmRAG_PART : public bfsmPART, public dsWEAK_TARGET {
public:
    explicit bfsmRAG_PART(bfsmBODY& owner) : m_owner(owner) {}
    ~bfsmRAG_PART() override;
    bfsmRAG_PART* AsRagdollPart() final { return this; }

    virtual void Update(const bfsmRAG_REQUEST&) {}
    virtual void SetPoseSource(bfsmPOSE_RECORD* pose) { m_pose = pose; }
    virtual void Shutdown() {}
    // Posts the pose (one matrix per bone) to the ragdoll; nothing without
    // a ragdoll or a pose.
    virtual void SetPose(const std::vector<m3dMATR>* pose);
    virtual void Start(int32_t ignored, int32_t value);
    virtual void Stop() {}
    // Posts the ragdoll's reset.
    virtual void Reset();
    // Posts a command that does nothing: it runs after everything posted
    // before it.
    virtual void Barrier();
    virtual bool IsSimple() const { return false; }
    virtual void SetTouch(bool) {}
    // The mover's call each frame, once it has placed the character: a kind
    // whose ragdoll stands keyframed while the character lives brings its
    // bodies to the animated pose, so physics meets the character where it
    // is. Nothing here.
    virtual void FollowPose() {}
    // Whether the ragdoll has taken the character over (its bodies
    // simulated in place of the animation); false here.
    virtual bool HasTakenOver() const { return false; }
    // The character is back on its animation (a get-up): the ragdoll stands
    // keyframed and follows the pose again. Nothing here.
    virtual void EndTakeOver() {}

    bfsmBODY& GetOwner() const { return m_owner; }
    bfsmPOSE_RECORD* GetPoseSource() const { return m_pose; }
    // The owner's ragdoll; null without an instance or ragdoll.
    physRAGDOLL_BASE* GetRagdoll() const;

protected:
    bfsmBODY& m_owner;
    bfsmPOSE_RECORD* m_pose = nullptr;
};

// The record "rag_simple" keeps for its ragdoll.
struct bfsmRAG_CONTROLLER {
    int32_t reserved = 0;
    int32_t value = 0;   // the owner's physics value
    int32_t activated = 0;
};

class bfsmRAG_SIMPLE final : public bfsmRAG_PART {
public:
    explicit bfsmRAG_SIMPLE(bfsmBODY& owner);

    void Update(const bfsmRAG_REQUEST& request) override;
    void SetPoseSource(bfsmPOSE_RECORD* pose) override;
    void Start(int32_t ignored, int32_t value) override;
    void Stop() override;
    bool IsSimple() const override { return true; }
    // Until the part activates its ragdoll (Start, Activate), posts the
    // match: bodies of a ragdoll in the world that is not simulated jump to
    // the instance's pose (MatchAnimation).
    void FollowPose() override;
    // True from Activate until EndTakeOver.
    bool HasTakenOver() const override { return m_controller.activated != 0; }
    // After a take-over, posts the ragdoll's return to its start: instance
    // state 1, every bone keyframed at rest, the joints on, joint friction
    // and collision layer those of a new ragdoll, the bodies matched to the
    // pose; the activated word back to 0, so FollowPose matches each frame
    // again.
    void EndTakeOver() override;

    void Activate();
    void EnableCollision();
    bool IsActive() const;

    const bfsmRAG_CONTROLLER& GetController() const { return m_controller; }
    // The controller record takes the owner's physics value again.
    void RefreshController() { m_controller.value = m_owner.physicsValue; }

private:
    bfsmRAG_CONTROLLER m_controller;
};

// A kinematic capsule of the animated ragdoll part.
struct bfsmRAG_PROXY {
    bfsmRAG_PROXY() = default;
    bfsmRAG_PROXY(const bfsmRAG_PROXY&) = delete;
    bfsmRAG_PROXY& operator=(const bfsmRAG_PROXY&) = delete;
    ~bfsmRAG_PROXY();

    // Made by the create command, null until then and after destruction.
    physBODY* body = nullptr;
    int32_t active = 1;
    float mass = 0.0f;
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    int32_t kind = 0;   // 3: the outer proxy, 1: the inner one
    int32_t ownerValue = 0;
    uint8_t flags = 0;   // bfsmPROXY_TOUCHES
};

enum : uint8_t {
    bfsmPROXY_TOUCHES = 0x1,   // the proxy touches the world
};

// The state bits of the animated part.
enum : uint8_t {
    bfsmRAG_JUST_STARTED = 0x1,
    bfsmRAG_RUNNING = 0x2,
};

// Open to kinds that drive one more proxy of their own (game/cover's wall
// ragdoll): they add it with AddProxy and drive it by overriding PostDrive.
class bfsmRAG_RB_ANIMATED : public bfsmRAG_PART {
public:
    // The two proxies when the physics system exists and the owner has a
    // ragdoll, each asked to make its body.
    explicit bfsmRAG_RB_ANIMATED(bfsmBODY& owner);
    ~bfsmRAG_RB_ANIMATED() override;

    void Update(const bfsmRAG_REQUEST& request) override;
    void Shutdown() override;
    void Start(int32_t ignored, int32_t value) override;
    void Stop() override;
    void SetTouch(bool touch) override;

    uint8_t GetState() const { return m_state; }
    const m3dV& GetPushVelocity() const { return m_pushVelocity; }
    int32_t GetProxyCount() const { return int32_t(m_proxies.size()); }
    bfsmRAG_PROXY* GetProxy(int32_t index) const;

protected:
    // Appends a proxy after the two and posts the making of its body; null
    // (the proxy dropped) when the part made none (no physics system or no
    // ragdoll).
    bfsmRAG_PROXY* AddProxy(std::unique_ptr<bfsmRAG_PROXY> proxy);
    // Posts the frame's drive of one proxy to the root transform (a
    // drive-proxy command from its pool).
    virtual void PostDrive(bfsmRAG_PROXY& proxy, const m3dMATR& root);

private:
    void PostPlace(bfsmRAG_PROXY& proxy, const m3dMATR& root);

    uint8_t m_state = 0;
    std::vector<std::unique_ptr<bfsmRAG_PROXY>> m_proxies;
    m3dV m_pushVelocity{0.0f, 0.0f, 0.0f};
};

// What a drive-proxy command does where physics runs: a proxy without a
// body gets its placing posted; one more than 1.0 from the target is moved
// there, a nearer one driven kinematically (limits 5.0).
void bfsmDriveProxy(bfsmRAG_PART& part, bfsmRAG_PROXY& proxy, const m3dMATR& to);
// The rule a drive-proxy command follows: true when a body at `current`
// is moved to `target` at once (more than 1.0 away), false when it is
// driven there.
bool bfsmProxyMovesAtOnce(const m3dV& current, const m3dV& target);
// The angular velocity that turns `previous` into `current` in step
// seconds (see "rag_simple"'s Activate).
m3dV bfsmTurnVelocity(const m3dMATR& previous, const m3dMATR& current, float step);
// A ragdoll setting (1-6) as the table above maps it.
void bfsmApplyRagdollSetting(physRAGDOLL_BASE& ragdoll, int32_t setting, float a, float b = 0.0f);
// Whether a ragdoll takes the parts' commands: it has bones and is still
// its character's (it has not let the instance go).
bool bfsmRagdollReady(const physRAGDOLL_BASE& ragdoll);
// The body's centre while its current ragdoll part has taken the character
// over: the ragdoll's root bone as physics places it. False, the centre
// untouched, otherwise (no part, no take-over, a ragdoll not ready for
// commands, a root transform that is not finite).
bool bfsmRagdollCentre(const bfsmBODY& body, m3dMATR& centre);
// Whether the owner's collision part (the mover's current one, else the
// body's first) is held by contacts: its last move hit something, or it
// keeps a wall or steep-floor direction that blocks moves. The animated
// part pushes nothing then. False without a collision part.
bool bfsmRagPushBlocked(const bfsmBODY& owner);
// Whether the push of the animated part moves the instance's bodies: its
// body set holds a flexible piece (physBODY_HIT_LATER).
bool bfsmIsPushable(const objINSTANCE* instance);
// The reach of that push about the owner's root (1.2 at start).
float& bfsmRagPushRadius();
// The pools of the motion and the proxy-drive commands.
bfsmCMD_POOL& bfsmMotionCmdPool();
bfsmCMD_POOL& bfsmDriveCmdPool();
// Adds "rag_simple" and "rag_rb_animated" to the ragdoll table of the part
// kinds (names there keep their factories).
void bfsmRegisterRagdollKinds();
