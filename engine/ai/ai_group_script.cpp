// The group's native script functions, registered on the root group class
// (grp_base): each converts its arguments, calls the group operation of the
// same name and converts the result. An "ai" argument that is null or no AI
// unit makes a bool function answer false and a float function 0; members
// and targets come back as their script objects.
#include <cstring>

#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_squad.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The callbacks dereference the result, so owner must be the aiGROUP pointer the script object has
// as its native object. A void pointer carries no type to check: a pointer of another class would
// be cast without complaint.
aiGROUP* GrpOf(void* owner) { return static_cast<aiGROUP*>(owner); }

// The unit an "object" argument refers to; null for anything else (a
// group's script object among them).
aiUNIT* GrpUnitArg(int count, dsDATA* arguments, int i)
{
    // Each test guards the next: the index before arguments[i] is read, the reference before its
    // native pointer, the native pointer before the name. A short argument list, a null or a
    // script object without a native side therefore all end in null.
    sslOBJ_REF object;
    // A group's script object is told by a name beginning with "aiGRP_" (6 characters compared, so
    // "aiGRP_x" matches). It must be refused before the cast below, since its native pointer is an
    // aiGROUP and not an iaIACTOR.
    if (i >= count || !arguments[i].GetSslRef(object, dsCONV_EXPLICIT) || object.IsNull() || !object.GetNative() ||
        std::strncmp(object.GetName().CStr(), "aiGRP_", 6) == 0)
        return nullptr;
    return aiAsUnit(static_cast<iaIACTOR*>(object.GetNative()));
}

// A missing argument gives an empty string. The string is returned by value, so a wrapper passing
// GrpTextArg(...).CStr() hands out a pointer into a temporary: it lasts until the end of that full
// expression, long enough for the group call but not for a group that wants to keep the pointer.
dsSTRING GrpTextArg(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

// The default goes in first and a missing argument leaves it, so each wrapper decides what its
// group operation sees for a short list. IsEqualCurves called with two names compares with
// precision 10; FilterWPSetByMaxDistToTarget called with nothing gets -1, which that filter
// refuses.
float GrpFloatArg(int count, dsDATA* arguments, int i, float otherwise)
{
    float value = otherwise;
    if (i < count)
        arguments[i].GetFloat(value, dsCONV_EXPLICIT);
    return value;
}

// Defaults of -1 and 0 are not interchangeable: GetWPSetFromTargetDistFn reads a negative count as
// no limit and 0 as no waypoints, while FilterWPSetByTargetDistFn limits only for a count above 0.
int GrpIntArg(int count, dsDATA* arguments, int i, int otherwise)
{
    int value = otherwise;
    if (i < count)
        arguments[i].GetInt(value, dsCONV_EXPLICIT);
    return value;
}

bool GrpBoolArg(int count, dsDATA* arguments, int i, bool otherwise)
{
    bool value = otherwise;
    if (i < count)
        arguments[i].GetBool(value, dsCONV_EXPLICIT);
    return value;
}

// By the time this runs the group operation has taken place, since its result is the value passed
// in. A null result pointer therefore drops the answer, not the work.
void GrpBool(dsDATA* result, bool value)
{
    if (result)
        result->AssignBool(value);
}
void GrpFloat(dsDATA* result, float value)
{
    if (result)
        result->AssignFloat(value);
}
void GrpInt(dsDATA* result, int value)
{
    if (result)
        result->AssignInt(value);
}
void GrpText(dsDATA* result, const dsSTRING& value)
{
    if (result)
        result->AssignString(value);
}
// A null object still writes the result, as an empty reference, so a script asking for a member or
// target that does not exist reads null rather than whatever the result held before.
void GrpObject(dsDATA* result, const iaIACTOR* object)
{
    if (result)
        dsDataFromObjectRef(*result, object ? object->GetSslObj() : sslOBJ_REF());
}

// Each use defines a callback of the sslCB_FUNC_MEMBER shape with g bound to the group; BODY may
// use g, count, arguments and result. The void casts keep bodies that ignore some of them free of
// unused warnings. Commas in BODY must sit inside parentheses, or the preprocessor takes them for
// further macro arguments. TVX_GROUP_ASSOC_ARGS can carry five values because it is expanded
// inside the parentheses of the method call.
#define TVX_GROUP_FN(NAME, BODY)                                                                                       \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)                                   \
    {                                                                                                                  \
        aiGROUP& g = *GrpOf(owner);                                                                                    \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)result;                                                                                                  \
        BODY;                                                                                                          \
    }

// A wrapper bears the name of the group method it calls; the g. in front picks the method, so
// nothing recurses. For the waypoint set a script works in steps: a GetWPSetFrom... call throws
// the old set away and fills a new one, then FilterWPSetBy... calls narrow it and may add to the
// costs. After a false from a filter the previous set can still stand, so the script has to look
// at the answer, not just at whether waypoints are left.
TVX_GROUP_FN(GetName, GrpText(result, g.GetName()))
TVX_GROUP_FN(GetType, GrpText(result, dsSTRING(g.GetType())))
TVX_GROUP_FN(AddMember, GrpBool(result, g.AddMember(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(RemoveMember, g.RemoveMember(GrpUnitArg(count, arguments, 0)))
TVX_GROUP_FN(LeadGroup, GrpBool(result, g.LeadGroup(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(HaveMembers, GrpBool(result, g.HaveMembers()))
TVX_GROUP_FN(GetMembersCount, GrpInt(result, g.GetMembersCount()))
TVX_GROUP_FN(GetCountInMelee, GrpInt(result, g.GetCountInMelee()))
TVX_GROUP_FN(GetMember, GrpObject(result, g.GetMember(GrpIntArg(count, arguments, 0, -1))))
TVX_GROUP_FN(GetMemberSorted, GrpObject(result, g.GetMemberSorted(GrpIntArg(count, arguments, 0, -1))))
TVX_GROUP_FN(GetLeader, GrpObject(result, g.GetLeader()))
TVX_GROUP_FN(IsContain, GrpBool(result, g.IsContain(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(IsGroupLeader, GrpBool(result, g.IsGroupLeader(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(DestroyGroup, g.DestroyGroup(GrpBoolArg(count, arguments, 0, false)))
TVX_GROUP_FN(SetTarget, GrpBool(result, g.SetTarget(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(GetTarget, GrpObject(result, g.GetTarget()))
TVX_GROUP_FN(IsTargetValid, GrpBool(result, g.IsTargetValid()))
TVX_GROUP_FN(IsTargetInHO, GrpBool(result, g.IsTargetInHO()))
TVX_GROUP_FN(GetTimeTargetInHO, GrpFloat(result, g.GetTimeTargetInHO()))
TVX_GROUP_FN(ChangeNSToTarget, GrpBool(result, g.ChangeNSToTarget(GrpIntArg(count, arguments, 0, 0))))
TVX_GROUP_FN(AddNSToIgnoreList, GrpBool(result, g.AddNSToIgnoreList(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(RemoveNSFromIgnoreList, GrpBool(result, g.RemoveNSFromIgnoreList(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(ClearNSIgnoreList, g.ClearNSIgnoreList())
TVX_GROUP_FN(GetNavSysName, GrpText(result, g.GetNavSysName()))
TVX_GROUP_FN(Is3DNavSys, GrpBool(result, g.Is3DNavSys(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(StoreTargetPosForDeltaCalc, g.StoreTargetPosForDeltaCalc())
TVX_GROUP_FN(GetTargetMovementDeltaDist, GrpFloat(result, g.GetTargetMovementDeltaDist()))
TVX_GROUP_FN(GetDistToTargetDirect, GrpFloat(result, g.GetDistToTargetDirect(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(SetDistFnCurve, g.SetDistFnCurve(GrpTextArg(count, arguments, 0).CStr()))
TVX_GROUP_FN(SetAngleFnCurve, g.SetAngleFnCurve(GrpTextArg(count, arguments, 0).CStr()))
TVX_GROUP_FN(IsEqualCurves, GrpBool(result, g.IsEqualCurves(GrpTextArg(count, arguments, 0).CStr(),
                                                            GrpTextArg(count, arguments, 1).CStr(),
                                                            GrpFloatArg(count, arguments, 2, 10.0f))))
TVX_GROUP_FN(IsValidFront, GrpBool(result, g.IsValidFront(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(IsNeedFrontUpdate, GrpBool(result, g.IsNeedFrontUpdate(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(ClearWPSet, g.ClearWPSet())
TVX_GROUP_FN(HaveWPSet, GrpBool(result, g.HaveWPSet()))
TVX_GROUP_FN(GetWPSetCount, GrpInt(result, g.GetWPSetCount()))
TVX_GROUP_FN(EnableReuseWPSet, g.EnableReuseWPSet())
TVX_GROUP_FN(DisableReuseWPSet, g.DisableReuseWPSet())
TVX_GROUP_FN(EnsureHaveWPSet, GrpBool(result, g.EnsureHaveWPSet()))
TVX_GROUP_FN(IsTargetWPInWPSet, GrpBool(result, g.IsTargetWPInWPSet(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(AddFrontToExcluders, GrpBool(result, g.AddFrontToExcluders(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(RemoveFrontFromExcluders,
             GrpBool(result, g.RemoveFrontFromExcluders(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(ClearExcluders, g.ClearExcluders())
TVX_GROUP_FN(GetWPSetFromNavSys, GrpBool(result, g.GetWPSetFromNavSys()))
TVX_GROUP_FN(GetWPSetFromFront, GrpBool(result, g.GetWPSetFromFront(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(GetTargetMovementDeltaDistViaNavSys, GrpFloat(result, g.GetTargetMovementDeltaDistViaNavSys()))
TVX_GROUP_FN(GetDistToTargetViaNavSys, GrpFloat(result, g.GetDistToTargetViaNavSys(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(GetWPSetFromTargetDistFn, GrpBool(result, g.GetWPSetFromTargetDistFn(GrpIntArg(count, arguments, 0, 0))))
TVX_GROUP_FN(FilterWPSetByDistToEnemy, GrpBool(result, g.FilterWPSetByDistToEnemy(GrpUnitArg(count, arguments, 0),
                                                                                  GrpIntArg(count, arguments, 1, 0))))
TVX_GROUP_FN(FilterWPSetByDistToEnemyLessDist,
             GrpBool(result, g.FilterWPSetByDistToEnemyLessDist(GrpUnitArg(count, arguments, 0),
                                                                GrpFloatArg(count, arguments, 1, 0.0f))))
TVX_GROUP_FN(FilterWPSetByDistToEnemySameDist,
             GrpBool(result, g.FilterWPSetByDistToEnemySameDist(GrpUnitArg(count, arguments, 0),
                                                                GrpFloatArg(count, arguments, 1, 0.0f))))
TVX_GROUP_FN(FilterWPSetByFront, GrpBool(result, g.FilterWPSetByFront(GrpTextArg(count, arguments, 0).CStr())))
TVX_GROUP_FN(FilterWPSetByTargetDistFn,
             GrpBool(result, g.FilterWPSetByTargetDistFn(GrpIntArg(count, arguments, 0, -1))))
TVX_GROUP_FN(FilterWPSetByTargetAngleFn, GrpBool(result, g.FilterWPSetByTargetAngleFn()))
TVX_GROUP_FN(FilterWPSetByMaxDistToTarget,
             GrpBool(result, g.FilterWPSetByMaxDistToTarget(GrpFloatArg(count, arguments, 0, -1.0f))))
TVX_GROUP_FN(FilterWPSetByAngleVsTarget,
             GrpBool(result, g.FilterWPSetByAngleVsTarget(GrpUnitArg(count, arguments, 0),
                                                          GrpFloatArg(count, arguments, 1, 0.0f))))
TVX_GROUP_FN(FilterWPSetByDistFromBrain,
             GrpBool(result, g.FilterWPSetByDistFromBrain(GrpUnitArg(count, arguments, 0),
                                                          GrpFloatArg(count, arguments, 1, 0.0f))))
TVX_GROUP_FN(FilterWPSetByDistFromUsedWPs,
             GrpBool(result, g.FilterWPSetByDistFromUsedWPs(GrpUnitArg(count, arguments, 0),
                                                            GrpFloatArg(count, arguments, 1, 0.0f))))
// The entity an "object" argument refers to (not a group's object).
iaIACTOR* GrpActorArg(int count, dsDATA* arguments, int i)
{
    // The same tests as in GrpUnitArg, without the final narrowing to a unit:
    // FilterWPSetByAvoidDirectionFrom accepts any entity as the thing to avoid. A group's object
    // has to be refused here too, because the cast below assumes an iaIACTOR.
    sslOBJ_REF object;
    if (i >= count || !arguments[i].GetSslRef(object, dsCONV_EXPLICIT) || object.IsNull() || !object.GetNative() ||
        std::strncmp(object.GetName().CStr(), "aiGRP_", 6) == 0)
        return nullptr;
    return static_cast<iaIACTOR*>(object.GetNative());
}
// Argument 0 must be a unit, argument 1 may be any entity; null for either makes the filter answer
// false. A missing angle arrives as 0, which the filter takes as nothing to avoid: the set stays
// as it is.
TVX_GROUP_FN(FilterWPSetByAvoidDirectionFrom,
             GrpBool(result, g.FilterWPSetByAvoidDirectionFrom(GrpUnitArg(count, arguments, 0),
                                                               GrpActorArg(count, arguments, 1),
                                                               GrpFloatArg(count, arguments, 2, 0.0f),
                                                               GrpFloatArg(count, arguments, 3, 0.0f))))
#define TVX_GROUP_ASSOC_ARGS                                                                                           \
    GrpIntArg(count, arguments, 0, 0), GrpBoolArg(count, arguments, 1, false), GrpFloatArg(count, arguments, 2, 0.0f), \
        GrpFloatArg(count, arguments, 3, 0.0f), GrpBoolArg(count, arguments, 4, false)
TVX_GROUP_FN(GetWPSetFromTargetAssocDistFn, GrpBool(result, g.GetWPSetFromTargetAssocDistFn(TVX_GROUP_ASSOC_ARGS)))
TVX_GROUP_FN(FilterWPSetByTargetAssocDistFn, GrpBool(result, g.FilterWPSetByTargetAssocDistFn(TVX_GROUP_ASSOC_ARGS)))
#undef TVX_GROUP_ASSOC_ARGS
TVX_GROUP_FN(FilterWPSetByPeerPenalty, GrpBool(result, g.FilterWPSetByPeerPenalty(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(FilterWPSetByMinHeight, GrpBool(result, g.FilterWPSetByMinHeight(GrpFloatArg(count, arguments, 0, 0.0f))))

TVX_GROUP_FN(GetWPSetHOFromTargetDistFn,
             GrpBool(result, g.GetWPSetHOFromTargetDistFn(GrpIntArg(count, arguments, 0, 0))))
TVX_GROUP_FN(GetWPSetFromChaser, GrpBool(result, g.GetWPSetFromChaser(GrpUnitArg(count, arguments, 0))))
TVX_GROUP_FN(FilterWPSetByHO, GrpBool(result, g.FilterWPSetByHO(GrpBoolArg(count, arguments, 0, true))))
TVX_GROUP_FN(FilterWPSetByHOvsEnemy, GrpBool(result, g.FilterWPSetByHOvsEnemy(GrpUnitArg(count, arguments, 0),
                                                                              GrpFloatArg(count, arguments, 1, 0.0f))))
TVX_GROUP_FN(FilterWPSetByHOvsTargetHODir, GrpBool(result, g.FilterWPSetByHOvsTargetHODir()))
TVX_GROUP_FN(FilterWPSetByTargetHOPlane, GrpBool(result, g.FilterWPSetByTargetHOPlane()))
TVX_GROUP_FN(SmokeOutEnemyFromHO, g.SmokeOutEnemyFromHO())
TVX_GROUP_FN(AddPossibleEnemiesFromTarget, g.AddPossibleEnemiesFromTarget(GrpUnitArg(count, arguments, 0)))

// The AI system's squad of that name.
void GetSquadActor(void*, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    // The group itself plays no part, so the owner parameter has no name and the macro, which
    // would bind g, is not used. Without an AI system or a squad of that name the script gets
    // null.
    aiSYSTEM* system = aiGetSystem();
    const aiSQUAD* squad = system ? system->FindSquad(GrpTextArg(count, arguments, 0).CStr()) : nullptr;
    if (result)
        dsDataFromObjectRef(*result, squad ? squad->GetSslObj() : sslOBJ_REF());
}

#undef TVX_GROUP_FN

// One script function: the declaration the script class gets and the native code behind it. Both
// function tables share this type although their owners differ: kGroupFunctions casts the owner to
// aiGROUP, kUnitGroupFunctions to iaIACTOR. Neither cast is checked, so each table belongs on its
// own kind of class.
struct GRP_FUNCTION {
    // The parameter order must match the indexes the callback reads, and a default must match the
    // callback's own: precision = 10 goes with the 10.0f in IsEqualCurves, count = -1 with the -1
    // in FilterWPSetByTargetDistFn. The compiler does not tie the two together, so a change on one
    // side needs the other.
    const char* signature;
    // Gets the native owner, the argument count and array, a place for the result, which the
    // callbacks test for null, and a script reference they ignore.
    sslCB_FUNC_MEMBER callback;
};

// In the order the group classes see them.
const GRP_FUNCTION kGroupFunctions[] = {
    {"GetName() : string", &GetName},
    {"GetType() : string", &GetType},
    {"AddMember(ai : object) : bool", &AddMember},
    {"RemoveMember(ai : object)", &RemoveMember},
    {"LeadGroup(ai : object) : bool", &LeadGroup},
    {"HaveMembers() : bool", &HaveMembers},
    {"GetMembersCount() : int", &GetMembersCount},
    {"GetCountInMelee() : int", &GetCountInMelee},
    {"GetMember(idx : int) : object", &GetMember},
    {"GetMemberSorted(idx : int) : object", &GetMemberSorted},
    {"GetLeader() : object", &GetLeader},
    {"IsContain(ai : object) : bool", &IsContain},
    {"IsGroupLeader(ai : object) : bool", &IsGroupLeader},
    {"DestroyGroup(force : bool = false)", &DestroyGroup},
    {"SetTarget(name : string) : bool", &SetTarget},
    {"GetTarget() : object", &GetTarget},
    {"IsTargetValid() : bool", &IsTargetValid},
    {"IsTargetInHO() : bool", &IsTargetInHO},
    {"GetTimeTargetInHO() : float", &GetTimeTargetInHO},
    {"ChangeNSToTarget(numAssoc : int) : bool", &ChangeNSToTarget},
    {"AddNSToIgnoreList(nsName: string) : bool", &AddNSToIgnoreList},
    {"RemoveNSFromIgnoreList(nsName: string) : bool", &RemoveNSFromIgnoreList},
    {"ClearNSIgnoreList()", &ClearNSIgnoreList},
    {"GetNavSysName() : string", &GetNavSysName},
    {"Is3DNavSys(ai : object = null) : bool", &Is3DNavSys},
    {"StoreTargetPosForDeltaCalc()", &StoreTargetPosForDeltaCalc},
    {"GetTargetMovementDeltaDist() : float", &GetTargetMovementDeltaDist},
    {"GetTargetMovementDeltaDistViaNavSys() : float", &GetTargetMovementDeltaDistViaNavSys},
    {"GetDistToTargetDirect(ai : object) : float", &GetDistToTargetDirect},
    {"GetDistToTargetViaNavSys(ai : object) : float", &GetDistToTargetViaNavSys},
    {"SetDistFnCurve(curve : string)", &SetDistFnCurve},
    {"SetAngleFnCurve(curve : string)", &SetAngleFnCurve},
    {"IsEqualCurves(curve1 : string, curve2 : string, precision : float = 10) : bool", &IsEqualCurves},
    {"IsValidFront(front : string) : bool", &IsValidFront},
    {"IsNeedFrontUpdate(front : string) : bool", &IsNeedFrontUpdate},
    {"ClearWPSet()", &ClearWPSet},
    {"HaveWPSet() : bool", &HaveWPSet},
    {"GetWPSetCount() : int", &GetWPSetCount},
    {"EnableReuseWPSet()", &EnableReuseWPSet},
    {"DisableReuseWPSet()", &DisableReuseWPSet},
    {"EnsureHaveWPSet() : bool", &EnsureHaveWPSet},
    {"IsTargetWPInWPSet(ai : object) : bool", &IsTargetWPInWPSet},
    {"AddFrontToExcluders(front : string) : bool", &AddFrontToExcluders},
    {"RemoveFrontFromExcluders(front : string) : bool", &RemoveFrontFromExcluders},
    {"ClearExcluders()", &ClearExcluders},
    {"GetWPSetFromNavSys() : bool", &GetWPSetFromNavSys},
    {"GetWPSetFromFront(front : string) : bool", &GetWPSetFromFront},
    {"GetWPSetFromTargetAssocDistFn(count : int, assocHOShift : bool, wpAssocShift : float = 0, "
     "targetAssocShift : float = 0, isAssocShoot : bool = false) : bool",
     &GetWPSetFromTargetAssocDistFn},
    {"GetWPSetFromTargetDistFn(count : int) : bool", &GetWPSetFromTargetDistFn},
    {"GetWPSetHOFromTargetDistFn(count : int) : bool", &GetWPSetHOFromTargetDistFn},
    {"GetWPSetFromChaser(ai : object) : bool", &GetWPSetFromChaser},
    {"FilterWPSetByFront(front : string) : bool", &FilterWPSetByFront},
    {"FilterWPSetByTargetAssocDistFn(count : int, assocHOShift : bool, wpAssocShift : float = 0, "
     "targetAssocShift : float = 0, isAssocShoot : bool = false) : bool",
     &FilterWPSetByTargetAssocDistFn},
    {"FilterWPSetByTargetDistFn(count : int = -1) : bool", &FilterWPSetByTargetDistFn},
    {"FilterWPSetByTargetAngleFn() : bool", &FilterWPSetByTargetAngleFn},
    {"FilterWPSetByMaxDistToTarget(maxDist : float) : bool", &FilterWPSetByMaxDistToTarget},
    {"FilterWPSetByDistToEnemy(ai : object, countPoints : int) : bool", &FilterWPSetByDistToEnemy},
    {"FilterWPSetByPeerPenalty(ai : object) : bool", &FilterWPSetByPeerPenalty},
    {"FilterWPSetByHO(checkCanAcquireHO : bool = true) : bool", &FilterWPSetByHO},
    {"FilterWPSetByHOvsEnemy(ai : object, minDistToEnemy : float) : bool", &FilterWPSetByHOvsEnemy},
    {"FilterWPSetByHOvsTargetHODir() : bool", &FilterWPSetByHOvsTargetHODir},
    {"FilterWPSetByAngleVsTarget(ai : object, maxAbsAngle : float) : bool", &FilterWPSetByAngleVsTarget},
    {"FilterWPSetByDistToEnemyLessDist(ai : object, distDelta : float) : bool", &FilterWPSetByDistToEnemyLessDist},
    {"FilterWPSetByDistToEnemySameDist(ai : object, distDelta : float) : bool", &FilterWPSetByDistToEnemySameDist},
    {"FilterWPSetByDistFromBrain(ai : object, radiusExclude : float) : bool", &FilterWPSetByDistFromBrain},
    {"FilterWPSetByDistFromUsedWPs(selfAI : object, radiusExclude : float) : bool", &FilterWPSetByDistFromUsedWPs},
    {"FilterWPSetByMinHeight(heightDelta : float) : bool", &FilterWPSetByMinHeight},
    {"FilterWPSetByTargetHOPlane() : bool", &FilterWPSetByTargetHOPlane},
    {"FilterWPSetByAvoidDirectionFrom(selfAI : object, avoidFrom : object, minDist : float, angleDisabledWP : float)"
     " : bool",
     &FilterWPSetByAvoidDirectionFrom},
    {"GetSquadActor(squadActorName : string) : object", &GetSquadActor},
    {"SmokeOutEnemyFromHO()", &SmokeOutEnemyFromHO},
    {"AddPossibleEnemiesFromTarget(ai : object)", &AddPossibleEnemiesFromTarget},
};

// Unlike GrpOf this copes with a null owner and with an actor that is no unit, so the functions
// below test the pointer and answer false, null or nothing.
aiUNIT* GrpUnitOf(void* owner) { return owner ? aiAsUnit(static_cast<iaIACTOR*>(owner)) : nullptr; }

// Missing names reach JoinGroup as empty strings. A false answer does not mean that nothing
// changed: once the unit passes JoinGroup's blocked test, its old group behaviour is cancelled and
// its old group left before the new group is created, so a failure after that leaves the unit
// without a group.
void UnitJoinGroup(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    aiUNIT* unit = GrpUnitOf(owner);
    GrpBool(result,
            unit && unit->JoinGroup(GrpTextArg(count, arguments, 0).CStr(), GrpTextArg(count, arguments, 1).CStr()));
}
// There is no answer to give. The unit's LeaveGroup cancels the group behaviour first and then has
// the group manager take the unit out.
void UnitLeaveGroup(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (aiUNIT* unit = GrpUnitOf(owner))
        unit->LeaveGroup();
}
void UnitHaveGroup(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    const aiUNIT* unit = GrpUnitOf(owner);
    GrpBool(result, unit && unit->HaveGroup());
}
// What the script gets is the group's object, not an actor's. Passed back as an "ai" argument of a
// group function it counts as no unit and becomes null.
void UnitGetGroup(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    const aiUNIT* unit = GrpUnitOf(owner);
    if (result)
        dsDataFromObjectRef(*result, unit ? unit->GetGroup() : sslOBJ_REF());
}

const GRP_FUNCTION kUnitGroupFunctions[] = {
    {"JoinGroup(typeName : string, name : string) : bool", &UnitJoinGroup},
    {"LeaveGroup()", &UnitLeaveGroup},
    {"HaveGroup() : bool", &UnitHaveGroup},
    {"GetGroup() : object", &UnitGetGroup},
};

}   // namespace

// cls must be a script class whose native owners are actors, since the callbacks treat the owner
// as an iaIACTOR. The first function that cannot be added ends the loop with false; those before
// it have been added by then and are not taken back here.
bool aiRegisterUnitGroupFunctions(const sslCLASS_REF& cls)
{
    for (const GRP_FUNCTION& function : kUnitGroupFunctions)
        if (!cls.AddCbFunc(function.signature, function.callback, "", nullptr).IsOk())
            return false;
    return true;
}

// Stops at the first failure in the same way, so one signature that cannot be added keeps all
// later entries of the table off the class. The native owners of cls must be aiGROUP objects.
// RebuildWPSet and PrepareAIWPSet are not in the table: the waypoint set code calls those two by
// name through Call.
bool aiRegisterGroupFunctions(const sslCLASS_REF& cls)
{
    for (const GRP_FUNCTION& function : kGroupFunctions)
        if (!cls.AddCbFunc(function.signature, function.callback, "", nullptr).IsOk())
            return false;
    return true;
}
