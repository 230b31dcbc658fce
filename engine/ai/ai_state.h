// The AI state record of every unit (aiSTATE) and the small geometry
// operations the unit code, the behaviours and the navigation share.
//
// aiSTATE holds the words behaviours test and set: the flag word (flags,
// aiFLAG2_...), the state word (aiSTATE_... bits, among them those the body
// controller keeps in step with the body), the combat word (0x100 from the
// start), the aim, hideout and path words and the shooting word
// (conditionFlags: dead, bleeding, removed ...); the body frame refreshed
// from the unit's instance each frame (UpdateBodyFrame) with the eye frame
// (UpdateLook); the reaction of the last alert; the aim distances; and what
// the unit perceives of its enemy.
//
// Times 888.0 and distances 888.888 mark values that are not set;
// 2,000,000.0 stands for infinitely far.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_aim.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_target.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class aiCOVER_REQUEST;
class aiGROUP;
class aiUNIT;
class entENTITY;
class iaIACTOR;
class psSECTION;

// The unit's condition flags (aiSTATE::conditionFlags, the shooting word).
enum : uint32_t {
    aiFLAG_DEAD = 0x1,
    aiFLAG_DEAD_ALT = 0x2,
    aiFLAG_REMOVED = 0x4,   // also set by OnTerminate
    aiFLAG_END_REPORTED = 0x8,
    aiFLAG_HIDE_REMOVAL = 0x200,    // the removed bit that OnTerminate clears
    aiFLAG_ALLOWED_DEAD = 0x1000,   // commands that allow it pass while dead
    aiFLAG_NO_DEATH_BEHAVIOUR = 0x2000,
    aiFLAG_NO_FINISH = 0x4000,
    aiFLAG_FINISHED = 0x8000,
    aiFLAG_KILLED_BY_PLAYER = 0x10000,
    aiFLAG_RAGDOLL_PENDING = 0x100000,
};

// The unit's state flags (aiSTATE::flags).
enum : uint32_t {
    aiFLAG2_FRAME = 0x4,                 // set at instance-ready, cleared at the end of each frame
    aiFLAG2_IN_FRAME = 0x8,              // the holder's frame runs
    aiFLAG2_OPTIMIZABLE = 0x10,          // "abilOptimizable"
    aiFLAG2_NOT_STARTED = 0x20,          // the holder waits to start
    aiFLAG2_ACTIVE = 0x80,               // cleared by the reduced step
    aiFLAG2_IDLE_AIM = 0x100,            // the idle aim chose its point
    aiFLAG2_NO_RADAR = 0x100,            // "radarEnable" below 0.5 (with aiSTATE_NO_RADAR)
    aiFLAG2_REACT_TO_RETICLE = 0x200,    // "abilReactToReticle"
    aiFLAG2_GRENADE_AVOIDANCE = 0x400,   // "abilGrenadeAvoidance"
    aiFLAG2_BOSS = 0x1000,               // "abilBoss"
    aiFLAG2_FRIENDLY_FIRE = 0x2000,      // "abilAcceptFriendlyFire"
    aiFLAG2_WEAPONS_PREPARED = 0x8000,   // PrepareWeapons ran
    aiFLAG2_STACK_STEPPED = 0x20000,     // the behaviour stack stepped this frame
    aiFLAG2_STACK_HELD = 0x40000,        // the behaviour stack takes no step
    // Why the last strike choice found nothing: nothing gathered, every
    // path blocked, a strike's condition failed.
    aiFLAG2_NO_STRIKE_GATHERED = 0x1000000,
    aiFLAG2_NO_STRIKE_PATH = 0x2000000,
    aiFLAG2_NO_STRIKE_CONDITION = 0x4000000,
    aiFLAG2_NO_STRIKE = 0x7000000,
};

// The unit's motion flags (aiSTATE::motionFlags).
enum : uint32_t {
    aiMOTION_ON_PATH = 0x1,         // follows a path
    aiMOTION_MOVING = 0x20,         // moving strikes are allowed
    aiMOTION_AIMING = 0x40,         // aims at its enemy
    aiMOTION_ZERO_G_POSE = 0x100,   // in the zero-gravity shooting pose
    aiMOTION_ZERO_G_HO = 0x200,     // in a zero-gravity hideout
};

// The state word's bits (aiSTATE::stateWord).
enum : uint32_t {
    aiSTATE_IN_REACH = 0x10,               // the unit is in reach of its move target
    aiSTATE_TURNED = 0x20,                 // the direction tracker saw a turn above its cone
    aiSTATE_STUCK = 0x200,                 // the movement found the unit stuck
    aiSTATE_STUCK_WAIT = 0x800,            // a stuck wait runs
    aiSTATE_TRIES_TO_MOVE = 0x1000,        // the body's last move ran into something
    aiSTATE_UNIMPORTANT_PATH = 0x2000,     // an unimportant path runs
    aiSTATE_FORCE_AIM = 0x100000,          // "isForceAim"
    aiSTATE_FORCE_NO_AIM = 0x200000,       // "isForceNoAim"
    aiSTATE_SEND_NO_AIM = 0x10000,         // "isSendNoAimEvent"
    aiSTATE_NO_RADAR = 0x40000,            // "radarEnable" below 0.5
    aiSTATE_LOW_HIDEOUT = 0x80000,         // the hideout the unit is sent into is low: it shoots over it
    aiSTATE_NO_AIM_SENT = 0x20000,         // cleared when "isSendNoAimEvent" turns on
    aiSTATE_BODY_FALLING = 0x1000000,      // the body falls
    aiSTATE_UNCONTROLLED = 0x2000000,      // the body is out of control
    aiSTATE_CANCEL_MOVEMENT = 0x4000000,   // the stack cancelled the movement
};

// The aim word's bits (aiSTATE::aimWord); the task system's call bits
// 0x100000 and 0x200000 are aiTASK_CALL_... (ai_task_sys.h).
enum : uint32_t {
    aiAIMWORD_SIMPLE = 0x1,                // the components run only the stack's UpdateB and UpdateC
    aiAIMWORD_AGGRESSIVE = 0x10,           // "isAggressive"
    aiAIMWORD_KEEP_POS = 0x8000,           // "KeepPosWhileStay"
    aiAIMWORD_LATE_WHILE_DEAD = 0x20000,   // the stack's UpdateLate runs on the dead-or-idle path
    aiAIMWORD_YIELD_REQUEST = 0x400000,    // a waiting unit may be asked to give way
    aiAIMWORD_MELEE_UNIT = 0x1000000,      // "isMeleeUnit"
};

// The hideout word's bits (aiSTATE::hideoutWord): the enemy controller
// writes the enemy's two, the behaviours read them all.
enum : uint32_t {
    aiHO_HAS_ENEMY = 0x10,   // the unit has an enemy (the enemy controller's report)
    aiHO_SIDE_OUT = 0x20,    // and sees it: the shots of the open ask for it
    aiHO_SIDE_LOW = 0x40,
    aiHO_NO_FIRE = 0x400,
    aiHO_NO_SHOOT = 0x40000,
};

// The combat word's bit set at construction.
inline constexpr uint32_t aiCOMBAT_START = 0x100;
// The marker word of a live record.
inline constexpr uint32_t aiSTATE_MARKER = 0xCEEAAEEDu;
// Unset values.
inline constexpr float aiUNSET_TIME = 888.0f;
inline constexpr float aiUNSET_DISTANCE = 888.888f;
inline constexpr float aiFAR_AWAY = 2000000.0f;

// The enemy flags (aiSTATE::enemyFlags).
enum : uint32_t {
    aiENEMY_IN_SIGHT = 0x10,
    aiENEMY_KNOWN = 0x20,       // stays after sight is lost until the player grace runs out
    aiENEMY_SIGHTING = 0x1F0,   // set together whenever the enemy is sighted
    aiENEMY_SIGHT_BIT_40 = 0x40,
    aiENEMY_SIGHT_BIT_100 = 0x100,
    aiENEMY_LOST = 0x200,
    aiENEMY_SPARED = 0x400,
    aiENEMY_FIXED_AIM = 0x1000,   // the fixed aim height holds
    aiENEMY_LEAD_ERROR = 0x2000,
    aiENEMY_SEARCHING = 0x10000,   // the selector waits for a sight answer
    aiENEMY_FRESH = 0x20000,
    aiENEMY_IDLE = 0x40000,    // idle and not to be shot
    aiENEMY_GIVEN = 0x80000,   // given by script
    aiENEMY_NOTICE_WATCH = 0x100000,
    aiENEMY_NEUTRAL = 0x200000,   // the enemy is of the neutral team
};

// The switch flags (aiSTATE::switchFlags).
enum : uint32_t {
    aiSWITCH_AIM_FROZEN = 0x8,
    aiSWITCH_IN_BATTLE = 0x80,
    aiSWITCH_NO_SELECTION = 0x400,
    aiSWITCH_MELEE = 0x1000000,   // the unit fights in melee
};

// Four aim points at an enemy and their images in the enemy's frame.
struct aiAIM_POINTS {
    m3dV point[4] = {};
    m3dV image[4] = {};
    bool valid = false;
};

// What the vision saw: its copy of the aim points, the points it found
// visible, whether it saw the enemy at all.
struct aiSIGHT_RECORD {
    aiAIM_POINTS record;
    m3dV visible[10] = {};
    int32_t visibleCount = 0;
    bool seen = false;
    bool custom = false;
};

// Where the unit's enemy stands, as the trackers keep it for aiming and
// shooting.
struct aiENEMY_GEOMETRY {
    m3dV origin = {0.0f, 0.0f, 0.0f};
    m3dV forward = {0.0f, 0.0f, 1.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
    m3dV sideAxis = {1.0f, 0.0f, 0.0f};
    m3dV refPoint = {0.0f, 0.0f, 0.0f};
    m3dV refDir = {0.0f, 0.0f, 1.0f};
    m3dV centre = {0.0f, 0.0f, 0.0f};
    aiAIM_POINTS aimPoints;
    aiSIGHT_RECORD sight;
    aiSIGHT_RECORD sight2;
    m3dV visibleCentre = {0.0f, 0.0f, 0.0f};
    m3dV lastNoticed = {0.0f, 0.0f, 0.0f};
    m3dV aimOffset = {0.0f, 0.0f, 0.0f};
    m3dV lastSeen = {888.888f, 888.888f, 888.888f};
    m3dV lastSeenAim = {888.888f, 888.888f, 888.888f};
    m3dV offset = {0.0f, 0.0f, 0.0f};
    float distance = 2000000.0f;
    float horDistance = 2000000.0f;
    float verDistance = 0.0f;
    float fixedAimHeight = 0.0f;
    float lowAimHeight = 0.0f;
    float height = 0.0f;
    float heading = 0.0f;   // signed degrees
    float headingAbs = 0.0f;
    float aimAngle = 0.0f;   // degrees between the enemy's aim and the unit's head
    int32_t targetId = -1;
    dsSTRID side;
    m3dV missVector = {0.0f, 0.0f, 0.0f};
    aiSTRIKE_TAGS tags;   // what a strike's filter must not match to shoot at it
};

// An object the unit noticed besides its enemy, for a while.
struct aiNOTICE {
    dsWEAK_REF<iaIACTOR> object;
    float time = 0.0f;
};

// What an alert's reaction is made from.
struct aiREACTION_TEMPLATE {
    bool enabled = true;
    bool flag = false;
    m3dV vector = {0.0f, 0.0f, 0.0f};
    aiVALUE_RANGE ranges[5];   // none gives 0, a constant, or a draw between two numbers
};

// The reaction of the unit's last alert (aiMakeReaction).
struct aiREACTION {
    bool enabled = true;
    bool done[2] = {false, false};   // both set for a disabled template
    bool fresh = false;
    bool flag = false;
    m3dV vector = {0.0f, 0.0f, 0.0f};
    int32_t counter = 0;
    // The values drawn, in the order aiMakeReaction draws them: from the
    // fourth and fifth ranges, the phase, the first range, then the
    // second, the third and the fourth again.
    float fourth = 0.0f, fifth = 0.0f, phase = 0.0f, first = 0.0f, second = 0.0f, third = 0.0f, fourthAgain = 0.0f;
    float timers[2] = {0.0f, 0.0f};
    m3dV points[3] = {};
    m3dV sideOffset = {0.0f, 0.0f, 0.0f};
};

// A hold on the AI system's shared record of an object (the target
// registry's entry, ai_target.h), with a 5 s timer. Acquire takes the
// object's entry with its count raised (a new entry for an object not yet
// there); Release lowers the count again. A copy holds the entry once more;
// the destructor releases. The hold is alive while the registry still has
// the record and the timer is above 1e-6. Without an AI system, or for an
// object of no record kind, the hold is empty.
class aiTRACKER_REF {
public:
    static constexpr float LIFETIME = 5.0f;

    aiTRACKER_REF() = default;
    ~aiTRACKER_REF() { Release(); }
    aiTRACKER_REF(const aiTRACKER_REF& other);
    aiTRACKER_REF& operator=(const aiTRACKER_REF& other);
    aiTRACKER_REF(aiTRACKER_REF&& other) noexcept;
    aiTRACKER_REF& operator=(aiTRACKER_REF&& other) noexcept;

    // Releases the hold held, then holds the object's entry; whether it
    // does (false for null, an object of no record kind, no AI system).
    bool Acquire(iaIACTOR* object);
    // Gives the hold back (nothing when empty).
    void Release();
    // Counts the timer down (not below 0).
    void Tick(float dt);
    bool IsAlive() const;
    bool IsHeld() const { return m_record.Get() != nullptr; }
    aiTARGET* GetRecord() const { return m_record.Get(); }
    float GetTimer() const { return m_timer; }

private:
    dsSHARED_PTR<aiTARGET> m_record;
    float m_timer = 0.0f;
};

// The unit's aim record: its distances (unset until measured) and index.
struct aiAIM_RECORD {
    float distances[9] = {aiUNSET_DISTANCE, aiUNSET_DISTANCE, aiUNSET_DISTANCE, aiUNSET_DISTANCE, aiUNSET_DISTANCE,
                          aiUNSET_DISTANCE, aiUNSET_DISTANCE, aiUNSET_DISTANCE, aiUNSET_DISTANCE};
    int32_t index = -1;
    float time = aiUNSET_TIME;
    // The shared records the aim follows; released by Reset.
    dsVECTOR<aiTRACKER_REF> trackers;
    // The first two distances infinitely far, the others unset; every
    // tracker released.
    void Reset();
};

// The AI state record of a unit.
class aiSTATE {
public:
    explicit aiSTATE(aiUNIT* owner = nullptr);
    virtual ~aiSTATE() = default;
    aiSTATE(const aiSTATE&) = default;
    aiSTATE& operator=(const aiSTATE&) = default;

    // Eye point = position + up * 0.75; the eye matrix from it and the
    // side, up and forward axes.
    virtual void UpdateLook();
    // The body frame from the body the unit's controller drives (aiBODY::
    // GetBodyFrame), else from the entity's instance (kept without either):
    // position, forward and up from its matrix, the side axis forward x up
    // (unit x when they are parallel), the body matrix; then UpdateLook.
    void UpdateBodyFrame(const entENTITY& entity);

    aiUNIT* unit;         // the owner; not owned
    uint32_t flags = 0;   // the flag word (aiFLAG2_...)
    // The unit's active cover request (ai_cover_request.h): set and cleared
    // by the cover user that holds it; not owned.
    const aiCOVER_REQUEST* coverRequest = nullptr;
    uint32_t marker = aiSTATE_MARKER;
    uint32_t stateWord = 0;   // aiSTATE_...
    uint32_t combatWord = aiCOMBAT_START;
    uint32_t aimWord = 0;
    uint32_t hideoutWord = 0;
    uint32_t pathWord = 0;
    uint32_t conditionFlags = 0;   // the shooting word (aiFLAG_...)
    // The body frame.
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV forward = {0.0f, 0.0f, 1.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
    m3dV side = {1.0f, 0.0f, 0.0f};   // forward x up
    m3dV eye = {0.0f, 0.0f, 0.0f};
    // The look target set on the unit (aiUNIT::SetLookTarget), pending
    // until its navigation agent hands it to the stack; and the unit that
    // blocks the way. With the words and the body frame above, what a
    // walking unit's frame reads of its state lies in few cache lines.
    m3dV lookTarget = {0.0f, 0.0f, 0.0f};
    int32_t lookTargetValue = 0;
    bool lookTargetPending = false;
    int32_t blockerId = -1;   // the id of the unit that blocks the way; -1 none
    m3dMATR bodyMatrix;       // identity until the first frame
    m3dMATR eyeMatrix;
    aiREACTION reaction;
    aiVALUE_RANGE reactionRange;   // the length of a reaction's side offset
    aiAIM_RECORD aimRecord;

    uint32_t switchFlags = 0;
    uint32_t enemyFlags = 0;
    int32_t visibility = 0;               // 0-100
    m3dV velocity = {0.0f, 0.0f, 0.0f};   // the unit's motion per second
    // What the body's last collision move did (its "move__cdt_processed"):
    // the position after it and the displacement applied.
    m3dV movePosition = {0.0f, 0.0f, 0.0f};
    m3dV moveDisplacement = {0.0f, 0.0f, 0.0f};
    float smtDeathDist = -1.0f;      // "smtDeathMaxDist"
    float timeStuckWait = 0.0f;      // "timeStuckWait"
    int32_t yieldPartnerId = -1;     // the id of the unit this one gives way to; -1 none
    float distFlank = 0.0f;          // "distFlank"
    uint8_t contourShooting = 0;     // "contourShooting": 1 or 0
    float pressure = aiUNSET_TIME;   // the players' pressure on the unit (aiPRESSURE)
    float timeSliceFactor = 0.0f;    // set by the time slicing (aiTIME_SLICER)
    int32_t dnsPoints = 0;
    float dnsDistMin = 0.0f;
    float dnsDistMax = 0.0f;
    float hoAimedShootExtraTime = 0.0f;
    float reticleMiss = 15.0f;   // 0 to 15
    float timeStabilizeReticle = 0.000001f;
    // The view cone (kept ordered: straight angle <= side angle, side
    // radius <= straight radius) and its clips.
    float angleSeeStraight = 0.0f;
    float angleSeeSide = 0.0f;
    float radSeeStraight = 0.0f;
    float radSeeSide = 0.0f;
    bool lookUpClip = false;
    bool lookDownClip = false;
    uint32_t actionFlags = 0;   // bits 0 and 1: a special action runs
    // The alert's sight threshold ("viewPercAlert"), on within 0..100.
    float viewPercAlert = -1.0f;
    bool viewPercAlertOn = false;
    // The hearing radii of the current perception set.
    float radHearShot = 0.0f;
    float radHearRun = 0.0f;
    float radHearWalk = 0.0f;
    float delayOnAlertMin = 0.0f;
    float delayOnAlertMax = 0.0f;
    uint32_t optionFlags = 0;   // bit 17: a strike lock runs; bit 20: leading disabled
    uint32_t motionFlags = 0;   // aiMOTION_...
    // The shoot requests of the current burst: raised by each request the
    // weapon user takes, back to 0 on a frame whose request is refused or
    // whose gate is shut (SubmitShootRequest, engine/aibhv).
    int32_t burstCounter = 0;
    aiENEMY_GEOMETRY enemy;
    aiAIM_STATE aim;
    dsVECTOR<aiNOTICE> notices;
    aiGROUP* group = nullptr;   // set and cleared by the group (ai_group.h)
};

// Distance and squared distance from the unit's position to the point.
float aiDistanceTo(const aiUNIT& unit, const m3dV& point);
float aiDistanceSqTo(const aiUNIT& unit, const m3dV& point);
// along = up * (up . v) with the unit's up axis; across = v - along.
void aiSplitByUp(const aiUNIT& unit, const m3dV& v, m3dV& along, m3dV& across);
// The same split about the given up axis, inline for the per-frame tests.
inline void aiSplitByUpAxis(const m3dV& up, const m3dV& v, m3dV& along, m3dV& across)
{
    along = up * m3dV::Dot(up, v);
    across = v - along;
}
// The state word (or another of the state's words) read whole. A test of
// one bit is otherwise compiled to a read of the one byte that holds it;
// right after a store of the whole word (the navigation agent's frame
// stores the state word, and the path behaviour's late update tests its
// stuck bit, in the second byte, next), that byte read measured slower
// than a read of the word (bench_ai_path), as if it waited for the store
// to reach the cache instead of taking the value from the store.
[[gnu::always_inline]] inline uint32_t aiWholeWord(const uint32_t& word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}
// The lengths of (to - from) along and across the unit's up axis.
void aiVertHorzDistance(const m3dV& from, const aiUNIT& unit, const m3dV& to, float& vertical, float& horizontal);

// Whether a point the unit watches moved by more than a cone (60 degrees)
// as seen from the unit.
struct aiDIR_TRACKER {
    m3dV lastPoint = {0.0f, 0.0f, 0.0f};
    m3dV referencePoint = {0.0f, 0.0f, 0.0f};
    float factor = 0.5f;   // the effective factor of the last update
    float baseFactor = 1.0f;
    m3dV lastDirection = {0.0f, 0.0f, 0.0f};
    float coneCosine = 0.5f;   // cos 60 degrees

    // factor = base * (factor < 0 ? 0.5 : factor); a point that did not
    // move changes nothing else; otherwise the new direction from the unit
    // is compared with the last (Turned), the unit's aiSTATE_TURNED follows
    // the answer and the direction is kept.
    void Update(const m3dV& point, float factor, aiUNIT& unit);
    // Both directions at least 1e-6 long squared and apart by more than the
    // cone; nothing changes.
    bool Turned(const m3dV& direction) const;
};

// A point in front of the unit that its movement probes.
struct aiPROBE {
    aiUNIT* unit = nullptr;
    aiDIR_TRACKER tracker;
    m3dV point = {0.0f, 0.0f, 0.0f};
    bool set = false;
    // The tracker's base factor from the unit's "distReachMultiplier" (kept
    // without it) and the probe point to be made again.
    void Reset(float distReachMultiplier);
};
// Once per reset: position + up * 1.35 + forward * 2; later calls keep it.
const m3dV& aiProbePoint(aiPROBE& probe);

// The reaction of an alert from the template (see aiREACTION); a disabled
// template marks the record done and draws nothing.
void aiMakeReaction(const aiREACTION_TEMPLATE& reaction, aiREACTION& out, const aiUNIT& unit);

// When the section has the key and its text is not empty, compiles it into
// the condition (aiCONDITION::Parse); otherwise the condition is kept.
// Whether the key was compiled.
bool aiReadCondition(const psSECTION& section, const char* key, aiCONDITION& condition);
