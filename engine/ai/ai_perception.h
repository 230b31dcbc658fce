// The unit's non-visual perception (the FULL "perc" subsystem): hearing
// radii and the reticle time constant in the unit's state, short-lived
// hearing marks, one current danger (grenade, bonfire, timed bomb), the
// dodge of a flying object, the damage attackers deal the unit (enough of
// it switches the enemy to the attacker), the damage the unit deals its
// enemies ("OnEnemyDamaged") and its battle state ("OnBattleChanged").
//
// A noise, danger or damage whose point or amount is not finite is ignored:
// it would poison the accumulators and scores for the rest of the level.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

// The danger kinds.
enum : int32_t { aiDANGER_NONE = 0, aiDANGER_GRENADE = 1, aiDANGER_BONFIRE = 2, aiDANGER_TIMED_BOMB = 3 };

// The danger a unit may avoid.
struct aiDANGER_RECORD {
    int32_t kind = aiDANGER_NONE;
    bool active = false;
    int32_t objectId = -1;
    float delay = -1.0f;
    bool resetMark = false;      // the danger flag: the fire hurt the unit
    dsVECTOR<int32_t> ignored;   // grenade ids not to avoid again
};

// The switch flags the perception keeps.
enum : uint32_t {
    aiSWITCH_STEP_MARK = 0x20,
    aiSWITCH_SHOT_MARK = 0x40,
    aiSWITCH_YIELD_WAY = 0x400000,
};
// The state flags that force the battle state (aiSTATE::flags).
enum : uint32_t { aiFLAG2_BATTLE_ON = 0x1, aiFLAG2_BATTLE_OFF = 0x2 };

// The unit's battle-mode switches on its state flag word: forced war and
// peace are the perception's aiFLAG2_BATTLE_ON and aiFLAG2_BATTLE_OFF
// (which its battle update obeys), and the lock held while
// "OnBattleChanged" runs from a switch (the stack-stepped flag owns
// 0x20000, so the lock has its own bit). The battle bit is the switch
// word's aiSWITCH_IN_BATTLE.
enum : uint32_t { aiFLAG2_BATTLE_LOCK = 0x80000 };
// Nothing while locked; else forced war on, peace off, battle on, and
// "OnBattleChanged(true)" when the battle bit was off.
void aiForceWar(aiUNIT& unit);
// The mirror of aiForceWar.
void aiForcePeace(aiUNIT& unit);
// Both forced bits off, locked or not; the battle bit kept.
void aiAutoBattle(aiUNIT& unit);

// The NULL perception: only "timeStabilizeReticle" is accepted (and not
// stored).
class aiPERCEPTION_NULL : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual void Init() {}
    virtual void Tick(float dt) { (void)dt; }
    virtual bool SetParam(const char* name, float value);
    virtual float GetValue(dsSTRID key) const
    {
        (void)key;
        return 0.0f;
    }
    virtual void MarkShot() {}
    virtual void MarkStep() {}
    virtual void FlyingObject(const m3dV& point) { (void)point; }
    virtual void NoticeBonfire(const iaIACTOR* object) { (void)object; }
    virtual void NoticeTimedBomb(const iaIACTOR* object) { (void)object; }
    virtual void NoticeGrenade(const iaIACTOR* object) { (void)object; }
    virtual void DangerGone(const iaIACTOR* object) { (void)object; }
    // The unit damaged the object; whether it killed an enemy.
    virtual bool DamageDealt(const iaIACTOR* object, float amount, bool killed)
    {
        (void)object;
        (void)amount;
        (void)killed;
        return false;
    }
    virtual void Hit(iaIACTOR* attacker, float amount)
    {
        (void)attacker;
        (void)amount;
    }
    virtual void SwitchToAttacker(iaIACTOR* object) { (void)object; }
    // Notices are refused: another danger is held, a special action runs,
    // or the unit cannot avoid grenades.
    virtual bool AvoidanceBlocked() const { return true; }
    // A debug pause (the AI manager's debug pause hook; byDebug true from
    // it): a paused hearing system takes no frame and no timer step. The
    // null one has nothing to pause.
    virtual void SetPaused(bool paused, bool byDebug)
    {
        (void)paused;
        (void)byDebug;
    }
    virtual bool IsPaused() const { return false; }
};

class aiPERCEPTION : public aiPERCEPTION_NULL {
public:
    using aiPERCEPTION_NULL::aiPERCEPTION_NULL;
    int32_t GetKind() const override;
    // The danger's time-out (not while the stack holds it: pending, state
    // 2, or taken up by a behaviour, 4), the damage report, the battle state.
    void Update(float dt) override;
    // The class's hearing radii and grenade radius.
    void Init() override;
    // The marks, the danger delay, the report cooldown, the accumulator
    // ("speedEnemyDamagedDec" a second) and the damage map decay.
    void Tick(float dt) override;
    // "radHearShot", "radHearRun", "radHearWalk", "isYieldWay",
    // "timeStabilizeReticle" (at least 0.000001); false for other names.
    bool SetParam(const char* name, float value) override;
    // "ENEMY_DAMEGED_ACCUM": the damage dealt to enemies not yet reported.
    float GetValue(dsSTRID key) const override;
    void MarkShot() override;
    void MarkStep() override;
    // Within "distFlyObjAfraid": a dodge from the collision list (nearer
    // than "distFlyObjCollision") or, when the side step is clear, the
    // afraid list; the side away from the object.
    void FlyingObject(const m3dV& point) override;
    // A danger recorded (none held, the unit able to avoid it; a grenade
    // not among the ignored ids) is posted to the stack (PostDanger).
    void NoticeBonfire(const iaIACTOR* object) override;
    void NoticeTimedBomb(const iaIACTOR* object) override;
    void NoticeGrenade(const iaIACTOR* object) override;
    // The record forgets the object (cleared when it holds it: a danger
    // taken up is over, the stack's state 0; the id leaves the ignored
    // ones), then the stack's top hears of it (TopSignalI with the id).
    void DangerGone(const iaIACTOR* object) override;
    bool DamageDealt(const iaIACTOR* object, float amount, bool killed) override;
    // A hostile attacker's damage accumulates; at "injDmgToChangeEnemy" the
    // first attacker in the map to reach it becomes the enemy. A fire of the
    // danger list that hits the unit becomes its danger with the danger
    // flag (resetMark) set.
    void Hit(iaIACTOR* attacker, float amount) override;
    void SwitchToAttacker(iaIACTOR* object) override;
    bool AvoidanceBlocked() const override;
    void SetPaused(bool paused, bool byDebug) override
    {
        (void)byDebug;
        m_paused = paused;
    }
    bool IsPaused() const override { return m_paused; }

    const aiDANGER_RECORD& GetDanger() const { return m_danger; }
    // The danger's id joins the ids not to avoid again (also -1) and the
    // record is cleared (an avoidance has taken the danger over).
    void MarkDangerHandled();
    float GetDamageOf(const iaIACTOR* attacker) const;
    int32_t CountAttackers() const { return m_damage.Count(); }
    float GetDisableTime() const { return m_disable; }
    float GetGrenadeRadius() const { return m_grenadeRadius; }

private:
    struct DAMAGE {
        dsWEAK_REF<iaIACTOR> attacker;
        float amount = 0.0f;
    };
    // The recorded danger made the stack's pending danger (its kind and the
    // distance to the object), which the stack hands to its top's hook.
    void PostDanger(const iaIACTOR* object);
    // The damage map and the enemy switch of a hostile attacker's hit.
    void HitByEnemy(iaIACTOR* attacker, float amount);
    // Kind 0, not active, id -1, delay -1.0, mark clear; the ignored ids kept.
    void ClearDanger();
    void ReportEnemyDamage();
    void UpdateBattleState();
    bool IsHostile(const iaIACTOR* attacker) const;

    float m_shotMark = 0.0f;
    float m_stepMark = 0.0f;
    float m_enemyDamage = 0.0f;
    int32_t m_enemiesKilled = 0;
    float m_reportCooldown = 0.0f;
    dsVECTOR<DAMAGE> m_damage;   // in the order the attackers were met
    float m_disable = 0.0f;
    aiDANGER_RECORD m_danger;
    float m_grenadeRadius = 0.0f;
    bool m_paused = false;
};
