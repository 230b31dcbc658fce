/*
 * Sets and reads named behaviour modifiers on a unit's state record through one constant table,
 * whose rows pair a name with a way to read the value, a destination and a bit mask. Both public
 * calls look the name up first and then branch on the row found: the setter by kind, the getter by
 * target. Flag rows end in a masked write to a word of the record, number rows in a plain field.
 * Nothing is kept between calls except in the record itself.
 */
#include "engine/ai/ai_modifiers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_state.h"

namespace {

enum KIND : uint8_t { FLAG, INVERTED, NUMBER, CLAMPED };

// The words and numbers a modifier may name.
enum TARGET : uint8_t {
    // AIM to COMBAT stand for whole flag words that WordOf resolves. The later targets have no
    // single word, so a new one needs its own case in both the setter and the getter.
    AIM,
    STATE,
    FLAGS,
    PATH,
    SHOOTING,
    COMBAT,
    BOTH_RADAR,   // the flag word and the state word together
    CONTOUR,
    STUCK_WAIT,
    SMT_DEATH_DIST,
    ALERT_MIN,
    ALERT_MAX,
    FLANK,
    HO_AIMED_EXTRA,
};

// The bits matter only to rows that reach a flag word; number rows and contourShooting carry 0
// because they write a whole field.
struct MODIFIER {
    const char* name;
    KIND kind;
    TARGET target;
    uint32_t bits;
};

// The radar row's own bits are the mask for the flag word; the state word's mask does not fit in
// the row and stands here.
constexpr uint32_t kRadarStateBit = aiSTATE_NO_RADAR;

// Tested in this order; the first match decides.
constexpr MODIFIER kModifiers[] = {
    {"isAggressive", FLAG, AIM, aiAIMWORD_AGGRESSIVE},
    {"isSkipDestr", FLAG, STATE, 0x400000},
    {"isAcceptFrFire", FLAG, FLAGS, aiFLAG2_FRIENDLY_FIRE},
    {"isBeatAllUnits", FLAG, FLAGS, 0x4000},
    {"timeStuckWait", NUMBER, STUCK_WAIT, 0},
    {"isForceHOPath", FLAG, PATH, 0x100},
    {"isDisableHOPath", FLAG, PATH, 0x200},
    {"isMovingNavSys", FLAG, PATH, 0x1000},
    {"isDisablePathOptimization", FLAG, PATH, 0x1},
    {"failPathBhvOnStuck", FLAG, PATH, 0x4},
    {"avoid3DHOPaths", FLAG, PATH, 0x10},
    {"enableHOOn3DHOPath", FLAG, PATH, 0x20},
    {"disable3DHOMeleePoints", FLAG, PATH, 0x40},
    {"force3DHONearEnemy", FLAG, PATH, 0x80},
    {"isReactToReticle", FLAG, FLAGS, aiFLAG2_REACT_TO_RETICLE},
    {"canAvoidGrenade", FLAG, FLAGS, aiFLAG2_GRENADE_AVOIDANCE},
    {"radarEnable", INVERTED, BOTH_RADAR, aiFLAG2_NO_RADAR},
    {"mayGoAroundBlocker", INVERTED, PATH, 0x2},
    {"isMeleeUnit", FLAG, AIM, aiAIMWORD_MELEE_UNIT},
    {"smtDeathMaxDist", NUMBER, SMT_DEATH_DIST, 0},
    {"isEnableSmtDead", FLAG, SHOOTING, 0x1000},
    {"isDropItems", INVERTED, SHOOTING, 0x4000},
    {"contourShooting", FLAG, CONTOUR, 0},
    {"keepShootingWhenWounded", FLAG, COMBAT, 0x800},
    {"MayMeleeInSNS", FLAG, AIM, 0x4000000},
    {"KeepPosWhileStay", FLAG, AIM, aiAIMWORD_KEEP_POS},
    {"delayOnAlertMin", CLAMPED, ALERT_MIN, 0},
    {"delayOnAlertMax", CLAMPED, ALERT_MAX, 0},
    {"distFlank", CLAMPED, FLANK, 0},
    {"hoAimedShootExtraTime", CLAMPED, HO_AIMED_EXTRA, 0},
};

// Bits outside the mask survive: word 0x5 with bits 0x4 becomes 0x1 when off and stays 0x5 when
// on.
void SetBits(uint32_t& word, uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }

// A template so that a const record yields const pointers and the getter shares this mapping with
// the setter.
template <class RECORD>
auto* WordOf(RECORD& state, TARGET target)
{
    using WORD = decltype(&state.aimWord);
    switch (target) {
    case AIM: return &state.aimWord;
    case STATE: return &state.stateWord;
    case FLAGS: return &state.flags;
    case PATH: return &state.pathWord;
    case SHOOTING: return &state.conditionFlags;
    case COMBAT: return &state.combatWord;
    // The cast gives the null the same type as the other returns, which the deduced return type
    // needs. Callers dereference the result, so targets without a word must be dealt with before
    // the call.
    default: return WORD(nullptr);
    }
}

void SetNumber(aiSTATE& state, TARGET target, float value)
{
    switch (target) {
    case STUCK_WAIT: state.timeStuckWait = value; break;
    case SMT_DEATH_DIST: state.smtDeathDist = value; break;
    case ALERT_MIN:
        state.delayOnAlertMin = value;
        // With the maximum at 2, a minimum of 4 moves it to 4; a maximum of 6 stays.
        state.delayOnAlertMax = std::max(state.delayOnAlertMax, value);
        break;
    case ALERT_MAX: state.delayOnAlertMax = value; break;
    case FLANK: state.distFlank = value; break;
    case HO_AIMED_EXTRA: state.hoAimedShootExtraTime = value; break;
    default: break;
    }
}

const MODIFIER* Find(const char* name)
{
    if (!name)
        return nullptr;
    for (const MODIFIER& modifier : kModifiers)
        if (!std::strcmp(modifier.name, name))
            return &modifier;
    return nullptr;
}

}   // namespace

bool aiSetStateModifier(const char* name, aiSTATE& state, float value)
{
    // NaN is refused first because comparisons with it are false: either flag kind would clear its
    // bit, and std::max(value, 0.0f) would hand the NaN through to the record.
    const MODIFIER* found = std::isnan(value) ? nullptr : Find(name);
    if (!found)
        return false;
    switch (found->kind) {
    case FLAG:
    case INVERTED: {
        // This is the state of the bit, not of the named ability: an INVERTED row given 0 sets its
        // bit, given 1 clears it.
        const bool on = found->kind == FLAG ? value > 0.5f : value < 0.5f;
        if (found->target == CONTOUR) {
            state.contourShooting = on ? 1 : 0;
        } else if (found->target == BOTH_RADAR) {
            // The getter looks at the flag word alone, so both words have to change together.
            SetBits(state.flags, found->bits, on);
            SetBits(state.stateWord, kRadarStateBit, on);
        } else {
            SetBits(*WordOf(state, found->target), found->bits, on);
        }
        break;
    }
    case NUMBER: SetNumber(state, found->target, value); break;
    case CLAMPED: SetNumber(state, found->target, std::max(value, 0.0f)); break;
    }
    return true;
}

bool aiGetStateModifier(const char* name, const aiSTATE& state, float& out)
{
    const MODIFIER* found = Find(name);
    if (!found)
        return false;
    switch (found->target) {
    case CONTOUR: out = state.contourShooting ? 1.0f : 0.0f; return true;
    case BOTH_RADAR: out = (state.flags & found->bits) ? 0.0f : 1.0f; return true;
    case STUCK_WAIT: out = state.timeStuckWait; return true;
    case SMT_DEATH_DIST: out = state.smtDeathDist; return true;
    case ALERT_MIN: out = state.delayOnAlertMin; return true;
    case ALERT_MAX: out = state.delayOnAlertMax; return true;
    case FLANK: out = state.distFlank; return true;
    case HO_AIMED_EXTRA: out = state.hoAimedShootExtraTime; return true;
    default: {
        const bool set = (*WordOf(state, found->target) & found->bits) != 0;
        // An INVERTED row with a clear bit compares false with false and reads 1; with the bit set
        // it reads 0.
        out = set == (found->kind == FLAG) ? 1.0f : 0.0f;
        return true;
    }
    }
}
