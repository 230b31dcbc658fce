// droBHV_ZERO_SHOOT: the zero-gravity shooting behaviour, kind ZERO_SHOOT
// (34), descriptor type "d_simple". The unit floats where it is and shoots
// while its no-shoot time allows, holds fire after long bursts and ends
// after an optional duration.
//
// Start: the shooting switches (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT) on; a
// request time above 1e-6 becomes the duration (endless otherwise); the
// no-shoot time taken over from the unit's motion state (TakeNoShootTime,
// which also runs when "ForbidShootIn0SNS" is called on a running one).
//
// Shot gate, in order: no shot while the no-shoot time is above 1e-6;
// none without bhvSHOOT_ALLOWED; the burst limit: with the unit's burst
// counter n above 9 the AI system's burst reference v (0.7 v while n is at
// most 19) is compared with 20, and at 20 or more the weapon user is handed
// request 9 (hold fire) and no shot goes; then the simple layer's gate.
//
// Register the game's behaviour classes into the engine's kind-to-class
// table with droRegisterGameBehaviours (the game's registration does, and
// "aitool kinds -game" prints the table with them).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"

inline constexpr int32_t droBHV_ZERO_SHOOT_KIND = 34;
// The request name the zero-gravity entry pushes it under.
inline constexpr const char* droTOTAL_0G_NAME = "@total_0g@";
// The burst counter's thresholds and the compared value's limit.
inline constexpr int32_t droBURST_SOFT = 9;
inline constexpr int32_t droBURST_HARD = 19;
inline constexpr float droBURST_SOFT_FACTOR = 0.7f;
inline constexpr float droBURST_HOLD = 20.0f;
// The weapon user's request that holds fire.
inline constexpr int32_t droHOLD_FIRE_REQUEST = 9;

// The request: the simple behaviour's, with its time (seconds; at most
// 1e-6: endless).
class droZERO_SHOOT_PARAMS : public bhvSIMPLE_PARAMS {
public:
    droZERO_SHOOT_PARAMS() { kind = droBHV_ZERO_SHOOT_KIND; }
    float time = 0.0f;
};

class droBHV_ZERO_SHOOT : public bhvSIMPLE {
public:
    explicit droBHV_ZERO_SHOOT(aiUNIT* owner) : bhvSIMPLE(owner) {}

    // A fresh kind-34 request with every default.
    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's, then the start above. The time of a zero-gravity
    // request, or of an SNS request the game's factory turned into this one.
    void ApplyParams(const bhvPARAMS& params) override;
    // The duration and the no-shoot time count down (m3dCountDown).
    void Tick(float dt) override;
    // Marked valid; with bhvSHOOT_SIDE_LOW and no hideout-word 0x20, no
    // direct fire.
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    // The simple layer's late step, then the end once a given duration has
    // run out.
    void UpdateLate() override;
    bool ShotGate() override;
    const char* Tag() const override { return "ZERO_SHOOT"; }
    const char* DescTypeName() const override { return "d_simple"; }

    // A game unit's (kv_brain) motion-state no-shoot time becomes the
    // behaviour's and the motion state's is reset to 0; other units keep
    // theirs.
    void TakeNoShootTime();

    float Duration() const { return m_duration; }
    float NoShootTime() const { return m_noShootTime; }
    bool IsEndless() const { return m_endless != 0; }

private:
    float m_duration = 0.0f;
    float m_noShootTime = 0.0f;
    uint8_t m_endless = 1;
};

// The burst limit's answer for a counter and reference: whether fire is
// held (the compared value is 20 or more).
bool droBurstHoldsFire(int32_t counter, float reference);

// Adds the game's behaviour classes (ZERO_SHOOT, ZERO_PATH, ZERO_HO,
// DRO_MAJOR_PATH, TEACH_HO) to the engine's factory
// table; false when one does not register.
bool droRegisterGameBehaviours();
