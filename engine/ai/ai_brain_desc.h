// aiBRAIN_DESC: the class description of the AI classes ("ai_brain" and the
// game brains derived from it). It holds every AI parameter of a class:
// which implementation each unit subsystem uses, the ability switches, the
// two perception sets, the movement speed entries, the behaviour modifiers,
// the voice, the injury reaction, the enemy-choice coefficients, the
// navigation peer weights, the flying-object reactions, the named
// "BEHAVIORS" and "APPROACH" sections and the initial set-up. It is built
// once per class when the class database loads and shared by the class's
// units.
//
// Reading: the entity's fields, then ReadAISection on the class section and
// again on its "AI" sub-section (whose keys therefore win). Every reader
// takes the field's current value as its default, so a key missing from a
// section keeps the inherited or built-in value. Keys of the wrong type keep
// the current value. The only validated keys are the subsystem kinds: a
// value outside the accepted list keeps the current kind and adds the text
//   Wrong value("V") for key "K"(acceptable values: ["A", "B"]). Changed to default("D").
// to the description's warnings and to the diagnostic output.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ps/ps_section.h"

// The implementation chosen for one unit subsystem (0 is no kind).
enum aiSUBSYSTEM_KIND : int32_t {
    aiKIND_NULL = 1,
    aiKIND_IDLE = 2,
    aiKIND_BATTLE = 3,
    aiKIND_FULL = 4,
};
// "NULL", "IDLE", "BATTLE", "FULL"; "?" for another value.
const char* aiSubsystemKindName(int32_t kind);

// The unit subsystems, in the holder's order (the "subsystems" keys).
enum aiSUBSYSTEM : int32_t {
    aiSUB_AIM,
    aiSUB_APPROACH,
    aiSUB_BEST,
    aiSUB_ENEMY,
    aiSUB_GOAL,
    aiSUB_ISA,
    aiSUB_PERC,
    aiSUB_VISION,
    aiSUB_SELECT_EN,
    aiSUB_SND,
    aiSUB_TASK,
    aiSUB_BODY,
    aiSUB_COUNT
};
// The key of the subsystem in "subsystems" ("aim", ..., "body").
const char* aiSubsystemKey(int32_t subsystem);

// Reads one kind: a missing key keeps `kind`; the upper-cased value is the
// result when `accepted` (kind names) lists it; otherwise `kind` stays and
// the warning text is appended to `warnings` (when given) and sent to the
// diagnostic output.
void aiReadSubsystemKind(const char* key, const psSECTION& section, int32_t& kind, const dsVECTOR<int32_t>& accepted,
                         dsVECTOR<dsSTRING>* warnings);
// The accepted lists: A = NULL, FULL; B = NULL, IDLE, BATTLE.
const dsVECTOR<int32_t>& aiKindListA();
const dsVECTOR<int32_t>& aiKindListB();

// A 1-D linear curve that descriptions copy (the spline itself is not
// assignable).
struct aiCURVE {
    aiCURVE() = default;
    aiCURVE(const aiCURVE& other) : spline(other.spline) {}
    aiCURVE& operator=(const aiCURVE& other)
    {
        if (this != &other)
            spline.Assign(other.spline);
        return *this;
    }
    float Evaluate(float x) const { return spline.Evaluate(x); }
    m3dSPL_LINEAR1D spline;
};

// A ranged value: count 0..2 numbers; its sample (Value) is 0, first, or
// uniform in [first, second] (the state machines' ranged value).
using aiVALUE_RANGE = fsmRAND_VALUE;

// The ability switches ("abilities").
struct aiABILITIES {
    bool useHO = true;
    bool useNS = true;
    bool abilRelocalize = true;
    bool useMinizoom = true;
    bool useBlindShoot = true;
    bool floorPlace = true;
    bool visionReal = true;
    bool visionBattleReal = true;
    bool abilReload = true;
    bool abil3DMove = false;
    bool abilMelee = false;
    bool abilMeleeMinigame = false;
    bool useSmartObjects = true;
    bool useRollBetweenHO = true;
    bool abilOptimizable = false;
    bool abilBoss = false;
    bool abilReactToReticle = false;
    bool abilAimAtNeverSeenEnemy = true;
    bool abilShootAtIdleEnemy = true;
    bool abilThrowGrenadeAtOpenEnemy = true;
    bool unnamedSwitch = false;   // no key sets it
    bool abilGrenadeAvoidance = false;
    bool abilPhysObjAvoidance = false;
    bool abilAcceptFriendlyFire = true;
    bool abilChangeEnemyDuringStrike = true;
    bool CheckVisForBlindShoot = false;
    bool abilIsTinyDamageFromPlayer = false;
    bool useJumpOverHO = true;
    // The teleport behind the player first steps one unit along the chosen
    // waypoint's direction (a weapon-bound setting the game's data names
    // with this key of our own).
    bool teleportStepAlongNode = false;
};

// One perception set, in its stored order.
struct aiVISION_SET {
    float angleSeeStraight = 0.0f;
    float angleSeeSide = 0.0f;
    float radSeeStraight = 0.0f;
    float radSeeSide = 0.0f;
    float radHearShot = 0.0f;
    float radHearRun = 0.0f;
    float radHearWalk = 0.0f;
    float extra = 2.0f;   // no key sets it
};

struct aiPERCEPTION_DESC {
    bool angleClipUp = false;
    bool angleClipDown = false;
    float timeUpdatePeerOnLF = 0.0f;
    float timeLockEnemy = 0.0f;
    aiVISION_SET battle;
    aiVISION_SET idle;
    aiVALUE_RANGE grAvoidRadius;
    aiVALUE_RANGE grAvoidDelay;
    float radAvoidBonfire = 3.0f;
    float radAvoidBomb = 3.0f;
};

// One movement speed entry of "speedList".
struct aiSPEED_ENTRY {
    dsSTRID name = dsSTRID("INVALID");
    float maxDist = 888.0f;
    float maxDistOrig = 888.0f;
    float furtherDist = -1.0f;
    float minDistToEnemy = -1.0f;
    float maxDistToGoal = -1.0f;
    bool isHOJumpSlideEnabled = true;
    float hoJumpOverDist = -1.0f;
    float hoJumpSlideDist = -1.0f;
    bool isInertiaSupported = false;
    dsSTRID fsmEvent;
    dsSTRID fsmTriggerEventOn;
    dsSTRID fsmTriggerEventOff;
    bool isForcedOnly = false;
};
// Reads the entry's keys from the section into it (a missing key keeps the
// entry's value).
void aiReadSpeedEntry(const psSECTION& section, const char* name, aiSPEED_ENTRY& entry);

// "moral" values.
enum : int32_t { aiMORAL_COWARD = 0, aiMORAL_COMMON = 1, aiMORAL_BRAVERY = 2 };
// Walk-through mask and exclusion bits of "NavAntiStuck".
enum : uint32_t {
    aiWALK_BLOCK_PHYS = 0x4,     // mask bit 2
    aiWALK_BLOCK_MANUAL = 0x8,   // mask bit 3
    aiWALK_EXCL_PHYS = 0x2,      // exclusion bit 1
    aiWALK_EXCL_MANUAL = 0x4,    // exclusion bit 2
};

// "bhvModifiers".
struct aiBHV_MODIFIERS {
    float radAfraidGrenade = 10.0f;
    float towerManStrength = 0.0f;
    bool isSmtDeathEnabled = false;
    float smtDeathMaxDist = 0.1f;
    bool avoid3DHOPaths = false;
    bool enableHOOn3DHOPath = true;
    bool disable3DHOMeleePoints = true;
    bool force3DHONearEnemy = true;
    float force3DHODist = 9.0f;
    float pathAngleBigTurn = -1.0f;   // the cosine of the angle when the key is given
    bool alwaysInHO = false;
    float distReachMultiplier = 1.0f;
    float distReachLastPoint = 0.075f;
    float timeYieldWay = 5.0f;
    float distYieldWay = 1.5f;
    bool mayShootInvisibleEnemy = false;
    bool isMeleeUnit = false;
    int32_t moral = aiMORAL_COMMON;
    dsSTRID speedMelee = dsSTRID("AUTO");
    uint32_t walkThruMask = aiWALK_BLOCK_MANUAL;
    uint32_t walkThruExclusion = aiWALK_EXCL_MANUAL;
    float hoAimedShootExtraTime = 0.0f;
    int32_t dnsPoints = 0;
    float dnsDistMin = 0.0f;
    float dnsDistMax = 0.0f;
};

struct aiVOICE_DESC {
    dsSTRING voiceType = dsSTRING("mute");
    int32_t voiceCount = 0;
    dsSTRID voiceTeam;
};

struct aiINJURY_DESC {
    float minEnemyDamaged = 0.000001f;
    float speedEnemyDamagedDec = 0.0f;
    float injDmgToChangeEnemy = 2000000.0f;
    float injTimeLockEnemy = 0.0f;
    float injTimeDisable = 0.0f;
    float injWndDecreaseSpeed = 1.0f;
    aiSTRIKE_TAGS sfilterImmune;
};

struct aiENEMY_CHOICE_DESC {
    float distEnemyPlayerOnly = 0.0f;
    int32_t countMaxMeleeEnemies = 888;
    int32_t countMaxRangedEnemies = 888;
    float coefFER_dist_PlrOpened = 1.0f;
    float coefFER_dist_PlrCovered = 1.0f;
    float coefFER_dist_AiOpened = 1.0f;
    float coefFER_dist_AiCovered = 1.0f;
    float coefFEM_dist_Plr = 1.0f;
    float coefFEM_dist_AI = 1.0f;
    float shiftQuarterOrigDir = 0.0f;
    float shiftQuarterOrigUp = 0.0f;
    float shiftQuarterOrigRight = 0.0f;
    int32_t unnamedInt = 1;   // no key sets it
    float shiftVisionPosInHO = 0.0f;
    float shiftPosFaceHorInHighHO = 0.0f;
    float shiftPosFaceVertInHighHO = 0.0f;
};

inline constexpr int32_t aiPEER_WEIGHT_COUNT = 16;

struct aiFLY_OBJECTS_DESC {
    float distFlyObjCollisionSq = 10.0f;   // the square of the key's value; 10 as is by default
    dsVECTOR<dsSTRID> reactCollRight;
    dsVECTOR<dsSTRID> reactCollLeft;
    float distFlyObjAfraidSq = 20.0f;
    dsVECTOR<dsSTRID> reactAfrRight;
    dsVECTOR<dsSTRID> reactAfrLeft;
};

class aiBRAIN_DESC : public entity {
public:
    // Every default of the tables; priority 46 unless "IACTIVE" gives one.
    aiBRAIN_DESC();
    aiBRAIN_DESC(const aiBRAIN_DESC&) = default;
    aiBRAIN_DESC& operator=(const aiBRAIN_DESC&) = default;
    ~aiBRAIN_DESC() override;

    // The mask of "ai_brain".
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();
    // The unit table (ai_unit_script.h): the entity's registration first
    // (false when it fails); then, once per description tree, the table's
    // members, whose indices the description keeps. A later call registers
    // nothing and answers true; a failing member stops the table (false).
    bool RegisterScriptMethods() override;
    // The member index of a unit event (aiEVENT_...) or of a function that
    // native code calls (aiFUNC_...); -1 before registration.
    int32_t GetEventIndex(int32_t event) const
    {
        return event >= 0 && event < aiEVENT_COUNT ? m_eventIndices[event] : -1;
    }
    int32_t GetFunctionIndex(int32_t function) const
    {
        return function >= 0 && function < aiFUNC_COUNT ? m_functionIndices[function] : -1;
    }

    // The readers, in the order ReadAISection calls them.
    virtual void ReadAISection(const psSECTION& section, const char* context);
    virtual void ReadSubsystems(const psSECTION& section);
    virtual void ReadAbilities(const psSECTION& section);
    virtual void ReadPerception(const psSECTION& section);
    virtual void ReadSpeedList(const psSECTION& section);
    virtual void ReadSpeedEntry(const psSECTION& section, const char* name);
    virtual void ReadBehaviourModifiers(const psSECTION& section);
    virtual void ReadVoice(const psSECTION& section);
    virtual void ReadInjury(const psSECTION& section);
    virtual void ReadOnScreenMarker(const psSECTION& section);
    virtual void ReadEnemyChoice(const psSECTION& section);
    virtual void ReadNavigationWeights(const psSECTION& section);
    virtual void ReadFlyingObjects(const psSECTION& section);
    virtual void ReadBehaviourSections(const psSECTION& section);
    virtual void ReadInitialSetup(const psSECTION& section);

    // The kind of a subsystem (aiSUBSYSTEM).
    int32_t GetKind(int32_t subsystem) const;
    void SetKind(int32_t subsystem, int32_t kind);
    // The voice name of one unit: "voiceType", or with "voiceCount" of 2 or
    // more "voiceType" followed by a number from 1 to the count drawn from
    // the description's random source.
    dsSTRING DrawVoiceName();

    // The texts of the refused subsystem kinds, in reading order.
    const dsVECTOR<dsSTRING>& GetWarnings() const { return m_warnings; }

    aiABILITIES abilities;
    aiPERCEPTION_DESC perception;
    dsSTRID stayFsmEvent;
    dsSTRID tauntFsmEvent;
    dsVECTOR<aiSPEED_ENTRY> speeds;
    aiBHV_MODIFIERS modifiers;
    aiVOICE_DESC voice;
    aiINJURY_DESC injury;
    int32_t onScreenIndex = -1;
    aiENEMY_CHOICE_DESC enemyChoice;
    aiCURVE shiftAimPosInLowHO;   // the aim-position curve
    aiCURVE pitchVelCurve;        // the pitch-over-speed curve
    float peerWeights[aiPEER_WEIGHT_COUNT] = {0, 1, 4, 8, 12, 16, 30, 40, 50, 60, 80, 100, 120, 140, 180, 220};
    float enterHOPenaltyCenterShiftToHO = 0.725f;
    float enterHOPenaltyCenterShiftToCorner = 0.45f;
    float enterHOPosShiftToHO = 0.725f;
    float enterHOPosShiftToCorner = 0.45f;
    float navAssocDistance = -1.0f;
    float heightLookAtPoint = 1.35f;
    aiFLY_OBJECTS_DESC flyObjects;
    psSECTION behaviours;   // "BEHAVIORS", null when none
    psSECTION approaches;   // "APPROACH", null when none
    bool forceSetupInitial = false;
    int32_t delayFramesSetupInitial = 0;
    int32_t unnamedWord = -1;   // no key sets it

protected:
    // Appends a reading warning (GetWarnings) and sends it to the
    // diagnostic output: what a derived description refuses.
    void AddWarning(const dsSTRING& text);
    // The entity's fields, priority 46 unless given, ReadAISection on the
    // section, then on its "AI" sub-section.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    int32_t m_kinds[aiSUB_COUNT];
    dsVECTOR<dsSTRING> m_warnings;
    m3dRAND m_voiceRand{1};
    int32_t m_eventIndices[aiEVENT_COUNT];
    int32_t m_functionIndices[aiFUNC_COUNT];
    uint8_t m_unitBound = 0;
};
