// gravBODY_PHYS: the physics layer of gravity bodies, the base of every
// kind that moves physics bodies (rigid groups, ragdolls, characters). On
// top of gravBODY it follows gravity sources (zones, domains, the default
// gravity), carries out gravity pumps with their relax timers, delays a
// pump or a smooth source change by one shared timer, and steers to the
// gravity link's hold target through its hold link (grav_sync_entry.h).
//
// The kinds answer the physical operations (position, mass, velocities,
// bounds, angles, damping, the motion records); this layer only decides
// what to ask of them.
//
// Pump admission: lowering (amount below 0) needs a non-zero gravity and
// gives max(0, magnitude + amount), or 0 for an instant category; raising
// needs a magnitude of at most W + 1e-6 (W the world gravity strength) and
// gives magnitude + amount, or W + amount for an instant category. A body
// whose gravity was never set counts as having W.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/gravity/grav_body.h"
#include "game/gravity/grav_sync_entry.h"

class gravBODY_PHYS : public gravBODY {
public:
    // Category and handler map from the property (either may be null).
    gravBODY_PHYS(droPHYS_CATEGORY* category, dsPTR_MULTIMAP* handlers);
    ~gravBODY_PHYS() override;

    // The float-away record, the source lookups, the shared pending timer,
    // and the steering while held with an active hold link.
    void Update(float dt) override;
    bool Pump(float amount, const m3dV& position, iaIACTOR* pumper) override;
    // Stores the pump; it happens when a delay drawn in [0,
    // pumpStartDelayTime] has passed (Update). True: accepted.
    bool PumpDelayed(float amount, const m3dV& position, iaIACTOR* pumper) override;
    void Hold(const m3dV& position, const m3dQUAT& rotation, float strength) override;
    void SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength) override;
    void ResetToNormalGravity() override;
    void ApplyConstGravity() override;
    void CopyStateFrom(const gravBODY& other, bool applyGravity) override;
    void Grab() override;
    void ReleaseHold() override;
    void SetGravitySource(droGRAVITY_SOURCE* source) override;
    bool IsManipulable() const override;

    // Steering to position and rotation (see grav_body_phys.cpp) with the
    // last frame time.
    void Steer(const m3dV& position, const m3dQUAT& rotation, float linearStiffness, float linearTime, float linearGain,
               float angularStiffness, float angularTime, float angularGain);

    // Gives the body its hold link (the kinds build it); replaces and
    // deletes an earlier one.
    void SetHoldLink(std::unique_ptr<gravSYNC_ENTRY> link) { m_holdLink = std::move(link); }
    gravSYNC_ENTRY* GetHoldLink() const { return m_holdLink.get(); }

    // The pending record: its source (null when none or dead), its timer
    // (-1 idle) and the timer's start value.
    droGRAVITY_SOURCE* GetPendingSource() const { return m_pendingSource.Get(); }
    float GetPendingTimer() const { return m_pendingTimer; }
    float GetPendingStart() const { return m_pendingStart; }
    bool HasDelayedPump() const { return m_delayedPump; }

protected:
    // The pump admission; false when refused, else the new magnitude.
    bool Admit(float amount, float& magnitude) const;
    // Unless held, the pending timer counts down; when it runs out a stored
    // pump is performed (with no pending source) or a pending smooth change
    // applied.
    void AdvancePending(float dt);
    // While held with a steering hold link, holds toward the link's target.
    void SteerToHoldTarget();
    // The push with spin of the physics kinds: the relax timer 1e-6 (the
    // next countdown relaxes a pumped body); a push shorter than 1e-6 stops
    // the body, another spins it about the category's axis turned by the
    // orientation (or a random axis) at a speed of its range and applies
    // the impulse; then damping 0.
    void PushWithSpin(const m3dV& impulse, const m3dMATR& orientation);
    // The frame time of the last Update, which steering uses; kinds with
    // an Update of their own set it.
    float GetLastDt() const { return m_lastDt; }
    void SetLastDt(float dt) { m_lastDt = dt; }

private:
    // Applies a source as SetGravitySource does; `force` applies it even
    // when it is the current one.
    void ApplySource(droGRAVITY_SOURCE* source, bool force);

    dsWEAK_REF<droGRAVITY_SOURCE> m_pendingSource;
    float m_pendingTimer = gravNOT_SET;
    float m_pendingStart = gravNOT_SET;
    float m_delayedAmount = 0.0f;
    m3dV m_delayedPosition = {0.0f, 0.0f, 0.0f};
    dsWEAK_REF<iaIACTOR> m_delayedPumper;
    bool m_delayedPump = false;
    float m_lastDt = 0.0f;
    // A source stored while held, not applied yet.
    bool m_sourceUnapplied = false;
    // The delay the pump being performed waited for (0 for a direct pump).
    float m_lastDelay = 0.0f;
    std::unique_ptr<gravSYNC_ENTRY> m_holdLink;
};
