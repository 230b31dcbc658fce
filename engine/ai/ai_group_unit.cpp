// The unit's group commands: JoinGroup, LeaveGroup, HaveGroup, GetGroup.
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"

bool aiUNIT::JoinGroup(const char* typeName, const char* name)
{
    typeName = typeName ? typeName : "";
    name = name ? name : "";
    const dsSTRING text = dsStrFormat("JoinGroup(\"%s\", \"%s\")", typeName, name);
    aiSYSTEM* system = aiGetSystem();
    if (IsBlocked(text.CStr(), aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !system)
        return false;
    aiGRP_MANAGER& groups = system->GetGroups();
    groups.LeaveGroup(this);
    dsSTRING error;
    return groups.CreateGroup(this, dsSTRID(typeName, true), dsSTRING(name), true, error);
}

void aiUNIT::LeaveGroup()
{
    if (aiSYSTEM* system = aiGetSystem())
        system->GetGroups().LeaveGroup(this);
}

bool aiUNIT::HaveGroup() const { return m_state.group != nullptr; }

sslOBJ_REF aiUNIT::GetGroup() const { return m_state.group ? m_state.group->GetScriptObject() : sslOBJ_REF(); }
