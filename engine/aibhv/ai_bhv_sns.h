// The SNS wait bhvSNS (kind 12, descriptor type "d_sns", tag "SNS"): a
// stay (ai_bhv_stay.h) that holds the unit at its position or at a given
// stand point for a while, may shoot from there, and ends when its end
// condition holds. The path behaviour pushes it for its stuck, penalty and
// shoot waits (bhvPushWait, ai_bhv_path.h: their parameters are taken as
// SNS ones); the type words "SNS" and "SHOOT" make it from "behav.ps", where
// a descriptor may give it a "time".
//
// The end condition is a test with two words the pusher chooses (for
// example the id of the behaviour whose state it reads; never an address):
// never, time over (taken when a time is given without a condition), no
// blocker and time over ("@Stuck_Wait@"), way clear (a yield wait: once the
// time is over, true unless a unit lies within 1.5 of the segment from the
// check point to the unit, which adds 1.0 s), engaged (combat-word bit
// 0x100, "@Wait_Shoot_Allow_Move@"). It is tested after every late step.
//
// With the shoot flag (the parameters' or the flag-word bit 0x200) the
// wait ends once the unit's enemy comes within the reach distance while a
// danger is listed or the shoot time is out and a shot may start. A wait
// whose name begins with "$" gives way to another unit (bhvAskToYield: a
// background "@Yield_Way@" wait on a stand point away from it, the unit's
// yielding mark 0x800000 set, its own time 2.0 s longer) and ends on a
// pending danger (the stack keeps that danger pending). Its end clears the
// unit's stuck mark (state-word 0x800) and yielding mark.
//
// A wait on a stand point registers it in the stand spacing registry; the
// first frame moves a stay point that crowds another unit's away from it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_stay.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class bhvSNS;

// The request names of the waits other behaviours push.
inline constexpr const char* bhvSNS_YIELD_NAME = "@Yield_Way@";
inline constexpr const char* bhvSNS_STUCK_NAME = "@Stuck_Wait@";
inline constexpr const char* bhvSNS_SHOOT_ALLOW_NAME = "@Wait_Shoot_Allow_Move@";
// The time a yield that stays blocked grows by, and the way's half width.
inline constexpr float bhvSNS_BLOCKED_EXTRA = 1.0f;
inline constexpr float bhvSNS_WAY_WIDTH = 1.5f;
// What the waiting unit's own time grows by when it makes another yield.
inline constexpr float bhvSNS_YIELD_EXTRA = 2.0f;
// The stand point of parameters that name none.
inline constexpr m3dV bhvSNS_DEFAULT_STAND = {0.0f, 0.0f, 0.0f};

// The unit bits the wait reads and writes.
inline constexpr uint32_t aiFLAG2_SHOOT_WHILE_WAITING = 0x200;   // the flag word's, shared with reticle reaction
inline constexpr uint32_t aiAIMWORD_YIELDING = 0x800000;
inline constexpr uint32_t aiAIMWORD_MELEE_IN_SNS = 0x4000000;
inline constexpr uint32_t aiCOMBAT_ENGAGED = 0x100;

// An end condition: a test of the wait with its two words; null: never.
using bhvSNS_END_TEST = bool (*)(bhvSNS& wait, const int32_t words[2]);
bool bhvSnsTimeOver(bhvSNS& wait, const int32_t words[2]);
bool bhvSnsNoBlockerAndTimeOver(bhvSNS& wait, const int32_t words[2]);
bool bhvSnsWayClear(bhvSNS& wait, const int32_t words[2]);
bool bhvSnsEngaged(bhvSNS& wait, const int32_t words[2]);
// The stand point is free: its crowding by the unit's team mates (and, unless
// words[0] has bit 0, by the players) is 50 or less ("@Wait_Penalty_Check@").
bool bhvSnsPenaltyClear(bhvSNS& wait, const int32_t words[2]);
// The penalty the end above reads at the point.
float bhvSnsPenaltyAt(aiUNIT& unit, const m3dV& point, bool teamOnly);

class bhvSNS_PARAMS : public bhvSTAY_PARAMS {
public:
    bhvSNS_PARAMS() { kind = bhvSNS_KIND; }
    // The stay's keys, and "time" (a wait a descriptor names ends after it).
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    float time = 0.0f;   // seconds; 0: none
    bhvSNS_END_TEST endCondition = nullptr;
    int32_t words[2] = {0, 0};
    m3dV checkPoint = {0.0f, 0.0f, 0.0f};
    bool shoot = false;
    // With shoot: each replaces the wait's value when above 1e-6.
    float shootTime = 0.0f;
    float reachDistance = 0.0f;
    m3dV standPoint = bhvSNS_DEFAULT_STAND;
    bool useStandPoint = false;
};

class bhvSNS : public bhvSTAY {
public:
    explicit bhvSNS(aiUNIT* owner) : bhvSTAY(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // SNS parameters, or the waits other behaviours push (bhvWAIT_PARAMS,
    // ai_bhv_path.h) taken as the SNS parameters of their end, time and
    // points.
    void ApplyParams(const bhvPARAMS& params) override;
    // Complete, then the stuck and yielding marks cleared; the spacing
    // registration dropped.
    void OnEnded() override;
    // The melee mark, the spacing, then the simple layer's frame.
    void Update() override;
    // The stay's step, then Finish when the end condition holds.
    void UpdateLate() override;
    // The stay's timers; the time and the shoot time only while the wait has
    // not stepped back.
    void Tick(float dt) override;
    // "On_SNS_Init" (the answer is not used).
    void OnStart() override;
    // The stay's, then the unit is told again of every listed danger.
    void OnTop() override;
    // False while the enemy is farther than the reach distance; else the
    // wait finishes (HLB mark 0x100) and answers true.
    bool TopQuery(int32_t value) override;
    // The stay point taken again (with the hold point); the aim applied.
    bool AnyQuery() override;
    // A "$" wait finishes (HLB mark 0x200) and keeps the danger pending.
    void OnPendingDanger() override;
    const char* Tag() const override { return "SNS"; }
    // The simple layer's request; a grenade when the danger list allows one.
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    // Empty without the shoot flag; " RRR " once the shoot time is out,
    // else " %3.1f " of it.
    const char* StatusText() const override;
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    dsSTRID HookNoticeGrenade() const override;
    dsSTRID HookNoticeBonfire() const override;
    dsSTRID HookNoticeTimedBomb() const override;
    const char* DescTypeName() const override { return "d_sns"; }
    // The stay's pose, then the automatic aim.
    void PoseStep() override;
    // The request, shooting phase 1, then with the shoot flag the shoot
    // check.
    void ShootStep() override;
    // The simple layer's gate (the stay's is shut).
    bool ShotGate() override { return bhvSIMPLE::ShotGate(); }

    // The yield step: a "$" wait pushes "@Yield_Way@" on a stand point the
    // unit's yield distance away against the direction. Whether it pushed.
    bool YieldWay(const m3dV& direction);
    // Whether the end condition holds now.
    bool EndConditionHolds();

    float Time() const { return m_time; }
    void AddTime(float seconds) { m_time += seconds; }
    float ShootTime() const { return m_shootTime; }
    float ReachDistance() const { return m_reachDistance; }
    bool Shoots() const { return m_shoot; }
    const m3dV& CheckPoint() const { return m_checkPoint; }
    bhvSNS_END_TEST EndCondition() const { return m_endCondition; }

private:
    void SpaceStayPoint();
    void ShootCheck();

    bhvSNS_END_TEST m_endCondition = nullptr;
    int32_t m_words[2] = {0, 0};
    float m_time = 0.0f;
    float m_shootTime = 2.0f;
    float m_reachDistance = 2.0f;
    m3dV m_checkPoint = {0.0f, 0.0f, 0.0f};
    bool m_shoot = false;
    mutable char m_status[16] = {};
};

// Asks the unit to give way, away from the direction: unless it is
// yielding already (aim-word 0x800000), its open top, when it is a wait,
// takes the yield step. Whether a yield wait was pushed. The asking unit's
// id (-1: none known) is the unit's yield partner until a wait of it ends.
bool bhvAskToYield(aiUNIT& unit, const m3dV& direction, int32_t askerId = -1);

// What the waits ask of the unit's movement: the id of the actor that
// blocks its way (-1 none; by default the way-blocking detection's, in the
// unit's state record) and whether it has a yield partner (by default the
// unit that asked it to give way, in its state record).
struct bhvWAY_SERVICES {
    int32_t (*blockerId)(const aiUNIT& unit);
    bool (*hasYieldPartner)(const aiUNIT& unit);
};
void bhvSetWayServices(const bhvWAY_SERVICES& services);
const bhvWAY_SERVICES& bhvGetWayServices();

// The AI manager's stand spacing registry: the stand points of the units
// that wait on one, by unit (held weakly: a unit that goes leaves its
// entry behind, skipped and replaced).
class aiSTAND_SPACING {
public:
    // The unit's entry, replaced when it has one.
    void Register(aiUNIT& unit, const m3dV& position, const m3dV& point);
    void Unregister(const aiUNIT& unit);
    // The registered point of another living unit nearest the unit's own
    // (its position without an entry) within `range`; false for none.
    bool Nearest(const aiUNIT& unit, float range, float& distance, m3dV& point) const;
    int32_t Count() const { return m_entries.Count(); }
    void Clear() { m_entries.Clear(); }

private:
    struct ENTRY {
        dsWEAK_REF<aiUNIT> unit;
        m3dV position;
        m3dV point;
    };
    dsVECTOR<ENTRY> m_entries;
};
aiSTAND_SPACING& aiStandSpacing();
