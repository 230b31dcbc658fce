// The unit's group commands: JoinGroup, LeaveGroup, HaveGroup, GetGroup.
//
// A unit in a group runs the group behaviour (kind 24, "HLB") on its
// behaviour stack, described by "grp(TYPE:GROUP)"; joining cancels the old
// one and starts the new one, leaving cancels it.
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_params.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"

namespace {

void CancelGroupBehaviour(aiUNIT& unit)
{
    if (const auto& stack = unit.GetSubsystems().best)
        stack->CancelByKind(bhvHLB_KIND);
}

}   // namespace

bool aiStartGroupBehaviour(aiUNIT& unit, const char* description)
{
    const auto& stack = unit.GetSubsystems().best;
    if (!stack)
        return false;
    bhvHLB_PARAMS params;
    return stack->SetByParams(params, description);
}

bool aiUNIT::JoinGroup(const char* typeName, const char* name)
{
    typeName = typeName ? typeName : "";
    name = name ? name : "";
    const dsSTRING text = dsStrFormat("JoinGroup(\"%s\", \"%s\")", typeName, name);
    aiSYSTEM* system = aiGetSystem();
    if (IsBlocked(text.CStr(), aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !system)
        return false;
    CancelGroupBehaviour(*this);
    aiGRP_MANAGER& groups = system->GetGroups();
    groups.LeaveGroup(this);
    dsSTRING error;
    if (!groups.CreateGroup(this, dsSTRID(typeName, true), dsSTRING(name), true, error))
        return false;
    const aiGROUP* group = groups.GetUnitGroup(this);
    const dsSTRING description = dsStrFormat("grp(%s:%s)", typeName, group ? group->GetName().CStr() : "?");
    if (aiStartGroupBehaviour(*this, description.CStr()))
        return true;
    groups.LeaveGroup(this);
    return false;
}

void aiUNIT::LeaveGroup()
{
    CancelGroupBehaviour(*this);
    if (aiSYSTEM* system = aiGetSystem())
        system->GetGroups().LeaveGroup(this);
}

bool aiUNIT::HaveGroup() const { return m_state.group != nullptr; }

sslOBJ_REF aiUNIT::GetGroup() const { return m_state.group ? m_state.group->GetScriptObject() : sslOBJ_REF(); }
