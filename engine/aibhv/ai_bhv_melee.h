// The melee behaviour bhvMELEE (kind 19, descriptor type "d_melee", tag
// "MEL"): the unit closes in on its enemy and fights it hand to hand.
//
// While it runs the unit either keeps its place and only turns to face the
// enemy (MEL_KeepPos), or moves to a melee point next to the enemy
// (MEL_AllowMove, the start): the enemy itself when nearer than 1.55, else
// 1.5 short of the enemy's reference point on the unit's side. The point is
// re-planned every frame, and only every 0.5 s once the enemy is nearer
// than 3.0. The weapon user performs the blows from the shoot request the
// simple layer builds each step (request bits 0x30000).
//
// It ends when the block's time limit runs out (0: no limit), on a
// goal-blocked or stuck notice, on AnyQuery, or, keeping its place, when
// the weapon user refused the last request under combat-word bit
// 0x2000000; else from outside. The unit is not optimised away while it
// runs; Finish gives the flag back from "abilOptimizable".
//
// The minigame: the script names a smart object (MEL_NotifyMinigameSmtObj),
// which keeps its minigame use points that admit the unit; MEL_Can-
// UseMinigameSmt asks whether one can be used now and MEL_UseMinigameSmt
// pushes the smart-object behaviour (kind 25, bhvSMART_PARAMS) for
// it over the melee.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"
#include "engine/smart/so_minigame.h"

class sslCLASS_REF;
class sslOBJ_REF;

// The AI state bits the melee writes and reads.
enum : uint32_t {
    aiAIMWORD_IN_MELEE = 0x2000000,       // aim word: the unit fights hand to hand
    aiAIMWORD_MELEE_MOVING = 0x8000000,   // aim word: with movement
    aiCOMBAT_MELEE = 0x10,                // combat word, written each step
    aiCOMBAT_MELEE_APPROACH = 0x200,      // combat word: send the approach event, do not move
    aiCOMBAT_MELEE_END = 0x2000000,       // combat word: a refused blow ends a melee keeping its place
};

// The time limit (seconds) of a block without one.
inline constexpr float bhvMELEE_NO_LIMIT = 0.0f;
// Closer than this to the enemy the melee point is re-planned every
// bhvMELEE_REPLAN seconds, farther every frame.
inline constexpr float bhvMELEE_NEAR = 3.0f;
inline constexpr float bhvMELEE_REPLAN = 0.5f;
// How long the enemy is held and the current strike kept busy when a
// minigame starts.
inline constexpr float bhvMELEE_MINIGAME_HOLD = 7.0f;

class bhvMELEE_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvMELEE_PARAMS() { kind = bhvMELEE_KIND; }
    float timeLimit = bhvMELEE_NO_LIMIT;   // seconds; 0: none
};

class bhvMELEE : public bhvSIMPLE {
public:
    explicit bhvMELEE(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The time limit of the block (above 1e-6); request bits 0x30000; the
    // optimisation flag and aim-word bit 0x1 cleared.
    void ApplyParams(const bhvPARAMS& params) override;
    // The optimisation flag from "abilOptimizable", then the base Finish.
    void Finish() override;
    void Update() override;
    // The simple layer's step, then the time-limit test.
    void UpdateLate() override;
    void Tick(float dt) override;
    // "On_MEL_Init" (its answer is not used).
    void OnStart() override;
    void NoticeGoalBlocked(float amount) override;
    void NoticeStuck() override;
    // Finishes; false.
    bool AnyQuery() override;
    const char* Tag() const override { return "MEL"; }
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    const char* DescTypeName() const override { return "d_melee"; }
    void PoseStep() override;

    void KeepPos() { m_allowMove = false; }
    void AllowMove() { m_allowMove = true; }
    bool MayMoveToEnemy() const { return m_allowMove; }
    // The point the unit moves to (see the top).
    m3dV MeleePoint() const;
    float TimeLimit() const { return m_timeLimit; }
    bool HasTimeLimit() const { return !m_noTimeLimit; }
    float ReplanTimer() const { return m_replan; }

    // The minigame (see the top). Notify forgets the recorded object and
    // records the host the script object stands for when at least one of
    // its points admits the unit.
    void NotifyMinigame(const sslOBJ_REF& object);
    void NotifyMinigameHost(const dsSHARED_PTR<smtMINIGAME_HOST>& host);
    bool CanUseMinigame(bool allowEnemyInHideout) const;
    bool UseMinigame(const char* name);
    // The first usable entry's index; -1 for none or without an object.
    int32_t UsableMinigameEntry() const;
    int32_t MinigameEntryCount() const { return m_entries.Count(); }
    const smtMINIGAME_HOST* MinigameHost() const { return m_minigame.Get(); }

private:
    void Replan();
    // The entry admitted and not refused by the object.
    bool MinigameEntryOpen(int32_t index) const;

    float m_timeLimit = 0.0f;
    float m_replan = 0.0f;
    bool m_noTimeLimit = true;
    bool m_allowMove = true;
    dsSHARED_PTR<smtMINIGAME_HOST> m_minigame;
    dsVECTOR<smtUSE_POINT> m_entries;
};

// The unit's current behaviour when it is an unfinished melee; null.
bhvMELEE* bhvCurrentMelee(aiUNIT& unit);

// The "MEL_" script functions on the unit's script class; false when one
// does not bind.
bool bhvRegisterMeleeScriptFunctions(const sslCLASS_REF& unitClass);
