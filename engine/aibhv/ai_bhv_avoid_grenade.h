// The grenade avoidance aiAVOID_GRENADE (kind 8, descriptor type
// "d_avoid", tag "undef": no hooks of its own), which AvoidGrenade pushes
// as "@Gren_Avoid@". On its parameters it chooses one body reaction
// (ai_bhv_avoid_reaction.h): with a roll allowed and an escape point free,
// a draw r in [0, 1) against the threshold x (0.5 with both rolls allowed,
// -1.0 with only "RollAway", 1.5 with only "RollAwayAndWait") gives roll
// and wait when x > r, else roll away; otherwise the unit falls down. It
// clears the unit's grenade-notice bit (aiFLAG2_GRENADE_AVOIDANCE) while
// it runs and sets it again at its end, whatever it was before.
//
// Frame: the delay runs down; the pose step starts the reaction once the
// delay is out; the reaction's timer runs; the late step finishes the
// behaviour once the reaction is done. Below the top it finishes at once;
// the grenade's removal stops the reaction ("impact_end").
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_avoid_reaction.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_ref.h"

class iaIACTOR;

class aiAVOID_GRENADE : public bhvSIMPLE {
public:
    explicit aiAVOID_GRENADE(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The simple layer's; the grenade, its id and the delay; the reaction
    // chosen; the unit's grenade-notice bit cleared.
    void ApplyParams(const bhvPARAMS& params) override;
    // An unfinished reaction stopped, the grenade-notice bit set, Complete.
    void OnEnded() override;
    // The simple layer's, then Finish once the reaction is done.
    void UpdateLate() override;
    void UpdateBackground() override { Finish(); }
    // The delay down (stopping at 0), then the reaction's Update.
    void Tick(float dt) override;
    // The grenade's removal (its id): the reaction stopped.
    void TopSignalI(int32_t value) override;
    const char* DescTypeName() const override { return "d_avoid"; }
    // The reaction started once the delay is out.
    void PoseStep() override;

    // The reaction for the flags (see the top).
    std::unique_ptr<aiAVOID_REACTION> ChooseReaction(const bhvAVOID_REACTIONS& flags);
    // The escape point away from the grenade (bhvFindEscapePoint).
    bool FindEscapePoint(m3dV& out);
    // The draw in [0, 1) of the reaction choice: the engine's generator.
    virtual float Draw();
    // The escape ray (bhvEscapeRayBlocked).
    virtual bool EscapeRayBlocked(const m3dV& from, const m3dV& to) const;

    const aiAVOID_REACTION* Reaction() const { return m_reaction.get(); }
    int32_t GrenadeId() const { return m_grenadeId; }
    float Delay() const { return m_delay; }

private:
    std::unique_ptr<aiAVOID_REACTION> m_reaction;
    dsWEAK_REF<iaIACTOR> m_grenade;
    int32_t m_grenadeId = -1;
    float m_delay = 0.0f;
};
