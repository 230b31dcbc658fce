// droAI_DESC: the class description of the game's AI units ("kv_brain" and
// the brain classes derived from it). Over the engine's AI description
// (aiBRAIN_DESC) it reads:
//   bhvModifiers      avoid0GCovers, use0GHOMeleePts, enough0GJumpLength
//                     (5.0), ignoreZeroGravity, find0GHOUseBodyDirUp,
//                     find0GHOPenaltyMultDirUp (3.0),
//                     find0GHOPenaltyMultDirUp2Enemy (1.0),
//                     distReachEnemy0G (0.05), multiJump0G (a weightless
//                     path sends its jumps to the body as plans of
//                     several), and the alert switches
//                     "enableAllAlerts" and "enableAlert_KIND", kept in
//                     their order for the unit's alerts;
//   manipulator       strikeStart, timeBeforeGrasping, isSingleStrike,
//                     heightManipScan, heightHoldingPos, wlnJumpSfxName,
//                     wlnJumpSfxLocator;
//   sfilterIgnoreInZeroG, sfilterIgnoreWhenPumped
//                     sensing-filter flag sets ("a|b|c"), at most 16 each;
//   navWPForbidFlags  isForbid3DHOEdge (bit 20), isForbid3DHOPlane (bit 21);
//                     a missing key keeps its bit.
// The engine's sections are read first; a missing section keeps every
// value. A key whose value is of the wrong type keeps the value and adds a
// warning line (GetWarnings), as a refused subsystem kind does.
//
// Its class mask is that of "kv_brain". Its script table (RegisterGameMembers)
// is the engine unit table, then the game's three events and fifteen natives
// (droAI_FUNCTION), whose member indices it keeps.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

// The game's script events and natives of the unit, in registration order.
enum droAI_FUNCTION : int32_t {
    droEV_ON_GRAP_PRE_PUSH,
    droEV_ON_GRAV_PUMP_COMPLETED,
    droEV_ON_GRAPPED,
    droFN_IS_WANT_STRIKE_HIG,
    droFN_MAY_STRIKE_HIG,
    droFN_IS_WANT_STRIKE_LOWG,
    droFN_MAY_STRIKE_LOWG,
    droFN_ADD_FOR_MANIP,
    droFN_CANCEL_MANIP,
    droFN_SET_CATEGORIES_FOR_MANIP,
    droFN_SCAN_FOR_MANIP,
    droFN_ENABLE_AUTO_SCAN_MANIP,
    droFN_DISABLE_AUTO_SCAN_MANIP,
    droFN_FORGET_ALL_MANIP,
    droFN_SET_MANIP_FN_CURVE,
    droFN_FORBID_SHOOT_IN_0SNS,
    droFN_WLN_JUMP_SFX,
    droFN_DBG_THROW_PLAYER,
    droFN_COUNT
};
// The signature text of the entry; null outside the table.
const char* droAiFunctionSignature(int32_t function);
// The name of the entry ("OnGrapPrePush"); null outside the table.
const char* droAiFunctionName(int32_t function);
// The callback of a native entry (dro_ai_unit_script.cpp); null for an
// event or outside the table.
sslCB_FUNC_MEMBER droAiNativeCallback(int32_t function);

// A sensing-filter flag set: at most 16 flags.
struct droFLAG_LIST {
    static constexpr int32_t kCapacity = 16;
    dsSTRID flags[kCapacity];
    int32_t count = 0;
    // The flags of the text, split at '|', ',', ';' and blanks (empty names
    // skipped); false when more than 16 were given (the first 16 kept).
    bool Parse(const char* text);
    bool Has(dsSTRID flag) const;
};

// The waypoint flags the class forbids.
inline constexpr uint32_t droWP_FORBID_3DHO_EDGE = 1u << 20;
inline constexpr uint32_t droWP_FORBID_3DHO_PLANE = 1u << 21;

// One alert switch of the class, applied to each unit's alerts in order.
struct droALERT_SWITCH {
    dsSTRING key;
    float value = 0.0f;
};

class droAI_DESC : public aiBRAIN_DESC {
public:
    droAI_DESC() = default;

    // The mask of "kv_brain".
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();
    // RegisterGameMembers.
    bool RegisterScriptMethods() override { return RegisterGameMembers(); }
    // The engine unit table (false when it fails); once per description
    // tree the game's events and natives, each keeping its index; false at
    // the first that does not add.
    bool RegisterGameMembers();
    // The member index of a game entry (droAI_FUNCTION); -1 before
    // registration.
    int32_t GetGameIndex(int32_t function) const
    {
        return function >= 0 && function < droFN_COUNT ? m_gameIndices[function] : -1;
    }

    // The engine's sections, then ReadGameSections.
    void ReadAISection(const psSECTION& section, const char* context) override;
    // The engine's modifiers, then the game's.
    void ReadBehaviourModifiers(const psSECTION& section) override;
    // "manipulator", the two flag sets and "navWPForbidFlags".
    void ReadGameSections(const psSECTION& section);

    // bhvModifiers
    bool avoid0GCovers = false;
    bool use0GHOMeleePts = false;
    float enough0GJumpLength = 5.0f;
    bool ignoreZeroGravity = false;
    bool find0GHOUseBodyDirUp = false;
    float find0GHOPenaltyMultDirUp = 3.0f;
    float find0GHOPenaltyMultDirUp2Enemy = 1.0f;
    float distReachEnemy0G = 0.05f;
    bool multiJump0G = false;
    // manipulator
    dsSTRING strikeStart;
    float timeBeforeGrasping = 0.0f;
    bool isSingleStrike = false;
    droFLAG_LIST sfilterIgnoreInZeroG;
    droFLAG_LIST sfilterIgnoreWhenPumped;
    float heightManipScan = 0.0f;
    float heightHoldingPos = 0.0f;
    dsSTRING wlnJumpSfxName;
    dsSTRING wlnJumpSfxLocator;
    // navWPForbidFlags
    uint32_t navWPForbidFlags = 0;
    // The alert switches of bhvModifiers, in reading order.
    dsVECTOR<droALERT_SWITCH> alertSwitches;

private:
    // The readers that warn about a value of the wrong type.
    void ReadBool(const psSECTION& section, const char* key, bool& value);
    void ReadFloat(const psSECTION& section, const char* key, float& value);
    void ReadText(const psSECTION& section, const char* key, dsSTRING& value);
    void ReadFlags(const psSECTION& section, const char* key, droFLAG_LIST& value);
    void ReadFlagBit(const psSECTION& section, const char* key, uint32_t bit);
    void WarnType(const char* key, const char* expected, const dsSTRING& kept);

    bool m_nativesRegistered = false;
    int32_t m_gameIndices[droFN_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
