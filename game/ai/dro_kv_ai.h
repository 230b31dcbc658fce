// The game's AI manager, KV_AI on the class "A8": the one instance of the
// AI manager (named "AI"). It prepares nothing of its own (its preparation
// answers true), tests teams by identity and turns positions into the
// domain choice's offsets unchanged: the manager's defaults. Its own
// answers to the manager's hooks:
// - the behaviour a unit's stack makes for a kind (droGameBehaviourKind):
//   the game's zero-gravity and teaching kinds by the unit's gravity state;
// - the gravity at a point: the gravity manager's (the base's constant
//   without one); with the flag droKVAI_IGNORE_GRAVITY_DOMAINS its global
//   direction times its global strength, whatever domain holds the point;
// - the debug pause (the frame's pause mode): every listed unit that still
//   exists has its hearing paused (or resumed);
// - the hideout navigation systems of a wall waypoint: those named after
//   the hideout system's regions it lies in;
// - the waypoint-reach test of a unit in zero gravity measures the
//   straight distance, not across a floor it has none of;
// - the navigation requests' forced wall-hideout start waypoint filter
//   (dro_wln_waypoints.h);
// - the co-op ally: "CreateAlly (name : string)" in co-op keeps the script
//   object of the class "ally_mate" made under the name (flags 0x4, accepts
//   delayed calls, and 0x10, inert), releasing the previous one; out of
//   co-op the entity farm creates the named actor and no ally is kept. The
//   level's end removes the ally from the script system.
// It lists the flying grenades scripts announce (droNoticeFlyingGrenade).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_system.h"
#include "engine/ssl/ssl_obj_ref.h"

inline constexpr const char* droKV_AI_CLASS = "KV_AI";
inline constexpr const char* droALLY_CLASS = "ally_mate";
// KV_AI's flag word: the gravity it plans with ignores the gravity domains.
inline constexpr uint32_t droKVAI_IGNORE_GRAVITY_DOMAINS = 0x4;

class KV_AI : public aiSYSTEM {
public:
    bool Prepare() override { return true; }
    // The forced wall-hideout start waypoint filter (dro_wln_waypoints.h)
    // on the unit's current nav system.
    std::unique_ptr<aiNAV_WP_FILTER> MakeNavWaypointFilter(aiUNIT& unit) override;
    // The wall-link sub-path provider (dro_wln_sub_path.h) on the unit's
    // current nav system.
    std::unique_ptr<aiSMART_LINK_FILTER> MakeSmartLinkFilter(aiUNIT& unit) override;
    // The kind droGameBehaviourKind gives, then that kind's registered class.
    bhvBASE* CreateBehaviour(int32_t& kind, aiUNIT* unit) override;
    m3dV GravityAt(const m3dV& point) const override;
    // Straight for a game unit in zero gravity (gravity state 0x1).
    bool ReachAcrossFloor(const aiUNIT& unit, bool surface) const override;
    // The ally removed from the script system and dropped; then the
    // engine's level end.
    void LevelEnd() override;
    // Each listed unit that still exists: its hearing system paused (or
    // resumed) by the debug pause.
    void DebugPause(bool paused) override;
    // The hideout navigation systems at a wall-link waypoint (none at any
    // other): of the hideout system's regions at their wall's middle, those
    // whose shape holds the waypoint's centre; for each, the nav system
    // "NAME_NS", made when missing (none once 64 exist) and marked in use.
    bool HideoutNavSystems(const navNODE& waypoint, dsVECTOR<int32_t>& out) override;

    uint32_t GetKvFlags() const { return m_kvFlags; }
    void SetKvFlag(uint32_t bits, bool on) { m_kvFlags = on ? m_kvFlags | bits : m_kvFlags & ~bits; }

    // "CreateAlly (name : string)" (above).
    void CreateAlly(const char* name);
    const sslOBJ_REF& GetAlly() const { return m_ally; }
    // Whether the unit is none or one whose team is not "ALLY".
    static bool IsNotAlly(const aiUNIT* unit);

private:
    sslOBJ_REF m_ally;
    uint32_t m_kvFlags = 0;
};

// The kind a request for `kind` makes with the gravity-state word and the
// motion flags: MAJOR_PATH (5) always becomes DRO_MAJOR_PATH (32); in zero
// gravity (bit 0x1) and not pumped (0x4 clear) PATH (4), SNS (12) and HO
// (14) become ZERO_PATH (33), ZERO_SHOOT (34) and ZERO_HO (35); otherwise
// HO becomes TEACH_HO (36) with motion flag 0x10000; other kinds stay.
int32_t droGameBehaviourKind(int32_t kind, uint32_t gravityState, uint32_t motionFlags);

class aiDANGER_LIST;
class iaIACTOR;

// "NoticeFlyingGrenade(obj1 : object)" in the game: the grenade is listed
// (AddGrenade) where it flies now, which is where it is taken to land; its
// thrower is the shooter of a projectile (none for another object: the
// grenade then reaches every unit in range), its thrower point where the
// thrower stands (the launch point without one). The thrower's current
// enemy is no longer a victim of the list. Nothing for a grenade without an
// instance. Installed by droStartGameAi.
void droNoticeFlyingGrenade(aiDANGER_LIST& list, iaIACTOR* grenade);

// Registers KV_AI on "A8"; true also without "A8" (a registry without the
// AI), when nothing registers.
bool droRegisterKvAiClass();
// Makes KV_AI's instance and starts it (aiStartup) unless an AI manager
// runs. Nothing when the actor registry has no "A8"; false when the
// instance cannot be made or started.
bool droStartGameAi();
// The running KV_AI; null when none (or another manager) runs.
KV_AI* droGetKvAi();
// Binds "CreateAlly (name : string)" on the script's global class (once);
// false when it does not bind, true without a script run time.
bool droBindCreateAlly();
