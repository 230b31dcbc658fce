// The AI weapon usage description "ai_wpn_usable" (a usable, parent
// "usable"): how AI units use a weapon, as strikes. Each sub-section of
// "strikes" is one strike (aiSTRIKE_DESC), named by the sub-section.
//
// Reading a strike: an existing strike of the name is read over (a child
// class starts as a copy of its parent's description, so it inherits every
// strike and overrides or adds them by name); "parent" copies a strike read
// earlier in the same description (a later or unknown one is ignored);
// every missing key keeps the current value; an enumeration name outside
// its table keeps the previous value. "atkName" gives the attack index (the
// number at its first digit, minus 1; -1 without digits); "typeSparse"
// "global" draws the next id of a counter all strikes share; "angleAim"
// (degrees) overrides "coeffAim" by its cosine; a "filter" that is empty
// is the strike's own name; a filter or "acceptVolumes" that does not
// compile is false and logged with its class and strike.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/smart/use_usable_prop.h"

inline constexpr const char aiWPN_USABLE_CLASS[] = "ai_wpn_usable";

// typeSparse.
enum : int32_t { aiSPARSE_DEFAULT = 0, aiSPARSE_BY_CONTROLLER = 1, aiSPARSE_GLOBAL = 2 };

struct aiSTRIKE_DESC {
    aiSTRIKE_DESC();

    // What the strike choice reads of every strike, kept together.
    bool isSpecial = false;   // the filter fails on the eleven strike kinds
    bool hasCondition = false;
    bool isStayOnly = false, Throwing = false, isFavouriteWhenEnemyCovered = false, needShootPathCheck = false;
    bool mayUseOnPath = true;
    bool isEnabledIn1G = true, isEnabledIn0G = true, isEnabledIn0gShoot = true, isEnabledWhenHiG = true;
    bool isEnabledWhenPumped = true, isWhenPumpedOnly = false, isEnabledIn0gHO = true;
    bool canShootAtEnemyHitByGrav = true, canShootAtEnemyIn0G = true, canShootAtEnemyInWlnJump = true;
    bool canShootAtEnemyHitByHiGrav = true, canShootAtPlayer = true;
    float distMinUsing = -0.000001f;
    float distMaxUsing = 2000000.0f;
    float heightDiffMax = 400.0f;
    float angleMaxLeft = 180.0f, angleMaxRight = 180.0f;
    aiCONDITION filter;          // over situation tags
    aiCONDITION acceptVolumes;   // over enemy sides

    int32_t attackIndex = -1;
    dsSTRID eventCtrl;
    dsSTRID name;
    aiVALUE_RANGE timeShooting, timeThrow, timeReadyNext;
    int32_t stateIndex = -1;   // resolved when the weapon's class is bound
    dsSTRING smlState;
    aiVALUE_RANGE timeSparse;
    int32_t typeSparse = aiSPARSE_DEFAULT;
    int32_t typeIsAimedCheck = 4;   // outside the four kinds: the consumer decides
    float coeffAim = 0.95f;
    float coeffExagP = -888.0f;
    float load = 0.0f;
    float timeOverSparse = 0.0f;
    dsSTRING snameOverSparse;
    fsmFLAG_EXPRESSION condition;
    aiVALUE_RANGE timeForAiming;
    int32_t AimPointType = 0;
    bool isNeedToFreezeAim = false;
    float timeToFreeze = 0.0f;
    float aimShiftH = 0.0f;
    float bruteUglyHack = 1.0f;   // "BRUTE_UGLY_HACK"
    // Thrower spread.
    float throwerDistStart = 0.0f, throwerHeightStart = 0.0f, throwerWidthStart = 0.0f;
    float throwerCoils = 0.0f, throwerTimeToHit = 0.0f;
    // Sniper spread; isUp drawn at construction.
    float sniperHeightSpread = 0.0f, sniperWidthStart = 0.0f, sniperCoils = 0.0f, sniperTimeToHit = 0.0f;
    bool sniperIsUp = false;
    // The advanced sniper record.
    bool hasAdvancedSniper = false;
    bool isWait = false;
    aiVALUE_RANGE tgtDistStart;
    aiCURVE tgtSpeed, tgtBreathSpread;
    aiVALUE_RANGE tgtBreathPeriod, waitTimeOpen, waitRadiusMistake, shotTimeTargeting, shotTimeWaiting;
    float heightMax = -1.0f;
    bool LowTrajectory = true;
    int32_t Trajectory = 0;
    bool isFreeMovement = true, UseLaser = false;
    bool avoidShootingFriends = true, isAllowHang = false;
    bool isSkipBodyChecks = false;
    bool isOKWithoutSpeed = false, isSparsedOnWounded = true;
    bool isNotMelee = true;   // the filter fails on "melee" alone
    int32_t multiStrikeCount = -1;
    float multiStrikePause = 0.0f;
    int32_t globalSparseId = -1;
};

class aiWPN_USABLE_DESC : public propUSABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The usable's keys, the strikes, then the weapon's own AI keys.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The sub-sections of "strikes" (the top); the context names the class
    // in log lines ("CONTEXT/STRIKE: condition ...").
    void ReadStrikes(const psSECTION& section, const char* context);

    // The strike of the name; -1.
    int32_t FindStrike(dsSTRID name) const;
    // When the weapon's class is resolved: each strike with a "smlState"
    // caches that state's index in the class's state list (-1 when absent).
    void BindStates(const dsVECTOR<dsSTRING>& states);
    const dsVECTOR<aiSTRIKE_DESC>& GetStrikes() const { return m_strikes; }

    dsSTRID eventReload;
    bool needInHandsToShoot = true;
    int32_t typeIsAimedCheck = 0;
    float mulWeight = 1.0f;
    float shiftPosTipHorizontal = 0.0f, shiftPosTipVertical = 0.0f, shiftPosTipDepth = 0.0f;

    static dsCLASS_MASK s_classMask;

private:
    dsVECTOR<aiSTRIKE_DESC> m_strikes;
};

// Reads one strike's keys over its current values (the steps at the top).
void aiReadStrike(const psSECTION& section, aiSTRIKE_DESC& strike, const char* context);
// Restarts the shared counter of global sparse ids (a new run of reading).
void aiResetGlobalSparseIds();
// Registers "ai_wpn_usable" under "usable" (registering "usable" first when
// missing) in the property registry, and the state-machine elements
// "multistrike_condition" and "multistrike_start" (ai_multistrike.h). True;
// nothing without the registry.
bool aiRegisterWpnUsable();
