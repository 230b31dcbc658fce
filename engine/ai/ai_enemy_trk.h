// The unit's enemy trackers (the "enemy" subsystem) and the enemy
// controller that swaps them.
//
// A tracker answers every question about the unit's one current enemy and
// keeps the enemy geometry of the unit's state (aiSTATE::enemy) up to
// date. Kinds: the root (nothing; every query answers as without an enemy),
// none (no enemy; it keeps the notices), frozen (a 2 s pause between
// enemies) and given (a real target, a record of the AI system's target
// registry that the tracker holds a reference to).
//
// The controller (aiENEMY_CONTROLLER) gives the unit a given tracker for a
// target (SetEnemy) or a none tracker (ClearEnemy), and replaces an expired
// given tracker by a frozen one and an expired frozen one by none.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class aiTARGET;
struct aiENEMY_GEOMETRY;
class objINSTANCE;

class aiENEMY_TRK : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;

    virtual void GetFrame(m3dV& origin, m3dV& forward, m3dV& up) const;
    virtual float GetHeight() const { return 1.7f; }
    virtual m3dV GetVelocity() const { return {0.0f, 0.0f, 0.0f}; }
    virtual dsSTRING GetName() const { return dsSTRING("not selected"); }
    virtual objINSTANCE* GetEnemyInstance() const { return nullptr; }
    virtual iaIACTOR* GetEnemy() const { return nullptr; }
    virtual aiTARGET* GetTarget() const { return nullptr; }
    virtual bool IsFreeToReselect() const { return true; }
    virtual bool CanBeReplaced() const { return true; }
    // The tracker's enemy is the object (no enemy is the same as null).
    virtual bool IsSame(const iaIACTOR* object) const { return object == nullptr; }
    virtual bool IsPlayer() const { return false; }
    virtual bool IsBrain() const { return false; }
    virtual bool IsHostileActor() const { return false; }
    virtual bool IsFake() const { return false; }
    virtual bool IsFinished() const { return true; }
    virtual bool IsExpired() const { return true; }
    virtual bool IsShootable() const { return true; }
    virtual dsSTRID GetTeam() const;
    // Per frame: the notices; the given tracker also its visibility.
    void Update(float dt) override;
    virtual void Activate(bool visible) { (void)visible; }
    virtual void Recompute() {}
    // Moves the point to where a shot of the speed meets the moving enemy;
    // false when the shot cannot reach it.
    virtual bool LeadPoint(float speed, m3dV& point) const
    {
        (void)speed;
        (void)point;
        return false;
    }
    virtual float TimeSeen() const { return 0.0f; }
    virtual float TimeUnseen() const { return 0.0f; }
    virtual float TimeInCover() const { return 0.0f; }
    virtual float TimeExposed() const { return 0.0f; }
    virtual void Tick(float dt) { TickNotices(dt); }
    virtual void Lock(float time) { (void)time; }
    virtual void Spare(float time) { (void)time; }
    virtual void StorePosition() {}
    virtual float DistanceMoved() const { return 0.0f; }
    virtual void UpdateAimPoints() {}
    virtual void Notice(iaIACTOR* object) { (void)object; }
    virtual bool IsNone() const { return false; }
    virtual bool IsFrozen() const { return false; }
    virtual bool IsGiven() const { return false; }
    virtual void Describe(dsSTRING& text) const { text += " base system(do nothing)."; }
    virtual void UpdateNotices() {}
    virtual void TickNotices(float dt) { (void)dt; }
};

// The base of the none, frozen and given trackers: notices and sighting.
class aiENEMY_TRK_COMMON : public aiENEMY_TRK {
public:
    using aiENEMY_TRK::aiENEMY_TRK;
    bool IsShootable() const override;
    void Activate(bool visible) override;
    // Refreshes the notice list: with a live enemy and the notice watch on,
    // the registry's targets within 3 of the unit or that have it in view;
    // then the entries gone, invalid or run out are removed.
    void UpdateNotices() override;
    void TickNotices(float dt) override;
    // The object noticed for 5 s (its time renewed when listed); nothing
    // for null and for the enemy.
    void Notice(iaIACTOR* object) override;
    virtual void ForceSeen();
    virtual void ForceUnseen();
};

class aiENEMY_TRK_NONE : public aiENEMY_TRK_COMMON {
public:
    using aiENEMY_TRK_COMMON::aiENEMY_TRK_COMMON;
    // ResetEnemyData: the enemy geometry back to its defaults, the notices
    // emptied.
    void Recompute() override;
    bool IsNone() const override { return true; }
    void Describe(dsSTRING& text) const override { text += "none (system is zero)"; }
};

class aiENEMY_TRK_FROZEN : public aiENEMY_TRK_COMMON {
public:
    using aiENEMY_TRK_COMMON::aiENEMY_TRK_COMMON;
    bool IsExpired() const override { return m_freeze < 0.000001f; }
    void Tick(float dt) override;
    bool IsFrozen() const override { return true; }
    void Describe(dsSTRING& text) const override { text += " name: frozen"; }
    float GetFreezeLeft() const { return m_freeze; }

private:
    float m_freeze = 2.0f;
};

class aiENEMY_TRK_GIVEN : public aiENEMY_TRK_COMMON {
public:
    // Takes a reference to the target's record (acquired by the caller) and
    // a share of it, so the record outlives its registry entry while the
    // tracker holds it; a unit not given the enemy by script counts as its
    // attacker.
    aiENEMY_TRK_GIVEN(aiUNIT* unit, aiTARGET* target);
    ~aiENEMY_TRK_GIVEN() override;

    void GetFrame(m3dV& origin, m3dV& forward, m3dV& up) const override;
    float GetHeight() const override;
    m3dV GetVelocity() const override;
    dsSTRING GetName() const override;
    objINSTANCE* GetEnemyInstance() const override;
    iaIACTOR* GetEnemy() const override;
    aiTARGET* GetTarget() const override { return m_target.Get(); }
    bool IsFreeToReselect() const override;
    bool CanBeReplaced() const override;
    bool IsSame(const iaIACTOR* object) const override;
    bool IsPlayer() const override;
    bool IsBrain() const override;
    bool IsHostileActor() const override;
    bool IsFake() const override;
    bool IsFinished() const override;
    bool IsExpired() const override { return IsFinished() && m_finishGrace < 0.000001f; }
    dsSTRID GetTeam() const override;
    void Update(float dt) override;
    // UpdateGeometry.
    void Recompute() override;
    // With the AI system's lead switch on: the point where a shot of the
    // speed meets the enemy moving at its velocity (a still enemy keeps the
    // point); false when the shot is not faster than the enemy's crossing
    // speed or would never close in.
    bool LeadPoint(float speed, m3dV& point) const override;
    float TimeSeen() const override { return m_timeSeen; }
    float TimeUnseen() const override { return m_timeUnseen; }
    float TimeInCover() const override;
    float TimeExposed() const override;
    void Tick(float dt) override;
    void Lock(float time) override { m_lock = time; }
    void Spare(float time) override;
    void StorePosition() override;
    float DistanceMoved() const override;
    void UpdateAimPoints() override;
    bool IsGiven() const override { return true; }
    // The enemy's name, " [given]" when given by script, " (Locked: %2.4f s)"
    // while locked.
    void Describe(dsSTRING& text) const override;
    void ForceSeen() override;
    void ForceUnseen() override;

    bool IsGivenByScript() const { return m_given; }
    float GetLockTime() const { return m_lock; }

private:
    void UpdateVisibility();
    void SetSeen(const m3dV* point);
    void Lose();

    dsSHARED_PTR<aiTARGET> m_target;   // a registry reference, released at the end
    bool m_given;
    float m_playerGrace = 0.0f;
    float m_lock;
    float m_finishGrace = 2.0f;
    float m_timeSeen = 0.0f;
    float m_timeUnseen = 0.0f;
    float m_dt = 0.0f;   // the frame time of the last Update
    m3dV m_stored;
};

// A point's image in the enemy's frame (its offset from the enemy's origin
// along the side, up and forward axes), as the aim points' images and the
// last seen points are kept, and the world point of such an image again
// (the frame's axes are orthonormal).
m3dV aiEnemyImageOf(const aiENEMY_GEOMETRY& enemy, const m3dV& point);
m3dV aiEnemyPointOfImage(const aiENEMY_GEOMETRY& enemy, const m3dV& image);

// The side of a point seen from the unit's quarter origin: "front", "back",
// "up", "down", "right" or "left" by the largest projection on its axes
// (ties go to forward, then up).
dsSTRID aiEnemySide(const m3dV& quarterOrigin, const m3dV& forward, const m3dV& up, const m3dV& right,
                    const m3dV& point);
// The reticle measure's step: above 30 degrees of aim angle the miss is 15
// at once; else it moves toward min(miss length, 15) by at most
// 15 x dt / stabilise.
float aiReticleMissStep(float current, float aimAngle, float missLength, float dt, float stabilise);

// Swaps the unit's trackers.
class aiENEMY_CONTROLLER {
public:
    // A given tracker for the object's record (acquired from the AI
    // system's registry), activated as seen or not; refused (false) without
    // an AI system or a record, or when the filter refuses the record.
    static bool SetEnemy(aiUNIT& unit, iaIACTOR* object, bool visible, bool (*filter)(aiTARGET&, aiUNIT&));
    // A none tracker.
    static void ClearEnemy(aiUNIT& unit);
    // An expired given tracker gives way to a frozen one, an expired frozen
    // one to none. Then the unit's hideout word reports whether it has an
    // enemy (0x10) and whether it sees it (0x20).
    static void Update(aiUNIT& unit);
};
