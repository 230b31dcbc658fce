/*
 * Fills a rigid-body description from a class section of the configuration. Read hands the section
 * or one of its named subsections to a helper for each group of settings, and the helpers write
 * into the same description, mostly into its params. Plain flags, numbers and strings use the
 * field's present value as their default, so a key that is absent leaves it alone. A few values
 * are derived instead: squared distances, the added spin vectors, the weight class and the corpse
 * flag. These, and the lists, which grow, follow rules of their own.
 */
#include "engine/physactor/phys_rb_desc.h"

#include <cstring>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// Fallbacks for absent keys in ReadMotion and ReadWind. They replace whatever the field held,
// unlike the defaults of ReadFloat.
constexpr float kDefaultAngularExpl = 3.14159f;
constexpr float kDefaultWindDistance = 30.0f;

// Ties a key's text to the flag it controls, so that a group of flags is a table and a new flag
// needs one more row.
struct FLAG_KEY {
    const char* key;
    physRB_FLAG bit;
};

// A key that is found sets or clears its bit, so an explicit false can switch off a flag that was
// already on. A key that GetBool does not find leaves the bit as it was.
void ReadFlags(const psSECTION& section, physRB_PARAMS& params, const FLAG_KEY* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        int value = 0;
        if (section.GetBool(keys[i].key, value))
            params.Set(keys[i].bit, value != 0);
    }
}

// Takes the row count from the table's own type, so a row added to a table is read without a count
// to update.
template <size_t N>
void ReadFlags(const psSECTION& section, physRB_PARAMS& params, const FLAG_KEY (&keys)[N])
{
    ReadFlags(section, params, keys, N);
}

void ReadString(const psSECTION& section, const char* key, dsSTRING& field)
{
    // The field is its own default: without the key it is assigned its present value. ReadFloat
    // and ReadInt work the same way.
    field = section.GetStringDef(key, field);
}

void ReadFloat(const psSECTION& section, const char* key, float& field) { field = section.GetFloatDef(key, field); }

void ReadInt(const psSECTION& section, const char* key, int32_t& field) { field = section.GetIntDef(key, field); }

// Appends every element of the array `key`, as text; elements that have no
// text form are left out.
void AppendArray(const psSECTION& section, const char* key, dsVECTOR<dsSTRING>& list)
{
    const psARRAY array = section.GetArray(key);
    for (int i = 0; i < array.Count(); ++i) {
        dsSTRING text;
        // An element left out closes the gap: of three elements whose second has no text form, the
        // third lands at index 1 of an empty list. Nothing is cleared or compared first, so
        // earlier entries and duplicates stay.
        if (dsDataToString(array.Get(i), text))
            list.Push(text);
    }
}

// A squared distance from `key` (default `def`); -1 when it is not above 0.
float ReadSquared(const psSECTION& section, const char* key, float def)
{
    const float d = section.GetFloatDef(key, def);
    // The square of a valid distance is never negative, so -1 cannot be mistaken for one. A
    // distance of 5 gives 25; 0 and -5 both give -1.
    return d > 0.0f ? d * d : -1.0f;
}

void ReadMain(const psSECTION& s, physRB_PARAMS& p)
{
    static const FLAG_KEY kFlags[] = {{"isMPSyncUpdate", physRB_MP_SYNC_UPDATE},
                                      {"isGib", physRB_GIB},
                                      {"isNoCdtEventForColliders", physRB_NO_CDT_EVENT_FOR_COLLIDERS}};
    ReadFlags(s, p, kFlags);
    ReadString(s, "nameMainBody", p.mainBodyName);
}

void ReadCommonToTerm(const psSECTION& root, physRB_PARAMS& p)
{
    static const FLAG_KEY kCommon[] = {{"noTermEvenZeroBodies", physRB_NO_TERM_EVEN_ZERO_BODIES},
                                       {"calcOBBFromStartActor", physRB_CALC_OBB_FROM_START_ACTOR},
                                       {"skipOBBCalc", physRB_SKIP_OBB_CALC}};
    ReadFlags(root.GetSectionDef("common"), p, kCommon);
    ReadString(root.GetSectionDef("name"), "nameTpl", p.nameTpl);
    static const FLAG_KEY kAnimation[] = {{"noCheckAnimate", physRB_NO_CHECK_ANIMATE},
                                          {"keepAnimModeOnEndFollow", physRB_KEEP_ANIM_MODE_ON_END_FOLLOW},
                                          {"displayPhysics", physRB_DISPLAY_PHYSICS},
                                          {"useHardFollow", physRB_NO_COLL_IF_BOTH_CONSTRAINED}};
    ReadFlags(root.GetSectionDef("animation"), p, kAnimation);
    const psSECTION ai = root.GetSectionDef("ai");
    static const FLAG_KEY kAi[] = {{"shield", physRB_SHIELD},
                                   {"notifyAIonMovement", physRB_NOTIFY_AI_ON_MOVEMENT},
                                   {"notifyOnFloorCrash", physRB_NOTIFY_ON_FLOOR_CRASH},
                                   {"isZeroGFlightsBlocker", physRB_ZERO_G_FLIGHTS_BLOCKER},
                                   {"canStand", physRB_CAN_STAND},
                                   {"canRide", physRB_CAN_RIDE},
                                   {"prohibitMoveOnMe", physRB_PROHIBIT_MOVE_ON_ME}};
    ReadFlags(ai, p, kAi);
    ReadFloat(ai, "aiWalkImpulse", p.aiWalkImpulse);
    const psSECTION hiding = root.GetSectionDef("hiding");
    static const FLAG_KEY kHiding[] = {{"hideWhenWatched", physRB_HIDE_WHEN_WATCHED}};
    ReadFlags(hiding, p, kHiding);
    ReadFloat(hiding, "timeLife", p.timeLife);
    ReadFloat(hiding, "size2Hide", p.size2Hide);
    ReadFloat(hiding, "obbAddSize", p.obbAddSize);
    ReadFloat(root.GetSectionDef("term"), "time", p.termTime);
}

void ReadRigid(const psSECTION& rigid, physRB_PARAMS& p)
{
    static const FLAG_KEY kFirst[] = {{"isAffectedByPlayer", physRB_AFFECTED_BY_PLAYER},
                                      {"isAffectedDynamic", physRB_AFFECTED_DYNAMIC}};
    ReadFlags(rigid, p, kFirst);
    ReadFloat(rigid, "destrStrengthMult", p.destrStrengthMult);
    static const FLAG_KEY kFlags[] = {{"alwaysCollideVsThrown", physRB_ALWAYS_COLLIDE_VS_THROWN},
                                      {"noSelfCollisions", physRB_NO_SELF_COLLISIONS},
                                      {"noAnyCollisions", physRB_NO_ANY_COLLISIONS},
                                      {"noStatCollisions", physRB_NO_STAT_COLLISIONS},
                                      {"useSelfCollisionsAlways", physRB_SELF_COLLISIONS_ALWAYS}};
    ReadFlags(rigid, p, kFlags);
    ReadFloat(rigid, "timeNoAnyActorCollision", p.timeNoAnyActorCollision);
    static const FLAG_KEY kLast[] = {{"isUseLastCdtInfo", physRB_USE_LAST_CDT_INFO},
                                     {"noAnyCapsuleCollision", physRB_NO_ANY_CAPSULE_COLLISION},
                                     {"noCollIfBothBodiesHasConstr", physRB_NO_COLL_IF_BOTH_CONSTRAINED}};
    ReadFlags(rigid, p, kLast);
    // The key is tested first because the default here is a newly made id, not the field's own
    // value. Without the test, a section lacking the key would overwrite the class already held.
    if (rigid.HasKey("collisionClass"))
        p.collisionClass = rigid.GetStrIdDef("collisionClass", dsSTRID());
}

void ReadEvents(const psSECTION& events, physRB_HKX_DESC& d)
{
    static const FLAG_KEY kFlags[] = {{"hitWithThrownOnly", physRB_HIT_WITH_THROWN_ONLY}};
    ReadFlags(events, d.params, kFlags);
    ReadFloat(events, "sndSpeedPlayImpact", d.impactSoundSpeed);
    ReadFloat(events, "hitMinVelocity", d.hitMinVelocity);
    if (!events.HasKey("hitMinObjType"))
        return;
    dsSTRING text;
    events.GetString("hitMinObjType", text);
    // The position in this table is the weight class stored, so the order must match the weight
    // classes of phys_prop.h: "averageObj" is at index 3 and stores 3. Class 5, "none", has no
    // text here and cannot be chosen.
    static const char* const kTypes[] = {"default", "superlightObj", "lightObj", "averageObj", "heavyObj"};
    // The comparison is exact and case-sensitive. A text that matches no entry leaves the earlier
    // class in place.
    for (int32_t i = 0; i < 5; ++i)
        if (std::strcmp(text.CStr(), kTypes[i]) == 0)
            d.hitMinObjType = i;
}

void ReadDestr(const psSECTION& destr, physRB_HKX_DESC& d)
{
    physRB_PARAMS& p = d.params;
    ReadInt(destr, "minParts2ExplFilter", p.minParts2ExplFilter);
    ReadFloat(destr, "filterExplParts", p.filterExplParts);
    ReadFloat(destr, "radialImpulse", d.radialImpulse);
    ReadFloat(destr, "initRandomDestr", p.initRandomDestr);
    static const FLAG_KEY kNewDamage[] = {{"useNewDamage", physRB_NEW_DAMAGE}};
    ReadFlags(destr, p, kNewDamage);
    ReadInt(destr, "fjConstraintsToBreakCount", p.fjConstraintsToBreakCount);
    static const FLAG_KEY kWatch[] = {{"watchOBBPersonalLogic", physRB_WATCH_OBB_PERSONAL_LOGIC},
                                      {"noMeleePush", physRB_NO_MELEE_PUSH}};
    ReadFlags(destr, p, kWatch);
    AppendArray(destr, "watchOBBs", d.watchOBBs);
}

void ReadMotion(const psSECTION& motion, physRB_PARAMS& p)
{
    ReadFloat(motion, "swingImpulse", p.swingImpulse);
    // The field's old value is not the default here: without the key it becomes -1. A
    // "swingDistance" of 4 stores 16.
    p.swingDistanceSq = ReadSquared(motion, "swingDistance", -1.0f);
    ReadFloat(motion, "swingDamping", p.swingDamping);
    static const FLAG_KEY kFlags[] = {{"noUpdate", physRB_NO_UPDATE},
                                      {"noTranslate", physRB_NO_TRANSLATE},
                                      {"autoAnimSwitch", physRB_AUTO_ANIM_SWITCH},
                                      {"isBalloon", physRB_BALLOON}};
    ReadFlags(motion, p, kFlags);
    ReadFloat(motion, "maxExplLin", p.maxExplLin);
    ReadFloat(motion, "maxExplAng", p.maxExplAng);
    ReadFloat(motion, "minExplUp", p.minExplUp);
    ReadFloat(motion, "maxDirectLin", p.maxDirectLin);
    ReadFloat(motion, "maxDirectAng", p.maxDirectAng);
    ReadFloat(motion, "minDirectUp", p.minDirectUp);
    ReadFloat(motion, "preserveDirectImpulse", p.preserveDirectImpulse);
    // The axis and both speeds are worked out afresh on each read, so absent keys do not keep
    // earlier vectors.
    const dsSTRING axisName = motion.GetStringDef("addAngularAxis", dsSTRING("none"));
    const float lin = motion.GetFloatDef("addAngularVelocityLin", 0.0f);
    const float expl = motion.GetFloatDef("addAngularVelocityExpl", kDefaultAngularExpl);
    // Starts as z, which is why the chain below has no assignment for "z". Any name other than x,
    // y or z, the default "none" included, also keeps this axis but sets the flag, so the vectors
    // alone do not tell whether an axis was named.
    m3dV axis{0.0f, 0.0f, 1.0f};
    if (std::strcmp(axisName.CStr(), "x") == 0)
        axis = m3dV{1.0f, 0.0f, 0.0f};
    else if (std::strcmp(axisName.CStr(), "y") == 0)
        axis = m3dV{0.0f, 1.0f, 0.0f};
    else if (std::strcmp(axisName.CStr(), "z") != 0)
        p.Set(physRB_NO_ANGULAR_AXIS, true);
    // With axis "x", a "addAngularVelocityLin" of 2 and no "addAngularVelocityExpl", the vectors
    // are (3.14159, 0, 0) here and (2, 0, 0) for the linear one.
    p.angularAddExpl = axis * expl;
    p.angularAddLin = axis * lin;
    ReadFloat(motion, "fjConstrDisablingRadius", p.fjConstrDisablingRadius);
}

void ReadWind(const psSECTION& wind, physRB_PARAMS& p)
{
    // Without the key the distance is 30, stored as 900.
    p.windActiveDistanceSq = ReadSquared(wind, "windActiveDistance", kDefaultWindDistance);
    ReadFloat(wind, "windForceX", p.windForce.x);
    ReadFloat(wind, "windForceY", p.windForce.y);
    ReadFloat(wind, "windForceZ", p.windForce.z);
    ReadFloat(wind, "windTime", p.windTime);
    ReadFloat(wind, "windPeriod", p.windPeriod);
    ReadFloat(wind, "windDelta", p.windDelta);
    // Must follow the three force reads, since it tests their result. A force of zero on every
    // axis replaces the distance by -1, whatever the section gave; a single non-zero component,
    // such as (0, 2, 0), keeps it.
    if (p.windForce.x == 0.0f && p.windForce.y == 0.0f && p.windForce.z == 0.0f)
        p.windActiveDistanceSq = -1.0f;
}

void ReadSubsystem(const psSECTION& sub, physRB_HKX_DESC& d)
{
    ReadString(sub, "nameCorpse", d.corpseName);
    // Copied before the next read, because "nameHKX" goes into the same field and would hide
    // whether a name was there already.
    const dsSTRING fromCorpse = d.corpseName;
    ReadString(sub, "nameHKX", d.corpseName);
    ReadString(sub, "posInCorpse", d.posInCorpse);
    ReadString(sub, "nameCls", d.corpseClass);
    // The flag marks a name that came from "nameHKX" alone. With only "nameHKX" present and the
    // field empty at first, it is set. With both keys non-empty, the "nameHKX" text is the one
    // kept, but the flag is not set here.
    if (fromCorpse.IsEmpty() && !d.corpseName.IsEmpty())
        d.params.Set(physRB_CORPSE_FROM_HKX, true);
    ReadString(sub, "pos2Create", d.createPoint);
    AppendArray(sub, "rbObjThis", d.rbObjThis);
    AppendArray(sub, "rbObjCorpse", d.rbObjCorpse);
    AppendArray(sub, "posBallConstr", d.posBallConstr);
    AppendArray(sub, "corpsePoint", d.corpsePoint);
}

void ReadAttach(const psSECTION& attach, physRB_HKX_DESC& d)
{
    static const FLAG_KEY kFlags[] = {{"dontAttachOnInit", physRB_DONT_ATTACH_ON_INIT}};
    ReadFlags(attach, d.params, kFlags);
    // The flag has to be read before this test. While it is set, "attachToActor" is not looked at
    // and the field keeps its value; the two lists below are read either way.
    if (!d.params.Has(physRB_DONT_ATTACH_ON_INIT))
        ReadString(attach, "attachToActor", d.attachToActor);
    AppendArray(attach, "bodyToAttach", d.bodyToAttach);
    AppendArray(attach, "attachTo", d.attachTo);
}

}   // namespace

// Works on top of what the description already holds: a second call overrides the scalars whose
// keys are present, but appends to the lists again.
void physRB_HKX_DESC::Read(const psSECTION& section)
{
    ReadMain(section, params);
    ReadCommonToTerm(section, params);
    ReadRigid(section.GetSectionDef("rigid"), params);
    ReadEvents(section.GetSectionDef("events"), *this);
    ReadDestr(section.GetSectionDef("destr"), *this);
    ReadMotion(section.GetSectionDef("motion"), params);
    ReadWind(section.GetSectionDef("wind"), params);
    ReadSubsystem(section.GetSectionDef("subsystem"), *this);
    ReadAttach(section.GetSectionDef("attach"), *this);
}
