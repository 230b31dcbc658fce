// The bonfire avoidance aiAVOID_BONFIRE (kind 9, descriptor type "d_avoid",
// tag "undef"), which AvoidBonfire pushes as "@Bonfire_Avoid@". It takes
// the unit's danger up (the stack's pending-danger state 4). Without
// "RollAway" it ends 0.1 s later without moving; with it the unit rolls to
// an escape point away from the fire at its first pose step and the
// behaviour ends 0.75 s after; with no escape point free it fails. Left
// without a pose step it ends after 8.0 s. The removal of a danger ends it
// once the unit's danger record holds none. Its end releases the danger
// it took up.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/m3d/m3d_vector.h"

// The bonfire avoidance's times.
inline constexpr float aiBONFIRE_TIMEOUT = 8.0f;
inline constexpr float aiBONFIRE_NO_ROLL_TIME = 0.1f;
inline constexpr float aiBONFIRE_ROLL_TIME = 0.75f;

class aiAVOID_BONFIRE : public bhvSIMPLE {
public:
    explicit aiAVOID_BONFIRE(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's; the danger taken up; then the timer of no roll,
    // or the escape point (Fail without one).
    void ApplyParams(const bhvPARAMS& params) override;
    // The danger taken up released (the stack's state 4 back to 0, so the
    // unit may notice dangers again once its record times out), Complete.
    void OnEnded() override;
    // The timer down; Finish once it has run out.
    void Tick(float dt) override;
    // A danger's removal: Finish once the unit's danger kind is 0.
    void TopSignalI(int32_t value) override;
    const char* DescTypeName() const override { return "d_avoid"; }
    // The pending roll to the escape point, then 0.75 s.
    void PoseStep() override;

    // The escape point away from the fire of the danger id (from the AI
    // system's danger list).
    virtual bool FindEscapePoint(m3dV& out);
    // The escape ray (bhvEscapeRayBlocked).
    virtual bool EscapeRayBlocked(const m3dV& from, const m3dV& to) const;

    const m3dV& EscapePoint() const { return m_escapePoint; }
    bool EscapePending() const { return m_escapePending; }
    float Timer() const { return m_timer; }
    int32_t DangerId() const { return m_dangerId; }

private:
    m3dV m_escapePoint = {0.0f, 0.0f, 0.0f};
    bool m_escapePending = false;
    float m_timer = aiBONFIRE_TIMEOUT;
    int32_t m_dangerId = -1;
};
