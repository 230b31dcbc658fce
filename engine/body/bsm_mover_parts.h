// The mover body parts: each frame a mover decides how far its character
// moves and turns from three sources, the root motion of the sequence on
// the main layer, the velocity state of the body record's motion block
// (bfsmMOVE_BLOCK, bsm_body_data.h) and a goal (a position and a
// direction) the body's states set. The template parameters of the
// sequence now playing switch them on and off: ROT_RONLY, POS_RONLY,
// UP_ROT_RONLY, UP_ROT_BY_AF, KEEP_LIN_SPEED, TURN_SPEED, LINEAR_SPEED and
// MOTION.
//
// Kinds (the movement table of bfsmPART_KINDS):
//   "cs_nophys"             root motion, turning toward the target forward,
//                           velocity integration
//   "cs_phys"               the same with a velocity of its own (damped,
//                           clamped, with a stuck test)
//   "cs_move_2_goal"        "cs_phys" that then closes in on the goal
//                           position and sets the goal bits
//   "cs_floor_move_player"  "cs_phys" whose looping sequences move it at
//                           their mixed LINEAR_SPEED toward the goal
//   "cs_fly", "cs_fly_mini" flight toward the goal position (an approach
//                           rate or a spring), a proportional turn, then a
//                           bank of the up axis into the sideways movement
//
// The animation the movers read comes through bfsmMOVER_SOURCE; a mover
// made for a body reads the body's first animation part
// (bfsmAnimMoverSource).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_body_data.h"
#include "engine/cover/ho_interaction.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

struct animSEQ_PROPS;

// One frame's motion: the translation and the rotation.
struct bfsmMOTION {
    m3dV translation{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// What a mover asks of the character's animation (its owner).
class bfsmMOVER_SOURCE {
public:
    virtual ~bfsmMOVER_SOURCE() = default;
    // The main layer's root translation for this frame, in world space.
    virtual m3dV GetRootTranslation() const = 0;
    // The template parameters of the sequence now on the main layer; null
    // when none plays.
    virtual const animSEQ_PROPS* GetSequenceProps() const = 0;
    // That sequence's root velocity in the character's space.
    virtual m3dV GetSequenceRootVelocity() const = 0;
    // The character's space turned into world space (a direction).
    virtual m3dV ToWorld(const m3dV& direction) const = 0;
    // The animation's play rate.
    virtual float GetPlayRate() const = 0;
    // The main layer's time and its sequence's second mark time (0 with
    // fewer than two marks).
    virtual float GetTime() const = 0;
    virtual float GetSecondMarkTime() const = 0;
    // Whether the main layer's current state lets UP_ROT_BY_AF align the up axis.
    virtual bool AllowsUpAlignment() const = 0;
    // The pivot point in world space; false when there is none.
    virtual bool GetPivotPoint(m3dV& out) const = 0;
    // The body record's move vector as a velocity.
    virtual m3dV GetMoveVelocity(const bfsmBODY_DATA& body) const = 0;
    // Over the sequences mixed on the main layer whose MOTION is LOOP:
    // the sum of LINEAR_SPEED times mixing weight times playback factor.
    virtual float GetLoopSpeed() const = 0;
    // The mean of the character's three scale factors.
    virtual float GetMeanScale() const = 0;
    // The character's position.
    virtual m3dV GetPosition() const = 0;
};

// The tuning values of the movers.
struct bfsmMOVER_TUNING {
    bool smoothTurning = false;      // every ground mover turns smoothly
    float maxTurnStep = 180.0f;      // degrees a frame at most, smooth turning
    float flyTurnSpeed = 180.0f;     // degrees a second without TURN_SPEED
    float maxFlyAngle = 80.0f;       // "cs_fly_mini": the highest target-up turn
    float maxFlyStep = 2000000.0f;   // the longest approach step of a flight
};
bfsmMOVER_TUNING& bfsmMoverTuning();

// The base of the movement category: its operations do nothing (or
// answer zero, false). The ground kinds' rotation, integration, pivot
// check and velocity update are here too.
class bfsmCS_PART : public bfsmPART {
public:
    // The source outlives the part.
    explicit bfsmCS_PART(const bfsmMOVER_SOURCE& owner) : m_owner(&owner) {}
    // The part owns the source.
    explicit bfsmCS_PART(std::unique_ptr<bfsmMOVER_SOURCE> owner) : m_owner(owner.get()), m_owned(std::move(owner)) {}
    bfsmCS_PART* AsMoverPart() final { return this; }
    // Whether the part flies ("cs_fly" and its kinds): a flying character
    // does not fall.
    virtual bool IsFlying() const { return false; }

    virtual void ComputeMotion(bfsmBODY_DATA&, bfsmMOTION&) {}
    virtual void OnHook(int32_t) {}
    virtual void Reset() {}
    virtual m3dV GetVelocity() const { return {0.0f, 0.0f, 0.0f}; }
    virtual void MarkResume() {}
    virtual bool IsPhysical() const { return false; }
    virtual bool IsStuck() const { return false; }
    // Turns the current forward toward the target forward about the up axis.
    virtual void ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation);
    // Velocity integration: position + the move velocity x frame time x
    // movement scale x integration scale.
    virtual void Integrate(bfsmBODY_DATA& body, const m3dV& position, m3dV& out);
    // True unless pivot mode asks for a pivot on a looping sequence and the
    // owner has none; pivotWanted says whether the motion turns about it.
    virtual bool CheckPivot(bfsmBODY_DATA& body, bool& pivotWanted, m3dV& pivot);
    virtual void UpdateVelocity(bfsmBODY_DATA&) {}

    const bfsmMOVER_SOURCE& GetOwner() const { return *m_owner; }

    // The cover movement the character follows (null: none); the cover
    // system's movers read it.
    std::shared_ptr<hoINTERACTION> interaction;

protected:
    // The root-motion steps every kind runs.
    void RootMotion(bfsmBODY_DATA& body, bfsmMOTION& motion);

private:
    const bfsmMOVER_SOURCE* m_owner;
    std::unique_ptr<bfsmMOVER_SOURCE> m_owned;
};

// "cs_nophys".
class bfsmCS_NOPHYS : public bfsmCS_PART {
public:
    using bfsmCS_PART::bfsmCS_PART;
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override { RootMotion(body, motion); }
};

// "cs_phys": a velocity of its own on top of the root motion.
class bfsmCS_PHYS : public bfsmCS_PART {
public:
    using bfsmCS_PART::bfsmCS_PART;
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override;
    // Previous position = the owner's position; velocities zero.
    void Reset() override;
    m3dV GetVelocity() const override { return velocity; }
    void MarkResume() override { resume = true; }
    bool IsPhysical() const override { return true; }
    bool IsStuck() const override { return stuck; }
    void UpdateVelocity(bfsmBODY_DATA& body) override;

    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV integrated{0.0f, 0.0f, 0.0f};
    bool resume = false;
    m3dV previousPosition{0.0f, 0.0f, 0.0f};
    bool stuck = false;
};

// "cs_move_2_goal".
class bfsmCS_MOVE_2_GOAL : public bfsmCS_PHYS {
public:
    using bfsmCS_PHYS::bfsmCS_PHYS;
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override;
};

// "cs_floor_move_player".
class bfsmCS_FLOOR_MOVE_PLAYER : public bfsmCS_PHYS {
public:
    using bfsmCS_PHYS::bfsmCS_PHYS;
    // Loop-speed integration toward the goal while a looping sequence plays,
    // along the plane across the up axis (the goal's height is not walked);
    // a step longer than the way left ends on the goal.
    void Integrate(bfsmBODY_DATA& body, const m3dV& position, m3dV& out) override;
};

// The banked up vector of a flight: the target up leaned toward the
// movement by min(|movement| / frameTime x bankFactor, limit) degrees (the
// lean at most 89), about the axis target up x movement. The target up
// itself when the movement is zero or along it (or the frame time 0); zero
// when the target up is zero.
m3dV bfsmBankedUp(const m3dV& targetUp, const m3dV& movement, float frameTime, float limit, float bankFactor);

// "cs_fly".
class bfsmCS_FLY : public bfsmCS_PART {
public:
    using bfsmCS_PART::bfsmCS_PART;
    bool IsFlying() const final { return true; }
    void ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion) override;
    // A proportional turn toward the target forward about the up axis, then,
    // while this frame's flight translation is longer than 1e-6, the bank:
    // the up axis turned toward the banked up about the current forward
    // (gain 4 x frame time, at most bank speed x frame time).
    void ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation) override;

protected:
    // The rotation turning the up axis toward banked about the current forward.
    static m3dQUAT BankTurn(const bfsmMOVE_BLOCK& block, const m3dV& banked);
    // This frame's flight translation, before the root motion is added
    // (ComputeMotion sets it ahead of ComputeRotation).
    m3dV m_flight{0.0f, 0.0f, 0.0f};
};

// "cs_fly_mini".
class bfsmCS_FLY_MINI : public bfsmCS_FLY {
public:
    using bfsmCS_FLY::bfsmCS_FLY;
    // The clamped banking turn; the banked up goes into the block's bank
    // result (the target up when it is zero), and no bank turns the up axis
    // while the sequence has UP_ROT_RONLY.
    void ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation) override;
};

// One sequence mixed on the main layer.
struct bfsmLOOP_MIX {
    const animSEQ_PROPS* props = nullptr;
    float weight = 0.0f;
    float factor = 1.0f;   // the playback factor
};
// The loop speed of those mixes: the sum of LINEAR_SPEED x weight x factor
// over the ones whose MOTION is LOOP.
float bfsmLoopSpeed(const bfsmLOOP_MIX* mixes, int32_t count);

// The source over the body's first animation part (bfsmANIM_SIMPLE);
// every query answers zero, null or false while the body has none. The
// main layer (the set's part 0) answers: the sequence its tree heads to,
// its second event as the second mark, up alignment while the state it
// shows is the one it heads to (no transition under way), the loop speed
// over the leaves its tree mixes (weight and play rate of each). The pivot
// point is the world position of the instance's node "ROOT" (the part the
// root motion comes from); none without one.
std::unique_ptr<bfsmMOVER_SOURCE> bfsmAnimMoverSource(const bfsmBODY& body);

// Adds the six kinds to the movement table of the part kinds.
void bfsmRegisterMoverKinds();
