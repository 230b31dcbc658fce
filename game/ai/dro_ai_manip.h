// droAI_MANIP: the enemy's gravity manipulator, the component at the end of
// every game AI unit (droAI_UNIT::GetManip). The unit collects candidate
// objects (by name, by a scan of physics categories around it, or by an
// automatic scan at an interval), scores them by distance through a curve,
// aims at the best one with its strike-start strike ("low_gravity_weak" or
// the class's "strikeStart"), grabs it with its "manipulator" strike and
// throws it. A single-strike unit (bosses) holds the object until its
// weapon usage reports that the throw may follow.
//
// Candidates {score, weak target, the target's gravity property}: a target
// that is gone or no longer manipulable scores -999.0 until the next scan
// drops it; a target the strike-start strike cannot be aimed at scores
// -888.0. A ready candidate (its gravity property floats, or lets the unit
// take it) scores 100 times its curve score. Selection takes the greatest
// score above 0, at most three tries after one scoring.
//
// Categories are kept as existing string ids sorted by id; a text naming a
// piece that is no existing id is refused whole. The score curve is a
// linear spline "distance;score | ..." (default droMANIP_DEFAULT_CURVE);
// a text that gives no point keeps the old curve, with a warning.
//
// States: 0 idle, 1 aiming, 2 throwing, 3 holding, 4 releasing (single
// strike). Every failed step resets (timer 5.0, state 0, nothing selected).
//
// What it asks of its unit goes through droMANIP_HOST, which the unit
// implements over its body, weapons and script; tests give their own.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class iaIACTOR;
class objINSTANCE;
class propGRAVITY;
class droAI_MOTION;

inline constexpr const char* droMANIP_DEFAULT_CURVE = "0;0 | 3;20 | 15;22 | 25;5 | 100;-100";
inline constexpr const char* droMANIP_STRIKE_START = "low_gravity_weak";
inline constexpr const char* droMANIP_STRIKE = "manipulator";
inline constexpr const char* droMANIP_BOSS_STRIKE = "boss_manipulator";
inline constexpr const char* droMANIP_LABEL = "*MANIPULATED*";
inline constexpr const char* droMANIP_TEACH_LABEL = "*TEACH*";
// The most instances one scan looks at.
inline constexpr int32_t droMANIP_SCAN_CAPACITY = 127;
inline constexpr float droMANIP_GONE_SCORE = -999.0f;
inline constexpr float droMANIP_NO_AIM_SCORE = -888.0f;
inline constexpr float droMANIP_READY_FACTOR = 100.0f;
inline constexpr float droMANIP_RESET_TIMER = 5.0f;
inline constexpr float droMANIP_GRAPPED_DELAY = 0.8f;
inline constexpr float droMANIP_BOSS_PERIOD = 6.0f;
inline constexpr float droMANIP_THROW_PLAYER_DIST = 50.0f;

enum droMANIP_STATE : int32_t {
    droMANIP_IDLE = 0,
    droMANIP_AIMING = 1,
    droMANIP_THROWING = 2,
    droMANIP_HOLDING = 3,
    droMANIP_RELEASING = 4,
};

// The motion state's flags the manipulator keeps (droAI_MOTION::flags,
// ::movementFlags and ::engineFlags).
enum : uint32_t {
    droMF_STRIKE_RUNNING = 0x2,   // set by the unit's strike handling
    droMF_WANT_HIG_STRIKE = 0x10,
    droMF_MANIPULATING = 0x100000,
    droMF_HOLDING = 0x200000,
    droMOVE_BOSS_STEP = 0x1000,         // movementFlags: the boss step runs
    droENG_THROW_UNDER_WAY = 0x10000,   // engineFlags
};

// A candidate object.
struct droMANIP_CANDIDATE {
    float score = 0.0f;
    dsWEAK_REF<entENTITY> target;
    dsWEAK_REF<propGRAVITY> gravity;
};

// The strike request of the unit's strike choice.
struct droMANIP_STRIKE_REQUEST {
    int32_t modes[2] = {0, 0};
    bool blocked = false;
    int32_t wishHiG = 0;   // 0 none, 1 may, 2 want
    int32_t wishLowG = 0;
    bool taken = false;
};

// The scan's filter (query flags 16, every group, type mask 32, the unit's
// own instance ignored; the base filter drops instances whose collision is
// off or disabled): a shown instance whose owner's gravity property is
// flagged manipulable, held by nobody, of a listed category.
class droMANIP_SCAN_FILTER final : public cdtFILTER {
public:
    droMANIP_SCAN_FILTER(const dsVECTOR<dsSTRID>& categories, objINSTANCE* own);
    bool AcceptInstance(objINSTANCE* instance) override;
    const dsVECTOR<dsSTRID>& Categories() const { return m_categories; }

private:
    const dsVECTOR<dsSTRID>& m_categories;
};

// What the manipulator asks of its unit.
class droMANIP_HOST {
public:
    virtual ~droMANIP_HOST() = default;
    virtual droAI_MOTION& ManipMotion() = 0;
    virtual uint32_t& ManipUnitFlags() = 0;
    virtual bool ManipOutOfAction() const = 0;
    virtual m3dV ManipPosition() const = 0;
    virtual m3dV ManipUp() const = 0;
    // The centre of the scan box (the motion state's look position).
    virtual m3dV ManipLookPosition() const = 0;
    virtual float ManipScanHeight() const = 0;
    virtual objINSTANCE* ManipOwnInstance() const = 0;
    // The instances in the box, through the filter; at most capacity.
    virtual int32_t ManipCollect(const m3dV& low, const m3dV& high, cdtFILTER* filter, objINSTANCE** out,
                                 int32_t capacity) = 0;
    // The body's strikes: available, its usability check, aimed at a
    // point, started; a strike running now and its duration.
    virtual bool ManipStrikeAvailable(dsSTRID strike) = 0;
    virtual bool ManipStrikeUsable(dsSTRID strike) = 0;
    virtual bool ManipCanAimAt(dsSTRID strike, const m3dV& point) = 0;
    virtual bool ManipStartStrike(dsSTRID strike) = 0;
    virtual bool ManipCurrentStrike(float& duration) = 0;
    virtual bool ManipStrikeRunning() const = 0;
    // The look-at controller: aim at the point with the state label; back
    // to the unit's own look (target and label reset).
    virtual void ManipLookAt(const m3dV& point, const char* label) = 0;
    virtual void ManipResetLook() = 0;
    virtual bool ManipLookActive() const = 0;
    virtual float ManipSpeedSq() const = 0;
    // A number in [0, 1).
    virtual float ManipRandom() = 0;
    // The unit's strike wish for high (low) gravity: 2 when its
    // is-want answers true, else 1 when its may-strike does, else 0.
    virtual int32_t ManipStrikeWish(bool high) = 0;
    // Whether the entity is one of this machine's players.
    virtual bool ManipIsLocalPlayer(const entENTITY& entity) const = 0;
    // "OnGrapped(obj: object)" and "OnStrikeEnd(strike_name : string)".
    virtual void ManipGrapped(entENTITY* target) = 0;
    virtual void ManipStrikeEnd(const char* strike) = 0;
    // The throw preparation: a line of sight from the hand to the target
    // (unless single strike) and the grab point on it; false without one.
    virtual bool ManipPrepareThrow(entENTITY& target, bool singleStrike, m3dV& grabPoint) = 0;
    // The weapon usage's states ("manipulation_in_use",
    // "pump_up_manip_delay"); false without one.
    virtual bool ManipUsageReports(dsSTRID state) const = 0;
    // "timer__set" on the grappler's weapon usage.
    virtual void ManipThrowEnded() = 0;
};

class droAI_MANIP {
public:
    explicit droAI_MANIP(droMANIP_HOST& host);

    // --- candidates ---
    // Appends the entity unless it is listed; false for null or listed.
    bool Add(entENTITY* target);
    void ReleaseAll() { m_candidates.Clear(); }
    const dsVECTOR<droMANIP_CANDIDATE>& Candidates() const { return m_candidates; }
    // A candidate may be held: it has an instance, is no AI unit out of
    // action, and its script's "IsLowGPumpByPlayer" (when it has one) does
    // not answer true.
    static bool IsManipulable(entENTITY* target);
    // Floats, or its gravity property lets the unit take it.
    bool IsReady(const droMANIP_CANDIDATE& candidate) const;

    // --- categories and curve ---
    // The comma-separated names as sorted existing ids (blanks round a
    // name dropped, empty pieces skipped); false (out unchanged) when a
    // piece is no existing id.
    static bool ParseCategories(const char* text, dsVECTOR<dsSTRID>& out);
    bool SetCategories(const char* text);
    const dsVECTOR<dsSTRID>& Categories() const { return m_categories; }
    static bool HasCategory(const dsVECTOR<dsSTRID>& categories, dsSTRID name);
    // False, curve kept and a warning on stderr, when the text gives no
    // point.
    bool SetCurve(const char* text);
    float CurveScore(float distance) const { return m_curve.Evaluate(distance); }

    // --- the steps ---
    // Drops the gone candidates, then adds the manipulable owners of the
    // instances in the box around the look position (distance half-size,
    // "heightManipScan" along the axis nearest the unit's up) whose gravity
    // property is manipulable, active, unheld, with an enabled body and a
    // category in the list. Nothing for a distance below 1e-6.
    void Scan(float distance, const dsVECTOR<dsSTRID>& categories);
    void Scan(float distance) { Scan(distance, m_categories); }
    // The debug throw's scan: reset, every candidate released, then the
    // single category "player" within 50.
    void ThrowPlayerScan();
    void ScoreAll();
    // One selection try: the index selected, -1 for none.
    int32_t SelectOnce();
    // ScoreAll, then up to three tries.
    int32_t Select();
    void Reset();
    // Auto-scan: the period and distance (the categories are the stored
    // ones); Stop leaves the candidates.
    void StartAutoScan(float period, float distance);
    void StopAutoScan();
    // The description's values on "gvl__init".
    void Configure(const char* strikeStart, bool singleStrike, float graspDelay);
    void Tick(float dt);
    // The think steps (boss step, holding steps, throw end, time-outs).
    void Update(float dt);
    void BossStep(float dt);
    // The strike wishes and the manipulation step.
    void StrikeChoice(droMANIP_STRIKE_REQUEST& request);
    // The teaching aim: whether a candidate is aimed at with "*TEACH*".
    bool Teach();
    // Whether a manipulation could start now: idle, and the body's strikes
    // allow it (the strike-start strike available; the manipulator strike
    // available and usable, or for a single strike the start one usable).
    bool CanStart();
    // Whether some candidate is ready (floats, or may be taken).
    bool AnyCandidateReady() const;
    // The candidate at the index, null when gone.
    entENTITY* TargetAt(int32_t index) const;

    int32_t State() const { return m_state; }
    int32_t Selected() const { return m_selected; }
    float Timer() const { return m_timer; }
    float BossTimer() const { return m_bossTimer; }
    float GrappedDelay() const { return m_grappedDelay; }
    float TimeOut() const { return m_timeOut; }
    float ScanDistance() const { return m_scanDistance; }
    float AutoScanTimer() const { return m_autoScanTimer; }
    float AutoScanPeriod() const { return m_autoScanPeriod; }
    bool IsAiming() const { return m_aiming; }
    bool IsSingleStrike() const { return m_singleStrike; }
    const m3dV& GrabPoint() const { return m_grabPoint; }
    dsSTRID StrikeStart() const { return m_strikeStart; }
    void SetTimer(float timer) { m_timer = timer; }

private:
    bool StrikesAllowStart();
    void Start(droMANIP_STRIKE_REQUEST& request);
    void Grasp(droMANIP_STRIKE_REQUEST& request);
    void AimThrow();
    void HoldingSteps();
    bool PrepareThrow();

    droMANIP_HOST& m_host;
    dsVECTOR<droMANIP_CANDIDATE> m_candidates;
    int32_t m_state = droMANIP_IDLE;
    float m_timer = 0.0f;
    int32_t m_selected = -1;
    m3dV m_grabPoint = {0.0f, 0.0f, 0.0f};
    dsSTRID m_strikeStart;
    float m_graspDelay = 0.0f;
    float m_bossTimer = 100.0f;
    float m_autoScanTimer = 888.0f;
    float m_autoScanPeriod = 888.0f;
    float m_grappedDelay = 0.0f;
    float m_timeOut = 0.0f;
    float m_scanDistance = 888.0f;
    dsSTRID m_strike;
    bool m_singleStrike = false;
    bool m_releasePending = false;
    bool m_aiming = false;
    dsVECTOR<dsSTRID> m_categories;
    m3dSPL_LINEAR1D m_curve;
};

// The weapon usage's state names, interned once.
dsSTRID droManipInUseName();
dsSTRID droPumpUpManipDelayName();
