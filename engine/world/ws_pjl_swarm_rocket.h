// The swarm rocket "ws_pjl_swarm_rocket" (an entity class under
// "pjl_base"): a projectile that weaves around its launch velocity and
// homes on the point its shooter aimed at. Rockets fired together take
// different phases from their network ids, so a salvo spreads; a player's
// rocket is held during its birth stage from pitching past the player's
// aim. The flight follows from the launch data alone (start, velocity,
// target, shooter axes, network id), so every machine that has the launch
// record (ws_pjl_swarm_sync.h) flies the same path.
//
// Class keys after the projectile's (all 0, no curve, by default):
// "normAccel" (radians per second of the weave), "birthStageDuration"
// (seconds), "distStartFadeCorrection" (the remaining distance over which
// homing fades out), and the curves over the physics point's age
// "swarmRadius" (the weave's amplitude), "speedValue" (replaces the speed),
// "correctionCoeff" (the share of the angle to the target turned each
// update, held to 1), "birthStageCorrectionCoeff" (the birth stage's extra
// turn back). A missing curve reads 0.
//
// Each update, after the projectile's: v = V0 + R (sin(w + px), cos(w +
// py), sin(w + pz)) with w = "normAccel" x t; in the birth stage a
// direction pitched past the aim A (about the shooter's side X, from its
// up U) is turned back; while nearer to the start than the target's
// distance D, v turns towards the target by the faded coefficient (never
// again once past D); "speedValue" sets its length. The point's
// straight-flight flag 0x2000 is cleared.
//
// Main thread only.
#pragma once

#include "engine/attack/pjl_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class wsPJL_SWARM_ROCKET_DESC : public pjlBASE_DESC {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    float normAccel = 0.0f;
    float birthStageDuration = 0.0f;
    float distStartFadeCorrection = 0.0f;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> swarmRadius;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> speedValue;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> correctionCoeff;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> birthStageCorrectionCoeff;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

// The launch data another machine needs to fly the same rocket.
struct wsSWARM_LAUNCH {
    // The zero vector: no target.
    m3dV target{0.0f, 0.0f, 0.0f};
    // The zero vector: no birth-stage hold.
    m3dV aim{0.0f, 0.0f, 0.0f};
    m3dV up{0.0f, 0.0f, 0.0f};
    m3dV side{0.0f, 0.0f, 0.0f};
};

class wsPJL_SWARM_ROCKET : public pjlBASE {
public:
    // The projectile's Init, then the launch data: the start and velocity
    // from the point; with a weapon whose target record is valid the
    // target, then with a shooter instance its up and side axes, then with
    // a player camera its view's forward axis as the aim. False without
    // launch parameters or a physics point. A rocket made from another
    // machine's record takes the record's data instead (its replicator).
    bool Init(intptr_t data) override;
    // The phases, seeded from the start and the network id.
    void OnLevelStarted() override;
    // The projectile's update, then the velocity (see the top).
    void Update() override;
    // A rocket owned here tells the other machines where it went off
    // ("wsPJL_SWARM_COLLIDE"), while a session runs.
    void OnCollide(const m3dV& position, const dspPARAMS* params) override;

    // The record's launch data; the start (the point's position once it
    // flies) and the target's distance from it anew.
    void SetLaunch(const wsSWARM_LAUNCH& launch);
    const wsSWARM_LAUNCH& GetLaunch() const { return m_launch; }
    // The phases for network id `netId`: seeded values in [0, 90] at the
    // start with salts netId + 1, + 10, + 21.
    void ComputePhases(int32_t netId);
    const m3dV& GetPhases() const { return m_phases; }
    const m3dV& GetStart() const { return m_start; }
    const m3dV& GetLaunchVelocity() const { return m_velocity0; }
    float GetTargetDistance() const { return m_targetDistance; }
    bool HasPassedTarget() const { return m_passedTarget; }
    float GetAge() const { return m_age; }
    const wsPJL_SWARM_ROCKET_DESC* SwarmDesc() const;

private:
    m3dV BirthStageHold(const m3dV& v, float curveAge) const;
    m3dV Home(const m3dV& v, float curveAge);

    m3dV m_velocity0{0.0f, 0.0f, 0.0f};
    m3dV m_start{0.0f, 0.0f, 0.0f};
    m3dV m_phases{0.0f, 0.0f, 0.0f};
    wsSWARM_LAUNCH m_launch;
    float m_age = 0.0f;
    float m_targetDistance = 0.0f;
    bool m_passedTarget = false;
};

// Registers "ws_pjl_swarm_rocket" under "pjl_base" and its replicator
// "prop_swarm_pjl_replicator" under "prop_pjl_replicator" (once); true,
// nothing done, before the projectile class exists.
bool wsRegisterSwarmRocket();
