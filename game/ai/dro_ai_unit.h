// droAI_UNIT: the game's AI unit, between the engine's "ai_brain" (aiUNIT)
// and the game's brain classes ("kv_brain"). It adds the unit flags word,
// the motion state with its gravity-state word (dro_ai_motion.h), the
// manipulation candidates its scripts fill, the game's conditions and
// parameters, and its script functions and events (dro_ai_desc.h).
//
// Conditions (GetBool, before the engine's names): IS_ENEMY_UNDER_HIG and
// IS_ENEMY_UNDER_LOG (unit flag bits 4 and 5), IS_ENEMY_IN_ZEROG_ZONE (a
// known enemy where the gravity is below 1e-6), IS_IN_POSITION_FOR_ANY_STRIKE
// (a current strike the body's strike probe passes), IS_IN_ZEROG (gravity
// state 0x1), HAS_SOMETHING_ON_GRAPPLER (the grappler holds an object).
//
// Parameters (SetPar, before the engine's names): "modeGravity" (below 1e-6
// in magnitude enters zero gravity, else leaves it), "ManipOnlyRaise"
// (above 0.5: gravity state 0x40 and motion flag 0x10000), and
// "KeepSmartOnNormalG" (above 0.5: gravity state 0x20).
//
// The alerts by the class's "isa" kind: NULL the engine's zero alerts, FULL
// the game's (droISA, with the class's alert switches applied); no other
// kind gets any. A GRAVLINK alert reaches the script's "OnAlert" with
// "GRAVLINK".
//
// The manipulator (dro_ai_manip.h) is the unit's component: its natives
// below drive it, the timers step its tick, the think its update steps.
// A class that uses hideouts ("useHO", "useJumpOverHO", "useRollBetweenHO")
// gets the game's hideout-use component (droHO_USER, dro_ho_user.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ai/ai_unit.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_manip.h"
#include "game/ai/dro_ai_motion.h"

class propBASE;
class propGRAVITY;

inline constexpr float droWEIGHTLESS = 1e-6f;
// A timer that holds this value is stopped.
inline constexpr float droTIMER_STOPPED = 888888.0f;

class droAI_UNIT : public aiUNIT {
public:
    droAI_UNIT();
    // Leaves the gravity property's handler map.
    ~droAI_UNIT() override;

    droAI_DESC* GetGameDesc() const;
    uint32_t GetUnitFlags() const { return m_unitFlags; }
    droAI_MOTION& GetMotion() { return m_motion; }
    const droAI_MOTION& GetMotion() const { return m_motion; }

    // --- frame and creation ---
    // The base think; flags 4 and 5 from the current enemy; the
    // manipulator's update steps and its strike choice (blocked while
    // another strike runs); a pump whose completion is pending and whose
    // body is no longer pumped fires "OnGravPumpCompleted()" once; then the
    // view of the frame.
    void Think(float dt) override;
    // The base step, then the automatic scan's period (not while out of
    // action).
    void UpdateTimers(float dt) override;
    // The alerts by the class's "isa" kind, then the engine's components,
    // the strike capabilities and the gravity subscriptions.
    void CreateSubsystems() override;
    aiISA* MakeFullAlerts() override;
    // The game's hideout-use component for a class that uses hideouts
    // (dro_ho_user.cpp); other units keep the engine's agent.
    void CreateHideoutUser();
    // Free flight for a unit that carries a gravity property (entity flag
    // 0x2000); once, the gravity reactions subscribed (dro_ai_reactions.cpp:
    // "gravity__zero" and "gravity__normal" on its gravity property;
    // "gravity__pre_push", "gravity__hit_wall" and "gravity__gravlink_pump"
    // on its body's state machine, where its gravity body announces them;
    // "gvl__init" on its weapon list, and a gravity link the list holds
    // for the unit already taken as though its "gvl__init" were heard now);
    // then the base start.
    void OnLevelStarted() override;
    // The engine's alerts first; a GRAVLINK alert otherwise raises the
    // script's "OnAlert" with "GRAVLINK" (true).
    bool OnAlert(const char* kind) override;
    // The team property's name is "ALLY".
    bool IsAlly() const override;
    // One filter shared by the game's units (query flags 1028, group mask
    // -28045, type mask 3), its ignored instance the asking unit's own.
    const cdtFILTER* GetSightFilter() const override;
    bool GetBool(const char* desc) const override;
    bool SetPar(const char* name, float value) override;
    // The view of the frame from the unit's state (droAI_MOTION::UpdateView).
    void UpdateView();
    // 0 while in zero gravity, else the class's tower-man strength.
    float GetTowerManStrength() const;
    // For a set of a nav system: every entry's enabled bit cleared; the
    // first then enables again the entries whose waypoint's zero-gravity
    // mark (node flag 0x400) matches gravity state 0x1.
    void EnableWaypointsForGravity(navNODE_SET* set) override;
    void DisableAllWaypoints(navNODE_SET* set) override;
    // A death on a death smart object is refused in zero gravity or pumped.
    bool UseDeathSmartObject() override;
    // The gravity-link alert at the point, through the unit's alerts.
    void RaiseGravlinkAlert(const m3dV& point);

    // --- gravity reactions (dro_ai_reactions.cpp) ---
    // "gravity__zero": free flight cleared; nothing out of action or with
    // "ignoreZeroGravity"; once per stay, the zero-gravity state, the
    // sensing filter "sfilterIgnoreInZeroG" off, TURRET cancelled, the body
    // told (aiBODY::NoticeZeroGravity: the start, whether the unit was in
    // its cover behaviour; a second entry, that the stay goes on), and
    // unless a zero-gravity flight or behaviour runs the ZERO_SHOOT request
    // "@total_0g@" pushed.
    void EnterZeroGravity();
    // "gravity__normal" (flagged: the event's object carries flags, which
    // keeps the behaviours): free flight cleared; nothing out of action;
    // the filters on again, a pump's completion made pending, the
    // zero-gravity behaviours cancelled, unless pumped the unit re-planned
    // (aiSYSTEM::ReplanUnit) and its walks terminated (cancelled: scripts
    // hear "terminate"), the state cleared, the stack told
    // (NoticeGravityChanged), the body told (aiBODY::NoticeNormalGravity).
    void LeaveZeroGravity(bool flagged = false);
    // "gravity__gravlink_pump": pumped; the gravity-link alert 5 ahead (while
    // the enemy is lost), else at the enemy's reference point; unless out
    // of action, "sfilterIgnoreInZeroG" on and "sfilterIgnoreWhenPumped" off.
    void OnGravlinkPump();
    // "gravity__pre_push" and "gravity__hit_wall": "OnGrapPrePush()" (unless
    // the unit's script calls are blocked), then "ragdoll__start_throw" to
    // the body.
    void OnGravityPush();
    // The pump's end outside zero gravity: no longer pumped, its completion
    // pending (reported by the next think once the body has left its
    // pumped states).
    void OnGravPumpEnded();
    // The body still is in one of its two pumped states (state word
    // 0x1000000 or 0x2000000).
    virtual bool IsBodyPumped() const;
    // The gravity reactions' refresh after a parameter change.
    void RefreshGravityReactions() {}
    // The sensing filter: body state names the unit's senses ignore,
    // switched on and off by lists of the class.
    void SwitchSensingFilter(const droFLAG_LIST& flags, bool on);
    bool IsSensingIgnored(dsSTRID flag) const;
    int32_t SensingIgnoredCount() const { return m_sensingIgnored.Count(); }
    // Whether the body's state machine knows the name (its state or name
    // flags: "gravity_change_smart", "keep_bhv_smart"); none without one.
    virtual bool BodyHasName(dsSTRID name) const;

    // --- script events ---
    // The event text offered to the behaviours first, then the script's
    // implementation by its index.
    void FireGameEvent(int32_t event, int count = 0, dsDATA* arguments = nullptr);
    // A game native answering a bool, called through the script object so a
    // script class's override answers; the native's own answer without one.
    bool CallScriptBool(droAI_FUNCTION function);
    using aiUNIT::CallScriptBool;

    // --- natives (their script functions call these) ---
    virtual bool IsWantStrikeHiG() { return false; }
    virtual bool MayStrikeHiG() { return true; }
    virtual bool IsWantStrikeLowG() { return false; }
    virtual bool MayStrikeLowG() { return true; }
    // The entity of the level instance of that name becomes a candidate.
    virtual void AddForManip(const char* instance);
    virtual void CancelManip() { m_manip.Reset(); }
    // The stored categories replaced; false (kept) for a text naming an
    // unknown id.
    virtual bool SetCategoriesForManip(const char* categories);
    // Nothing below 1e-6; a text given is parsed for this scan alone (none
    // when it does not parse), an empty one scans the stored list.
    virtual void ScanForManip(float dist, const char* categories);
    // Disables first; then with period and distance at least 1e-6 and a
    // text that parses to some category, the stored list, the period, the
    // distance and gravity-state 0x10.
    virtual void EnableAutoScanManip(float time, float dist, const char* categories);
    virtual void DisableAutoScanManip();
    virtual void ForgetAllManip();
    virtual void SetManipFnCurve(const char* curve);
    virtual void ForbidShootIn0SNS(float time);
    // The class's "wlnJumpSfxName" effect at its "wlnJumpSfxLocator" for
    // the lifetime, riding on the locator and removed when it ends (null:
    // nothing made, without either key, a model or the locator).
    virtual entENTITY* WlnJumpSfx(float time);
    virtual void DBG_ThrowPlayer(float angleUp, float angleSide, bool isUseMaxAngle);

    droAI_MANIP& GetManip() { return m_manip; }
    const droAI_MANIP& GetManip() const { return m_manip; }
    const dsVECTOR<droMANIP_CANDIDATE>& GetManipCandidates() const { return m_manip.Candidates(); }
    float GetAutoScanPeriod() const { return m_manip.AutoScanPeriod(); }
    float GetAutoScanTimer() const { return m_manip.AutoScanTimer(); }
    // The grappler the manipulator holds with: the equipment's object
    // given with "gvl__init"; null before.
    iaIACTOR* GetManipTarget() const { return m_grappler.Get(); }
    // "gvl__init" from the equipment (null: none): the manipulator ready
    // (unit bit 2) with the class's values; the weapon usage of the
    // equipment's tree kept. The gravity link's "gvl__request_tgt" is then
    // answered with the manipulator's grab point on its selected target.
    void OnGravlinkInit(iaIACTOR* equipment);

private:
    class MANIP_HOST;
    friend class MANIP_HOST;
    static void OnGravityZero(void* self, void* data);
    static void OnGravityNormal(void* self, void* data);
    static void OnGravityPump(void* self, void* data);
    static void OnGravityPushed(void* self, void* data);
    static void OnGravlinkInitEvent(void* self, void* data);
    static void OnGravlinkRequestTarget(void* self, void* data);
    static void OnGravlinkRequestPush(void* self, void* data);
    void SubscribeReactions();
    void UnsubscribeReactions();
    void RearrangeOnNormalGravity(bool pumped, bool lacksSmart);

    uint32_t m_unitFlags = 0;
    droAI_MOTION m_motion;
    std::unique_ptr<MANIP_HOST> m_manipHost;   // made before the manipulator
    droAI_MANIP m_manip;
    dsWEAK_REF<iaIACTOR> m_grappler;
    dsWEAK_REF<propBASE> m_weaponUsage;   // the grappler's "ai_wpn_usable"
    dsWEAK_REF<propGRAVITY> m_gravity;    // whose handler map it hears
    dsWEAK_REF<propBASE> m_bodyFsm;       // the body's state machine it hears
    dsWEAK_REF<propBASE> m_weaponList;    // the weapon list it hears
    dsWEAK_REF<propBASE> m_gravlink;      // the gravity link it answers
    entHIT_INFO m_grabHit;                // its answer: the grab point
    dsVECTOR<dsSTRID> m_sensingIgnored;
    bool m_subscribed = false;
};
