// The scripted fight behaviour bhvHLB (descriptor type "d_hlb", tag "HLB",
// kind 24): a major behaviour that hands the unit's fight to its script.
// Every time it is on top it asks the hook "SubBhvEnd" what to do next; a
// script that does not answer gets KeepPos(false, 0), a flank ("$FLANK")
// or a stand-and-shoot wait ("$AUTO_SNS") pushed over it. Groups start it
// (aiStartGroupBehaviour) and cancel it on leaving.
//
// Waypoints are chosen and claimed through the AI system's waypoint
// coordinator (ai_wp_coordinator.h): the behaviour runs while the unit
// belongs to a group. Each script call pushes one background behaviour by
// kind through the stack's factory: the path walk (kind PATH, linked to
// this behaviour so that its failure comes back as OnLinkedFailed), the
// melee attack, the flank ("$FLANK") or the wait ("$AUTO_SNS"); the path,
// the speed text, the time and the reticle values of the last push are
// kept here (LastPush) for the pushed behaviour to read.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_path.h"

class sslCLASS_REF;

// What the behaviour pushed last: the kind, the name ("" for none), the
// speed text of a path walk, the time of a wait and the reticle values.
struct bhvHLB_PUSH {
    int32_t kind = -1;
    const char* name = "";
    dsSTRING speed;
    float time = 0.0f;
    bool reticleEnable = false;
    float reticleTime = 0.0f;
    float reticleDistance = 0.0f;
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
    // Releases the unit's waypoint when it ends here.
    void Finish() override;
    const char* Tag() const override { return "HLB"; }
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    const char* DescTypeName() const override { return "d_hlb"; }

    // The group's path into its waypoint set (Fail without a group; false
    // for a busy group or no path): the path and waypoint become the
    // choice, nothing moving yet, the unit's stuck-wait time 0.
    bool SelectWP(bool wantUseHO, float maxDist, float ratio);
    // Pushes the walk of the chosen path; false without a choice, with an
    // empty path, while moving or when the stack refuses.
    bool MoveToPoint(const char* speed);
    // A path to the enemy as the unit knows it (useNS: through the unit's
    // navigation system, else straight), its end waypoint claimed for the
    // unit (a waypoint another unit holds only when the enemy itself holds
    // it); then MoveToPoint. keepAside goes to the path's last point.
    bool MoveToEnemy(const char* speed, bool useNS, float keepAside);
    // The same to the first player; a taken end waypoint answers false.
    bool MoveToPlayer(const char* speed, bool useNS, float keepAside);
    // With a chosen waypoint: a path to the enemy, joined by one from there
    // to the waypoint when the group does not hold the enemy's end; then
    // MoveToPoint.
    bool MoveThroughEnemy(const char* speed);
    // A side step of dist away from the player's aim line, the other side
    // when the first is blocked; false (the old path kept) when both are.
    bool StartEvade(float dist, const char* speed);
    // A melee attack on the enemy when the unit's navigation can reach it.
    bool StartMelee();
    // The selected waypoint's name; empty when none.
    dsSTRING GetSelectedWPName() const;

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
    bool DynamicTarget() const { return m_dynamicTarget; }
    const navPATH& Path() const { return m_path; }
    const bhvHLB_PUSH& LastPush() const { return m_lastPush; }
    const char* LastPushName() const { return m_lastPush.name; }
    float LastPushTime() const { return m_lastPush.time; }

protected:
    // Whether a side step's ray from `from` to `to` hits something (the
    // scene's collision, the unit ignored).
    virtual bool EvadeBlocked(const m3dV& from, const m3dV& to) const;

private:
    void DecisionStep();
    void ReleaseReservation() { m_reservedHideout = -1; }
    void ClearChoice();
    // Pushes the kind in the background with the reticle values; the
    // linked id makes the pushed behaviour report its failure here.
    bool Push(int32_t kind, const char* name, float time, const char* speed, bool linked);
    // The path to a target point: straight (two points of the names) or
    // through the unit's navigation system.
    bool PathTo(const m3dV& target, bool useNS, float keepAside, const char* fromName, const char* toName,
                navPATH& out) const;
    // The new path taken as the choice with its end waypoint.
    void TakePath(navPATH& path, int16_t waypoint, bool dynamicTarget);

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
    navPATH m_path;
    bhvHLB_PUSH m_lastPush;
};

// The aim word's flank gate bit and the path-finish bit CancelPath reads.
inline constexpr uint32_t aiAIM_FLANK_GATE = 0x1000000;
inline constexpr uint32_t aiAIM_FINISH_PATH = 0x4000;

// The "HLB_" functions on the unit's script class (the "d_hlb" descriptor
// type's); members already there are kept.
bool bhvRegisterHlbScriptFunctions(const sslCLASS_REF& unitClass);
