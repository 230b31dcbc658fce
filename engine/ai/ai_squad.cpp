/*
 * Binds the squad's native functions to its script class and answers where group members stand
 * relative to fronts. A script call goes through a callback that unpacks the arguments to a squad
 * method. That method asks the squad's script for its group, matches the answer to a native group,
 * and takes the member from it. The distance queries then work on the front's waypoints, the
 * inside test on the domain's volume. The group is looked up anew on each query, so nothing about
 * it is stored here.
 */
#include "engine/ai/ai_squad.h"

#include <cmath>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/mpgame/dom_register.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"

namespace {

// Serves both as the distance answered when something is missing and as the starting squared
// distance in GetDistMemberToFront.
constexpr float kSquadFar = 2000000.0f;

// The void pointer must have been made from an iaIACTOR pointer, since the static cast only undoes
// that conversion. An actor of another class gives null.
aiSQUAD* SquadOf(void* owner) { return owner ? dynamic_cast<aiSQUAD*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

void SquadNothing(void*, int, dsDATA*, dsDATA*, sslOBJ_REF) {}

// Answers an empty reference, which GetSquadGroup reads as no group; a squad gets one when its
// script class supplies its own GetGroup.
void SquadGetGroup(void*, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    if (result)
        dsDataFromObjectRef(*result, sslOBJ_REF());
}

// A missing argument means member 0, the same default as in the signatures below; keep the two in
// step.
int32_t SquadIndexArg(int count, dsDATA* arguments)
{
    int value = 0;
    if (count > 0)
        arguments[0].GetInt(value, dsCONV_EXPLICIT);
    return value;
}

// "NONE" gets no special treatment later: it is looked up like any other front name.
dsSTRING SquadFrontArg(int count, dsDATA* arguments)
{
    dsSTRING text("NONE");
    if (count > 1)
        arguments[1].GetString(text, dsCONV_EXPLICIT);
    return text;
}

void SquadDistToFront(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    const aiSQUAD* squad = SquadOf(owner);
    // The temporary string from SquadFrontArg lives until the end of the full expression, so its
    // CStr pointer stays valid during the call.
    if (result)
        result->AssignFloat(
            squad ? squad->GetDistMemberToFront(SquadIndexArg(count, arguments), SquadFrontArg(count, arguments).CStr())
                  : kSquadFar);
}

void SquadDistToFrontTarget(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    const aiSQUAD* squad = SquadOf(owner);
    if (result)
        result->AssignFloat(squad ? squad->GetDistMemberToFrontTarget(SquadIndexArg(count, arguments),
                                                                      SquadFrontArg(count, arguments).CStr())
                                  : kSquadFar);
}

void SquadInFront(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    const aiSQUAD* squad = SquadOf(owner);
    if (result)
        result->AssignBool(
            squad && squad->IsMemberInFront(SquadIndexArg(count, arguments), SquadFrontArg(count, arguments).CStr()));
}

struct SQUAD_FUNCTION {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// RegisterScriptMethods adds each row, so a new native needs a callback above and a row here.
const SQUAD_FUNCTION kSquadFunctions[] = {
    {"OnCreate()", &SquadNothing},
    {"OnDbgPause()", &SquadNothing},
    {"OnDbgResume()", &SquadNothing},
    {"GetGroup() : object", &SquadGetGroup},
    {"GetDistMemberToFront(memberIdx : int = 0, frontName : string =\"NONE\") : float", &SquadDistToFront},
    {"GetDistMemberToFrontTarget(memberIdx : int = 0, frontName : string =\"NONE\") : float", &SquadDistToFrontTarget},
    {"IsMemberInFront(memberIdx : int = 0, frontName : string =\"NONE\") : bool", &SquadInFront},
};

}   // namespace

dsCLASS_MASK& aiSQUAD_DESC::ClassMask()
{
    // Made on first use and shared by all descriptions, so it does not depend on the order in
    // which statics are initialised.
    static dsCLASS_MASK mask;
    return mask;
}

void aiSQUAD_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

bool aiSQUAD_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    // Stops a second call on this description from adding the same functions twice.
    if (m_squadBound)
        return true;
    m_squadBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    for (const SQUAD_FUNCTION& function : kSquadFunctions)
        if (!cls.AddCbFunc(function.signature, function.callback, "", nullptr).IsOk())
            return false;
    return true;
}

// --- the squad -----------------------------------------------------------------------

bool aiSQUAD::Init(intptr_t data)
{
    if (!entENTITY::Init(data) || !GetInstance())
        return false;
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return false;
    // Joining the list is the last step, so an Init that answers false has not added the squad.
    system->AddSquad(this);
    return true;
}

int aiSQUAD::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int reply = entENTITY::DefaultMessage(id, data, sender);
    // The entity handles the message first, so OnCreate runs on a squad that has already been
    // started.
    if (id == iaMSG_INIT && reply != iaREPLY_REFUSED && (squadFlags & aiSQUAD_ON_CREATE_PENDING)) {
        // Cleared before the call, so that a start message sent from within OnCreate cannot run it
        // again.
        squadFlags &= ~aiSQUAD_ON_CREATE_PENDING;
        if (const sslOBJ_REF& script = GetSslObj(); !script.IsNull())
            script.CallFuncByName(dsSTRID("OnCreate"), nullptr, 0, nullptr);
    }
    return reply;
}

void aiSQUAD::Term()
{
    // Leaves the list before the entity is torn down, so the AI system does not keep a pointer to
    // a squad that is ending.
    if (aiSYSTEM* system = aiGetSystem())
        system->RemoveSquad(this);
    entENTITY::Term();
}

aiGROUP* aiSQUAD::GetSquadGroup() const
{
    const sslOBJ_REF& script = GetSslObj();
    aiSYSTEM* system = aiGetSystem();
    if (script.IsNull() || !system)
        return nullptr;
    dsDATA result;
    sslOBJ_REF object;
    // A failed call, an answer that is not an object and a null object all mean no group.
    if (!script.CallFuncByName(dsSTRID("GetGroup"), nullptr, 0, &result).IsOk() ||
        !result.GetSslRef(object, dsCONV_EXPLICIT) || object.IsNull())
        return nullptr;
    // Only a group's own script object leads to a group.
    const aiGRP_MANAGER& groups = system->GetGroups();
    for (int32_t i = 0; i < groups.GetGroupCount(); ++i)
        if (groups.GetGroupAt(i)->GetScriptObject() == object)
            return groups.GetGroupAt(i);
    return nullptr;
}

navNODE_SET* aiSQUAD::GetFront(const aiGROUP& group, const char* frontName, dsSTRING& error) const
{
    navSYSTEM* system = group.GetNavSys();
    if (!system) {
        error = "Can't find squad nav system";
        return nullptr;
    }
    // A front still to be made from its domain is not ready while the
    // domain has no volume yet (the first frame of a level).
    gsDOMAIN_SYS* domains = gsGetDomainSystem();
    const gsDOMAIN* domain = domains && frontName ? domains->FindDomain(frontName) : nullptr;
    // Only a set that would have to be built now is held back; one that already exists is used
    // even while the domain's volume is empty.
    if (domain && !system->HasNodeSet(frontName) && domain->GetVolume().GetTriangleCount() == 0) {
        error = "Can't get front at first frame - front not ready";
        return nullptr;
    }
    navNODE_SET* front = frontName && *frontName ? system->FindOrCreateNodeSet(frontName) : nullptr;
    if (!front) {
        error = "Can't find front";
        return nullptr;
    }
    // A caller that reuses its string does not see an old reason after a success.
    error.Clear();
    return front;
}

bool aiSQUAD::Member(int32_t memberIdx, aiGROUP*& group, aiUNIT*& member) const
{
    group = GetSquadGroup();
    // Go by the return value: group can be set while member is null, as when the group has no
    // members.
    member = group && group->HaveMembers() ? group->GetMember(memberIdx) : nullptr;
    return member != nullptr;
}

float aiSQUAD::GetDistMemberToFront(int32_t memberIdx, const char* frontName) const
{
    aiGROUP* group = nullptr;
    aiUNIT* member = nullptr;
    dsSTRING error;
    const navNODE_SET* front = Member(memberIdx, group, member) ? GetFront(*group, frontName, error) : nullptr;
    if (!front)
        return kSquadFar;
    // Comparing squares leaves a single root for the end: waypoints 30 and 40 away give 900 and
    // 1600, and the answer is 30.
    float best = kSquadFar;   // a squared distance
    for (int32_t i = 0; i < front->Count(); ++i)
        if (const navNODE* node = front->NodeAt(i)) {
            m3dV centre;
            node->GetCenter(centre);
            const float d = (centre - member->GetPosition()).LengthSq();
            best = d < best ? d : best;
        }
    return std::sqrt(best);
}

float aiSQUAD::GetDistMemberToFrontTarget(int32_t memberIdx, const char* frontName) const
{
    aiGROUP* group = nullptr;
    aiUNIT* member = nullptr;
    dsSTRING error;
    const navNODE_SET* front = Member(memberIdx, group, member) ? GetFront(*group, frontName, error) : nullptr;
    aiSYSTEM* system = aiGetSystem();
    if (!front || !system)
        return kSquadFar;
    // A negative id means no reservation. A reserved waypoint outside this front counts as none,
    // so the answer is then the far value.
    const int32_t wp = system->GetGroups().GetReservedWP(member);
    const navNODE* node = wp >= 0 && front->ContainsId(wp) ? system->GetNavNode(wp) : nullptr;
    if (!node)
        return kSquadFar;
    m3dV centre;
    node->GetCenter(centre);
    return (centre - member->GetPosition()).Length();
}

bool aiSQUAD::IsMemberInFront(int32_t memberIdx, const char* frontName) const
{
    aiGROUP* group = nullptr;
    aiUNIT* member = nullptr;
    if (!Member(memberIdx, group, member))
        return false;
    // Tests the domain's volume and not the node set, so this works without a navigation system or
    // waypoints.
    gsDOMAIN_SYS* domains = gsGetDomainSystem();
    const gsDOMAIN* domain = domains && frontName ? domains->FindDomain(frontName) : nullptr;
    return domain && domain->GetVolume().ContainsPoint(member->GetPosition(), nullptr);
}
