/*
 * Keeps a unit in a hideout by pushing a cover behaviour over itself and watching how that ends.
 * ApplyParams prepares the request; UpdateLate and OnTop run Check, which pushes on one pass and
 * answers false on a later one, whereupon the caller finishes. OnLinkedFailed rearms Check and
 * turns on the walk that Approach pushes, and OnEnded gives the node back.
 */
#include "engine/aibhv/ai_bhv_major_ho.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"

bhvPARAMS& bhvMAJOR_HO::GetDefaultParams()
{
    static bhvHO_PARAMS params;
    params = bhvHO_PARAMS();
    params.kind = bhvMAJOR_HO_KIND;
    return params;
}

void bhvMAJOR_HO::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    if (const auto* cover = dynamic_cast<const bhvHO_PARAMS*>(&params))
        m_sub = *cover;
    else
        m_sub = bhvHO_PARAMS();
    // The link brings a failure of the cover behaviour back to OnLinkedFailed.
    m_sub.AddLinkedId(id);
    m_sub.kind = bhvHO_KIND;
    const char* name = GetName();
    m_scriptName = dsSTRING(name && std::strcmp(name, bhvNO_SCRIPT) != 0 ? name : "");
    m_skip = 0;
    m_lastAnswer = true;
    m_viaPath = false;
}

void bhvMAJOR_HO::OnLinkedFailed(int32_t failedId, int32_t failedKind)
{
    (void)failedId;
    (void)failedKind;
    m_skip = 1;
    m_lastAnswer = true;
    m_viaPath = true;
    m_hold = false;
}

void bhvMAJOR_HO::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    if (IsOpen() && !Check())
        Finish();
}

void bhvMAJOR_HO::OnTop()
{
    DropMoveRequest(*this);
    m_hold = false;
    if (IsOpen() && !Check())
        Finish();
}

void bhvMAJOR_HO::OnEnded()
{
    aiUNIT* unit = GetOwner();
    const bhvSTACK* stack = GetStack();
    bool held = false;
    // Looks for another open cover behaviour on the same hideout; releasing the node under it
    // would free a place still in use.
    for (int32_t i = 0; stack && i < stack->EntryCount() && !held; ++i) {
        const auto* cover = dynamic_cast<const bhvHO*>(stack->Entry(i));
        held = cover && cover != static_cast<const bhvBASE*>(this) && cover->IsOpen() && cover->HoldsHideout() &&
               cover->HideoutId() == m_sub.hideoutId;
    }
    if (unit && m_sub.hideoutId >= 0 && !held)
        aiReleaseNode(m_sub.hideoutId, aiNodeClaimId(*unit));
    bhvSIMPLE::OnEnded();
}

bool bhvMAJOR_HO::Check()
{
    if (m_hold)
        return true;
    if (m_skip >= 1) {
        --m_skip;
        return true;
    }
    const aiUNIT* unit = GetOwner();
    const aiBODY* body = unit ? unit->GetBody() : nullptr;
    // Asked before m_lastAnswer, so a falling body delays the finish as well as the push.
    if (body && (body->HasStateFlag(dsSTRID("uncontrolled")) || body->HasStateFlag(dsSTRID("falling"))))
        return true;
    if (!m_lastAnswer)
        return false;
    m_lastAnswer = false;
    bhvSTACK* stack = GetStack();
    char name[bhvNAME_MAX + 1] = {};
    if (!m_scriptName.IsEmpty())
        std::snprintf(name, sizeof name, "sub bhv of %s", m_scriptName.CStr());
    // m_lastAnswer is already false here, so after a refused push the next Check that gets past
    // the tests above answers false and the behaviour finishes.
    if (!stack || !stack->PushByParams(m_sub, IsMajor(), m_scriptName.IsEmpty() ? nullptr : name))
        return true;
    // The walk is pushed after the cover behaviour and so lies above it. A failed approach still
    // answers true, because Fail has been called and the caller must not call Finish too.
    if (Approach())
        return true;
    Fail();
    return true;
}

// True means the cover behaviour may go ahead, with or without a walk.
bool bhvMAJOR_HO::Approach()
{
    if (!m_viaPath)
        return true;
    const aiUNIT* unit = GetOwner();
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* manager = system ? system->GetNavManager() : nullptr;
    const navNODE* node = manager ? manager->GetWaypointAt(m_sub.hideoutId) : nullptr;
    bhvSTACK* stack = GetStack();
    if (!unit || !node || !stack)
        return false;
    // Through the unit's nav system when it has one (no route: failure),
    // else straight from the unit's position ("ai_pos") to the hideout.
    float length = node->DistanceTo(unit->GetPosition());
    if (const int32_t index = aiUnitNavSys(*unit); index >= 0) {
        navSYSTEM* nav = manager->GetSystemAt(index);
        navQUERY query(aiQueryOwner(unit));
        m3dMATR start;
        start.m[3][0] = unit->GetPosition().x;
        start.m[3][1] = unit->GetPosition().y;
        start.m[3][2] = unit->GetPosition().z;
        // The query is given only a pointer, so start has to live until FindPath returns.
        query.startMatrixSource = &start;
        query.targetIds.Push(uint16_t(m_sub.hideoutId));
        navPATH route;
        if (!nav || !query.FindPath(*nav, route))
            return false;
        // The route leaves its start out: the step to its first point
        // first (a one-point route is that step alone).
        length = 0.0f;
        // A first point 0.4 away and a route of 0.3 give 0.7, which is over the limit of 0.65, so
        // the walk is pushed; an empty route leaves 0 and no walk.
        if (!route.IsEmpty()) {
            m3dV first;
            route.GetCenterAt(0, first);
            length = (first - unit->GetPosition()).Length() + route.Length(0, nullptr);
        }
    }
    // The walk is left out when the unit already stands at the hideout.
    if (length < bhvMAJOR_HO_APPROACH)
        return true;
    bhvPARAMS walk;
    walk.kind = bhvPATH_KIND;
    walk.AddLinkedId(id);
    return stack->PushByParams(walk, true, "MoveToHO via MAJOR_HO");
}
