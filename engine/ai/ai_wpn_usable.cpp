/*
 * Turns the text sections that describe a weapon class into the strike records and weapon settings
 * that AI units use. ReadParams reads the usable part, then hands the "strikes" section to
 * ReadStrikes, which finds or adds a record for each sub-section, applies its "parent" copy and
 * calls aiReadStrike to lay the keys over it. Keys that are absent leave the current value, so the
 * order of copying and reading decides the result. BindStates runs afterwards, once the state list
 * is known. The global sparse ids come from one counter shared by all descriptions, so they depend
 * on reading order until aiResetGlobalSparseIds restarts it.
 */
#include "engine/ai/ai_wpn_usable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/ai/ai_multistrike.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

// One mask object serves every instance of the class: registration receives it by reference and
// GetClassMask returns it.
dsCLASS_MASK aiWPN_USABLE_DESC::s_classMask;

namespace {

// The next id for a strike of the global sparse type. It grows on each read of such a strike, so
// an id is meaningful just within one run of reading.
int32_t gNextGlobalSparse = 0;

void UsableReadBool(const psSECTION& s, const char* key, bool& value) { value = s.GetBoolDef(key, value ? 1 : 0) != 0; }
void UsableReadFloat(const psSECTION& s, const char* key, float& value) { s.GetFloat(key, value); }
// The current value goes in through a local int and is written back when GetInt succeeds, so a
// failed read leaves the caller's number alone.
void UsableReadInt(const psSECTION& s, const char* key, int32_t& value)
{
    int read = value;
    if (s.GetInt(key, read))
        value = read;
}
void ReadString(const psSECTION& s, const char* key, dsSTRING& value) { s.GetString(key, value); }

// A number or a list of numbers (at most two are kept).
void UsableReadRange(const psSECTION& s, const char* key, aiVALUE_RANGE& range)
{
    // A missing key must leave the range untouched, because it may hold values copied from another
    // strike.
    if (!s.HasKey(key))
        return;
    psARRAY array;
    if (s.ReadArray(key, array) && !array.IsNull()) {
        // Extra entries are dropped and absent ones become zero: [1, 2, 3] gives count 2 with 1
        // and 2, while [5] gives count 1 with 5 and 0. An empty list gives count 0, which is how a
        // description can clear an inherited range.
        const int count = std::min(array.Count(), 2);
        range.count = static_cast<uint8_t>(count);
        range.first = count > 0 ? array.GetFloat(0, 0.0f) : 0.0f;
        range.second = count > 1 ? array.GetFloat(1, 0.0f) : 0.0f;
        return;
    }
    // A plain number becomes a range of count 1. A value that is neither list nor number changes
    // nothing.
    float value = 0.0f;
    if (s.GetFloat(key, value))
        range = aiVALUE_RANGE{1, value, 0.0f};
}

struct ENUM_NAME {
    const char* name;
    int32_t value;
};

// The value of the key's name in the table; unchanged for a missing key or
// a name outside it.
template <size_t N>
void ReadEnum(const psSECTION& s, const char* key, const ENUM_NAME (&table)[N], int32_t& value)
{
    dsSTRING text;
    if (!s.GetString(key, text))
        return;
    // The comparison is exact, including letter case, so "Global" does not match "global" and the
    // old value stays.
    for (const ENUM_NAME& entry : table)
        if (std::strcmp(entry.name, text.CStr()) == 0)
            value = entry.value;
}

// These numbers must agree with the aiSPARSE_ constants, since aiReadStrike compares the stored
// value with aiSPARSE_GLOBAL.
constexpr ENUM_NAME kSparse[] = {{"default", 0}, {"by_controller", 1}, {"global", 2}};
// Shared by the strikes and the weapon itself. A strike starts at 4, which no name here yields, so
// once a strike has been given one of these kinds no text can bring it back to 4.
constexpr ENUM_NAME kAimedCheck[] = {{"by_weapon", 0}, {"by_body", 1}, {"by_fsm", 2}, {"always_aimed", 3}};
constexpr ENUM_NAME kAimPoint[] = {{"Enemy", 0},
                                   {"ToEnemyVisCheckSniper", 1},
                                   {"EnemyLastVisibleReal", 2},
                                   {"EnemyLastVisibleRealAim", 3},
                                   {"ToEnemyItrc", 4}};
constexpr ENUM_NAME kTrajectory[] = {{"linear", 0}, {"splash", 1}, {"custom", 2}};

// The number that starts at the first digit of the name, minus 1; -1
// without digits.
int32_t AttackIndex(const char* name)
{
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    while (*name && !std::isdigit(static_cast<unsigned char>(*name)))
        ++name;
    if (!*name)
        return -1;
    const long number = std::strtol(name, nullptr, 10);
    // "attack12b" gives 12 and so index 11; a name whose number is 0 gives -1, the same as a name
    // without digits. The clamp comes before the subtraction so that the result fits in 32 bits
    // even for a very long number.
    return static_cast<int32_t>(std::clamp<long>(number, -2147483647L, 2147483647L) - 1);
}

void ReadCurve(const psSECTION& s, const char* key, aiCURVE& curve)
{
    dsSTRING text;
    if (s.GetString(key, text))
        m3dSplineFromText(text.CStr(), curve.spline);
}

// Replaces the program completely, so an empty text also removes an inherited one. The log name
// joins class context and strike, for example "rifle/queue", and a null context becomes an empty
// string.
void CompileProgram(aiCONDITION& program, const dsSTRING& text, const char* context, const aiSTRIKE_DESC& strike)
{
    // An empty text is no condition (the filter then tests the strike's name).
    if (text.IsEmpty()) {
        program = aiCONDITION();
        return;
    }
    const dsSTRING where = dsStrFormat("%s/%s", context ? context : "", strike.name.GetStr());
    program.ParseOrLog(text.CStr(), where.CStr());
}

}   // namespace

// Each default construction draws from the global random generator, so adding a strike shifts the
// later draws. Copying a strike keeps the source's sniperIsUp instead of drawing again. All six
// sides are accepted until a description narrows them.
aiSTRIKE_DESC::aiSTRIKE_DESC()
{
    sniperIsUp = m3dGlobalRand().NextFloat() > 0.5f;
    acceptVolumes.Parse("front | back | left | right | up | down");
    for (aiCURVE* curve : {&tgtSpeed, &tgtBreathSpread})
        m3dSplineFromText("0;0|888;0", curve->spline);
}

void aiResetGlobalSparseIds() { gNextGlobalSparse = 0; }

void aiReadStrike(const psSECTION& s, aiSTRIKE_DESC& strike, const char* context)
{
    dsSTRING text;
    if (s.GetString("atkName", text) && !text.IsEmpty())
        strike.attackIndex = AttackIndex(text.CStr());
    ReadEnum(s, "typeSparse", kSparse, strike.typeSparse);
    // The test looks at the current type, not at whether the key was present. A strike that
    // inherited the global type therefore draws a fresh id when it is read over: with the counter
    // at 3, it gets 3 and the next one gets 4.
    if (strike.typeSparse == aiSPARSE_GLOBAL)
        strike.globalSparseId = gNextGlobalSparse++;
    ReadEnum(s, "typeIsAimedCheck", kAimedCheck, strike.typeIsAimedCheck);

    for (auto [key, field] : {std::pair{"load", &strike.load},
                              {"distMinUsing", &strike.distMinUsing},
                              {"distMaxUsing", &strike.distMaxUsing},
                              {"heightDiffMax", &strike.heightDiffMax},
                              {"aimShiftH", &strike.aimShiftH},
                              {"coeffAim", &strike.coeffAim},
                              {"coeffExagP", &strike.coeffExagP},
                              {"angleMaxLeft", &strike.angleMaxLeft},
                              {"angleMaxRight", &strike.angleMaxRight},
                              {"timeToFreeze", &strike.timeToFreeze},
                              {"BRUTE_UGLY_HACK", &strike.bruteUglyHack},
                              {"timeOverSparse", &strike.timeOverSparse}})
        UsableReadFloat(s, key, *field);
    for (auto [key, field] : {std::pair{"needShootPathCheck", &strike.needShootPathCheck},
                              {"isAllowHang", &strike.isAllowHang},
                              {"avoidShootingFriends", &strike.avoidShootingFriends},
                              {"isNeedToFreezeAim", &strike.isNeedToFreezeAim},
                              {"isFreeMovement", &strike.isFreeMovement},
                              {"isStayOnly", &strike.isStayOnly},
                              {"UseLaser", &strike.UseLaser},
                              {"Throwing", &strike.Throwing},
                              {"isFavouriteWhenEnemyCovered", &strike.isFavouriteWhenEnemyCovered},
                              {"canShootAtEnemyHitByGrav", &strike.canShootAtEnemyHitByGrav},
                              {"canShootAtEnemyIn0G", &strike.canShootAtEnemyIn0G},
                              {"canShootAtEnemyInWlnJump", &strike.canShootAtEnemyInWlnJump},
                              {"canShootAtEnemyHitByHiGrav", &strike.canShootAtEnemyHitByHiGrav},
                              {"canShootAtPlayer", &strike.canShootAtPlayer},
                              {"isEnabledIn0G", &strike.isEnabledIn0G},
                              {"isEnabledIn1G", &strike.isEnabledIn1G},
                              {"isEnabledIn0gShoot", &strike.isEnabledIn0gShoot},
                              {"isEnabledWhenPumped", &strike.isEnabledWhenPumped},
                              {"isEnabledWhenHiG", &strike.isEnabledWhenHiG},
                              {"isWhenPumpedOnly", &strike.isWhenPumpedOnly},
                              {"isEnabledIn0gHO", &strike.isEnabledIn0gHO},
                              {"isSkipBodyChecks", &strike.isSkipBodyChecks},
                              {"isOKWithoutSpeed", &strike.isOKWithoutSpeed},
                              {"isSparsedOnWounded", &strike.isSparsedOnWounded},
                              {"mayUseOnPath", &strike.mayUseOnPath}})
        UsableReadBool(s, key, *field);
    ReadString(s, "snameOverSparse", strike.snameOverSparse);
    UsableReadRange(s, "timeForAiming", strike.timeForAiming);

    // Must follow the read of "coeffAim", since the angle wins when both are given. The factor
    // turns degrees into radians: an angle of 60 stores a coefficient of about 0.5.
    float angle = 0.0f;
    if (s.GetFloat("angleAim", angle))
        strike.coeffAim = std::cos(angle * 0.017453292f);

    UsableReadFloat(s, "distThrowerStart", strike.throwerDistStart);
    UsableReadFloat(s, "widthThrowerStart", strike.throwerWidthStart);
    UsableReadFloat(s, "coilsCount", strike.throwerCoils);
    UsableReadFloat(s, "timeToHit", strike.throwerTimeToHit);
    // The flat keys above are read first, so a value in the sub-section wins over its flat
    // counterpart. The start height has no flat key and can be set just here.
    psSECTION sub;
    if (s.ReadSection("sinusoid", sub) && !sub.IsNull()) {
        UsableReadFloat(sub, "distStart", strike.throwerDistStart);
        UsableReadFloat(sub, "heightStart", strike.throwerHeightStart);
        UsableReadFloat(sub, "widthStart", strike.throwerWidthStart);
        UsableReadFloat(sub, "coilsCount", strike.throwerCoils);
        UsableReadFloat(sub, "timeToHit", strike.throwerTimeToHit);
    }
    UsableReadFloat(s, "sniper_heightSpread", strike.sniperHeightSpread);
    UsableReadFloat(s, "sniper_widthStart", strike.sniperWidthStart);
    UsableReadFloat(s, "sniper_coilsCount", strike.sniperCoils);
    UsableReadFloat(s, "sniper_timeToHit", strike.sniperTimeToHit);
    if (s.ReadSection("sniper", sub) && !sub.IsNull()) {
        UsableReadFloat(sub, "heightSpread", strike.sniperHeightSpread);
        UsableReadFloat(sub, "widthStart", strike.sniperWidthStart);
        UsableReadFloat(sub, "coilsCount", strike.sniperCoils);
        UsableReadFloat(sub, "timeToHit", strike.sniperTimeToHit);
        UsableReadBool(sub, "isUp", strike.sniperIsUp);
    }
    // Limits the sniper sweep to the shortest aiming time, so both must have been read by now.
    // With aiming [2, 0.5] and a sweep time of 1, the sweep becomes 0.5 long and loses its coils.
    // A range of count 0 counts as zero time, which cuts any positive sweep time to 0.
    const aiVALUE_RANGE& aiming = strike.timeForAiming;
    const float aimingTime = aiming.count >= 2   ? std::min(aiming.first, aiming.second)
                             : aiming.count == 1 ? aiming.first
                                                 : 0.0f;
    if (aimingTime < strike.sniperTimeToHit) {
        strike.sniperTimeToHit = aimingTime;
        strike.sniperCoils = 0.0f;
    }
    if (s.ReadSection("advanced_sniper", sub) && !sub.IsNull()) {
        // Set by the mere presence of the section and not cleared by its absence, so a strike
        // copied from one that has the record keeps it.
        strike.hasAdvancedSniper = true;
        UsableReadBool(sub, "isWait", strike.isWait);
        UsableReadRange(sub, "tgtDistStart", strike.tgtDistStart);
        ReadCurve(sub, "tgtSpeed", strike.tgtSpeed);
        ReadCurve(sub, "tgtBreathSpread", strike.tgtBreathSpread);
        UsableReadRange(sub, "tgtBreathPeriod", strike.tgtBreathPeriod);
        UsableReadRange(sub, "waitTimeOpen", strike.waitTimeOpen);
        UsableReadRange(sub, "waitRadiusMistake", strike.waitRadiusMistake);
        UsableReadRange(sub, "shotTimeTargeting", strike.shotTimeTargeting);
        UsableReadRange(sub, "shotTimeWaiting", strike.shotTimeWaiting);
    }
    // Both sections fill the same fields, so "parabolic" overrides "grenade" where both give a
    // key.
    for (const char* name : {"grenade", "parabolic"}) {
        if (!s.ReadSection(name, sub) || sub.IsNull())
            continue;
        UsableReadFloat(sub, "heightMax", strike.heightMax);
        // The flag is read as a number, and anything other than zero means true. The current flag
        // is the starting value for the read.
        float low = strike.LowTrajectory ? 1.0f : 0.0f;
        if (sub.GetFloat("LowTrajectory", low))
            strike.LowTrajectory = low != 0.0f;
    }
    ReadEnum(s, "AimPointType", kAimPoint, strike.AimPointType);
    ReadEnum(s, "Trajectory", kTrajectory, strike.Trajectory);
    strike.eventCtrl = s.GetStrIdDef("eventCtrl", strike.eventCtrl);

    const dsSTRING where = dsStrFormat("%s/%s", context ? context : "", strike.name.GetStr());
    text.Clear();
    // An empty or missing condition keeps the inherited one, unlike the filter, which an empty
    // text resets. hasCondition records that a text was given, not that it compiled.
    if (s.GetString("condition", text) && !text.IsEmpty()) {
        strike.condition.CompileOrLog(text.CStr(), where.CStr());
        strike.hasCondition = true;
    }
    text.Clear();
    if (s.GetString("filter", text))
        CompileProgram(strike.filter, text, context, strike);
    // Applies when no filter was inherited or the text was empty. A strike copied through "parent"
    // arrives with a filter already filled in, so without its own "filter" key it goes on testing
    // what the parent tested, which may be the parent's name.
    if (strike.filter.IsEmpty())
        strike.filter.SetSingle(strike.name);
    text.Clear();
    if (s.GetString("acceptVolumes", text))
        CompileProgram(strike.acceptVolumes, text, context, strike);

    // Built once, on the first strike read, and shared by later reads.
    static const aiSTRIKE_TAGS kinds = [] {
        aiSTRIKE_TAGS tags;
        for (const char* name : {"single", "queue", "mini", "blind", "covered", "grenade", "melee", "turret", "hi_grav",
                                 "low_grav", "manip"})
            tags.Add(dsSTRID(name));
        return tags;
    }();
    static const aiSTRIKE_TAGS meleeOnly = [] {
        aiSTRIKE_TAGS tags;
        tags.Add(dsSTRID("melee"));
        return tags;
    }();
    // Both flags are derived from the finished filter, so they must come after it. A filter of
    // "grenade" passes with all eleven kinds set, so the strike is not special, but fails on
    // "melee" alone, so isNotMelee is true. A filter naming a tag outside the eleven makes the
    // strike special.
    strike.isSpecial = !strike.filter.Evaluate(kinds);
    strike.isNotMelee = !strike.filter.Evaluate(meleeOnly);

    for (auto [key, field] : {std::pair{"timeSparse", &strike.timeSparse},
                              {"timeShooting", &strike.timeShooting},
                              {"timeThrow", &strike.timeThrow},
                              {"timeReadyNext", &strike.timeReadyNext}})
        UsableReadRange(s, key, *field);
    ReadString(s, "smlState", strike.smlState);
    UsableReadInt(s, "multiStrikeCount", strike.multiStrikeCount);
    UsableReadFloat(s, "multiStrikePause", strike.multiStrikePause);
}

const dsCLASS_MASK& aiWPN_USABLE_DESC::GetClassMask() const { return s_classMask; }

// A linear search by name. ReadStrikes adds a strike just when this finds none, which keeps names
// unique, and strikes are appended without removal, so an index stays good while more are read.
int32_t aiWPN_USABLE_DESC::FindStrike(dsSTRID name) const
{
    for (int32_t i = 0; i < m_strikes.Count(); ++i)
        if (m_strikes[i].name == name)
            return i;
    return -1;
}

void aiWPN_USABLE_DESC::BindStates(const dsVECTOR<dsSTRING>& states)
{
    for (aiSTRIKE_DESC& strike : m_strikes) {
        if (strike.smlState.IsEmpty())
            continue;
        // Cleared first because the index may come from an earlier binding or a copied strike and
        // refer to another state list. The search stops at the first equal name; strikes without a
        // state name are skipped and keep their index.
        strike.stateIndex = -1;
        for (int32_t i = 0; i < states.Count() && strike.stateIndex < 0; ++i)
            if (states[i] == strike.smlState)
                strike.stateIndex = i;
    }
}

void aiWPN_USABLE_DESC::ReadStrikes(const psSECTION& section, const char* context)
{
    psSECTION list;
    if (!section.ReadSection("strikes", list) || list.IsNull())
        return;
    for (int i = 0; i < list.Count(); ++i) {
        psSECTION child;
        // Entries of "strikes" that are not sections are passed over without stopping the rest.
        if (!psDataToSection(list.GetValueAt(i), child) || child.IsNull())
            continue;
        const dsSTRID name = list.GetKeyName(i);
        int32_t at = FindStrike(name);
        if (at < 0) {
            // Strikes are addressed by index from here on, because a push may move the storage and
            // leave references to older elements dangling.
            m_strikes.Push(aiSTRIKE_DESC());
            at = m_strikes.Count() - 1;
            m_strikes[at].name = name;
        }
        const dsSTRID parent = child.GetStrIdDef("parent", dsSTRID());
        // The lookup covers all strikes held so far, including those inherited from the parent
        // class, so a name can match before its own sub-section here has been read; the copy then
        // takes the inherited values.
        const int32_t from = parent.IsValid() ? FindStrike(parent) : -1;
        if (from >= 0 && from != at) {
            // The copy replaces everything the strike held, including what it inherited under its
            // own name, and brings the source's name with it, so the name is put back. A strike
            // naming itself as parent is left as it is.
            m_strikes[at] = aiSTRIKE_DESC(m_strikes[from]);
            m_strikes[at].name = name;
        }
        // Done before the keys are read, since aiReadStrike uses the current event as its default.
        // A copied strike already has its parent's event and keeps that one unless "eventCtrl" is
        // given.
        if (!m_strikes[at].eventCtrl.IsValid() || m_strikes[at].eventCtrl.IsEmpty())
            m_strikes[at].eventCtrl = name;
        aiReadStrike(child, m_strikes[at], context);
    }
}

void aiWPN_USABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    // The base class reads its keys first, even for a null section; the weapon's own keys need a
    // real one.
    propUSABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    ReadStrikes(section, context);
    eventReload = section.GetStrIdDef("eventReload", eventReload);
    UsableReadBool(section, "needInHandsToShoot", needInHandsToShoot);
    UsableReadFloat(section, "mulWeight", mulWeight);
    UsableReadFloat(section, "shiftPosTipHorizontal", shiftPosTipHorizontal);
    UsableReadFloat(section, "shiftPosTipVertical", shiftPosTipVertical);
    UsableReadFloat(section, "shiftPosTipDepth", shiftPosTipDepth);
    ReadEnum(section, "typeIsAimedCheck", kAimedCheck, typeIsAimedCheck);
}

bool aiRegisterWpnUsable()
{
    BRAND_KIND* brand = propGetBrand();
    // Without a registry there is nothing to do, and that still counts as success.
    if (!brand)
        return true;
    propRegisterUsable();
    // The weapon machines' elements that repeat a strike.
    aiRegisterMultistrikeElements();
    // Needs the "usable" class as parent and skips a class already present, so a second call does
    // not register "ai_wpn_usable" twice. The multistrike registration above runs before this
    // check and so on every call that finds a registry.
    if (!brand->FindDesc(propUSABLE_CLASS) || brand->FindDesc(aiWPN_USABLE_CLASS))
        return true;
    RegisterKindClass<aiWPN_USABLE_DESC, propUSABLE>(aiWPN_USABLE_CLASS, propUSABLE_CLASS, brand,
                                                     aiWPN_USABLE_DESC::s_classMask, &propUSABLE_DESC::s_classMask);
    return true;
}
