// The scripted fight behaviour bhvHLB (descriptor type "d_hlb", tag "HLB",
// kind 24): a major behaviour that hands the unit's fight to its script.
// Every time it is on top it asks the hook "SubBhvEnd" what to do next; a
// script that does not answer gets KeepPos(false, 0), a flank ("$FLANK")
// or a stand-and-shoot wait ("$AUTO_SNS") pushed over it. Groups start it
// (aiStartGroupBehaviour) and cancel it on leaving.
//
// The waypoint coordinator it works with is the unit's group: the
// behaviour runs while the unit belongs to one.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_bhv_simple.h"

class sslCLASS_REF;

class bhvHLB_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHLB_PARAMS() { kind = bhvHLB_KIND; }
};

class bhvHLB : public bhvSIMPLE {
public:
    explicit bhvHLB(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // Fails without a group; else the hook "Init".
    void OnStart() override;
    // The decision step.
    void Update() override;
    void OnTop() override;
    // Fails once the unit has left its group; else fires the queued hooks
    // while an open background behaviour sits directly above.
    void UpdateBackground() override;
    void OnLeaveTop() override;
    void OnLinkedFailed(int32_t id, int32_t kind) override;
    const char* Tag() const override { return "HLB"; }
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    const char* DescTypeName() const override { return "d_hlb"; }

    // Releases the reservation; with wantUseHO false, or no hideout to hold,
    // pushes "$FLANK" while the unit's flank gate is open, else "$AUTO_SNS"
    // with the time. Whether the stack took the push.
    bool KeepPos(bool wantUseHO, float time);
    // Nothing while the path passes a hideout; else the path and choice
    // cleared and the path walk directly above finished.
    void CancelPath();
    // The resets of CancelPath, the path walk left running.
    void ForceNewPhase();
    void SetReticleReaction(bool enable, float time, float distance);

    int16_t SelectedWaypoint() const { return m_selectedWaypoint; }
    bool Moving() const { return m_moving; }
    bool ForceMoveMark() const { return m_forceMoveMark; }
    bool PathHasHideout() const { return m_pathHasHideout; }
    // The name and time of the last sub-behaviour push KeepPos tried.
    const char* LastPushName() const { return m_lastPushName; }
    float LastPushTime() const { return m_lastPushTime; }

private:
    void DecisionStep();
    void ReleaseReservation() { m_reservedHideout = -1; }
    void ClearChoice();

    int16_t m_selectedWaypoint = -1;
    bool m_dynamicTarget = false;
    bool m_moving = false;
    bool m_pathHasHideout = false;
    bool m_useHideout = false;
    bool m_forceMoveMark = false;
    int16_t m_reservedHideout = -1;
    bool m_reticleEnable = false;
    float m_reticleTime = 0.0f;
    float m_reticleDistance = 0.0f;
    bool m_inOnTop = false;
    const char* m_lastPushName = "";
    float m_lastPushTime = 0.0f;
};

// The aim word's flank gate bit and the path-finish bit CancelPath reads.
inline constexpr uint32_t aiAIM_FLANK_GATE = 0x1000000;
inline constexpr uint32_t aiAIM_FINISH_PATH = 0x4000;

// The unit's battle-mode switches on its state flag word: forced war 0x1,
// forced peace 0x2, and the lock held while "OnBattleChanged" runs from a
// switch (the stack-stepped flag owns 0x20000, so the lock has its own
// bit). The battle bit is the switch word's aiSWITCH_IN_BATTLE.
enum : uint32_t {
    aiFLAG2_FORCED_WAR = 0x1,
    aiFLAG2_FORCED_PEACE = 0x2,
    aiFLAG2_BATTLE_LOCK = 0x80000,
};
// Nothing while locked; else forced war on, peace off, battle on, and
// "OnBattleChanged(true)" when the battle bit was off.
void aiForceWar(aiUNIT& unit);
// The mirror of aiForceWar.
void aiForcePeace(aiUNIT& unit);
// Both forced bits off, locked or not; the battle bit kept.
void aiAutoBattle(aiUNIT& unit);

// The "HLB_" functions and "ForceWar", "ForcePeace", "AutoBattle" on the
// unit's script class; members already there are kept.
bool bhvRegisterHlbScriptFunctions(const sslCLASS_REF& unitClass);
