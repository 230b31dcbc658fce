// The dead behaviour bhvDEAD_BHV (kind DEAD 1, descriptor type "d_dead"):
// the last behaviour of an AI unit, set by its death handler.
//
// Activate drops the move request, lets the hideout agent update the
// unit's hideout (a unit in one is set to leave it) and, when the
// parameters held a death record and the shooting word lacks
// aiFLAG_NO_DEATH_EVENT, sends the body "hit__death" for the behaviour's
// copy of the record through the death event sender. The body's hit
// states read their own hit record, which the AI cannot build (the body
// library builds on it): the default sender sends the event without a
// record, and the body side installs one that builds its record. The corpse (the death handler's Finish) starts
// exactly once: at the first Update whose body shows "ragdoll", or at
// Finish, whichever comes first. Tick counts down the two fade timers
// drawn at start; the corpse's fade-out reads them. It never finishes by
// itself; its shoot, look and pose steps do nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_death.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_shared_ptr.h"

// The shooting word's bit that keeps the body's death event back.
inline constexpr uint32_t aiFLAG_NO_DEATH_EVENT = 0x20;
// The aim word's bit set while an activated dead behaviour runs.
inline constexpr uint32_t aiAIMWORD_DEAD = 0x40000;

// Sends the body the death event for the record; whether it was sent.
using bhvDEATH_EVENT_SENDER = bool (*)(aiUNIT& unit, const aiDEATH_RECORD& record);
// Installs the sender; null restores the default.
void bhvSetDeathEventSender(bhvDEATH_EVENT_SENDER sender);

class bhvDEAD_BHV : public bhvSIMPLE {
public:
    explicit bhvDEAD_BHV(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The instance's scale, the two timers, the copy of the death record;
    // clears aiAIMWORD_DEAD.
    void ApplyParams(const bhvPARAMS& params) override;
    // The base's Finish, then the corpse when not yet started.
    void Finish() override;
    void Update() override;
    void UpdateLate() override {}
    void UpdateBackground() override {}
    void Tick(float dt) override;
    void OnTop() override { DropMoveRequest(*this); }
    void Activate() override;
    void Deactivate() override { DropMoveRequest(*this); }
    const char* DescTypeName() const override { return "d_dead"; }
    void PoseStep() override {}
    void ShootStep() override {}
    void LookStep() override {}

    float BeforeFadeTimer() const { return m_beforeFade; }
    float FadeTimer() const { return m_fade; }
    float FadeDuration() const { return m_fadeDuration; }
    bool CorpseStarted() const { return m_corpseStarted; }
    const aiDEATH_RECORD* DeathRecord() const { return m_death.Get(); }
    const m3dV& InstanceScale() const { return m_scale; }

private:
    void StartCorpse();

    m3dV m_scale = {1.0f, 1.0f, 1.0f};
    float m_beforeFade = 0.0f;
    float m_fade = 0.0f;
    float m_fadeDuration = 0.0f;
    bool m_corpseStarted = false;
    bool m_activated = false;
    dsSHARED_PTR<aiDEATH_RECORD> m_death;
};
