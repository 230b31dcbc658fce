// The unit's teleport behind the player ("TryTeleportBehindPlr"): while no
// player stands near the unit or looks at it, the unit is put on a waypoint
// behind the first player, out of that player's view, facing the player;
// with the unit's "teleportStepAlongNode" one unit along the waypoint's
// direction from its centre.
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_candidates.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"

namespace {

// A player's place and view direction (unit length); false without an
// entity or with a view that has no direction.
bool TeleportPlayerView(const gsPLAYER* player, m3dV& position, m3dV& view)
{
    auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
    if (!entity)
        return false;
    entity->GetPosDir(position, view);
    return view.Normalize();
}

// Whether a player stands within minDistance of the point or has it within
// the cone of the given cosine around its view.
bool TeleportPointWatched(const m3dV& point, float minDistance, float cosView)
{
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        m3dV position, view;
        if (!TeleportPlayerView(players.GetPlayer(i), position, view))
            continue;
        m3dV toPoint = point - position;
        if (toPoint.Length() < minDistance)
            return true;
        if (toPoint.Normalize() && m3dV::Dot(view, toPoint) >= cosView)
            return true;
    }
    return false;
}

// The system of the name; without a name the first live system whose
// bounds hold the point. -1 for none.
int32_t TeleportSystem(navMANAGER& nav, const char* name, const m3dV& point)
{
    if (name && *name)
        return std::strcmp(name, navDELETED_NAME) != 0 ? nav.FindSystem(name) : -1;
    for (int32_t i = 0; i < nav.SystemCount() && i < navMAX_SYSTEMS; ++i) {
        const navSYSTEM* system = nav.GetSystemAt(i);
        if (system && !system->IsEmpty() && system->name != dsSTRING(navDELETED_NAME) && system->ContainsPoint(point))
            return i;
    }
    return -1;
}

}   // namespace

bool aiUNIT::TryTeleportBehindPlr(float minDistFeature, float fovAngle, float distOffset, float maxDistOffset,
                                  const char* nsName)
{
    if (IsBlocked("TryTeleportBehindPlr()", 0))
        return false;
    if (!std::isfinite(minDistFeature) || !std::isfinite(fovAngle) || !std::isfinite(distOffset) ||
        !std::isfinite(maxDistOffset))
        return false;
    const float cosView = std::cos(fovAngle * 3.14159265f / 180.0f);
    if (TeleportPointWatched(GetPosition(), minDistFeature, cosView))
        return false;
    m3dV playerAt, view;
    if (!TeleportPlayerView(gsGetPlayerList().GetPlayer(0), playerAt, view))
        return false;
    aiSYSTEM* ai = aiGetSystem();
    navMANAGER* nav = ai ? ai->GetNavManager() : nullptr;
    const int32_t index = nav ? TeleportSystem(*nav, nsName, playerAt) : -1;
    navSYSTEM* system = index >= 0 ? nav->GetSystemAt(index) : nullptr;
    if (!system)
        return false;
    navCANDIDATE_SET set;
    for (int32_t local = 0; local < system->NodeCount(); ++local)
        if (!system->Graph().IsRemoved(local))
            if (const int32_t id = system->GlobalIdAt(local); id >= 0)
                set.Add(int16_t(id));
    int16_t found = -1;
    if (!navFindNodeBehind(*nav, set, playerAt, distOffset, maxDistOffset, playerAt, view, cosView, found))
        return false;
    const navNODE* node = nav->GetWaypointAt(found);
    if (!node)
        return false;
    m3dV point;
    node->GetCenter(point);
    // With the setting the unit lands one unit along the waypoint's own
    // direction (a waypoint without one keeps its centre).
    const aiBRAIN_DESC* desc = GetBrainDesc();
    m3dV step = node->GetDirection();
    if (desc && desc->abilities.teleportStepAlongNode && step.Normalize())
        point += step;
    m3dMATR frame;
    frame.SetHeadingDir(point, playerAt - point);
    if (objINSTANCE* instance = GetInstance())
        instance->SetMatrix(frame);
    SetPosition(point);
    NoteTeleport();
    m_state.forward = {frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    if (aiBODY* body = GetBody())
        body->ResetToPlacement(point);
    aiEnterNavSystem(*this, index);
    CancelMovement();
    return true;
}
